#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The form fields an HTTP item sends with POST, one "PostName=PostData" per line.
class TfrmPostSetting : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPostSetting(QWidget* parent = nullptr);

  QPlainTextEdit* MemoPostData;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};
