/*
 * Builds the modal dialog for an HTTP item's authentication user name and password. It holds a
 * caption, a two-row form whose password box masks its text, and the OK and Cancel buttons from
 * AddOkCancelButtons, stacked vertically.
 */
#include "UnitAuthSetting.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "MessageBoxes.h"

TfrmAuthSetting::TfrmAuthSetting(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("认证设置"));
  auto* caption = new QLabel(QStringLiteral("请输入 HTTP 认证的用户名和密码:"));
  EditAuthUser = new QLineEdit;
  EditAuthPass = new QLineEdit;
  EditAuthPass->setEchoMode(QLineEdit::Password);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("用户名:"), EditAuthUser);
  form->addRow(QStringLiteral("密码:"), EditAuthPass);

  QDialogButtonBox* buttons = AddOkCancelButtons(this, btnOK, btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // The width is fixed at 340 pixels, while the height comes from the layout's size hint so every
  // row fits.
  resize(340, sizeHint().height());
}
