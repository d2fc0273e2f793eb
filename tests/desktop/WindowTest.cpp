/*
 * Qt test cases that drive a TfrmMain window and a TQtOwnerThread directly. The window's
 * TrayAvailable and TerminateApplication hooks are replaced with lambdas, so closing, exiting and
 * minimising can be observed without ending the process and without a real notification area. Each
 * test function runs in a fresh TempDataFolder that init creates and cleanup drops, so options and
 * item files written by one case do not reach the next. The class registers itself as "WindowTest"
 * through the file-scope RegisterTestClass object.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "DesktopTestKit.h"
#include "QtOwnerThread.h"
#include "ScriptedServer.h"
#include "TempDataFolder.h"
#include "UnitMain.h"
#include "UnitPublicFunctions.h"

class WindowTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TempDataFolder> folder_;

 private slots:
  // QtTest calls init before each test function and each data row, and cleanup after it, so every
  // row starts with an empty data folder.
  void init() { folder_ = std::make_unique<TempDataFolder>(); }
  void cleanup() { folder_.reset(); }

  // The three rows cover tray with and without a notification area; the no-tray row is only run
  // with the area present.
  void closingFollowsTheTrayOption_data() {
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("trayArea");
    QTest::newRow("tray, with notification area") << true << true;
    QTest::newRow("tray, without notification area") << true << false;
    QTest::newRow("no tray") << false << true;
  }
  void closingFollowsTheTrayOption() {
    QFETCH(bool, tray);
    QFETCH(bool, trayArea);
    // The item points at a local server that always answers 200 OK. Interval=1 and RunOnStartUp=1
    // let a rising CheckCount show that monitoring goes on after the window is closed.
    auto site = StartHttpServer("HTTP/1.1 200 OK");
    WriteItemFile({{"site",
                    {"ServiceType=0", "Host=http://127.0.0.1:" + std::to_string(site->Port()) + "/", "Interval=1",
                     "RunOnStartUp=1"}}});
    // The Tray option is written before the window is constructed.
    OptionStore().WriteBool(Opt::Layout, "Tray", tray);
    TfrmMain w;
    // The stubbed TrayAvailable makes the outcome independent of the desktop running the test.
    w.TrayAvailable = [trayArea] { return trayArea; };
    w.show();
    int ended = 0;
    // TerminateApplication only counts its calls, so the window object survives for the checks
    // that follow.
    w.TerminateApplication = [&ended] { ++ended; };
    TbaseMonitorItem* item = ItemNamed(w, "site");
    // With Tray set, close must not terminate: the window hides, or only minimises when there is
    // no notification area.
    w.close();
    if (tray) {
      QCOMPARE(ended, 0);
      if (trayArea)
        QVERIFY(!w.isVisible());
      else
        QVERIFY(w.isMinimized());
      const uint32_t before = item->GetStatistics().CheckCount;
      QVERIFY(WaitUntil([&] { return item->GetStatistics().CheckCount > before; }));
      QVERIFY(w.LocalNetChecker);
      if (trayArea) {
        // Each tray-icon click toggles visibility (shown, then hidden), and the N11 menu action
        // shows the window again.
        w.CoolTrayIcon1Click();
        QVERIFY(w.isVisible());
        w.CoolTrayIcon1Click();
        QVERIFY(!w.isVisible());
        w.N11->trigger();
        QVERIFY(w.isVisible());
      }
    } else {
      // Without Tray, close terminates exactly once and releases LocalNetChecker.
      QCOMPARE(ended, 1);
      QVERIFY(!w.isVisible());
      QVERIFY(!w.LocalNetChecker);
      // Ending does not stop the items one by one.
      QCOMPARE(item->State.load(), StateRunning);
    }
  }

  // Exit1 and N21 both terminate at once even with Tray on. Because the hook is stubbed, the
  // window stays visible and LocalNetChecker stays set.
  void exitEndsAtOnceWhateverTheTrayOption() {
    OptionStore().WriteBool(Opt::Layout, "Tray", true);
    TfrmMain w;
    int ended = 0;
    w.TerminateApplication = [&ended] { ++ended; };
    w.show();
    w.Exit1->trigger();
    QCOMPARE(ended, 1);
    QVERIFY(w.isVisible());
    QVERIFY(w.LocalNetChecker);
    w.N21->trigger();
    QCOMPARE(ended, 2);
  }

  void minimisingHidesToTheTray() {
    TfrmMain w;
    w.TrayAvailable = [] { return true; };
    w.show();
    w.showMinimized();
    // Minimising with a tray area available must hide the window within 2000 ms. The tray click
    // then restores it to the normal state, not the minimised one.
    QVERIFY(WaitUntil([&] { return !w.isVisible(); }, 2000));
    w.CoolTrayIcon1Click();
    QVERIFY(w.isVisible());
    QVERIFY(!w.isMinimized());
  }

  void dropDownOpensAboveNearTheScreenBottom() {
    const QRect screen(0, 0, 1280, 800);
    const QSize button(45, 36);
    // The point is kept near the top. At y=700 the result is 664, which is 700 minus the 36-pixel
    // button height. With the flag set, x moves right by the 45-pixel button width, from 100 to
    // 145.
    QCOMPARE(TfrmMain::DropDownPosition({100, 80}, button, false, screen, 20, 8), QPoint(100, 80));
    QCOMPARE(TfrmMain::DropDownPosition({100, 700}, button, false, screen, 20, 8), QPoint(100, 664));
    QCOMPARE(TfrmMain::DropDownPosition({100, 80}, button, true, screen, 20, 8), QPoint(145, 80));
  }

  // Synchronize called from a worker runs its call on the owner's thread. Called on that thread,
  // it runs the call before returning. A timer started with 20 ms keeps ticking until StopTimer;
  // the 0 ms timer is expected never to fire.
  void ownerThreadServesWorkersAndTimers() {
    TQtOwnerThread owner;
    std::atomic<bool> ranOnGui{false}, returned{false};
    std::thread worker([&] {
      owner.Synchronize([&] { ranOnGui = QThread::currentThread() == owner.thread(); });
      returned = true;
    });
    // The worker's call can only run on this thread, so the test waits here with WaitUntil before
    // joining the worker.
    QVERIFY(WaitUntil([&] { return returned.load(); }, 5000));
    worker.join();
    QVERIFY(ranOnGui);

    bool inline_ = false;
    owner.Synchronize([&] { inline_ = true; });
    QVERIFY(inline_);

    int ticks = 0, zero = 0;
    const uint64_t id = owner.StartTimer(20, [&] { ++ticks; });
    const uint64_t idle = owner.StartTimer(0, [&] { ++zero; });
    QVERIFY(WaitUntil([&] { return ticks >= 3; }, 5000));
    owner.StopTimer(id);
    const int stoppedAt = ticks;
    // After StopTimer, 100 ms of waiting must add no ticks.
    QTest::qWait(100);
    QCOMPARE(ticks, stoppedAt);
    QCOMPARE(zero, 0);
    owner.StopTimer(idle);
  }
};

static RegisterTestClass<WindowTest> registration("WindowTest");
#include "WindowTest.moc"
