#pragma once

#include "UnitServerMonitorItem.h"

// Checks an FTP server: the 220 greeting and, with login on, USER / PASS and
// the client's usual set-up commands. No QUIT is sent.
class TftpMonitorItem : public TServerMonitorItem {
 public:
  TftpMonitorItem();

  int32_t& ftp_Port = Port;
  int32_t& ftp_ConnectTimeout = ConnectTimeout;
  int32_t& ftp_ReadTimeout = ReadTimeout;
  bool& ftp_Login = Login;
  std::string& ftp_LoginUsername = LoginUsername;
  std::string& ftp_LoginPassword = LoginPassword;

 protected:
  void OpenSession(TServerClient& client) override;
  void CloseSession(TServerClient& client) override;
};

inline constexpr std::string_view kFtpClientName = "Tovrin Website Monitor";
