/*
 * Tests the mail template list dialog and the edit dialog it opens, working against a
 * MailTemplate.txt in a temporary data folder that init creates fresh for every test and cleanup
 * removes. WriteTemplates writes the file and reopens the stores, and NamesInFile reopens them
 * before reading the section names, so each check sees what was actually saved on disk. Modal
 * dialogs and message boxes are answered by ModalScript steps that are set up before the click
 * that opens them. Each step casts the widget it receives and returns early when the widget is a
 * different kind. Done and BoxTexts are then used to check that every step ran and which messages
 * appeared.
 */
#include <QApplication>
#include <QClipboard>
#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include "DesktopTestKit.h"
#include "TempDataFolder.h"
#include "UnitMailTemplate.h"
#include "UnitMain.h"
#include "UnitNewTemplate.h"
#include "UnitPublicFunctions.h"
#include "UnitTMailTemplate.h"

namespace {

// Each name becomes a [name] section with Subject "About name" and a Body holding a [ReturnString]
// marker, which the dialog shows as a line break; lines end in CRLF and a blank line separates
// sections.
void WriteTemplates(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names)
    text += "[" + name + "]\r\nSubject=About " + name + "\r\nBody=First line[ReturnString]of " + name + "\r\n\r\n";
  WriteFileText(GetDataFolder() + "MailTemplate.txt", text);
  OpenStores();
}

std::vector<std::string> NamesInFile() {
  OpenStores();
  return TemplateStore().ReadSections();
}

QStringList RowNames(const TfrmMailTemplate& d) {
  QStringList names;
  for (int i = 0; i < d.VSTMailTemplate->topLevelItemCount(); ++i) names << d.VSTMailTemplate->topLevelItem(i)->text(0);
  return names;
}

// Returns a name only when the current item is also selected, and an empty string otherwise.
QString FocusedName(const TfrmMailTemplate& d) {
  const QTreeWidgetItem* item = d.VSTMailTemplate->currentItem();
  return item && item->isSelected() ? item->text(0) : QString();
}

// Fills the edit dialog and presses OK.
ModalScript::Step Fill(const QString& name, const QString& subject, const QString& body) {
  // The name field is written only while it is enabled; in modify mode it is disabled, so the name
  // passed in is ignored there.
  return [=](QWidget* w) {
    auto* editor = qobject_cast<TfrmNewTemplate*>(w);
    if (!editor) return;
    if (editor->EditTemplateName->isEnabled()) editor->EditTemplateName->setText(name);
    editor->EditSubject->setText(subject);
    editor->MemoBody->setPlainText(body);
    ClickLater(editor->btnOK);
  };
}

}  // namespace

class TemplateEditorTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TempDataFolder> folder_;

 private slots:
  void initTestCase() { FillMailVariables(); }
  // A new folder for each test means no test sees another test's templates.
  void init() { folder_ = std::make_unique<TempDataFolder>(); }
  void cleanup() { folder_.reset(); }

  void newTemplatesAreTrimmedAndSavedAtOnce() {
    WriteTemplates({"Alpha", "beta"});
    TfrmMailTemplate d;
    QCOMPARE(RowNames(d), (QStringList{"Alpha", "beta"}));
    // On opening, the first row is focused and its subject and body are shown.
    QCOMPARE(FocusedName(d), QStringLiteral("Alpha"));
    QCOMPARE(d.EditSubject->text(), QStringLiteral("About Alpha"));
    QCOMPARE(d.reBody->toPlainText(), QStringLiteral("First line\nof Alpha"));

    ModalScript script;
    script.Then(Fill("  Gamma ", " Down: <%ItemName%> ", "\n line 1\n\nline 2\n\n\n"));
    d.btnNewClick();
    QVERIFY(script.Done());
    // The new section is already in the file right after the dialog closes, appended after the
    // existing ones.
    QCOMPARE(NamesInFile(), (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
    TMailTemplateList list;
    list.LoadAll();
    const TMailTemplate gamma = list.Get("Gamma");
    QCOMPARE(gamma.Subject, std::string("Down: <%ItemName%>"));
    QCOMPARE(gamma.Body, std::string("line 1\r\n\r\nline 2"));
    QCOMPARE(FocusedName(d), QStringLiteral("Gamma"));
    QCOMPARE(d.EditSubject->text(), QStringLiteral("Down: <%ItemName%>"));
  }

  void mainMenuOpensTheTemplateList() {
    WriteTemplates({"Alpha"});
    TfrmMain w;
    QStringList rows;
    ModalScript script;
    script.Then([&](QWidget* dialog) {
      auto* list = qobject_cast<TfrmMailTemplate*>(dialog);
      if (!list) return;
      rows = RowNames(*list);
      ClickLater(list->btnCancel);
    });
    // The main window's menu action opens the template list; the script records its rows and
    // cancels.
    w.NotificationEmailTemplateEditor1->trigger();
    QVERIFY(script.Done());
    QCOMPARE(rows, QStringList{"Alpha"});
  }

  void refusedNewTemplatesChangeNothing() {
    WriteTemplates({"Alpha", "beta"});
    const std::string before = ReadFileText(GetDataFolder() + "MailTemplate.txt");
    TfrmMailTemplate d;

    // A name of blanks keeps the edit dialog open with its message; then the user gives up.
    {
    // A QPointer, so the second step sees null rather than a dangling pointer if the editor is
    // already gone.
    QPointer<TfrmNewTemplate> editor;
    ModalScript blank;
    blank
        .Then([&](QWidget* w) {
          editor = qobject_cast<TfrmNewTemplate*>(w);
          if (!editor) return;
          editor->EditTemplateName->setText(QStringLiteral("   "));
          ClickLater(editor->btnOK);
        })
        .Then([&](QWidget* w) {
          auto* box = qobject_cast<QMessageBox*>(w);
          if (!box || !editor) return;
          blank.BoxTexts << box->text();
          ClickLater(box->button(QMessageBox::Ok));
          ClickLater(editor->btnCancel);
        });
    d.btnNewClick();
    QVERIFY(blank.Done());
    QCOMPARE(blank.BoxTexts, QStringList{QStringLiteral("Please fill the Template Name")});
    QVERIFY(blank.Unexpected.isEmpty());
    }

    // A name that differs only in letter case is refused after the dialog closed.
    ModalScript duplicate;
    // "ALPHA" matches the existing "Alpha" because the name check ignores letter case. The refusal
    // box comes after the edit dialog closed, and the file stays the same byte for byte.
    duplicate.Then(Fill("ALPHA", "s", "b")).AnswerBox(QMessageBox::Ok);
    d.btnNewClick();
    QVERIFY(duplicate.Done());
    QCOMPARE(duplicate.BoxTexts, QStringList{QStringLiteral("Template ALPHA already exist")});
    QCOMPARE(ReadFileText(GetDataFolder() + "MailTemplate.txt"), before);
    QCOMPARE(RowNames(d), (QStringList{"Alpha", "beta"}));
  }

  void changingKeepsNameAndPlace() {
    WriteTemplates({"Alpha", "beta", "Gamma"});
    TfrmMailTemplate d;
    d.SelectAndFocusNode(1);
    QString shownName;
    bool nameLocked = false;
    {
    ModalScript script;
    script.Then([&](QWidget* w) {
      auto* editor = qobject_cast<TfrmNewTemplate*>(w);
      if (!editor) return;
      shownName = editor->EditTemplateName->text();
      nameLocked = !editor->EditTemplateName->isEnabled();
      // Reuses Fill. The subject "New subject " and the body "Body\n\n" are trimmed to "New
      // subject" and "Body" when saved.
      Fill("ignored", "New subject ", "Body\n\n")(w);
    });
    d.btnModifyClick();
    QVERIFY(script.Done());
    }
    QCOMPARE(shownName, QStringLiteral("beta"));
    // In modify mode the name field shows the selected template's name and cannot be changed.
    QVERIFY(nameLocked);
    QCOMPARE(NamesInFile(), (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
    TMailTemplateList list;
    list.LoadAll();
    QCOMPARE(list.Get("beta").Subject, std::string("New subject"));
    QCOMPARE(list.Get("beta").Body, std::string("Body"));
    QCOMPARE(d.EditSubject->text(), QStringLiteral("New subject"));

    // Gone from the file behind the dialog's back: reported, nothing saved.
    TemplateStore().EraseSection("beta");
    TemplateStore().UpdateFile();
    const std::string before = ReadFileText(GetDataFolder() + "MailTemplate.txt");
    ModalScript missing;
    missing.Then(Fill("", "Other", "Other")).AnswerBox(QMessageBox::Ok);
    d.btnModifyClick();
    QVERIFY(missing.Done());
    QCOMPARE(missing.BoxTexts, QStringList{QStringLiteral("Template not found")});
    QCOMPARE(ReadFileText(GetDataFolder() + "MailTemplate.txt"), before);
  }

  void deletingSelectsANeighbour_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("selected");
    // Deleting the first or middle row selects the row that followed it, and deleting the last row
    // selects the row before it.
    QTest::newRow("first") << 0 << "beta";
    QTest::newRow("middle") << 1 << "Gamma";
    QTest::newRow("last") << 2 << "beta";
  }
  void deletingSelectsANeighbour() {
    QFETCH(int, row);
    QFETCH(QString, selected);
    WriteTemplates({"Alpha", "beta", "Gamma"});
    TfrmMailTemplate d;
    d.SelectAndFocusNode(row);
    const QString name = RowNames(d).at(row);
    ModalScript script;
    // The first confirmation is answered No, so nothing is deleted and three rows remain; the
    // second is answered Yes. BoxTexts.value(1) is the text of that second box.
    script.AnswerBox(QMessageBox::No).AnswerBox(QMessageBox::Yes);
    d.btnDelClick();
    QCOMPARE(RowNames(d).size(), 3);
    d.btnDelClick();
    QVERIFY(script.Done());
    QCOMPARE(script.BoxTexts.value(1), QStringLiteral("Delete Mail Template: ") + name + QStringLiteral(", are you sure?"));
    QVERIFY(!RowNames(d).contains(name));
    QCOMPARE(FocusedName(d), selected);
    // The subject field follows the new selection.
    QCOMPARE(d.EditSubject->text(), QStringLiteral("About ") + selected);
    QCOMPARE(NamesInFile().size(), size_t(2));
  }

  void deletingTheOnlyTemplateLeavesAnEmptyFile() {
    WriteTemplates({"Alpha"});
    TfrmMailTemplate d;
    ModalScript script;
    script.AnswerBox(QMessageBox::Yes);
    d.btnDelClick();
    QVERIFY(script.Done());
    QCOMPARE(d.VSTMailTemplate->topLevelItemCount(), 0);
    QCOMPARE(d.EditSubject->text(), QString());
    // Deleting the last template leaves the file empty rather than removing it.
    QCOMPARE(ReadFileText(GetDataFolder() + "MailTemplate.txt"), std::string());
  }

  void variablesGoInThroughTheClipboard() {
    TfrmNewTemplate e;
    QCOMPARE(e.VSTVariableList->topLevelItemCount(), 6);
    QCOMPARE(e.VSTVariableList->topLevelItem(0)->text(0), QStringLiteral("<%ItemName%>"));
    QCOMPARE(e.VSTVariableList->topLevelItem(0)->text(1), QStringLiteral("Monitoring Item Name"));
    e.EditSubject->setText(QStringLiteral("Hello world"));
    e.MemoBody->setPlainText(QStringLiteral("ab"));

    ModalScript script;
    script.AnswerBox(QMessageBox::Ok);
    e.btnAddToSubject->click();
    QVERIFY(script.Done());
    // Adding with no variable chosen shows a message and leaves the subject untouched.
    QCOMPARE(script.BoxTexts, QStringList{QStringLiteral("Please select a variable")});
    QCOMPARE(e.EditSubject->text(), QStringLiteral("Hello world"));

    e.VSTVariableList->setCurrentItem(e.VSTVariableList->topLevelItem(0));
    // Selects "world" (6 characters in, 5 long), which the variable then replaces; the variable
    // text is also left on the clipboard.
    e.EditSubject->setSelection(6, 5);
    e.btnAddToSubject->click();
    QCOMPARE(e.EditSubject->text(), QStringLiteral("Hello <%ItemName%>"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("<%ItemName%>"));

    e.VSTVariableList->setCurrentItem(e.VSTVariableList->topLevelItem(1));
    QTextCursor caret = e.MemoBody->textCursor();
    caret.setPosition(1);
    e.MemoBody->setTextCursor(caret);
    e.btnAddToBody->click();
    // The body insert goes in at the caret, between "a" and "b", and leaves the subject as it was.
    QCOMPARE(e.MemoBody->toPlainText(), QStringLiteral("a<%Host%>b"));
    QCOMPARE(e.EditSubject->text(), QStringLiteral("Hello <%ItemName%>"));
  }
};

static RegisterTestClass<TemplateEditorTest> registration("TemplateEditorTest");
#include "TemplateEditorTest.moc"
