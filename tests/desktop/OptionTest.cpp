/*
 * Exercises the options dialog TfrmOption and its link to the option store. It covers defaults on
 * an empty store, enable rules tied to checkboxes and the proxy type, digit-only key filters, and
 * the HTTP prefix added to reference sites. It also covers key order and protected passwords in
 * the options file, refusal to save non-numeric ports, and the main window opening and applying
 * the dialog. The last two tests send a test mail through a local SMTP peer, and through a server
 * that holds its reply, showing that sending runs without blocking the window or item checks. Each
 * test starts in an empty temporary data folder, so the options file exists only once something
 * saves it.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>
#include <atomic>
#include <thread>
#include <tuple>

#include "DesktopTestKit.h"
#include "ItemText.h"
#include "ProtectedValue.h"
#include "ScriptedServer.h"
#include "SmtpPeer.h"
#include "TempDataFolder.h"
#include "TextUtils.h"
#include "UnitLocalChecker.h"
#include "UnitMain.h"
#include "UnitOption.h"
#include "UnitPublicFunctions.h"

namespace {

// Lists section headers whole and other keys cut at the first '=', so "Pass=a=b" yields "Pass". A
// line without '=' is kept whole, because substr up to npos takes the rest; empty lines are
// skipped.
std::vector<std::string> KeysInFileOrder(const std::string& path) {
  std::vector<std::string> keys;
  for (const std::string& line : SplitLines(ReadFileText(path))) {
    if (line.empty()) continue;
    keys.push_back(line.front() == '[' ? line : line.substr(0, line.find('=')));
  }
  return keys;
}

}  // namespace

class OptionTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TempDataFolder> folder_;

 private slots:
  void init() { folder_ = std::make_unique<TempDataFolder>(); }
  void cleanup() { folder_.reset(); }

  void emptyOptionsShowTheDefaults() {
    TfrmOption d;
    QCOMPARE(d.EditSSLPort->text(), QStringLiteral("25"));
    QCOMPARE(d.EditProxyPort->text(), QString());
    // Both interval spin boxes default to 30 when the store is empty.
    QCOMPARE(d.EditRegMailInterval->value(), 30);
    QCOMPARE(d.EditConnectionCheckInterval->value(), 30);
    QCOMPARE(d.cbProxyType->currentText(), QStringLiteral("No Proxy"));
    // With no proxy, SMTP authentication off and regular email off, every field that belongs to
    // those switches starts disabled, while the SSL port stays enabled.
    for (QWidget* w : std::initializer_list<QWidget*>{d.EditProxyAdd, d.EditProxyPort, d.EditProxyUser,
                                                      d.EditProxyPass, d.Label9, d.Label14, d.lblProxyUser,
                                                      d.Label15, d.EditSMTPUser, d.EditSMTPPass, d.Label2, d.Label3,
                                                      d.EditRegEmailTo, d.EditRegMailInterval, d.Label17})
      QVERIFY(!w->isEnabled());
    QVERIFY(d.EditSSLPort->isEnabled());
    // The test-mail panel stays hidden until btnTest shows it.
    QVERIFY(d.Panel1->isHidden());
    QCOMPARE(d.PageControl1->currentWidget(), d.TabSheet1);
  }

  void enableRulesFollowTheirSwitches() {
    TfrmOption d;
    d.CBSMTPAuth->setChecked(true);
    QVERIFY(d.EditSMTPUser->isEnabled() && d.EditSMTPPass->isEnabled() && d.Label2->isEnabled());
    d.EditSMTPUser->setText(QStringLiteral("kept"));
    d.CBSMTPAuth->setChecked(false);
    QVERIFY(!d.EditSMTPUser->isEnabled() && !d.Label3->isEnabled());
    // Proxy type index 4 enables the address and the user and password fields; index 0 disables
    // them again.
    d.cbProxyType->setCurrentIndex(4);
    QVERIFY(d.EditProxyAdd->isEnabled() && d.lblProxyUser->isEnabled() && d.EditProxyPass->isEnabled());
    d.cbProxyType->setCurrentIndex(0);
    QVERIFY(!d.EditProxyPort->isEnabled());
    d.cbRegEmail->setChecked(true);
    QVERIFY(d.EditRegEmailSubject->isEnabled() && d.EditRegMailInterval->isEnabled() && d.Label18->isEnabled());

    // Values read at opening set the enabled state too; disabled texts are still saved.
    d.ApplyOptions();
    QCOMPARE(OptionStore().ReadString(Opt::SMTP, "User", ""), std::string("kept"));
    // A dialog built after these writes reads them and enables its fields to match. That includes
    // regular email, saved as on by the first dialog's ApplyOptions.
    OptionStore().WriteBool(Opt::SMTP, "Authed", true);
    OptionStore().WriteInteger(Opt::Proxy, "ProxyType", 3);
    TfrmOption again;
    QVERIFY(again.EditSMTPPass->isEnabled());
    QVERIFY(again.EditProxyPort->isEnabled());
    QVERIFY(again.EditRegEmailTo->isEnabled());
  }

  void keyFiltersLetOnlyDigitsIntoThePortAndIntervals() {
    TfrmOption d;
    d.show();
    d.EditSSLPort->clear();
    // Letters and '-' are dropped, so "5x8-7" becomes "587", while Backspace still edits normally.
    QTest::keyClicks(d.EditSSLPort, QStringLiteral("5x8-7"));
    QCOMPARE(d.EditSSLPort->text(), QStringLiteral("587"));
    QTest::keyClick(d.EditSSLPort, Qt::Key_Backspace);
    QCOMPARE(d.EditSSLPort->text(), QStringLiteral("58"));
    d.cbRegEmail->setChecked(true);
    d.EditRegMailInterval->selectAll();
    // selectAll lets the typed digits replace the old value; the letter is dropped, giving 45.
    QTest::keyClicks(d.EditRegMailInterval, QStringLiteral("4a5"));
    QCOMPARE(d.EditRegMailInterval->value(), 45);
    d.cbProxyType->setCurrentIndex(3);
    QTest::keyClicks(d.EditProxyPort, QStringLiteral("10a"));
    // The proxy port has no key filter, so "10a" gets in here and is refused only when saving.
    QCOMPARE(d.EditProxyPort->text(), QStringLiteral("10a"));
  }

  void sitesGetTheHttpPrefix_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("bare host") << "example.com" << "HTTP://example.com";
    QTest::newRow("lower-case prefix") << "http://example.com/" << "http://example.com/";
    QTest::newRow("prefix inside") << "see http://x" << "see http://x";
    QTest::newRow("https") << "https://example.com" << "HTTP://https://example.com";
    QTest::newRow("empty") << "" << "";
  }
  void sitesGetTheHttpPrefix() {
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    TfrmOption d;
    d.EditSite1->setText(typed);
    d.EditSite2->setText(typed);
    // The OK click rewrites both site fields in place before the dialog is accepted.
    d.BBtnOk->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.EditSite1->text(), saved);
    QCOMPARE(d.EditSite2->text(), saved);
  }

  void optionsRoundTripThroughTheStore() {
    {
      TfrmOption d;
      d.EditSMTPServer->setText(QStringLiteral("mail.example.test"));
      d.EditMailAdd->setText(QStringLiteral("monitor@example.test"));
      d.CBSMTPAuth->setChecked(true);
      d.EditSMTPUser->setText(QStringLiteral("alert"));
      d.EditSMTPPass->setText(QStringLiteral("pä ss=word"));
      d.cbSSL->setChecked(true);
      d.EditSSLPort->setText(QStringLiteral("587"));
      d.cbProxyType->setCurrentIndex(3);
      d.EditProxyAdd->setText(QStringLiteral("127.0.0.1"));
      d.EditProxyPort->setText(QStringLiteral("1080"));
      d.EditProxyUser->setText(QStringLiteral("pu"));
      d.EditProxyPass->setText(QStringLiteral("proxy-secret"));
      d.cbRegEmail->setChecked(true);
      d.EditRegEmailTo->setText(QStringLiteral("ops@example.test"));
      d.EditRegEmailSubject->setText(QStringLiteral("alive"));
      d.EditRegMailInterval->setValue(120);
      d.EditSite1->setText(QStringLiteral("one.example.test"));
      d.EditSite2->setText(QStringLiteral("http://two.example.test"));
      d.EditConnectionCheckInterval->setValue(15);
      d.CBStopM->setChecked(true);
      d.cbMinimize->setChecked(true);
      d.cbFailureDetail->setChecked(true);
      d.BBtnOk->click();
      // ApplyOptions writes the values, with Site1 already prefixed by the OK click.
      d.ApplyOptions();
    }
    const std::string file = GetDataFolder() + "TovrinOptions.txt";
    // "Interval" appears twice because RegEmail and LocalNet each have their own key of that name.
    const std::vector<std::string> expectedOrder{
        "[SMTP]",      "Server",  "Authed",    "User",      "Pass",    "MailAddress",   "SSL",    "SSLPort",
        "[Proxy]",     "ProxyType", "ProxyServer", "ProxyPort", "ProxyUser", "ProxyPass", "[RegEmail]",
        "SendRegEmail", "SendTo", "Subject",   "Interval",  "[LocalNet]", "No1",         "No2",    "Stop",
        "Interval",    "[Report]", "FailureDetail", "[Layout]", "Tray"};
    QCOMPARE(KeysInFileOrder(file), expectedOrder);

    // Passwords never reach the file in the clear.
    OpenStores();
    for (const auto& [section, key, plain] :
         {std::tuple{Opt::SMTP, "Pass", "pä ss=word"}, std::tuple{Opt::Proxy, "ProxyPass", "proxy-secret"}}) {
      const std::string stored = OptionStore().ReadString(section, key, "");
      // Each stored password begins with kProtectedMarker and contains no plain text, and the
      // proxy password is absent from the file altogether.
      QVERIFY(StartsWith(stored, kProtectedMarker));
      QVERIFY(stored.find(plain) == std::string::npos);
    }
    QVERIFY(ReadFileText(file).find("proxy-secret") == std::string::npos);
    const TMailConfig mail = LoadMailConfig();
    // A password containing a non-ASCII letter, a space and '=' round-trips unchanged through
    // LoadMailConfig.
    QCOMPARE(mail.Pass, FromQ(QStringLiteral("pä ss=word")));
    QCOMPARE(mail.SSLPort, 587);
    QCOMPARE(LoadProxySetting().ProxyPort, 1080);

    TfrmOption d;
    QCOMPARE(d.EditSMTPServer->text(), QStringLiteral("mail.example.test"));
    QCOMPARE(d.EditSMTPPass->text(), QStringLiteral("pä ss=word"));
    QCOMPARE(d.EditProxyPass->text(), QStringLiteral("proxy-secret"));
    QCOMPARE(d.cbProxyType->currentIndex(), 3);
    QCOMPARE(d.EditProxyPort->text(), QStringLiteral("1080"));
    QCOMPARE(d.EditRegMailInterval->value(), 120);
    // Site1 reads back with the prefix that was added when it was saved.
    QCOMPARE(d.EditSite1->text(), QStringLiteral("HTTP://one.example.test"));
    QCOMPARE(d.EditSite2->text(), QStringLiteral("http://two.example.test"));
    QCOMPARE(d.EditConnectionCheckInterval->value(), 15);
    QVERIFY(d.CBStopM->isChecked() && d.cbMinimize->isChecked() && d.cbFailureDetail->isChecked());
    QVERIFY(d.CBSMTPAuth->isChecked() && d.cbSSL->isChecked() && d.cbRegEmail->isChecked());
  }

  void portsThatAreNoNumbersStopTheSaveBeforeAnyChange_data() {
    QTest::addColumn<QString>("sslPort");
    QTest::addColumn<QString>("proxyPort");
    QTest::addColumn<QString>("error");
    // The message quotes the refused text, so an empty SSL port reads as ''.
    QTest::newRow("empty SSL port") << "" << "1080" << "'' is not a valid integer value";
    QTest::newRow("letters in the proxy port") << "25" << "10a" << "'10a' is not a valid integer value";
  }
  void portsThatAreNoNumbersStopTheSaveBeforeAnyChange() {
    QFETCH(QString, sslPort);
    QFETCH(QString, proxyPort);
    QFETCH(QString, error);
    TfrmOption d;
    d.EditSMTPServer->setText(QStringLiteral("changed.example.test"));
    d.EditSSLPort->setText(sslPort);
    d.EditProxyPort->setText(proxyPort);
    try {
      d.ApplyOptions();
      QFAIL("the save must stop");
    } catch (const std::exception& e) {
      QCOMPARE(QString::fromUtf8(e.what()), error);
    }
    // Nothing was written: the changed server is unset and the file is absent, so the port checks
    // run before any store write.
    QCOMPARE(OptionStore().ReadString(Opt::SMTP, "Server", "unset"), std::string("unset"));
    QVERIFY(!QFile::exists(QString::fromStdString(GetDataFolder() + "TovrinOptions.txt")));
  }

  void anEmptyProxyPortKeepsTheStoredOne() {
    // An empty SSL port stops the save, but an empty proxy port leaves the stored 3128 in place.
    OptionStore().WriteInteger(Opt::Proxy, "ProxyPort", 3128);
    TfrmOption d;
    d.EditProxyPort->clear();
    d.ApplyOptions();
    QCOMPARE(OptionStore().ReadString(Opt::Proxy, "ProxyPort", ""), std::string("3128"));
  }

  void mainWindowOpensAndAppliesTheOptions() {
    TfrmMain w;
    w.show();
    // The checker object is remembered: cancelling must keep it, and applying with OK must replace
    // it.
    const TLocalNetChecker* first = w.LocalNetChecker.get();
    {
      ModalScript script;
      // Dialogs other than TfrmOption are ignored. Opened from the connection link, the dialog
      // starts on TabSheet4; opened from the toolbar, it starts on TabSheet1.
      script.Then([](QWidget* dialog) {
        auto* options = qobject_cast<TfrmOption*>(dialog);
        if (!options) return;
        QCOMPARE(options->PageControl1->currentWidget(), options->TabSheet4);
        options->EditSite1->setText(QStringLiteral("ignored.example.test"));
        ClickLater(options->BBtnCancel);
      });
      QTest::mouseClick(w.SBSetLocal, Qt::LeftButton);
      QVERIFY(script.Done());
    }
    QCOMPARE(w.LocalNetChecker.get(), first);
    // Cancel saves nothing, so the site typed into the dialog never reaches a file.
    QVERIFY(!QFile::exists(QString::fromStdString(GetDataFolder() + "TovrinOptions.txt")));

    ModalScript script;
    script.Then([](QWidget* dialog) {
      auto* options = qobject_cast<TfrmOption*>(dialog);
      if (!options) return;
      QCOMPARE(options->PageControl1->currentWidget(), options->TabSheet1);
      options->EditSite1->setText(QStringLiteral("127.0.0.1:1"));
      ClickLater(options->BBtnOk);
    });
    w.tbOptions->trigger();
    QVERIFY(script.Done());
    QVERIFY(w.LocalNetChecker.get() != first);
    QCOMPARE(w.LabelLocalNet->text(), QStringLiteral("Initializing internet connection check"));
    OpenStores();
    QCOMPARE(OptionStore().ReadString(Opt::LocalNet, "No1", ""), std::string("HTTP://127.0.0.1:1"));
  }

  void testMailGoesOutWithTheDialogValues() {
    // SmtpPeer is a local SMTP server whose received mails the test can read back.
    SmtpPeer peer(folder_->Root(), {});
    QVERIFY(peer.Started());
    TfrmOption d;
    d.show();
    d.activateWindow();
    // The window must be active so that showing the test panel can move keyboard focus to the
    // recipient field.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.EditSMTPServer->setText(QString::fromStdString(peer.Host()));
    d.EditSSLPort->setText(QString::number(peer.Port()));
    d.EditMailAdd->setText(QStringLiteral("monitor@example.test"));
    d.btnTest->click();
    QVERIFY(d.Panel1->isVisible());
    QCOMPARE(QApplication::focusWidget(), d.EditRecei);
    // The comma-separated list, with a space after the comma, arrives as two separate recipients.
    d.EditRecei->setText(QStringLiteral("a@example.test, b@example.test"));

    {
      ModalScript script;
      script.AnswerBox(QMessageBox::Ok);
      d.btnSend->click();
      // Waits up to 30 seconds for both the result box and the re-enabled Send button.
      QVERIFY(WaitUntil([&] { return script.Done() && d.btnSend->isEnabled(); }, 30000));
      QCOMPARE(script.BoxTexts, QStringList{QStringLiteral("Test email sent. Please check your mailbox.")});
    }
    QCOMPARE(d.btnSend->text(), QStringLiteral("Send"));
    QVERIFY(peer.WaitForMails(1));
    const ReceivedMail mail = peer.Mails().at(0);
    QCOMPARE(mail.MailFrom, std::string("monitor@example.test"));
    // The From header uses the sender address as its own display name.
    QCOMPARE(mail.Header("from"), std::string("\"monitor@example.test\" <monitor@example.test>"));
    QCOMPARE(mail.Recipients, (std::vector<std::string>{"a@example.test", "b@example.test"}));
    QCOMPARE(mail.Subject, std::string("[Tovrin Website Monitor] SMTP settings test email"));

    // Nothing listens on the port any more: the network's own message.
    d.EditSSLPort->setText(QString::number(ClosedPort()));
    // Sending to a closed port shows the network's "Connection refused" text in the error box.
    ModalScript failed;
    failed.AnswerBox(QMessageBox::Ok);
    d.btnSend->click();
    QVERIFY(WaitUntil([&] { return failed.Done() && d.btnSend->isEnabled(); }, 30000));
    QVERIFY2(failed.BoxTexts.value(0).contains(QStringLiteral("Connection refused")),
             qPrintable(failed.BoxTexts.value(0)));
    QVERIFY(failed.Unexpected.isEmpty());
  }

  // While a slow server keeps the test mail waiting, the window and every
  // item's status calls go on.
  void testMailLeavesTheProgramResponsive() {
    // The server holds its 421 reply until released, waiting at most 3000 × 10 ms = 30 seconds, so
    // its thread ends even if the test fails first.
    std::atomic<bool> release{false};
    ScriptedServer slowSmtp([&release](ScriptedConnection& c) {
      for (int i = 0; i < 3000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      c.Send("421 closing down for maintenance\r\n");
      c.Close();
    });
    auto site = StartHttpServer("HTTP/1.1 200 OK");
    WriteItemFile({{"site",
                    {"ServiceType=0", "Host=http://127.0.0.1:" + std::to_string(site->Port()) + "/", "Interval=1",
                     "RunOnStartUp=1"}}});
    TfrmMain w;
    w.show();
    TbaseMonitorItem* item = ItemNamed(w, "site");

    TfrmOption d;
    d.show();
    d.EditSMTPServer->setText(QStringLiteral("127.0.0.1"));
    d.EditSSLPort->setText(QString::number(slowSmtp.Port()));
    d.EditRecei->setText(QStringLiteral("a@example.test"));
    d.btnSend->click();
    // Right after the click, the button reads "Sending..." and is disabled, which shows the click
    // returned before the server replied.
    QCOMPARE(d.btnSend->text(), QStringLiteral("Sending..."));
    QVERIFY(!d.btnSend->isEnabled());
    const uint32_t before = item->GetStatistics().CheckCount;
    // Two more checks of the running item complete while the mail is still pending, so the event
    // loop and the item keep working.
    QVERIFY(WaitUntil([&] { return item->GetStatistics().CheckCount >= before + 2; }, 20000));
    QCOMPARE(d.btnSend->text(), QStringLiteral("Sending..."));

    // The script is set up before release, so the result box that follows is caught and answered.
    ModalScript script;
    script.AnswerBox(QMessageBox::Ok);
    release = true;
    QVERIFY(WaitUntil([&] { return script.Done() && d.btnSend->isEnabled(); }, 30000));
    // The box carries the server's 421 reply, and the button returns to Send.
    QVERIFY2(script.BoxTexts.value(0).contains(QStringLiteral("421")), qPrintable(script.BoxTexts.value(0)));
    QCOMPARE(d.btnSend->text(), QStringLiteral("Send"));
  }
};

static RegisterTestClass<OptionTest> registration("OptionTest");
#include "OptionTest.moc"
