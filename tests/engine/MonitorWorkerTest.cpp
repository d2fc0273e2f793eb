/*
 * Google Test cases for the worker thread that runs a monitor item's checks. The fixture installs
 * a TMainLoop as the owner thread and a notifier factory that makes CountingNotifier objects, so
 * tests can count notifiers alive and checks passed to them. WaitFor serves the owner loop while
 * it waits, which lets status calls that are posted to the owner run on the test thread. The cases
 * cover recording and logging, interval timing, stop, pause, block-out, tick wrap-around, a thrown
 * exception, restarts and Release.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "OwnerThread.h"
#include "TempDataFolder.h"
#include "TestCheckItem.h"
#include "TickCount.h"
#include "UnitBaseMonitorItem.h"
#include "UnitMonitorWorker.h"

using namespace std::chrono_literals;

namespace {

// Counts notifiers alive and the checks they were given.
struct NotifierCounts {
  // Alive rises in the constructor and falls in the destructor; Created only rises; Checks counts
  // Check calls.
  std::atomic<int> Alive{0}, Created{0}, Checks{0};
};

class CountingNotifier : public INotifier {
 public:
  explicit CountingNotifier(NotifierCounts& c) : c_(c) {
    ++c_.Alive;
    ++c_.Created;
  }
  ~CountingNotifier() override { --c_.Alive; }
  void Check() override { ++c_.Checks; }

 private:
  NotifierCounts& c_;
};

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The owner loop and factory are set before any item starts, and TearDown clears them in
    // reverse order.
    SetOwnerThread(&loop_);
    SetNotifierFactory([this](TbaseMonitorItem&) { return std::make_unique<CountingNotifier>(notifiers_); });
  }
  void TearDown() override {
    SetNotifierFactory(nullptr);
    SetOwnerThread(nullptr);
  }
  // Serves the owner loop until pred holds; false on timeout.
  bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 10s) {
    return loop_.RunUntil(pred, timeout);
  }
  // Stops the item and waits until its worker has ended.
  void StopAndWait(TbaseMonitorItem& item) {
    item.Stop();
    ASSERT_TRUE(WaitFor([&] { return !item.IsWorkerAlive(); }));
  }
  int LogLines(const std::string& name) {
    std::string text = ReadFileText(GetLogFileName(name));
    // Each log line ends in a newline, so the newline count equals the number of lines.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

  TempDataFolder folder_;
  TMainLoop loop_;
  NotifierCounts notifiers_;
};

TEST_F(WorkerTest, ChecksRecordsNotifiesLogsAndReportsOnTheOwnerThread) {
  auto* item = new TestCheckItem;
  // Statuses alternate OK and Error, so after n checks floor(n / 2) have failed: for example, 5
  // checks give 2 failures.
  item->Statuses = {StatusOK, StatusError};
  std::atomic<int> calls{0};
  std::thread::id callThread;
  item->OnStatusChange = [&](TbaseMonitorItem* sender) {
    EXPECT_EQ(sender, item);
    callThread = std::this_thread::get_id();
    ++calls;
  };
  item->Start();
  EXPECT_EQ(item->State, StateRunning);
  ASSERT_TRUE(WaitFor([&] { return calls >= 4; }));
  StopAndWait(*item);
  // The status callback must have run on the owner thread, which is this test thread.
  EXPECT_EQ(callThread, std::this_thread::get_id());
  EXPECT_EQ(notifiers_.Alive, 0) << "the worker frees its notifier";
  // Each recorded check gives one notifier Check, one log line and one balanced
  // CreateClient/FreeClient pair.
  EXPECT_EQ(item->CheckCount, static_cast<uint32_t>(notifiers_.Checks.load()));
  EXPECT_EQ(item->Created, item->Freed);
  EXPECT_EQ(static_cast<int>(item->CheckCount), LogLines("test"));
  EXPECT_EQ(item->FailCount, item->CheckCount / 2);
  delete item;
}

TEST_F(WorkerTest, IntervalIsSleptAfterEachCheck) {
  auto* item = new TestCheckItem;
  item->Interval = 1;
  item->CheckMs = 300;
  item->Start();
  ASSERT_TRUE(WaitFor([&] { return item->Checks >= 3; }));
  StopAndWait(*item);
  std::lock_guard<std::mutex> g(item->TimesLock);
  for (size_t i = 1; i < item->Times.size(); ++i) {
    double gap = (item->Times[i] - item->Times[i - 1]) * 86400.0;
    // Times come one check (300 ms) plus one Interval (1 s) apart, so the interval is slept after
    // the check ends: 1.3 s, give or take 0.25 s.
    EXPECT_NEAR(gap, 1.3, 0.25);
  }
  delete item;
}

TEST_F(WorkerTest, StopEndsTheSleepEarly) {
  auto* item = new TestCheckItem;
  item->Interval = 3600;
  item->Start();
  ASSERT_TRUE(WaitFor([&] { return item->CheckCount == 1; }));
  auto start = std::chrono::steady_clock::now();
  StopAndWait(*item);
  // With a 3600 s interval, Stop must cut the sleep short, well within 2 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  delete item;
}

TEST_F(WorkerTest, StopDuringACheckRecordsNothing) {
  auto* item = new TestCheckItem;
  item->CheckMs = 400;
  item->Start();
  // Stopping during the 400 ms check discards that check's result: nothing is counted, kept in
  // History, notified or logged.
  ASSERT_TRUE(WaitFor([&] { return item->InCheck == 1; }));
  item->Stop();
  ASSERT_TRUE(WaitFor([&] { return !item->IsWorkerAlive(); }));
  EXPECT_EQ(item->Checks, 1);
  EXPECT_EQ(item->CheckCount, 0u);
  EXPECT_TRUE(item->History.empty());
  EXPECT_EQ(notifiers_.Checks, 0);
  EXPECT_EQ(notifiers_.Alive, 0);
  EXPECT_EQ(LogLines("test"), 0);
  delete item;
}

TEST_F(WorkerTest, PauseAndResumeAtCycleBoundaries) {
  auto* item = new TestCheckItem;
  item->Interval = 1;
  item->CheckMs = 300;
  item->Start();
  ASSERT_TRUE(WaitFor([&] { return item->InCheck == 1; }));
  // Pausing mid-check lets that check finish and be recorded. No further check starts in 2.5 s,
  // although the interval is 1 s.
  item->Pause();
  // The check in progress completes and is recorded.
  ASSERT_TRUE(WaitFor([&] { return item->CheckCount == 1; }));
  EXPECT_FALSE(WaitFor([&] { return item->Checks > 1; }, 2500ms));
  item->Resume();
  ASSERT_TRUE(WaitFor([&] { return item->CheckCount >= 2; }, 3s));
  StopAndWait(*item);
  delete item;
}

TEST_F(WorkerTest, BlockOutSkipsCycles) {
  auto* item = new TestCheckItem;
  item->Interval = 0;
  item->IsBlockOut = true;
  const TDateTime now = Now();
  item->BlockOutStart = now - 1.0 / 24;
  item->BlockOutEnd = now + 1.0 / 24;
  // A window that crosses midnight would have start >= end and block nothing, so the test is
  // skipped then.
  if (TimeOf(item->BlockOutStart) >= TimeOf(item->BlockOutEnd)) GTEST_SKIP() << "too close to midnight";
  item->Start();
  // With Interval 0 and now inside the window, no check runs in 500 ms.
  EXPECT_FALSE(WaitFor([&] { return item->Checks > 0; }, 500ms));
  StopAndWait(*item);
  delete item;
}

TEST_F(WorkerTest, TimeTakenSurvivesTickWrapAround) {
  auto* item = new TestCheckItem;
  item->CheckMs = 200;
  item->Interval = 3600;
  // Put the counter 100 ms before its wrap, so the check spans it.
  SetTickCountBias(0);
  SetTickCountBias(0xFFFFFFFFu - GetTickCount32() - 100);
  item->Start();
  ASSERT_TRUE(WaitFor([&] { return item->CheckCount == 1; }));
  SetTickCountBias(0);
  // The 200 ms check spans the wrap and must still measure between 200 and 1000 ms.
  EXPECT_GE(item->LastTimeTaken, 200u);
  EXPECT_LT(item->LastTimeTaken, 1000u);
  StopAndWait(*item);
  delete item;
}

TEST_F(WorkerTest, EscapingExceptionEndsTheWorkerAndKeepsTheState) {
  auto* item = new TestCheckItem;
  // An exception thrown from CreateClient ends the worker but leaves State at Running, records no
  // check and frees the notifier.
  item->ThrowInCreate = true;
  item->Start();
  ASSERT_TRUE(WaitFor([&] { return !item->IsWorkerAlive(); }));
  EXPECT_EQ(item->State, StateRunning);
  EXPECT_EQ(item->CheckCount, 0u);
  EXPECT_EQ(notifiers_.Alive, 0);
  delete item;
}

TEST_F(WorkerTest, StartWhileTheOldWorkerLivesNeverRunsTwo) {
  auto* item = new TestCheckItem;
  item->CheckMs = 50;
  item->Start();
  ASSERT_TRUE(WaitFor([&] { return item->Checks >= 1; }));
  // 200 Stop/Start rounds with varied short delays. Each Start must leave the item Running with a
  // fresh StartTime and at most one notifier alive.
  for (int i = 0; i < 200; ++i) {
    item->Stop();
    if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(i * 50));
    const TDateTime before = Now();
    item->Start();
    EXPECT_EQ(item->State, StateRunning);
    EXPECT_GE(item->StartTime, before - 1e-9);
    EXPECT_LE(notifiers_.Alive, 1);
  }
  ASSERT_TRUE(WaitFor([&] { return item->Checks >= 5; }));
  StopAndWait(*item);
  // MaxInCheck of 1 shows that two DoCheck calls never overlapped.
  EXPECT_EQ(item->MaxInCheck, 1);
  EXPECT_EQ(notifiers_.Alive, 0);
  // Start on a running item changes nothing.
  item->Start();
  const TDateTime started = item->StartTime;
  item->Start();
  EXPECT_EQ(item->StartTime, started);
  StopAndWait(*item);
  delete item;
}

TEST_F(WorkerTest, ReleaseFreesTheItemExactlyOnce) {
  std::atomic<int> destroyed{0};
  // Never started: freed at once.
  (new TestCheckItem(&destroyed))->Release();
  EXPECT_EQ(destroyed, 1);
  // Running: freed by its worker when that ends, not before.
  for (int i = 0; i < 20; ++i) {
    auto* item = new TestCheckItem(&destroyed);
    item->CheckMs = i % 4 * 10;
    item->Start();
    if (i % 2) WaitFor([&] { return item->Checks >= 1; });
    item->Stop();
    item->Release();
  }
  ASSERT_TRUE(WaitFor([&] { return destroyed == 21; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(destroyed, 21);
}

}  // namespace
