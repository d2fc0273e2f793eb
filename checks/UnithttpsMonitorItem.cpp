#include "UnithttpsMonitorItem.h"

ThttpsMonitorItem::ThttpsMonitorItem() { ServiceType = 1; }

void ThttpsMonitorItem::CreateClient() {
  ThttpMonitorItem::CreateClient();
  TlsLayer = std::make_unique<THttpTlsLayer>(THttpTlsLayer::FromEnvironment());
  Client->UseTls(*TlsLayer);
}

void ThttpsMonitorItem::FreeClient() {
  TlsLayer.reset();
  ThttpMonitorItem::FreeClient();
}
