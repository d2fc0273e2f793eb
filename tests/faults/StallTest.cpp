// Servers that stall at each step of their dialogue: every check must end
// within its timeout plus 10 %, as an Error.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "CheckTestKit.h"
#include "DnsTestServer.h"
#include "ScriptedServer.h"
#include "TempDataFolder.h"
#include "UnitDnsMonitorItem.h"
#include "UnitPop3MonitorItem.h"
#include "UnitSMTPMonitorItem.h"
#include "UnitftpMonitorItem.h"
#include "UnithttpMonitorItem.h"
#include "UnithttpsMonitorItem.h"

using namespace std::chrono_literals;

namespace {

constexpr int kTimeoutSeconds = 2;
constexpr auto kBound = std::chrono::milliseconds(kTimeoutSeconds * 1100);

// Holds the connection open and silent until the client goes.
void Stall(ScriptedConnection& c) {
  std::string line;
  while (c.ReadLine(line, 30s)) {
  }
}

// Plays lines: "<" waits for one line from the client, anything else is sent.
ScriptedServer::Script Dialogue(std::vector<std::string> steps) {
  return [steps](ScriptedConnection& c) {
    std::string line;
    for (const std::string& step : steps) {
      if (step == "<") {
        if (!c.ReadLine(line)) return;
      } else {
        c.Send(step);
      }
    }
    Stall(c);
  };
}

struct StallCase {
  std::string What;
  std::function<std::unique_ptr<TbaseMonitorItem>(int port)> Item;
  ScriptedServer::Script Server;
  bool ThroughSocks = false;  // the script plays the SOCKS proxy
};

std::unique_ptr<TbaseMonitorItem> Http(int port, uint8_t method = 1, bool tls = false) {
  auto item = tls ? std::make_unique<ThttpsMonitorItem>() : std::make_unique<ThttpMonitorItem>();
  item->Host = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/";
  item->http_Method = method;
  item->http_ConnectTimeout = kTimeoutSeconds;
  item->http_ReadTimeout = kTimeoutSeconds;
  return item;
}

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
      OptionStore().WriteInteger("Proxy", "ProxyType", 3);
      OptionStore().WriteString("Proxy", "ProxyServer", "127.0.0.1");
      OptionStore().WriteInteger("Proxy", "ProxyPort", server.Port());
      item->ThroughProxy = true;
    }
    const auto took = RunCheck(*item);
    std::printf("stalled %-40s ended after %5lld ms: %s\n", c.What.c_str(), static_cast<long long>(took.count()),
                item->Current.Description.substr(0, 100).c_str());
    EXPECT_EQ(item->Current.Status, StatusError) << c.What;
    EXPECT_LE(took, kBound) << c.What;
    OptionStore().WriteInteger("Proxy", "ProxyType", 0);
  }
}

TEST(Stalls, SilentDnsServer) {
  TempDataFolder folder;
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

}  // namespace
