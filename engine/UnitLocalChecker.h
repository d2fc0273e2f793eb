#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class TbaseMonitorItem;
class TMonitorItems;

inline constexpr uint8_t LocalNetInitializing = 0;
inline constexpr uint8_t LocalNetNotSetUp = 1;
inline constexpr uint8_t LocalNetError = 2;
inline constexpr uint8_t LocalNetOK = 3;

// Watches the two reference addresses of the options (LocalNet No1 and No2)
// with two HTTP items of its own and tells its owner whether the machine's
// internet connection works. Created, used and destroyed on the owner's main
// thread, where the reference items' status calls arrive.
class TLocalNetChecker {
 public:
  // Reads the options and starts a reference item for each address set.
  // The HTTP item type must be registered with the factory.
  TLocalNetChecker();
  // Stops both reference items and gives them up; no call reaches the
  // checker afterwards. Not to be called from inside OnStateChange.
  ~TLocalNetChecker();
  TLocalNetChecker(const TLocalNetChecker&) = delete;
  TLocalNetChecker& operator=(const TLocalNetChecker&) = delete;

  void NotifyState();
  // OnStatusChange of the reference items.
  void ReferenceStatusChanged(TbaseMonitorItem* sender);

  std::function<void(uint8_t)> OnStateChange;
  TbaseMonitorItem* Ref1 = nullptr;
  TbaseMonitorItem* Ref2 = nullptr;
  uint8_t Status1 = 0;
  uint8_t Status2 = 0;
  uint8_t State = LocalNetInitializing;

 private:
  struct Link;
  std::shared_ptr<Link> link_;
};

// The owners' reaction to a reported state: with LocalNet Stop on (read
// afresh), state 2 pauses every item of the registry and state 3 resumes them.
void ApplyLocalNetState(uint8_t state, TMonitorItems& items);
