/*
 * Holds what the connection-based checks share. The constructor fixes the service type, the
 * settings-key prefix, the default port and the success text. CreateClient copies the settings
 * into a TServerClient. DoCheck connects with it, runs the protocol's OpenSession and
 * CloseSession, and closes the connection afterwards. WriteSettings and LoadFromIni store the six
 * settings under prefixed keys.
 */
#include "UnitServerMonitorItem.h"

#include <cstdint>

#include "UnitPublicFunctions.h"

TServerMonitorItem::TServerMonitorItem(uint8_t serviceType, std::string_view keyPrefix, int32_t defaultPort,
                                       std::string_view successText)
    : Port(defaultPort), keyPrefix_(keyPrefix), defaultPort_(defaultPort), successText_(successText) {
  ServiceType = serviceType;
}

// Example: prefix "pop3_" with "Port" gives "pop3_Port".
std::string TServerMonitorItem::Key(std::string_view name) const { return keyPrefix_ + std::string(name); }

// Sets Socks only on a client that already exists.
void TServerMonitorItem::ApplyProxy() {
  TbaseMonitorItem::ApplyProxy();
  // Only the SOCKS types reroute the connection; an HTTP proxy leaves it direct.
  if (Client) Client->Socks = ProxySocks;
}

namespace {

// Seconds as stored to the milliseconds a client takes; a negative value
// means no limit like 0 does, and a huge one is capped instead of overflowing.
int32_t SecondsToMs(int32_t seconds) {
  if (seconds <= 0) return 0;
  // INT32_MAX / 1000 is 2147483, so 3 seconds gives 3000 while 3000000 gives INT32_MAX.
  return seconds > INT32_MAX / 1000 ? INT32_MAX : seconds * 1000;
}

}  // namespace

// The client takes a copy of the settings, so later edits reach a check only through a new client.
void TServerMonitorItem::CreateClient() {
  Client = std::make_unique<TServerClient>();
  Client->Host = Host;
  Client->Port = Port;
  Client->ConnectTimeoutMs = SecondsToMs(ConnectTimeout);
  Client->ReadTimeoutMs = SecondsToMs(ReadTimeout);
  Client->Username = LoginUsername;
  Client->Password = LoginPassword;
  Client->Login = Login;
}

void TServerMonitorItem::FreeClient() { Client.reset(); }

void TServerMonitorItem::DoCheck() {
  RecordCheck([this] {
    // Builds the client on first use when none exists yet.
    if (!Client) CreateClient();
    TServerClient& client = *Client;
    client.Connection.Connect(client.Host, client.Port, client.ConnectTimeoutMs, client.ReadTimeoutMs, client.Socks);
    OpenSession(client);
    CloseSession(client);
    return successText_;
  }, "unknown error");
  // Closes the connection once RecordCheck returns, so each check starts with a new Connect.
  if (Client) Client->Connection.Close();
}

void TServerMonitorItem::WriteSettings(TMemIniFile& store) {
  TbaseMonitorItem::WriteSettings(store);
  store.WriteInteger(Name, Key("Port"), Port);
  store.WriteInteger(Name, Key("ConnectTimeout"), ConnectTimeout);
  store.WriteInteger(Name, Key("ReadTimeout"), ReadTimeout);
  store.WriteBool(Name, Key("Login"), Login);
  store.WriteString(Name, Key("LoginUsername"), LoginUsername);
  WriteProtectedString(store, Name, Key("LoginPassword"), LoginPassword);
}

void TServerMonitorItem::LoadFromIni(TMemIniFile& store) {
  TbaseMonitorItem::LoadFromIni(store);
  // A missing key gives the protocol's own default port, e.g. 110 for POP3.
  Port = store.ReadInteger(Name, Key("Port"), defaultPort_);
  ConnectTimeout = store.ReadInteger(Name, Key("ConnectTimeout"), 5);
  ReadTimeout = store.ReadInteger(Name, Key("ReadTimeout"), 5);
  Login = store.ReadBool(Name, Key("Login"), false);
  LoginUsername = store.ReadString(Name, Key("LoginUsername"), "");
  LoginPassword = ReadProtectedString(store, Name, Key("LoginPassword"));
}
