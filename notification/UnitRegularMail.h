#pragma once

#include <cstdint>

class TOwnerThread;

// The regular report mail: a periodic timer on the owner's thread that, while
// the "RegEmail" option "SendRegEmail" is on, sends one mail every
// "Interval" minutes to prove that the monitor still runs. Until the option
// is first found on, the timer looks every second.
class TRegularMail {
 public:
  // The timer starts at once with a period of one second; owner delivers its
  // ticks and must outlive this object.
  explicit TRegularMail(TOwnerThread& owner);
  ~TRegularMail();
  TRegularMail(const TRegularMail&) = delete;
  TRegularMail& operator=(const TRegularMail&) = delete;

  // Reads the options; when the report is on, sets the period to Interval
  // minutes (a changed period starts anew from now, 0 stops the timer) and
  // sends one mail with an empty body.
  void TimerTick();

  // The timer's current period in milliseconds; 0 once it has stopped.
  uint32_t TimerInterval() const { return intervalMs_; }

 private:
  void SetTimerInterval(uint32_t intervalMs);

  TOwnerThread& owner_;
  uint64_t timerId_ = 0;  // 0: no timer runs
  uint32_t intervalMs_ = 0;
};
