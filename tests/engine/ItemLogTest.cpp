/*
 * Google Test cases for the item log. FormatLogLine writes lines as "status -- date time -- ms --
 * description" ending in CRLF, ParseLogLine reads them back, and WriteLog appends them to each
 * item's file under the data folder. The fixture pins the regional formats to day.month.year and
 * 24-hour time, and gives each test a temporary data folder. The last case forks two helper
 * processes that append to one log at the same time, then checks that the file holds no torn
 * lines.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "TempDataFolder.h"
#include "ScopedRegionalFormats.h"
#include "TextUtils.h"
#include "UnitItemLog.h"

namespace {

class ItemLogTest : public ::testing::Test {
 protected:
  // Pinning the formats keeps the date text in the expected lines the same on every machine.
  ScopedRegionalFormats formats_{{"%d.%m.%Y", "%H:%M:%S", '.'}};
  TempDataFolder folder_;
};

// Builds a status record with the given status, time, milliseconds taken and description.
TstatusInfo Info(uint8_t status, TDateTime t, uint32_t ms, std::string d) {
  TstatusInfo i;
  i.Status = status;
  i.Time = t;
  i.TimeTaken = ms;
  i.Description = std::move(d);
  return i;
}

TEST_F(ItemLogTest, LineFormat) {
  const TDateTime t = EncodeDateTime({2009, 3, 5, 14, 2, 11, 0});
  const TDateTime midnight = EncodeDateTime({2009, 3, 5, 0, 0, 0, 0});
  // A CRLF inside a description becomes two spaces, so one record stays on one line. At midnight
  // only the date is written: the time part is dropped.
  struct Case { TstatusInfo info; const char* line; } cases[] = {
      {Info(StatusError, t, 215, "Read timed out."), "Error -- 05.03.2009 14:02:11 -- 215 -- Read timed out.\r\n"},
      {Info(StatusOK, t, 0, "a\r\nb"), "OK -- 05.03.2009 14:02:11 -- 0 -- a  b\r\n"},
      {Info(StatusOK, midnight, 7, ""), "OK -- 05.03.2009 -- 7 -- \r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLogLine(c.info), c.line);
}

TEST_F(ItemLogTest, ReadingRule) {
  const TDateTime t = EncodeDateTime({2009, 3, 5, 14, 2, 11, 0});
  // The status word is matched without regard to case, and the description is everything after the
  // third separator, so it may contain " -- ". A non-numeric ms field reads as 0, an unknown
  // status reads as Error, and a missing description is allowed. A date outside the pinned format,
  // or a cut-off time, fails the parse.
  struct Case { const char* line; bool ok; uint8_t status; uint32_t ms; const char* desc; } cases[] = {
      {"OK -- 05.03.2009 14:02:11 -- 12 -- fine", true, StatusOK, 12, "fine"},
      {"ok -- 05.03.2009 14:02:11 -- 12 -- a -- b", true, StatusOK, 12, "a -- b"},
      {"Error -- 05.03.2009 14:02:11 -- x -- ", true, StatusError, 0, ""},
      {"Weird -- 05.03.2009 14:02:11 -- 4", true, StatusError, 4, ""},
      {"OK -- 5/3/09 14:02 -- 12 -- d", false, 0, 0, ""},
      {"OK -- 05.03.2009 14:0", false, 0, 0, ""},
      {"garbage", false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    TstatusInfo info;
    ASSERT_EQ(ParseLogLine(c.line, info), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(info.Status, c.status) << c.line;
    EXPECT_EQ(info.Time, t) << c.line;
    EXPECT_EQ(info.TimeTaken, c.ms) << c.line;
    EXPECT_EQ(info.Description, c.desc) << c.line;
  }
  // A midnight line and an empty description read back.
  TstatusInfo info;
  // Round trip: a midnight line with an empty description is formatted, trimmed and parsed, and
  // must give the date alone and an empty description.
  ASSERT_TRUE(ParseLogLine(Trim(FormatLogLine(Info(StatusOK, DateOf(t), 3, ""))), info));
  EXPECT_EQ(info.Time, DateOf(t));
  EXPECT_EQ(info.Description, "");
}

TEST_F(ItemLogTest, WriteLogAppendsAndIgnoresFailures) {
  const TDateTime t = EncodeDateTime({2009, 3, 5, 14, 2, 11, 0});
  // Both writes go to the same file, in call order, each as one CRLF-ended line.
  WriteLog("a/b", Info(StatusOK, t, 1, "one"));
  WriteLog("a/b", Info(StatusError, t, 2, "two"));
  EXPECT_EQ(ReadFileText(GetLogFileName("a/b")),
            "OK -- 05.03.2009 14:02:11 -- 1 -- one\r\nError -- 05.03.2009 14:02:11 -- 2 -- two\r\n");
  // Once the logs folder is removed, WriteLog swallows the failure and does not recreate the
  // folder or the file.
  std::filesystem::remove_all(GetDataFolder() + "logs");
  WriteLog("gone", Info(StatusOK, t, 1, "lost"));  // must not throw
  EXPECT_FALSE(std::filesystem::exists(GetLogFileName("gone")));
}

TEST_F(ItemLogTest, TwoProcessesAppendingKeepEveryLineWhole) {
  constexpr int kLines = 10000;
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    // Each child execs LOG_APPEND_HELPER with the log name "shared", its tag and the line count.
    pids[p] = ::fork();
    ASSERT_GE(pids[p], 0);
    // The child exits with _exit(127) when exec fails, which skips the copied test state and fails
    // the exit-status check below.
    if (pids[p] == 0) {
      const std::string tag = p == 0 ? "desktop" : "service";
      ::execl(LOG_APPEND_HELPER, LOG_APPEND_HELPER, "shared", tag.c_str(), std::to_string(kLines).c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string text = ReadFileText(GetLogFileName("shared"));
  // next holds each tag's expected index. Every line must parse, carry a known tag and bear that
  // index followed by 200 x's. A torn line, a mixed line or a reordered writer fails here.
  std::map<std::string, int> next{{"desktop", 0}, {"service", 0}};
  int lines = 0;
  for (const std::string& line : SplitLines(text)) {
    TstatusInfo info;
    ASSERT_TRUE(ParseLogLine(line, info)) << line;
    const std::string tag = info.Description.substr(0, info.Description.find(' '));
    ASSERT_TRUE(next.count(tag)) << line;
    // Each writer's lines arrive whole and in its own order.
    EXPECT_EQ(info.Description, tag + " " + std::to_string(next[tag]) + " " + std::string(200, 'x'));
    ++next[tag];
    ++lines;
  }
  // Both writers' 10000 lines each must be present, 20000 in all.
  EXPECT_EQ(lines, 2 * kLines);
  EXPECT_EQ(next["desktop"], kLines);
  EXPECT_EQ(next["service"], kLines);
}

}  // namespace
