/*
 * Checks the SMTP monitor item against real SMTP peers and against an AnsweringServer that records
 * the dialogue. It also checks how FTP, SMTP and POP3 server items are created by type number and
 * stored in the item store. For SMTP, each case configures a fresh item, runs one check cycle and
 * compares status, full description and, for scripted servers, every line sent. The settings test
 * loads defaults from a bare section, saves a full set and reads it back through a second
 * instance.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "LineConnectionPeers.h"
#include "ProtectedValue.h"
#include "ScriptedServer.h"
#include "TempDataFolder.h"
#include "UnitMonitorItems.h"
#include "CheckTypes.h"
#include "UnitPop3MonitorItem.h"
#include "UnitPublicFunctions.h"
#include "UnitSMTPMonitorItem.h"
#include "UnitftpMonitorItem.h"

using namespace std::chrono_literals;

TEST(SmtpCheck, AgainstARealServer) {
  TempDataFolder folder;
  // One peer gets an alice/secret account; the other gets empty settings. The cases use the second
  // as the server that offers no AUTH LOGIN.
  LinePeer withAuth = StartSmtpPeer(folder.Root(), {"alice", "secret", "", "", false});
  LinePeer withoutAuth = StartSmtpPeer(folder.Root(), {});
  ASSERT_NE(withAuth.Port, 0);
  ASSERT_NE(withoutAuth.Port, 0);
  struct Case {
    int port;
    bool login;
    std::string user, password;
    uint8_t status;
    std::string description;
  };
  // With login off the credentials are ignored. Only a login as alice with the wrong password
  // against withAuth reports the server's authentication error.
  const std::vector<Case> cases = {
      {withAuth.Port, false, "alice", "wrong", StatusOK, "SMTP Service alive"},
      {withAuth.Port, true, "alice", "secret", StatusOK, "SMTP Service alive"},
      {withAuth.Port, true, "alice", "wrong", StatusError, "5.7.8 Authentication credentials invalid"},
      // No user name, or no AUTH LOGIN offered: nothing to authenticate with.
      {withAuth.Port, true, "", "wrong", StatusOK, "SMTP Service alive"},
      {withoutAuth.Port, true, "alice", "wrong", StatusOK, "SMTP Service alive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + "/" + c.password + (c.login ? " with login" : " without login"));
    TSMTPMonitorItem item;
    ConfigureServerItem(item, c.port, c.login, c.user, c.password);
    item.RunCheckCycle();
    EXPECT_EQ(item.Current.Status, c.status);
    EXPECT_EQ(item.Current.Description, c.description);
  }
}

TEST(SmtpCheck, DialogueSeenByTheServer) {
  // The item introduces itself with the local host name, so the expected EHLO and HELO lines are
  // built the same way.
  const std::string ehlo = "EHLO " + LocalHostName(), helo = "HELO " + LocalHostName();
  struct Case {
    const char* name;
    std::string greeting;
    std::map<std::string, std::string> answers;  // by command word
    bool login;
    uint8_t status;
    std::string description;
    std::vector<std::string> seen;
  };
  // plainEhlo offers no AUTH, so the item skips authentication even with login on; authEhlo offers
  // AUTH PLAIN LOGIN.
  const std::string plainEhlo = "250-mail.test\r\n250-SIZE 1000\r\n250 HELP\r\n";
  const std::string authEhlo = "250-mail.test\r\n250-AUTH PLAIN LOGIN\r\n250 HELP\r\n";
  // When EHLO is refused, HELO follows. In AUTH LOGIN, user name and password are sent as encoded
  // lines, each answered under its whole line as the command word. A refused greeting sends
  // nothing. A refused QUIT turns the result into an error.
  const std::vector<Case> cases = {
      {"plain", "220 ready\r\n", {{"EHLO", plainEhlo}, {"QUIT", "221 bye\r\n"}}, true, StatusOK,
       "SMTP Service alive", {ehlo, "QUIT"}},
      {"EHLO refused", "220 ready\r\n", {{"EHLO", "502 what\r\n"}, {"HELO", "250 hi\r\n"}, {"QUIT", "221 bye\r\n"}},
       true, StatusOK, "SMTP Service alive", {ehlo, helo, "QUIT"}},
      {"AUTH LOGIN", "220 ready\r\n",
       {{"EHLO", authEhlo}, {"AUTH", "334 VXNlcm5hbWU6\r\n"}, {"Ym9i", "334 UGFzc3dvcmQ6\r\n"},
        {"cGEgc3M=", "235 ok\r\n"}, {"QUIT", "221 bye\r\n"}},
       true, StatusOK, "SMTP Service alive", {ehlo, "AUTH LOGIN", "Ym9i", "cGEgc3M=", "QUIT"}},
      {"AUTH offered, login off", "220 ready\r\n", {{"EHLO", authEhlo}, {"QUIT", "221 bye\r\n"}}, false, StatusOK,
       "SMTP Service alive", {ehlo, "QUIT"}},
      {"greeting refused", "554 go away\r\n", {}, true, StatusError, "go away", {}},
      // A failure while closing replaces the success.
      {"QUIT refused", "220 ready\r\n", {{"EHLO", plainEhlo}, {"QUIT", "500 no\r\n"}}, false, StatusError, "no",
       {ehlo, "QUIT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lines without a scripted answer get a 502 reply; every received line is kept for Seen.
    AnsweringServer server(c.greeting, c.answers, "502 unknown\r\n");
    TSMTPMonitorItem item;
    ConfigureServerItem(item, server.Port(), c.login, "bob", "pa ss");
    item.RunCheckCycle();
    EXPECT_EQ(item.Current.Status, c.status);
    // Compared whole: the reply code is stripped, so "554 go away" yields "go away".
    EXPECT_EQ(item.Current.Description, c.description);
    EXPECT_EQ(server.Seen(), c.seen);
  }
}

TEST(ServerItemSettings, DefaultsRoundTripAndRegistration) {
  TempDataFolder folder;
  RegisterCheckTypes();
  struct Case {
    int type;
    std::string prefix;
    int32_t port;
  };
  // Type numbers 2, 3 and 4 give the FTP, SMTP and POP3 classes, each with its own key prefix and
  // default port.
  for (const Case& c : std::vector<Case>{{2, "ftp_", 21}, {3, "smtp_", 25}, {4, "pop3_", 110}}) {
    SCOPED_TRACE(c.prefix);
    std::unique_ptr<TbaseMonitorItem> created(CreateItemOfType(c.type));
    auto* item = dynamic_cast<TServerMonitorItem*>(created.get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ServiceType, c.type);
    EXPECT_EQ(c.type == 2, dynamic_cast<TftpMonitorItem*>(item) != nullptr);
    EXPECT_EQ(c.type == 3, dynamic_cast<TSMTPMonitorItem*>(item) != nullptr);
    EXPECT_EQ(c.type == 4, dynamic_cast<TPop3MonitorItem*>(item) != nullptr);

    // A section that lacks the type's keys.
    item->Name = "bare " + c.prefix;
    // Only Host is written, so every prefixed key falls back to its default.
    ItemStore().WriteString(item->Name, "Host", "mail.test");
    item->LoadFromIni(ItemStore());
    EXPECT_EQ(item->Port, c.port);
    EXPECT_EQ(item->ConnectTimeout, 5);
    EXPECT_EQ(item->ReadTimeout, 5);
    EXPECT_FALSE(item->Login);

    item->Name = "full " + c.prefix;
    item->Port = 2525;
    item->ConnectTimeout = 7;
    item->ReadTimeout = 9;
    item->Login = true;
    item->LoginUsername = "bob";
    item->LoginPassword = "pa ss";
    item->SaveToIni(ItemStore());
    // Keys carry the type's prefix, e.g. smtp_Port for type 3.
    EXPECT_EQ(ItemStore().ReadInteger(item->Name, c.prefix + "Port", 0), 2525);
    EXPECT_EQ(ItemStore().ReadInteger(item->Name, c.prefix + "ReadTimeout", 0), 9);
    EXPECT_EQ(ItemStore().ReadString(item->Name, c.prefix + "LoginUsername", ""), "bob");
    // The password is stored protected, never in the clear.
    std::string stored = ItemStore().ReadString(item->Name, c.prefix + "LoginPassword", "");
    EXPECT_EQ(stored.find("pa ss"), std::string::npos);
    // The protected form must come back exactly, including the blank inside the password.
    EXPECT_EQ(UnprotectValue(stored), "pa ss");

    // A second instance loads the section, so nothing can carry over in memory from the instance
    // that saved it.
    std::unique_ptr<TbaseMonitorItem> againOwner(CreateItemOfType(c.type));
    auto* again = dynamic_cast<TServerMonitorItem*>(againOwner.get());
    again->Name = item->Name;
    again->LoadFromIni(ItemStore());
    EXPECT_EQ(again->Port, 2525);
    EXPECT_EQ(again->ConnectTimeout, 7);
    EXPECT_EQ(again->ReadTimeout, 9);
    EXPECT_TRUE(again->Login);
    EXPECT_EQ(again->LoginUsername, "bob");
    EXPECT_EQ(again->LoginPassword, "pa ss");
  }
}
