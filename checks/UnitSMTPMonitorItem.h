#pragma once

#include "UnitServerMonitorItem.h"

// Checks an SMTP server: greeting, EHLO (HELO as fall-back), AUTH LOGIN when
// login is on and the server offers it, QUIT.
class TSMTPMonitorItem : public TServerMonitorItem {
 public:
  TSMTPMonitorItem();

  int32_t& smtp_Port = Port;
  int32_t& smtp_ConnectTimeout = ConnectTimeout;
  int32_t& smtp_ReadTimeout = ReadTimeout;
  bool& smtp_Login = Login;
  std::string& smtp_LoginUsername = LoginUsername;
  std::string& smtp_LoginPassword = LoginPassword;

 protected:
  void OpenSession(TServerClient& client) override;
  void CloseSession(TServerClient& client) override;
};
