/*
 * Shows the mail templates as a one-column list, with the selected template's subject and body
 * read-only below it. rows_ holds a copy of each template, and its index always equals the tree's
 * top-level row. New, Modify and Delete each load the whole template list afresh, apply one change
 * and save it. Only then is the tree brought in line: New rebuilds the list, while Modify and
 * Delete patch rows_ and the tree in place. The constructor fills the list and selects the first
 * row when there is one.
 */
#include "UnitMailTemplate.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "ItemText.h"
#include "MessageBoxes.h"
#include "TextUtils.h"
#include "UnitNewTemplate.h"

namespace {

// Bodies are kept with CR LF line ends, but the editor works with bare LF, so each pair becomes
// one break. For example, "a\r\nb" shows as the two lines "a" and "b". A lone CR is left as it is.
QString EditorText(const std::string& crlfText) {
  return ToQ(crlfText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// A field's text without leading and trailing blanks and line breaks.
std::string TrimmedText(const QString& text) { return Trim(FromQ(text)); }

}  // namespace

TfrmMailTemplate::TfrmMailTemplate(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("电子邮件通知模板"));
  PageControl1 = new QTabWidget;
  TabSheet1 = new QWidget;
  PageControl1->addTab(TabSheet1, QStringLiteral("邮件模板"));

  VSTMailTemplate = new QTreeWidget;
  VSTMailTemplate->setColumnCount(1);
  VSTMailTemplate->setHeaderLabels({QStringLiteral("Template Name")});
  VSTMailTemplate->setHeaderHidden(true);
  VSTMailTemplate->setRootIsDecorated(false);
  VSTMailTemplate->setSelectionMode(QAbstractItemView::SingleSelection);
  // The current row can also change to none, for instance when the tree is cleared. FocusedRow
  // then returns -1 and ShowDetail empties both fields.
  connect(VSTMailTemplate, &QTreeWidget::currentItemChanged, this,
          [this] { ShowDetail(FocusedRow()); });
  connect(VSTMailTemplate, &QTreeWidget::itemDoubleClicked, this, &TfrmMailTemplate::btnModifyClick);

  btnNew = new QPushButton(QStringLiteral("新建..."));
  btnModify = new QPushButton(QStringLiteral("修改..."));
  btnDel = new QPushButton(QStringLiteral("删除"));
  btnCancel = new QPushButton(QStringLiteral("关闭"));
  connect(btnNew, &QPushButton::clicked, this, &TfrmMailTemplate::btnNewClick);
  connect(btnModify, &QPushButton::clicked, this, &TfrmMailTemplate::btnModifyClick);
  connect(btnDel, &QPushButton::clicked, this, &TfrmMailTemplate::btnDelClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  GroupBox2 = new QGroupBox(QStringLiteral("模板内容"));
  EditSubject = new QLineEdit;
  EditSubject->setReadOnly(true);
  reBody = new QTextEdit;
  reBody->setReadOnly(true);
  reBody->setAcceptRichText(false);
  auto* detail = new QVBoxLayout(GroupBox2);
  detail->addWidget(new QLabel(QStringLiteral("主题:")));
  detail->addWidget(EditSubject);
  detail->addWidget(new QLabel(QStringLiteral("正文:")));
  detail->addWidget(reBody, 1);

  auto* commands = new QVBoxLayout;
  commands->addWidget(btnNew);
  commands->addWidget(btnModify);
  commands->addWidget(btnDel);
  commands->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(VSTMailTemplate, 1);
  top->addLayout(commands);
  auto* page = new QVBoxLayout(TabSheet1);
  page->addLayout(top, 2);
  page->addWidget(GroupBox2, 3);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addLayout(buttons);
  resize(560, 520);

  // FormCreate.
  FillList();
  // With no templates nothing is selected and the detail fields stay empty.
  if (!rows_.empty()) SelectAndFocusNode(0);
}

int TfrmMailTemplate::FocusedRow() const {
  QTreeWidgetItem* current = VSTMailTemplate->currentItem();
  // Every row is top-level, so this index is also the row's index in rows_; -1 means no current
  // row.
  return current ? VSTMailTemplate->indexOfTopLevelItem(current) : -1;
}

void TfrmMailTemplate::FillList() {
  TMailTemplateList list;
  list.LoadAll();
  // Blocks currentItemChanged while the tree and rows_ are out of step, so ShowDetail never reads
  // a stale or missing row. The detail fields keep their text until a caller selects a row.
  const QSignalBlocker quiet(VSTMailTemplate);
  VSTMailTemplate->clear();
  rows_.clear();
  for (size_t i = 0; i < list.Count(); ++i) {
    rows_.push_back(list.GetByIndex(i));
    new QTreeWidgetItem(VSTMailTemplate, {ToQ(rows_.back().Name)});
  }
}

void TfrmMailTemplate::ShowDetail(int row) {
  // Any index outside rows_, not only -1, clears the fields instead of reading past the vector.
  if (row < 0 || row >= static_cast<int>(rows_.size())) {
    EditSubject->clear();
    reBody->clear();
    return;
  }
  const TMailTemplate& t = rows_[static_cast<size_t>(row)];
  EditSubject->setText(ToQ(t.Subject));
  reBody->clear();
  reBody->setPlainText(EditorText(t.Body));
}

void TfrmMailTemplate::SelectAndFocusNode(int row) {
  QTreeWidgetItem* item = VSTMailTemplate->topLevelItem(row);
  if (!item) return;
  // setCurrentItem emits no signal when the row is already current. The explicit ShowDetail at the
  // end therefore makes sure the fields always match the row.
  VSTMailTemplate->clearSelection();
  VSTMailTemplate->setCurrentItem(item);
  item->setSelected(true);
  VSTMailTemplate->setFocus();
  ShowDetail(row);
}

void TfrmMailTemplate::btnNewClick() {
  TfrmNewTemplate editor(this);
  if (editor.exec() != QDialog::Accepted) return;
  const TMailTemplate record{TrimmedText(editor.EditTemplateName->text()), TrimmedText(editor.EditSubject->text()),
                             NormaliseLineBreaks(TrimmedText(editor.MemoBody->toPlainText()))};
  // Reloading here means templates saved elsewhere since FillList are kept. If Add or SaveAll
  // throws, the error is shown and the list on screen stays as it was.
  try {
    TMailTemplateList list;
    list.LoadAll();
    list.Add(record);
    list.SaveAll();
  } catch (const std::exception& e) {
    ShowError(this, ToQ(e.what()));
    return;
  }
  FillList();
  // On a list that is still empty, row -1 finds no tree item, and SelectAndFocusNode does nothing.
  SelectAndFocusNode(static_cast<int>(rows_.size()) - 1);
}

void TfrmMailTemplate::btnModifyClick() {
  const int row = FocusedRow();
  if (row < 0) return;
  // The reference stays valid because rows_ is not touched while the modal editor runs.
  TMailTemplate& shown = rows_[static_cast<size_t>(row)];
  TfrmNewTemplate editor(this);
  editor.EditTemplateName->setText(ToQ(shown.Name));
  // The name is the key Update looks for, so it cannot be edited. The record is built with the
  // stored name, not with the field's text.
  editor.EditTemplateName->setEnabled(false);
  editor.EditSubject->setText(ToQ(shown.Subject));
  editor.MemoBody->setPlainText(EditorText(shown.Body));
  if (editor.exec() != QDialog::Accepted) return;
  const TMailTemplate record{shown.Name, TrimmedText(editor.EditSubject->text()),
                             NormaliseLineBreaks(TrimmedText(editor.MemoBody->toPlainText()))};
  try {
    TMailTemplateList list;
    list.LoadAll();
    list.Update(record.Name, record);
    // The tree's text is the name, which did not change, so only rows_ and the detail fields need
    // updating.
    shown = record;
    ShowDetail(row);
    list.SaveAll();
  } catch (const std::exception& e) {
    ShowError(this, ToQ(e.what()));
  }
}

void TfrmMailTemplate::btnDelClick() {
  const int row = FocusedRow();
  if (row < 0) return;
  const int last = static_cast<int>(rows_.size()) - 1;
  // The row that takes the deleted one's place in the list afterwards.
  const int next = row < last ? row : row - 1;
  const std::string name = rows_[static_cast<size_t>(row)].Name;
  if (!AskYesNo(this, QStringLiteral("Delete Mail Template: ") + ToQ(name) + QStringLiteral(", are you sure?"))) return;
  try {
    TMailTemplateList list;
    list.LoadAll();
    list.Delete(name);
    {
      // Taking out the current item changes the current row while rows_ still holds the deleted
      // entry. Blocking keeps ShowDetail from showing a shifted row.
      const QSignalBlocker quiet(VSTMailTemplate);
      delete VSTMailTemplate->takeTopLevelItem(row);
      rows_.erase(rows_.begin() + row);
    }
    list.SaveAll();
  } catch (const std::exception& e) {
    ShowError(this, ToQ(e.what()));
    return;
  }
  // The signals stayed blocked during the removal, so the detail fields are set here explicitly.
  if (next >= 0)
    SelectAndFocusNode(next);
  else
    ShowDetail(-1);
}
