/*
 * Exercises the outgoing mail code against local SMTP servers: the aiosmtpd peer for whole
 * deliveries with STARTTLS, implicit TLS and login; a bare ScriptedSmtp that records the exact
 * command dialogue; and ScriptedServer handlers that break mid-session or answer too slowly.
 * SendMailNow, SendTestMail and DeliverMail send synchronously and throw EMailError on failure.
 * TSendMailThread::Create sends in the background, and its failures show only as a line on stderr.
 * Tests check what the server received and that no password reaches a mail, an error or the log.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "LineConnection.h"
#include "MailTestSupport.h"
#include "ScriptedServer.h"
#include "TempDataFolder.h"
#include "UnitSendMailThread.h"

namespace {

using namespace std::chrono_literals;

// Drops each CR that precedes an LF, then any trailing LFs, so "a\r\nb\r\n\r\n" becomes "a\nb". A
// lone CR is kept. This lets bodies be compared regardless of line endings.
std::string Unix(std::string s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) r += s[i];
  while (!r.empty() && r.back() == '\n') r.pop_back();
  return r;
}

// Returns only lines ended by '\n'; text after the last newline is dropped, so "x\ny" gives {"x"}.
std::vector<std::string> StderrLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

// SSL is on and SSLPort is the peer's port, so the mail goes there over STARTTLS. The display name
// in MailAddress must not reach MAIL FROM.
TMailConfig PeerConfig(const SmtpPeer& peer) {
  TMailConfig c;
  c.Server = peer.Host();
  c.SSL = true;
  c.SSLPort = peer.Port();
  c.MailAddress = "Halvorix Alerts <monitor@example.test>";
  c.SendTo = "ops@example.test";
  c.Subject = "subject";
  c.Body = "body";
  return c;
}

class SendMailTest : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT, so a mail thread that never finishes is reported while the rest of
  // the teardown still runs.
  void TearDown() override { EXPECT_TRUE(WaitForMailThreads(30s)); }
  TempDataFolder data_;
};

TEST_F(SendMailTest, WholeMailOverStartTlsWithLogin) {
  auto peer = StartTlsPeer(data_.Root());
  ASSERT_TRUE(peer->Started());
  TMailConfig c = PeerConfig(*peer);
  c.Authed = true;
  c.User = kPeerUser;
  c.Pass = kPeerPassword;
  // The trailing line break must not produce an empty recipient.
  c.SendTo = "ops@example.test\r\noncall@example.test\r\n";
  c.Subject = "服务器 web1 故障 — Error";
  // A line that starts with a dot must survive dot-stuffing, and the blank line and trailing space
  // must arrive unchanged apart from line endings.
  c.Body = "第一行\r\n.dot line\r\n\r\nlast =line with trailing blank ";
  SendMailNow(c);

  ASSERT_TRUE(peer->WaitForMails(1));
  const ReceivedMail m = peer->Mails().at(0);
  EXPECT_TRUE(m.Tls);
  EXPECT_EQ(m.AuthUser, kPeerUser);
  EXPECT_EQ(m.MailFrom, "monitor@example.test");
  EXPECT_EQ(m.Recipients, (std::vector<std::string>{"ops@example.test", "oncall@example.test"}));
  EXPECT_EQ(m.Subject, c.Subject);
  EXPECT_EQ(Unix(m.Body), Unix(c.Body));
  EXPECT_EQ(m.Header("from"), "Halvorix Alerts <monitor@example.test>");
  EXPECT_EQ(m.Header("to"), "ops@example.test, oncall@example.test");
  EXPECT_EQ(m.Header("x-mailer"), "Microsoft Outlook Express 6.00.2900.2869");
  EXPECT_EQ(m.Header("mime-version"), "1.0");
  EXPECT_FALSE(m.Header("date").empty());
  EXPECT_EQ(m.Header("message-id").front(), '<');
  EXPECT_EQ(m.Raw.find(c.Pass), std::string::npos);
}

TEST_F(SendMailTest, AuthenticatesOnlyWhenAskedAndAUserIsSet) {
  auto peer = StartTlsPeer(data_.Root());
  ASSERT_TRUE(peer->Started());
  struct Case {
    bool Authed;
    std::string User, Pass;
    bool Delivered;
    std::string AuthUser;
  };
  // The client logs in only when Authed is set and the user is non-empty; an empty AuthUser means
  // the peer saw no AUTH. The wrong password is the only case the peer refuses.
  const std::vector<Case> cases = {
      {true, kPeerUser, kPeerPassword, true, kPeerUser},
      {true, "", kPeerPassword, true, ""},
      {false, kPeerUser, kPeerPassword, true, ""},
      {true, kPeerUser, "wrong", false, ""},
  };
  // Counts the delivered mails, so the final check also shows that the refused login delivered
  // nothing.
  size_t expected = 0;
  for (const Case& k : cases) {
    TMailConfig c = PeerConfig(*peer);
    c.Authed = k.Authed;
    c.User = k.User;
    c.Pass = k.Pass;
    if (k.Delivered) {
      ASSERT_NO_THROW(SendMailNow(c));
      ASSERT_TRUE(peer->WaitForMails(++expected));
      EXPECT_EQ(peer->Mails().back().AuthUser, k.AuthUser);
    } else {
      try {
        SendMailNow(c);
        ADD_FAILURE() << "a refused login must fail";
      } catch (const EMailError& e) {
        // The error must carry the server's 535 reply but not the password that was sent.
        EXPECT_NE(std::string(e.what()).find("535"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("wrong"), std::string::npos);
      }
    }
  }
  EXPECT_EQ(peer->Mails().size(), expected);
}

TEST_F(SendMailTest, TlsIsNeverSkippedOrLeftUnchecked) {
  // TLS from the start.
  SmtpPeer::Options implicit;
  implicit.ImplicitTls = true;
  auto tlsPeer = StartTlsPeer(data_.Root(), implicit);
  ASSERT_TRUE(tlsPeer->Started());
  TOutgoingMail mail = BuildOutgoingMail(PeerConfig(*tlsPeer), kMailAgent);
  // An empty TMailConfig asks for no login; the first argument alone chooses host, port and TLS
  // from the start.
  DeliverMail({"127.0.0.1", tlsPeer->Port(), TSmtpTls::Implicit}, TMailConfig{}, mail);
  ASSERT_TRUE(tlsPeer->WaitForMails(1));
  EXPECT_TRUE(tlsPeer->Mails().at(0).Tls);

  // A server without STARTTLS gets nothing in the clear.
  SmtpPeer plain(data_.Root(), {});
  ASSERT_TRUE(plain.Started());
  try {
    SendMailNow(PeerConfig(plain));
    ADD_FAILURE() << "no STARTTLS must fail";
  } catch (const EMailError& e) {
    EXPECT_NE(std::string(e.what()).find("STARTTLS"), std::string::npos) << e.what();
  }

  // A certificate no trusted CA vouches for.
  TestCA stranger(data_.Root());
  TrustedServerCert();  // keeps SSL_CERT_FILE on the shared CA
  SmtpPeer::Options untrusted;
  TestCA::Leaf leaf = stranger.Issue("stranger", {"localhost"});
  untrusted.CertFile = leaf.CertFile;
  untrusted.KeyFile = leaf.KeyFile;
  SmtpPeer bad(data_.Root(), untrusted);
  ASSERT_TRUE(bad.Started());
  EXPECT_THROW(SendMailNow(PeerConfig(bad)), EMailError);

  // Neither refusing server may hold a mail, which proves nothing was sent before the failure.
  EXPECT_EQ(plain.Mails().size(), 0u);
  EXPECT_EQ(bad.Mails().size(), 0u);
}

TEST_F(SendMailTest, WithoutSslTheMailGoesToPort25WithTheTitleAsSubject) {
  if (!CanBindPrivilegedPorts()) GTEST_SKIP() << "port 25 needs root";
  SmtpPeer::Options options;
  options.Host = RandomLoopbackAddress();
  options.Port = 25;
  SmtpPeer peer(data_.Root(), options);
  ASSERT_TRUE(peer.Started());
  TMailConfig c = PeerConfig(peer);
  c.SSL = false;
  // Without SSL, the SSLPort of 587 is ignored and the mail goes to port 25, where the peer
  // listens.
  c.SSLPort = 587;
  // An empty subject is replaced by one built from the program title set below.
  c.Subject = "";
  c.SendTo = "a@example.test\r\nb@example.test";
  SetProgramTitle(std::string(kDesktopProgramTitle));
  // Sent through the mail thread; WaitForMails waits for that asynchronous delivery.
  TSendMailThread::Create(c);
  ASSERT_TRUE(peer.WaitForMails(1));
  const ReceivedMail m = peer.Mails().at(0);
  EXPECT_FALSE(m.Tls);
  EXPECT_EQ(m.Subject, "Email from Tovrin Website Monitor");
  EXPECT_EQ(m.Recipients, (std::vector<std::string>{"a@example.test", "b@example.test"}));
}

TEST_F(SendMailTest, TestMailUsesTheDialogPortWithoutSslAndCommaSeparatedRecipients) {
  SmtpPeer plain(data_.Root(), {});
  ASSERT_TRUE(plain.Started());
  TMailConfig settings = PeerConfig(plain);
  settings.SSL = false;  // the test mail keeps the port typed in the dialog
  // Test-mail recipients are separated by commas. Blanks around each address are trimmed and the
  // empty entry after the last comma is dropped.
  SendTestMail(settings, " a@example.test,b@example.test , ");

  ASSERT_TRUE(plain.WaitForMails(1));
  const ReceivedMail m = plain.Mails().at(0);
  EXPECT_EQ(m.Recipients, (std::vector<std::string>{"a@example.test", "b@example.test"}));
  EXPECT_EQ(m.Subject, "[Tovrin Website Monitor] SMTP settings test email");
  EXPECT_EQ(Unix(m.Body),
            "This email was sent by Tovrin Website Monitor. Your SMTP setting is correct if you can see this message.");
  // Unlike alert mails, the test mail carries no x-mailer header.
  EXPECT_EQ(m.Header("x-mailer"), "");

  // A free port with nothing listening; the error must pass on the system's refusal.
  settings.SSLPort = FreeTcpPort();
  try {
    SendTestMail(settings, "a@example.test");
    ADD_FAILURE() << "a closed port must fail";
  } catch (const EMailError& e) {
    EXPECT_NE(std::string(e.what()).find("Connection refused"), std::string::npos) << e.what();
  }
}

TEST_F(SendMailTest, RefusedRecipientAndEmptyLinesDoNotStopTheOthers) {
  SmtpPeer::Options options;
  options.RefuseRecipientsContaining = "nobody";
  auto peer = StartTlsPeer(data_.Root(), options);
  ASSERT_TRUE(peer->Started());
  TMailConfig c = PeerConfig(*peer);
  c.Authed = true;
  c.User = kPeerUser;
  c.Pass = kPeerPassword;
  // Empty lines, ended by CRLF or by a bare LF, are skipped. The refused address is dropped, and
  // the mail still goes to the other two.
  c.SendTo = "first@example.test\r\n\r\nnobody@example.test\r\n\nsecond@example.test";

  ::testing::internal::CaptureStderr();
  TSendMailThread::Create(c);
  ASSERT_TRUE(WaitForMailThreads(30s));
  const std::string err = ::testing::internal::GetCapturedStderr();

  ASSERT_EQ(peer->Mails().size(), 1u);
  EXPECT_EQ(peer->Mails()[0].Recipients, (std::vector<std::string>{"first@example.test", "second@example.test"}));
  const auto lines = StderrLines(err);
  // Exactly one line, naming the refused address and the server's 550 reply.
  ASSERT_EQ(lines.size(), 1u) << err;
  EXPECT_NE(lines[0].find("nobody@example.test"), std::string::npos);
  EXPECT_NE(lines[0].find("550"), std::string::npos);
  EXPECT_EQ(err.find(kPeerPassword), std::string::npos);
}

TEST_F(SendMailTest, UndeliverableMailLeavesOneLineWithoutThePassword) {
  auto peer = StartTlsPeer(data_.Root());
  ASSERT_TRUE(peer->Started());
  const int closedPort = FreeTcpPort();
  struct Case {
    int Port;
    std::string Pass;
    std::string Reason;
  };
  // A port nobody listens on, then a refused login. Each ends the delivery and must leave exactly
  // one stderr line naming the server as host:port, the recipients joined by ", " and the reason,
  // but not the password.
  for (const Case& k : std::vector<Case>{{closedPort, "pw-never-shown", "refused"},
                                          {peer->Port(), "wrong-pw-never-shown", "535"}}) {
    TMailConfig c = PeerConfig(*peer);
    c.SSLPort = k.Port;
    c.Authed = true;
    c.User = kPeerUser;
    c.Pass = k.Pass;
    c.SendTo = "ops@example.test\r\nboss@example.test";
    ::testing::internal::CaptureStderr();
    TSendMailThread::Create(c);
    ASSERT_TRUE(WaitForMailThreads(30s));
    const std::string err = ::testing::internal::GetCapturedStderr();
    const auto lines = StderrLines(err);
    ASSERT_EQ(lines.size(), 1u) << err;
    const std::string where = "127.0.0.1:" + std::to_string(k.Port);
    for (const std::string& part : {where, std::string("ops@example.test, boss@example.test"), k.Reason})
      EXPECT_NE(lines[0].find(part), std::string::npos) << part << " in " << lines[0];
    EXPECT_EQ(err.find(k.Pass), std::string::npos);
  }
  EXPECT_EQ(peer->Mails().size(), 0u);
}

TEST_F(SendMailTest, LargeForeignMailToManyRecipients) {
  auto peer = StartTlsPeer(data_.Root());
  ASSERT_TRUE(peer->Started());
  TMailConfig c = PeerConfig(*peer);
  std::string body;
  while (body.size() < (1u << 20)) body += "监控项目 web1 的响应时间过长。Response too slow; ";
  body += "\r\n.\r\n..\r\nend";
  c.Body = body;
  // A subject of over 1200 characters with non-ASCII words must arrive unchanged, even though no
  // raw line may pass the limit checked below.
  c.Subject = std::string(40, 'x') + " 数据库连接失败 " + std::string(1200, 'y');
  c.SendTo.clear();
  // Five hundred recipients, each ended by CRLF, the last one included.
  for (int i = 0; i < 500; ++i) c.SendTo += "user" + std::to_string(i) + "@example.test\r\n";
  SendMailNow(c);

  ASSERT_TRUE(peer->WaitForMails(1));
  const ReceivedMail m = peer->Mails().at(0);
  EXPECT_EQ(m.Recipients.size(), 500u);
  EXPECT_EQ(m.Recipients.back(), "user499@example.test");
  EXPECT_EQ(Unix(m.Body), Unix(body));
  EXPECT_EQ(m.Subject, c.Subject);
  // Every raw line, header or body, must stay at most 998 characters before its CRLF, the SMTP
  // line limit. Text after the last CRLF is not checked.
  size_t start = 0;
  for (size_t end; (end = m.Raw.find("\r\n", start)) != std::string::npos; start = end + 2)
    ASSERT_LE(end - start, 998u);
}

// Replies like an SMTP server and records every command it gets.
class ScriptedSmtp {
 public:
  // server_ is declared last, so the reply text, the mutex and the list exist before the server
  // can call Serve.
  explicit ScriptedSmtp(std::string ehloReply)
      : ehloReply_(std::move(ehloReply)), server_([this](ScriptedConnection& c) { Serve(c); }) {}

  int Port() const { return server_.Port(); }
  // Returns a copy taken under the lock, because Serve appends from the server's own thread.
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> g(lock_);
    return commands_;
  }

 private:
  void Serve(ScriptedConnection& c) {
    c.Send("220 scripted ESMTP\r\n");
    std::string line;
    while (c.ReadLine(line)) {
      {
        std::lock_guard<std::mutex> g(lock_);
        commands_.push_back(line);
      }
      // Only the first four characters choose the reply, so "MAIL FROM:<...>" matches "MAIL"; a
      // shorter line yields itself and gets 502.
      const std::string verb = line.substr(0, 4);
      if (verb == "EHLO") {
        c.Send(ehloReply_);
      } else if (verb == "HELO" || verb == "MAIL" || verb == "RCPT") {
        c.Send("250 OK\r\n");
      } else if (verb == "DATA") {
        c.Send("354 go ahead\r\n");
        // The message lines up to the lone "." are read but not recorded, so Commands holds only
        // the dialogue.
        while (c.ReadLine(line) && line != ".") {
        }
        c.Send("250 queued\r\n");
      } else if (verb == "QUIT") {
        c.Send("221 bye\r\n");
        return;
      } else {
        // Anything else, AUTH for instance, gets 502 but is still recorded, so a login attempt
        // would show in Commands.
        c.Send("502 not here\r\n");
      }
    }
  }

  std::string ehloReply_;
  std::mutex lock_;
  std::vector<std::string> commands_;
  ScriptedServer server_;
};

TEST_F(SendMailTest, ExactDialogues) {
  // The client sends the local host name as the EHLO and HELO argument.
  const std::string host = LocalHostName();
  struct Case {
    std::string EhloReply;
    std::string User;
    std::string SendTo;
    std::vector<std::string> Expected;
  };
  // Every case asks for a login with password "pw", yet none sends AUTH. In the first, EHLO is
  // refused and the client falls back to HELO. In the second, the server offers no LOGIN. In the
  // third, LOGIN is offered but the user is empty.
  const std::vector<Case> cases = {
      {"502 EHLO not here\r\n", kPeerUser, "ops@example.test",
       {"EHLO " + host, "HELO " + host, "MAIL FROM:<monitor@example.test>", "RCPT TO:<ops@example.test>", "DATA",
        "QUIT"}},
      {"250-scripted\r\n250-AUTH PLAIN CRAM-MD5\r\n250 8BITMIME\r\n", kPeerUser, "ops@example.test",
       {"EHLO " + host, "MAIL FROM:<monitor@example.test>", "RCPT TO:<ops@example.test>", "DATA", "QUIT"}},
      // A comma does not separate recipients: each line is one address as written.
      {"250-scripted\r\n250 AUTH LOGIN PLAIN\r\n", "", "a@example.test, b@example.test\r\nc@example.test",
       {"EHLO " + host, "MAIL FROM:<monitor@example.test>", "RCPT TO:<a@example.test, b@example.test>",
        "RCPT TO:<c@example.test>", "DATA", "QUIT"}},
  };
  for (const Case& k : cases) {
    ScriptedSmtp server(k.EhloReply);
    TMailConfig c;
    c.MailAddress = "monitor@example.test";
    c.SendTo = k.SendTo;
    c.Authed = true;
    c.User = k.User;
    c.Pass = "pw";
    // No TLS is requested, so the whole dialogue stays in the clear where the script can read
    // every command.
    ASSERT_NO_THROW(DeliverMail({"127.0.0.1", server.Port(), TSmtpTls::None}, c, BuildOutgoingMail(c, kMailAgent)));
    EXPECT_EQ(server.Commands(), k.Expected) << k.EhloReply;
  }
}

TEST_F(SendMailTest, BrokenServersFailAloneAndInTime) {
  std::atomic<bool> stop{false};
  // Answers 250 to every line. After DATA's 354 it reads one message line and hangs up, so the
  // sender fails in the middle of the data.
  ScriptedServer diesInData([](ScriptedConnection& c) {
    c.Send("220 ready\r\n");
    std::string line;
    while (c.ReadLine(line)) {
      if (line == "DATA") {
        c.Send("354 go ahead\r\n");
        c.ReadLine(line);
        c.Close();
        return;
      }
      c.Send("250 OK\r\n");
    }
  });
  // Sends its greeting one byte per second. Each second is split into 50 ms sleeps, so setting
  // stop ends the handler within one step once the test is over.
  ScriptedServer oneBytePerSecond([&stop](ScriptedConnection& c) {
    for (char ch : std::string("220 a very slow server is getting ready\r\n")) {
      c.Send(std::string(1, ch));
      for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(50ms);
      if (stop) return;
    }
  });
  auto peer = StartTlsPeer(data_.Root());
  ASSERT_TRUE(peer->Started());

  // The limit must cover a whole reply. Each greeting byte arrives within a second, but the 41
  // bytes take about 41 s, so only a limit on the complete reply can fail the slow delivery before
  // replyMs + 1000 ms.
  const int replyMs = 2000;
  SetMailTimeouts({5000, replyMs});
  TMailConfig c = PeerConfig(*peer);
  // A large body, so the dying server cuts the client off while data is still being sent.
  c.Body = std::string(200000, 'z');
  const TOutgoingMail mail = BuildOutgoingMail(c, kMailAgent);
  std::string dyingError, slowError;
  std::chrono::milliseconds slowTook{};
  std::thread dying([&] {
    try {
      DeliverMail({"127.0.0.1", diesInData.Port(), TSmtpTls::None}, c, mail);
    } catch (const EMailError& e) {
      dyingError = e.what();
    }
  });
  std::thread slow([&] {
    const auto start = std::chrono::steady_clock::now();
    try {
      DeliverMail({"127.0.0.1", oneBytePerSecond.Port(), TSmtpTls::None}, c, mail);
    } catch (const EMailError& e) {
      slowError = e.what();
    }
    slowTook = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  });
  // The good delivery runs on a mail thread at the same time and must succeed while the other two
  // fail.
  TSendMailThread::Create(c);
  dying.join();
  slow.join();
  // Releases the slow handler only after both client threads have given up.
  stop = true;
  // Reset before any assertion can return early, so that later tests do not run with the short
  // limits.
  SetMailTimeouts({});

  EXPECT_FALSE(dyingError.empty());
  EXPECT_NE(slowError.find("timed out"), std::string::npos) << slowError;
  EXPECT_LT(slowTook.count(), replyMs + 1000);
  ASSERT_TRUE(WaitForMailThreads(30s));
  ASSERT_EQ(peer->Mails().size(), 1u);
  // c.Body holds no line breaks, so it can be compared with the received body directly.
  EXPECT_EQ(Unix(peer->Mails()[0].Body), c.Body);
}

}  // namespace
