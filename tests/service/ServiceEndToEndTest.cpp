// The real HalvorixService binary on a data folder written by the test, with
// items that check real local servers and an SMTP server that collects mail.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "DateTimeText.h"
#include "NginxServer.h"
#include "PeerProcess.h"
#include "ScopedRegionalFormats.h"
#include "SmtpPeer.h"
#include "TempDataFolder.h"
#include "TestCA.h"
#include "TextUtils.h"
#include "UnitItemLog.h"
#include "UnitPublicFunctions.h"

using namespace std::chrono_literals;

namespace {

// Runs the http.server module and a one-off sqlite3 script below.
const std::string kPython = "/usr/bin/python3";

class ServiceEndToEnd : public ::testing::Test {
 protected:
  std::string Data(const std::string& name) { return GetDataFolder() + name; }

  // HALVORIX_COMMON_APPDATA points the service at the test's folder. LC_ALL=C matches the formats
  // that formats_ uses to read its logs. The service's output goes to service.log, which failed
  // waits print.
  PeerProcess StartService(const std::map<std::string, std::string>& extraEnv = {}) {
    std::map<std::string, std::string> env{{"HALVORIX_COMMON_APPDATA", folder_.Root()}, {"LC_ALL", "C"}};
    env.insert(extraEnv.begin(), extraEnv.end());
    return PeerProcess({HALVORIX_SERVICE_BIN}, env, folder_.Root() + "service.log");
  }

  // Whole log lines of an item, each read back by the reading rule.
  std::vector<TstatusInfo> LogOf(const std::string& item) {
    std::vector<TstatusInfo> result;
    for (const std::string& line : SplitLines(ReadFileText(GetLogFileName(item)))) {
      TstatusInfo info;
      EXPECT_TRUE(ParseLogLine(line, info)) << item << ": " << line;
      result.push_back(info);
    }
    return result;
  }

  // SIGTERM, and how long the service took to end.
  std::chrono::milliseconds StopService(PeerProcess& service) {
    auto start = std::chrono::steady_clock::now();
    ::kill(service.Pid(), SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(service.Pid(), &status, WNOHANG) == service.Pid()) break;
      std::this_thread::sleep_for(10ms);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }

  // Returns only once the port accepts connections, so a check made right after sees a live
  // server.
  static PeerProcess StartHttpServer(int port, const std::string& root) {
    PeerProcess p({kPython, "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory", root});
    p.WaitForPort(port);
    return p;
  }

  // The service runs in the C locale; read its logs with the same formats.
  ScopedRegionalFormats formats_{{"%m/%d/%y", "%H:%M:%S", '.'}};
  TempDataFolder folder_;
};

TEST_F(ServiceEndToEnd, ChecksRealServersAlertsAndReportsThenStopsQuickly) {
  // A CA of this test alone, trusted by the service through SSL_CERT_FILE below. The leaf names
  // localhost, which is the Server in the SMTP options.
  TestCA ca(folder_.Root());
  TestCA::Leaf leaf = ca.Issue("smtp", {"localhost"});
  SmtpPeer::Options smtpOptions;
  smtpOptions.CertFile = leaf.CertFile;
  smtpOptions.KeyFile = leaf.KeyFile;
  SmtpPeer smtp(folder_.Root() + "mail", smtpOptions);
  ASSERT_TRUE(smtp.Started());

  const std::string www = folder_.Root() + "www";
  std::filesystem::create_directories(www);
  std::ofstream(www + "/index.html") << "<h1>Welcome to the test site</h1>\n";
  const int webPort = FreeTcpPort();
  NginxServer nginx(folder_.Root(), NginxServer::Site(webPort, www), {webPort});

  const std::string sqlite = folder_.Root() + "db.sqlite";
  // An SQLite database with one empty table, so the Db item's query has a table to select from.
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"import sqlite3; c=sqlite3.connect('" + sqlite +
                         "'); c.execute('create table t(x)'); c.commit()\"").c_str()),
            0);

  // Nothing listens on flakyPort at first, so Flaky fails from its first check; with
  // FailedTimes=2, its second failure sends the one failure alert.
  const int flakyPort = FreeTcpPort();
  // Every item checks each second and starts with the service, except Idle.
  const std::string common = "Interval=1\r\nRunOnStartUp=1\r\n";
  std::string items;
  items += "[Web]\r\nServiceType=0\r\nHost=http://127.0.0.1:" + std::to_string(webPort) + "/\r\n" + common +
           "http_Method=1\r\nhttp_ShouldContain=1\r\nhttp_Keyword=Welcome\r\nhttp_ConnectTimeout=2\r\nhttp_ReadTimeout=2\r\n\r\n";
  items += "[Ping]\r\nServiceType=5\r\nHost=127.0.0.1\r\n" + common + "\r\n";
  items += "[Smtp]\r\nServiceType=3\r\nHost=127.0.0.1\r\nsmtp_Port=" + std::to_string(smtp.Port()) + "\r\n" + common + "\r\n";
  items += "[Db]\r\nServiceType=7\r\nHost=Driver=SQLite3;Database=" + sqlite + "\r\nSQLStr=select * from t\r\n" + common + "\r\n";
  items += "[Flaky]\r\nServiceType=0\r\nHost=http://127.0.0.1:" + std::to_string(flakyPort) + "/\r\n" + common +
           "http_ConnectTimeout=1\r\nhttp_ReadTimeout=1\r\nFailedTimes=2\r\nResetReminder=1\r\n"
           "MailAlert=1\r\nMailAdd=ops@example.test\r\nMailAlertR=1\r\nMailAddR=ops@example.test\r\n\r\n";
  // With RunOnStartUp=0, Idle must never run, so no log file may appear for it.
  items += "[Idle]\r\nServiceType=5\r\nHost=127.0.0.1\r\nInterval=1\r\nRunOnStartUp=0\r\n\r\n";
  WriteFileText(Data("MonitorItems.txt"), items);
  WriteFileText(Data("TovrinOptions.txt"),
                "[SMTP]\r\nServer=localhost\r\nMailAddress=Halvorix <halvorix@example.test>\r\nSSL=1\r\nSSLPort=" +
                    std::to_string(smtp.Port()) +
                    "\r\n\r\n[RegEmail]\r\nSendRegEmail=1\r\nSendTo=boss@example.test\r\nSubject=Monitor alive\r\n"
                    "Interval=30\r\n\r\n");
  // An empty template file, so alerts use the built-in text, whose subject contains the item name
  // counted below.
  WriteFileText(Data("MailTemplate.txt"), "");

  PeerProcess service = StartService({{"SSL_CERT_FILE", ca.CaFile()}});
  auto subjects = [&] {
    std::vector<std::string> s;
    for (const ReceivedMail& m : smtp.Mails()) s.push_back(m.Subject);
    return s;
  };
  auto count = [&](const std::string& part) {
    int n = 0;
    for (const std::string& s : subjects()) n += s.find(part) != std::string::npos;
    return n;
  };

  // The report mail and the failure alert arrive; the alert only once.
  ASSERT_TRUE(PollUntil([&] { return count("Monitor alive") >= 1 && count("Flaky") >= 1; }, 30s, 100ms))
      << ReadFileText(folder_.Root() + "service.log");
  // Five Flaky log lines are several failed checks past the alert, so a repeated alert would have
  // arrived by now.
  ASSERT_TRUE(PollUntil([&] { return LogOf("Flaky").size() >= 5; }, 20s, 100ms));
  EXPECT_EQ(count("Flaky"), 1);

  // The failing server comes back: one recovery alert.
  PeerProcess flaky = StartHttpServer(flakyPort, www);
  ASSERT_TRUE(PollUntil([&] { return count("Flaky") >= 2; }, 20s, 100ms))
      << ReadFileText(folder_.Root() + "service.log");
  ASSERT_TRUE(PollUntil([&] { return LogOf("Web").size() >= 3; }, 10s, 100ms));

  std::vector<ReceivedMail> mails = smtp.Mails();
  for (const ReceivedMail& m : mails) {
    EXPECT_TRUE(m.Tls) << m.Subject;
    EXPECT_FALSE(m.Header("x-mailer").empty()) << m.Subject;
  }

  for (const char* name : {"Web", "Ping", "Smtp", "Db"}) {
    std::vector<TstatusInfo> log = LogOf(name);
    ASSERT_GE(log.size(), 2u) << name;
    EXPECT_EQ(log.back().Status, StatusOK) << name << ": " << log.back().Description;
  }
  std::vector<TstatusInfo> flakyLog = LogOf("Flaky");
  EXPECT_EQ(flakyLog.front().Status, StatusError);
  EXPECT_EQ(flakyLog.back().Status, StatusOK);
  EXPECT_FALSE(std::filesystem::exists(GetLogFileName("Idle")));

  // SIGTERM must end the service within two seconds, checks in flight included.
  EXPECT_LT(StopService(service), 2000ms);
  // The configuration file must read back byte for byte as the test wrote it.
  const std::string configBefore = ReadFileText(Data("MonitorItems.txt"));
  EXPECT_EQ(configBefore, items) << "the service never writes the configuration";
}

TEST_F(ServiceEndToEnd, PausesItemsWhileBothReferencesFail) {
  // Two free ports with no listener, so both reference URLs fail from the start.
  const int ref1 = FreeTcpPort(), ref2 = FreeTcpPort();
  WriteFileText(Data("MonitorItems.txt"), "[Ping]\r\nServiceType=5\r\nHost=127.0.0.1\r\nInterval=1\r\nRunOnStartUp=1\r\n");
  // No1 keeps the blanks around its URL; the resume below shows the service still reaches that URL
  // once it answers.
  WriteFileText(Data("TovrinOptions.txt"), "[LocalNet]\r\nNo1= http://127.0.0.1:" + std::to_string(ref1) +
                                               "/ \r\nNo2=http://127.0.0.1:" + std::to_string(ref2) +
                                               "/\r\nInterval=1\r\nStop=1\r\n");
  PeerProcess service = StartService();

  // Both references fail at once (nothing listens): the item stops logging.
  ASSERT_TRUE(
      PollUntil([&] { return LogOf("LocalNet1").size() >= 2 && LogOf("LocalNet2").size() >= 2; }, 15s, 100ms));
  // Lets any check already under way finish before the count is taken.
  std::this_thread::sleep_for(1500ms);
  const size_t paused = LogOf("Ping").size();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(LogOf("Ping").size(), paused) << "items go on while the connection is down";

  // One reference answers again: the items resume.
  const std::string www = folder_.Root() + "www";
  std::filesystem::create_directories(www);
  PeerProcess web = StartHttpServer(ref1, www);
  // One answering reference is enough; Ping must log at least two more lines.
  EXPECT_TRUE(PollUntil([&] { return LogOf("Ping").size() >= paused + 2; }, 15s, 100ms));
  EXPECT_LT(StopService(service), 2000ms);
}

TEST_F(ServiceEndToEnd, NothingToRunStillSendsTheReportMail) {
  if (::geteuid() != 0) GTEST_SKIP() << "mail without SSL goes to port 25, which needs root";
  // Port 25 of an address of its own in 127.0.0.0/8, so that nothing else clashes.
  SmtpPeer::Options options;
  // getpid() % 250 + 1 lies in 1 to 250, so parallel test processes most likely get different
  // addresses; for example, pid 1003 gives 127.25.4.7.
  options.Host = "127.25." + std::to_string(::getpid() % 250 + 1) + ".7";
  options.Port = 25;
  SmtpPeer smtp(folder_.Root() + "mail", options);
  ASSERT_TRUE(smtp.Started());
  WriteFileText(Data("MonitorItems.txt"), "[Idle]\r\nServiceType=5\r\nHost=127.0.0.1\r\nInterval=1\r\n");
  // With SSL=0 the mail goes to port 25 of Server. The report section gives no Subject and no
  // Interval.
  WriteFileText(Data("TovrinOptions.txt"), "[SMTP]\r\nServer=" + options.Host +
                                               "\r\nMailAddress=m@example.test\r\nSSL=0\r\n"
                                               "[RegEmail]\r\nSendRegEmail=1\r\nSendTo=boss@example.test\r\n");
  PeerProcess service = StartService();
  ASSERT_TRUE(smtp.WaitForMails(1, 15s)) << ReadFileText(folder_.Root() + "service.log");
  // An empty subject names the service by its executable, cased.
  EXPECT_EQ(smtp.Mails().front().Subject, "Email from Halvorixservice");
  // Without RunOnStartUp the item never runs, yet the report is still sent.
  EXPECT_FALSE(std::filesystem::exists(GetLogFileName("Idle")));
  EXPECT_LT(StopService(service), 2000ms);
}

}  // namespace
