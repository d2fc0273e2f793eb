/*
 * Checks that killing a process in the middle of saving the store never leaves a half-written item
 * file. The test forks a helper that keeps saving two alternating contents, kills it with SIGKILL
 * after a random delay of 0 to 60 ms, and requires the file to be absent or to equal one of the
 * two reference texts exactly. Expected builds those texts in memory with the same FillSections
 * the helper uses. Stray files whose names contain ".tmp-" are counted and printed but not
 * asserted.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "SaveKillContent.h"
#include "TempDataFolder.h"
#include "UnitMemIni.h"

namespace {

// The store's text when every value of every section holds variant.
std::string Expected(int sections, const std::string& variant) {
  // Only the in-memory text is used here; this store is never saved, so its path is never touched.
  TMemIniFile ini("/nonexistent/halvorix-expected");
  FillSections(ini, sections, variant);
  return ini.ToText();
}

TEST(KillDuringSave, TheItemFileIsAlwaysTheOldOrTheNewContent) {
  TempDataFolder folder;
  constexpr int kSections = 60, kKills = 500;
  const std::string path = folder.DataFolder() + "MonitorItems.txt";
  const std::string a = Expected(kSections, "A"), b = Expected(kSections, "B");
  // The fixed seed makes the sequence of kill delays the same on every run.
  std::mt19937 rng(12345);
  int sawA = 0, sawB = 0, sawNone = 0;
  for (int i = 0; i < kKills; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::execl(SAVE_KILL_HELPER, SAVE_KILL_HELPER, path.c_str(), std::to_string(kSections).c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A helper that exits on its own, for instance with 127 when execl fails, never reached the
    // point of being killed mid-save.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the helper ended by itself: " << status;
    if (!std::filesystem::exists(path)) {
      ++sawNone;  // killed before its first save
      continue;
    }
    // A fresh store parses the file, so the comparison is with the normalised text rather than the
    // raw bytes.
    const std::string text = TMemIniFile(path).ToText();
    ASSERT_TRUE(text == a || text == b) << "kill " << i << " left a file of " << text.size() << " bytes that is neither";
    (text == a ? sawA : sawB)++;
  }
  int leftovers = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder.DataFolder()))
    leftovers += e.path().filename().string().find(".tmp-") != std::string::npos;
  std::printf("killed the saving process %d times: file held the first content %d times, the second %d times, "
              "did not exist yet %d times; %d unfinished temporary files were left beside it\n",
              kKills, sawA, sawB, sawNone, leftovers);
  // With delays of up to 60 ms, most kills should land after the first save has finished.
  EXPECT_GT(sawA + sawB, kKills / 2) << "most kills should hit a process that had saved at least once";
}

}  // namespace
