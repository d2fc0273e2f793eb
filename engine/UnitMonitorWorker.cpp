/*
 * Runs one item's checks on a detached thread. Execute loops RunCycle and an interruptible Sleep
 * until a stop is requested, then clears the item's worker fields under its lock and deletes
 * itself, and deletes the item too when FreeWhenWorkerEnds is set. The stop flag is checked
 * between the steps of a cycle, so a stopped worker records nothing further.
 */
#include "UnitMonitorWorker.h"

#include <chrono>
#include <thread>

#include "OwnerThread.h"
#include "TickCount.h"
#include "UnitBaseMonitorItem.h"
#include "UnitItemLog.h"

TdoMonitor::TdoMonitor(TbaseMonitorItem* item) : Item(item) {
  Item->WorkerAlive = true;
  Item->Worker = this;
}

void TdoMonitor::Start() {
  // Nothing joins the thread; Execute frees the worker object at its end.
  std::thread([this] { Execute(); }).detach();
}

void TdoMonitor::RequestStop() {
  stopRequested_ = true;
  // The flag is set before taking sleepLock_, so a Sleep about to wait sees its predicate true
  // instead of missing the wake.
  std::lock_guard<std::mutex> g(sleepLock_);
  sleepWake_.notify_all();
}

bool TdoMonitor::TakeBack() {
  // Execute sets ending_ under the item's lock, which the caller also holds, so this test cannot
  // interleave with the loop's exit.
  if (ending_) return false;
  if (stopRequested_.exchange(false)) renewNotifier_ = true;
  return true;
}

void TdoMonitor::Sleep(int32_t seconds) {
  if (seconds <= 0) return;
  std::unique_lock<std::mutex> g(sleepLock_);
  sleepWake_.wait_for(g, std::chrono::milliseconds(static_cast<int64_t>(seconds) * 1000),
                      [this] { return stopRequested_.load(); });
}

void TdoMonitor::RunCycle() {
  TbaseMonitorItem& item = *Item;
  // A paused or blocked-out cycle records nothing; the worker just sleeps another interval.
  if (item.InBlockOut() || item.State == StatePaused) return;

  const TDateTime t = Now();
  const uint32_t tick = GetTickCount32();
  item.Current.Time = t;
  item.RunCheckCycle();

  if (stopRequested_) return;
  // Unsigned 32-bit difference: right across the counter's wrap-around.
  item.Current.TimeTaken = GetTickCount32() - tick;
  if (stopRequested_) return;
  {
    std::lock_guard<std::mutex> g(item.Lock);
    item.UpdateStatistics();
    if (stopRequested_) return;
    item.AddHistory(false);
  }
  if (stopRequested_) return;
  if (item.Notificator) item.Notificator->Check();
  if (stopRequested_) return;
  WriteLog(item.Name, item.Current);
  if (stopRequested_) return;
  if (item.OnStatusChange) {
    if (TOwnerThread* owner = GetOwnerThread()) owner->Synchronize([&item] { item.OnStatusChange(&item); });
    else item.OnStatusChange(&item);
  }
}

void TdoMonitor::Execute() {
  TbaseMonitorItem& item = *Item;
  try {
    for (;;) {
      {
        std::lock_guard<std::mutex> g(item.Lock);
        if (stopRequested_) {
          ending_ = true;
          break;
        }
      }
      // The notifier is replaced on the worker thread between cycles, so Check never runs on one
      // being swapped.
      if (renewNotifier_.exchange(false)) item.Notificator = CreateNotifier(item);
      RunCycle();
      if (!stopRequested_) Sleep(item.Interval);
    }
  } catch (...) {
    // A check step let an exception escape: the run ends without recording it.
    std::lock_guard<std::mutex> g(item.Lock);
    ending_ = true;
  }

  item.Notificator.reset();
  // Runs before Worker is cleared, so the callback still sees item.Worker equal to this.
  if (item.OnWorkerEnded) item.OnWorkerEnded(this);
  bool freeItem;
  {
    std::lock_guard<std::mutex> g(item.Lock);
    item.Worker = nullptr;
    item.WorkerAlive = false;
    freeItem = item.FreeWhenWorkerEnds;
    item.workerEnded_.notify_all();
  }
  if (freeItem) delete &item;
  delete this;
}
