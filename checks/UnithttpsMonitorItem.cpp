#include "UnithttpsMonitorItem.h"

ThttpsMonitorItem::ThttpsMonitorItem() { ServiceType = 1; }

void ThttpsMonitorItem::CreateClient() {
  ThttpMonitorItem::CreateClient();
  // libcurl keeps its own copies of the certificate paths.
  Client->UseTls(THttpTlsLayer::FromEnvironment());
}
