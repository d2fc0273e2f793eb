#pragma once

#include <QTreeView>

class TItemListProxy;

// The item list's look: a flat list with 20-pixel rows separated by
// horizontal lines, a 21-pixel header with sort arrows, resizable columns,
// whole rows selected, several at a time, and the creation-time column
// hidden. Sorting follows the header rule of the main window, not Qt's own.
class TItemListView : public QTreeView {
  Q_OBJECT
 public:
  explicit TItemListView(QWidget* parent = nullptr);
  void SetListModel(TItemListProxy* proxy);
};
