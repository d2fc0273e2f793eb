#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "LineConnection.h"
#include "UnitBaseMonitorItem.h"

// The protocol client of one check: where to connect, how long to wait, the
// credentials, and the connection itself.
struct TServerClient {
  std::string Host;
  int32_t Port = 0;
  int32_t ConnectTimeoutMs = 0;
  int32_t ReadTimeoutMs = 0;
  std::string Username;
  std::string Password;
  bool Login = false;
  std::optional<TSocksSettings> Socks;  // the whole connection runs through this proxy
  TLineConnection Connection;
};

// What the FTP, SMTP and POP3 checks share: the six settings under a key
// prefix, the client's life for one check, and the check itself (connect,
// opening dialogue with optional login, success, closing). Each protocol
// supplies its dialogue.
class TServerMonitorItem : public TbaseMonitorItem {
 public:
  void ApplyProxy() override;
  void DoCheck() override;
  void CreateClient() override;
  void FreeClient() override;
  void WriteSettings(TMemIniFile& store) override;
  void LoadFromIni(TMemIniFile& store) override;

  int32_t Port;
  int32_t ConnectTimeout = 5;  // seconds
  int32_t ReadTimeout = 5;     // seconds
  bool Login = false;
  std::string LoginUsername;
  std::string LoginPassword;
  std::unique_ptr<TServerClient> Client;

 protected:
  TServerMonitorItem(uint8_t serviceType, std::string_view keyPrefix, int32_t defaultPort,
                     std::string_view successText);

  // The greeting and everything up to the login, the login included.
  virtual void OpenSession(TServerClient& client) = 0;
  virtual void CloseSession(TServerClient& client) = 0;

 private:
  std::string Key(std::string_view name) const;

  std::string keyPrefix_;
  int32_t defaultPort_;
  std::string successText_;
};
