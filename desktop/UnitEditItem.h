#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "DateTimeText.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TbaseMonitorItem;

// The modal dialog in which an item is created or changed: the settings of
// its service type on a page of their own, and the alert, recovery and
// other settings every item has. The dialog never changes an item; the main
// window builds a new item from it (BuildItem).
//
// Every number box is a spin box whose value stays in its range; the port
// boxes are plain text boxes read as decimal numbers.
class TfrmEditItem : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmEditItem(QWidget* parent = nullptr);

  void SetServiceType(uint8_t type);
  void FillTemplateLists();
  void NormaliseUrl();
  // Record type index of the chosen query type (0 A ... 8 TXT), -1 for none.
  int QueryTypeFromList() const;
  void ShowQueryType(int recordTypeIndex);

  // Fills the dialog from an item and marks it as editing that item.
  void ShowItem(TbaseMonitorItem& item);
  // A new item of ServiceType with every field from the dialog. Throws
  // std::runtime_error when a value cannot be used (a block-out time that is
  // no time of day, a type that is not available).
  TbaseMonitorItem* BuildItem() const;
  // The item name as it is used: without blanks and control characters at
  // its ends, since the item file cannot keep them.
  std::string ItemName() const;

  // Asked by OK: is the name taken by some item (letter case ignored)?
  std::function<bool(const std::string&)> ItemNameExists;
  // Opens the template list dialog; the lists are filled again afterwards.
  std::function<void(QWidget*)> ShowTemplateEditor;

  uint8_t ServiceType = 0;
  TDateTime CreateTime = 0;
  bool EditMode = false;
  std::string PreviousName;

  QLineEdit* EditName;
  QSpinBox* udInterval;
  QTabWidget* pcAdvanced;
  QCheckBox* cbAutoStart;
  QPushButton* BBtnOk;
  QPushButton* bbtnCancel;

  QWidget* tsHttpDetail;
  QLineEdit* EditHost;
  QComboBox* CBCheckType;
  QPushButton* btnPostSetting;
  QPlainTextEdit* MemoPostData;
  QCheckBox* CBHandleRedir;
  QSpinBox* udConnectTimeout;
  QSpinBox* udReadTimeout;
  QCheckBox* CBAuth;
  QPushButton* btnAuthRequire;
  QLineEdit* EditAuthUser;
  QLineEdit* EditAuthPass;
  QLineEdit* EditUserAgent;
  QPushButton* btnKeyworkSetting;
  QCheckBox* cbContain;
  QLineEdit* EditContain;
  QCheckBox* CBNotContain;
  QLineEdit* EditNotContain;

  QWidget* tsFtpDetail;
  QLineEdit* Edit_ftpHost;
  QLineEdit* Edit_ftpPort;
  QSpinBox* ud_ftpConnectTimeout;
  QSpinBox* ud_ftpReadTimeout;
  QCheckBox* cbFtpLogin;
  QLineEdit* Edit_ftpUser;
  QLineEdit* Edit_ftpPass;

  QWidget* tsSMTPDetail;
  QLineEdit* Edit_SMTPHost;
  QLineEdit* Edit_SMTPPort;
  QSpinBox* ud_SMTPConnectTimeout;
  QSpinBox* ud_SMTPReadTimeout;
  QCheckBox* cbSMTPLogin;
  QLineEdit* Edit_SMTPUser;
  QLineEdit* Edit_SMTPPass;

  QWidget* tsPop3Detail;
  QLineEdit* Edit_Pop3Host;
  QLineEdit* Edit_pop3Port;
  QSpinBox* ud_Pop3ConnectTimeout;
  QSpinBox* ud_Pop3ReadTimeout;
  QCheckBox* cbPop3Login;
  QLineEdit* Edit_pop3User;
  QLineEdit* Edit_pop3Pass;

  QWidget* tsPingDetail;
  QLineEdit* Edit_pingHost;
  QSpinBox* ud_PingReceiveTimeout;

  QWidget* tsDNSDetail;
  QLineEdit* Edit_DNSServer;
  QLineEdit* Edit_DNSDomain;
  QComboBox* cbDNSQueryType;
  QSpinBox* ud_DnsTimeout;
  QLineEdit* Edit_DNSKeywords;

  QWidget* tsDBDetail;
  QPlainTextEdit* MemoConnStr;
  QPushButton* btnBuildConnString;
  QPlainTextEdit* MemoSqlStr;
  QLineEdit* Edit_QueryKeyword;

  QWidget* tsAlert;
  QSpinBox* udFailedTimes;
  QCheckBox* CBMailAlert;
  QPlainTextEdit* EditMailAdd;
  QComboBox* cbMailTemplate;
  QPushButton* btnTemplateSetting;
  QCheckBox* CBPlaySound;
  QLineEdit* EditSoundPath;
  QPushButton* BtnSound;
  QPushButton* BtnSndTest;
  QCheckBox* CBRunProgram;
  QLineEdit* EditExePath;
  QPushButton* BtnProgram;
  QPushButton* BtnPrgTest;
  QCheckBox* CBBaloonInfo;

  QWidget* tsAlertRecover;
  QCheckBox* CBResetReminder;
  QCheckBox* CBMailAlertR;
  QPlainTextEdit* EditMailAddR;
  QComboBox* cbMailTemplateR;
  QPushButton* btnTemplateSetting2;
  QCheckBox* CBPlaySoundR;
  QLineEdit* EditSoundPathR;
  QPushButton* BtnSoundR;
  QPushButton* BtnSndTestR;
  QCheckBox* CBRunProgramR;
  QLineEdit* EditExePathR;
  QPushButton* BtnProgramR;
  QPushButton* BtnPrgTestR;
  QCheckBox* CBBaloonInfoR;

  QWidget* tsOther;
  QCheckBox* cbThroughProxy;
  QCheckBox* CBBlock;
  QLabel* LabelBlockFrom;
  QLineEdit* EditBlockStart;
  QLabel* LabelBlockTo;
  QLineEdit* EditBlockEnd;
  QSpinBox* udMaxRecordListed;

  void btnOKClick();
  void CBCheckTypeChange();
  void CBAuthClick();
  void CBBlockClick();
  void CBMailAlertClick();
  void CBMailAlertRClick();
  void CBPlaySoundClick();
  void CBPlaySoundRClick();
  void CBRunProgramClick();
  void CBRunProgramRClick();
  void BtnSoundClick(int tag);
  void BtnProgramClick(int tag);
  void BtnSndTestClick();
  void BtnSndTestRClick();
  void BtnPrgTestClick();
  void BtnPrgTestRClick();
  void btnTemplateSettingClick();
  void btnPostSettingClick();
  void btnAuthRequireClick();
  void btnKeyworkSettingClick();
  void btnBuildConnStringClick();

 protected:
  // EditTimeoutKeyPress: the number and port boxes take digits and
  // backspace only (pasted text is not filtered).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct AlertControls;
  // The FTP, SMTP and POP3 pages share one layout.
  struct ServerControls {
    QLineEdit* Host = nullptr;
    QLineEdit* Port = nullptr;
    QSpinBox* ConnectTimeout = nullptr;
    QSpinBox* ReadTimeout = nullptr;
    QCheckBox* Login = nullptr;
    QLineEdit* User = nullptr;
    QLineEdit* Pass = nullptr;
    int32_t DefaultPort = 0;
  };
  QWidget* CreateHttpPage();
  QWidget* CreateServerPage(const QString& serverCaption, const QString& loginCaption, int32_t defaultPort,
                            ServerControls& c);
  const ServerControls* ServerPage(uint8_t serviceType) const;
  QWidget* CreatePingPage();
  QWidget* CreateDnsPage();
  QWidget* CreateDbPage();
  QWidget* CreateAlertPage(bool recovery, AlertControls& c);
  QWidget* CreateOtherPage();
  QSpinBox* NumberBox(int min, int max, int preset);
  QLineEdit* PortBox(const QString& preset);
  void Report(QWidget* focus, const QString& text);

  ServerControls servers_[3];
};
