/*
 * A dialog that builds an ODBC connection string from its fields. The constructor fills the two
 * lists from the driver manager, lays out the form and connects every input to UpdatePreview.
 * UpdatePreview enables the list of the chosen kind and shows ConnectionString with the password
 * masked. The test button passes the unmasked string to TestOdbcConnection.
 */
#include "ConnStringBuilder.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "ItemText.h"
#include "MessageBoxes.h"
#include "OdbcCatalog.h"
#include "TextUtils.h"

TfrmConnStringBuilder::TfrmConnStringBuilder(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("建立数据库连接"));

  rbDataSource = new QRadioButton(QStringLiteral("使用数据源 (DSN):"));
  cbDataSource = new QComboBox;
  rbDriver = new QRadioButton(QStringLiteral("使用驱动程序:"));
  cbDriver = new QComboBox;
  // A failure while listing shows a warning and leaves the lists as far as they were filled; the
  // dialog still opens.
  try {
    for (const TOdbcDataSource& dsn : ListOdbcDataSources())
      cbDataSource->addItem(ToQ(dsn.Name) + QStringLiteral("  (") + ToQ(dsn.Driver) + QLatin1Char(')'), ToQ(dsn.Name));
    for (const std::string& driver : ListOdbcDrivers()) cbDriver->addItem(ToQ(driver), ToQ(driver));
  } catch (const std::exception& e) {
    ShowWarning(parent, ToQ(e.what()));
  }
  // With no data source the DSN choice is disabled. It starts checked only when sources exist and
  // no driver does; in every other case the driver choice starts checked, even with an empty
  // driver list.
  rbDataSource->setEnabled(cbDataSource->count() > 0);
  (cbDataSource->count() > 0 && cbDriver->count() == 0 ? rbDataSource : rbDriver)->setChecked(true);

  EditServer = new QLineEdit;
  EditPort = new QLineEdit;
  EditDatabase = new QLineEdit;
  btnBrowseDatabase = new QPushButton(QStringLiteral("..."));
  btnBrowseDatabase->setToolTip(QStringLiteral("选择数据库文件"));
  EditUser = new QLineEdit;
  EditPassword = new QLineEdit;
  EditPassword->setEchoMode(QLineEdit::Password);
  EditExtra = new QLineEdit;
  EditExtra->setPlaceholderText(QStringLiteral("Key=Value;Key2=Value2"));
  LabelPreview = new QLabel;
  LabelPreview->setWordWrap(true);
  LabelPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LabelPreview->setFrameShape(QFrame::StyledPanel);

  auto* databaseRow = new QHBoxLayout;
  databaseRow->addWidget(EditDatabase, 1);
  databaseRow->addWidget(btnBrowseDatabase);

  auto* form = new QFormLayout;
  form->addRow(rbDataSource, cbDataSource);
  form->addRow(rbDriver, cbDriver);
  form->addRow(QStringLiteral("服务器:"), EditServer);
  form->addRow(QStringLiteral("端口:"), EditPort);
  form->addRow(QStringLiteral("数据库:"), databaseRow);
  form->addRow(QStringLiteral("用户名:"), EditUser);
  form->addRow(QStringLiteral("密码:"), EditPassword);
  form->addRow(QStringLiteral("其他属性:"), EditExtra);
  form->addRow(QStringLiteral("连接字符串:"), LabelPreview);

  QDialogButtonBox* buttons = AddOkCancelButtons(this, btnOK, btnCancel);
  btnTest = buttons->addButton(QStringLiteral("测试连接"), QDialogButtonBox::ActionRole);
  connect(btnTest, &QPushButton::clicked, this, &TfrmConnStringBuilder::TestClick);
  // The file dialog opens at the current Database text; cancelling returns empty text and the
  // field is kept.
  connect(btnBrowseDatabase, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择数据库文件"), EditDatabase->text());
    if (!file.isEmpty()) EditDatabase->setText(file);
  });

  for (QLineEdit* edit : {EditServer, EditPort, EditDatabase, EditUser, EditPassword, EditExtra})
    connect(edit, &QLineEdit::textChanged, this, &TfrmConnStringBuilder::UpdatePreview);
  for (QComboBox* combo : {cbDataSource, cbDriver})
    connect(combo, &QComboBox::currentIndexChanged, this, &TfrmConnStringBuilder::UpdatePreview);
  for (QRadioButton* rb : {rbDataSource, rbDriver})
    connect(rb, &QRadioButton::toggled, this, &TfrmConnStringBuilder::UpdatePreview);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  resize(520, sizeHint().height());
  // Fills the preview once, since no change signal has fired yet.
  UpdatePreview();
}

std::string TfrmConnStringBuilder::ConnectionString() const {
  std::vector<std::pair<std::string, std::string>> attributes;
  if (rbDataSource->isChecked())
    attributes.emplace_back("DSN", FromQ(cbDataSource->currentData().toString()));
  else
    attributes.emplace_back("Driver", FromQ(cbDriver->currentData().toString()));
  // Server and Port are trimmed; Database, Uid and Pwd are taken exactly as typed, spaces
  // included.
  attributes.emplace_back("Server", Trim(FromQ(EditServer->text())));
  attributes.emplace_back("Port", Trim(FromQ(EditPort->text())));
  attributes.emplace_back("Database", FromQ(EditDatabase->text()));
  attributes.emplace_back("Uid", FromQ(EditUser->text()));
  attributes.emplace_back("Pwd", FromQ(EditPassword->text()));
  std::string text = BuildConnectionString(attributes);
  // Further attributes are the user's own connection-string text.
  std::string extra = Trim(FromQ(EditExtra->text()));
  // The extra text is appended as it is and closed with a semicolon when it lacks one: "A=1" is
  // added as "A=1;".
  if (!extra.empty()) {
    text += extra;
    if (text.back() != ';') text += ';';
  }
  return text;
}

void TfrmConnStringBuilder::UpdatePreview() {
  cbDataSource->setEnabled(rbDataSource->isChecked());
  cbDriver->setEnabled(rbDriver->isChecked());
  // Only the preview is masked; ConnectionString returns the password in clear.
  LabelPreview->setText(ToQ(MaskConnectionPassword(ConnectionString())));
}

void TfrmConnStringBuilder::TestClick() {
  // The wait cursor is restored on both paths before the message box opens.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    TestOdbcConnection(ConnectionString(), 5);
    QApplication::restoreOverrideCursor();
    ShowInformation(this, QStringLiteral("Connection succeeded."));
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    ShowWarning(this, ToQ(e.what()));
  }
}
