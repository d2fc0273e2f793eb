#pragma once

#include <chrono>

#include "UnitBaseMonitorItem.h"

// One check cycle as the worker runs it, without the worker; returns how long
// it took.
inline std::chrono::milliseconds RunCheck(TbaseMonitorItem& item) {
  const auto start = std::chrono::steady_clock::now();
  item.RunCheckCycle();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// What one check cycle left behind, and how long it took.
struct CheckResult {
  TstatusInfo Info;
  std::chrono::milliseconds Elapsed{};
};

inline CheckResult RunCheckResult(TbaseMonitorItem& item) {
  const auto elapsed = RunCheck(item);
  return {item.Current, elapsed};
}
