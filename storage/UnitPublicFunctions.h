#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "UnitMemIni.h"
#include "UnitMultiLineMemIni.h"

inline constexpr int CSIDL_COMMON_APPDATA = 35;

// The machine-wide application-data folder with a trailing "/":
// $HALVORIX_COMMON_APPDATA when set, else /var/lib/.
std::string GetSpecialFolder(int folderId);
// GetSpecialFolder(CSIDL_COMMON_APPDATA) + "Tovrin Website Monitor/".
std::string GetDataFolder();
// The item's log file, always directly inside the data folder's logs/: "/",
// "\" and ":" in the name become "_", and a name that would still be "." or
// ".." gets its dots replaced too.
std::string GetLogFileName(std::string_view itemName);

inline constexpr std::string_view kItemFileName = "MonitorItems.txt";
inline constexpr std::string_view kOptionFileName = "TovrinOptions.txt";
inline constexpr std::string_view kTemplateFileName = "MailTemplate.txt";

// Creates ItemStore, OptionStore and TemplateStore from the data folder, in
// that order. Calling it again replaces the stores (used by tests).
void OpenStores();
// Desktop start: creates the data folder and its logs/ when missing, then
// opens the stores. Throws std::runtime_error naming the folder on failure.
void DesktopStart();
// Creates the data folder and logs/ when missing.
void CreateDataFolders();

TMultiLineMemIniFile& ItemStore();
TMemIniFile& OptionStore();
TMultiLineMemIniFile& TemplateStore();

// Protected password settings (see ProtectedValue.h): read plain, stored protected.
std::string ReadProtectedString(TMemIniFile& store, std::string_view section, std::string_view key);
void WriteProtectedString(TMemIniFile& store, std::string_view section, std::string_view key, std::string_view plain);

struct TMailConfig {
  std::string Server;
  bool Authed = false;
  std::string User;
  std::string Pass;
  std::string MailAddress;
  bool SSL = false;
  int32_t SSLPort = 25;
  std::string SendTo;
  std::string Subject;
  std::string Body;
};

struct TProxySetting {
  uint8_t ProxyType = 0;
  std::string ProxyServer;
  int32_t ProxyPort = 1088;
  std::string ProxyUser;
  std::string ProxyPass;
};

// Option sections, keys and defaults of the options file.
namespace Opt {
inline constexpr std::string_view SMTP = "SMTP", Proxy = "Proxy", LocalNet = "LocalNet", RegEmail = "RegEmail",
                                  Report = "Report", Layout = "Layout";
inline constexpr int32_t DefaultSSLPort = 25;
inline constexpr int32_t DefaultProxyPort = 1088;
inline constexpr int32_t DefaultLocalNetInterval = 30;  // seconds
inline constexpr int32_t DefaultRegEmailInterval = 30;  // minutes
}  // namespace Opt

// Read the options afresh at every call.
TMailConfig LoadMailConfig();
TProxySetting LoadProxySetting();
