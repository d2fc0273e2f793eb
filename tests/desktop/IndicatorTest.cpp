/*
 * Checks the main window's internet-connection indicator: its label, which of the three pictures
 * is visible, the checker's state, and how running items react when every reference site fails and
 * then recovers. With no references configured, nothing is checked and the label's link opens a
 * modal dialog. With two references configured, the indicator goes offline and then back online.
 * Each test gets a fresh temporary data folder in init, which is dropped in cleanup. Items and
 * options are written before TfrmMain is built, so the window reads them at construction.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <atomic>

#include "DesktopTestKit.h"
#include "ItemListModel.h"
#include "ScriptedServer.h"
#include "TempDataFolder.h"
#include "UnitLocalChecker.h"
#include "UnitMain.h"
#include "UnitPublicFunctions.h"

namespace {

// Returns the only visible picture, or nullptr when none or more than one is visible. A QCOMPARE
// against one picture therefore also proves the other two are hidden.
QLabel* ShownPicture(const TfrmMain& w) {
  QLabel* shown = nullptr;
  for (QLabel* img : {w.ImgOnline, w.ImgOffLine, w.ImgUnKnow})
    if (!img->isHidden()) {
      // A second visible picture makes the answer ambiguous, so the helper returns nullptr rather
      // than the first one it found.
      if (shown) return nullptr;
      shown = img;
    }
  return shown;
}

}  // namespace

class IndicatorTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TempDataFolder> folder_;

 private slots:
  void init() { folder_ = std::make_unique<TempDataFolder>(); }
  void cleanup() { folder_.reset(); }

  void withoutReferencesNothingIsChecked() {
    TfrmMain w;
    QCOMPARE(w.LabelLocalNet->text(), QStringLiteral("Did not setup internet connection check"));
    QCOMPARE(ShownPicture(w), w.ImgUnKnow);
    QCOMPARE(w.LocalNetChecker->State, LocalNetNotSetUp);
    QCOMPARE(w.SBSetLocal->text(), QStringLiteral("设置..."));
    // geometry().right() is the last pixel column inside the widget, so adding 1 gives its right
    // edge, which the test expects at x = 400.
    QCOMPARE(w.SBSetLocal->geometry().right() + 1, 400);

    // The link opens what the options offer for the connection check.
    ModalScript script;
    // The reject is queued, so it runs from the dialog's own event loop once the dialog has
    // opened, instead of before exec starts.
    script.Then([](QWidget* modal) { QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection); });
    w.show();
    QTest::mouseClick(w.SBSetLocal, Qt::LeftButton);
    QVERIFY(script.Done());
    QVERIFY(script.Unexpected.isEmpty());
  }

  void referencesDownAndUpAgain_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("pausing") << true;
    QTest::newRow("not pausing") << false;
  }
  void referencesDownAndUpAgain() {
    QFETCH(bool, stop);
    // The first reference answers 500 until told otherwise; the second never answers.
    std::atomic<bool> up{false};
    // Reads request header lines until the blank line that ends them, or until a 5-second read
    // timeout. It then answers 500 or 200 according to `up` as read at that moment, so flipping
    // `up` changes the very next reply.
    ScriptedServer reference([&up](ScriptedConnection& c) {
      std::string line;
      while (c.ReadLine(line, std::chrono::seconds(5)) && !line.empty()) {
      }
      c.Send(up ? "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                : "HTTP/1.1 500 Down\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      c.Close();
    });
    auto site = StartHttpServer("HTTP/1.1 200 OK");
    WriteItemFile({{"site",
                    {"ServiceType=0", "Host=http://127.0.0.1:" + std::to_string(site->Port()) + "/", "Interval=1",
                     "RunOnStartUp=1"}},
                   {"idle", {"ServiceType=5", "Host=127.0.0.1"}}});
    // The stored URL keeps its surrounding spaces; the later switch to online shows the checker
    // still reaches this reference.
    OptionStore().WriteString(Opt::LocalNet, "No1", " http://127.0.0.1:" + std::to_string(reference.Port()) + "/ ");
    OptionStore().WriteString(Opt::LocalNet, "No2", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
    OptionStore().WriteInteger(Opt::LocalNet, "Interval", 1);
    OptionStore().WriteBool(Opt::LocalNet, "Stop", stop);
    TfrmMain w;
    w.show();
    QCOMPARE(w.LabelLocalNet->text(), QStringLiteral("Initializing internet connection check"));
    QCOMPARE(ShownPicture(w), w.ImgUnKnow);

    const QString down = stop ? QStringLiteral("Internet connection error, all monitoring paused")
                              : QStringLiteral("Internet connection error");
    QVERIFY(WaitUntil([&] { return w.LabelLocalNet->text() == down; }));
    QCOMPARE(ShownPicture(w), w.ImgOffLine);
    TbaseMonitorItem* site1 = ItemNamed(w, "site");
    // The running site's image index depends on the Stop option (3 when pausing, 1 otherwise),
    // while the never-started idle item keeps 4 in both rows.
    QCOMPARE(Image(w, "site"), stop ? 3 : 1);
    QCOMPARE(Image(w, "idle"), 4);
    const uint32_t checks = site1->GetStatistics().CheckCount;
    // With a 1-second interval, 2.5 seconds give a running item at least one more check. A paused
    // item may add at most one, which leaves room for a check already under way when the pause
    // came.
    QTest::qWait(2500);
    if (stop)
      QVERIFY(site1->GetStatistics().CheckCount <= checks + 1);
    else
      QVERIFY(site1->GetStatistics().CheckCount >= checks + 1);

    // Only the first reference recovers, and that alone is enough for the indicator to report the
    // connection as OK.
    up = true;
    QVERIFY(WaitUntil([&] { return w.LabelLocalNet->text() == QStringLiteral("Internet connection OK"); }));
    QCOMPARE(ShownPicture(w), w.ImgOnline);
    QCOMPARE(Image(w, "site"), 1);
    // In both data rows the site is running again after the outage, so pausing does not leave it
    // stopped.
    QCOMPARE(site1->State.load(), StateRunning);
    QCOMPARE(Image(w, "idle"), 4);
  }
};

static RegisterTestClass<IndicatorTest> registration("IndicatorTest");
#include "IndicatorTest.moc"
