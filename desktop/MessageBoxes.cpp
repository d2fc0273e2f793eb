/*
 * Builds each of the program's message boxes through one local helper that sets icon, title,
 * buttons and default button and runs the box modally, so the public functions differ only in
 * those arguments. AddOkCancelButtons instead returns a button box for the caller to place in its
 * own dialog.
 */
#include "MessageBoxes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include <QApplication>
#include <QMessageBox>

namespace {

// Returns exec()'s result, which callers compare with a standard button.
int Show(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
         QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, title, text, buttons, parent);
  box.setDefaultButton(defaultButton);
  return box.exec();
}

}  // namespace

void ShowError(QWidget* parent, const QString& text) {
  Show(parent, QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, QMessageBox::Ok);
}

void ShowInformation(QWidget* parent, const QString& text) {
  Show(parent, QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok, QMessageBox::Ok);
}

void ShowWarning(QWidget* parent, const QString& text) {
  Show(parent, QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok, QMessageBox::Ok);
}

void ShowMessage(QWidget* parent, const QString& text) {
  Show(parent, QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok, QMessageBox::Ok);
}

// No is the default, so pressing Enter keeps the answer false; only a Yes press returns true.
bool AskYesNo(QWidget* parent, const QString& text) {
  return Show(parent, QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No,
              QMessageBox::No) == QMessageBox::Yes;
}

QDialogButtonBox* AddOkCancelButtons(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
  // Made without a parent; Qt reparents it when it is added to a layout. Both out-pointers are set
  // before return, so callers can relabel or disable the buttons.
  auto* buttons = new QDialogButtonBox;
  ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  // As default, OK is pressed by Enter, which emits accepted and so accepts the dialog.
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}
