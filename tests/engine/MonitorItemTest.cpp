/*
 * Google Test cases for a bare TbaseMonitorItem, with no worker started. ReplayResult and
 * AddHistory feed the statistics and the bounded History. InBlockOutAt decides the block-out
 * window, and Pause and Resume change the state only from the right states. SaveToIni and
 * LoadFromIni write and read the item's section, and ApplyProxy builds SOCKS settings from the
 * Proxy options.
 */
#include <gtest/gtest.h>

#include "ScopedRegionalFormats.h"
#include "TempDataFolder.h"
#include "TestCheckItem.h"
#include "UnitBaseMonitorItem.h"

namespace {

// Builds a result with the description "d" at the given TDateTime, by default day 45000.
TstatusInfo Result(uint32_t ms, uint8_t status, TDateTime time = 45000) {
  TstatusInfo r;
  r.Time = time;
  r.Status = status;
  r.TimeTaken = ms;
  r.Description = "d";
  return r;
}

TEST(MonitorItem, NewItemAndStatistics) {
  TbaseMonitorItem item;
  EXPECT_EQ(item.State, StateStopped);
  // The minimum starts at 999999 so that the first result replaces it.
  EXPECT_EQ(item.MinTimeTaken, 999999u);
  item.SetStartTime(45000);
  // RunningTime is the result's time minus the start time, in days: 45000.5 minus 45000 gives 0.5.
  item.ReplayResult(Result(250, StatusOK, 45000.5));
  EXPECT_EQ(item.MinTimeTaken, 250u);
  EXPECT_EQ(item.MaxTimeTaken, 250u);
  EXPECT_EQ(item.LastTimeTaken, 250u);
  EXPECT_DOUBLE_EQ(item.AvgTimeTaken, 250);
  EXPECT_DOUBLE_EQ(item.RunningTime, 0.5);

  TbaseMonitorItem two;
  two.ReplayResult(Result(100, StatusOK));
  two.ReplayResult(Result(300, StatusError));
  // The average is (100 + 300) / 2 = 200, and one failure out of two checks gives a FailRate of 50
  // percent.
  EXPECT_DOUBLE_EQ(two.AvgTimeTaken, 200);
  EXPECT_DOUBLE_EQ(two.FailRate, 50);
  EXPECT_EQ(two.CheckCount, 2u);
  EXPECT_EQ(two.FailCount, 1u);
  // Replayed results are all kept, whatever the bound.
  EXPECT_EQ(two.History.size(), 2u);
}

TEST(MonitorItem, HistoryKeepsTheNewestWithinTheBound) {
  TbaseMonitorItem item;
  // With a bound of 3, five adds keep records 3, 4 and 5, dropping from the front.
  item.MaxrecordListed = 3;
  for (uint32_t i = 1; i <= 5; ++i) {
    item.Current = Result(i, StatusOK);
    item.AddHistory(false);
  }
  ASSERT_EQ(item.History.size(), 3u);
  EXPECT_EQ(item.History.front().TimeTaken, 3u);
  EXPECT_EQ(item.History.back().TimeTaken, 5u);
  // Lowering the bound removes one record per call, so the length holds.
  item.MaxrecordListed = 1;
  item.Current = Result(6, StatusOK);
  item.AddHistory(false);
  EXPECT_EQ(item.History.size(), 3u);
}

// The window is open at both ends: exactly 9:00 and 17:00 are outside, while 9:00:01 and 16:59:59
// are inside. The day offsets of -300 and +7 are ignored.
TEST(MonitorItem, BlockOutWindow) {
  TbaseMonitorItem item;
  const TDateTime day = EncodeDateTime({2024, 6, 1, 0, 0, 0, 0});
  auto at = [&](int h, int m, int s = 0) { return day + (h * 3600 + m * 60 + s) / 86400.0; };
  item.IsBlockOut = true;
  item.BlockOutStart = at(9, 0) - 300;  // the date part does not count
  item.BlockOutEnd = at(17, 0) + 7;
  struct Case { TDateTime now; bool expected; } cases[] = {
      {at(12, 0), true}, {at(9, 0), false}, {at(9, 0, 1), true}, {at(17, 0), false}, {at(16, 59, 59), true}, {at(3, 0), false}};
  for (const auto& c : cases) EXPECT_EQ(item.InBlockOutAt(c.now), c.expected) << c.now;
  // A start later than the end, as in 22:00 to 6:00, never blocks out at any hour.
  item.BlockOutStart = at(22, 0);
  item.BlockOutEnd = at(6, 0);
  for (int h = 0; h < 24; ++h) EXPECT_FALSE(item.InBlockOutAt(at(h, 30))) << h;
  // With IsBlockOut off, even an all-day window blocks nothing.
  item.IsBlockOut = false;
  item.BlockOutStart = at(0, 0);
  item.BlockOutEnd = at(23, 59);
  EXPECT_FALSE(item.InBlockOutAt(at(12, 0)));
}

// Pause acts only on a running item and Resume only on a paused one; from any other state they
// leave State as it is.
TEST(MonitorItem, PauseAndResumeOnlyFromTheirStates) {
  TbaseMonitorItem item;
  item.Pause();
  EXPECT_EQ(item.State, StateStopped);
  item.Resume();
  EXPECT_EQ(item.State, StateStopped);
  item.State = StateRunning;
  item.Resume();
  EXPECT_EQ(item.State, StateRunning);
  item.Pause();
  EXPECT_EQ(item.State, StatePaused);
  item.Resume();
  EXPECT_EQ(item.State, StateRunning);
  item.State = StateStopped;
}

TEST(MonitorItem, SaveAndLoadKeysInOrderWithDefaults) {
  TempDataFolder folder;
  ScopedRegionalFormats formats({"%d.%m.%Y", "%H:%M:%S", '.'});
  TbaseMonitorItem item;
  item.Name = "Web";
  item.ServiceType = 5;
  item.Host = "example.org";
  item.Interval = 30;
  item.MailAdd = "a@x\r\nb@x";
  item.CreateTime = EncodeDateTime({2024, 1, 2, 3, 4, 5, 0});
  item.BlockOutStart = 0.375;
  item.BlockOutEnd = 0.5;
  item.MaxrecordListed = 7;
  // A key already in the section and unknown to the item is kept, ahead of the keys the item
  // writes.
  ItemStore().WriteString("Web", "Unknown", "kept");
  item.SaveToIni(ItemStore());

  const std::string text = ReadFileText(ItemStore().FileName());
  // Keys are written in a fixed order with CRLF line ends. A CRLF inside MailAdd is stored as
  // "[ReturnString]". CreateTime uses the pinned regional format, block-out times are plain
  // fractions of a day, and a blank line ends the section.
  EXPECT_EQ(text,
            "[Web]\r\nUnknown=kept\r\nServiceType=5\r\nHost=example.org\r\nInterval=30\r\nThroughProxy=0\r\n"
            "RunOnStartUp=0\r\nCreateTime=02.01.2024 03:04:05\r\nIsBlockOut=0\r\nBlockOutStart=0.375\r\n"
            "BlockOutEnd=0.5\r\nFailedTimes=0\r\nResetReminder=0\r\nMailAlert=0\r\nMailAdd=a@x[ReturnString]b@x\r\n"
            "MailTemplate=\r\nShowBaloonInfo=0\r\nPlaySound=0\r\nSoundFile=\r\nRunProgram=0\r\nProgramPath=\r\n"
            "MailAlertR=0\r\nMailAddR=\r\nMailTemplateR=\r\nShowBaloonInfoR=0\r\nPlaySoundR=0\r\nSoundFileR=\r\n"
            "RunProgramR=0\r\nProgramPathR=\r\nMaxrecordListed=7\r\n\r\n");

  OpenStores();
  TbaseMonitorItem loaded;
  // The lower-case name still finds the "[Web]" section.
  loaded.Name = "web";
  loaded.LoadFromIni(ItemStore());
  EXPECT_EQ(loaded.Host, "example.org");
  EXPECT_EQ(loaded.MailAdd, "a@x\r\nb@x");
  EXPECT_EQ(loaded.CreateTime, item.CreateTime);
  EXPECT_DOUBLE_EQ(loaded.BlockOutStart, 0.375);
  EXPECT_EQ(loaded.ServiceType, 0) << "ServiceType is never read back";

  // For a missing section these defaults hold: Interval 60, FailedTimes 3, ResetReminder on and
  // MaxrecordListed 99. BlockOutStart defaults to the current time, so it is no earlier than
  // before.
  TbaseMonitorItem bare;
  bare.Name = "Missing";
  const TDateTime before = Now();
  bare.LoadFromIni(ItemStore());
  EXPECT_EQ(bare.Interval, 60);
  EXPECT_EQ(bare.FailedTimes, 3);
  EXPECT_TRUE(bare.ResetReminder);
  EXPECT_EQ(bare.MaxrecordListed, 99);
  EXPECT_GE(bare.BlockOutStart, before - 1e-6);
}

TEST(MonitorItem, ApplyProxyBuildsSocksSettingsFromTheOptions) {
  TempDataFolder folder;
  TbaseMonitorItem item;
  // ProxyType 1, 2 and 3 give Socks4, Socks4A and Socks5; types 0 and 4 give no SOCKS settings.
  struct Case { int type; bool socks; TSocksVersion version; } cases[] = {
      {0, false, {}}, {1, true, TSocksVersion::Socks4}, {2, true, TSocksVersion::Socks4A},
      {3, true, TSocksVersion::Socks5}, {4, false, {}}};
  OptionStore().WriteString("Proxy", "ProxyServer", "127.0.0.1");
  OptionStore().WriteString("Proxy", "ProxyUser", "u");
  // The password is written protected and must come back in plain form. Port 1088 is expected
  // although no port was written.
  WriteProtectedString(OptionStore(), "Proxy", "ProxyPass", "p");
  for (const auto& c : cases) {
    OptionStore().WriteInteger("Proxy", "ProxyType", c.type);
    item.ApplyProxy();
    EXPECT_EQ(item.Proxy.ProxyType, c.type);
    ASSERT_EQ(item.ProxySocks.has_value(), c.socks) << c.type;
    if (c.socks) {
      EXPECT_EQ(item.ProxySocks->Version, c.version);
      EXPECT_EQ(item.ProxySocks->Host, "127.0.0.1");
      EXPECT_EQ(item.ProxySocks->Port, 1088);
      EXPECT_EQ(item.ProxySocks->Username, "u");
      EXPECT_EQ(item.ProxySocks->Password, "p");
    }
    // ReleaseProxy clears the SOCKS settings, so every case starts from none.
    item.ReleaseProxy();
    EXPECT_FALSE(item.ProxySocks.has_value());
  }
}

}  // namespace
