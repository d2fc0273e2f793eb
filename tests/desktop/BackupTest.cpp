/*
 * Tests the configuration backup. BuildBackup joins a title line and the three data files into one
 * text, with separator lines closing each block. ParseBackup checks the title and separators and
 * returns the blocks. The export and import functions and dialogs write that text to a file and
 * restore the data files from it. Each test gets a fresh temporary data folder, and the dialog
 * tests answer file dialogs and message boxes through a ModalScript.
 */
#include <QFile>
#include <QMessageBox>
#include <QTest>

#include "ConfigBackup.h"
#include "ConfigTransfer.h"
#include "DesktopTestKit.h"
#include "TempDataFolder.h"
#include "TextUtils.h"
#include "UnitMain.h"
#include "UnitPublicFunctions.h"

namespace {

// The separator line, used to build expected backups without repeating its text.
const std::string kSep(kBackupSeparator);

std::string DataFile(const char* name) { return GetDataFolder() + name; }

struct DataFiles {
  std::string Items, Options, Templates;
};

// Reads the data files in the order their blocks appear in a backup: items, options, templates.
DataFiles ReadDataFiles() {
  return {ReadFileText(DataFile("MonitorItems.txt")), ReadFileText(DataFile("TovrinOptions.txt")),
          ReadFileText(DataFile("MailTemplate.txt"))};
}

void WriteDataFiles(const DataFiles& files) {
  WriteFileText(DataFile("MonitorItems.txt"), files.Items);
  WriteFileText(DataFile("TovrinOptions.txt"), files.Options);
  WriteFileText(DataFile("MailTemplate.txt"), files.Templates);
}

// Returns the message of the exception ImportConfigurationFrom throws, or an empty string when the
// import succeeds.
QString ImportError(const QString& path) {
  try {
    ImportConfigurationFrom(path);
  } catch (const std::exception& e) {
    return QString::fromStdString(e.what());
  }
  return QString();
}

}  // namespace

class BackupTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TempDataFolder> folder_;

 private slots:
  // Qt Test calls init before and cleanup after each test slot, so every test works in its own
  // data folder.
  void init() { folder_ = std::make_unique<TempDataFolder>(); }
  void cleanup() { folder_.reset(); }

  void backupTextRoundTrip() {
    // Every line break becomes CRLF, and each block is followed by a separator, so an empty block
    // is just a separator line. Parsing returns the blocks with a final CRLF: "a\r\n\r\nb" comes
    // back as "a\r\n\r\nb\r\n".
    const std::string backup = BuildBackup("Title", {"a\r\n\r\nb", "x\ny\rz\r\n", ""});
    QCOMPARE(backup, "Title\r\na\r\n\r\nb\r\n" + kSep + "\r\nx\r\ny\r\nz\r\n" + kSep + "\r\n" + kSep + "\r\n");
    const TBackupContent content = ParseBackup(backup, "Title");
    QCOMPARE(int(content.Check), int(TBackupCheck::Valid));
    QCOMPARE(content.Blocks, (std::vector<std::string>{"a\r\n\r\nb\r\n", "x\r\ny\r\nz\r\n", ""}));
  }

  // The title must match exactly, including letter case and trailing blanks. Up to three
  // separators are allowed and each one closes a block, so text after the last is dropped. A
  // fourth separator is refused. A line that only contains the separator text, with more around
  // it, stays block content.
  void backupChecks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("blocks");
    const QString sep = QString::fromStdString(kSep);
    QTest::newRow("empty") << "" << int(TBackupCheck::Empty) << 0;
    QTest::newRow("title in other letter case") << "title\r\n" + sep + "\r\n" << int(TBackupCheck::WrongTitle) << 0;
    QTest::newRow("title with a blank") << "Title \r\n" + sep + "\r\n" << int(TBackupCheck::WrongTitle) << 0;
    QTest::newRow("title only") << "Title" << int(TBackupCheck::Valid) << 0;
    QTest::newRow("two separators, tail ignored")
        << "Title\na\n" + sep + "\n" + sep + "\nlost" << int(TBackupCheck::Valid) << 2;
    QTest::newRow("a separator too many")
        << "Title\n" + sep + "\n" + sep + "\n" + sep + "\n" + sep + "\n" << int(TBackupCheck::TooManySeparators) << 0;
    QTest::newRow("number signs that are no separator")
        << "Title\n" + sep + "#\n " + sep + "\n" + sep + "\n" << int(TBackupCheck::Valid) << 1;
  }
  void backupChecks() {
    QFETCH(QString, text);
    QFETCH(int, check);
    QFETCH(int, blocks);
    const TBackupContent content = ParseBackup(text.toStdString(), "Title");
    QCOMPARE(int(content.Check), check);
    QCOMPARE(int(content.Blocks.size()), blocks);
  }

  void exportThenImportRestoresTheDataFiles() {
    // Blank lines, a lone LF, bytes of another code page and no final line
    // break; no template file yet.
    const DataFiles original{"[web]\r\nHost=http://example.test/\r\n\r\n[db]\nHost=Driver=x\xE9\r\n",
                             "[SMTP]\r\nServer=mail\r\n\r\n\r\n[Layout]\r\nTray=1", ""};
    WriteFileText(DataFile("MonitorItems.txt"), original.Items);
    WriteFileText(DataFile("TovrinOptions.txt"), original.Options);
    // The typed name has no extension, and the check looks for typed + .bak, so the export adds
    // it.
    const QString typed = QString::fromStdString(folder_->Root() + "/config");
    const QString backup = typed + QStringLiteral(".bak");

    {
    ModalScript exportScript;
    // The first dialog is cancelled and must write nothing; the second export answers with the
    // path.
    exportScript.Then(AnswerFileDialog(QString())).Then(AnswerFileDialog(typed));
    ExportConfigurationDialog(nullptr);
    QVERIFY(!QFile::exists(backup));
    ExportConfigurationDialog(nullptr);
    QVERIFY(exportScript.Done());
    QVERIFY(exportScript.Unexpected.isEmpty());
    }
    // Line breaks come out as CRLF, a block without a final break gets one, and the missing
    // template file yields an empty block.
    QCOMPARE(ReadFileText(backup.toStdString()),
             "Tovrin Website Monitor\r\n[web]\r\nHost=http://example.test/\r\n\r\n[db]\r\nHost=Driver=x\xE9\r\n" + kSep +
                 "\r\n[SMTP]\r\nServer=mail\r\n\r\n\r\n[Layout]\r\nTray=1\r\n" + kSep + "\r\n" + kSep + "\r\n");

    WriteDataFiles({"[other]\r\n", "[Proxy]\r\n", "[T]\r\nSubject=s\r\n"});
    ModalScript importScript;
    // The cancelled first import leaves the files alone, as the Items check after it shows. The
    // second import confirms the completion box.
    importScript.Then(AnswerFileDialog(QString())).Then(AnswerFileDialog(backup)).AnswerBox(QMessageBox::Ok);
    ImportConfigurationDialog(nullptr);
    QCOMPARE(ReadDataFiles().Items, std::string("[other]\r\n"));
    ImportConfigurationDialog(nullptr);
    QVERIFY(importScript.Done());
    QCOMPARE(importScript.BoxTexts,
             QStringList{QStringLiteral(
                 "Import complete. You need to restart the software to make the configuration take effect.")});
    const DataFiles restored = ReadDataFiles();
    // Compared line by line, because a lone LF in the original comes back as CRLF; the exact
    // options check shows the added final break.
    QCOMPARE(SplitLines(restored.Items), SplitLines(original.Items));
    QCOMPARE(SplitLines(restored.Options), SplitLines(original.Options));
    // The empty template block replaces the template file that existed before, leaving it empty.
    QCOMPARE(restored.Templates, std::string());
    QCOMPARE(restored.Options, std::string("[SMTP]\r\nServer=mail\r\n\r\n\r\n[Layout]\r\nTray=1\r\n"));
  }

  void importsThatAreRefusedChangeNothing() {
    const DataFiles current{"[keep]\r\n", "[SMTP]\r\n", "[T]\r\n"};
    WriteDataFiles(current);
    const std::string path = folder_->Root() + "/x.bak";

    // A title in other letter case is refused, and the message names the path.
    WriteFileText(path, "tovrin website monitor\r\n[a]\r\n" + kSep + "\r\n");
    QCOMPARE(ImportError(QString::fromStdString(path)),
             QString::fromStdString(path + " is not a valid Tovrin Website Monitor backup file!"));
    WriteFileText(path, "");
    QVERIFY(ImportError(QString::fromStdString(path)).contains(QStringLiteral("empty")));
    QVERIFY(ImportError(QString::fromStdString(path + ".missing")).contains(QStringLiteral(".missing")));

    // A data file that holds a separator line of its own cannot come back.
    WriteDataFiles({"[web]\r\n" + kSep + "\r\nHost=x\r\n", "[SMTP]\r\n", "[T]\r\n"});
    ExportConfigurationTo(QString::fromStdString(path));
    WriteDataFiles(current);
    // The exported file has one separator too many, so the import refuses it before writing any
    // data file.
    QVERIFY(ImportError(QString::fromStdString(path)).contains(QStringLiteral("nothing was restored")));
    QCOMPARE(ReadDataFiles().Items, current.Items);
    QCOMPARE(ReadDataFiles().Options, current.Options);
    QCOMPARE(ReadDataFiles().Templates, current.Templates);

    ModalScript script;
    // Through the dialog, the refusal shows in a message box instead of the completion text.
    script.Then(AnswerFileDialog(QString::fromStdString(path))).AnswerBox(QMessageBox::Ok);
    ImportConfigurationDialog(nullptr);
    QVERIFY(script.Done());
    QCOMPARE(script.BoxTexts.size(), 1);
    QVERIFY(!script.BoxTexts[0].startsWith(QStringLiteral("Import complete")));
  }

  void fewerSeparatorsReplaceOnlyTheFirstFiles() {
    const DataFiles current{"[keep]\r\n", "[SMTP]\r\n", "[T]\r\n"};
    WriteDataFiles(current);
    const std::string path = folder_->Root() + "/short.bak";
    // With only two separators, items become empty and options get the Layout section. The text
    // after the second separator is ignored, so templates stay as they were; the call returns 2.
    WriteFileText(path, "Tovrin Website Monitor\r\n" + kSep + "\r\n[Layout]\r\nTray=1\r\n" + kSep + "\r\n[half\r\n");
    QCOMPARE(ImportConfigurationFrom(QString::fromStdString(path)), 2);
    const DataFiles now = ReadDataFiles();
    QCOMPARE(now.Items, std::string());
    QCOMPARE(now.Options, std::string("[Layout]\r\nTray=1\r\n"));
    QCOMPARE(now.Templates, current.Templates);
  }
};

// Registers the class by name so the test main can run it.
static RegisterTestClass<BackupTest> registration("BackupTest");
#include "BackupTest.moc"
