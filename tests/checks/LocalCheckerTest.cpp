/*
 * Exercises the local-network checker. It reads two reference addresses and a stop flag from the
 * option store, checks those addresses with its own reference items and reports a state through
 * OnStateChange. Each test gets a scripted HTTP server whose answers follow up_, a URL on a free
 * port that serves as a failing address, and a one-second interval. Reported states are collected
 * in states_ and passed to ApplyLocalNetState with the fixture's registry, so tests can watch
 * items pause and resume. TearDown destroys the checker first, then stops every item and pumps the
 * loop until their workers end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "CheckTypes.h"
#include "HttpTestKit.h"
#include "OwnerThread.h"
#include "PeerProcess.h"
#include "TempDataFolder.h"
#include "UnitLocalChecker.h"
#include "UnitMonitorItems.h"
#include "UnithttpMonitorItem.h"

namespace {

using namespace std::chrono_literals;

// The owner's main thread for the whole test program: workers may still hand
// it a call after a test has ended, so it is never destroyed.
TMainLoop& Loop() {
  // The lambda runs once, on first use, so SetOwnerThread is called a single time for the whole
  // program.
  static TMainLoop* loop = [] {
    auto* l = new TMainLoop;
    SetOwnerThread(l);
    return l;
  }();
  return *loop;
}

class LocalChecker : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCheckTypes();
    // The main loop must exist and be registered before any checker or item is created, since
    // their calls are handed to it.
    Loop();
    // A reference that answers while Up is set and hangs up otherwise.
    site_ = std::make_unique<ScriptedServer>([this](ScriptedConnection& c) {
      // The request is read whether or not an answer follows; up_ is atomic because this runs on
      // the server's thread while tests flip it.
      ReadRequest(c);
      if (up_) c.Send(Answer("HTTP/1.1 200 OK"));
    });
    closed_ = "http://127.0.0.1:" + std::to_string(FreeTcpPort()) + "/";
    // A one-second interval lets several reports arrive well within the 20-second waits below.
    OptionStore().WriteInteger(Opt::LocalNet, "Interval", 1);
  }

  void TearDown() override {
    // The checker goes first so that its callback, which touches states_ and items_, no longer
    // fires while the items are being stopped.
    checker_.reset();
    for (TbaseMonitorItem* item : items_.Items) item->Stop();
    // Waits up to 10 s for every item's worker to end; the result is ignored, so a slow worker
    // does not fail the test.
    Loop().RunUntil([&] {
      for (TbaseMonitorItem* item : items_.Items)
        if (item->IsWorkerAlive()) return false;
      return true;
    }, 10s);
  }

  std::string Site() const { return "http://127.0.0.1:" + std::to_string(site_->Port()) + "/"; }

  // Options are written before construction because the checker takes its addresses from them;
  // NotifyState then delivers the first report at once, so states_ already holds it when Create
  // returns.
  void Create(const std::string& no1, const std::string& no2, bool stop) {
    OptionStore().WriteString(Opt::LocalNet, "No1", no1);
    OptionStore().WriteString(Opt::LocalNet, "No2", no2);
    OptionStore().WriteBool(Opt::LocalNet, "Stop", stop);
    checker_ = std::make_unique<TLocalNetChecker>();
    checker_->OnStateChange = [this](uint8_t state) {
      states_.push_back(state);
      ApplyLocalNetState(state, items_);
    };
    checker_->NotifyState();
  }

  // A running item of the registry that the checker may pause.
  TbaseMonitorItem* AddRunningItem() {
    // Its host is the scripted site, so its own checks fail while up_ is false.
    auto* item = new ThttpMonitorItem;
    item->Name = "watched";
    item->Host = Site();
    item->Interval = 1;
    items_.Add(item);
    item->Start();
    return item;
  }

  // Returns false if fewer than count reports arrive within 20 s of loop time.
  bool WaitForReports(size_t count) {
    return Loop().RunUntil([&] { return states_.size() >= count; }, 20s);
  }

  TempDataFolder data_;
  std::atomic<bool> up_{true};
  std::unique_ptr<ScriptedServer> site_;
  std::string closed_;
  TMonitorItems items_;
  std::vector<uint8_t> states_;
  std::unique_ptr<TLocalNetChecker> checker_;
};

// Blank text counts as no address: one NotSetUp report, neither reference started, no further
// report after 1.5 s and the item left running.
TEST_F(LocalChecker, WithoutAddressesItIsNotSetUpAndRunsNothing) {
  TbaseMonitorItem* item = AddRunningItem();
  Create("  ", "", true);
  EXPECT_EQ(states_, std::vector<uint8_t>{LocalNetNotSetUp});
  EXPECT_FALSE(checker_->Ref1->IsWorkerAlive());
  EXPECT_FALSE(checker_->Ref2->IsWorkerAlive());
  Loop().RunUntil([] { return false; }, 1500ms);
  EXPECT_EQ(states_.size(), 1u);
  EXPECT_EQ(item->State, StateRunning);
}

// A single failing reference still yields Initializing then OK, never Error, and the empty second
// address leaves Ref2 unstarted.
TEST_F(LocalChecker, OneFailingReferenceNeverCountsAsDown) {
  TbaseMonitorItem* item = AddRunningItem();
  Create(closed_, "", true);
  ASSERT_TRUE(WaitForReports(3));
  EXPECT_EQ(states_, (std::vector<uint8_t>{LocalNetInitializing, LocalNetOK, LocalNetOK}));
  EXPECT_EQ(checker_->Status1, StatusError);
  EXPECT_FALSE(checker_->Ref2->IsWorkerAlive());
  EXPECT_EQ(item->State, StateRunning);
}

TEST_F(LocalChecker, BothFailingPausesItemsUntilOneAnswersAgain) {
  TbaseMonitorItem* item = AddRunningItem();
  up_ = false;
  // Spaces around an address do not matter.
  Create("  " + Site() + " ", closed_, true);
  // Ref1's host is the trimmed form of the padded address.
  EXPECT_EQ(checker_->Ref1->Host, Site());
  ASSERT_TRUE(Loop().RunUntil([&] { return item->State == StatePaused; }, 20s));
  EXPECT_EQ(states_.back(), LocalNetError);
  EXPECT_EQ(checker_->Status1, StatusError);
  EXPECT_EQ(checker_->Status2, StatusError);

  up_ = true;
  ASSERT_TRUE(Loop().RunUntil([&] { return item->State == StateRunning; }, 20s));
  EXPECT_EQ(states_.back(), LocalNetOK);
  EXPECT_EQ(checker_->Status1, StatusOK);

  // Both references log under their own names.
  for (const char* name : {"LocalNet1", "LocalNet2"}) {
    const std::string log = ReadFileText(GetLogFileName(name));
    EXPECT_TRUE(log.starts_with("Error -- ")) << name << ": " << log;
  }
}

// With Stop off, the Error state is still reported but the item keeps running and its check count
// keeps rising.
TEST_F(LocalChecker, BothFailingWithoutStopOnlyReports) {
  TbaseMonitorItem* item = AddRunningItem();
  Create(closed_, closed_, false);
  ASSERT_TRUE(Loop().RunUntil([&] { return !states_.empty() && states_.back() == LocalNetError; }, 20s));
  const uint32_t checks = item->GetStatistics().CheckCount;
  // Gives the item up to 5 s for one more check; the expectation below decides whether it came.
  Loop().RunUntil([&] { return item->GetStatistics().CheckCount > checks; }, 5s);
  EXPECT_EQ(item->State, StateRunning);
  EXPECT_GT(item->GetStatistics().CheckCount, checks);
}

TEST_F(LocalChecker, DestroyedCheckerHearsNoMoreAndStopsItsReferences) {
  Create(Site(), closed_, true);
  const std::string log1 = GetLogFileName("LocalNet1");
  // Waiting for the Ref1 log and three reports makes sure the references really were checking
  // before the checker is destroyed.
  ASSERT_TRUE(Loop().RunUntil([&] { return std::filesystem::exists(log1) && states_.size() >= 3; }, 20s));
  EXPECT_TRUE(checker_->Ref1->IsWorkerAlive());
  checker_.reset();
  const size_t reports = states_.size();
  const auto size = std::filesystem::file_size(log1);
  // 2.5 s spans more than two intervals, so a reference that still ran would have reported or
  // logged again.
  Loop().RunUntil([] { return false; }, 2500ms);
  EXPECT_EQ(states_.size(), reports);
  EXPECT_EQ(std::filesystem::file_size(log1), size) << "a reference still checks";
}

}  // namespace
