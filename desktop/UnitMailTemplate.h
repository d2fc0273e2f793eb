#pragma once

#include <QDialog>
#include <vector>

#include "UnitTMailTemplate.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTreeWidget;

// The list of mail templates with the selected one's subject and body.
// Every change loads the template file afresh, applies itself and saves it
// at once, so running items use it from their next alert.
class TfrmMailTemplate : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMailTemplate(QWidget* parent = nullptr);

  void FillList();
  // Shows the row's subject and body; with row -1 both are cleared.
  void ShowDetail(int row);
  // Clears the selection, then focuses and selects the row (when it exists).
  void SelectAndFocusNode(int row);
  void btnNewClick();
  void btnModifyClick();
  void btnDelClick();

  int FocusedRow() const;
  // The copy of its template that each row holds, in list order.
  const std::vector<TMailTemplate>& Rows() const { return rows_; }

  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QTreeWidget* VSTMailTemplate;
  QPushButton *btnNew, *btnModify, *btnDel, *btnCancel;
  QGroupBox* GroupBox2;
  QLineEdit* EditSubject;
  QTextEdit* reBody;

 private:
  std::vector<TMailTemplate> rows_;
};
