#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// The owner's main thread as the engine sees it: workers hand their status
// calls to it and wait, and periodic timers run on it. The desktop program
// implements it on Qt's event loop; the service and the tests use TMainLoop.
class TOwnerThread {
 public:
  virtual ~TOwnerThread() = default;
  // Runs fn on the owner's thread and returns once it has run. A call made
  // on the owner's thread itself runs at once.
  virtual void Synchronize(const std::function<void()>& fn) = 0;
  // Calls fn on the owner's thread every intervalMs milliseconds until stopped.
  virtual uint64_t StartTimer(uint32_t intervalMs, std::function<void()> fn) = 0;
  virtual void StopTimer(uint64_t timerId) = 0;
};

// The process's owner thread; without one, status calls run on the worker.
void SetOwnerThread(TOwnerThread* owner);
TOwnerThread* GetOwnerThread();

// A plain main loop: a queue of calls and a set of timers served by the
// thread that calls Run.
class TMainLoop : public TOwnerThread {
 public:
  TMainLoop();
  ~TMainLoop() override;

  void Synchronize(const std::function<void()>& fn) override;
  uint64_t StartTimer(uint32_t intervalMs, std::function<void()> fn) override;
  void StopTimer(uint64_t timerId) override;

  // Queues fn without waiting for it.
  void Post(std::function<void()> fn);
  // Serves calls and timers until Quit. The calling thread becomes the owner thread.
  void Run();
  // Serves until pred() holds or the timeout passes; true when pred() held.
  bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
  // Ends Run. Calls queued or made later are dropped and their callers released.
  void Quit();
  bool OnLoopThread() const;

 private:
  struct Call;
  struct Timer {
    std::chrono::steady_clock::time_point Due;
    std::chrono::milliseconds Interval;
    std::shared_ptr<std::function<void()>> Fn;
  };
  // Runs what is due; returns when something ran or the deadline passed.
  void ServeOnce(std::chrono::steady_clock::time_point deadline);

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Call>> calls_;
  std::map<uint64_t, Timer> timers_;
  uint64_t nextTimerId_ = 1;
  bool quit_ = false;
  std::thread::id loopThread_;
};
