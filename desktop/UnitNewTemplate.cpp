/*
 * Builds a dialog for editing a mail template: a name field, a subject field, a body text area,
 * and a two-column list of the entries in MailVariables. The two insert buttons share one handler.
 * Each button's "tag" property chooses the target field, and the chosen variable name reaches that
 * field by a clipboard paste. OK accepts the dialog only once the trimmed name is non-empty; the
 * entered values stay in the public fields for whoever opened the dialog.
 */
#include "UnitNewTemplate.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ItemText.h"
#include "MessageBoxes.h"
#include "TextUtils.h"
#include "UnitTMailTemplate.h"

TfrmNewTemplate::TfrmNewTemplate(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("邮件模板"));
  EditTemplateName = new QLineEdit;
  EditSubject = new QLineEdit;
  MemoBody = new QPlainTextEdit;
  // With wrapping off and the vertical bar always shown, body lines stay as typed and long lines
  // scroll sideways instead of reflowing.
  MemoBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoBody->setLineWrapMode(QPlainTextEdit::NoWrap);

  VSTVariableList = new QTreeWidget;
  VSTVariableList->setColumnCount(2);
  VSTVariableList->setHeaderLabels({QStringLiteral("变量名称"), QStringLiteral("变量说明")});
  VSTVariableList->setRootIsDecorated(false);
  VSTVariableList->setSelectionBehavior(QAbstractItemView::SelectRows);
  VSTVariableList->header()->setStretchLastSection(true);
  VSTVariableList->setColumnWidth(0, 150);

  btnAddToSubject = new QPushButton(QStringLiteral("插入到主题"));
  // btnAddToSubjectClick compares the tag with 0 only, so 0 targets the subject and any other
  // value, here 1, targets the body.
  btnAddToSubject->setProperty("tag", 0);
  btnAddToBody = new QPushButton(QStringLiteral("插入到正文"));
  btnAddToBody->setProperty("tag", 1);
  // Both buttons go to one handler, which receives the clicked button as the sender so that its
  // tag decides the target.
  connect(btnAddToSubject, &QPushButton::clicked, this, [this] { btnAddToSubjectClick(btnAddToSubject); });
  connect(btnAddToBody, &QPushButton::clicked, this, [this] { btnAddToSubjectClick(btnAddToBody); });

  btnOK = new QPushButton(QStringLiteral("确定"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("取消"));
  connect(btnOK, &QPushButton::clicked, this, &TfrmNewTemplate::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("模板名称:")), 0, 0);
  fields->addWidget(EditTemplateName, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("邮件主题:")), 1, 0);
  fields->addWidget(EditSubject, 1, 1);
  fields->addWidget(new QLabel(QStringLiteral("邮件正文:")), 2, 0, Qt::AlignTop);
  fields->addWidget(MemoBody, 2, 1);

  auto* insert = new QHBoxLayout;
  insert->addWidget(btnAddToSubject);
  insert->addWidget(btnAddToBody);
  insert->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  // The stretch factors 3 and 2 share spare height between the fields and the variable list in
  // that ratio.
  layout->addLayout(fields, 3);
  layout->addWidget(new QLabel(QStringLiteral("可用变量:")));
  layout->addWidget(VSTVariableList, 2);
  layout->addLayout(insert);
  layout->addLayout(buttons);
  resize(560, 520);

  FillVariables();
}

void TfrmNewTemplate::FillVariables() {
  // Clearing first keeps a repeated call from listing every variable twice.
  VSTVariableList->clear();
  // Column 0 holds the Variable text, which is what gets inserted; column 1 only describes it.
  for (const TMailVariableDetail& v : MailVariables)
    new QTreeWidgetItem(VSTVariableList, {ToQ(v.Variable), ToQ(v.Description)});
}

void TfrmNewTemplate::btnAddToSubjectClick(QObject* sender) {
  // currentItem is the focused row; with none, an error is shown and neither field changes.
  const QTreeWidgetItem* row = VSTVariableList->currentItem();
  if (!row) {
    ShowError(this, QStringLiteral("Please select a variable"));
    return;
  }
  // This replaces whatever the clipboard held. paste() then inserts at the caret and overwrites
  // any text selected in the target field.
  QApplication::clipboard()->setText(row->text(0));
  if (sender->property("tag").toInt() == 0) {
    EditSubject->paste();
    EditSubject->setFocus();
  } else {
    MemoBody->paste();
    MemoBody->setFocus();
  }
}

void TfrmNewTemplate::btnOKClick() {
  // A name made only of spaces counts as empty, and the dialog stays open.
  if (Trim(FromQ(EditTemplateName->text())).empty()) {
    ShowError(this, QStringLiteral("Please fill the Template Name"));
    return;
  }
  accept();
}
