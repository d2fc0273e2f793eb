#pragma once

#include "UnithttpMonitorItem.h"

// The HTTP check over verified TLS; an http:// address is checked in plain HTTP.
class ThttpsMonitorItem : public ThttpMonitorItem {
 public:
  ThttpsMonitorItem();

  void CreateClient() override;
};
