#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Builds an ODBC connection string: a configured data source or an
// installed driver, with server, port, database, user, password and any
// further attributes. The installed drivers and data sources come from the
// driver manager.
class TfrmConnStringBuilder : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmConnStringBuilder(QWidget* parent = nullptr);

  // The string the dialog's fields make.
  std::string ConnectionString() const;

  QRadioButton* rbDataSource;
  QComboBox* cbDataSource;
  QRadioButton* rbDriver;
  QComboBox* cbDriver;
  QLineEdit* EditServer;
  QLineEdit* EditPort;
  QLineEdit* EditDatabase;
  QPushButton* btnBrowseDatabase;
  QLineEdit* EditUser;
  QLineEdit* EditPassword;
  QLineEdit* EditExtra;
  QLabel* LabelPreview;
  QPushButton* btnTest;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private:
  void UpdatePreview();
  void TestClick();
};
