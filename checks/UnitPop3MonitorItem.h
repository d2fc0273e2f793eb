#pragma once

#include "UnitServerMonitorItem.h"

// Checks a POP3 server: "+OK" greeting, CAPA, USER / PASS when login is on,
// QUIT.
class TPop3MonitorItem : public TServerMonitorItem {
 public:
  TPop3MonitorItem();

  int32_t& pop3_Port = Port;
  int32_t& pop3_ConnectTimeout = ConnectTimeout;
  int32_t& pop3_ReadTimeout = ReadTimeout;
  bool& pop3_Login = Login;
  std::string& pop3_LoginUsername = LoginUsername;
  std::string& pop3_LoginPassword = LoginPassword;

 protected:
  void OpenSession(TServerClient& client) override;
  void CloseSession(TServerClient& client) override;
};
