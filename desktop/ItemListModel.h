#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <unordered_map>
#include <vector>

class TbaseMonitorItem;

// The rows of the item list: one per item of the main window's registry, in
// the order the rows were added. A row refers to its item, which the
// registry owns. The last status and failure rate are kept per row and
// taken only while the item's worker waits in its status call (or under
// the item's lock), so painting never reads what a worker is writing.
class TItemListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { ColName, ColType, ColTarget, ColInterval, ColFailRate, ColCreateTime, ColumnCount };
  // The item of a row, as a pointer in a QVariant.
  static constexpr int ItemRole = Qt::UserRole + 1;

  explicit TItemListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Appends rows for items (one insertion for all of them).
  void AddItems(const std::vector<TbaseMonitorItem*>& items);
  void AddItem(TbaseMonitorItem* item);
  void RemoveItem(TbaseMonitorItem* item);
  // Lets the row of oldItem refer to newItem; the row keeps its place.
  void ReplaceItem(TbaseMonitorItem* oldItem, TbaseMonitorItem* newItem);

  // Takes the item's last status and failure rate; only on the owner thread
  // while the item's worker waits in its status call.
  void TakeStatus(TbaseMonitorItem* item);
  // Takes the failure rate under the item's lock (after start or stop).
  void TakeStatistics(TbaseMonitorItem* item);
  // The run states changed (pause, resume, start, stop): repaint the images.
  void StatesChanged();
  void ItemChanged(TbaseMonitorItem* item);

  TbaseMonitorItem* ItemAt(int row) const;
  int RowOf(const TbaseMonitorItem* item) const;
  int StatusImageIndex(int row) const;
  uint8_t LastStatus(int row) const { return rows_[static_cast<size_t>(row)].Status; }
  double FailRate(int row) const { return rows_[static_cast<size_t>(row)].FailRate; }

 private:
  struct Row {
    TbaseMonitorItem* Item;
    uint8_t Status;
    double FailRate;
  };
  void EmitRowChanged(int row);
  void ReindexFrom(size_t first);

  std::vector<Row> rows_;
  std::unordered_map<const TbaseMonitorItem*, int> rowOf_;
};
