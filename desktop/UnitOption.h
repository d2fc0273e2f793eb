#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
template <typename T>
class QFutureWatcher;

// The outcome of a test mail, handed from the sending thread to the dialog.
struct TTestMailResult {
  bool Sent = false;
  std::string Error;
};

// The options dialog: SMTP server, proxy, regular report mail, internet
// connection check and two display settings, filled from OptionStore when
// created. It only collects values: after OK the owner calls ApplyOptions
// and then renews its connection checker.
class TfrmOption : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmOption(QWidget* parent = nullptr);
  ~TfrmOption() override;

  // Writes every value to OptionStore, then the store to its file. The two
  // port texts are converted first: one that is no whole number throws
  // "'<text>' is not a valid integer value" before anything is written.
  void ApplyOptions();

  void CBSMTPAuthClick();
  void cbProxyTypeChange();
  void cbRegEmailClick();
  // The key filter of the SSL port and the two interval edits: digits and
  // backspace pass, every other typed character is dropped. Keys that type
  // nothing (arrows, Delete, shortcuts) pass.
  static bool EditProxyPortKeyPress(const QKeyEvent& event);
  void btnTestClick();
  // Sends the test mail with the values in the dialog on a pool thread; the
  // result arrives on the GUI thread, which goes on serving the program.
  void btnSendClick();
  void BtnOkClick();

  // "HTTP://" + text when the text is not empty and holds no "HTTP://" in any letter case.
  static QString NormalisedSite(const QString& text);
  static void NormaliseSite(QLineEdit* edit);

  QTabWidget* PageControl1;
  QWidget *TabSheet1, *TabSheet2, *TabSheet5, *TabSheet4;
  QPushButton *BBtnOk, *BBtnCancel;

  QLineEdit *EditSMTPServer, *EditMailAdd;
  QCheckBox* CBSMTPAuth;
  QLabel *Label2, *Label3;
  QLineEdit *EditSMTPUser, *EditSMTPPass;
  QCheckBox* cbSSL;
  QLineEdit* EditSSLPort;
  QPushButton* btnTest;
  QFrame* Panel1;
  QLineEdit* EditRecei;
  QPushButton* btnSend;

  QComboBox* cbProxyType;
  QLabel *Label9, *Label14, *lblProxyUser, *Label15;
  QLineEdit *EditProxyAdd, *EditProxyPort, *EditProxyUser, *EditProxyPass;

  QCheckBox* cbRegEmail;
  QLabel *Label17, *Label18, *Label19, *Label20;
  QLineEdit *EditRegEmailTo, *EditRegEmailSubject;
  // The interval edits carry their own spin buttons.
  QSpinBox* EditRegMailInterval;

  QGroupBox* GroupBox3;
  QLineEdit *EditSite1, *EditSite2;
  QSpinBox* EditConnectionCheckInterval;
  QCheckBox* CBStopM;
  QCheckBox *cbMinimize, *cbFailureDetail;

 private:
  void CreatePages();
  QWidget* CreateSmtpPage();
  QWidget* CreateProxyPage();
  QWidget* CreateRegularMailPage();
  QWidget* CreateOtherPage();
  void FormCreate();
  void TestMailSent();

  QFutureWatcher<TTestMailResult>* sendWatcher_;
};
