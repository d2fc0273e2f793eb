/*
 * Binds each numeric service code to a lambda that allocates a new monitor item of the matching
 * check class. One call hands all eight factories to RegisterItemType in code order, so a code
 * selects its check class through this table.
 */
#include "CheckTypes.h"

#include "UnitDnsMonitorItem.h"
#include "UnitMonitorItems.h"
#include "UnitPingMonitorItem.h"
#include "UnitPop3MonitorItem.h"
#include "UnitSMTPMonitorItem.h"
#include "UnitdbMonitorItem.h"
#include "UnitftpMonitorItem.h"
#include "UnithttpMonitorItem.h"
#include "UnithttpsMonitorItem.h"

void RegisterCheckTypes() {
  RegisterItemType(0, [] { return new ThttpMonitorItem; });
  RegisterItemType(1, [] { return new ThttpsMonitorItem; });
  RegisterItemType(2, [] { return new TftpMonitorItem; });
  RegisterItemType(3, [] { return new TSMTPMonitorItem; });
  RegisterItemType(4, [] { return new TPop3MonitorItem; });
  RegisterItemType(5, [] { return new TPingMonitorItem; });
  RegisterItemType(6, [] { return new TDnsMonitorItem; });
  RegisterItemType(7, [] { return new TdbMonitorItem; });
}
