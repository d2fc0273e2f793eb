#pragma once

#include <functional>
#include <string>
#include <vector>

#include "UnitBaseMonitorItem.h"

// The program's items, in the order they were added. Used on the owner's
// main thread only.
class TMonitorItems {
 public:
  TMonitorItems() = default;
  // Gives up every item still in the list (stopped and released, so an item
  // whose worker still runs is freed by that worker).
  ~TMonitorItems();
  TMonitorItems(const TMonitorItems&) = delete;
  TMonitorItems& operator=(const TMonitorItems&) = delete;

  int Add(TbaseMonitorItem* item);
  // Removes the item without freeing it; the caller takes it over.
  void Extract(TbaseMonitorItem* item);
  TbaseMonitorItem* GetItem(int index) const;
  int Count() const;
  void PauseAll();
  void ResumeAll();

  std::vector<TbaseMonitorItem*> Items;
};

// The one registry of item types: service type code -> constructor. The
// checks library fills it (RegisterCheckTypes); codes outside it yield no item.
using TItemCreator = std::function<TbaseMonitorItem*()>;
void RegisterItemType(int serviceType, TItemCreator creator);
TbaseMonitorItem* CreateItemOfType(int serviceType);

// Events the desktop program hooks on every item it loads; the service sets none.
struct TItemEvents {
  std::function<void(TbaseMonitorItem*)> OnStatusChange;
  std::function<void(TdoMonitor*)> OnWorkerEnded;
};

// Builds the item of one section of ItemStore, adds it to items and starts it
// when RunOnStartUp is set. Returns nullptr for a section of unknown type.
TbaseMonitorItem* CreateItemFromSection(TMonitorItems& items, const std::string& section,
                                        const TItemEvents* events = nullptr);
// CreateItemFromSection for every section of ItemStore, in file order.
void LoadAllItems(TMonitorItems& items, const TItemEvents* events = nullptr);
