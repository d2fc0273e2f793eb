/*
 * Tests the line-protocol client: ParseReply and TakeLine on raw reply bytes in numeric and POP3
 * styles, the SOCKS 4 and 5 byte builders and reply checks, and TLineConnection against scripted
 * servers, real SMTP peers with TLS and SOCKS proxies. Failures are read through ConnectionError,
 * which returns the message of the EConnectionError a block throws. Most tests check that this
 * message carries the host and port it is about. The TLS fixture points SSL_CERT_FILE at a test CA
 * whose leaf covers mail.test and 127.0.0.1.
 */
#include "LineConnection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "LineConnectionPeers.h"
#include "ScriptedServer.h"
#include "Socks4Proxy.h"
#include "SocksClient.h"
#include "TempDataFolder.h"
#include "TestCA.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Each int is cast to one char, so a wire message can be written byte by byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// The message of the EConnectionError that body throws.
template <typename Body>
std::string ConnectionError(Body body) {
  // Other exception types are not caught and reach the test; when nothing is thrown the test fails
  // and an empty string comes back.
  try {
    body();
  } catch (const EConnectionError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no EConnectionError";
  return "";
}

}  // namespace

TEST(LineReplyParse, ReadsWellFormedReplies) {
  struct Case {
    std::string bytes;
    TReplyStyle style;
    bool multi;
    int code;
    bool ok;
    std::vector<std::string> lines, body;
  };
  // Per the cases, numeric replies give Code and leave Ok false, while POP3 replies give Ok from
  // +OK or -ERR with Code 0. With multi set, a +OK reply reads a body up to the lone dot and loses
  // one leading dot per line, while -ERR stays a single line.
  const std::vector<Case> cases = {
      {"220 ready\r\n", TReplyStyle::Numeric, false, 220, false, {"ready"}, {}},
      {"220\r\n", TReplyStyle::Numeric, false, 220, false, {""}, {}},
      {"250-host\r\n250-AUTH LOGIN\r\n250 SIZE\r\n", TReplyStyle::Numeric, false, 250, false,
       {"host", "AUTH LOGIN", "SIZE"}, {}},
      // FTP's inner lines carry no code; a line of another code is inner text too.
      {"211-Features:\r\n MDTM\r\n500 x\r\n211 End\r\n", TReplyStyle::Numeric, false, 211, false,
       {"Features:", " MDTM", "500 x", "End"}, {}},
      {"220 bare LF\n", TReplyStyle::Numeric, false, 220, false, {"bare LF"}, {}},
      {"+OK hello\r\n", TReplyStyle::Pop3, false, 0, true, {"hello"}, {}},
      {"-ERR no\r\n", TReplyStyle::Pop3, true, 0, false, {"no"}, {}},
      {"+OK\r\nUSER\r\n..dot\r\n.\r\n", TReplyStyle::Pop3, true, 0, true, {""}, {"USER", ".dot"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Bytes after each reply must stay unparsed, so the expected fields show that the parser stops
    // at the reply's end.
    TLineReply reply = ParseReply(c.bytes + "trailing bytes\r\n", c.style, c.multi);
    EXPECT_EQ(reply.Code, c.code);
    EXPECT_EQ(reply.Ok, c.ok);
    EXPECT_EQ(reply.Lines, c.lines);
    EXPECT_EQ(reply.Body, c.body);
  }
  // Text joins the lines with CRLF.
  EXPECT_EQ(ParseReply("535-bad\r\n535 credentials\r\n", TReplyStyle::Numeric).Text(), "bad\r\ncredentials");
}

TEST(LineReplyParse, RejectsMalformedAndOversizedReplies) {
  const std::vector<std::pair<std::string, TReplyStyle>> bad = {
      {"hello\r\n", TReplyStyle::Numeric},        {"22 x\r\n", TReplyStyle::Numeric},
      {"2205 x\r\n", TReplyStyle::Numeric},       {"\r\n", TReplyStyle::Numeric},
      {"250-unfinished\r\n", TReplyStyle::Numeric}, {"+OKAY\r\n", TReplyStyle::Pop3},
      {"220 ready\r\n", TReplyStyle::Pop3},       {"+OK\r\nno end\r\n", TReplyStyle::Pop3},
      {std::string(kMaxReplyLineLength + 1, 'x') + "\r\n", TReplyStyle::Numeric},
  };
  for (const auto& [bytes, style] : bad) {
    SCOPED_TRACE(bytes.substr(0, 40));
    // Each one is malformed: no code, a two- or four-digit code, an empty line, an unfinished
    // multi-line reply, +OKAY, a numeric reply in POP3 style, a POP3 body without its dot line,
    // and a line over kMaxReplyLineLength.
    EXPECT_THROW(ParseReply(bytes, style, true), EReplyFormatError);
  }

  // A line without end is refused as soon as it passes the limit, whatever follows.
  std::string buffer(kMaxReplyLineLength, 'x');
  // Exactly the limit with no end yet is not an error, only an incomplete line.
  EXPECT_FALSE(TakeLine(buffer).has_value());
  buffer += "\r";
  // A trailing CR may be half of a CRLF, so limit + 1 bytes ending in CR still wait for more.
  EXPECT_FALSE(TakeLine(buffer).has_value());
  buffer += "\n";
  EXPECT_EQ(TakeLine(buffer)->size(), kMaxReplyLineLength);
  buffer = std::string(kMaxReplyLineLength + 1, 'x');
  // Limit + 1 bytes with no CR at the end cannot become a line within the limit, so TakeLine
  // throws at once.
  EXPECT_THROW(TakeLine(buffer), EReplyFormatError);

  std::string many;
  // i runs from 0 to kMaxReplyLines, so the reply holds kMaxReplyLines + 1 continuation lines
  // before the final one.
  for (std::size_t i = 0; i <= kMaxReplyLines; ++i) many += "250-x\r\n";
  EXPECT_THROW(ParseReply(many + "250 end\r\n", TReplyStyle::Numeric), EReplyFormatError);
}

TEST(SocksBytes, RequestsAndReplies) {
  // SOCKS 4 request: version 4, command 1, port 21 as two big-endian bytes, the four address
  // bytes, then the user id and a NUL.
  EXPECT_EQ(BuildSocks4Request(std::array<uint8_t, 4>{127, 0, 0, 1}, "", 21, "bob"),
            Bytes({4, 1, 0, 21, 127, 0, 0, 1, 'b', 'o', 'b', 0}));
  EXPECT_EQ(BuildSocks4Request(std::nullopt, "mx", 0x1234, ""), Bytes({4, 1, 0x12, 0x34, 0, 0, 0, 1, 0, 'm', 'x', 0}));
  // A NUL inside the user id would end it early on the wire, so it is refused.
  EXPECT_THROW(BuildSocks4Request(std::nullopt, "mx", 25, std::string("a\0b", 3)), ESocksError);
  // With credentials two methods are offered, 0 and 2.
  EXPECT_EQ(BuildSocks5Greeting(true), Bytes({5, 2, 0, 2}));
  EXPECT_EQ(BuildSocks5Connect("::1", 25), Bytes({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 25}));
  EXPECT_EQ(BuildSocks5Connect("mx", 25), Bytes({5, 1, 0, 3, 2, 'm', 'x', 0, 25}));
  EXPECT_EQ(BuildSocks5UserPassword("u", "pw"), Bytes({1, 1, 'u', 2, 'p', 'w'}));
  // The name length travels in one byte, so a 256-byte name is refused.
  EXPECT_THROW(BuildSocks5UserPassword(std::string(256, 'u'), ""), ESocksError);

  // A domain reply with a name of length 7 is 4 header bytes, 1 length byte, 7 name bytes and 2
  // port bytes, 14 in all.
  EXPECT_EQ(Socks5ReplyLength(Bytes({5, 0, 0, 3, 7})), 4u + 1 + 7 + 2);
  EXPECT_NO_THROW(CheckSocks5Reply(Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 80})));
  // An IPv4 reply cut to 6 of its 10 bytes.
  EXPECT_THROW(CheckSocks5Reply(Bytes({5, 0, 0, 1, 127, 0})), ESocksError);
  EXPECT_EQ(CheckSocks5MethodChoice(Bytes({5, 2}), true), 2);
  // Method 2 is accepted only when credentials were offered.
  EXPECT_THROW(CheckSocks5MethodChoice(Bytes({5, 2}), false), ESocksError);

  struct Refusal {
    std::string reply;
    std::string meaning;
  };
  const std::vector<Refusal> refusals = {
      {Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), "Connection refused"},
      {Bytes({5, 4, 0, 9, 0}), "Host unreachable"},  // a failure with a bad address type still names its code
      {Bytes({5, 0, 0, 9, 0}), "address type"},
      {Bytes({5, 0xff, 0, 1, 0}), "unknown reply code 0xff"},
      {Bytes({4, 0, 0, 1, 0}), "invalid SOCKS5 reply"},
  };
  for (const Refusal& r : refusals) {
    try {
      // Each reply keeps its first five bytes and is padded with five NULs, so it is judged by
      // version, code and address type rather than by its length.
      CheckSocks5Reply(r.reply.substr(0, 5) + std::string(5, '\0'));
      ADD_FAILURE() << r.meaning;
    } catch (const ESocksError& e) {
      EXPECT_NE(std::string(e.what()).find(r.meaning), std::string::npos) << e.what();
    }
  }
  try {
    CheckSocks4Reply(Bytes({0, 91, 0, 0, 0, 0, 0, 0}));
    ADD_FAILURE();
  } catch (const ESocksError& e) {
    EXPECT_STREQ(e.what(), "request rejected or failed");
  }
  // A SOCKS 4 reply cut short of its 8 bytes.
  EXPECT_THROW(CheckSocks4Reply(Bytes({0, 90, 0})), ESocksError);
}

TEST(LineConnection, BadServersEndInClearErrors) {
  struct Case {
    const char* name;
    ScriptedServer::Script script;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"garbage greeting", [](ScriptedConnection& c) { c.Send("HELLO there\r\n"); c.ReadSome(2s); },
       "invalid reply \"HELLO there\""},
      {"closes at once", [](ScriptedConnection& c) { c.Close(); }, "Connection closed gracefully."},
      {"line without end, then close", [](ScriptedConnection& c) { c.Send("220 half a line"); }, "Connection closed gracefully."},
      {"endless line", [](ScriptedConnection& c) { c.Send(std::string(100000, 'x')); c.ReadSome(2s); },
       "longer than 8192 bytes"},
      {"closes inside a multi-line reply", [](ScriptedConnection& c) { c.Send("220-first\r\n220-second\r\n"); },
       "Connection closed gracefully."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.script);
    TLineConnection connection;
    std::string message = ConnectionError([&] {
      connection.Connect("127.0.0.1", server.Port(), 5000, 5000);
      connection.ReadReply();
    });
    EXPECT_NE(message.find("127.0.0.1:" + std::to_string(server.Port()) + ": "), std::string::npos) << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    EXPECT_FALSE(connection.Connected());
  }
}

TEST(LineConnection, TricklingServerEndsWithinTheReadTimeout) {
  // One byte a second never completes a line; the limit holds for the reply as a whole.
  ScriptedServer server([](ScriptedConnection& c) {
    for (int i = 0; i < 10; ++i) {
      // Sends '2', '2', '0', then 'x' a second apart; a ReadSome that returns in under 900 ms
      // means the client closed, which ends the script.
      c.Send(i < 3 ? std::string(1, "220"[i]) : "x");
      auto start = Clock::now();
      c.ReadSome(1s);
      if (Clock::now() - start < 900ms) return;  // the client went away
    }
  });
  TLineConnection connection;
  connection.Connect("127.0.0.1", server.Port(), 5000, 3000);
  auto start = Clock::now();
  std::string message = ConnectionError([&] { connection.ReadReply(); });
  auto elapsed = Clock::now() - start;
  EXPECT_NE(message.find("Read timed out"), std::string::npos) << message;
  // The 3000 ms read timeout given to Connect bounds the whole reply, so the error comes between
  // 3000 and 3300 ms rather than after ten trickled bytes.
  EXPECT_GE(elapsed, 3000ms);
  EXPECT_LE(elapsed, 3300ms);
}

TEST(LineConnection, ConnectFailuresNameHostAndPort) {
  // A port from FreeTcpPort with no listener, so the connect is refused at once.
  int closedPort = FreeTcpPort();
  TLineConnection connection;
  EXPECT_EQ(ConnectionError([&] { connection.Connect("127.0.0.1", closedPort, 2000, 2000); }),
            "127.0.0.1:" + std::to_string(closedPort) + ": Connection refused");
  // An IPv6 address is bracketed before the port in the message.
  EXPECT_EQ(ConnectionError([&] { connection.Connect("::1", closedPort, 2000, 2000); }),
            "[::1]:" + std::to_string(closedPort) + ": Connection refused");

  // A listener whose accept queue is full drops further SYNs, so the connect hangs.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding to port 0 lets the kernel pick a port; getsockname reads the chosen one back into
  // address.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  listen(listener, 0);
  std::vector<int> fillers;
  // With backlog 0 these three non-blocking connects fill the queue, and the 200 ms pause lets
  // them settle before the timed connect.
  for (int i = 0; i < 3; ++i) {
    fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  std::this_thread::sleep_for(200ms);
  auto start = Clock::now();
  std::string message =
      ConnectionError([&] { connection.Connect("127.0.0.1", ntohs(address.sin_port), 1500, 1500); });
  auto elapsed = Clock::now() - start;
  EXPECT_NE(message.find("Connect timed out"), std::string::npos) << message;
  // The 1500 ms connect timeout plus 150 ms of slack.
  EXPECT_LE(elapsed, 1650ms);
  for (int fd : fillers) close(fd);
  close(listener);
}

TEST(LineConnection, CommandsAndCredentialsCannotCarryLineBreaks) {
  std::vector<std::string> seen;
  std::mutex lock;
  ScriptedServer server([&](ScriptedConnection& c) {
    std::string line;
    while (c.ReadLine(line, 2s)) {
      std::lock_guard<std::mutex> guard(lock);
      seen.push_back(line);
    }
  });
  TLineConnection connection;
  connection.Connect("127.0.0.1", server.Port(), 2000, 2000);
  // CRLF, a NUL and a bare LF are each refused before sending; the PASS string is built with
  // length 8 so that the NUL stays in it.
  for (std::string bad : {std::string("USER a\r\nDELE 1"), std::string("PASS a\0b", 8), std::string("USER x\n")}) {
    EXPECT_NE(ConnectionError([&] { connection.WriteLine(bad); }).find("line break"), std::string::npos);
  }
  connection.WriteLine("NOOP");
  connection.Close();
  // Gives the server thread time to read NOOP and see the close before seen is compared.
  std::this_thread::sleep_for(200ms);
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(seen, std::vector<std::string>{"NOOP"});
}

class LineConnectionTls : public ::testing::Test {
 protected:
  void SetUp() override {
    ca_ = std::make_unique<TestCA>(folder_.Root());
    leaf_ = ca_->Issue("mail", {"mail.test"}, {"127.0.0.1"});
    setenv("SSL_CERT_FILE", ca_->CaFile().c_str(), 1);
  }
  void TearDown() override { unsetenv("SSL_CERT_FILE"); }

  TempDataFolder folder_;
  std::unique_ptr<TestCA> ca_;
  TestCA::Leaf leaf_;
};

TEST_F(LineConnectionTls, ImplicitTlsAndStartTlsVerifyTheServer) {
  LinePeer implicit = StartSmtpPeer(folder_.Root(), {"", "", leaf_.CertFile, leaf_.KeyFile, true});
  LinePeer upgrade = StartSmtpPeer(folder_.Root(), {"", "", leaf_.CertFile, leaf_.KeyFile, false});
  ASSERT_NE(implicit.Port, 0);
  ASSERT_NE(upgrade.Port, 0);

  // By address (the certificate's IP entry) and by name (SNI and DNS entry).
  for (std::string name : {"", "mail.test"}) {
    TLineConnection connection;
    // An empty name verifies against the certificate's address entry, and mail.test against its
    // name entry.
    connection.ConnectTls("127.0.0.1", implicit.Port, 5000, 5000, std::nullopt, name);
    EXPECT_TRUE(connection.IsTls());
    EXPECT_EQ(SmtpGreet(connection).Code, 250);
    SmtpQuit(connection);
  }

  TLineConnection connection;
  connection.Connect("127.0.0.1", upgrade.Port, 5000, 5000);
  TLineReply ehlo = SmtpGreet(connection);
  ASSERT_TRUE(SmtpOffersStartTls(ehlo));
  // STARTTLS must be answered with 220 before StartTls begins the hand-shake, and EHLO is sent
  // again over TLS.
  connection.Command("STARTTLS", {220});
  connection.StartTls("mail.test");
  EXPECT_TRUE(connection.IsTls());
  connection.Command("EHLO client.test", {250});
  SmtpQuit(connection);

  // A certificate for another name, and one that no trusted CA signed.
  std::string message = ConnectionError(
      [&] { connection.ConnectTls("127.0.0.1", implicit.Port, 5000, 5000, std::nullopt, "other.test"); });
  // The connection object is reused after QUIT; other.test is not in the certificate.
  EXPECT_NE(message.find("certificate verification failed: hostname mismatch"), std::string::npos) << message;
  EXPECT_NE(message.find("127.0.0.1:" + std::to_string(implicit.Port)), std::string::npos) << message;
  // Self-signed, so no CA in SSL_CERT_FILE vouches for it.
  TestCA::Leaf stranger = ca_->SelfSigned("stranger", {"mail.test"});
  LinePeer untrusted = StartSmtpPeer(folder_.Root(), {"", "", stranger.CertFile, stranger.KeyFile, true});
  ASSERT_NE(untrusted.Port, 0);
  message = ConnectionError(
      [&] { connection.ConnectTls("127.0.0.1", untrusted.Port, 5000, 5000, std::nullopt, "mail.test"); });
  EXPECT_NE(message.find("certificate verification failed"), std::string::npos) << message;
}

TEST_F(LineConnectionTls, PlainBytesSentBeforeTheHandshakeAreRefused) {
  // A man in the middle appends a reply to the STARTTLS answer in the clear.
  ScriptedServer server([](ScriptedConnection& c) {
    // Both replies go out in one send, so bytes after the 220 line are already waiting when
    // StartTls is called.
    c.Send("220 go ahead\r\n250 injected\r\n");
    c.ReadSome(2s);
  });
  TLineConnection connection;
  connection.Connect("127.0.0.1", server.Port(), 2000, 2000);
  connection.ReadReplyExpect({220});
  EXPECT_NE(ConnectionError([&] { connection.StartTls("mail.test"); }).find("before the TLS hand-shake"),
            std::string::npos);
  EXPECT_FALSE(connection.Connected());
}

TEST(LineConnectionSocks, EveryVersionReachesTheServer) {
  ScriptedServer server([](ScriptedConnection& c) {
    c.Send("220 behind the proxy\r\n");
    c.ReadSome(2s);
  });
  Socks4Proxy socks4;
  LinePeer open5 = StartSocks5Peer();
  LinePeer auth5 = StartSocks5Peer("proxyuser", "proxypass");
  ASSERT_NE(open5.Port, 0);
  ASSERT_NE(auth5.Port, 0);

  // The first field is the host handed to Connect; the target server and every proxy listen on
  // 127.0.0.1.
  const std::vector<std::pair<std::string, TSocksSettings>> cases = {
      {"127.0.0.1", {TSocksVersion::Socks4, "127.0.0.1", socks4.Port(), "monitor", ""}},
      {"localhost", {TSocksVersion::Socks4, "127.0.0.1", socks4.Port(), "", ""}},
      {"localhost", {TSocksVersion::Socks4A, "127.0.0.1", socks4.Port(), "monitor", ""}},
      {"127.0.0.1", {TSocksVersion::Socks5, "127.0.0.1", open5.Port, "", ""}},
      {"localhost", {TSocksVersion::Socks5, "127.0.0.1", auth5.Port, "proxyuser", "proxypass"}},
  };
  for (const auto& [host, socks] : cases) {
    SCOPED_TRACE(SocksVersionName(socks.Version) + " " + host);
    TLineConnection connection;
    connection.Connect(host, server.Port(), 5000, 5000, socks);
    EXPECT_EQ(connection.ReadReply().Text(), "behind the proxy");
  }
  // SOCKS 4 got the address resolved here; 4A left the name to the proxy.
  std::vector<Socks4Proxy::Request> requests = socks4.Requests();
  // Three requests, one for each SOCKS 4 or 4A case, in order.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].UserId, "monitor");
  EXPECT_EQ(requests[0].Address, "127.0.0.1");
  EXPECT_EQ(requests[1].HostName, "");
  EXPECT_EQ(requests[1].Address, "127.0.0.1");
  EXPECT_EQ(requests[2].HostName, "localhost");
  // For 4A the proxy received the name together with the target port.
  EXPECT_EQ(requests[2].Port, server.Port());
}

TEST(LineConnectionSocks, RefusalsCarryTheProxyAndItsReason) {
  Socks4Proxy refusing(true);
  LinePeer open5 = StartSocks5Peer();
  LinePeer auth5 = StartSocks5Peer("proxyuser", "proxypass");
  ASSERT_NE(open5.Port, 0);
  ASSERT_NE(auth5.Port, 0);
  // The target is always closedPort, and in the last case the proxy itself is at closedPort too.
  int closedPort = FreeTcpPort();
  std::string p5 = "SOCKS5 proxy 127.0.0.1:";

  // A reachable SOCKS 5 proxy relays the target's refusal, so its text matches the last case,
  // where the proxy itself cannot be reached.
  const std::vector<std::pair<TSocksSettings, std::string>> cases = {
      {{TSocksVersion::Socks4A, "127.0.0.1", refusing.Port(), "", ""},
       "SOCKS4A proxy 127.0.0.1:" + std::to_string(refusing.Port()) + ": request rejected or failed"},
      {{TSocksVersion::Socks5, "127.0.0.1", open5.Port, "", ""},
       p5 + std::to_string(open5.Port) + ": Connection refused"},
      {{TSocksVersion::Socks5, "127.0.0.1", auth5.Port, "proxyuser", "wrong"},
       p5 + std::to_string(auth5.Port) + ": the proxy refused the user name or password"},
      {{TSocksVersion::Socks5, "127.0.0.1", auth5.Port, "", ""},
       p5 + std::to_string(auth5.Port) + ": the proxy requires authentication"},
      {{TSocksVersion::Socks5, "127.0.0.1", closedPort, "", ""}, p5 + std::to_string(closedPort) + ": Connection refused"},
  };
  for (const auto& [socks, expected] : cases) {
    SCOPED_TRACE(expected);
    TLineConnection connection;
    std::string message = ConnectionError([&] { connection.Connect("127.0.0.1", closedPort, 5000, 5000, socks); });
    // rfind(..., 0) == 0 tests for a prefix: each message starts with the target's host and port,
    // then names the proxy and its reason.
    EXPECT_EQ(message.rfind("127.0.0.1:" + std::to_string(closedPort) + ": " + expected, 0), 0u) << message;
  }
}
