#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "DateTimeText.h"
#include "UnitMemIni.h"
#include "UnitPublicFunctions.h"

class TdoMonitor;
class TbaseMonitorItem;

inline constexpr uint8_t StatusOK = 0;
inline constexpr uint8_t StatusError = 1;

inline constexpr uint8_t StateRunning = 0;
inline constexpr uint8_t StateStopped = 1;
inline constexpr uint8_t StatePaused = 2;

// The result of one check.
struct TstatusInfo {
  TDateTime Time = 0;        // local time at which the check began
  uint8_t Status = 0;        // StatusOK or StatusError
  uint32_t TimeTaken = 0;    // milliseconds
  std::string Description;   // the server's answer or the failure's message
};

// The statistics block, read together by the status panel and the history window.
struct TItemStatistics {
  TDateTime StartTime = 0;
  double RunningTime = 0;
  uint32_t LastTimeTaken = 0;
  double AvgTimeTaken = 0;
  uint32_t MinTimeTaken = 999999;
  uint32_t MaxTimeTaken = 0;
  uint32_t CheckCount = 0;
  uint32_t FailCount = 0;
  double FailRate = 0;
};

// The alert dispatcher of one run, called by the worker after each recorded
// check. The notification library supplies it through SetNotifierFactory.
class INotifier {
 public:
  virtual ~INotifier() = default;
  virtual void Check() = 0;
};
using TNotifierFactory = std::function<std::unique_ptr<INotifier>(TbaseMonitorItem&)>;
void SetNotifierFactory(TNotifierFactory factory);

enum class TSocksVersion { Socks4, Socks4A, Socks5 };

// How a check reaches its server through a SOCKS proxy (proxy types 1 to 3);
// the connection layer and the HTTP client build their proxied connection from it.
struct TSocksSettings {
  TSocksVersion Version = TSocksVersion::Socks5;
  std::string Host;
  int32_t Port = 0;
  std::string Username;
  std::string Password;
};

inline constexpr uint8_t ProxyTypeNone = 0;
inline constexpr uint8_t ProxyTypeSocks4 = 1;
inline constexpr uint8_t ProxyTypeSocks4A = 2;
inline constexpr uint8_t ProxyTypeSocks5 = 3;
inline constexpr uint8_t ProxyTypeHttp = 4;

// One watched target. The check types override CreateClient, DoCheck,
// FreeClient and the proxy and storage operations; the base is creatable on
// its own as an accumulator for replayed results.
//
// Lifetime: an item is deleted only when no worker of it is alive, either by
// its owner (Release, or delete when it never ran) or by its ending worker
// after Release. Items are therefore always created with new.
class TbaseMonitorItem {
 public:
  TbaseMonitorItem();
  virtual ~TbaseMonitorItem();
  TbaseMonitorItem(const TbaseMonitorItem&) = delete;
  TbaseMonitorItem& operator=(const TbaseMonitorItem&) = delete;

  virtual void ApplyProxy();
  virtual void ReleaseProxy();
  virtual void DoCheck();
  virtual void CreateClient();
  virtual void FreeClient();
  // One check with its client and proxy around it: CreateClient, ApplyProxy
  // when ThroughProxy, DoCheck, then FreeClient and ReleaseProxy, also when
  // DoCheck throws.
  void RunCheckCycle();

  // Writes the item's keys and then the file, once.
  void SaveToIni(TMemIniFile& store);
  // The item's keys only; each type adds its own after the base's.
  virtual void WriteSettings(TMemIniFile& store);
  virtual void LoadFromIni(TMemIniFile& store);

  // Run states. Start while an old worker is still alive never makes a
  // second worker: a worker that has not yet left its loop is taken back
  // (its stop request is withdrawn and its notifier renewed at its next
  // cycle); one that is already in its ending steps is waited for, which is
  // quick because those steps run no check.
  void Start();
  void Stop();
  void Pause();
  void Resume();
  // Gives the item up: deleted now, or by its worker when that ends.
  void Release();

  bool InBlockOut();
  bool InBlockOutAt(TDateTime now) const;
  void UpdateStatistics();
  void AddHistory(bool keepAll);
  // Counts a result read back from the log into the statistics and, unless
  // told otherwise, keeps it in History.
  void ReplayResult(const TstatusInfo& info, bool keepInHistory = true);
  void SetStartTime(TDateTime t);

  // Copies taken under the item's lock, for readers on other threads.
  TItemStatistics GetStatistics();
  std::deque<TstatusInfo> GetHistory();
  bool IsWorkerAlive();

  std::function<void(TbaseMonitorItem*)> OnStatusChange;
  std::function<void(TdoMonitor*)> OnWorkerEnded;
  std::atomic<uint8_t> State{StateStopped};
  std::deque<TstatusInfo> History;
  TDateTime StartTime = 0;
  double RunningTime = 0;
  uint32_t LastTimeTaken = 0;
  double AvgTimeTaken = 0;
  uint32_t MinTimeTaken = 999999;
  uint32_t MaxTimeTaken = 0;
  uint32_t CheckCount = 0;
  uint32_t FailCount = 0;
  double FailRate = 0;
  std::unique_ptr<INotifier> Notificator;
  TdoMonitor* Worker = nullptr;
  uint8_t ServiceType = 0;
  std::optional<TSocksSettings> ProxySocks;
  TProxySetting Proxy;
  std::string Name;
  std::string Host;
  int32_t Interval = 0;
  bool ThroughProxy = false;
  bool RunOnStartUp = false;
  TDateTime CreateTime = 0;
  bool IsBlockOut = false;
  TDateTime BlockOutStart = 0;
  TDateTime BlockOutEnd = 0;
  int32_t FailedTimes = 0;
  bool ResetReminder = false;
  bool MailAlert = false;
  std::string MailAdd;
  std::string MailTemplate;
  bool ShowBaloonInfo = false;
  bool PlaySound = false;
  std::string SoundFile;
  bool RunProgram = false;
  std::string ProgramPath;
  bool MailAlertR = false;
  std::string MailAddR;
  std::string MailTemplateR;
  bool ShowBaloonInfoR = false;
  bool PlaySoundR = false;
  std::string SoundFileR;
  bool RunProgramR = false;
  std::string ProgramPathR;
  TstatusInfo Current;
  int32_t MaxrecordListed = 0;
  bool FreeWhenWorkerEnds = false;
  bool WorkerAlive = false;

  // Guards the statistics, History, Worker, WorkerAlive and FreeWhenWorkerEnds.
  std::mutex Lock;

 protected:
  // Runs one check into Current: the text the check returns makes the
  // result OK; an exception makes it an Error carrying the exception's text,
  // or unknownFailure when the exception is not a std::exception.
  void RecordCheck(const std::function<std::string()>& check, std::string_view unknownFailure);

  // True for types whose Host carries credentials (a connection string): it
  // is then kept in the item file as a protected value.
  virtual bool HostIsSecret() const { return false; }

 private:
  friend class TdoMonitor;
  std::condition_variable workerEnded_;
};

// Creates the notifier of a new run, or none when no factory is installed.
std::unique_ptr<INotifier> CreateNotifier(TbaseMonitorItem& item);
