#pragma once

#include <memory>

#include "UnithttpMonitorItem.h"

// The HTTP check over verified TLS; an http:// address is checked in plain HTTP.
class ThttpsMonitorItem : public ThttpMonitorItem {
 public:
  ThttpsMonitorItem();

  void CreateClient() override;
  void FreeClient() override;

  // Exists only from CreateClient to FreeClient.
  std::unique_ptr<THttpTlsLayer> TlsLayer;
};
