#pragma once

#include <cstdint>
#include <memory>

#include "UnitMonitorItems.h"

class TLocalNetChecker;
class TRegularMail;
class TOwnerThread;

// The service object: owns the registry and the connection checker for the
// life of the process. Only the checker's reference items report status.
class THvService {
 public:
  explicit THvService(TOwnerThread& owner);
  ~THvService();

  // Opens the stores (creating no folder), fills the mail variables, starts
  // the regular report mail, loads every item and starts the connection
  // checker last, so its callbacks begin after the registry is complete.
  void ServiceStart();
  void LocalNetStateChanged(uint8_t state);

  TMonitorItems MonitorItems;
  std::unique_ptr<TLocalNetChecker> LocalNetChecker;

 private:
  TOwnerThread& owner_;
  std::unique_ptr<TRegularMail> regularMail_;
};
