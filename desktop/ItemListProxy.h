#pragma once

#include <QSortFilterProxyModel>
#include <cstdint>
#include <string>

class TItemListModel;

// Sorting and the explorer's filter over the item list. The list re-sorts
// only when told (a header click or added rows), never on a status change,
// so a check never moves rows under the user's hand.
class TItemListProxy : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  enum class TFilter { All, ServiceType, Server };

  explicit TItemListProxy(TItemListModel* source, QObject* parent = nullptr);

  void ShowAll();
  void FilterByServiceType(uint8_t serviceType);
  // Rows whose HostServerName equals name exactly, letter case included.
  void FilterByServer(const std::string& name);
  TFilter Filter() const { return filter_; }

  // Sorts again by the current column and direction.
  void Resort();

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  void SetFilter(TFilter filter, uint8_t serviceType, std::string server);

  TItemListModel* source_;
  TFilter filter_ = TFilter::All;
  uint8_t serviceType_ = 0;
  std::string server_;
};

// Compares two byte strings with ASCII letters folded: negative, zero or positive.
int CompareTextAscii(const std::string& a, const std::string& b);
