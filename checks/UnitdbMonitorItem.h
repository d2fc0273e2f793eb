#pragma once

#include <memory>
#include <string>

#include "UnitBaseMonitorItem.h"

class TOdbcConnection;

// Checks a database through ODBC: connects with the connection string in
// Host, runs SQLStr once when it is not blank, and disconnects. The proxy
// setting has no effect on it. Host may carry a password, so it is stored
// as a protected value.
class TdbMonitorItem : public TbaseMonitorItem {
 public:
  TdbMonitorItem();
  ~TdbMonitorItem() override;

  void DoCheck() override;
  void CreateClient() override;
  void FreeClient() override;
  void WriteSettings(TMemIniFile& store) override;
  void LoadFromIni(TMemIniFile& store) override;

  std::string SQLStr;
  std::string SQLKeyword;  // kept with the item; the check does not use it
  std::unique_ptr<TOdbcConnection> Connection;

 protected:
  bool HostIsSecret() const override { return true; }
};

// Seconds the driver may take to log in and to run the statement. Drivers
// default to waiting for ever, which would stall the item's worker.
inline constexpr long kDbLoginTimeoutSeconds = 15;
inline constexpr long kDbQueryTimeoutSeconds = 30;
