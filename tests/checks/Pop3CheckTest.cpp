/*
 * Checks the POP3 monitor item against a real POP3 peer in a temporary data folder and against an
 * AnsweringServer that answers each command word with scripted text and records every line it
 * receives. Each case configures a fresh item, runs one check cycle and compares status and
 * description. The scripted cases also compare the exact dialogue, which pins down which commands
 * are sent and where the item stops.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "LineConnectionPeers.h"
#include "ScriptedServer.h"
#include "TempDataFolder.h"
#include "UnitPop3MonitorItem.h"

using namespace std::chrono_literals;

TEST(Pop3Check, AgainstARealServer) {
  TempDataFolder folder;
  LinePeer pop3 = StartPop3Peer(folder.Root(), "alice", "secret");
  // Stops the test when the peer reports port 0, before any case tries to connect.
  ASSERT_NE(pop3.Port, 0);
  struct Case {
    bool login;
    std::string password;
    uint8_t status;
    std::string description;
  };
  // With login off, the wrong password is never sent, so the first case passes. Only logging in
  // with it fails, and the server's error text becomes the description.
  const std::vector<Case> cases = {
      {false, "wrong", StatusOK, "POP3 Service alive"},
      {true, "secret", StatusOK, "POP3 Service alive"},
      {true, "wrong", StatusError, "[AUTH] Authentication failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password + (c.login ? " with login" : " without login"));
    TPop3MonitorItem item;
    ConfigureServerItem(item, pop3.Port, c.login, "alice", c.password);
    item.RunCheckCycle();
    EXPECT_EQ(item.Current.Status, c.status);
    EXPECT_EQ(item.Current.Description, c.description);
  }
}

TEST(Pop3Check, DialogueSeenByTheServer) {
  struct Case {
    const char* name;
    std::string greeting;
    std::map<std::string, std::string> answers;  // by command word
    bool login;
    uint8_t status;
    std::string description;
    std::vector<std::string> seen;
  };
  // The CAPA reply is a multi-line list that ends at the lone dot and holds a dot-stuffed line.
  // The item must read up to that end to stay in step for USER.
  const std::map<std::string, std::string> usual = {
      {"CAPA", "+OK list follows\r\nUSER\r\n..odd\r\n.\r\n"},
      {"USER", "+OK\r\n"},
      {"PASS", "+OK logged in\r\n"},
      {"QUIT", "+OK bye\r\n"},
  };
  auto with = [&](std::map<std::string, std::string> changes) {
    std::map<std::string, std::string> answers = usual;
    for (auto& [k, v] : changes) answers[k] = v;
    return answers;
  };
  // A greeting that is not +OK ends the check before any command, hence the empty seen lists. An
  // empty PASS answer closes the connection.
  const std::vector<Case> cases = {
      {"login", "+OK ready\r\n", usual, true, StatusOK, "POP3 Service alive", {"CAPA", "USER bob", "PASS pa ss", "QUIT"}},
      {"login off", "+OK ready\r\n", usual, false, StatusOK, "POP3 Service alive", {"CAPA", "QUIT"}},
      {"CAPA unknown", "+OK ready\r\n", with({{"CAPA", "-ERR unknown command\r\n"}}), false, StatusOK,
       "POP3 Service alive", {"CAPA", "QUIT"}},
      {"greeting -ERR", "-ERR too busy\r\n", usual, true, StatusError, "too busy", {}},
      {"garbage greeting", "220 an SMTP server\r\n", usual, false, StatusError, "invalid reply", {}},
      {"user refused", "+OK ready\r\n", with({{"USER", "-ERR no such user\r\n"}}), true, StatusError,
       "no such user", {"CAPA", "USER bob"}},
      {"closes after PASS", "+OK ready\r\n", with({{"PASS", ""}}), true, StatusError, "Connection closed gracefully.",
       {"CAPA", "USER bob", "PASS pa ss"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweringServer server(c.greeting, c.answers, "-ERR unknown\r\n");
    TPop3MonitorItem item;
    ConfigureServerItem(item, server.Port(), c.login, "bob", "pa ss");
    item.RunCheckCycle();
    EXPECT_EQ(item.Current.Status, c.status);
    // Only a substring is required, since the server text may be wrapped in more words.
    EXPECT_NE(item.Current.Description.find(c.description), std::string::npos) << item.Current.Description;
    EXPECT_EQ(server.Seen(), c.seen);
  }
}
