/*
 * Keeps a table of rows, each pointing at a monitor item with a cached status and failure rate,
 * and serves them to Qt views by column and role. rows_ holds the display order, and rowOf_ maps
 * each item pointer back to its row. Every mutator first finds the row through RowOf, then sends
 * Qt's insert, remove or dataChanged signal for only the rows it touched. Removing a row renumbers
 * the rows after it in rowOf_; the other mutators keep row numbers as they are.
 */
#include "ItemListModel.h"

#include "Images.h"
#include "ItemText.h"
#include "UnitBaseMonitorItem.h"

namespace {

// Built once on first use. Slot 0 is an empty icon, and slots 1 to 4 match the Status image list,
// which are the only values StatusImageIndex returns.
const QIcon& StatusIcon(int index) {
  static const QIcon icons[] = {QIcon(), Images::Status(1), Images::Status(2), Images::Status(3), Images::Status(4)};
  return icons[index];
}

}  // namespace

TItemListModel::TItemListModel(QObject* parent) : QAbstractTableModel(parent) {}

int TItemListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TItemListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case ColName: return QStringLiteral("项目名称");
    case ColType: return QStringLiteral("监测类型");
    case ColTarget: return QStringLiteral("监测对象");
    case ColInterval: return QStringLiteral("监测间隔");
    case ColFailRate: return QStringLiteral("失败 (%)");
    case ColCreateTime: return QStringLiteral("创建时间");
    default: return {};
  }
}

// Only a running item looks at the cached status: running with StatusError gives 2, any other
// running status gives 1, paused gives 3, and every other state gives 4.
int TItemListModel::StatusImageIndex(int row) const {
  const Row& r = rows_[static_cast<size_t>(row)];
  switch (r.Item->State.load()) {
    case StateRunning: return r.Status == StatusError ? 2 : 1;
    case StatePaused: return 3;
    default: return 4;
  }
}

QVariant TItemListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const Row& r = rows_[static_cast<size_t>(index.row())];
  const TbaseMonitorItem& item = *r.Item;
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case ColName: return ToQ(item.Name);
        case ColType: return ServiceTypeName(item.ServiceType);
        case ColTarget: return ToQ(TargetText(item));
        case ColInterval: return QString::number(item.Interval) + QStringLiteral(" sec.");
        case ColFailRate: return FormatFailRate(r.FailRate);
        // ColCreateTime falls here, so its cells stay empty even when the column is shown.
        default: return {};
      }
    case Qt::DecorationRole:
      if (index.column() == ColName) return StatusIcon(StatusImageIndex(index.row()));
      return {};
    case Qt::ToolTipRole: return TargetHint(item);
    // The raw item pointer, for code that needs the item behind a view row; it is the same object
    // the row refers to.
    case ItemRole: return QVariant::fromValue(static_cast<void*>(r.Item));
    default: return {};
  }
}

void TItemListModel::AddItems(const std::vector<TbaseMonitorItem*>& items) {
  if (items.empty()) return;
  const int first = static_cast<int>(rows_.size());
  // Example: with 3 rows and 2 new items, rows 3 and 4 are announced before the vector and map
  // change, as Qt requires.
  beginInsertRows({}, first, first + static_cast<int>(items.size()) - 1);
  for (TbaseMonitorItem* item : items) {
    rowOf_[item] = static_cast<int>(rows_.size());
    // New rows start as StatusOK with a 0 failure rate until TakeStatus or TakeStatistics fills
    // them.
    rows_.push_back(Row{item, StatusOK, 0.0});
  }
  endInsertRows();
}

void TItemListModel::AddItem(TbaseMonitorItem* item) { AddItems({item}); }

void TItemListModel::ReindexFrom(size_t first) {
  for (size_t i = first; i < rows_.size(); ++i) rowOf_[rows_[i].Item] = static_cast<int>(i);
}

void TItemListModel::RemoveItem(TbaseMonitorItem* item) {
  const int row = RowOf(item);
  if (row < 0) return;
  beginRemoveRows({}, row, row);
  rowOf_.erase(item);
  // Erasing shifts every later row down by one, so their map entries are rewritten before
  // endRemoveRows. For example, removing row 1 of 4 moves rows 2 and 3 to rows 1 and 2.
  rows_.erase(rows_.begin() + row);
  ReindexFrom(static_cast<size_t>(row));
  endRemoveRows();
}

void TItemListModel::ReplaceItem(TbaseMonitorItem* oldItem, TbaseMonitorItem* newItem) {
  const int row = RowOf(oldItem);
  if (row < 0) return;
  rowOf_.erase(oldItem);
  // The cached status and rate are reset as for a new row. Only dataChanged is sent, because the
  // row count and order stay the same.
  rows_[static_cast<size_t>(row)] = Row{newItem, StatusOK, 0.0};
  rowOf_[newItem] = row;
  EmitRowChanged(row);
}

void TItemListModel::TakeStatus(TbaseMonitorItem* item) {
  const int row = RowOf(item);
  if (row < 0) return;
  Row& r = rows_[static_cast<size_t>(row)];
  r.Status = item->Current.Status;
  r.FailRate = item->FailRate;
  EmitRowChanged(row);
}

void TItemListModel::TakeStatistics(TbaseMonitorItem* item) {
  const int row = RowOf(item);
  if (row < 0) return;
  rows_[static_cast<size_t>(row)].FailRate = item->GetStatistics().FailRate;
  EmitRowChanged(row);
}

void TItemListModel::ItemChanged(TbaseMonitorItem* item) {
  const int row = RowOf(item);
  if (row >= 0) EmitRowChanged(row);
}

void TItemListModel::StatesChanged() {
  if (rows_.empty()) return;
  // Only the name column's image depends on the run state, so only that column is repainted across
  // all rows, and only for DecorationRole.
  emit dataChanged(index(0, ColName), index(static_cast<int>(rows_.size()) - 1, ColName), {Qt::DecorationRole});
}

void TItemListModel::EmitRowChanged(int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); }

TbaseMonitorItem* TItemListModel::ItemAt(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return rows_[static_cast<size_t>(row)].Item;
}

int TItemListModel::RowOf(const TbaseMonitorItem* item) const {
  auto it = rowOf_.find(item);
  // Gives -1 for an item with no row; every mutator above returns early on it.
  return it == rowOf_.end() ? -1 : it->second;
}
