/*
 * Builds the "Classified by" tree: a root "All" holding a "Service Type" heading with one child
 * per service type and a "Server" heading refilled by SetServers. Each node carries its kind and
 * service type in two custom data roles, which NodeData reads back for callers. A custom selection
 * model keeps both headings from ever becoming current or selected, and each change of the current
 * node goes to OnFocusChanged as a TExplorerNodeData.
 */
#include "UnitExplorer.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QStandardItemModel>

#include "Images.h"
#include "ItemText.h"

namespace {

// Data roles on every node: KindRole holds its TExplorerNodeKind, TypeRole its service type; both
// are written in NewNode and read in NodeData.
constexpr int KindRole = Qt::UserRole + 1;
constexpr int TypeRole = Qt::UserRole + 2;

// Only the two group nodes count as headings; "All", the type nodes and the server nodes can all
// be focused.
bool IsHeading(const QModelIndex& index) {
  const int kind = index.data(KindRole).toInt();
  return kind == nkTypeGroup || kind == nkServerGroup;
}

// Refuses the current node to the headings, so that neither a click nor the
// keyboard can focus them.
class TExplorerSelection : public QItemSelectionModel {
 public:
  using QItemSelectionModel::QItemSelectionModel;
  // A heading is refused by leaving the current node as it was. An invalid index still passes, so
  // the current node can be cleared.
  void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override {
    if (index.isValid() && IsHeading(index)) return;
    QItemSelectionModel::setCurrentIndex(index, command);
  }
  // A selection that contains any heading is dropped whole, not trimmed to its other nodes.
  void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override {
    for (const QModelIndex& index : selection.indexes())
      if (IsHeading(index)) return;
    QItemSelectionModel::select(selection, command);
  }
  using QItemSelectionModel::select;
};

}  // namespace

TVSTExplorer::TVSTExplorer(QWidget* parent) : QTreeView(parent), model_(new QStandardItemModel(this)) {
  setModel(model_);
  // The selection model is replaced before the currentChanged connection below, so that connection
  // attaches to this model.
  setSelectionModel(new TExplorerSelection(model_, this));
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAnimated(true);
  setRootIsDecorated(true);
  setUniformRowHeights(true);
  setMouseTracking(true);
  setIconSize(QSize(16, 16));
  header()->setFixedHeight(20);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(true);
  header()->setFont(QFont(QStringLiteral("Tahoma"), 8));
  setStyleSheet(QStringLiteral("QTreeView::item { height: 20px; }"));
  model_->setHorizontalHeaderLabels({QStringLiteral("Classified by")});
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { FocusChanged(current); });
  BuildTree();
}

// Every node stores a service type, but NodeData reads it only for nkType nodes. Headings are also
// made unselectable here, in addition to the refusal in the selection model. Leaf and server nodes
// show their caption as a tooltip.
QStandardItem* TVSTExplorer::NewNode(TExplorerNodeKind kind, const QString& caption, uint8_t serviceType) {
  auto* node = new QStandardItem(caption);
  node->setEditable(false);
  node->setData(static_cast<int>(kind), KindRole);
  node->setData(static_cast<int>(serviceType), TypeRole);
  switch (kind) {
    case nkAll: node->setIcon(Images::Tree(0)); break;
    case nkTypeGroup:
    case nkServerGroup:
      node->setIcon(Images::Tree(1));
      node->setSelectable(false);
      break;
    default: node->setToolTip(caption); break;
  }
  return node;
}

// Clears the whole model and rebuilds it, so the server group comes back empty. The member
// pointers are reset to the new nodes. Updates are off while rows are added.
void TVSTExplorer::BuildTree() {
  setUpdatesEnabled(false);
  model_->removeRows(0, model_->rowCount());
  all_ = NewNode(nkAll, QStringLiteral("All"));
  typeGroup_ = NewNode(nkTypeGroup, QStringLiteral("Service Type"));
  serverGroup_ = NewNode(nkServerGroup, QStringLiteral("Server"));
  // Type nodes are appended in order 0 to 7, so a type's row under the heading equals its number;
  // TypeNode relies on this.
  for (uint8_t type = 0; type < 8; ++type) typeGroup_->appendRow(NewNode(nkType, ServiceTypeName(type), type));
  all_->appendRow(typeGroup_);
  all_->appendRow(serverGroup_);
  model_->appendRow(all_);
  expandAll();
  setUpdatesEnabled(true);
}

void TVSTExplorer::SetServers(const std::vector<std::string>& names) {
  // Focus "All" before the old server entries go, so that removing a
  // focused entry never moves the focus anywhere else first.
  FocusNode(AllNode());
  serverGroup_->removeRows(0, serverGroup_->rowCount());
  for (const std::string& name : names) serverGroup_->appendRow(NewNode(nkServer, ToQ(name)));
  FocusNode(AllNode());
  // Collapsing and then expanding again re-expands every node, including the server group that was
  // just refilled.
  collapseAll();
  expandAll();
}

void TVSTExplorer::FocusNode(const QModelIndex& index) {
  if (!CanFocus(index)) return;
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

QModelIndex TVSTExplorer::AllNode() const { return all_->index(); }
QModelIndex TVSTExplorer::TypeGroupNode() const { return typeGroup_->index(); }
QModelIndex TVSTExplorer::ServerGroupNode() const { return serverGroup_->index(); }

// A type outside 0 to 7 finds no child and yields an invalid index, which FocusNode then ignores.
QModelIndex TVSTExplorer::TypeNode(uint8_t serviceType) const {
  QStandardItem* node = typeGroup_->child(serviceType);
  return node ? node->index() : QModelIndex();
}

// Linear search for the first server whose text matches exactly (letter case counts); returns an
// invalid index when none matches.
QModelIndex TVSTExplorer::ServerNode(const std::string& caption) const {
  const QString text = ToQ(caption);
  for (int i = 0; i < serverGroup_->rowCount(); ++i)
    if (serverGroup_->child(i)->text() == text) return serverGroup_->child(i)->index();
  return {};
}

std::vector<std::string> TVSTExplorer::ServerCaptions() const {
  std::vector<std::string> names;
  for (int i = 0; i < serverGroup_->rowCount(); ++i) names.push_back(FromQ(serverGroup_->child(i)->text()));
  return names;
}

// For non-type nodes ServiceType stays 0, so 0 alone does not tell a type node apart from other
// kinds; check Kind.
TExplorerNodeData TVSTExplorer::NodeData(const QModelIndex& index) const {
  TExplorerNodeData d;
  d.Kind = static_cast<TExplorerNodeKind>(index.data(KindRole).toInt());
  d.Caption = FromQ(index.data(Qt::DisplayRole).toString());
  d.ServiceType = d.Kind == nkType ? static_cast<uint8_t>(index.data(TypeRole).toInt()) : 0;
  return d;
}

bool TVSTExplorer::CanFocus(const QModelIndex& index) const { return index.isValid() && !IsHeading(index); }

// The data lives on this stack frame only for the call, so a callback that keeps it must copy it.
void TVSTExplorer::FocusChanged(const QModelIndex& current) {
  if (!OnFocusChanged) return;
  if (!current.isValid()) {
    OnFocusChanged(nullptr);
    return;
  }
  const TExplorerNodeData data = NodeData(current);
  OnFocusChanged(&data);
}

void TVSTExplorer::mouseMoveEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // The pointing hand shows only over focusable nodes; headings and empty space get the arrow.
  viewport()->setCursor(CanFocus(index) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QTreeView::mouseMoveEvent(event);
}
