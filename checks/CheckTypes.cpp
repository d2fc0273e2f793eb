#include "CheckTypes.h"

#include "UnitMonitorItems.h"

// Each check type joins the registry here as soon as its unit exists.
#if __has_include("UnithttpMonitorItem.h")
#include "UnithttpMonitorItem.h"
#define HAVE_HTTP_CHECKS 1
#endif
#if __has_include("UnithttpsMonitorItem.h")
#include "UnithttpsMonitorItem.h"
#define HAVE_HTTPS_CHECKS 1
#endif
#if __has_include("UnitftpMonitorItem.h")
#include "UnitftpMonitorItem.h"
#define HAVE_FTP_CHECKS 1
#endif
#if __has_include("UnitSMTPMonitorItem.h")
#include "UnitSMTPMonitorItem.h"
#define HAVE_SMTP_CHECKS 1
#endif
#if __has_include("UnitPop3MonitorItem.h")
#include "UnitPop3MonitorItem.h"
#define HAVE_POP3_CHECKS 1
#endif
#if __has_include("UnitPingMonitorItem.h")
#include "UnitPingMonitorItem.h"
#define HAVE_PING_CHECKS 1
#endif
#if __has_include("UnitDnsMonitorItem.h")
#include "UnitDnsMonitorItem.h"
#define HAVE_DNS_CHECKS 1
#endif
#if __has_include("UnitdbMonitorItem.h")
#include "UnitdbMonitorItem.h"
#define HAVE_DB_CHECKS 1
#endif

void RegisterCheckTypes() {
#ifdef HAVE_HTTP_CHECKS
  RegisterItemType(0, [] { return new ThttpMonitorItem; });
#endif
#ifdef HAVE_HTTPS_CHECKS
  RegisterItemType(1, [] { return new ThttpsMonitorItem; });
#endif
#ifdef HAVE_FTP_CHECKS
  RegisterItemType(2, [] { return new TftpMonitorItem; });
#endif
#ifdef HAVE_SMTP_CHECKS
  RegisterItemType(3, [] { return new TSMTPMonitorItem; });
#endif
#ifdef HAVE_POP3_CHECKS
  RegisterItemType(4, [] { return new TPop3MonitorItem; });
#endif
#ifdef HAVE_PING_CHECKS
  RegisterItemType(5, [] { return new TPingMonitorItem; });
#endif
#ifdef HAVE_DNS_CHECKS
  RegisterItemType(6, [] { return new TDnsMonitorItem; });
#endif
#ifdef HAVE_DB_CHECKS
  RegisterItemType(7, [] { return new TdbMonitorItem; });
#endif
}
