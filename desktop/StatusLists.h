#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <array>
#include <cstdint>
#include <vector>

#include "ResultSource.h"

class QAction;

// Common look and behaviour of the status panel's lists: 20-pixel rows and
// header, grid lines, several whole rows selectable, resizable columns, a
// sort glyph, and "&Copy" / "Select &All" on a pop-up menu and on Ctrl+C /
// Ctrl+A.
class TBaseListVST : public QTableView {
  Q_OBJECT
 public:
  explicit TBaseListVST(QWidget* parent = nullptr);

  // The selected rows as text, one line each ended by CR LF, in the list's order.
  QString SelectionText() const;
  // Copies SelectionText to the clipboard.
  void CopySelection();

  QAction* CopyAction() const { return copyAction_; }
  QAction* SelectAllAction() const { return selectAllAction_; }

 protected:
  // The copy text of one row of the list's model.
  virtual QString RowText(int row) const = 0;
  void SetColumnWidths(const std::vector<int>& widths);

 private:
  QAction* copyAction_;
  QAction* selectAllAction_;
};

// The nine rows of the statistics list: label and value.
class TStatisticListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int RowCount = 9;
  explicit TStatisticListModel(QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void SetValues(const std::array<QString, RowCount>& values);
  const QString& Label(int row) const;
  const QString& Value(int row) const { return values_[static_cast<size_t>(row)]; }

 private:
  std::array<QString, RowCount> values_;
};

class TStatisticListVST : public TBaseListVST {
  Q_OBJECT
 public:
  explicit TStatisticListVST(QWidget* parent = nullptr);
  // Fills the values; all empty when the item never ran (StartTime 0).
  void Fill(const TItemStatistics& stats);
  TStatisticListModel* Model() const { return model_; }

 protected:
  QString RowText(int row) const override;

 private:
  TStatisticListModel* model_;
};

// Check results with their own sort: a header click reverses the direction
// and sorts by that column; "Description" only reverses the direction.
class TDetailInfoModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { ColTime, ColStatus, ColTimeTaken, ColDescription, ColumnCount };
  explicit TDetailInfoModel(QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Shows the results, all or only the failures; the rows keep the current sort.
  void SetResults(TSharedResults results, bool errorsOnly);
  // Applies a header click; returns the sort column (-1 for none).
  int HeaderClicked(int column);
  int SortColumn() const { return sortColumn_; }
  Qt::SortOrder SortOrder() const { return order_; }
  // The result shown in a row, and the row of the newest result.
  TstatusInfo ResultAt(int row) const { return results_->At(Index(row)); }
  int RowOfNewest() const;
  static QString StatusText(uint8_t status);

 private:
  void ApplySort();
  size_t Index(int row) const { return shown_[static_cast<size_t>(row)]; }

  TSharedResults results_;
  // Display order: indexes into *results_. Four bytes each, since a list
  // may show every result of a long log.
  std::vector<uint32_t> shown_;
  int sortColumn_ = -1;
  Qt::SortOrder order_ = Qt::DescendingOrder;
};

class TDetailInfoListVST : public TBaseListVST {
  Q_OBJECT
 public:
  enum class TFilter { All, ErrorsOnly };
  explicit TDetailInfoListVST(QWidget* parent = nullptr);
  // Shows the results the filter lets through (oldest first), then focuses,
  // selects and scrolls to the newest.
  void Fill(TSharedResults results, TFilter filter);
  TDetailInfoModel* Model() const { return model_; }

 protected:
  QString RowText(int row) const override;

 private:
  TDetailInfoModel* model_;
};
