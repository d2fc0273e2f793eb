/*
 * Checks the main window's explorer tree TVSTExplorer, which holds an All node, a group of server
 * nodes and a group of type nodes, and filters the item list through the window's proxy whenever a
 * node gains focus. WriteItems writes five items into a fresh temp folder before TfrmMain loads
 * them. serverNames checks HostServerName on its own, and the tree tests then check which names
 * the list shows, which row is focused and selected, and that heading nodes refuse focus. The last
 * test checks that the new-item and delete commands return the tree to All.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "DesktopTestKit.h"
#include "ItemListProxy.h"
#include "ItemText.h"
#include "TempDataFolder.h"
#include "UnitEditItem.h"
#include "UnitExplorer.h"
#include "UnitMain.h"

class ExplorerTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TempDataFolder> folder_;

  // Five items with creation times 1 to 5; their hosts vary scheme case and one carries a second
  // scheme inside its query. Only "one", "two" and "shop" produce server nodes, as ServerCaptions
  // shows below.
  void WriteItems() {
    WriteItemFile(
        {{"one", {"ServiceType=0", "Host=http://www.example.test/status", CreatedAt(1)}},
         {"two", {"ServiceType=1", "Host=HTTPS://www.example.test", CreatedAt(2)}},
         {"three", {"ServiceType=3", "Host=Www.example.test", CreatedAt(3)}},
         {"db", {"ServiceType=7", "Host=Driver=SQLite3;Server=www.example.test/x", CreatedAt(4)}},
         {"shop", {"ServiceType=1", "Host=https://shop.example.test?next=http://other.test/x", CreatedAt(5)}}});
  }

 private slots:
  void init() { folder_ = std::make_unique<TempDataFolder>(); }
  void cleanup() { folder_.reset(); }

  void serverNames_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("server");
    QTest::newRow("http with path") << "http://www.example.test/a/b"
                                    << "www.example.test";
    QTest::newRow("capital https") << "HTTPS://www.example.test"
                                   << "www.example.test";
    QTest::newRow("plain host") << "mail.example.test"
                                << "mail.example.test";
    QTest::newRow("both prefixes") << "http://https://x.test/y"
                                   << "x.test";
    QTest::newRow("http in query") << "https://shop.test?next=http://o.test/x"
                                   << "shop.test?next=http:";
    QTest::newRow("port kept") << "http://127.0.0.1:8080/"
                               << "127.0.0.1:8080";
  }
  void serverNames() {
    QFETCH(QString, host);
    QFETCH(QString, server);
    QCOMPARE(ToQ(HostServerName(FromQ(host))), server);
  }

  void treeFiltersTheList() {
    WriteItems();
    TfrmMain w;
    w.show();
    TVSTExplorer& tree = *w.Explorer;
    // Server captions come out in alphabetical order, and the All node has focus after loading.
    QCOMPARE(tree.ServerCaptions(), (std::vector<std::string>{"shop.example.test?next=http:", "www.example.test"}));
    QCOMPARE(tree.currentIndex(), tree.AllNode());

    tree.FocusNode(tree.ServerNode("www.example.test"));
    // Focusing a server node shows only that server's items, and the first shown row becomes
    // focused and the only selection.
    QCOMPARE(ShownNames(w), (std::vector<std::string>{"one", "two"}));
    QCOMPARE(w.FocusedItem()->Name, std::string("one"));
    QCOMPARE(w.SelectedItems().size(), size_t(1));

    tree.FocusNode(tree.TypeNode(7));
    QCOMPARE(ShownNames(w), std::vector<std::string>{"db"});
    tree.FocusNode(tree.TypeNode(3));
    QCOMPARE(ShownNames(w), std::vector<std::string>{"three"});

    // The headings cannot take the focus, by code or by a click.
    tree.FocusNode(tree.TypeGroupNode());
    QCOMPARE(tree.currentIndex(), tree.TypeNode(3));
    const QRect heading = tree.visualRect(tree.ServerGroupNode());
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, heading.center());
    QCOMPARE(tree.currentIndex(), tree.TypeNode(3));
    QCOMPARE(ShownNames(w), std::vector<std::string>{"three"});

    tree.FocusNode(tree.TypeNode(4));
    // A type without items shows no rows and leaves nothing selected.
    QCOMPARE(w.ItemProxy()->rowCount(), 0);
    QVERIFY(w.SelectedItems().empty());

    w.ShowAllMonitoringItems1Click();
    QCOMPARE(tree.currentIndex(), tree.AllNode());
    QCOMPARE(ShownNames(w).size(), size_t(5));

    // Hidden in the tray, the filter applies but no row is selected.
    w.hide();
    tree.FocusNode(tree.TypeNode(1));
    QCOMPARE(ShownNames(w), (std::vector<std::string>{"two", "shop"}));
    QVERIFY(w.SelectedItems().empty());
  }

  void commandsReturnTheTreeToAll() {
    WriteItems();
    TfrmMain w;
    w.show();
    TVSTExplorer& tree = *w.Explorer;

    tree.FocusNode(tree.TypeNode(0));
    QCOMPARE(ShownNames(w), std::vector<std::string>{"one"});
    {
      ModalScript script;
      // The new-item editor is cancelled; even so, the tree goes back to All, and the previously
      // focused item "one" stays focused.
      script.Then([](QWidget* modal) { ClickLater(qobject_cast<TfrmEditItem*>(modal)->bbtnCancel); });
      w.miNew->actions().at(2)->trigger();
      QVERIFY(script.Done());
    }
    QCOMPARE(tree.currentIndex(), tree.AllNode());
    QCOMPARE(ShownNames(w).size(), size_t(5));
    QCOMPARE(w.FocusedItem()->Name, std::string("one"));

    tree.FocusNode(tree.ServerNode("www.example.test"));
    {
      ModalScript script;
      // Deletion is refused with No, yet the tree still returns to All.
      script.AnswerBox(QMessageBox::No);
      SelectItems(w, {"two"});
      w.delSelectedItem();
      QVERIFY(script.Done());
    }
    QCOMPARE(tree.currentIndex(), tree.AllNode());
    QCOMPARE(ShownNames(w).size(), size_t(5));

    // A new item's server joins the tree.
    tree.FocusNode(tree.TypeNode(5));
    {
      ModalScript script;
      script.Then([](QWidget* modal) {
        auto* editor = qobject_cast<TfrmEditItem*>(modal);
        editor->EditName->setText(QStringLiteral("router"));
        editor->Edit_pingHost->setText(QStringLiteral("router.example.test"));
        editor->cbAutoStart->setChecked(false);
        ClickLater(editor->BBtnOk);
      });
      // The new ping item's host becomes a new server node, sorted first among the captions.
      w.popupMenuAddNew->actions().at(5)->trigger();
      QVERIFY(script.Done());
    }
    QCOMPARE(tree.ServerCaptions(),
             (std::vector<std::string>{"router.example.test", "shop.example.test?next=http:", "www.example.test"}));
    QCOMPARE(tree.currentIndex(), tree.AllNode());
    QCOMPARE(ShownNames(w).size(), size_t(6));
  }
};

static RegisterTestClass<ExplorerTest> registration("ExplorerTest");
#include "ExplorerTest.moc"
