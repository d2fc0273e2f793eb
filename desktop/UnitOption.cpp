/*
 * Implements the options dialog. It builds four tab pages of settings widgets, fills them from
 * OptionStore() in FormCreate and writes them back in ApplyOptions. The constructor's order
 * matters: the page builders create the widgets that CreatePages filters and that FormCreate
 * fills. Checkbox and combo handlers enable the widgets that depend on them, and FormCreate calls
 * those handlers itself after loading. A test mail goes out on a QtConcurrent pool thread with
 * copied settings, and its result returns to the GUI thread through a QFutureWatcher. ApplyOptions
 * parses both port fields before writing anything, so a non-integer port throws with the store
 * untouched.
 */
#include "UnitOption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

#include "ItemText.h"
#include "MessageBoxes.h"
#include "TextUtils.h"
#include "UnitPublicFunctions.h"
#include "UnitSendMailThread.h"

namespace {

// Drops the typed characters that EditProxyPortKeyPress refuses.
class TDigitKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning true swallows the key press. Every other event, and any key that
  // EditProxyPortKeyPress accepts, goes on to normal handling.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && !TfrmOption::EditProxyPortKeyPress(*static_cast<QKeyEvent*>(event)))
      return true;
    return QObject::eventFilter(watched, event);
  }
};

// Any value given to setValue is clamped to 1..999, so a stored 0 shows as 1 and a stored 1500 as
// 999.
QSpinBox* NewIntervalEdit() {
  auto* spin = new QSpinBox;
  spin->setRange(1, 999);
  spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  return spin;
}

QLineEdit* NewPasswordEdit() {
  auto* edit = new QLineEdit;
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

// Whether the text counts as a number is up to TryStrToInt. On failure the message quotes the
// text, e.g. "25a" gives "'25a' is not a valid integer value".
int32_t PortFromText(const QString& text) {
  int32_t value = 0;
  const std::string bytes = FromQ(text);
  if (!TryStrToInt(bytes, value)) throw std::runtime_error("'" + bytes + "' is not a valid integer value");
  return value;
}

void SetEnabled(std::initializer_list<QWidget*> widgets, bool enabled) {
  for (QWidget* w : widgets) w->setEnabled(enabled);
}

}  // namespace

TfrmOption::TfrmOption(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("选项"));
  // The watcher is a child of the dialog, and its finished signal is delivered to TestMailSent on
  // the dialog's thread.
  sendWatcher_ = new QFutureWatcher<TTestMailResult>(this);
  connect(sendWatcher_, &QFutureWatcherBase::finished, this, &TfrmOption::TestMailSent);
  // Pages come first because FormCreate writes into the widgets they create.
  CreatePages();
  FormCreate();
}

// A test mail still on its way finishes on its pool thread; its result has
// nobody to go to.
TfrmOption::~TfrmOption() = default;

void TfrmOption::CreatePages() {
  PageControl1 = new QTabWidget;
  TabSheet1 = CreateSmtpPage();
  TabSheet2 = CreateProxyPage();
  TabSheet5 = CreateRegularMailPage();
  TabSheet4 = CreateOtherPage();
  PageControl1->addTab(TabSheet1, QStringLiteral("SMTP 设置"));
  PageControl1->addTab(TabSheet2, QStringLiteral("代理服务器"));
  PageControl1->addTab(TabSheet5, QStringLiteral("定期报告邮件"));
  PageControl1->addTab(TabSheet4, QStringLiteral("其他设置"));
  PageControl1->setCurrentIndex(0);

  BBtnOk = new QPushButton(QStringLiteral("保存"));
  BBtnOk->setDefault(true);
  BBtnCancel = new QPushButton(QStringLiteral("取消"));
  connect(BBtnOk, &QPushButton::clicked, this, &TfrmOption::BtnOkClick);
  connect(BBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BBtnOk);
  buttons->addWidget(BBtnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addLayout(buttons);
  // A fixed-size constraint sizes the dialog to its layout's hint, so it grows when btnTest
  // reveals Panel1.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // One filter instance, owned by the dialog, serves all three edits. It must come after the page
  // builders, which create these widgets.
  auto* digits = new TDigitKeyFilter(this);
  for (QWidget* edit : std::initializer_list<QWidget*>{EditSSLPort, EditRegMailInterval, EditConnectionCheckInterval})
    edit->installEventFilter(digits);
}

QWidget* TfrmOption::CreateSmtpPage() {
  auto* page = new QWidget;
  EditSMTPServer = new QLineEdit;
  EditMailAdd = new QLineEdit;
  CBSMTPAuth = new QCheckBox(QStringLiteral("SMTP 服务器需要身份验证"));
  Label2 = new QLabel(QStringLiteral("用户名:"));
  EditSMTPUser = new QLineEdit;
  Label3 = new QLabel(QStringLiteral("密码:"));
  EditSMTPPass = NewPasswordEdit();
  cbSSL = new QCheckBox(QStringLiteral("使用 SSL/TLS 安全连接"));
  EditSSLPort = new QLineEdit;
  EditSSLPort->setMaximumWidth(80);
  btnTest = new QPushButton(QStringLiteral("发送测试邮件..."));
  connect(CBSMTPAuth, &QCheckBox::toggled, this, &TfrmOption::CBSMTPAuthClick);
  connect(btnTest, &QPushButton::clicked, this, &TfrmOption::btnTestClick);

  // Panel1 holds the recipient field and the Send button. It stays hidden until btnTestClick shows
  // it.
  Panel1 = new QFrame;
  Panel1->setFrameShape(QFrame::StyledPanel);
  EditRecei = new QLineEdit;
  btnSend = new QPushButton(QStringLiteral("Send"));
  connect(btnSend, &QPushButton::clicked, this, &TfrmOption::btnSendClick);
  auto* panel = new QHBoxLayout(Panel1);
  panel->addWidget(new QLabel(QStringLiteral("收件人 (多个地址以逗号分隔):")));
  panel->addWidget(EditRecei, 1);
  panel->addWidget(btnSend);
  Panel1->hide();

  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(new QLabel(QStringLiteral("SMTP 服务器:")), row, 0);
  // The post-increment leaves the label and its edit on the same row, then moves to the next row.
  // Edits span columns 1 and 2, and column 2 takes the stretch.
  grid->addWidget(EditSMTPServer, row++, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("发件人地址:")), row, 0);
  grid->addWidget(EditMailAdd, row++, 1, 1, 2);
  grid->addWidget(CBSMTPAuth, row++, 0, 1, 3);
  grid->addWidget(Label2, row, 0);
  grid->addWidget(EditSMTPUser, row++, 1, 1, 2);
  grid->addWidget(Label3, row, 0);
  grid->addWidget(EditSMTPPass, row++, 1, 1, 2);
  grid->addWidget(cbSSL, row++, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("SMTP 端口:")), row, 0);
  grid->addWidget(EditSSLPort, row++, 1);
  grid->setColumnStretch(2, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(grid);
  auto* test = new QHBoxLayout;
  test->addWidget(btnTest);
  test->addStretch(1);
  layout->addLayout(test);
  layout->addWidget(Panel1);
  layout->addStretch(1);
  return page;
}

QWidget* TfrmOption::CreateProxyPage() {
  auto* page = new QWidget;
  cbProxyType = new QComboBox;
  // The combo index is what gets stored as ProxyType and read back in FormCreate, so the entry
  // order fixes the meaning of stored values. Index 0 disables the proxy fields.
  cbProxyType->addItems({QStringLiteral("No Proxy"), QStringLiteral("Socks4 Proxy"), QStringLiteral("Socks4A Proxy"),
                         QStringLiteral("Socks5 Proxy"), QStringLiteral("HTTP Proxy")});
  Label9 = new QLabel(QStringLiteral("代理服务器:"));
  EditProxyAdd = new QLineEdit;
  Label14 = new QLabel(QStringLiteral("端口:"));
  EditProxyPort = new QLineEdit;
  EditProxyPort->setMaximumWidth(80);
  lblProxyUser = new QLabel(QStringLiteral("用户名:"));
  EditProxyUser = new QLineEdit;
  Label15 = new QLabel(QStringLiteral("密码:"));
  EditProxyPass = NewPasswordEdit();
  // This signal fires only when the index actually changes, so loading index 0 would not trigger
  // it. That is why FormCreate calls cbProxyTypeChange itself.
  connect(cbProxyType, &QComboBox::currentIndexChanged, this, &TfrmOption::cbProxyTypeChange);

  auto* grid = new QGridLayout(page);
  int row = 0;
  grid->addWidget(new QLabel(QStringLiteral("代理类型:")), row, 0);
  grid->addWidget(cbProxyType, row++, 1);
  grid->addWidget(Label9, row, 0);
  grid->addWidget(EditProxyAdd, row++, 1, 1, 2);
  grid->addWidget(Label14, row, 0);
  grid->addWidget(EditProxyPort, row++, 1);
  grid->addWidget(lblProxyUser, row, 0);
  grid->addWidget(EditProxyUser, row++, 1, 1, 2);
  grid->addWidget(Label15, row, 0);
  grid->addWidget(EditProxyPass, row++, 1, 1, 2);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(row, 1);
  return page;
}

QWidget* TfrmOption::CreateRegularMailPage() {
  auto* page = new QWidget;
  cbRegEmail = new QCheckBox(QStringLiteral("定期发送报告邮件, 确认监测程序仍在运行"));
  Label20 = new QLabel(QStringLiteral("收件人:"));
  EditRegEmailTo = new QLineEdit;
  Label19 = new QLabel(QStringLiteral("主题:"));
  EditRegEmailSubject = new QLineEdit;
  Label17 = new QLabel(QStringLiteral("发送间隔:"));
  EditRegMailInterval = NewIntervalEdit();
  Label18 = new QLabel(QStringLiteral("分钟"));
  // toggled fires only on a change, so FormCreate calls cbRegEmailClick directly after loading the
  // checkbox.
  connect(cbRegEmail, &QCheckBox::toggled, this, &TfrmOption::cbRegEmailClick);

  auto* grid = new QGridLayout(page);
  int row = 0;
  grid->addWidget(cbRegEmail, row++, 0, 1, 4);
  grid->addWidget(Label20, row, 0);
  grid->addWidget(EditRegEmailTo, row++, 1, 1, 3);
  grid->addWidget(Label19, row, 0);
  grid->addWidget(EditRegEmailSubject, row++, 1, 1, 3);
  grid->addWidget(Label17, row, 0);
  grid->addWidget(EditRegMailInterval, row, 1);
  grid->addWidget(Label18, row++, 2);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(row, 1);
  return page;
}

QWidget* TfrmOption::CreateOtherPage() {
  auto* page = new QWidget;
  GroupBox3 = new QGroupBox(QStringLiteral("检查本机的互联网连接"));
  EditSite1 = new QLineEdit;
  EditSite2 = new QLineEdit;
  EditConnectionCheckInterval = NewIntervalEdit();
  CBStopM = new QCheckBox(QStringLiteral("两个参考网站都无法访问时暂停所有监测"));
  auto* grid = new QGridLayout(GroupBox3);
  int row = 0;
  grid->addWidget(new QLabel(QStringLiteral("参考网站 1:")), row, 0);
  grid->addWidget(EditSite1, row++, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("参考网站 2:")), row, 0);
  grid->addWidget(EditSite2, row++, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("检查间隔:")), row, 0);
  grid->addWidget(EditConnectionCheckInterval, row, 1);
  // The connection checker counts this interval in seconds.
  grid->addWidget(new QLabel(QStringLiteral("秒")), row++, 2);
  grid->addWidget(CBStopM, row++, 0, 1, 4);
  grid->setColumnStretch(3, 1);

  cbMinimize = new QCheckBox(QStringLiteral("关闭主窗口时隐藏到通知区域, 继续监测"));
  cbFailureDetail = new QCheckBox(QStringLiteral("HTML 报告中列出失败详情"));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(GroupBox3);
  layout->addWidget(cbMinimize);
  layout->addWidget(cbFailureDetail);
  layout->addStretch(1);
  return page;
}

void TfrmOption::FormCreate() {
  TMemIniFile& o = OptionStore();
  EditSMTPServer->setText(ToQ(o.ReadString(Opt::SMTP, "Server", "")));
  EditMailAdd->setText(ToQ(o.ReadString(Opt::SMTP, "MailAddress", "")));
  CBSMTPAuth->setChecked(o.ReadBool(Opt::SMTP, "Authed", false));
  // Called directly because setChecked(false) on an unchecked box emits no toggled signal, and the
  // user fields would keep their default enabled state.
  CBSMTPAuthClick();
  EditSMTPUser->setText(ToQ(o.ReadString(Opt::SMTP, "User", "")));
  // The passwords go through ReadProtectedString here and WriteProtectedString in ApplyOptions,
  // never through the plain string calls.
  EditSMTPPass->setText(ToQ(ReadProtectedString(o, Opt::SMTP, "Pass")));
  cbSSL->setChecked(o.ReadBool(Opt::SMTP, "SSL", false));
  EditSSLPort->setText(QString::number(o.ReadInteger(Opt::SMTP, "SSLPort", Opt::DefaultSSLPort)));

  const int proxyType = o.ReadInteger(Opt::Proxy, "ProxyType", 0);
  // A stored type outside the combo's range falls back to 0. With five entries, a stored 7 or -1
  // shows "No Proxy".
  cbProxyType->setCurrentIndex(proxyType >= 0 && proxyType < cbProxyType->count() ? proxyType : 0);
  EditProxyAdd->setText(ToQ(o.ReadString(Opt::Proxy, "ProxyServer", "")));
  // The port is read as a string, so a missing key leaves the field empty, although ApplyOptions
  // stores it as an integer.
  EditProxyPort->setText(ToQ(o.ReadString(Opt::Proxy, "ProxyPort", "")));
  EditProxyUser->setText(ToQ(o.ReadString(Opt::Proxy, "ProxyUser", "")));
  EditProxyPass->setText(ToQ(ReadProtectedString(o, Opt::Proxy, "ProxyPass")));

  cbRegEmail->setChecked(o.ReadBool(Opt::RegEmail, "SendRegEmail", false));
  EditRegEmailTo->setText(ToQ(o.ReadString(Opt::RegEmail, "SendTo", "")));
  EditRegEmailSubject->setText(ToQ(o.ReadString(Opt::RegEmail, "Subject", "")));
  EditRegMailInterval->setValue(o.ReadInteger(Opt::RegEmail, "Interval", Opt::DefaultRegEmailInterval));

  EditSite1->setText(ToQ(o.ReadString(Opt::LocalNet, "No1", "")));
  EditSite2->setText(ToQ(o.ReadString(Opt::LocalNet, "No2", "")));
  EditConnectionCheckInterval->setValue(o.ReadInteger(Opt::LocalNet, "Interval", Opt::DefaultLocalNetInterval));
  CBStopM->setChecked(o.ReadBool(Opt::LocalNet, "Stop", false));
  cbMinimize->setChecked(o.ReadBool(Opt::Layout, "Tray", false));
  cbFailureDetail->setChecked(o.ReadBool(Opt::Report, "FailureDetail", false));

  // Run after every field is loaded so the enabled state matches the loaded proxy type and
  // report-mail checkbox.
  cbProxyTypeChange();
  cbRegEmailClick();
}

void TfrmOption::CBSMTPAuthClick() {
  SetEnabled({EditSMTPUser, EditSMTPPass, Label2, Label3}, CBSMTPAuth->isChecked());
}

void TfrmOption::cbProxyTypeChange() {
  SetEnabled({EditProxyAdd, EditProxyPort, EditProxyUser, EditProxyPass, Label9, Label14, lblProxyUser, Label15},
             cbProxyType->currentIndex() != 0);
}

void TfrmOption::cbRegEmailClick() {
  SetEnabled({EditRegEmailTo, EditRegEmailSubject, EditRegMailInterval, Label17, Label18, Label19, Label20},
             cbRegEmail->isChecked());
}

// Returns whether the key may reach the edit. Backspace passes. So does any key whose text is
// empty or starts with a non-printable character, such as arrows, Delete, Enter or Ctrl
// combinations. Printable text passes only if every character is 0 to 9, so "7" passes and "a" or
// "-" is refused.
bool TfrmOption::EditProxyPortKeyPress(const QKeyEvent& event) {
  if (event.key() == Qt::Key_Backspace) return true;
  const QString typed = event.text();
  if (typed.isEmpty() || !typed.front().isPrint()) return true;
  for (QChar c : typed)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// This only reveals the recipient panel; btnSendClick does the sending.
void TfrmOption::btnTestClick() {
  Panel1->setVisible(true);
  EditRecei->setFocus();
}

void TfrmOption::btnSendClick() {
  // The settings come from the current fields, not from the store, so unsaved values can be
  // tested.
  TMailConfig settings;
  settings.Server = FromQ(EditSMTPServer->text());
  settings.SSL = cbSSL->isChecked();
  settings.Authed = CBSMTPAuth->isChecked();
  settings.User = FromQ(EditSMTPUser->text());
  settings.Pass = FromQ(EditSMTPPass->text());
  settings.MailAddress = FromQ(EditMailAdd->text());
  try {
    // A bad port warns and returns before the button is disabled, so no send is started.
    settings.SSLPort = PortFromText(EditSSLPort->text());
  } catch (const std::exception& e) {
    ShowWarning(this, ToQ(e.what()));
    return;
  }
  const std::string recipients = FromQ(EditRecei->text());

  // Disabling Send keeps a second send from replacing the watcher's future while one is running.
  // TestMailSent re-enables it.
  btnSend->setText(QStringLiteral("Sending..."));
  btnSend->setEnabled(false);
  // The lambda captures copies of the settings and recipients, so the pool thread touches no
  // widgets. Any std::exception from SendTestMail becomes result.Error, so the watcher always
  // yields a result.
  sendWatcher_->setFuture(QtConcurrent::run([settings, recipients] {
    TTestMailResult result;
    try {
      SendTestMail(settings, recipients);
      result.Sent = true;
    } catch (const std::exception& e) {
      result.Error = e.what();
    }
    return result;
  }));
}

void TfrmOption::TestMailSent() {
  // finished has already fired, so result() returns at once without blocking the GUI thread.
  const TTestMailResult result = sendWatcher_->result();
  if (result.Sent)
    ShowInformation(this, QStringLiteral("Test email sent. Please check your mailbox."));
  else
    ShowWarning(this, ToQ(result.Error));
  btnSend->setText(QStringLiteral("Send"));
  btnSend->setEnabled(true);
}

QString TfrmOption::NormalisedSite(const QString& text) {
  if (text.isEmpty() || UpperAscii(FromQ(text)).find("HTTP://") != std::string::npos) return text;
  return QStringLiteral("HTTP://") + text;
}

void TfrmOption::NormaliseSite(QLineEdit* edit) { edit->setText(NormalisedSite(edit->text())); }

void TfrmOption::BtnOkClick() {
  // The sites are normalised in the edits before accept, so ApplyOptions writes the prefixed form.
  NormaliseSite(EditSite1);
  NormaliseSite(EditSite2);
  accept();
}

void TfrmOption::ApplyOptions() {
  // Both ports are parsed before the first write, so a throw here leaves the store as it was.
  const int32_t sslPort = PortFromText(EditSSLPort->text());
  const bool hasProxyPort = !EditProxyPort->text().isEmpty();
  const int32_t proxyPort = hasProxyPort ? PortFromText(EditProxyPort->text()) : 0;

  TMemIniFile& o = OptionStore();
  o.WriteString(Opt::SMTP, "Server", FromQ(EditSMTPServer->text()));
  o.WriteBool(Opt::SMTP, "Authed", CBSMTPAuth->isChecked());
  o.WriteString(Opt::SMTP, "User", FromQ(EditSMTPUser->text()));
  WriteProtectedString(o, Opt::SMTP, "Pass", FromQ(EditSMTPPass->text()));
  o.WriteString(Opt::SMTP, "MailAddress", FromQ(EditMailAdd->text()));
  o.WriteBool(Opt::SMTP, "SSL", cbSSL->isChecked());
  o.WriteInteger(Opt::SMTP, "SSLPort", sslPort);

  o.WriteInteger(Opt::Proxy, "ProxyType", cbProxyType->currentIndex());
  o.WriteString(Opt::Proxy, "ProxyServer", FromQ(EditProxyAdd->text()));
  // An empty proxy port writes nothing and leaves any previously stored port in place.
  if (hasProxyPort) o.WriteInteger(Opt::Proxy, "ProxyPort", proxyPort);
  o.WriteString(Opt::Proxy, "ProxyUser", FromQ(EditProxyUser->text()));
  WriteProtectedString(o, Opt::Proxy, "ProxyPass", FromQ(EditProxyPass->text()));

  o.WriteBool(Opt::RegEmail, "SendRegEmail", cbRegEmail->isChecked());
  o.WriteString(Opt::RegEmail, "SendTo", FromQ(EditRegEmailTo->text()));
  o.WriteString(Opt::RegEmail, "Subject", FromQ(EditRegEmailSubject->text()));
  o.WriteInteger(Opt::RegEmail, "Interval", EditRegMailInterval->value());

  o.WriteString(Opt::LocalNet, "No1", FromQ(EditSite1->text()));
  o.WriteString(Opt::LocalNet, "No2", FromQ(EditSite2->text()));
  o.WriteBool(Opt::LocalNet, "Stop", CBStopM->isChecked());
  o.WriteInteger(Opt::LocalNet, "Interval", EditConnectionCheckInterval->value());

  o.WriteBool(Opt::Report, "FailureDetail", cbFailureDetail->isChecked());
  o.WriteBool(Opt::Layout, "Tray", cbMinimize->isChecked());
  // UpdateFile comes once, after every value has been written to the store.
  o.UpdateFile();
}
