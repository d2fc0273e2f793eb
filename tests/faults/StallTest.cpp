// Servers that stall at each step of their dialogue: every check must end
// within its timeout plus 10 %, as an Error.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "CheckTestKit.h"
#include "DnsTestServer.h"
#include "ScriptedServer.h"
#include "TempDataFolder.h"
#include "UnitDnsMonitorItem.h"
#include "UnitPingMonitorItem.h"
#include "UnitPop3MonitorItem.h"
#include "UnitSMTPMonitorItem.h"
#include "UnitftpMonitorItem.h"
#include "UnithttpMonitorItem.h"
#include "UnithttpsMonitorItem.h"

using namespace std::chrono_literals;

namespace {

constexpr int kTimeoutSeconds = 2;
// 2 seconds times 1100 ms gives 2200 ms, which is the timeout plus 10 %.
constexpr auto kBound = std::chrono::milliseconds(kTimeoutSeconds * 1100);

// Holds the connection open and silent until the client goes.
void Stall(ScriptedConnection& c) {
  std::string line;
  // ReadLine returns false when the client closes or when 30 s pass without a line. Lines that
  // arrive are discarded. Thirty seconds is far past kBound, so only the check's own timeout can
  // end the dialogue in time.
  while (c.ReadLine(line, 30s)) {
  }
}

// Plays lines: "<" waits for one line from the client, anything else is sent.
ScriptedServer::Script Dialogue(std::vector<std::string> steps) {
  // The steps are captured by value, so the script outlives the vector it was built from. For
  // example, {"220 ready\r\n", "<"} sends the greeting, waits for one client line, then stalls.
  return [steps](ScriptedConnection& c) {
    std::string line;
    for (const std::string& step : steps) {
      if (step == "<") {
        // If the client closes before sending the awaited line, the script ends without stalling.
        if (!c.ReadLine(line)) return;
      } else {
        c.Send(step);
      }
    }
    Stall(c);
  };
}

// What labels the printed line and the failure message. Item builds a check aimed at the server's
// port. Server is the script that plays the other side.
struct StallCase {
  std::string What;
  std::function<std::unique_ptr<TbaseMonitorItem>(int port)> Item;
  ScriptedServer::Script Server;
  bool ThroughSocks = false;  // the script plays the SOCKS proxy
};

// By default the method is 1. The case labelled HEAD passes 0. With tls set, the URL uses the
// https scheme.
std::unique_ptr<TbaseMonitorItem> Http(int port, uint8_t method = 1, bool tls = false) {
  auto item = tls ? std::make_unique<ThttpsMonitorItem>() : std::make_unique<ThttpMonitorItem>();
  item->Host = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/";
  item->http_Method = method;
  item->http_ConnectTimeout = kTimeoutSeconds;
  item->http_ReadTimeout = kTimeoutSeconds;
  return item;
}

// Used for the FTP, SMTP and POP3 items. The user name and password are set every time but only
// matter when login is true.
template <typename T>
std::unique_ptr<TbaseMonitorItem> Server(int port, bool login) {
  auto item = std::make_unique<T>();
  item->Host = "127.0.0.1";
  item->Port = port;
  item->ConnectTimeout = kTimeoutSeconds;
  item->ReadTimeout = kTimeoutSeconds;
  item->Login = login;
  item->LoginUsername = "user";
  item->LoginPassword = "secret";
  return item;
}

// Each case stops its script at a different step of a protocol, so each read or wait in a check is
// exercised once.
std::vector<StallCase> Cases() {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  return {
      {"HTTP before the status line", [](int p) { return Http(p); }, Dialogue({"<"})},
      {"HTTP inside the headers", [](int p) { return Http(p); }, Dialogue({"<", ok + "Content-Type: text/html\r\n"})},
      {"HTTP inside the body", [](int p) { return Http(p); },
       Dialogue({"<", ok + "Content-Length: 100\r\n\r\nfirst part"})},
      {"HTTP chunked body", [](int p) { return Http(p); },
       Dialogue({"<", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"})},
      {"HTTP HEAD before the answer", [](int p) { return Http(p, 0); }, Dialogue({"<"})},
      {"HTTPS during the TLS handshake", [](int p) { return Http(p, 1, true); }, Dialogue({})},
      {"FTP greeting", [](int p) { return Server<TftpMonitorItem>(p, true); }, Dialogue({})},
      {"FTP after USER", [](int p) { return Server<TftpMonitorItem>(p, true); }, Dialogue({"220 ready\r\n", "<"})},
      {"FTP after PASS", [](int p) { return Server<TftpMonitorItem>(p, true); },
       Dialogue({"220 ready\r\n", "<", "331 password\r\n", "<"})},
      {"FTP inside a multi-line FEAT", [](int p) { return Server<TftpMonitorItem>(p, true); },
       Dialogue({"220 ready\r\n", "<", "331 password\r\n", "<", "230 in\r\n", "<", "211-Features:\r\n"})},
      {"SMTP greeting", [](int p) { return Server<TSMTPMonitorItem>(p, false); }, Dialogue({})},
      {"SMTP after EHLO", [](int p) { return Server<TSMTPMonitorItem>(p, false); }, Dialogue({"220 hi\r\n", "<"})},
      {"SMTP after QUIT", [](int p) { return Server<TSMTPMonitorItem>(p, false); },
       Dialogue({"220 hi\r\n", "<", "250 ok\r\n", "<"})},
      {"POP3 greeting", [](int p) { return Server<TPop3MonitorItem>(p, true); }, Dialogue({})},
      {"POP3 after CAPA", [](int p) { return Server<TPop3MonitorItem>(p, true); }, Dialogue({"+OK hi\r\n", "<"})},
      {"POP3 after PASS", [](int p) { return Server<TPop3MonitorItem>(p, true); },
       Dialogue({"+OK hi\r\n", "<", "-ERR no capa\r\n", "<", "+OK user\r\n", "<"})},
      {"SOCKS 5 proxy before its method choice", [](int p) { (void)p; return Http(9); }, Dialogue({}), true},
      {"SOCKS 5 proxy before its connect reply", [](int p) { (void)p; return Server<TSMTPMonitorItem>(9, false); },
       [](ScriptedConnection& c) {
         // Reads whatever greeting the client sends within 300 ms, then accepts with SOCKS version
         // 5 and no authentication. It then stalls before sending the connect reply.
         c.ReadSome(300ms);
         c.Send(std::string("\x05\x00", 2));
         Stall(c);
       },
       true},
  };
}

TEST(Stalls, EveryCheckEndsWithinItsTimeoutPlusTenPercent) {
  TempDataFolder folder;
  for (const StallCase& c : Cases()) {
    ScriptedServer server(c.Server);
    auto item = c.Item(server.Port());
    if (c.ThroughSocks) {
      // For proxy cases the item's own address is not where the script listens; the options make
      // the script's port the proxy.
      OptionStore().WriteInteger("Proxy", "ProxyType", 3);
      OptionStore().WriteString("Proxy", "ProxyServer", "127.0.0.1");
      OptionStore().WriteInteger("Proxy", "ProxyPort", server.Port());
      item->ThroughProxy = true;
    }
    // RunCheck returns how long the check took.
    const auto took = RunCheck(*item);
    std::printf("stalled %-40s ended after %5lld ms: %s\n", c.What.c_str(), static_cast<long long>(took.count()),
                item->Current.Description.substr(0, 100).c_str());
    EXPECT_EQ(item->Current.Status, StatusError) << c.What;
    EXPECT_LE(took, kBound) << c.What;
    // The proxy type is reset after every case, failing or not, because EXPECT does not return
    // early. This way the next direct case is not routed through a stale proxy.
    OptionStore().WriteInteger("Proxy", "ProxyType", 0);
  }
}

TEST(Stalls, SilentDnsServer) {
  TempDataFolder folder;
  // The script returns no records for any question, so the item can only end by its receive
  // timeout.
  ScriptedDnsServer dns(FreeDnsLoopbackAddress(), [](const std::string&) { return std::vector<std::string>{}; });
  TDnsMonitorItem item;
  item.Host = dns.Address();
  item.dns_DomainName = "www.zone.test";
  item.dns_Keyword = "192.0.2.1";
  item.dns_ReceiveTimeout = kTimeoutSeconds;
  const auto took = RunCheck(item);
  std::printf("stalled %-40s ended after %5lld ms: %s\n", "DNS server that never answers",
              static_cast<long long>(took.count()), item.Current.Description.c_str());
  EXPECT_EQ(item.Current.Status, StatusError);
  EXPECT_LE(took, kBound);
}

// Turns this process into one with its own network and mount namespaces in
// which the system resolver asks a server on 127.0.0.1 that takes questions
// and never answers. False when the namespaces cannot be made here.
bool EnterSilentResolverWorld(const std::string& resolvConf) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  // Root can unshare the mount and network namespaces directly. Other users first need a new user
  // namespace in which they become root.
  const int user = uid == 0 ? 0 : CLONE_NEWUSER;
  if (::unshare(user | CLONE_NEWNS | CLONE_NEWNET) != 0) return false;
  if (user) {
    // The kernel requires setgroups to be denied before an unprivileged process writes gid_map.
    // The maps make the outer uid and gid root inside.
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  // Making / recursively private keeps the resolv.conf bind mount from propagating back into the
  // parent namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) return false;
  const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq lo{};
  std::strcpy(lo.ifr_name, "lo");
  lo.ifr_flags = IFF_UP;
  if (control < 0 || ::ioctl(control, SIOCSIFFLAGS, &lo) != 0) return false;
  // Bound and never read: every question goes unanswered. Left open until the process ends.
  const int server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding port 53 needs privilege, which this process holds as root of its namespace.
  return server >= 0 && ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

TEST(Stalls, SilentResolverEndsPingAndDnsWithinTheirTimeout) {
  TempDataFolder folder;
  const std::string resolvConf = folder.Root() + "/resolv.conf";
  // The longest wait the resolver allows, so that only our deadline can end the lookup in time.
  WriteFileText(resolvConf, "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");

  int report[2];
  // The pipe carries the child's results back, since the parent cannot look into the child's
  // namespaces or its gtest state.
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The namespaces need a process of one thread, and gtest's checks do not
    // cross a fork: the child writes one line per check and the parent judges.
    ::close(report[0]);
    // Exit code 77 tells the parent to skip rather than fail.
    if (!EnterSilentResolverWorld(resolvConf)) ::_exit(77);
    TPingMonitorItem ping;
    ping.Host = "host.stall.test";
    ping.ping_ReceiveTimeout = kTimeoutSeconds;
    TDnsMonitorItem dns;
    dns.Host = "dns.stall.test";
    dns.dns_DomainName = "www.zone.test";
    dns.dns_Keyword = "192.0.2.1";
    dns.dns_ReceiveTimeout = kTimeoutSeconds;
    std::ostringstream out;
    // Ping runs first, then DNS. Each writes one line of "milliseconds status description", in the
    // order the parent expects.
    for (TbaseMonitorItem* item : {static_cast<TbaseMonitorItem*>(&ping), static_cast<TbaseMonitorItem*>(&dns)}) {
      const auto took = RunCheck(*item);
      out << took.count() << " " << static_cast<int>(item->Current.Status) << " " << item->Current.Description
          << "\n";
    }
    const std::string text = out.str();
    const bool written = ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The abandoned lookups still wait for the silent server; leave without them.
    ::_exit(written ? 0 : 1);
  }
  ::close(report[1]);
  std::string text;
  char buffer[512];
  // The read loop ends at EOF. That is possible only because the parent closed its own write end
  // and the child's closes when it exits.
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 77 comes only from a failed EnterSilentResolverWorld.
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "namespaces are not permitted here";
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // These are listed in the order the child ran the checks.
  const std::string expected[] = {
      "Cannot resolve host name \"host.stall.test\": the name lookup timed out",
      "Cannot resolve DNS server name \"dns.stall.test\": the name lookup timed out",
  };
  std::istringstream lines(text);
  for (const std::string& description : expected) {
    long long took = 0;
    int itemStatus = 0;
    std::string seen;
    ASSERT_TRUE(lines >> took >> itemStatus);
    // get() drops the single space after the status, so getline reads the whole description. A
    // description containing a newline would break this parsing.
    lines.get();
    std::getline(lines, seen);
    std::printf("silent resolver: check ended after %5lld ms: %s\n", took, seen.c_str());
    EXPECT_EQ(itemStatus, StatusError) << description;
    EXPECT_EQ(seen, description);
    EXPECT_LE(std::chrono::milliseconds(took), kBound) << description;
  }
}

}  // namespace
