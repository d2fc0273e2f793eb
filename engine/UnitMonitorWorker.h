#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

class TbaseMonitorItem;

// The worker thread of one running item: checks, records, reports and
// sleeps until asked to stop, then frees itself (and the item, when the
// owner gave it up meanwhile).
class TdoMonitor {
 public:
  // Marks the item as having a live worker. The caller holds the item's lock.
  explicit TdoMonitor(TbaseMonitorItem* item);
  TdoMonitor(const TdoMonitor&) = delete;
  TdoMonitor& operator=(const TdoMonitor&) = delete;

  void Start();
  // Asks the worker to end; ends its sleep early. Does not wait.
  void RequestStop();
  bool StopRequested() const { return stopRequested_.load(); }
  // Withdraws a stop request while the worker is still in its loop, and has
  // it start a fresh notifier. False once the worker is ending. The caller
  // holds the item's lock.
  bool TakeBack();

  TbaseMonitorItem* const Item;

 private:
  ~TdoMonitor() = default;
  void Execute();
  void RunCycle();
  void Sleep(int32_t seconds);

  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> renewNotifier_{false};
  bool ending_ = false;  // guarded by the item's lock
  std::mutex sleepLock_;
  std::condition_variable sleepWake_;
};
