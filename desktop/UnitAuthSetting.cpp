#include "UnitAuthSetting.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAuthSetting::TfrmAuthSetting(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("认证设置"));
  auto* caption = new QLabel(QStringLiteral("请输入 HTTP 认证的用户名和密码:"));
  EditAuthUser = new QLineEdit;
  EditAuthPass = new QLineEdit;
  EditAuthPass->setEchoMode(QLineEdit::Password);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("用户名:"), EditAuthUser);
  form->addRow(QStringLiteral("密码:"), EditAuthPass);

  auto* buttons = new QDialogButtonBox;
  btnOK = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  btnCancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  btnOK->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption);
  layout->addLayout(form);
  layout->addWidget(buttons);
  resize(340, sizeHint().height());
}
