/*
 * Holds the process-wide owner thread pointer and implements TMainLoop, where one mutex guards a
 * queue of calls, a map of timers and the quit flag. Synchronize and Post queue calls and wake the
 * loop. ServeOnce, driven by Run or RunUntil, records its thread as the loop thread, runs one call
 * or one due timer outside the lock, and returns. Quit releases every waiting caller and turns
 * later calls into no-ops.
 */
#include "OwnerThread.h"

#include <atomic>

namespace {
std::atomic<TOwnerThread*> g_owner{nullptr};
}

void SetOwnerThread(TOwnerThread* owner) { g_owner.store(owner); }
TOwnerThread* GetOwnerThread() { return g_owner.load(); }

struct TMainLoop::Call {
  std::function<void()> Fn;
  bool Waited = false;
  bool Done = false;
  std::condition_variable DoneCv;
};

TMainLoop::TMainLoop() = default;

TMainLoop::~TMainLoop() { Quit(); }

bool TMainLoop::OnLoopThread() const {
  std::lock_guard<std::mutex> g(lock_);
  // loopThread_ is set only by ServeOnce. Before the first serve it holds a default id that
  // matches no thread, so every call is queued.
  return loopThread_ == std::this_thread::get_id();
}

void TMainLoop::Synchronize(const std::function<void()>& fn) {
  if (OnLoopThread()) {
    fn();
    return;
  }
  auto call = std::make_shared<Call>();
  call->Fn = fn;
  call->Waited = true;
  std::unique_lock<std::mutex> g(lock_);
  // After Quit the call is dropped, and Synchronize returns at once without running fn.
  if (quit_) return;
  calls_.push_back(call);
  wake_.notify_all();
  // The wait releases lock_ and ends when the loop marks this call done or Quit runs.
  call->DoneCv.wait(g, [&] { return call->Done || quit_; });
}

void TMainLoop::Post(std::function<void()> fn) {
  auto call = std::make_shared<Call>();
  call->Fn = std::move(fn);
  std::lock_guard<std::mutex> g(lock_);
  if (quit_) return;
  calls_.push_back(std::move(call));
  wake_.notify_all();
}

uint64_t TMainLoop::StartTimer(uint32_t intervalMs, std::function<void()> fn) {
  std::lock_guard<std::mutex> g(lock_);
  uint64_t id = nextTimerId_++;
  auto interval = std::chrono::milliseconds(intervalMs);
  // The first run comes one interval after the start: a 500 ms timer started at t is first due at
  // t+500.
  timers_[id] = Timer{std::chrono::steady_clock::now() + interval, interval,
                      std::make_shared<std::function<void()>>(std::move(fn))};
  wake_.notify_all();
  return id;
}

void TMainLoop::StopTimer(uint64_t timerId) {
  std::lock_guard<std::mutex> g(lock_);
  timers_.erase(timerId);
}

void TMainLoop::ServeOnce(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> g(lock_);
  loopThread_ = std::this_thread::get_id();
  for (;;) {
    if (quit_) return;
    if (!calls_.empty()) {
      std::shared_ptr<Call> call = calls_.front();
      calls_.pop_front();
      // The lock is released while fn runs because OnLoopThread takes lock_. A call that itself
      // calls Synchronize, Post or StartTimer would otherwise deadlock on the non-recursive mutex.
      g.unlock();
      call->Fn();
      g.lock();
      call->Done = true;
      call->DoneCv.notify_all();
      return;
    }
    auto now = std::chrono::steady_clock::now();
    auto wakeAt = deadline;
    for (auto& [id, t] : timers_) {
      // One due timer runs per pass, the first in id order. Its next due time counts from now and
      // not from the old due time, so a late timer runs once instead of catching up.
      if (t.Due <= now) {
        t.Due = now + t.Interval;
        // The shared pointer copy keeps the function alive if it stops its own timer while
        // running.
        auto fn = t.Fn;
        g.unlock();
        (*fn)();
        return;
      }
      if (t.Due < wakeAt) wakeAt = t.Due;
    }
    if (now >= deadline) return;
    // Sleeps until the earliest timer or the deadline. A new call, a new timer or Quit notifies
    // wake_ and starts the loop again.
    wake_.wait_until(g, wakeAt);
  }
}

void TMainLoop::Run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (quit_) return;
    }
    // A one-hour deadline only makes Run check quit_ again after an idle hour.
    ServeOnce(std::chrono::steady_clock::now() + std::chrono::hours(1));
  }
}

bool TMainLoop::RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Wake at least every 10 ms so that pred sees changes made by other threads.
    ServeOnce(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10)));
    std::lock_guard<std::mutex> g(lock_);
    // After Quit it returns the predicate's last value rather than false.
    if (quit_) return pred();
  }
}

void TMainLoop::Quit() {
  std::lock_guard<std::mutex> g(lock_);
  quit_ = true;
  for (auto& call : calls_) {
    call->Done = true;
    call->DoneCv.notify_all();
  }
  calls_.clear();
  wake_.notify_all();
}
