#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "HttpClient.h"
#include "UnitBaseMonitorItem.h"

// Checks a web address with one HEAD, GET or POST request per check,
// optionally with Basic authentication and redirects, and tests the answer
// for a keyword that must be present and one that must be absent.
class ThttpMonitorItem : public TbaseMonitorItem {
 public:
  ThttpMonitorItem();

  void ApplyProxy() override;
  void DoCheck() override;
  void CreateClient() override;
  void FreeClient() override;
  void WriteSettings(TMemIniFile& store) override;
  void LoadFromIni(TMemIniFile& store) override;

  // A new item has every setting zero or empty; the defaults of the item
  // file apply only through LoadFromIni.
  uint8_t http_Method = 0;  // 0 HEAD, 1 GET, 2 POST; above 2 is corrected to 0
  bool http_HandleRedirects = false;
  std::string http_UserAgent;
  int32_t http_ConnectTimeout = 0;  // seconds, 0 = none
  int32_t http_ReadTimeout = 0;     // seconds, 0 = none
  bool http_AuthRequire = false;
  std::string http_AuthUser;
  std::string http_AuthPass;
  bool http_ShouldContain = false;
  std::string http_Keyword;
  bool http_ShouldNotContain = false;
  std::string http_NotKeyword;
  std::string http_PostData;
  // Exists only from CreateClient to FreeClient.
  std::unique_ptr<THttpClient> Client;
};
