#pragma once

#include <QTreeView>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QStandardItem;
class QStandardItemModel;

enum TExplorerNodeKind : uint8_t { nkAll = 0, nkTypeGroup = 1, nkServerGroup = 2, nkType = 3, nkServer = 4 };

struct TExplorerNodeData {
  TExplorerNodeKind Kind = nkAll;
  std::string Caption;
  uint8_t ServiceType = 0;
};

// The explorer tree headed "Classified by": "All", the eight service types
// under "Service Type" and one entry per server under "Server". The
// headings never take the focus.
class TVSTExplorer : public QTreeView {
  Q_OBJECT
 public:
  explicit TVSTExplorer(QWidget* parent = nullptr);

  void BuildTree();
  // Replaces the server entries, then focuses "All" and expands the tree.
  void SetServers(const std::vector<std::string>& names);

  // Called when the focused node really changes; nullptr when none is focused.
  std::function<void(const TExplorerNodeData*)> OnFocusChanged;

  // Makes the node focused and selected (a heading is refused).
  void FocusNode(const QModelIndex& index);
  QModelIndex AllNode() const;
  QModelIndex TypeNode(uint8_t serviceType) const;
  QModelIndex ServerGroupNode() const;
  QModelIndex TypeGroupNode() const;
  QModelIndex ServerNode(const std::string& caption) const;
  std::vector<std::string> ServerCaptions() const;
  TExplorerNodeData NodeData(const QModelIndex& index) const;
  bool CanFocus(const QModelIndex& index) const;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QStandardItem* NewNode(TExplorerNodeKind kind, const QString& caption, uint8_t serviceType = 0);
  void FocusChanged(const QModelIndex& current);

  QStandardItemModel* model_;
  QStandardItem* all_ = nullptr;
  QStandardItem* typeGroup_ = nullptr;
  QStandardItem* serverGroup_ = nullptr;
};
