/*
 * Drives the main window's item list through its source model, sort proxy and view. It covers
 * creation-time order and header clicks, and status images and fail rates that follow live checks
 * against local HTTP servers. It also covers confirmed deletion, editing and renaming through the
 * item editor, commands given with nothing selected, and start/stop-all across a filter. Items are
 * written to the item file before TfrmMain is built. Modal dialogs are answered by a ModalScript
 * created before the call that opens them. QAbstractItemModelTester objects watch the model or
 * proxy for the life of a test, so an inconsistent signal or index fails it.
 */
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

#include "DesktopTestKit.h"
#include "ItemListModel.h"
#include "ItemListProxy.h"
#include "ItemListView.h"
#include "ItemText.h"
#include "ScriptedServer.h"
#include "StatusLists.h"
#include "TempDataFolder.h"
#include "UnitEditItem.h"
#include "UnitMain.h"
#include "UnitPanelStatusV2.h"
#include "UnitPublicFunctions.h"

namespace {

// Gives an item a one-line log file, so deletion and rename tests can see whether that log is
// removed.
void MakeLog(const std::string& name) { WriteFileText(GetLogFileName(name), "OK -- x -- 1 -- fine\r\n"); }

bool LogExists(const std::string& name) { return std::filesystem::exists(GetLogFileName(name)); }

// Looks up the row in the source model rather than the proxy, so the cell is read the same way
// whatever the view's sort or filter is.
QString Cell(const TfrmMain& w, const std::string& name, int column, int role = Qt::DisplayRole) {
  const int row = w.ItemModel()->RowOf(ItemNamed(w, name));
  return w.ItemModel()->data(w.ItemModel()->index(row, column), role).toString();
}

}  // namespace

class ItemListTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TempDataFolder> folder_;

 private slots:
  void init() { folder_ = std::make_unique<TempDataFolder>(); }
  void cleanup() { folder_.reset(); }

  void freshListFollowsCreationTimeAndHeaderClicksFlip() {
    // The items are written out of creation order and with mixed-case names. The expected Alpha,
    // beta, gamma order therefore comes from CreatedAt 1, 2, 3, not from file order. Alpha's
    // connection string has a braced PWD value containing a semicolon; the whole braced value is
    // masked as asterisks in the target cell and in the tooltip.
    WriteItemFile(
        {{"gamma", {"ServiceType=3", "Host=mail.example.test", "Interval=30", CreatedAt(3)}},
         {"Alpha",
          {"ServiceType=7", "Host=Driver=SQLite3;Database=/x.db;PWD={se;cret};Uid=me", "Interval=5", CreatedAt(1)}},
         {"beta", {"ServiceType=0", "Host=http://www.example.test/", "Interval=60", CreatedAt(2)}}});
    TfrmMain w;
    QAbstractItemModelTester sourceTester(w.ItemModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester proxyTester(w.ItemProxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(ShownNames(w), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    // The creation-time column drives the initial order but stays hidden from the view.
    QVERIFY(w.VSTItemList->isColumnHidden(TItemListModel::ColCreateTime));

    QCOMPARE(Cell(w, "gamma", TItemListModel::ColType), QStringLiteral("SMTP"));
    QCOMPARE(Cell(w, "gamma", TItemListModel::ColInterval), QStringLiteral("30 sec."));
    QCOMPARE(Cell(w, "gamma", TItemListModel::ColFailRate), QStringLiteral("0.0000%"));
    QCOMPARE(Cell(w, "gamma", TItemListModel::ColName, Qt::ToolTipRole), QStringLiteral("Server: mail.example.test"));
    QCOMPARE(Cell(w, "beta", TItemListModel::ColName, Qt::ToolTipRole),
             QStringLiteral("URL: http://www.example.test/"));
    QCOMPARE(Cell(w, "Alpha", TItemListModel::ColTarget),
             QStringLiteral("Driver=SQLite3;Database=/x.db;PWD=******;Uid=me"));
    QCOMPARE(Cell(w, "Alpha", TItemListModel::ColName, Qt::ToolTipRole),
             QStringLiteral("Connection String: Driver=SQLite3;Database=/x.db;PWD=******;Uid=me"));

    // The fresh list sorts ascending, so the first click on a column sorts descending.
    w.VSTItemListHeaderClick(TItemListModel::ColName);
    QCOMPARE(ShownNames(w), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
    QCOMPARE(w.VSTItemList->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    w.VSTItemListHeaderClick(TItemListModel::ColName);
    QCOMPARE(ShownNames(w), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    // Each click flips the order whatever the column. The list was ascending after the second Name
    // click, so Interval sorts descending: beta 60, gamma 30, Alpha 5 seconds.
    w.VSTItemListHeaderClick(TItemListModel::ColInterval);
    QCOMPARE(ShownNames(w), (std::vector<std::string>{"beta", "gamma", "Alpha"}));
    // The Type click flips back to ascending, which by service type 0, 3, 7 keeps beta, gamma,
    // Alpha.
    w.VSTItemListHeaderClick(TItemListModel::ColType);
    QCOMPARE(ShownNames(w), (std::vector<std::string>{"beta", "gamma", "Alpha"}));
    QCOMPARE(w.VSTItemList->header()->sortIndicatorSection(), int(TItemListModel::ColType));

    // A real click goes through the same rule.
    w.show();
    QHeaderView* header = w.VSTItemList->header();
    // The click lands 5 pixels inside the Name section, halfway down the header. After the Type
    // sort it flips the order to descending by name.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(TItemListModel::ColName) + 5, header->height() / 2));
    QCOMPARE(ShownNames(w), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
  }

  void rowsFollowChecksAndRunStates() {
    auto ok = StartHttpServer("HTTP/1.1 200 OK");
    auto failing = StartHttpServer("HTTP/1.1 500 Internal Server Error");
    const std::string common = "Interval=1";
    // Good and bad start on their own at window creation; idle is never started, so its host on
    // port 1 is never contacted.
    WriteItemFile({{"good",
                    {"ServiceType=0", "Host=http://127.0.0.1:" + std::to_string(ok->Port()) + "/", "RunOnStartUp=1",
                     common, CreatedAt(1)}},
                   {"bad",
                    {"ServiceType=0", "Host=http://127.0.0.1:" + std::to_string(failing->Port()) + "/",
                     "RunOnStartUp=1", common, CreatedAt(2)}},
                   {"idle", {"ServiceType=0", "Host=http://127.0.0.1:1/", common, CreatedAt(3)}}});
    // Pausing on connection loss is switched on, so the LocalNetStateChanged calls below change
    // the images of the running rows.
    OptionStore().WriteBool(Opt::LocalNet, "Stop", true);
    TfrmMain w;
    w.show();
    QAbstractItemModelTester tester(w.ItemModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Waits for the first checks to land, since the servers are reached asynchronously after the
    // window is shown.
    QVERIFY(WaitUntil([&] { return Image(w, "bad") == 2 && Image(w, "good") == 1; }));
    // After only failing checks, the fail rate is shown with four decimal places.
    QVERIFY(WaitUntil([&] { return Cell(w, "bad", TItemListModel::ColFailRate) == QStringLiteral("100.0000%"); }));
    QCOMPARE(Cell(w, "good", TItemListModel::ColFailRate), QStringLiteral("0.0000%"));
    QCOMPARE(Image(w, "idle"), 4);

    // The status panel follows the focused row after each of its checks.
    w.SelectAndFocusNode(ItemNamed(w, "bad"));
    QCOMPARE(w.StatusPanel->TitleBar->text(), QStringLiteral("  Monitor Item Name: bad"));
    const uint32_t before = ItemNamed(w, "bad")->GetStatistics().CheckCount;
    // The panel's statistic value is compared with the check count read before, so it must grow
    // after a later check of the focused item.
    QVERIFY(WaitUntil([&] { return w.StatusPanel->StatisticList->Model()->Value(6).toUInt() > before; }));

    // State 2 moves both running rows to image 3 while idle keeps 4. State 3 gives each row back
    // the image of its own last result: 1 for good and 2 for bad.
    w.LocalNetStateChanged(2);
    QCOMPARE(Image(w, "good"), 3);
    QCOMPARE(Image(w, "bad"), 3);
    QCOMPARE(Image(w, "idle"), 4);
    w.LocalNetStateChanged(3);
    QCOMPARE(Image(w, "good"), 1);
    QCOMPARE(Image(w, "bad"), 2);

    SelectItems(w, {"good"});
    // A stopped item shows the same image index as the never-started idle row.
    w.stopSelected();
    QCOMPARE(Image(w, "good"), 4);
  }

  void deletingRowsRemovesSectionsLogsAndMovesTheFocus() {
    // None of these items has RunOnStartUp, so none of them checks during the test; CreatedAt
    // fixes the shown order A, B, C, D.
    WriteItemFile({{"A", {"ServiceType=5", "Host=127.0.0.1", CreatedAt(1)}},
                   {"B", {"ServiceType=5", "Host=127.0.0.1", CreatedAt(2)}},
                   {"C", {"ServiceType=5", "Host=127.0.0.1", CreatedAt(3)}},
                   {"D", {"ServiceType=5", "Host=127.0.0.1", CreatedAt(4)}}});
    for (const char* name : {"A", "B", "C", "D"}) MakeLog(name);
    TfrmMain w;
    w.show();
    // The tester watches the proxy, so row removals seen through the sorted view are checked too.
    QAbstractItemModelTester tester(w.ItemProxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    {
      ModalScript script;
      // Answering No cancels the delete and leaves all four rows.
      script.AnswerBox(QMessageBox::No);
      SelectItems(w, {"B"});
      w.delSelectedItem();
      QVERIFY(script.Done());
      QCOMPARE(ShownNames(w).size(), size_t(4));
    }
    {
      ModalScript script;
      script.AnswerBox(QMessageBox::Yes);
      // Two rows selected in reverse order are removed after a single confirmation box.
      SelectItems(w, {"C", "B"});
      w.delSelectedItem();
      QVERIFY(script.Done());
      QCOMPARE(script.BoxTexts, QStringList{QStringLiteral("Delete selected Monitoring Items, are you sure?")});
    }
    QCOMPARE(ShownNames(w), (std::vector<std::string>{"A", "D"}));
    QCOMPARE(w.MonitorItems.Count(), 2);
    // Deleting drops each item's section from the store and from the file on disk, and deletes its
    // log, while A and D keep theirs.
    QVERIFY(!ItemStore().SectionExists("B") && !ItemStore().SectionExists("C"));
    const std::string file = ReadFileText(ItemStore().FileName());
    QVERIFY(file.find("[B]") == std::string::npos && file.find("[C]") == std::string::npos);
    QVERIFY(file.find("[A]") != std::string::npos);
    QVERIFY(!LogExists("B") && !LogExists("C") && LogExists("A") && LogExists("D"));
    // With B and C gone, the focus goes to the row that followed them, and the status panel
    // follows it.
    QCOMPARE(w.FocusedItem()->Name, std::string("D"));
    QCOMPARE(w.StatusPanel->TitleBar->text(), QStringLiteral("  Monitor Item Name: D"));

    // The last row gives the focus to the one before it.
    ModalScript last;
    // Both Yes answers are queued up front for the two deletes below, and Done is checked only
    // after both.
    last.AnswerBox(QMessageBox::Yes).AnswerBox(QMessageBox::Yes);
    SelectItems(w, {"D"});
    w.delSelectedItem();
    QCOMPARE(w.FocusedItem()->Name, std::string("A"));
    // The only row leaves nothing focused, and the panel keeps what it showed.
    SelectItems(w, {"A"});
    w.delSelectedItem();
    QVERIFY(last.Done());
    QVERIFY(last.Unexpected.isEmpty());
    QCOMPARE(w.ItemProxy()->rowCount(), 0);
    QVERIFY(!w.FocusedItem());
    // Removing the only row leaves no focused item, but the panel keeps showing the last item it
    // displayed.
    QCOMPARE(w.StatusPanel->TitleBar->text(), QStringLiteral("  Monitor Item Name: A"));
  }

  void editingReplacesTheItemAndRenamingDropsTheOldLog() {
    auto server = StartHttpServer("HTTP/1.1 200 OK");
    const std::string host = "Host=http://127.0.0.1:" + std::to_string(server->Port()) + "/";
    // Created earlier, first stays above Web in the list.
    WriteItemFile({{"first", {"ServiceType=5", "Host=127.0.0.1", CreatedAt(1)}},
                   {"Web", {"ServiceType=0", host, "Interval=1", "RunOnStartUp=1", CreatedAt(2)}}});
    MakeLog("Web");
    TfrmMain w;
    w.show();
    TbaseMonitorItem* old = ItemNamed(w, "Web");
    // Waits for at least one check of Web, so the replacement's fresh start can be told apart.
    QVERIFY(WaitUntil([&] { return old->GetStatistics().CheckCount > 0; }));

    // Same name: the log stays; the item is replaced and starts afresh.
    {
      ModalScript script;
      // Fills the editor only after checking it opened with Web's host. OK is clicked later, so
      // the click reaches the running dialog.
      script.Then([](QWidget* modal) {
        auto* editor = qobject_cast<TfrmEditItem*>(modal);
        QVERIFY(editor);
        QCOMPARE(editor->EditHost->text().startsWith(QStringLiteral("http://127.0.0.1:")), true);
        editor->udInterval->setValue(7);
        ClickLater(editor->BBtnOk);
      });
      SelectItems(w, {"Web"});
      // Web is focused before the edit, yet afterwards the test expects an empty panel title even
      // though Web still exists.
      w.SelectAndFocusNode(old);
      w.editSelectedItem();
      QVERIFY(script.Done());
    }
    TbaseMonitorItem* edited = ItemNamed(w, "Web");
    // Editing creates a new item object; `old` is only compared here and is not dereferenced after
    // the edit.
    QVERIFY(edited && edited != old);
    QCOMPARE(edited->Interval, 7);
    QCOMPARE(edited->State.load(), StateRunning);
    QVERIFY(LogExists("Web"));
    // The new interval is also written to Web's section in the store.
    QCOMPARE(ItemStore().ReadInteger("Web", "Interval", 0), 7);
    QCOMPARE(ShownNames(w), (std::vector<std::string>{"first", "Web"}));
    QCOMPARE(w.StatusPanel->TitleBar->text(), QString());

    // A new name drops the old log and section; without RunOnStartUp the new item stays stopped.
    {
      ModalScript script;
      script.Then([](QWidget* modal) {
        auto* editor = qobject_cast<TfrmEditItem*>(modal);
        editor->EditName->setText(QStringLiteral("Web2"));
        // Unchecking auto-start means the replacement is created but not started.
        editor->cbAutoStart->setChecked(false);
        ClickLater(editor->BBtnOk);
      });
      SelectItems(w, {"Web"});
      w.editSelectedItem();
      QVERIFY(script.Done());
    }
    TbaseMonitorItem* renamed = ItemNamed(w, "Web2");
    QVERIFY(renamed);
    QVERIFY(!ItemNamed(w, "Web"));
    QCOMPARE(renamed->State.load(), StateStopped);
    QVERIFY(!LogExists("Web"));
    QVERIFY(!ItemStore().SectionExists("Web"));
    QVERIFY(ItemStore().SectionExists("Web2"));
    QCOMPARE(ShownNames(w), (std::vector<std::string>{"first", "Web2"}));
    // A rename replaces the item rather than adding one, so the count stays at two.
    QCOMPARE(w.MonitorItems.Count(), 2);
  }

  void commandsWithoutSelectionAndHistoryWithoutLog() {
    // This item is never started, so no log file exists for it.
    WriteItemFile({{"never ran", {"ServiceType=5", "Host=127.0.0.1", CreatedAt(1)}}});
    TfrmMain w;
    w.show();
    ModalScript script;
    // One Ok answer is queued for each of the six message boxes expected below, in the order they
    // appear.
    for (int i = 0; i < 6; ++i) script.AnswerBox(QMessageBox::Ok);
    // With nothing selected, each of the five commands shows a prompt instead of acting.
    w.VSTItemList->clearSelection();
    w.editSelectedItem();
    w.delSelectedItem();
    w.startSelected();
    w.stopSelected();
    w.tbReportClick();
    // With a selection but no log, the report names the missing log by its full path.
    SelectItems(w, {"never ran"});
    w.tbReportClick();
    QVERIFY(script.Done());
    QCOMPARE(script.BoxTexts, (QStringList{QStringLiteral("Please select a Monitoring Item before editing"),
                                           QStringLiteral("Please select a Monitoring Item to delete"),
                                           QStringLiteral("Please select Monitoring Items to start"),
                                           QStringLiteral("Please select Monitoring Items to stop"),
                                           QStringLiteral("Please select a Monitoring Item"),
                                           QStringLiteral("Log file ") + ToQ(GetLogFileName("never ran")) +
                                               QStringLiteral(" does not exist!")}));
    // The log path is absolute, starting at the file-system root.
    QVERIFY(ToQ(GetLogFileName("never ran")).startsWith(QStringLiteral("/")));
  }

  void startAllStopAllAndNamesReachHiddenRows() {
    // Both items point at closed ports and have one-hour intervals, so their states change only
    // through the start and stop commands.
    WriteItemFile({{"Web",
                    {"ServiceType=0", "Host=http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", "Interval=3600",
                     CreatedAt(1)}},
                   {"Mail",
                    {"ServiceType=3", "Host=127.0.0.1", "smtp_Port=" + std::to_string(ClosedPort()), "Interval=3600",
                     CreatedAt(2)}}});
    TfrmMain w;
    w.show();
    // Filtering by service type 0 hides Mail from the view but not from the item list.
    w.FilterByServiceType(0);
    QCOMPARE(ShownNames(w), std::vector<std::string>{"Web"});
    // ItemNameExists matches names case-insensitively and also sees filtered-out rows; a longer
    // name such as Mail2 does not match Mail.
    QVERIFY(w.ItemNameExists("mAIL"));
    QVERIFY(!w.ItemNameExists("Mail2"));
    // Start all and stop all reach the hidden Mail row as well as the visible one.
    w.miStartAllClick();
    QCOMPARE(ItemNamed(w, "Mail")->State.load(), StateRunning);
    QCOMPARE(ItemNamed(w, "Web")->State.load(), StateRunning);
    w.miStopAllClick();
    QCOMPARE(ItemNamed(w, "Mail")->State.load(), StateStopped);
    QCOMPARE(ItemNamed(w, "Web")->State.load(), StateStopped);
  }
};

static RegisterTestClass<ItemListTest> registration("ItemListTest");
#include "ItemListTest.moc"
