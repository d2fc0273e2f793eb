/*
 * Provides the status panel's tables. A base view offers row selection, a Copy action that puts
 * the selected rows' text on the clipboard one line each, and Select All. A two-column statistics
 * table has fixed labels and takes its values as one array. The detail model keeps only indices
 * into a shared results source, filtered to errors when asked and reordered on header clicks.
 * After each fill, the detail view selects the newest shown result and scrolls to it.
 */
#include "StatusLists.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <algorithm>

#include "ItemText.h"
#include "Metrics.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

template <typename T>
int Compare(const T& a, const T& b) {
  // Three-way result built from operator< alone: -1, 0 or 1.
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

TBaseListVST::TBaseListVST(QWidget* parent) : QTableView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setShowGrid(true);
  setWordWrap(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  // Fixed 20-pixel rows spare the view from measuring each row of a long list.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(20);
  verticalHeader()->setMinimumSectionSize(20);
  horizontalHeader()->setFixedHeight(20);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setSortIndicatorShown(true);
  // Column -1 shows no indicator until a header is clicked.
  horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setHighlightSections(false);
  QFont headerFont(QStringLiteral("Tahoma"), 8);
  horizontalHeader()->setFont(headerFont);

  copyAction_ = new QAction(QStringLiteral("&Copy"), this);
  copyAction_->setShortcut(QKeySequence::Copy);
  // The shortcuts act only while this view has focus, so several lists on one panel do not clash.
  copyAction_->setShortcutContext(Qt::WidgetShortcut);
  connect(copyAction_, &QAction::triggered, this, &TBaseListVST::CopySelection);
  selectAllAction_ = new QAction(QStringLiteral("Select &All"), this);
  selectAllAction_->setShortcut(QKeySequence::SelectAll);
  selectAllAction_->setShortcutContext(Qt::WidgetShortcut);
  connect(selectAllAction_, &QAction::triggered, this, &QTableView::selectAll);
  addAction(copyAction_);
  addAction(selectAllAction_);
  // The added actions become the right-click menu.
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TBaseListVST::SetColumnWidths(const std::vector<int>& widths) {
  for (size_t i = 0; i < widths.size(); ++i)
    if (widths[i] > 0) setColumnWidth(static_cast<int>(i), ScaledWidth(this, widths[i]));
}

QString TBaseListVST::SelectionText() const {
  QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList{};
  // selectedRows follows the selection ranges, not the table, so the rows are sorted to copy them
  // in table order.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QString text;
  // Every line ends in CR LF, the last one included; the derived view supplies the text.
  for (const QModelIndex& index : rows) text += RowText(index.row()) + kCrLf;
  return text;
}

void TBaseListVST::CopySelection() { QApplication::clipboard()->setText(SelectionText()); }

TStatisticListModel::TStatisticListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Flat table: only the invisible root has rows.
int TStatisticListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount; }

int TStatisticListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

const QString& TStatisticListModel::Label(int row) const {
  static const std::array<QString, RowCount> labels = {
      QStringLiteral("Monitoring Start:"),  QStringLiteral("Elapsed Time:"),      QStringLiteral("Time Taken (Last):"),
      QStringLiteral("Time Taken (Avg.):"), QStringLiteral("Time Taken (Min.):"), QStringLiteral("Time Taken (Max.):"),
      QStringLiteral("Monitoring Times:"),  QStringLiteral("Failed Times:"),      QStringLiteral("Failure Rate:")};
  // row must lie in 0..RowCount-1.
  return labels[static_cast<size_t>(row)];
}

QVariant TStatisticListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  return index.column() == 0 ? Label(index.row()) : Value(index.row());
}

QVariant TStatisticListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? QStringLiteral("Title") : QStringLiteral("Value");
}

void TStatisticListModel::SetValues(const std::array<QString, RowCount>& values) {
  values_ = values;
  // Only column 1 changes, so only it is reported.
  emit dataChanged(index(0, 1), index(RowCount - 1, 1));
}

TStatisticListVST::TStatisticListVST(QWidget* parent) : TBaseListVST(parent), model_(new TStatisticListModel(this)) {
  setModel(model_);
  SetColumnWidths({110, 140});
  // The labels never change; the font may need more room than the width given.
  setColumnWidth(0, std::max(columnWidth(0), sizeHintForColumn(0)));
}

void TStatisticListVST::Fill(const TItemStatistics& st) {
  std::array<QString, TStatisticListModel::RowCount> v;
  // A StartTime of 0 leaves every value empty, blanking the column.
  if (st.StartTime != 0) v = StatisticTexts(st);
  model_->SetValues(v);
}

QString TStatisticListVST::RowText(int row) const { return model_->Label(row) + QLatin1Char(' ') + model_->Value(row); }

TDetailInfoModel::TDetailInfoModel(QObject* parent) : QAbstractTableModel(parent) {}

int TDetailInfoModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TDetailInfoModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString TDetailInfoModel::StatusText(uint8_t status) {
  if (status == StatusOK) return QStringLiteral("OK");
  if (status == StatusError) return QStringLiteral("Error");
  // Any other status gives an empty text.
  return {};
}

QVariant TDetailInfoModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TResultSource& r = *results_;
  const size_t i = Index(index.row());
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case ColTime: return ToQ(DateTimeToStr(r.TimeAt(i)));
        case ColStatus: return StatusText(r.StatusAt(i));
        case ColTimeTaken: return QString::number(r.TimeTakenAt(i));
        // simplified() folds line breaks and runs of blanks into single spaces so the description
        // fits one row; the tooltip shows it as stored.
        case ColDescription: return ToQ(r.DescriptionAt(i)).simplified();
        default: return {};
      }
    case Qt::ToolTipRole:
      if (index.column() == ColDescription) return ToQ(r.DescriptionAt(i));
      return {};
    case Qt::ForegroundRole:
      // Any status other than OK is drawn red.
      if (index.column() == ColStatus) return r.StatusAt(i) == StatusOK ? QColor(0, 155, 0) : QColor(Qt::red);
      return {};
    case Qt::FontRole:
      if (index.column() == ColStatus) {
        QFont f;
        f.setBold(true);
        return f;
      }
      return {};
    default: return {};
  }
}

QVariant TDetailInfoModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case ColTime: return QStringLiteral("Time");
    case ColStatus: return QStringLiteral("Status");
    case ColTimeTaken: return QStringLiteral("Time Taken (ms)");
    case ColDescription: return QStringLiteral("Description");
    default: return {};
  }
}

void TDetailInfoModel::SetResults(TSharedResults results, bool errorsOnly) {
  // A full reset: shown_ is rebuilt as ascending uint32_t indices, 4 bytes per shown result
  // instead of a copy of it.
  beginResetModel();
  results_ = std::move(results);
  shown_.clear();
  if (results_) {
    const size_t count = results_->Count();
    // With errorsOnly the count is unknown in advance, so nothing is reserved and shrink_to_fit
    // trims the vector's growth.
    shown_.reserve(errorsOnly ? 0 : count);
    for (size_t i = 0; i < count; ++i)
      if (!errorsOnly || results_->StatusAt(i) == StatusError) shown_.push_back(static_cast<uint32_t>(i));
    shown_.shrink_to_fit();
  }
  // The current sort column and order carry over to the new results.
  ApplySort();
  endResetModel();
}

int TDetailInfoModel::HeaderClicked(int column) {
  // Every click flips the order. A click on Description keeps the previous sort column, so it only
  // reverses that column.
  order_ = order_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  if (column != ColDescription) sortColumn_ = column;
  beginResetModel();
  ApplySort();
  endResetModel();
  return sortColumn_;
}

void TDetailInfoModel::ApplySort() {
  // Sorting the indices first restores file order, which the stable sort then keeps among equal
  // keys.
  std::sort(shown_.begin(), shown_.end());
  // Until a header is clicked, rows stay in file order, oldest first.
  if (sortColumn_ < 0) return;
  // Ascending puts the newest and the slowest results first, and OK before Error.
  auto key = [this](uint32_t a, uint32_t b) {
    const TResultSource& r = *results_;
    switch (sortColumn_) {
      case ColTime: return Compare(r.TimeAt(b), r.TimeAt(a));
      case ColStatus: return Compare(r.StatusAt(a), r.StatusAt(b));
      case ColTimeTaken: return Compare(r.TimeTakenAt(b), r.TimeTakenAt(a));
      default: return 0;
    }
  };
  const bool ascending = order_ == Qt::AscendingOrder;
  // Descending tests key > 0 rather than reversing the list, so ties still keep file order.
  std::stable_sort(shown_.begin(), shown_.end(),
                   [&](uint32_t a, uint32_t b) { return ascending ? key(a, b) < 0 : key(a, b) > 0; });
}

// The newest result has the largest index, since indices follow file order; its row depends on the
// sort. Returns -1 when nothing is shown.
int TDetailInfoModel::RowOfNewest() const {
  if (shown_.empty()) return -1;
  return static_cast<int>(std::max_element(shown_.begin(), shown_.end()) - shown_.begin());
}

TDetailInfoListVST::TDetailInfoListVST(QWidget* parent) : TBaseListVST(parent), model_(new TDetailInfoModel(this)) {
  setModel(model_);
  SetColumnWidths({120, 50, 95, 120});
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    const int sortColumn = model_->HeaderClicked(column);
    // Shows the column the model actually sorts by, which stays unchanged after a click on
    // Description.
    horizontalHeader()->setSortIndicator(sortColumn, model_->SortOrder());
  });
}

void TDetailInfoListVST::Fill(TSharedResults results, TFilter filter) {
  // Painting is paused while the model resets and the selection moves, so the view repaints once.
  setUpdatesEnabled(false);
  model_->SetResults(std::move(results), filter == TFilter::ErrorsOnly);
  const int row = model_->RowOfNewest();
  if (row >= 0) {
    const QModelIndex index = model_->index(row, 0);
    // Selects the row of the newest result in any sort order, and scrolls it into view.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
  }
  setUpdatesEnabled(true);
}

QString TDetailInfoListVST::RowText(int row) const {
  // The copied line joins time, status, time taken and description with single spaces; the
  // description is copied as stored, not simplified.
  const TstatusInfo& r = model_->ResultAt(row);
  return ToQ(DateTimeToStr(r.Time)) + QLatin1Char(' ') + TDetailInfoModel::StatusText(r.Status) + QLatin1Char(' ') +
         QString::number(r.TimeTaken) + QLatin1Char(' ') + ToQ(r.Description);
}
