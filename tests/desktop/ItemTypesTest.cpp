/*
 * Creates one item of each service type 0 to 7 through the New menu and the item editor, pointing
 * it at a local server made for that type. It then checks that the item is saved, listed, passes
 * two checks, and shows them in its row and in the status panel. Prepare returns a Target per type
 * that owns the servers for as long as the test holds it. The Target also carries a Fill callback
 * that the modal script applies to the editor before clicking OK. Types not built into the
 * program, or whose server program is not installed, are skipped.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

#include "DesktopTestKit.h"
#include "DnsTestServer.h"
#include "ItemListModel.h"
#include "ItemText.h"
#include "NginxServer.h"
#include "PeerProcess.h"
#include "ScriptedServer.h"
#include "StatusLists.h"
#include "TempDataFolder.h"
#include "TestCA.h"
#include "TextUtils.h"
#include "UnitEditItem.h"
#include "UnitMain.h"
#include "UnitMonitorItems.h"
#include "UnitPanelStatusV2.h"
#include "UnitPublicFunctions.h"

namespace {

// A mail or file server that greets, answers every command with success
// (a POP3 capability list ends with ".") and says goodbye to QUIT.
std::unique_ptr<ScriptedServer> LineServer(const std::string& greeting, const std::string& ok, const std::string& bye) {
  // Commands are matched on their first four characters upper-cased. CAPA gets the ok line plus a
  // capability list ending in "."; any other command, including USER or HELO, gets the ok line
  // alone.
  return std::make_unique<ScriptedServer>([=](ScriptedConnection& c) {
    c.Send(greeting + "\r\n");
    std::string line;
    // The loop ends at QUIT, when the client closes, or after 5 seconds without a line.
    while (c.ReadLine(line, std::chrono::seconds(5))) {
      const std::string command = UpperAscii(line.substr(0, 4));
      if (command == "QUIT") {
        c.Send(bye + "\r\n");
        break;
      }
      c.Send(command == "CAPA" ? ok + "\r\nUSER\r\n.\r\n" : ok + "\r\n");
    }
    c.Close();
  });
}

// What one service type needs to run: its servers, and how the editor is filled.
struct Target {
  // Each server listens for as long as the Target holds it; a non-empty Skip carries the reason
  // the test is skipped.
  std::vector<std::unique_ptr<ScriptedServer>> Servers;
  std::unique_ptr<ScriptedDnsServer> Dns;
  std::unique_ptr<NginxServer> Nginx;
  std::function<void(TfrmEditItem&)> Fill;
  std::string Skip;
};

}  // namespace

class ItemTypesTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TempDataFolder> folder_;

  Target Prepare(int type) {
    Target t;
    // Paths below are built by concatenating names directly onto this root.
    const std::string dir = folder_->Root();
    switch (type) {
      case 0: {
        t.Servers.push_back(StartHttpServer("HTTP/1.1 200 OK", "all good"));
        // The host is given without a scheme, and the content check looks for "good" in the body
        // "all good".
        const QString host = QStringLiteral("127.0.0.1:%1/status").arg(t.Servers[0]->Port());
        t.Fill = [host](TfrmEditItem& e) {
          e.EditHost->setText(host);
          e.cbContain->setChecked(true);
          e.EditContain->setText(QStringLiteral("good"));
          e.CBCheckType->setCurrentIndex(1);
        };
        break;
      }
      case 1: {
        if (FindProgram("nginx").empty()) {
          t.Skip = "nginx is not installed";
          break;
        }
        std::filesystem::create_directories(dir + "www");
        WriteFileText(dir + "www/index.html", "secure page");
        // A test CA issues a leaf certificate for localhost. Setting SSL_CERT_FILE to the CA file
        // makes the TLS library accept it; cleanup unsets the variable again.
        TestCA ca(dir);
        const TestCA::Leaf leaf = ca.Issue("site", {"localhost"});
        ::setenv("SSL_CERT_FILE", ca.CaFile().c_str(), 1);
        // The same port is used for the TLS site and for the editor's host.
        const int port = FreeTcpPort();
        std::filesystem::create_directories(dir + "nginx");
        t.Nginx = std::make_unique<NginxServer>(dir + "nginx/",
                                                NginxServer::TlsSite(port, dir + "www", leaf.CertFile, leaf.KeyFile),
                                                std::vector<int>{port});
        t.Fill = [port](TfrmEditItem& e) { e.EditHost->setText(QStringLiteral("127.0.0.1:%1/index.html").arg(port)); };
        break;
      }
      case 2:
      case 3:
      case 4: {
        // Types 2 to 4 share LineServer. POP3 answers with "+OK", while the other two use
        // three-digit codes: 200 for type 2 and 250 for type 3.
        const bool pop3 = type == 4;
        t.Servers.push_back(pop3 ? LineServer("+OK ready", "+OK", "+OK bye")
                                 : LineServer("220 ready", type == 2 ? "200 OK" : "250 OK", "221 bye"));
        const int port = t.Servers[0]->Port();
        t.Fill = [type, port](TfrmEditItem& e) {
          QLineEdit* host = type == 2 ? e.Edit_ftpHost : type == 3 ? e.Edit_SMTPHost : e.Edit_Pop3Host;
          QLineEdit* portBox = type == 2 ? e.Edit_ftpPort : type == 3 ? e.Edit_SMTPPort : e.Edit_pop3Port;
          host->setText(QStringLiteral("127.0.0.1"));
          portBox->setText(QString::number(port));
        };
        break;
      }
      // Ping needs no server; the loopback address answers it.
      case 5: t.Fill = [](TfrmEditItem& e) { e.Edit_pingHost->setText(QStringLiteral("127.0.0.1")); }; break;
      case 6: {
        // A DNS server on a free loopback address answers every query with a single A record. The
        // keyword is that record's address, so the check passes only when the answer is parsed.
        const std::string address = FreeDnsLoopbackAddress();
        t.Dns = std::make_unique<ScriptedDnsServer>(address, [](const std::string& query) {
          DnsReplyContent content;
          content.Answer = {"www.zone.test. 60 IN A 192.0.2.10"};
          return std::vector<std::string>{BuildDnsReply(query, content)};
        });
        t.Fill = [address](TfrmEditItem& e) {
          e.Edit_DNSServer->setText(ToQ(address));
          e.Edit_DNSDomain->setText(QStringLiteral("www.zone.test"));
          e.Edit_DNSKeywords->setText(QStringLiteral("192.0.2.10"));
        };
        break;
      }
      case 7: {
        // The SQLite database file lives in the temporary folder, and "select 1" reads no table.
        const std::string db = dir + "inventory.db";
        t.Fill = [db](TfrmEditItem& e) {
          e.MemoConnStr->setPlainText(ToQ("Driver=SQLite3;Database=" + db));
          e.MemoSqlStr->setPlainText(QStringLiteral("select 1"));
        };
        break;
      }
    }
    return t;
  }

 private slots:
  void init() { folder_ = std::make_unique<TempDataFolder>(); }
  void cleanup() {
    ::unsetenv("SSL_CERT_FILE");
    folder_.reset();
  }

  void newItemRunsAndItsRowAndPanelFollow_data() {
    QTest::addColumn<int>("type");
    // Row names come from ServiceTypeName, so a failing row shows the type's name rather than its
    // number.
    for (int type = 0; type < 8; ++type) QTest::newRow(FromQ(ServiceTypeName(type)).c_str()) << type;
  }
  void newItemRunsAndItsRowAndPanelFollow() {
    QFETCH(int, type);
    // CreateItemOfType returns null for a type not built into the program.
    std::unique_ptr<TbaseMonitorItem> probe(CreateItemOfType(type));
    if (!probe) QSKIP("this check type is not part of the build");
    Target target = Prepare(type);
    if (!target.Skip.empty()) QSKIP(target.Skip.c_str());
    const std::string name = "new " + FromQ(ServiceTypeName(type));

    TfrmMain w;
    w.show();
    ModalScript script;
    script.Then([&](QWidget* modal) {
      auto* editor = qobject_cast<TfrmEditItem*>(modal);
      QVERIFY(editor);
      // The editor opens with the service type of the triggered action, whose index in the New
      // menu equals the type.
      QCOMPARE(editor->ServiceType, uint8_t(type));
      editor->EditName->setText(ToQ(name));
      editor->udInterval->setValue(1);
      target.Fill(*editor);
      ClickLater(editor->BBtnOk);
    });
    w.miNew->actions().at(type)->trigger();
    QVERIFY(script.Done());
    QVERIFY(script.Unexpected.isEmpty());

    QVERIFY(ItemStore().SectionExists(name));
    QVERIFY(ReadFileText(ItemStore().FileName()).find("[" + name + "]") != std::string::npos);
    QCOMPARE(ItemStore().ReadInteger(name, "ServiceType", -1), type);
    TbaseMonitorItem* item = ItemNamed(w, name);
    QVERIFY(item);
    QCOMPARE(item->ServiceType, uint8_t(type));
    // The item file starts empty, so the new item is the only row.
    QCOMPARE(ShownNames(w).size(), size_t(1));
    QVERIFY(item->CreateTime > 0);

    w.SelectAndFocusNode(item);
    QCOMPARE(w.StatusPanel->TitleBar->text(), QStringLiteral("  Monitor Item Name: ") + ToQ(name));
    // Two checks reach the row and the panel.
    QVERIFY(WaitUntil([&] { return w.StatusPanel->DetailList->Model()->rowCount() >= 2; }));
    // The last history entry's description becomes the failure message if that check did not
    // succeed.
    const TstatusInfo last = item->GetHistory().back();
    QVERIFY2(last.Status == StatusOK, last.Description.c_str());
    const int row = w.ItemModel()->RowOf(item);
    QCOMPARE(w.ItemModel()->StatusImageIndex(row), 1);
    QCOMPARE(w.ItemModel()->index(row, TItemListModel::ColFailRate).data().toString(), QStringLiteral("0.0000%"));
    QVERIFY(w.StatusPanel->StatisticList->Model()->Value(6).toUInt() >= 2);
    QCOMPARE(w.StatusPanel->FailureList->Model()->rowCount(), 0);
    QVERIFY(std::filesystem::exists(GetLogFileName(name)));
    // Stops the item's checks before the window, and then the Target's servers, are destroyed at
    // scope end.
    item->Stop();
  }
};

static RegisterTestClass<ItemTypesTest> registration("ItemTypesTest");
#include "ItemTypesTest.moc"
