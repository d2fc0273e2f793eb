/*
 * Runs the HTTP and HTTPS monitor items through SOCKS 4, 4A and 5 proxies and an HTTP proxy to one
 * nginx with a plain and a TLS site. SetProxyOptions writes the proxy settings into the shared
 * option store, and ExpectBothSitesThroughProxy then checks both sites with ThroughProxy set, so
 * each test writes options before every such call. The proxies are real programs started with
 * PeerProcess or servers from the test kit. TearDown clears the environment variables that the
 * tests set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "HttpTestKit.h"
#include "NginxServer.h"
#include "PeerProcess.h"
#include "Socks4Proxy.h"
#include "TempDataFolder.h"
#include "TestCA.h"
#include "UnithttpMonitorItem.h"
#include "UnithttpsMonitorItem.h"

namespace {

// Every call rewrites all five proxy keys, so nothing from an earlier call survives; the password
// goes through WriteProtectedString rather than WriteString.
void SetProxyOptions(uint8_t type, int port, const std::string& user = "", const std::string& pass = "",
                     const std::string& server = "127.0.0.1") {
  TMemIniFile& o = OptionStore();
  o.WriteInteger(Opt::Proxy, "ProxyType", type);
  o.WriteString(Opt::Proxy, "ProxyServer", server);
  o.WriteInteger(Opt::Proxy, "ProxyPort", port);
  o.WriteString(Opt::Proxy, "ProxyUser", user);
  WriteProtectedString(o, Opt::Proxy, "ProxyPass", pass);
}

// A plain and a TLS site behind every proxy of the tests.
class HttpProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = data_.Root() + "peer/";
    std::filesystem::create_directories(dir_ + "www");
    WriteFileText(dir_ + "www/index.html", "Welcome behind the proxy\n");
    TestCA ca(dir_);
    const auto leaf = ca.Issue("site", {"localhost"});
    ::setenv("SSL_CERT_FILE", ca.CaFile().c_str(), 1);
    httpPort_ = FreeTcpPort();
    httpsPort_ = FreeTcpPort();
    nginx_ = std::make_unique<NginxServer>(
        dir_ + "nginx",
        NginxServer::Site(httpPort_, dir_ + "www") +
            NginxServer::TlsSite(httpsPort_, dir_ + "www", leaf.CertFile, leaf.KeyFile),
        std::vector<int>{httpPort_, httpsPort_});
  }
  void TearDown() override {
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("http_proxy");
    ::unsetenv("HTTPS_PROXY");
  }

  // Checks the plain and the TLS site through the proxy of the options; the
  // host name is left to the proxy to resolve where the proxy type allows.
  void ExpectBothSitesThroughProxy(uint8_t expected, const std::string& host = "127.0.0.1") {
    // When an error is expected only the status is compared; the description is checked only on
    // success.
    for (bool https : {false, true}) {
      std::unique_ptr<ThttpMonitorItem> item(https ? new ThttpsMonitorItem : new ThttpMonitorItem);
      item->Name = "proxied";
      item->LoadFromIni(ItemStore());
      item->ThroughProxy = true;
      item->http_Method = 1;
      item->http_ShouldContain = true;
      item->http_Keyword = "Welcome";
      // Host is the same for both items; only the scheme and the port differ.
      item->Host = std::string(https ? "https" : "http") + "://" + host + ":" +
                   std::to_string(https ? httpsPort_ : httpPort_) + "/";
      RunCheck(*item);
      EXPECT_EQ(item->Current.Status, expected) << item->Host << ": " << item->Current.Description;
      if (expected == StatusOK) {
        EXPECT_EQ(item->Current.Description, "HTTP/1.1 200 OK");
      }
    }
  }

  TempDataFolder data_;
  std::string dir_;
  int httpPort_ = 0, httpsPort_ = 0;
  std::unique_ptr<NginxServer> nginx_;
};

TEST_F(HttpProxy, Socks5WithAndWithoutPassword) {
  const int open = FreeTcpPort(), locked = FreeTcpPort();
  PeerProcess plain({FindProgram("microsocks"), "-i", "127.0.0.1", "-p", std::to_string(open)});
  PeerProcess guarded({FindProgram("microsocks"), "-i", "127.0.0.1", "-p", std::to_string(locked), "-u", "proxyuser",
                       "-P", "proxypass"});
  // Checks start only once both proxies listen, so a proxy that is still starting cannot fail
  // them.
  ASSERT_TRUE(plain.WaitForPort(open));
  ASSERT_TRUE(guarded.WaitForPort(locked));

  // Type 3 drives the SOCKS 5 cases: no credentials on the open proxy, then the right, a wrong and
  // no credentials on the locked one; only the first two should succeed.
  SetProxyOptions(3, open);
  ExpectBothSitesThroughProxy(StatusOK, "localhost");
  SetProxyOptions(3, locked, "proxyuser", "proxypass");
  ExpectBothSitesThroughProxy(StatusOK, "localhost");
  SetProxyOptions(3, locked, "proxyuser", "wrong");
  ExpectBothSitesThroughProxy(StatusError);
  SetProxyOptions(3, locked);
  ExpectBothSitesThroughProxy(StatusError);
}

TEST_F(HttpProxy, Socks4SendsTheAddressAnd4ATheHostName) {
  Socks4Proxy proxy;
  SetProxyOptions(1, proxy.Port(), "ident");
  ExpectBothSitesThroughProxy(StatusOK, "localhost");
  SetProxyOptions(2, proxy.Port(), "ident");
  ExpectBothSitesThroughProxy(StatusOK, "localhost");
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(requests[i].UserId, "ident");
    EXPECT_EQ(requests[i].HostName, i < 2 ? "" : "localhost") << i;
    if (i < 2) {
      EXPECT_EQ(requests[i].Address, "127.0.0.1");
    }
  }
}

TEST_F(HttpProxy, HttpProxyForwardsHttpAndTunnelsHttps) {
  const int port = FreeTcpPort();
  const std::string conf = dir_ + "tinyproxy.conf";
  // BasicAuth makes the proxy demand the credentials that SetProxyOptions passes; the User and
  // Group lines are written only when running as root.
  std::ofstream(conf) << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\n"
                      << "MaxClients 20\nLogLevel Error\nLogFile \"" << dir_ << "tinyproxy.log\"\n"
                      << "BasicAuth proxyuser proxypass\n"
                      << (::geteuid() == 0 ? "User root\nGroup root\n" : "");
  // The log path written into the config is what the assertion below prints if the proxy never
  // starts listening.
  PeerProcess tinyproxy({FindProgram("tinyproxy"), "-d", "-c", conf});
  ASSERT_TRUE(tinyproxy.WaitForPort(port)) << ReadFileText(dir_ + "tinyproxy.log");

  SetProxyOptions(4, port, "proxyuser", "proxypass");
  ExpectBothSitesThroughProxy(StatusOK);
  SetProxyOptions(4, port, "proxyuser", "wrong");
  ExpectBothSitesThroughProxy(StatusError);
}

TEST_F(HttpProxy, NoProxyTypeGoesDirectAndIgnoresTheEnvironment) {
  // A proxy from the environment that would swallow every request.
  ScriptedServer trap([](ScriptedConnection& c) { c.Close(); });
  const std::string trapUrl = "http://127.0.0.1:" + std::to_string(trap.Port());
  ::setenv("http_proxy", trapUrl.c_str(), 1);
  ::setenv("HTTPS_PROXY", trapUrl.c_str(), 1);
  // The trap's port is stored with type 0 as well, so zero accepted connections show that neither
  // the stored port nor the environment variables were used.
  SetProxyOptions(0, trap.Port());
  ExpectBothSitesThroughProxy(StatusOK);
  EXPECT_EQ(trap.Accepted(), 0);

  // A proxy type without a server must not quietly go direct.
  for (uint8_t type : {1, 3, 4}) {
    // An empty server with a proxy type must make each check fail rather than fall back to a
    // direct connection.
    SetProxyOptions(type, 1080, "", "", "");
    ExpectBothSitesThroughProxy(StatusError);
  }
}

}  // namespace
