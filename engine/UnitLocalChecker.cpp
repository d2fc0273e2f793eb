/*
 * Turns two reference HTTP items into one connection state. The constructor creates both
 * references through the type registry and starts only those with an address set. Their status
 * reports arrive through the shared Link and update State, which NotifyState passes to
 * OnStateChange.
 */
#include "UnitLocalChecker.h"

#include <mutex>
#include <stdexcept>
#include <string>

#include "TextUtils.h"
#include "UnitBaseMonitorItem.h"
#include "UnitMonitorItems.h"

// The reference items outlive the checker when their workers are still in a
// check; their status calls reach the checker through this link, which the
// destructor cuts.
struct TLocalNetChecker::Link {
  // Held for the whole ReferenceStatusChanged call, so the destructor's reset of Checker waits for
  // any report already in progress.
  std::mutex Lock;
  TLocalNetChecker* Checker = nullptr;
};

namespace {

constexpr int kHttpServiceType = 0;

TbaseMonitorItem* CreateReference(const char* name) {
  TbaseMonitorItem* item = CreateItemOfType(kHttpServiceType);
  // Throwing instead of returning nullptr keeps the constructor from running with a missing
  // reference.
  if (!item) throw std::logic_error("The HTTP item type is not registered; the connection check needs it");
  item->Name = name;
  return item;
}

}  // namespace

TLocalNetChecker::TLocalNetChecker() : link_(std::make_shared<Link>()) {
  link_->Checker = this;
  Ref1 = CreateReference("LocalNet1");
  try {
    Ref2 = CreateReference("LocalNet2");
  } catch (...) {
    // The first reference has not started yet, so releasing it frees it at once instead of leaking
    // it.
    Ref1->Release();
    throw;
  }
  Status1 = StatusOK;
  Status2 = StatusOK;

  TMemIniFile& options = OptionStore();
  const std::string address1 = Trim(options.ReadString(Opt::LocalNet, "No1", ""));
  const std::string address2 = Trim(options.ReadString(Opt::LocalNet, "No2", ""));
  const int32_t interval = options.ReadInteger(Opt::LocalNet, "Interval", Opt::DefaultLocalNetInterval);

  // Only reference reports change State, so with no address set it stays NotSetUp for the
  // checker's whole life.
  if (address1.empty() && address2.empty()) {
    State = LocalNetNotSetUp;
  } else {
    State = LocalNetInitializing;
    std::weak_ptr<Link> weak = link_;
    // Holds only a weak pointer. Once the checker is destroyed, a reference that still holds this
    // callback finds the link expired or Checker null, and does nothing.
    const auto onStatus = [weak](TbaseMonitorItem* sender) {
      if (auto link = weak.lock()) {
        std::lock_guard<std::mutex> g(link->Lock);
        if (link->Checker) link->Checker->ReferenceStatusChanged(sender);
      }
    };
    for (auto [ref, address] : {std::pair{Ref1, &address1}, std::pair{Ref2, &address2}}) {
      if (address->empty()) continue;
      ref->Host = *address;
      ref->Interval = interval;
      ref->ThroughProxy = true;
      ref->RunOnStartUp = false;
      ref->IsBlockOut = false;
      ref->ResetReminder = false;
      ref->MaxrecordListed = 999;
      ref->OnStatusChange = onStatus;
      ref->Start();
    }
  }
  NotifyState();
}

TLocalNetChecker::~TLocalNetChecker() {
  {
    std::lock_guard<std::mutex> g(link_->Lock);
    link_->Checker = nullptr;
  }
  for (TbaseMonitorItem* ref : {Ref1, Ref2}) {
    ref->Stop();
    ref->Release();
  }
  Ref1 = Ref2 = nullptr;
}

void TLocalNetChecker::NotifyState() {
  if (OnStateChange) OnStateChange(State);
}

void TLocalNetChecker::ReferenceStatusChanged(TbaseMonitorItem* sender) {
  if (sender->Name == "LocalNet1") Status1 = sender->Current.Status;
  else if (sender->Name == "LocalNet2") Status2 = sender->Current.Status;
  // Error needs both last statuses to be Error; one reference failing while the other reports OK
  // still gives LocalNetOK.
  State = Status1 == StatusError && Status2 == StatusError ? LocalNetError : LocalNetOK;
  NotifyState();
}

void ApplyLocalNetState(uint8_t state, TMonitorItems& items) {
  // Initializing and NotSetUp leave the items untouched.
  if (state != LocalNetError && state != LocalNetOK) return;
  if (!OptionStore().ReadBool(Opt::LocalNet, "Stop", false)) return;
  if (state == LocalNetError) items.PauseAll();
  else items.ResumeAll();
}
