#pragma once

#include <QDialog>

class QLineEdit;
class QObject;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// Edits one mail template's name, subject and body, and offers the template
// variables for insertion into the subject or the body.
class TfrmNewTemplate : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmNewTemplate(QWidget* parent = nullptr);

  void FillVariables();
  // Inserts the focused variable at the caret of the subject (sender's tag
  // 0) or the body (tag 1), through the clipboard, which keeps it.
  void btnAddToSubjectClick(QObject* sender);
  void btnOKClick();

  QLineEdit* EditTemplateName;
  QLineEdit* EditSubject;
  QPlainTextEdit* MemoBody;
  QTreeWidget* VSTVariableList;
  QPushButton *btnAddToSubject, *btnAddToBody;
  QPushButton *btnOK, *btnCancel;
};
