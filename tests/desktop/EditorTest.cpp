/*
 * Drives the item editor dialog TfrmEditItem from outside and checks its widgets, the message
 * boxes it raises and the items it builds. Each test builds a fresh editor and picks a service
 * type with SetServiceType before filling widgets, because the type decides the caption, the pages
 * and the defaults. It then calls btnOKClick, NormaliseUrl, ShowItem or BuildItem. ModalScript
 * answers any message box so OK handlers never block, and its recorded texts become the
 * assertions. init and cleanup give every test its own TempDataFolder, so template and item files
 * written by one test never reach another.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <set>

#include "DesktopTestKit.h"
#include "ItemText.h"
#include "ProtectedValue.h"
#include "TempDataFolder.h"
#include "TextUtils.h"
#include "UnitBaseMonitorItem.h"
#include "UnitEditItem.h"
#include "UnitMonitorItems.h"
#include "UnitPublicFunctions.h"
#include "UnitServerMonitorItem.h"

namespace {

// Presses OK and returns the texts of the message boxes it raised.
QStringList PressOk(TfrmEditItem& editor) {
  // The script must exist before btnOKClick, because the OK handler may open a modal box; the
  // script answers that box with Ok so the call returns.
  ModalScript script;
  script.AnswerBox(QMessageBox::Ok);
  editor.btnOKClick();
  // Box texts are returned only when the script reports Done; otherwise the list is empty, which
  // the callers read as no box raised.
  if (script.Done()) return script.BoxTexts;
  return {};
}

// Every key of the item's section as the item file would keep it, with
// protected values read back in the clear.
std::map<std::string, std::string> SavedKeys(TbaseMonitorItem& item, const std::string& file) {
  // The item writes its own section into the store; the store's text is scanned only to learn
  // which keys exist.
  TMultiLineMemIniFile store(file);
  item.SaveToIni(store);
  std::map<std::string, std::string> keys;
  for (const std::string& line : SplitLines(store.ToText())) {
    const size_t eq = line.find('=');
    // Lines without '=' are section headers or blank lines and carry no key.
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    // Each value is read back through the store under the item's section, so a value that spans
    // lines, such as MailAdd expected as "one\r\ntwo" below, is compared whole.
    std::string value = store.ReadString(item.Name, key, "");
    // Protected values are compared in the clear, with a visible prefix, so the comparison and any
    // failure message show what was actually stored.
    if (StartsWith(value, kProtectedMarker)) value = "(protected) " + UnprotectValue(value);
    keys[key] = value;
  }
  return keys;
}

}  // namespace

class EditorTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TempDataFolder> folder_;

 private slots:
  // A new data folder per test function, destroyed again after it, so every test starts from empty
  // stores.
  void init() { folder_ = std::make_unique<TempDataFolder>(); }
  void cleanup() { folder_.reset(); }

  void nameChecks_data() {
    QTest::addColumn<bool>("editMode");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("report");
    // Shared text of the duplicate-name box; %1 is filled with the name as it is reported, trimmed
    // but in the case typed.
    const QString taken = QStringLiteral("A Monitoring Item named \"%1\" already exists. Please choose another name.");
    QTest::newRow("empty") << false << QString() << QString()
                           << QStringLiteral("Please enter the Monitoring Item Name");
    QTest::newRow("blanks") << false << QString() << QStringLiteral("  \t ")
                            << QStringLiteral("Please enter the Monitoring Item Name");
    // "web" clashes with the stored "WEB" because the lookup below upper-cases the typed name
    // before searching.
    QTest::newRow("new, other case") << false << QString() << QStringLiteral("web") << taken.arg(QStringLiteral("web"));
    // The report names "Web" without its blank, so the name is trimmed before both the check and
    // the message.
    QTest::newRow("new, trailing blank") << false << QString() << QStringLiteral("Web ")
                                         << taken.arg(QStringLiteral("Web"));
    QTest::newRow("new, free") << false << QString() << QStringLiteral("web2") << QString();
    // In edit mode the unchanged name is accepted even though it exists; "edit, case only" shows
    // that a change of case alone is treated as another, taken name.
    QTest::newRow("edit, same name") << true << QStringLiteral("Web") << QStringLiteral("Web") << QString();
    QTest::newRow("edit, case only") << true << QStringLiteral("Web") << QStringLiteral("WEB")
                                     << taken.arg(QStringLiteral("WEB"));
    QTest::newRow("edit, to other item") << true << QStringLiteral("Web") << QStringLiteral("mail")
                                         << taken.arg(QStringLiteral("mail"));
  }
  void nameChecks() {
    QFETCH(bool, editMode);
    QFETCH(QString, previous);
    QFETCH(QString, typed);
    QFETCH(QString, report);
    // Existing names are kept upper-case, and ItemNameExists upper-cases its argument, which makes
    // the check case-insensitive.
    const std::set<std::string> names = {"WEB", "MAIL"};
    TfrmEditItem editor;
    editor.ItemNameExists = [&](const std::string& name) { return names.count(UpperAscii(name)) > 0; };
    // Type 5 is the ping type, whose address is left untouched by NormaliseUrl, so only the name
    // decides the outcome.
    editor.SetServiceType(5);
    editor.EditMode = editMode;
    editor.PreviousName = FromQ(previous);
    editor.EditName->setText(typed);
    editor.show();
    const QStringList boxes = PressOk(editor);
    // No expected report means the dialog accepts silently; otherwise exactly that one box appears
    // and the dialog stays open with the typed text unchanged.
    if (report.isEmpty()) {
      QVERIFY(boxes.isEmpty());
      QCOMPARE(editor.result(), int(QDialog::Accepted));
    } else {
      QCOMPARE(boxes, QStringList{report});
      QVERIFY(editor.isVisible());
      QCOMPARE(editor.EditName->text(), typed);
    }
  }

  void newItemGetsCreationTimeOnOk() {
    TfrmEditItem editor;
    editor.SetServiceType(5);
    editor.EditName->setText(QStringLiteral("x"));
    const TDateTime before = Now();
    editor.show();
    QVERIFY(PressOk(editor).isEmpty());
    // TDateTime counts days, so 1e-6 is a tolerance of about 0.09 seconds on either side of the OK
    // press.
    QVERIFY(editor.CreateTime >= before - 1e-6);
    QVERIFY(editor.CreateTime <= Now() + 1e-6);
  }

  void addressGetsItsScheme_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("http, bare") << 0 << "www.example.test/status"
                                << "http://www.example.test/status";
    QTest::newRow("https, bare") << 1 << "www.example.test/status"
                                 << "https://www.example.test/status";
    QTest::newRow("http, capitals") << 0 << "HTTP://www.example.test/"
                                    << "HTTP://www.example.test/";
    QTest::newRow("http inside") << 0 << "www.example.test/?next=http://other.test/"
                                 << "www.example.test/?next=http://other.test/";
    QTest::newRow("https with http") << 1 << "http://www.example.test/"
                                     << "https://http://www.example.test/";
    QTest::newRow("ping untouched") << 5 << "www.example.test"
                                    << "www.example.test";
  }
  void addressGetsItsScheme() {
    QFETCH(int, type);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    TfrmEditItem editor;
    editor.SetServiceType(static_cast<uint8_t>(type));
    editor.EditHost->setText(typed);
    editor.NormaliseUrl();
    QCOMPARE(editor.EditHost->text(), saved);
  }

  void captionsAndPagesFollowTheType() {
    TfrmEditItem editor;
    editor.SetServiceType(1);
    // Both the window title and the detail tab's caption follow the type, and the detail page
    // becomes the current one.
    QCOMPARE(editor.windowTitle(), QStringLiteral("HTTPS Monitoring Item"));
    QCOMPARE(editor.pcAdvanced->tabText(editor.pcAdvanced->indexOf(editor.tsHttpDetail)),
             QStringLiteral("HTTPS Monitoring"));
    QCOMPARE(editor.pcAdvanced->currentWidget(), editor.tsHttpDetail);
    editor.SetServiceType(7);
    QCOMPARE(editor.windowTitle(), QStringLiteral("Database Monitoring Item"));
    QCOMPARE(editor.pcAdvanced->currentWidget(), editor.tsDBDetail);
    // Switching to type 7 hides the HTTP page; exactly 4 tabs remain visible for the database
    // type.
    QVERIFY(!editor.pcAdvanced->isTabVisible(editor.pcAdvanced->indexOf(editor.tsHttpDetail)));
    int visible = 0;
    for (int i = 0; i < editor.pcAdvanced->count(); ++i) visible += editor.pcAdvanced->isTabVisible(i);
    QCOMPARE(visible, 4);
  }

  void numberBoxesTakeDigitsOnlyAndPortsFallBack() {
    TfrmEditItem editor;
    editor.SetServiceType(2);
    editor.EditName->setText(QStringLiteral("ftp"));
    editor.show();
    editor.Edit_ftpPort->clear();
    // Typed non-digits are dropped, so "2x1-" leaves "21"; the spin box below filters "a7b" to "7"
    // the same way.
    QTest::keyClicks(editor.Edit_ftpPort, QStringLiteral("2x1-"));
    QCOMPARE(editor.Edit_ftpPort->text(), QStringLiteral("21"));
    QTest::keyClick(editor.Edit_ftpPort, Qt::Key_Backspace);
    QCOMPARE(editor.Edit_ftpPort->text(), QStringLiteral("2"));
    editor.ud_ftpConnectTimeout->selectAll();
    QTest::keyClick(editor.ud_ftpConnectTimeout, Qt::Key_Backspace);
    QTest::keyClicks(editor.ud_ftpConnectTimeout, QStringLiteral("a7b"));
    QCOMPARE(editor.ud_ftpConnectTimeout->text(), QStringLiteral("7"));

    // Pasted text is not filtered; a port that is no number is the default.
    editor.Edit_ftpPort->clear();
    // insert() bypasses the key filter, so "ftp" reaches the box; BuildItem then falls back to the
    // type's default port, 21 here and 25 for SMTP once the type is switched to 3.
    editor.Edit_ftpPort->insert(QStringLiteral("ftp"));
    QVERIFY(PressOk(editor).isEmpty());
    std::unique_ptr<TbaseMonitorItem> ftp(editor.BuildItem());
    QCOMPARE(dynamic_cast<TServerMonitorItem&>(*ftp).Port, 21);
    editor.SetServiceType(3);
    editor.Edit_SMTPPort->clear();
    std::unique_ptr<TbaseMonitorItem> smtp(editor.BuildItem());
    QCOMPARE(dynamic_cast<TServerMonitorItem&>(*smtp).Port, 25);
  }

  void dependentControlsFollowTheirBoxes() {
    TfrmEditItem editor;
    QVERIFY(!editor.btnPostSetting->isEnabled());
    // Check type index 2 enables the post-data button, and index 1 disables it again; each check
    // box below enables only its own dependent controls.
    editor.CBCheckType->setCurrentIndex(2);
    QVERIFY(editor.btnPostSetting->isEnabled());
    editor.CBCheckType->setCurrentIndex(1);
    QVERIFY(!editor.btnPostSetting->isEnabled());
    QVERIFY(!editor.btnAuthRequire->isEnabled());
    editor.CBAuth->setChecked(true);
    QVERIFY(editor.btnAuthRequire->isEnabled());
    QVERIFY(!editor.EditBlockStart->isEnabled());
    editor.CBBlock->setChecked(true);
    QVERIFY(editor.EditBlockStart->isEnabled() && editor.EditBlockEnd->isEnabled());
    QVERIFY(!editor.EditMailAddR->isEnabled());
    editor.CBMailAlertR->setChecked(true);
    QVERIFY(editor.EditMailAddR->isEnabled());
    QVERIFY(!editor.BtnSndTest->isEnabled());
    editor.CBPlaySound->setChecked(true);
    QVERIFY(editor.BtnSndTest->isEnabled() && editor.BtnSound->isEnabled() && editor.EditSoundPath->isEnabled());
    editor.CBRunProgramR->setChecked(true);
    QVERIFY(editor.BtnPrgTestR->isEnabled() && editor.EditExePathR->isEnabled());
  }

  void templateListsAndDeletedTemplates() {
    // Two templates, Alpha and Beta; OpenStores rereads the stores so the editor's combos list
    // both.
    WriteFileText(TemplateStore().FileName(), "[Alpha]\r\nSubject=a\r\nBody=b\r\n[Beta]\r\nSubject=c\r\nBody=d\r\n");
    OpenStores();
    TfrmEditItem editor;
    QCOMPARE(editor.cbMailTemplate->count(), 2);
    // No template is preselected for a new item.
    QCOMPARE(editor.cbMailTemplate->currentIndex(), -1);
    QCOMPARE(editor.cbMailTemplateR->itemText(1), QStringLiteral("Beta"));

    std::unique_ptr<TbaseMonitorItem> item(CreateItemOfType(5));
    item->Name = "p";
    // "Gone" names no stored template, so the combo keeps no selection and the built item carries
    // an empty template name, while Beta is found and kept.
    item->MailTemplate = "Gone";
    item->MailTemplateR = "Beta";
    editor.ShowItem(*item);
    QCOMPARE(editor.cbMailTemplate->currentIndex(), -1);
    QCOMPARE(editor.cbMailTemplateR->currentText(), QStringLiteral("Beta"));
    std::unique_ptr<TbaseMonitorItem> built(editor.BuildItem());
    QCOMPARE(built->MailTemplate, std::string());
    QCOMPARE(built->MailTemplateR, std::string("Beta"));

    bool shown = false;
    // The hook stands in for the real template editor; after it returns, the combos are filled
    // again with both templates and the selection is cleared.
    editor.ShowTemplateEditor = [&](QWidget*) { shown = true; };
    editor.btnTemplateSettingClick();
    QVERIFY(shown);
    QCOMPARE(editor.cbMailTemplateR->currentIndex(), -1);
    QCOMPARE(editor.cbMailTemplateR->count(), 2);
  }

  void blockOutTimes_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<double>("startSeconds");
    QTest::addColumn<double>("endSeconds");
    // Seconds since midnight: 14:00 is 14 × 3600 = 50400, 2:30pm is 14.5 × 3600 = 52200, 12:00 AM
    // is 0, and 23:59:59 is 86399.
    QTest::newRow("empty") << ""
                           << "" << 0.0 << 0.0;
    QTest::newRow("24h and pm") << "14:00"
                                << "2:30pm" << 50400.0 << 52200.0;
    QTest::newRow("am and seconds") << "12:00 AM"
                                    << "23:59:59" << 0.0 << 86399.0;
  }
  void blockOutTimes() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(double, startSeconds);
    QFETCH(double, endSeconds);
    TfrmEditItem editor;
    editor.SetServiceType(5);
    editor.EditName->setText(QStringLiteral("p"));
    editor.EditBlockStart->setText(start);
    editor.EditBlockEnd->setText(end);
    editor.show();
    QVERIFY(PressOk(editor).isEmpty());
    // An empty start is written back as "0" when OK is pressed.
    if (start.isEmpty()) QCOMPARE(editor.EditBlockStart->text(), QStringLiteral("0"));
    std::unique_ptr<TbaseMonitorItem> item(editor.BuildItem());
    // BlockOut times are fractions of a day; multiplying by 86400 and rounding removes
    // floating-point error before the comparison with whole seconds.
    QCOMPARE(std::round(item->BlockOutStart * 86400.0), startSeconds);
    QCOMPARE(std::round(item->BlockOutEnd * 86400.0), endSeconds);
  }

  void blockOutTextThatIsNoTimeIsRefused() {
    TfrmEditItem editor;
    editor.SetServiceType(5);
    editor.EditName->setText(QStringLiteral("p"));
    editor.EditBlockEnd->setText(QStringLiteral("25:00"));
    editor.show();
    const QStringList boxes = PressOk(editor);
    // An hour of 25 is refused with exactly one box, and the dialog stays open.
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].startsWith(QStringLiteral("'25:00' is not a valid time")));
    QVERIFY(editor.isVisible());
    // BuildItem does not fall back on bad time text; it throws.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, std::unique_ptr<TbaseMonitorItem>(editor.BuildItem()));
  }

  void everyTypeRoundTripsThroughTheEditor_data() {
    QTest::addColumn<int>("type");
    // One row per service type 0 to 7, named by ServiceTypeName.
    for (int type = 0; type < 8; ++type) QTest::newRow(FromQ(ServiceTypeName(type)).c_str()) << type;
  }
  void everyTypeRoundTripsThroughTheEditor() {
    QFETCH(int, type);
    // CreateItemOfType returns null for a type that is not built in, and such a row is skipped
    // rather than failed.
    if (!CreateItemOfType(type)) QSKIP("this check type is not part of the build");
    TfrmEditItem first;
    first.SetServiceType(static_cast<uint8_t>(type));
    // Every box gets a value unlike its preset.
    for (QLineEdit* e : first.findChildren<QLineEdit*>()) {
      // The line edit inside a spin box is skipped here; spin boxes are set through setValue
      // below.
      if (e->parent() && qobject_cast<QSpinBox*>(e->parent())) continue;
      // Empty or zero boxes get text made from their object name, unique per box; boxes holding a
      // non-zero number get 4321. For example, the ftp port preset 21 becomes 4321, which is
      // checked below.
      e->setText(e->text().isEmpty() || e->text().toInt() == 0 ? QStringLiteral("v-%1").arg(e->objectName())
                                                               : QStringLiteral("4321"));
    }
    // The Interval key is expected to be "4" below, which is its box's minimum plus 3.
    for (QSpinBox* s : first.findChildren<QSpinBox*>()) s->setValue(s->minimum() + 3);
    // Every check box is inverted, so RunOnStartUp, which ends as "0" below, starts out checked.
    for (QCheckBox* c : first.findChildren<QCheckBox*>()) c->setChecked(!c->isChecked());
    for (QPlainTextEdit* m : first.findChildren<QPlainTextEdit*>()) m->setPlainText(QStringLiteral("one\ntwo"));
    // The name and block-out times get valid values because the generated text above would not
    // parse as a time.
    first.EditName->setText(QStringLiteral("Item ") + ServiceTypeName(type));
    first.EditBlockStart->setText(QStringLiteral("14:00"));
    first.EditBlockEnd->setText(QStringLiteral("2:00pm"));
    first.CBCheckType->setCurrentIndex(2);
    first.cbDNSQueryType->setCurrentIndex(4);
    // A fixed creation time keeps both built items identical in that key.
    first.CreateTime = EncodeDateTime({2024, 5, 6, 7, 8, 9, 0});
    std::unique_ptr<TbaseMonitorItem> built(first.BuildItem());
    QCOMPARE(built->ServiceType, uint8_t(type));

    TfrmEditItem second;
    // Showing an existing item switches the editor to edit mode and remembers its name as
    // PreviousName, which the duplicate-name check relies on.
    second.ShowItem(*built);
    QVERIFY(second.EditMode);
    QCOMPARE(second.PreviousName, built->Name);
    std::unique_ptr<TbaseMonitorItem> again(second.BuildItem());
    const std::string dir = folder_->DataFolder();
    const auto keys = SavedKeys(*built, dir + "a.txt");
    // The item built from the second editor must save exactly the same keys and values as the
    // first.
    QCOMPARE(SavedKeys(*again, dir + "b.txt"), keys);
    // The values set above really reached the item file.
    QCOMPARE(keys.at("Interval"), std::string("4"));
    QCOMPARE(keys.at("RunOnStartUp"), std::string("0"));
    QCOMPARE(keys.at("MailAdd"), std::string("one\r\ntwo"));
    if (type <= 1) {
      QCOMPARE(keys.at("http_Method"), std::string("2"));
      QCOMPARE(keys.at("http_PostData"), std::string("one\r\ntwo"));
    }
    if (type == 6) QCOMPARE(keys.at("dns_QueryType"), std::string("4"));
    if (type == 2) QCOMPARE(keys.at("ftp_Port"), std::string("4321"));
  }
};

static RegisterTestClass<EditorTest> registration("EditorTest");
#include "EditorTest.moc"
