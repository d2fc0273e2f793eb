/*
 * Builds the keyword dialog: two checkboxes in one column, each above the line edit it enables,
 * then OK and Cancel. Each edit follows its checkbox through the toggled signal, so a checkbox set
 * from code also enables or disables its edit.
 */
#include "UnitWebpageContentCheck.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "MessageBoxes.h"

TfrmContentCheckSetting::TfrmContentCheckSetting(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("设置网页内容检查"));
  cbContain = new QCheckBox(QStringLiteral("Should contain keyword:"));
  EditContain = new QLineEdit;
  CBNotContain = new QCheckBox(QStringLiteral("Should not contain keyword:"));
  EditNotContain = new QLineEdit;
  // The edits start disabled to match the unchecked boxes. Toggled fires only on a change, so a
  // box that stays unchecked never runs its slot.
  EditContain->setEnabled(false);
  EditNotContain->setEnabled(false);
  connect(cbContain, &QCheckBox::toggled, this, &TfrmContentCheckSetting::cbContainClick);
  connect(CBNotContain, &QCheckBox::toggled, this, &TfrmContentCheckSetting::CBNotContainClick);

  auto* grid = new QGridLayout;
  grid->addWidget(cbContain, 0, 0);
  grid->addWidget(EditContain, 1, 0);
  grid->addWidget(CBNotContain, 2, 0);
  grid->addWidget(EditNotContain, 3, 0);

  QDialogButtonBox* buttons = AddOkCancelButtons(this, btnOK, btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  // The width is fixed at 360 and the height is taken from the layout's own hint.
  resize(360, sizeHint().height());
}

void TfrmContentCheckSetting::cbContainClick() { EditContain->setEnabled(cbContain->isChecked()); }

void TfrmContentCheckSetting::CBNotContainClick() { EditNotContain->setEnabled(CBNotContain->isChecked()); }
