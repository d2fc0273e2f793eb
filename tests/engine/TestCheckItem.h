/*
 * Declares a TbaseMonitorItem whose CreateClient, FreeClient and DoCheck only count calls, sleep
 * and fill in Current. This lets worker tests see timing, overlap and ownership without a network.
 * The optional destroyed counter is raised by the destructor.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "UnitBaseMonitorItem.h"

// A check type of the tests' own: each check sleeps for CheckMs and reports
// the next status of Statuses (cycling), and counts what the worker did.
class TestCheckItem : public TbaseMonitorItem {
 public:
  // Defaults are Interval 0, a history bound of 99 and the name "test", which is the log name the
  // worker tests read.
  explicit TestCheckItem(std::atomic<int>* destroyed = nullptr) : destroyed_(destroyed) {
    Interval = 0;
    MaxrecordListed = 99;
    Name = "test";
  }
  ~TestCheckItem() override {
    if (destroyed_) ++*destroyed_;
  }

  void CreateClient() override {
    ++Created;
    if (ThrowInCreate) throw std::runtime_error("create failed");
  }
  void FreeClient() override { ++Freed; }
  void DoCheck() override {
    int inside = ++InCheck;
    int seen = MaxInCheck.load();
    // Raises MaxInCheck to the highest overlap seen. On failure compare_exchange_weak reloads
    // seen, and the loop ends once inside is no longer greater.
    while (inside > seen && !MaxInCheck.compare_exchange_weak(seen, inside)) {
    }
    Checks++;
    if (CheckMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(CheckMs.load()));
    {
      // Times is filled on the worker and read by the test thread, so it is guarded by TimesLock.
      std::lock_guard<std::mutex> g(TimesLock);
      Times.push_back(Current.Time);
    }
    // i is the 0-based check index, and statuses cycle: with {OK, Error}, check 3 (i = 2) reports
    // OK. With Statuses empty, every check reports OK.
    const size_t i = static_cast<size_t>(Checks.load() - 1);
    Current.Status = Statuses.empty() ? StatusOK : Statuses[i % Statuses.size()];
    Current.Description = "check " + std::to_string(i + 1);
    --InCheck;
  }

  std::atomic<int> CheckMs{0};
  std::atomic<int> Checks{0}, Created{0}, Freed{0}, InCheck{0}, MaxInCheck{0};
  std::atomic<bool> ThrowInCreate{false};
  std::vector<uint8_t> Statuses;
  std::mutex TimesLock;
  std::vector<TDateTime> Times;

 private:
  std::atomic<int>* destroyed_;
};
