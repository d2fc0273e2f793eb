/*
 * Runs the engine's owner thread on the Qt object's own thread. Every operation passes through
 * RunOnOwner, which calls the function directly when already on that thread, and otherwise queues
 * it there and blocks the caller until it has run. Status calls and timer callbacks run inside
 * RunGuarded, so an exception is printed to stderr instead of reaching Qt. Timers are kept in
 * timers_ under ids counted up from 1, and that map is touched only on the owner thread.
 */
#include "QtOwnerThread.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>

namespace {

// A status handler that throws must not unwind through Qt's event loop.
void RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    std::cerr << "Halvorix: status call failed: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "Halvorix: status call failed\n";
  }
}

}  // namespace

TQtOwnerThread::TQtOwnerThread(QObject* parent) : QObject(parent) {}

TQtOwnerThread::~TQtOwnerThread() {
  // Clears the registration only while it still points here, so destroying another instance leaves
  // the current owner in place.
  if (GetOwnerThread() == this) SetOwnerThread(nullptr);
}

bool TQtOwnerThread::OnOwnerThread() const { return QThread::currentThread() == thread(); }

void TQtOwnerThread::RunOnOwner(const std::function<void()>& fn) {
  if (OnOwnerThread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(
      this, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void TQtOwnerThread::Synchronize(const std::function<void()>& fn) {
  RunOnOwner([&fn] { RunGuarded(fn); });
}

uint64_t TQtOwnerThread::StartTimer(uint32_t intervalMs, std::function<void()> fn) {
  uint64_t id = 0;
  RunOnOwner([&] {
    id = nextTimerId_++;
    auto* timer = new QTimer(this);
    // QTimer takes an int, so longer intervals are clamped to INT32_MAX.
    timer->setInterval(static_cast<int>(std::min<uint32_t>(intervalMs, INT32_MAX)));
    connect(timer, &QTimer::timeout, this, [fn = std::move(fn)] { RunGuarded(fn); });
    // A zero interval leaves the timer stopped but registered, so StopTimer can still delete it.
    if (intervalMs > 0) timer->start();
    timers_[id] = timer;
  });
  return id;
}

void TQtOwnerThread::StopTimer(uint64_t timerId) {
  RunOnOwner([&] {
    auto it = timers_.find(timerId);
    if (it == timers_.end()) return;
    it->second->stop();
    // deleteLater, since this may run inside this timer's own timeout handler.
    it->second->deleteLater();
    timers_.erase(it);
  });
}
