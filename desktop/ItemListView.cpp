/*
 * Sets up a tree view to behave as a flat, read-only table with whole-row selection. A delegate
 * fixes the row height and draws a separator line under each cell. SetListModel attaches the
 * proxy, sets the six column widths in column order, and hides the creation-time column.
 */
#include "ItemListView.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "ItemListModel.h"
#include "ItemListProxy.h"
#include "Metrics.h"

namespace {

class TRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(20);
    return size;
  }
  // The line is drawn after the default painting so the selection highlight cannot cover it. save
  // and restore keep the grey pen from leaking into later painting.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(QColor(225, 225, 225));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
  }
};

}  // namespace

TItemListView::TItemListView(QWidget* parent) : QTreeView(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setItemDelegate(new TRowDelegate(this));
  setIconSize(QSize(16, 16));
  // The header stays clickable and shows the sort arrow, but the view never sorts on its own.
  setSortingEnabled(false);
  header()->setFixedHeight(21);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(true);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::Interactive);
}

void TItemListView::SetListModel(TItemListProxy* proxy) {
  setModel(proxy);
  // One width per column, in Column order.
  const int widths[] = {120, 75, 180, 120, 70, 120};
  for (int column = 0; column < TItemListModel::ColumnCount; ++column)
    setColumnWidth(column, ScaledWidth(this, widths[column]));
  setColumnHidden(TItemListModel::ColCreateTime, true);
}
