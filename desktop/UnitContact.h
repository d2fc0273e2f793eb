#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The publisher's web site and the support and sales mail addresses.
class TfrmContact : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmContact(QWidget* parent = nullptr);

  QLabel* LinkWebSite;
  QLabel* LinkSupport;
  QLabel* LinkSales;
  QPushButton* btnOK;
};
