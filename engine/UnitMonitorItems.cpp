/*
 * Keeps the owner's list of items and the process-wide registry of item constructors, and builds
 * items from ItemStore sections through that registry. The list holds raw pointers; an item is
 * given up through Stop and Release, so a worker still running can finish before the item is
 * freed.
 */
#include "UnitMonitorItems.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

std::mutex g_typesLock;
// Function-local static, so the map exists even when a registration runs during the static
// initialization of another file.
std::map<int, TItemCreator>& Types() {
  static std::map<int, TItemCreator> types;
  return types;
}

}  // namespace

TMonitorItems::~TMonitorItems() {
  for (TbaseMonitorItem* item : Items) {
    item->Stop();
    item->Release();
  }
}

int TMonitorItems::Add(TbaseMonitorItem* item) {
  Items.push_back(item);
  return static_cast<int>(Items.size()) - 1;
}

void TMonitorItems::Extract(TbaseMonitorItem* item) {
  auto it = std::find(Items.begin(), Items.end(), item);
  if (it != Items.end()) Items.erase(it);
}

// at throws std::out_of_range for any index outside the list; a negative index becomes huge after
// the cast.
TbaseMonitorItem* TMonitorItems::GetItem(int index) const { return Items.at(static_cast<size_t>(index)); }

int TMonitorItems::Count() const { return static_cast<int>(Items.size()); }

void TMonitorItems::PauseAll() {
  for (TbaseMonitorItem* item : Items) item->Pause();
}

void TMonitorItems::ResumeAll() {
  for (TbaseMonitorItem* item : Items) item->Resume();
}

void RegisterItemType(int serviceType, TItemCreator creator) {
  std::lock_guard<std::mutex> g(g_typesLock);
  Types()[serviceType] = std::move(creator);
}

TbaseMonitorItem* CreateItemOfType(int serviceType) {
  TItemCreator creator;
  {
    std::lock_guard<std::mutex> g(g_typesLock);
    auto it = Types().find(serviceType);
    if (it == Types().end()) return nullptr;
    // The creator is copied so it can be called after the lock is released, and a constructor that
    // registers or creates types does not deadlock.
    creator = it->second;
  }
  return creator();
}

TbaseMonitorItem* CreateItemFromSection(TMonitorItems& items, const std::string& section, const TItemEvents* events) {
  // A section with no ServiceType key reads as code 0.
  const int code = ItemStore().ReadInteger(section, "ServiceType", 0);
  TbaseMonitorItem* item = CreateItemOfType(code);
  if (!item) return nullptr;
  item->Name = section;
  if (events) {
    item->OnStatusChange = events->OnStatusChange;
    item->OnWorkerEnded = events->OnWorkerEnded;
  }
  item->LoadFromIni(ItemStore());
  items.Add(item);
  if (item->RunOnStartUp) item->Start();
  return item;
}

void LoadAllItems(TMonitorItems& items, const TItemEvents* events) {
  for (const std::string& section : ItemStore().ReadSections()) CreateItemFromSection(items, section, events);
}
