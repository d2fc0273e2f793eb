/*
 * Implements the shared part of a monitored item: the notifier factory, proxy setup around each
 * check, its ini settings, start/stop/pause state under Lock, and statistics and history of
 * results. A check cycle creates the client, applies the proxy when ThroughProxy is set, runs
 * DoCheck, and frees both again even when DoCheck throws. Start hands the item to a TdoMonitor
 * worker. While a worker is alive, Release sets FreeWhenWorkerEnds instead of deleting the item.
 */
#include "UnitBaseMonitorItem.h"

#include <stdexcept>

#include "UnitMonitorWorker.h"

namespace {

std::mutex g_factoryLock;
TNotifierFactory g_notifierFactory;

}  // namespace

void SetNotifierFactory(TNotifierFactory factory) {
  std::lock_guard<std::mutex> g(g_factoryLock);
  g_notifierFactory = std::move(factory);
}

std::unique_ptr<INotifier> CreateNotifier(TbaseMonitorItem& item) {
  TNotifierFactory factory;
  {
    std::lock_guard<std::mutex> g(g_factoryLock);
    factory = g_notifierFactory;
  }
  // The factory is copied under the lock and called outside it, so a slow factory does not block
  // SetNotifierFactory. With no factory set, the item gets a null notifier.
  return factory ? factory(item) : nullptr;
}

TbaseMonitorItem::TbaseMonitorItem() = default;

TbaseMonitorItem::~TbaseMonitorItem() = default;

void TbaseMonitorItem::ApplyProxy() {
  Proxy = LoadProxySetting();
  // Earlier SOCKS settings are cleared first, so any proxy type other than the three SOCKS kinds
  // leaves ProxySocks empty while Proxy keeps the loaded setting.
  ProxySocks.reset();
  switch (Proxy.ProxyType) {
    case ProxyTypeSocks4:
    case ProxyTypeSocks4A:
    case ProxyTypeSocks5: {
      TSocksSettings s;
      s.Version = Proxy.ProxyType == ProxyTypeSocks4    ? TSocksVersion::Socks4
                  : Proxy.ProxyType == ProxyTypeSocks4A ? TSocksVersion::Socks4A
                                                        : TSocksVersion::Socks5;
      s.Host = Proxy.ProxyServer;
      s.Port = Proxy.ProxyPort;
      s.Username = Proxy.ProxyUser;
      s.Password = Proxy.ProxyPass;
      ProxySocks = std::move(s);
      break;
    }
    default:
      break;
  }
}

void TbaseMonitorItem::ReleaseProxy() { ProxySocks.reset(); }

// The base is only an accumulator; its check operations are never called.
void TbaseMonitorItem::DoCheck() { throw std::logic_error("Abstract Error"); }
void TbaseMonitorItem::CreateClient() { throw std::logic_error("Abstract Error"); }
void TbaseMonitorItem::FreeClient() {}

// On success the check's returned text becomes the description. A standard exception gives an
// error with its message, and anything else gives an error described by unknownFailure.
void TbaseMonitorItem::RecordCheck(const std::function<std::string()>& check, std::string_view unknownFailure) {
  try {
    Current.Description = check();
    Current.Status = StatusOK;
  } catch (const std::exception& e) {
    Current.Status = StatusError;
    Current.Description = e.what();
  } catch (...) {
    Current.Status = StatusError;
    Current.Description = unknownFailure;
  }
}

void TbaseMonitorItem::RunCheckCycle() {
  CreateClient();
  if (ThroughProxy) ApplyProxy();
  try {
    DoCheck();
  } catch (...) {
    // The client and proxy are freed on failure as well, then the same exception is rethrown to
    // the caller.
    FreeClient();
    if (ThroughProxy) ReleaseProxy();
    throw;
  }
  FreeClient();
  if (ThroughProxy) ReleaseProxy();
}

void TbaseMonitorItem::SaveToIni(TMemIniFile& store) {
  // Writes this item's section, then flushes the whole store to its file.
  WriteSettings(store);
  store.UpdateFile();
}

void TbaseMonitorItem::WriteSettings(TMemIniFile& store) {
  // Name is the section name for every key below.
  const std::string& s = Name;
  store.WriteInteger(s, "ServiceType", ServiceType);
  // LoadFromIni reads Host through the same HostIsSecret choice; the two must match, or Host is
  // read in the wrong form.
  if (HostIsSecret()) WriteProtectedString(store, s, "Host", Host);
  else store.WriteString(s, "Host", Host);
  store.WriteInteger(s, "Interval", Interval);
  store.WriteBool(s, "ThroughProxy", ThroughProxy);
  store.WriteBool(s, "RunOnStartUp", RunOnStartUp);
  store.WriteDateTime(s, "CreateTime", CreateTime);
  store.WriteBool(s, "IsBlockOut", IsBlockOut);
  store.WriteFloat(s, "BlockOutStart", BlockOutStart);
  store.WriteFloat(s, "BlockOutEnd", BlockOutEnd);
  store.WriteInteger(s, "FailedTimes", FailedTimes);
  store.WriteBool(s, "ResetReminder", ResetReminder);
  store.WriteBool(s, "MailAlert", MailAlert);
  store.WriteString(s, "MailAdd", MailAdd);
  store.WriteString(s, "MailTemplate", MailTemplate);
  store.WriteBool(s, "ShowBaloonInfo", ShowBaloonInfo);
  store.WriteBool(s, "PlaySound", PlaySound);
  store.WriteString(s, "SoundFile", SoundFile);
  store.WriteBool(s, "RunProgram", RunProgram);
  store.WriteString(s, "ProgramPath", ProgramPath);
  store.WriteBool(s, "MailAlertR", MailAlertR);
  store.WriteString(s, "MailAddR", MailAddR);
  store.WriteString(s, "MailTemplateR", MailTemplateR);
  store.WriteBool(s, "ShowBaloonInfoR", ShowBaloonInfoR);
  store.WriteBool(s, "PlaySoundR", PlaySoundR);
  store.WriteString(s, "SoundFileR", SoundFileR);
  store.WriteBool(s, "RunProgramR", RunProgramR);
  store.WriteString(s, "ProgramPathR", ProgramPathR);
  store.WriteInteger(s, "MaxrecordListed", MaxrecordListed);
}

void TbaseMonitorItem::LoadFromIni(TMemIniFile& store) {
  const std::string& s = Name;
  // Read once so that both block-out defaults share one moment. Missing entries give a zero-length
  // window, which InBlockOutAt never counts as inside.
  const TDateTime now = Now();
  Host = HostIsSecret() ? ReadProtectedString(store, s, "Host") : store.ReadString(s, "Host", "");
  Interval = store.ReadInteger(s, "Interval", 60);
  ThroughProxy = store.ReadBool(s, "ThroughProxy", false);
  RunOnStartUp = store.ReadBool(s, "RunOnStartUp", false);
  CreateTime = store.ReadDateTime(s, "CreateTime", 0);
  IsBlockOut = store.ReadBool(s, "IsBlockOut", false);
  BlockOutStart = store.ReadFloat(s, "BlockOutStart", now);
  BlockOutEnd = store.ReadFloat(s, "BlockOutEnd", now);
  FailedTimes = store.ReadInteger(s, "FailedTimes", 3);
  ResetReminder = store.ReadBool(s, "ResetReminder", true);
  MailAlert = store.ReadBool(s, "MailAlert", false);
  MailAdd = store.ReadString(s, "MailAdd", "");
  MailTemplate = store.ReadString(s, "MailTemplate", "");
  ShowBaloonInfo = store.ReadBool(s, "ShowBaloonInfo", false);
  PlaySound = store.ReadBool(s, "PlaySound", false);
  SoundFile = store.ReadString(s, "SoundFile", "");
  RunProgram = store.ReadBool(s, "RunProgram", false);
  ProgramPath = store.ReadString(s, "ProgramPath", "");
  MailAlertR = store.ReadBool(s, "MailAlertR", false);
  MailAddR = store.ReadString(s, "MailAddR", "");
  MailTemplateR = store.ReadString(s, "MailTemplateR", "");
  ShowBaloonInfoR = store.ReadBool(s, "ShowBaloonInfoR", false);
  PlaySoundR = store.ReadBool(s, "PlaySoundR", false);
  SoundFileR = store.ReadString(s, "SoundFileR", "");
  RunProgramR = store.ReadBool(s, "RunProgramR", false);
  ProgramPathR = store.ReadString(s, "ProgramPathR", "");
  MaxrecordListed = store.ReadInteger(s, "MaxrecordListed", 99);
}

void TbaseMonitorItem::Start() {
  std::unique_lock<std::mutex> g(Lock);
  // An item that is already running is left as it is.
  if (State == StateRunning) return;
  if (WorkerAlive) {
    // If the live worker takes the item back, it is reused. Otherwise the wait on workerEnded_
    // releases Lock until the old worker has gone, and only then is a new worker made.
    if (Worker->TakeBack()) {
      // A paused item simply resumes; a stopped one begins a new run.
      if (State == StateStopped) StartTime = Now();
      State = StateRunning;
      return;
    }
    workerEnded_.wait(g, [this] { return !WorkerAlive; });
  }
  StartTime = Now();
  // Each new run gets a new notifier, which replaces the previous one.
  Notificator = CreateNotifier(*this);
  auto* worker = new TdoMonitor(this);
  // State is set before the worker starts, so the worker sees Running from its first step.
  State = StateRunning;
  worker->Start();
}

void TbaseMonitorItem::Stop() {
  std::lock_guard<std::mutex> g(Lock);
  // Stop only asks the worker to stop and does not wait. The worker may still be alive afterwards,
  // which Start and Release allow for.
  if (Worker) Worker->RequestStop();
  State = StateStopped;
}

void TbaseMonitorItem::Pause() {
  uint8_t expected = StateRunning;
  // Uses no lock. Pause changes only Running to Paused, and Resume only Paused to Running, so
  // pausing a stopped item does nothing.
  State.compare_exchange_strong(expected, StatePaused);
}

void TbaseMonitorItem::Resume() {
  uint8_t expected = StatePaused;
  State.compare_exchange_strong(expected, StateRunning);
}

void TbaseMonitorItem::Release() {
  {
    std::lock_guard<std::mutex> g(Lock);
    if (WorkerAlive) {
      FreeWhenWorkerEnds = true;
      return;
    }
  }
  // The delete runs after the lock guard's scope, because Lock is a member destroyed with the
  // item.
  delete this;
}

bool TbaseMonitorItem::InBlockOut() { return InBlockOutAt(Now()); }

bool TbaseMonitorItem::InBlockOutAt(TDateTime now) const {
  if (!IsBlockOut) return false;
  // Compare in whole milliseconds so that "exactly at the start" is exact.
  const int64_t t = MillisecondOfDay(now);
  // The start is exclusive and so is the end. With a window of 08:00 to 18:00, 08:00:00.000 is
  // outside, 08:00:00.001 is inside and 18:00:00.000 is outside.
  if (t <= MillisecondOfDay(BlockOutStart)) return false;
  return t < MillisecondOfDay(BlockOutEnd);
}

void TbaseMonitorItem::UpdateStatistics() {
  const uint32_t t = Current.TimeTaken;
  RunningTime = Current.Time - StartTime;
  LastTimeTaken = t;
  // A running mean: with 4 checks averaging 100 ms and a new one of 200 ms, the result is
  // (4×100+200)/5 = 120.
  AvgTimeTaken = (static_cast<double>(CheckCount) * AvgTimeTaken + t) / (static_cast<double>(CheckCount) + 1);
  if (t < MinTimeTaken) MinTimeTaken = t;
  if (t > MaxTimeTaken) MaxTimeTaken = t;
  ++CheckCount;
  if (Current.Status == StatusError) ++FailCount;
  // Gives the percentage of failed checks, for example 1 failure in 4 gives 25.0. CheckCount was
  // raised just before, so it is never zero here.
  FailRate = static_cast<double>(FailCount) / CheckCount * 100.0;
}

void TbaseMonitorItem::AddHistory(bool keepAll) {
  History.push_back(Current);
  // Only the oldest entry is dropped per call, and a negative MaxrecordListed counts as 0, leaving
  // the history empty. keepAll lets the history grow past the limit.
  if (!keepAll && History.size() > static_cast<size_t>(std::max<int32_t>(MaxrecordListed, 0))) History.pop_front();
}

void TbaseMonitorItem::ReplayResult(const TstatusInfo& info, bool keepInHistory) {
  // A stored result passes through the same statistics as a live check under Lock. It is kept with
  // keepAll, so replayed history is never trimmed.
  std::lock_guard<std::mutex> g(Lock);
  Current = info;
  UpdateStatistics();
  if (keepInHistory) AddHistory(true);
}

void TbaseMonitorItem::SetStartTime(TDateTime t) { StartTime = t; }

TItemStatistics TbaseMonitorItem::GetStatistics() {
  std::lock_guard<std::mutex> g(Lock);
  // All values are taken under one lock, so they describe the same moment.
  return TItemStatistics{StartTime, RunningTime, LastTimeTaken, AvgTimeTaken, MinTimeTaken,
                         MaxTimeTaken, CheckCount, FailCount, FailRate};
}

std::deque<TstatusInfo> TbaseMonitorItem::GetHistory() {
  std::lock_guard<std::mutex> g(Lock);
  // Returns a copy, which the caller can hold while the worker goes on adding results.
  return History;
}

bool TbaseMonitorItem::IsWorkerAlive() {
  std::lock_guard<std::mutex> g(Lock);
  return WorkerAlive;
}
