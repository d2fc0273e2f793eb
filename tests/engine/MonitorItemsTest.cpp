/*
 * Google Test cases for the TMonitorItems registry and LoadAllItems. The fixture registers
 * factories for service types 100 and 101 before each test, so those types in the item file become
 * TestCheckItem objects. Sections of any other type are skipped. Items run on their own workers;
 * the tests use long intervals and atomic counters for that reason.
 */
#include <gtest/gtest.h>

#include "OwnerThread.h"
#include "TempDataFolder.h"
#include "TestCheckItem.h"
#include "UnitMonitorItems.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterItemType(100, [] { return new TestCheckItem; });
    // The factory for type 101 sets ServiceType itself, and the test expects 101 on the loaded
    // item B.
    RegisterItemType(101, [] {
      auto* item = new TestCheckItem;
      item->ServiceType = 101;
      return item;
    });
  }
  TempDataFolder folder_;
};

TEST_F(RegistryTest, LoadsSectionsInFileOrderAndStartsOnlyRunOnStartUp) {
  // [Skip] has the unregistered type 9 and is dropped while file order is kept. A and C start on
  // load and check once before a 3600 s sleep; B has no RunOnStartUp and stays stopped.
  WriteFileText(ItemStore().FileName(),
                "[A]\r\nServiceType=100\r\nRunOnStartUp=1\r\nInterval=3600\r\n"
                "[Skip]\r\nServiceType=9\r\nRunOnStartUp=1\r\n"
                "[B]\r\nServiceType=101\r\nHost=b\r\n"
                "[C]\r\nServiceType=100\r\nRunOnStartUp=1\r\nInterval=3600\r\n");
  OpenStores();
  TMonitorItems items;
  std::atomic<int> reported{0};
  // Only a status callback is given. It counts one report for each of A's and C's first checks.
  TItemEvents events{[&](TbaseMonitorItem*) { ++reported; }, nullptr};
  LoadAllItems(items, &events);
  ASSERT_EQ(items.Count(), 3);
  EXPECT_EQ(items.GetItem(0)->Name, "A");
  EXPECT_EQ(items.GetItem(1)->Name, "B");
  EXPECT_EQ(items.GetItem(2)->Name, "C");
  EXPECT_EQ(items.GetItem(1)->Host, "b");
  EXPECT_EQ(items.GetItem(1)->ServiceType, 101);
  EXPECT_EQ(items.GetItem(0)->State, StateRunning);
  EXPECT_EQ(items.GetItem(1)->State, StateStopped);
  EXPECT_EQ(items.GetItem(2)->State, StateRunning);
  // Without an owner loop the status calls run on the workers.
  for (int i = 0; i < 500 && reported < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(reported, 2);
}

TEST_F(RegistryTest, PauseAllAndResumeAllTouchOnlyTheirStates) {
  TMonitorItems items;
  auto* stopped = new TestCheckItem;
  auto* running = new TestCheckItem;
  auto* paused = new TestCheckItem;
  for (auto* item : {stopped, running, paused}) {
    item->Interval = 3600;
    items.Add(item);
  }
  running->Start();
  paused->Start();
  paused->Pause();
  // PauseAll moves only the running item, and ResumeAll only the paused ones, including the one
  // paused before.
  items.PauseAll();
  EXPECT_EQ(stopped->State, StateStopped);
  EXPECT_EQ(running->State, StatePaused);
  EXPECT_EQ(paused->State, StatePaused);
  items.ResumeAll();
  EXPECT_EQ(stopped->State, StateStopped);
  EXPECT_EQ(running->State, StateRunning);
  EXPECT_EQ(paused->State, StateRunning);

  // Extract removes the item from the registry and leaves it alive; the test then stops it and
  // releases it itself.
  items.Extract(running);
  EXPECT_EQ(items.Count(), 2);
  EXPECT_EQ(items.GetItem(1), paused);
  running->Stop();
  running->Release();
}

TEST_F(RegistryTest, EmptyFileGivesEmptyRegistry) {
  TMonitorItems items;
  LoadAllItems(items);
  EXPECT_EQ(items.Count(), 0);
}

}  // namespace
