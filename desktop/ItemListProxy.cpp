/*
 * Sorts and filters the item list model's rows, reading the items and cached failure rates
 * straight from the source model rather than through data(). The filter has three modes, chosen by
 * ShowAll, FilterByServiceType or FilterByServer. Each change re-applies the filter and then
 * re-sorts by the current column and direction.
 */
#include "ItemListProxy.h"

#include <algorithm>

#include "ItemListModel.h"
#include "ItemText.h"
#include "UnitBaseMonitorItem.h"

namespace {

// Only a to z are raised to upper case; bytes above 127 and all other characters compare as they
// are.
unsigned char FoldAscii(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

template <typename T>
int Compare(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int CompareTextAscii(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldAscii(a[i]), y = FoldAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // Example: "ab" and "ABC" agree on two folded bytes, so the shorter string comes first and the
  // result is -1.
  return Compare(a.size(), b.size());
}

TItemListProxy::TItemListProxy(TItemListModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source) {
  // Without this, each dataChanged from a status update would re-sort and re-filter the rows.
  setDynamicSortFilter(false);
  setSourceModel(source);
}

bool TItemListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const TbaseMonitorItem* a = source_->ItemAt(left.row());
  const TbaseMonitorItem* b = source_->ItemAt(right.row());
  if (!a || !b) return false;
  int c = 0;
  switch (left.column()) {
    case TItemListModel::ColName: c = CompareTextAscii(a->Name, b->Name); break;
    case TItemListModel::ColType: c = Compare(a->ServiceType, b->ServiceType); break;
    // Sorts by the raw host, not the masked text the column shows for database items.
    case TItemListModel::ColTarget: c = CompareTextAscii(a->Host, b->Host); break;
    case TItemListModel::ColInterval: c = Compare(a->Interval, b->Interval); break;
    case TItemListModel::ColFailRate: c = Compare(source_->FailRate(left.row()), source_->FailRate(right.row())); break;
    case TItemListModel::ColCreateTime: c = Compare(a->CreateTime, b->CreateTime); break;
    default: break;
  }
  // Unknown columns give 0, so no row counts as less than another there.
  return c < 0;
}

bool TItemListProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  const TbaseMonitorItem* item = source_->ItemAt(sourceRow);
  if (!item) return false;
  switch (filter_) {
    case TFilter::All: return true;
    case TFilter::ServiceType: return item->ServiceType == serviceType_;
    // Compares the server part of the raw host byte for byte.
    case TFilter::Server: return HostServerName(item->Host) == server_;
  }
  return true;
}

void TItemListProxy::SetFilter(TFilter filter, uint8_t serviceType, std::string server) {
  filter_ = filter;
  serviceType_ = serviceType;
  server_ = std::move(server);
  invalidateFilter();
  // Rows shown again come back in the list's order.
  Resort();
}

void TItemListProxy::ShowAll() { SetFilter(TFilter::All, 0, {}); }

void TItemListProxy::FilterByServiceType(uint8_t serviceType) { SetFilter(TFilter::ServiceType, serviceType, {}); }

void TItemListProxy::FilterByServer(const std::string& name) { SetFilter(TFilter::Server, 0, name); }

void TItemListProxy::Resort() { sort(sortColumn(), sortOrder()); }
