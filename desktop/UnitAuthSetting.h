#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The user name and password of an HTTP item's Basic authentication.
class TfrmAuthSetting : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAuthSetting(QWidget* parent = nullptr);

  QLineEdit* EditAuthUser;
  QLineEdit* EditAuthPass;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};
