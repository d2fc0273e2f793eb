#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>

#include "OwnerThread.h"

class QTimer;

// The engine's owner thread on Qt's event loop: status calls of the workers
// run on the GUI thread while the worker waits, and timers are QTimers of
// that thread. Create it on the GUI thread; it must outlive every worker,
// so the program keeps it until the process ends.
class TQtOwnerThread : public QObject, public TOwnerThread {
  Q_OBJECT
 public:
  explicit TQtOwnerThread(QObject* parent = nullptr);
  ~TQtOwnerThread() override;

  void Synchronize(const std::function<void()>& fn) override;
  // A zero interval never fires, like a stopped timer.
  uint64_t StartTimer(uint32_t intervalMs, std::function<void()> fn) override;
  void StopTimer(uint64_t timerId) override;

 private:
  bool OnOwnerThread() const;
  // Runs fn on the owner thread: at once there, else queued and awaited.
  void RunOnOwner(const std::function<void()>& fn);

  std::map<uint64_t, QTimer*> timers_;
  uint64_t nextTimerId_ = 1;
};
