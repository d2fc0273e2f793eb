#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The keyword tests of an HTTP item: a keyword the page should contain and
// one it should not contain.
class TfrmContentCheckSetting : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmContentCheckSetting(QWidget* parent = nullptr);

  QCheckBox* cbContain;
  QLineEdit* EditContain;
  QCheckBox* CBNotContain;
  QLineEdit* EditNotContain;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private:
  void cbContainClick();
  void CBNotContainClick();
};
