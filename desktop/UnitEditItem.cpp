/*
 * Implements the dialog that creates or edits one monitoring item. The constructor builds a tab
 * page for each service, two alert pages and an other-settings page, copies their controls into
 * the named members, and enables dependent controls to match their check boxes. SetServiceType
 * then shows only the page for the item's type. ShowItem loads an existing item and switches to
 * edit mode, btnOKClick validates the name and the daily stop times before accepting, and
 * BuildItem makes a new item of the chosen type from the controls. Post data, credentials and
 * keywords live in hidden widgets that sub-dialogs edit.
 */
#include "UnitEditItem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <charconv>
#include <initializer_list>
#include <memory>
#include <stdexcept>

#include "AlertSound.h"
#include "ConnStringBuilder.h"
#include "ItemText.h"
#include "LaunchProgram.h"
#include "MessageBoxes.h"
#include "TextUtils.h"
#include "UnitAuthSetting.h"
#include "UnitBaseMonitorItem.h"
#include "UnitDnsMonitorItem.h"
#include "UnitMailTemplate.h"
#include "UnitMonitorItems.h"
#include "UnitPingMonitorItem.h"
#include "UnitPostSetting.h"
#include "UnitServerMonitorItem.h"
#include "UnitTMailTemplate.h"
#include "UnitWebpageContentCheck.h"
#include "UnitdbMonitorItem.h"
#include "UnithttpMonitorItem.h"

// One alert page's controls. CreateAlertPage fills one set for the failure page and one for the
// recovery page, and the constructor copies each set into the matching named members.
struct TfrmEditItem::AlertControls {
  QCheckBox* MailAlert;
  QPlainTextEdit* MailAdd;
  QComboBox* MailTemplate;
  QPushButton* TemplateSetting;
  QCheckBox* PlaySound;
  QLineEdit* SoundPath;
  QPushButton* Sound;
  QPushButton* SndTest;
  QCheckBox* RunProgram;
  QLineEdit* ExePath;
  QPushButton* Program;
  QPushButton* PrgTest;
  QCheckBox* BaloonInfo;
};

namespace {

// Upper bound, in seconds, of every timeout spin box on the service pages.
constexpr int kTimeoutMax = 6000;

// Turns the stored CR LF text into the plain LF breaks that a QPlainTextEdit shows; LinesOf
// converts back when an item is built.
QString Lines(const std::string& crlfText) {
  return ToQ(crlfText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// A multi-line box's text with CR LF between its lines.
std::string LinesOf(const QPlainTextEdit* box) { return NormaliseLineBreaks(FromQ(box->toPlainText())); }

// The text is not trimmed; only the item name and the port boxes are trimmed before use.
std::string TextOf(const QLineEdit* box) { return FromQ(box->text()); }

// Parses the trimmed text as a base-10 int32. It returns fallback for empty text, trailing
// characters or a value out of range. For example, " 8080 " gives 8080, while "21a" or "" gives
// fallback.
int32_t PortOf(const QLineEdit* box, int32_t fallback) {
  const std::string text = Trim(TextOf(box));
  int32_t port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port, 10);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return fallback;
  return port;
}

// Matches the whole name exactly and case-sensitively. A name that is not in the list gives index
// -1, so no template is shown as chosen.
void ChooseTemplate(QComboBox* list, const std::string& name) {
  list->setCurrentIndex(list->findText(ToQ(name), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// An index of -1 (nothing chosen) yields an empty name, so an item saved without a template keeps
// none.
std::string ChosenTemplate(const QComboBox* list) {
  return list->currentIndex() < 0 ? std::string() : FromQ(list->currentText());
}

QLabel* Caption(const QString& text) { return new QLabel(text); }

// Rejects bytes below 0x20 and DEL (0x7f). Bytes of 0x80 and above pass, so non-ASCII characters
// are not refused by this check.
bool HasControlCharacter(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

TfrmEditItem::TfrmEditItem(QWidget* parent) : QDialog(parent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // btnTemplateSettingClick calls ShowTemplateEditor; this default runs the template dialog
  // modally and ignores its result.
  ShowTemplateEditor = [](QWidget* owner) {
    TfrmMailTemplate dialog(owner);
    dialog.exec();
  };

  EditName = new QLineEdit;
  // Monitoring interval of 1 to 32767 seconds, starting at 1.
  udInterval = NumberBox(1, 32767, 1);
  auto* top = new QGridLayout;
  top->addWidget(Caption(QStringLiteral("监测项目名称:")), 0, 0);
  top->addWidget(EditName, 0, 1);
  top->addWidget(Caption(QStringLiteral("监测间隔(秒):")), 1, 0);
  top->addWidget(udInterval, 1, 1, Qt::AlignLeft);
  top->setColumnStretch(1, 1);

  pcAdvanced = new QTabWidget;
  tsHttpDetail = CreateHttpPage();
  // servers_ holds FTP, SMTP and POP3 in that order. ServerPage depends on this order when it maps
  // service types 2 to 4 onto indexes 0 to 2.
  ServerControls& ftp = servers_[0];
  ServerControls& smtp = servers_[1];
  ServerControls& pop3 = servers_[2];
  tsFtpDetail = CreateServerPage(QStringLiteral("FTP 服务器:"), QStringLiteral("登录到 FTP 服务器"), 21, ftp);
  tsSMTPDetail =
      CreateServerPage(QStringLiteral("SMTP 服务器:"), QStringLiteral("登录到 SMTP 服务器 (AUTH LOGIN)"), 25, smtp);
  tsPop3Detail = CreateServerPage(QStringLiteral("POP3 服务器:"), QStringLiteral("登录到 POP3 服务器"), 110, pop3);
  // Comma expressions copy each page's controls into the per-service members that other code in
  // the dialog uses.
  Edit_ftpHost = ftp.Host, Edit_ftpPort = ftp.Port, ud_ftpConnectTimeout = ftp.ConnectTimeout,
  ud_ftpReadTimeout = ftp.ReadTimeout, cbFtpLogin = ftp.Login, Edit_ftpUser = ftp.User, Edit_ftpPass = ftp.Pass;
  Edit_SMTPHost = smtp.Host, Edit_SMTPPort = smtp.Port, ud_SMTPConnectTimeout = smtp.ConnectTimeout,
  ud_SMTPReadTimeout = smtp.ReadTimeout, cbSMTPLogin = smtp.Login, Edit_SMTPUser = smtp.User, Edit_SMTPPass = smtp.Pass;
  Edit_Pop3Host = pop3.Host, Edit_pop3Port = pop3.Port, ud_Pop3ConnectTimeout = pop3.ConnectTimeout,
  ud_Pop3ReadTimeout = pop3.ReadTimeout, cbPop3Login = pop3.Login, Edit_pop3User = pop3.User, Edit_pop3Pass = pop3.Pass;
  tsPingDetail = CreatePingPage();
  tsDNSDetail = CreateDnsPage();
  tsDBDetail = CreateDbPage();

  // Value-initialised, so every pointer stays null until CreateAlertPage fills it.
  AlertControls failure{}, recovery{};
  // Passing false builds the failure page, which creates udFailedTimes; passing true builds the
  // recovery page, which creates CBResetReminder. Both must exist before ShowItem or BuildItem
  // runs.
  tsAlert = CreateAlertPage(false, failure);
  tsAlertRecover = CreateAlertPage(true, recovery);
  CBMailAlert = failure.MailAlert, EditMailAdd = failure.MailAdd, cbMailTemplate = failure.MailTemplate,
  btnTemplateSetting = failure.TemplateSetting, CBPlaySound = failure.PlaySound, EditSoundPath = failure.SoundPath,
  BtnSound = failure.Sound, BtnSndTest = failure.SndTest, CBRunProgram = failure.RunProgram,
  EditExePath = failure.ExePath, BtnProgram = failure.Program, BtnPrgTest = failure.PrgTest,
  CBBaloonInfo = failure.BaloonInfo;
  CBMailAlertR = recovery.MailAlert, EditMailAddR = recovery.MailAdd, cbMailTemplateR = recovery.MailTemplate,
  btnTemplateSetting2 = recovery.TemplateSetting, CBPlaySoundR = recovery.PlaySound,
  EditSoundPathR = recovery.SoundPath, BtnSoundR = recovery.Sound, BtnSndTestR = recovery.SndTest,
  CBRunProgramR = recovery.RunProgram, EditExePathR = recovery.ExePath, BtnProgramR = recovery.Program,
  BtnPrgTestR = recovery.PrgTest, CBBaloonInfoR = recovery.BaloonInfo;
  tsOther = CreateOtherPage();

  // The tab order is fixed here. SetServiceType later hides every service tab but one, while the
  // two alert tabs and the other-settings tab stay visible.
  pcAdvanced->addTab(tsHttpDetail, QStringLiteral("HTTP Monitoring"));
  pcAdvanced->addTab(tsFtpDetail, QStringLiteral("FTP 监测"));
  pcAdvanced->addTab(tsSMTPDetail, QStringLiteral("SMTP 监测"));
  pcAdvanced->addTab(tsPop3Detail, QStringLiteral("POP3 监测"));
  pcAdvanced->addTab(tsPingDetail, QStringLiteral("PING 监测"));
  pcAdvanced->addTab(tsDNSDetail, QStringLiteral("DNS 监测"));
  pcAdvanced->addTab(tsDBDetail, QStringLiteral("数据库监测"));
  pcAdvanced->addTab(tsAlert, QStringLiteral("失败警报"));
  pcAdvanced->addTab(tsAlertRecover, QStringLiteral("恢复警报"));
  pcAdvanced->addTab(tsOther, QStringLiteral("其他设置"));

  cbAutoStart = new QCheckBox(QStringLiteral("程序启动后立即开始监测此项目"));
  // New items start when the program starts by default; ShowItem overwrites this with the stored
  // setting.
  cbAutoStart->setChecked(true);
  BBtnOk = new QPushButton(QStringLiteral("保存"));
  BBtnOk->setDefault(true);
  bbtnCancel = new QPushButton(QStringLiteral("取消"));
  // Save goes through btnOKClick's checks, while Cancel rejects at once.
  connect(BBtnOk, &QPushButton::clicked, this, &TfrmEditItem::btnOKClick);
  connect(bbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(cbAutoStart);
  bottom->addStretch(1);
  bottom->addWidget(BBtnOk);
  bottom->addWidget(bbtnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(pcAdvanced, 1);
  layout->addLayout(bottom);

  // Every dependent control follows its check box from the start.
  CBCheckTypeChange();
  // Each of these handlers reads its check box and enables or disables the dependent controls, so
  // the starting checked state decides which controls begin enabled.
  CBAuthClick();
  CBBlockClick();
  CBMailAlertClick();
  CBMailAlertRClick();
  CBPlaySoundClick();
  CBPlaySoundRClick();
  CBRunProgramClick();
  CBRunProgramRClick();

  // Loads the stored template names into both lists and leaves both with no choice.
  FillTemplateLists();
  // The dialog starts as an HTTP item; ShowItem switches to an existing item's type.
  SetServiceType(0);
  resize(520, 470);
}

// Spin box with the given range and start value, limited to 80 to 120 pixels wide. This dialog's
// event filter drops typed non-digit characters in it.
QSpinBox* TfrmEditItem::NumberBox(int min, int max, int preset) {
  auto* box = new QSpinBox;
  box->setRange(min, max);
  box->setValue(preset);
  box->setMinimumWidth(80);
  box->setMaximumWidth(120);
  box->installEventFilter(this);
  return box;
}

// Line edit for a port number. It uses the same key filter but has no range, so PortOf handles
// whatever text ends up in it.
QLineEdit* TfrmEditItem::PortBox(const QString& preset) {
  auto* box = new QLineEdit(preset);
  box->setMaximumWidth(80);
  box->installEventFilter(this);
  return box;
}

// Runs only for the boxes from NumberBox and PortBox, which install this dialog as their filter. A
// key press whose text is one printable non-digit is swallowed by returning true. For example, 'a'
// or '-' is dropped and '7' passes. Pasted text is not checked here.
bool TfrmEditItem::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Only typed characters are filtered; editing keys and shortcuts pass.
    if (text.size() == 1 && text[0].isPrint() && !(text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')))
      return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Builds the HTTP page. Post data, credentials and keyword settings sit in hidden widgets parented
// to the page, so they are freed with it even though no layout holds them. Their buttons open
// sub-dialogs that copy values in and out, and ShowItem and BuildItem read and write these widgets
// directly.
QWidget* TfrmEditItem::CreateHttpPage() {
  auto* page = new QWidget;
  EditHost = new QLineEdit;
  CBCheckType = new QComboBox;
  // The list index is the stored http_Method: 0 for Head, 1 for Get, 2 for Post.
  CBCheckType->addItems({QStringLiteral("Head"), QStringLiteral("Get"), QStringLiteral("Post")});
  CBCheckType->setCurrentIndex(0);
  btnPostSetting = new QPushButton(QStringLiteral("发送数据..."));
  MemoPostData = new QPlainTextEdit(page);
  MemoPostData->hide();
  CBHandleRedir = new QCheckBox(QStringLiteral("Handle http(s) redirects(302)"));
  CBHandleRedir->setChecked(true);
  // Both HTTP timeouts run from 1 to kTimeoutMax seconds, with 5 as the default.
  udConnectTimeout = NumberBox(1, kTimeoutMax, 5);
  udReadTimeout = NumberBox(1, kTimeoutMax, 5);
  CBAuth = new QCheckBox(QStringLiteral("该网址需要认证"));
  btnAuthRequire = new QPushButton(QStringLiteral("设置..."));
  EditAuthUser = new QLineEdit(page);
  EditAuthPass = new QLineEdit(page);
  EditAuthPass->setEchoMode(QLineEdit::Password);
  EditAuthUser->hide();
  EditAuthPass->hide();
  EditUserAgent = new QLineEdit(QStringLiteral("Halvorix Server Monitor"));
  btnKeyworkSetting = new QPushButton(QStringLiteral("设置..."));
  cbContain = new QCheckBox(QStringLiteral("Should contain keyword:"), page);
  EditContain = new QLineEdit(page);
  CBNotContain = new QCheckBox(QStringLiteral("Should not contain keyword:"), page);
  EditNotContain = new QLineEdit(page);
  for (QWidget* hidden : std::initializer_list<QWidget*>{cbContain, EditContain, CBNotContain, EditNotContain})
    hidden->hide();

  auto* grid = new QGridLayout(page);
  int row = 0;
  grid->addWidget(Caption(QStringLiteral("监测网址 (URL):")), row, 0);
  grid->addWidget(EditHost, row++, 1, 1, 3);
  grid->addWidget(Caption(QStringLiteral("HTTP 方法:")), row, 0);
  grid->addWidget(CBCheckType, row, 1);
  grid->addWidget(btnPostSetting, row++, 2);
  grid->addWidget(CBHandleRedir, row++, 1, 1, 3);
  grid->addWidget(Caption(QStringLiteral("连接超时(秒):")), row, 0);
  grid->addWidget(udConnectTimeout, row, 1);
  grid->addWidget(Caption(QStringLiteral("读取超时(秒):")), row, 2);
  grid->addWidget(udReadTimeout, row++, 3);
  grid->addWidget(CBAuth, row, 1, 1, 1);
  grid->addWidget(btnAuthRequire, row++, 2);
  grid->addWidget(Caption(QStringLiteral("User Agent:")), row, 0);
  grid->addWidget(EditUserAgent, row++, 1, 1, 3);
  grid->addWidget(Caption(QStringLiteral("检查网页内容中的关键字:")), row, 0, 1, 2);
  grid->addWidget(btnKeyworkSetting, row++, 2);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(3, 1);

  // Any change of method re-runs CBCheckTypeChange, so the post-data button is enabled only while
  // Post is chosen.
  connect(CBCheckType, &QComboBox::currentIndexChanged, this, &TfrmEditItem::CBCheckTypeChange);
  connect(CBAuth, &QCheckBox::toggled, this, &TfrmEditItem::CBAuthClick);
  connect(btnPostSetting, &QPushButton::clicked, this, &TfrmEditItem::btnPostSettingClick);
  connect(btnAuthRequire, &QPushButton::clicked, this, &TfrmEditItem::btnAuthRequireClick);
  connect(btnKeyworkSetting, &QPushButton::clicked, this, &TfrmEditItem::btnKeyworkSettingClick);
  return page;
}

// Shared by the FTP, SMTP and POP3 pages, and fills c so the caller can copy its controls out.
// DefaultPort is stored with the controls so that PortOf can fall back to it when the port box
// holds no valid number.
QWidget* TfrmEditItem::CreateServerPage(const QString& serverCaption, const QString& loginCaption, int32_t defaultPort,
                                        ServerControls& c) {
  auto* page = new QWidget;
  c.DefaultPort = defaultPort;
  c.Host = new QLineEdit;
  c.Port = PortBox(QString::number(defaultPort));
  c.ConnectTimeout = NumberBox(1, kTimeoutMax, 5);
  c.ReadTimeout = NumberBox(1, kTimeoutMax, 5);
  c.Login = new QCheckBox(loginCaption);
  c.User = new QLineEdit;
  c.Pass = new QLineEdit;
  c.Pass->setEchoMode(QLineEdit::Password);

  auto* grid = new QGridLayout(page);
  int row = 0;
  grid->addWidget(Caption(serverCaption), row, 0);
  grid->addWidget(c.Host, row++, 1, 1, 3);
  grid->addWidget(Caption(QStringLiteral("端口:")), row, 0);
  grid->addWidget(c.Port, row++, 1);
  grid->addWidget(Caption(QStringLiteral("连接超时(秒):")), row, 0);
  grid->addWidget(c.ConnectTimeout, row, 1);
  grid->addWidget(Caption(QStringLiteral("读取超时(秒):")), row, 2);
  grid->addWidget(c.ReadTimeout, row++, 3);
  grid->addWidget(c.Login, row++, 0, 1, 4);
  grid->addWidget(Caption(QStringLiteral("用户名:")), row, 0);
  grid->addWidget(c.User, row++, 1, 1, 3);
  grid->addWidget(Caption(QStringLiteral("密码:")), row, 0);
  grid->addWidget(c.Pass, row++, 1, 1, 3);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(3, 1);
  return page;
}

// Builds the ping page: a host box and a receive timeout of 1 to kTimeoutMax seconds, default 5.
QWidget* TfrmEditItem::CreatePingPage() {
  auto* page = new QWidget;
  Edit_pingHost = new QLineEdit;
  ud_PingReceiveTimeout = NumberBox(1, kTimeoutMax, 5);
  auto* grid = new QGridLayout(page);
  grid->addWidget(Caption(QStringLiteral("主机名或 IP 地址:")), 0, 0);
  grid->addWidget(Edit_pingHost, 0, 1);
  grid->addWidget(Caption(QStringLiteral("接收超时(秒):")), 1, 0);
  grid->addWidget(ud_PingReceiveTimeout, 1, 1, Qt::AlignLeft);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

QWidget* TfrmEditItem::CreateDnsPage() {
  auto* page = new QWidget;
  Edit_DNSServer = new QLineEdit;
  Edit_DNSDomain = new QLineEdit;
  cbDNSQueryType = new QComboBox;
  // The list position is the index that DnsQueryTypeIndex and DnsQueryTypeFromIndex convert to and
  // from the stored query type.
  cbDNSQueryType->addItems({QStringLiteral("A - 主机地址"), QStringLiteral("NS - 权威域名服务器"),
                            QStringLiteral("MX - 邮件交换服务器"), QStringLiteral("Name - 规范名称 (CNAME)"),
                            QStringLiteral("SOA - 授权起始记录"), QStringLiteral("PTR - 域名指针 (反向解析)"),
                            QStringLiteral("HINFO - 主机信息"), QStringLiteral("MINFO - 邮箱信息"),
                            QStringLiteral("TXT - 文本记录")});
  // A new item asks for the address record; every DNS item needs one of the types.
  cbDNSQueryType->setCurrentIndex(0);
  ud_DnsTimeout = NumberBox(1, kTimeoutMax, 5);
  Edit_DNSKeywords = new QLineEdit;

  auto* grid = new QGridLayout(page);
  int row = 0;
  grid->addWidget(Caption(QStringLiteral("DNS 服务器:")), row, 0);
  grid->addWidget(Edit_DNSServer, row++, 1);
  grid->addWidget(Caption(QStringLiteral("域名:")), row, 0);
  grid->addWidget(Edit_DNSDomain, row++, 1);
  grid->addWidget(Caption(QStringLiteral("查询类型:")), row, 0);
  grid->addWidget(cbDNSQueryType, row++, 1);
  grid->addWidget(Caption(QStringLiteral("超时(秒):")), row, 0);
  grid->addWidget(ud_DnsTimeout, row++, 1, Qt::AlignLeft);
  auto* note = Caption(QStringLiteral("当查询结果中不包含以下关键字时报警:"));
  grid->addWidget(note, row++, 0, 1, 2);
  grid->addWidget(Edit_DNSKeywords, row++, 0, 1, 2);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

// Builds the database page. Edit_QueryKeyword is hidden but still carries SQLKeyword through
// ShowItem and BuildItem unchanged.
QWidget* TfrmEditItem::CreateDbPage() {
  auto* page = new QWidget;
  MemoConnStr = new QPlainTextEdit;
  btnBuildConnString = new QPushButton(QStringLiteral("建立连接..."));
  MemoSqlStr = new QPlainTextEdit;
  Edit_QueryKeyword = new QLineEdit(page);
  Edit_QueryKeyword->hide();
  auto* grid = new QGridLayout(page);
  grid->addWidget(Caption(QStringLiteral("连接字符串:")), 0, 0);
  grid->addWidget(btnBuildConnString, 0, 1, Qt::AlignRight);
  grid->addWidget(MemoConnStr, 1, 0, 1, 2);
  grid->addWidget(Caption(QStringLiteral("SQL 查询 (可选):")), 2, 0, 1, 2);
  grid->addWidget(MemoSqlStr, 3, 0, 1, 2);
  connect(btnBuildConnString, &QPushButton::clicked, this, &TfrmEditItem::btnBuildConnStringClick);
  return page;
}

// Builds the failure page (recovery false) or the recovery page (true); only the top row differs.
// The tags passed to BtnSoundClick and BtnProgramClick pick the target box: 1 and 2 for failure, 3
// and 4 for recovery.
QWidget* TfrmEditItem::CreateAlertPage(bool recovery, AlertControls& c) {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  int row = 0;
  if (recovery) {
    CBResetReminder = new QCheckBox(QStringLiteral("恢复后重新开始失败计数(remind when server failed again)"));
    CBResetReminder->setChecked(true);
    grid->addWidget(CBResetReminder, row++, 0, 1, 4);
  } else {
    udFailedTimes = NumberBox(1, 600, 1);
    grid->addWidget(Caption(QStringLiteral("当监测项目失败达到次数:")), row, 0);
    grid->addWidget(udFailedTimes, row++, 1, Qt::AlignLeft);
  }
  c.MailAlert = new QCheckBox(QStringLiteral("发送邮件至 (每行一个收件人):"));
  c.MailAdd = new QPlainTextEdit;
  c.MailAdd->setFixedHeight(54);
  c.MailTemplate = new QComboBox;
  c.MailTemplate->setMinimumWidth(160);
  c.TemplateSetting = new QPushButton(QStringLiteral("邮件模板设置..."));
  c.PlaySound = new QCheckBox(QStringLiteral("播放声音:"));
  c.SoundPath = new QLineEdit;
  c.Sound = new QPushButton(QStringLiteral("声音文件..."));
  c.SndTest = new QPushButton(QStringLiteral("测试"));
  c.RunProgram = new QCheckBox(QStringLiteral("运行程序:"));
  c.ExePath = new QLineEdit;
  c.Program = new QPushButton(QStringLiteral("程序..."));
  c.PrgTest = new QPushButton(QStringLiteral("测试"));
  // Hidden, yet ShowItem and BuildItem still read and write it, so the balloon setting is kept
  // when an item is saved.
  c.BaloonInfo = new QCheckBox(QStringLiteral("显示气泡提示"), page);
  c.BaloonInfo->hide();

  grid->addWidget(c.MailAlert, row++, 0, 1, 4);
  grid->addWidget(c.MailAdd, row++, 0, 1, 4);
  grid->addWidget(Caption(QStringLiteral("邮件模板:")), row, 0);
  grid->addWidget(c.MailTemplate, row, 1, 1, 2);
  grid->addWidget(c.TemplateSetting, row++, 3);
  grid->addWidget(c.PlaySound, row, 0);
  grid->addWidget(c.SoundPath, row, 1);
  grid->addWidget(c.Sound, row, 2);
  grid->addWidget(c.SndTest, row++, 3);
  grid->addWidget(c.RunProgram, row, 0);
  grid->addWidget(c.ExePath, row, 1);
  grid->addWidget(c.Program, row, 2);
  grid->addWidget(c.PrgTest, row++, 3);
  grid->addWidget(Caption(QStringLiteral("c:\\myprogram.exe /parameter1 /parameter2")), row++, 1, 1, 3);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);

  const int soundTag = recovery ? 3 : 1, programTag = recovery ? 4 : 2;
  connect(c.MailAlert, &QCheckBox::toggled, this,
          recovery ? &TfrmEditItem::CBMailAlertRClick : &TfrmEditItem::CBMailAlertClick);
  connect(c.PlaySound, &QCheckBox::toggled, this,
          recovery ? &TfrmEditItem::CBPlaySoundRClick : &TfrmEditItem::CBPlaySoundClick);
  connect(c.RunProgram, &QCheckBox::toggled, this,
          recovery ? &TfrmEditItem::CBRunProgramRClick : &TfrmEditItem::CBRunProgramClick);
  connect(c.Sound, &QPushButton::clicked, this, [this, soundTag] { BtnSoundClick(soundTag); });
  connect(c.Program, &QPushButton::clicked, this, [this, programTag] { BtnProgramClick(programTag); });
  connect(c.SndTest, &QPushButton::clicked, this,
          recovery ? &TfrmEditItem::BtnSndTestRClick : &TfrmEditItem::BtnSndTestClick);
  connect(c.PrgTest, &QPushButton::clicked, this,
          recovery ? &TfrmEditItem::BtnPrgTestRClick : &TfrmEditItem::BtnPrgTestClick);
  // Both pages share one handler because it reloads both template lists.
  connect(c.TemplateSetting, &QPushButton::clicked, this, &TfrmEditItem::btnTemplateSettingClick);
  return page;
}

QWidget* TfrmEditItem::CreateOtherPage() {
  auto* page = new QWidget;
  cbThroughProxy = new QCheckBox(QStringLiteral("通过代理服务器连接"));
  CBBlock = new QCheckBox(QStringLiteral("每日停止监测时段"));
  LabelBlockFrom = Caption(QStringLiteral("每天从"));
  EditBlockStart = new QLineEdit;
  LabelBlockTo = Caption(QStringLiteral("到"));
  EditBlockEnd = new QLineEdit;
  EditBlockStart->setMaximumWidth(90);
  EditBlockEnd->setMaximumWidth(90);
  udMaxRecordListed = NumberBox(10, 6000, 100);

  auto* block = new QHBoxLayout;
  block->addWidget(LabelBlockFrom);
  block->addWidget(EditBlockStart);
  block->addWidget(LabelBlockTo);
  block->addWidget(EditBlockEnd);
  block->addWidget(Caption(QStringLiteral("停止监测 (例如 14:00 或 2:00pm)")));
  block->addStretch(1);

  auto* grid = new QGridLayout(page);
  int row = 0;
  grid->addWidget(cbThroughProxy, row++, 0, 1, 2);
  grid->addWidget(CBBlock, row++, 0, 1, 2);
  grid->addLayout(block, row++, 0, 1, 2);
  grid->addWidget(Caption(QStringLiteral("实时图表中显示的最多记录数(Max record shown in realtime chart):")), row++, 0,
                  1, 2);
  grid->addWidget(udMaxRecordListed, row++, 0, Qt::AlignLeft);
  grid->setRowStretch(row, 1);
  connect(CBBlock, &QCheckBox::toggled, this, &TfrmEditItem::CBBlockClick);
  return page;
}

// Types 0 to 7 map onto pages: HTTP (0) and HTTPS (1) share the HTTP page, followed by FTP, SMTP,
// POP3, PING, DNS and database. Every service tab is hidden first. For example, type 3 sets the
// title "SMTP Monitoring Item" and then shows and selects the SMTP tab.
void TfrmEditItem::SetServiceType(uint8_t type) {
  ServiceType = type;
  static const char* const titles[] = {"HTTP Monitoring Item", "HTTPS Monitoring Item",   "FTP Monitoring Item",
                                       "SMTP Monitoring Item", "POP3 Monitoring Item",    "PING Monitoring Item",
                                       "DNS Monitoring Item",  "Database Monitoring Item"};
  QWidget* pages[] = {tsHttpDetail, tsHttpDetail, tsFtpDetail, tsSMTPDetail,
                      tsPop3Detail, tsPingDetail, tsDNSDetail, tsDBDetail};
  for (QWidget* page : {tsHttpDetail, tsFtpDetail, tsSMTPDetail, tsPop3Detail, tsPingDetail, tsDNSDetail, tsDBDetail})
    pcAdvanced->setTabVisible(pcAdvanced->indexOf(page), false);
  // A type above 7 returns here with every service tab hidden and the title unchanged, before
  // titles or pages (eight entries each) is indexed.
  if (type > 7) return;
  setWindowTitle(QString::fromLatin1(titles[type]));
  // Only the HTTP tab's caption depends on the type, to read HTTP or HTTPS.
  if (type <= 1)
    pcAdvanced->setTabText(pcAdvanced->indexOf(tsHttpDetail),
                           type == 0 ? QStringLiteral("HTTP Monitoring") : QStringLiteral("HTTPS Monitoring"));
  const int index = pcAdvanced->indexOf(pages[type]);
  pcAdvanced->setTabVisible(index, true);
  pcAdvanced->setCurrentIndex(index);
}

// Reloads the names from TMailTemplateList into both lists. Clearing drops any earlier selection,
// and index -1 leaves both lists with nothing chosen until ChooseTemplate sets one.
void TfrmEditItem::FillTemplateLists() {
  cbMailTemplate->clear();
  cbMailTemplateR->clear();
  TMailTemplateList templates;
  templates.LoadAll();
  for (size_t i = 0; i < templates.Count(); ++i) {
    const QString name = ToQ(templates.GetByIndex(i).Name);
    cbMailTemplate->addItem(name);
    cbMailTemplateR->addItem(name);
  }
  cbMailTemplate->setCurrentIndex(-1);
  cbMailTemplateR->setCurrentIndex(-1);
}

void TfrmEditItem::NormaliseUrl() {
  const QString text = EditHost->text();
  const QString upper = ToQ(UpperAscii(FromQ(text)));
  if (ServiceType == 0 && !upper.contains(QStringLiteral("HTTP://")))
    EditHost->setText(QStringLiteral("http://") + text);
  else if (ServiceType == 1 && !upper.contains(QStringLiteral("HTTPS://")))
    EditHost->setText(QStringLiteral("https://") + text);
}

// Returns -1 when nothing is chosen; BuildItem raises that to 0.
int TfrmEditItem::QueryTypeFromList() const { return cbDNSQueryType->currentIndex(); }

// An index outside the list clears the selection rather than passing a bad index to the combo box.
void TfrmEditItem::ShowQueryType(int recordTypeIndex) {
  cbDNSQueryType->setCurrentIndex(recordTypeIndex >= 0 && recordTypeIndex < cbDNSQueryType->count() ? recordTypeIndex
                                                                                                    : -1);
}

// Maps service types 2, 3 and 4 onto servers_ entries 0, 1 and 2. Any other type gives null, and
// callers then skip the server fields.
const TfrmEditItem::ServerControls* TfrmEditItem::ServerPage(uint8_t serviceType) const {
  return serviceType >= 2 && serviceType <= 4 ? &servers_[serviceType - 2] : nullptr;
}

std::string TfrmEditItem::ItemName() const { return Trim(TextOf(EditName)); }

// Focus is set first so the offending box is active once the error message closes.
void TfrmEditItem::Report(QWidget* focus, const QString& text) {
  focus->setFocus();
  ShowError(this, text);
}

// Checks run in order before accept. Empty stop times become "0" and the URL gets its scheme. Then
// the name must be present, free of control characters and not already used, and both stop times
// must parse. Each failure focuses the box, shows an error and keeps the dialog open.
void TfrmEditItem::btnOKClick() {
  if (EditBlockStart->text().isEmpty()) EditBlockStart->setText(QStringLiteral("0"));
  if (EditBlockEnd->text().isEmpty()) EditBlockEnd->setText(QStringLiteral("0"));
  NormaliseUrl();
  // A new item takes its creation time on each Save click, while edit mode keeps the time loaded
  // by ShowItem.
  if (!EditMode) CreateTime = Now();
  const std::string name = ItemName();
  if (name.empty()) {
    Report(EditName, QStringLiteral("Please enter the Monitoring Item Name"));
    return;
  }
  // The name is a section of the item file, which cannot hold line breaks.
  if (HasControlCharacter(name)) {
    Report(EditName,
           QStringLiteral("The Monitoring Item Name must not contain line breaks or other control characters"));
    return;
  }
  // Without an ItemNameExists callback, no name counts as taken.
  const bool taken = ItemNameExists && ItemNameExists(name);
  // In edit mode an item may keep its own name. For example, editing "Web" and saving it as "Web"
  // passes even though "Web" exists, but renaming it to another existing name fails.
  if ((!EditMode && taken) || (EditMode && name != PreviousName && taken)) {
    Report(EditName, QStringLiteral("A Monitoring Item named \"") + ToQ(name) +
                         QStringLiteral("\" already exists. Please choose another name."));
    return;
  }
  // Both times are checked even when the daily stop period is off, because BuildItem always parses
  // them.
  for (QLineEdit* box : {EditBlockStart, EditBlockEnd}) {
    TDateTime t = 0;
    if (!TryStrToTimeOfDay(TextOf(box), t)) {
      // Switches to the other-settings tab so the box that gets focus is visible.
      pcAdvanced->setCurrentWidget(tsOther);
      Report(box, QStringLiteral("'") + box->text() +
                      QStringLiteral("' is not a valid time. Enter the daily stop period as a time of day, "
                                     "for example 14:00 or 2:00pm."));
      return;
    }
  }
  accept();
}

// Index 2 is Post, the only method that sends the post data.
void TfrmEditItem::CBCheckTypeChange() { btnPostSetting->setEnabled(CBCheckType->currentIndex() == 2); }

void TfrmEditItem::CBAuthClick() { btnAuthRequire->setEnabled(CBAuth->isChecked()); }

// The from/to labels and both time boxes follow the check box together.
void TfrmEditItem::CBBlockClick() {
  const bool on = CBBlock->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{EditBlockStart, EditBlockEnd, LabelBlockFrom, LabelBlockTo})
    w->setEnabled(on);
}

// Only the address box follows the check box; the template list and its button stay enabled.
void TfrmEditItem::CBMailAlertClick() { EditMailAdd->setEnabled(CBMailAlert->isChecked()); }
void TfrmEditItem::CBMailAlertRClick() { EditMailAddR->setEnabled(CBMailAlertR->isChecked()); }

void TfrmEditItem::CBPlaySoundClick() {
  for (QWidget* w : std::initializer_list<QWidget*>{EditSoundPath, BtnSound, BtnSndTest})
    w->setEnabled(CBPlaySound->isChecked());
}

void TfrmEditItem::CBPlaySoundRClick() {
  for (QWidget* w : std::initializer_list<QWidget*>{EditSoundPathR, BtnSoundR, BtnSndTestR})
    w->setEnabled(CBPlaySoundR->isChecked());
}

void TfrmEditItem::CBRunProgramClick() {
  for (QWidget* w : std::initializer_list<QWidget*>{EditExePath, BtnProgram, BtnPrgTest})
    w->setEnabled(CBRunProgram->isChecked());
}

void TfrmEditItem::CBRunProgramRClick() {
  for (QWidget* w : std::initializer_list<QWidget*>{EditExePathR, BtnProgramR, BtnPrgTestR})
    w->setEnabled(CBRunProgramR->isChecked());
}

// Tag 3 targets the recovery sound box, and any other tag the failure box. A cancelled file dialog
// returns an empty name, which leaves the box unchanged.
void TfrmEditItem::BtnSoundClick(int tag) {
  QLineEdit* target = tag == 3 ? EditSoundPathR : EditSoundPath;
  const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择声音文件"), target->text(),
                                                    QStringLiteral("Wave files(*.wav)"));
  if (!file.isEmpty()) target->setText(file);
}

// Tag 4 targets the recovery program box, and any other tag the failure box. Cancelling leaves the
// box as it was.
void TfrmEditItem::BtnProgramClick(int tag) {
  QLineEdit* target = tag == 4 ? EditExePathR : EditExePath;
  const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择程序"), target->text());
  if (!file.isEmpty()) target->setText(file);
}

// Test buttons use the box's current text, whether or not it has been saved.
void TfrmEditItem::BtnSndTestClick() { PlayAlertSound(TextOf(EditSoundPath)); }
void TfrmEditItem::BtnSndTestRClick() { PlayAlertSound(TextOf(EditSoundPathR)); }
void TfrmEditItem::BtnPrgTestClick() { RunAlertProgram(TextOf(EditExePath)); }
void TfrmEditItem::BtnPrgTestRClick() { RunAlertProgram(TextOf(EditExePathR)); }

void TfrmEditItem::btnTemplateSettingClick() {
  // The lists are reloaded after the editor closes so that added or renamed templates appear; any
  // earlier choice is cleared.
  ShowTemplateEditor(this);
  FillTemplateLists();
}

// The sub-dialog edits a copy, and only OK writes it back into the hidden memo.
void TfrmEditItem::btnPostSettingClick() {
  TfrmPostSetting dialog(this);
  dialog.MemoPostData->setPlainText(MemoPostData->toPlainText());
  if (dialog.exec() == QDialog::Accepted) MemoPostData->setPlainText(dialog.MemoPostData->toPlainText());
}

// Works like the post-data editor: the credentials are copied into the sub-dialog, and only OK
// copies them back into the hidden boxes.
void TfrmEditItem::btnAuthRequireClick() {
  TfrmAuthSetting dialog(this);
  dialog.EditAuthUser->setText(EditAuthUser->text());
  dialog.EditAuthPass->setText(EditAuthPass->text());
  if (dialog.exec() == QDialog::Accepted) {
    EditAuthUser->setText(dialog.EditAuthUser->text());
    EditAuthPass->setText(dialog.EditAuthPass->text());
  }
}

// Both keyword check boxes and texts go to the sub-dialog, and only OK copies all four back.
void TfrmEditItem::btnKeyworkSettingClick() {
  TfrmContentCheckSetting dialog(this);
  dialog.cbContain->setChecked(cbContain->isChecked());
  dialog.CBNotContain->setChecked(CBNotContain->isChecked());
  dialog.EditContain->setText(EditContain->text());
  dialog.EditNotContain->setText(EditNotContain->text());
  if (dialog.exec() == QDialog::Accepted) {
    cbContain->setChecked(dialog.cbContain->isChecked());
    CBNotContain->setChecked(dialog.CBNotContain->isChecked());
    EditContain->setText(dialog.EditContain->text());
    EditNotContain->setText(dialog.EditNotContain->text());
  }
}

void TfrmEditItem::btnBuildConnStringClick() {
  TfrmConnStringBuilder dialog(this);
  // A cancelled builder leaves the connection string as it was.
  if (dialog.exec() == QDialog::Accepted) MemoConnStr->setPlainText(ToQ(dialog.ConnectionString()));
}

// Loads an item into the controls and switches to edit mode, keeping the old name for the
// uniqueness check and the creation time for BuildItem. SetServiceType runs first so the right
// page shows. Only the branch that matches the item's dynamic class fills its page.
void TfrmEditItem::ShowItem(TbaseMonitorItem& item) {
  EditName->setText(ToQ(item.Name));
  EditMode = true;
  PreviousName = item.Name;
  CreateTime = item.CreateTime;
  SetServiceType(item.ServiceType);

  udInterval->setValue(item.Interval);
  cbAutoStart->setChecked(item.RunOnStartUp);
  cbThroughProxy->setChecked(item.ThroughProxy);
  CBBlock->setChecked(item.IsBlockOut);
  EditBlockStart->setText(ToQ(TimeToStr(item.BlockOutStart)));
  EditBlockEnd->setText(ToQ(TimeToStr(item.BlockOutEnd)));
  udMaxRecordListed->setValue(item.MaxrecordListed);
  udFailedTimes->setValue(item.FailedTimes);
  CBMailAlert->setChecked(item.MailAlert);
  EditMailAdd->setPlainText(Lines(item.MailAdd));
  ChooseTemplate(cbMailTemplate, item.MailTemplate);
  CBPlaySound->setChecked(item.PlaySound);
  EditSoundPath->setText(ToQ(item.SoundFile));
  CBRunProgram->setChecked(item.RunProgram);
  EditExePath->setText(ToQ(item.ProgramPath));
  CBBaloonInfo->setChecked(item.ShowBaloonInfo);
  CBResetReminder->setChecked(item.ResetReminder);
  CBMailAlertR->setChecked(item.MailAlertR);
  EditMailAddR->setPlainText(Lines(item.MailAddR));
  ChooseTemplate(cbMailTemplateR, item.MailTemplateR);
  CBPlaySoundR->setChecked(item.PlaySoundR);
  EditSoundPathR->setText(ToQ(item.SoundFileR));
  CBRunProgramR->setChecked(item.RunProgramR);
  EditExePathR->setText(ToQ(item.ProgramPathR));
  CBBaloonInfoR->setChecked(item.ShowBaloonInfoR);

  if (auto* http = dynamic_cast<ThttpMonitorItem*>(&item)) {
    EditHost->setText(ToQ(http->Host));
    // A stored method above 2 falls back to Head. CBCheckTypeChange is called directly because
    // currentIndexChanged does not fire when the index is already the same.
    CBCheckType->setCurrentIndex(http->http_Method <= 2 ? http->http_Method : 0);
    CBCheckTypeChange();
    MemoPostData->setPlainText(Lines(http->http_PostData));
    CBHandleRedir->setChecked(http->http_HandleRedirects);
    udConnectTimeout->setValue(http->http_ConnectTimeout);
    udReadTimeout->setValue(http->http_ReadTimeout);
    CBAuth->setChecked(http->http_AuthRequire);
    EditAuthUser->setText(ToQ(http->http_AuthUser));
    EditAuthPass->setText(ToQ(http->http_AuthPass));
    EditUserAgent->setText(ToQ(http->http_UserAgent));
    cbContain->setChecked(http->http_ShouldContain);
    EditContain->setText(ToQ(http->http_Keyword));
    CBNotContain->setChecked(http->http_ShouldNotContain);
    EditNotContain->setText(ToQ(http->http_NotKeyword));
  } else if (auto* server = dynamic_cast<TServerMonitorItem*>(&item)) {
    // The page is picked by ServiceType, so a server item whose type is outside 2 to 4 leaves
    // every server page as it is.
    if (const ServerControls* c = ServerPage(item.ServiceType)) {
      c->Host->setText(ToQ(server->Host));
      c->Port->setText(QString::number(server->Port));
      c->ConnectTimeout->setValue(server->ConnectTimeout);
      c->ReadTimeout->setValue(server->ReadTimeout);
      c->Login->setChecked(server->Login);
      c->User->setText(ToQ(server->LoginUsername));
      c->Pass->setText(ToQ(server->LoginPassword));
    }
  } else if (auto* ping = dynamic_cast<TPingMonitorItem*>(&item)) {
    Edit_pingHost->setText(ToQ(ping->Host));
    ud_PingReceiveTimeout->setValue(ping->ping_ReceiveTimeout);
  } else if (auto* dns = dynamic_cast<TDnsMonitorItem*>(&item)) {
    Edit_DNSServer->setText(ToQ(dns->Host));
    Edit_DNSDomain->setText(ToQ(dns->dns_DomainName));
    ShowQueryType(DnsQueryTypeIndex(dns->dns_QueryType));
    ud_DnsTimeout->setValue(dns->dns_ReceiveTimeout);
    ud_PingReceiveTimeout->setValue(dns->dns_ReceiveTimeout);
    Edit_DNSKeywords->setText(ToQ(dns->dns_Keyword));
  } else if (auto* db = dynamic_cast<TdbMonitorItem*>(&item)) {
    MemoConnStr->setPlainText(Lines(db->Host));
    MemoSqlStr->setPlainText(Lines(db->SQLStr));
    Edit_QueryKeyword->setText(ToQ(db->SQLKeyword));
  }
  // setChecked emits toggled only when the state changes, so these calls match the mail address
  // boxes to their check boxes either way.
  CBMailAlertClick();
  CBMailAlertRClick();
}

// Returns a new item built from the controls, which the caller must delete. The unique_ptr frees
// it if anything throws before release. Throws runtime_error when CreateItemOfType has no class
// for ServiceType.
TbaseMonitorItem* TfrmEditItem::BuildItem() const {
  std::unique_ptr<TbaseMonitorItem> item(CreateItemOfType(ServiceType));
  if (!item)
    throw std::runtime_error("Monitoring items of type " + FromQ(ServiceTypeName(ServiceType)) +
                             " are not available in this program");
  item->Name = ItemName();
  item->Interval = udInterval->value();
  item->RunOnStartUp = cbAutoStart->isChecked();
  item->ThroughProxy = cbThroughProxy->isChecked();
  item->CreateTime = CreateTime;
  item->IsBlockOut = CBBlock->isChecked();
  // After an accepted Save, both texts have already passed TryStrToTimeOfDay in btnOKClick.
  item->BlockOutStart = StrToTimeOfDay(TextOf(EditBlockStart));
  item->BlockOutEnd = StrToTimeOfDay(TextOf(EditBlockEnd));
  item->MaxrecordListed = udMaxRecordListed->value();
  item->FailedTimes = udFailedTimes->value();
  item->MailAlert = CBMailAlert->isChecked();
  item->MailAdd = LinesOf(EditMailAdd);
  // An empty string here means no template was chosen.
  item->MailTemplate = ChosenTemplate(cbMailTemplate);
  item->PlaySound = CBPlaySound->isChecked();
  item->SoundFile = TextOf(EditSoundPath);
  item->RunProgram = CBRunProgram->isChecked();
  item->ProgramPath = TextOf(EditExePath);
  item->ShowBaloonInfo = CBBaloonInfo->isChecked();
  item->ResetReminder = CBResetReminder->isChecked();
  item->MailAlertR = CBMailAlertR->isChecked();
  item->MailAddR = LinesOf(EditMailAddR);
  item->MailTemplateR = ChosenTemplate(cbMailTemplateR);
  item->PlaySoundR = CBPlaySoundR->isChecked();
  item->SoundFileR = TextOf(EditSoundPathR);
  item->RunProgramR = CBRunProgramR->isChecked();
  item->ProgramPathR = TextOf(EditExePathR);
  item->ShowBaloonInfoR = CBBaloonInfoR->isChecked();

  if (auto* http = dynamic_cast<ThttpMonitorItem*>(item.get())) {
    http->Host = TextOf(EditHost);
    // Raises -1 (nothing chosen) to 0, which is Head.
    http->http_Method = static_cast<uint8_t>(std::max(0, CBCheckType->currentIndex()));
    http->http_PostData = LinesOf(MemoPostData);
    http->http_HandleRedirects = CBHandleRedir->isChecked();
    http->http_ConnectTimeout = udConnectTimeout->value();
    http->http_ReadTimeout = udReadTimeout->value();
    http->http_AuthRequire = CBAuth->isChecked();
    http->http_AuthUser = TextOf(EditAuthUser);
    http->http_AuthPass = TextOf(EditAuthPass);
    http->http_UserAgent = TextOf(EditUserAgent);
    http->http_ShouldContain = cbContain->isChecked();
    http->http_Keyword = TextOf(EditContain);
    http->http_ShouldNotContain = CBNotContain->isChecked();
    http->http_NotKeyword = TextOf(EditNotContain);
  } else if (auto* server = dynamic_cast<TServerMonitorItem*>(item.get())) {
    if (const ServerControls* c = ServerPage(ServiceType)) {
      server->Host = TextOf(c->Host);
      // Port text that is empty or not a number falls back to the page's default, for example 21
      // on the FTP page.
      server->Port = PortOf(c->Port, c->DefaultPort);
      server->ConnectTimeout = c->ConnectTimeout->value();
      server->ReadTimeout = c->ReadTimeout->value();
      server->Login = c->Login->isChecked();
      server->LoginUsername = TextOf(c->User);
      server->LoginPassword = TextOf(c->Pass);
    }
  } else if (auto* ping = dynamic_cast<TPingMonitorItem*>(item.get())) {
    ping->Host = TextOf(Edit_pingHost);
    ping->ping_ReceiveTimeout = ud_PingReceiveTimeout->value();
  } else if (auto* dns = dynamic_cast<TDnsMonitorItem*>(item.get())) {
    dns->Host = TextOf(Edit_DNSServer);
    dns->dns_DomainName = TextOf(Edit_DNSDomain);
    // With nothing chosen, index 0 (the first record type in the list) is stored.
    dns->dns_QueryType = DnsQueryTypeFromIndex(std::max(0, QueryTypeFromList()));
    dns->dns_ReceiveTimeout = ud_DnsTimeout->value();
    dns->dns_Keyword = TextOf(Edit_DNSKeywords);
  } else if (auto* db = dynamic_cast<TdbMonitorItem*>(item.get())) {
    // The connection string and SQL are stored with CR LF between lines, which ShowItem turns back
    // into LF.
    db->Host = LinesOf(MemoConnStr);
    db->SQLStr = LinesOf(MemoSqlStr);
    db->SQLKeyword = TextOf(Edit_QueryKeyword);
  }
  // Ownership passes to the caller here.
  return item.release();
}
