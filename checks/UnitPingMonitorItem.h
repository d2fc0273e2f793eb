#pragma once

#include <cstdint>
#include <memory>

#include "IcmpClient.h"
#include "UnitBaseMonitorItem.h"

// Checks that Host answers one ICMP echo request within ping_ReceiveTimeout
// seconds. The proxy setting has no effect on it.
class TPingMonitorItem : public TbaseMonitorItem {
 public:
  TPingMonitorItem();

  void DoCheck() override;
  void CreateClient() override;
  void FreeClient() override;
  void WriteSettings(TMemIniFile& store) override;
  void LoadFromIni(TMemIniFile& store) override;

  int32_t ping_ReceiveTimeout = 5;  // seconds
  std::unique_ptr<TIcmpClient> Client;
};
