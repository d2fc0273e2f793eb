#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "LineConnectionPeers.h"
#include "ScriptedServer.h"
#include "Socks4Proxy.h"
#include "TempDataFolder.h"
#include "UnitPublicFunctions.h"
#include "UnitftpMonitorItem.h"

using namespace std::chrono_literals;

TEST(FtpCheck, AgainstARealServer) {
  TempDataFolder folder;
  LinePeer ftp = StartFtpPeer(folder.Root(), "alice", "secret");
  ASSERT_NE(ftp.Port, 0);
  struct Case {
    bool login;
    std::string password;
    uint8_t status;
    std::string description;
  };
  const std::vector<Case> cases = {
      {false, "wrong", StatusOK, "FTP Service alive"},
      {true, "secret", StatusOK, "FTP Service alive"},
      {true, "wrong", StatusError, "Authentication failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password + (c.login ? " with login" : " without login"));
    TftpMonitorItem item;
    ConfigureServerItem(item, ftp.Port, c.login, "alice", c.password);
    item.RunCheckCycle();
    EXPECT_EQ(item.Current.Status, c.status);
    EXPECT_EQ(item.Current.Description, c.description);
  }
}

TEST(FtpCheck, DialogueSeenByTheServer) {
  struct Case {
    const char* name;
    bool login;
    std::map<std::string, std::string> answers;  // by command word
    uint8_t status;
    std::string description;
    std::vector<std::string> seen;
  };
  const std::map<std::string, std::string> usual = {
      {"USER", "331 Password required\r\n"},
      {"PASS", "230 Logged in\r\n"},
      {"FEAT", "211-Features:\r\n MDTM\r\n CLNT\r\n UTF8\r\n211 End\r\n"},
      {"CLNT", "200 Noted\r\n"},
      {"TYPE", "200 Binary\r\n"},
      {"SYST", "215 UNIX Type: L8\r\n"},
  };
  auto with = [&](std::map<std::string, std::string> changes) {
    std::map<std::string, std::string> answers = usual;
    for (auto& [k, v] : changes) answers[k] = v;
    return answers;
  };
  const std::vector<Case> cases = {
      // Credentials are filled in but login is off: nothing at all is sent.
      {"login off", false, usual, StatusOK, "FTP Service alive", {}},
      {"full login", true, usual, StatusOK, "FTP Service alive",
       {"USER bob", "PASS pa ss", "FEAT", "CLNT Tovrin", "TYPE I", "SYST"}},
      {"no password needed, no CLNT listed", true,
       with({{"USER", "230 Welcome\r\n"}, {"FEAT", "500 Unknown command\r\n"}}), StatusOK, "FTP Service alive",
       {"USER bob", "FEAT", "TYPE I", "SYST"}},
      {"password refused", true, with({{"PASS", "530 Login incorrect.\r\n"}}), StatusError, "Login incorrect.",
       {"USER bob", "PASS pa ss"}},
      {"binary type refused", true, with({{"TYPE", "504 Type not supported\r\n"}}), StatusError,
       "Type not supported", {"USER bob", "PASS pa ss", "FEAT", "CLNT Tovrin", "TYPE I"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweringServer server("220 FTP ready\r\n", c.answers, "502 Not implemented\r\n");
    TftpMonitorItem item;
    ConfigureServerItem(item, server.Port(), c.login, "bob", "pa ss");
    item.RunCheckCycle();
    EXPECT_EQ(item.Current.Status, c.status);
    EXPECT_EQ(item.Current.Description, c.description);
    EXPECT_EQ(server.Seen(), c.seen);
  }
}

TEST(FtpCheck, ProxyTypesOfTheOptions) {
  TempDataFolder folder;
  ScriptedServer server([](ScriptedConnection& c) {
    c.Send("220 FTP ready\r\n");
    c.ReadSome(2s);
  });
  Socks4Proxy socks4;
  LinePeer socks5 = StartSocks5Peer();
  ASSERT_NE(socks5.Port, 0);
  int closedPort = FreeTcpPort();
  struct Case {
    int proxyType;
    int proxyPort;
    uint8_t status;
    std::string description;
  };
  const std::vector<Case> cases = {
      {ProxyTypeNone, closedPort, StatusOK, "FTP Service alive"},
      // An HTTP proxy does not carry FTP: the check goes direct.
      {ProxyTypeHttp, closedPort, StatusOK, "FTP Service alive"},
      {ProxyTypeSocks4, socks4.Port(), StatusOK, "FTP Service alive"},
      {ProxyTypeSocks5, socks5.Port, StatusOK, "FTP Service alive"},
      {ProxyTypeSocks5, closedPort, StatusError,
       "127.0.0.1:" + std::to_string(server.Port()) + ": SOCKS5 proxy 127.0.0.1:" + std::to_string(closedPort) +
           ": Connection refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxyType);
    OptionStore().WriteInteger("Proxy", "ProxyType", c.proxyType);
    OptionStore().WriteString("Proxy", "ProxyServer", "127.0.0.1");
    OptionStore().WriteInteger("Proxy", "ProxyPort", c.proxyPort);
    OptionStore().WriteString("Proxy", "ProxyUser", "monitor");
    TftpMonitorItem item;
    ConfigureServerItem(item, server.Port(), false, "", "");
    item.ThroughProxy = true;
    item.RunCheckCycle();
    EXPECT_EQ(item.Current.Status, c.status);
    EXPECT_EQ(item.Current.Description, c.description);
  }
  ASSERT_EQ(socks4.Requests().size(), 1u);
  EXPECT_EQ(socks4.Requests()[0].UserId, "monitor");
}
