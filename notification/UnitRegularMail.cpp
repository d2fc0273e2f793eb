/*
 * Drives the regular report mail from a timer on the owner's thread. On each tick TimerTick reads
 * the options, moves the timer to the configured period through SetTimerInterval and hands one
 * mail to TSendMailThread. While the report is off, the timer keeps its one-second period.
 */
#include "UnitRegularMail.h"

#include <algorithm>
#include <limits>

#include "OwnerThread.h"
#include "UnitPublicFunctions.h"
#include "UnitSendMailThread.h"

namespace {
constexpr uint32_t kFirstIntervalMs = 1000;
constexpr int64_t kMsPerMinute = 60000;
}  // namespace

TRegularMail::TRegularMail(TOwnerThread& owner) : owner_(owner) { SetTimerInterval(kFirstIntervalMs); }

TRegularMail::~TRegularMail() {
  if (timerId_) owner_.StopTimer(timerId_);
}

void TRegularMail::SetTimerInterval(uint32_t intervalMs) {
  // An unchanged period leaves the running timer alone, so a tick does not restart its count.
  if (timerId_ && intervalMs == intervalMs_) return;
  if (timerId_) owner_.StopTimer(timerId_);
  timerId_ = 0;
  intervalMs_ = intervalMs;
  if (intervalMs > 0) timerId_ = owner_.StartTimer(intervalMs, [this] { TimerTick(); });
}

void TRegularMail::TimerTick() {
  TMemIniFile& options = OptionStore();
  if (!options.ReadBool(Opt::RegEmail, "SendRegEmail", false)) return;
  // Negative minutes stop the timer like 0; the period is capped at what a
  // 32-bit millisecond timer holds (about 49 days).
  const int64_t minutes = options.ReadInteger(Opt::RegEmail, "Interval", Opt::DefaultRegEmailInterval);
  // 60 minutes give 3,600,000 ms, far below the cap of 4,294,967,295.
  const int64_t ms = std::clamp<int64_t>(minutes * kMsPerMinute, 0, std::numeric_limits<uint32_t>::max());
  SetTimerInterval(static_cast<uint32_t>(ms));

  TMailConfig config = LoadMailConfig();
  config.SendTo = options.ReadString(Opt::RegEmail, "SendTo", "");
  config.Subject = options.ReadString(Opt::RegEmail, "Subject", "");
  TSendMailThread::Create(config);
}
