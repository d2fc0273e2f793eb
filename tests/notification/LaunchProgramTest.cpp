/*
 * Tests how alert programs are started. A command path splits into program and parameters only at
 * " /", and parameters split into words like a shell but without any expansion. Executables run
 * directly without being waited for, while non-executable documents go to xdg-open found on PATH.
 * Alert sounds must never block. Launched scripts report through files written to ".tmp" and
 * renamed, so the polling test never reads a partial file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "AlertSound.h"
#include "LaunchProgram.h"
#include "PeerProcess.h"
#include "TempDataFolder.h"

namespace {

using namespace std::chrono_literals;

bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout = 20s) {
  return PollUntil([&] { return std::filesystem::exists(path); }, timeout);
}

void WriteScript(const std::string& path, const std::string& body) {
  WriteFileText(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

// Only " /" splits, and each " /" becomes a single space in Parameters. For example,
// "/usr/bin/logger /-t /halvorix a/b" gives " -t halvorix a/b", keeping the slash in "a/b" because
// no space precedes it. A path with spaces but no " /" stays whole.
TEST(LaunchProgramTest, SplitsAtSpaceSlashOnly) {
  struct Case {
    std::string Path, Program, Parameters;
  };
  for (const Case& c : std::vector<Case>{
           {"c:\\myprogram.exe /parameter1 /parameter2", "c:\\myprogram.exe", " parameter1 parameter2"},
           {"/opt/my tools/notify me", "/opt/my tools/notify me", ""},
           {"/usr/bin/logger /-t /halvorix a/b", "/usr/bin/logger", " -t halvorix a/b"},
           {"", "", ""},
       }) {
    TProgramCommand cmd = SplitProgramPath(c.Path);
    EXPECT_EQ(cmd.Program, c.Program) << c.Path;
    EXPECT_EQ(cmd.Parameters, c.Parameters) << c.Path;
  }
}

TEST(LaunchProgramTest, ParametersSplitLikeAShellWithoutExpansion) {
  struct Case {
    std::string Text;
    std::vector<std::string> Words;
  };
  // Double quotes treat backslash as an escape only before a quote or backslash, so "keep\n" keeps
  // both characters. Single quotes keep everything literally. An unterminated quote runs to the
  // end of the text, and an empty pair of quotes yields an empty word.
  for (const Case& c : std::vector<Case>{
           {"  a  \"b c\"\t'd $HOME'  ", {"a", "b c", "d $HOME"}},
           {"$HOME * ~ `id` $(id) ;rm", {"$HOME", "*", "~", "`id`", "$(id)", ";rm"}},
           {R"(x\ y "q\"uote" "back\\slash" "keep\n" it's)", {"x y", "q\"uote", "back\\slash", "keep\\n", "its"}},
           {"\"\" ''", {"", ""}},
           {"\"unterminated text", {"unterminated text"}},
           {"", {}},
       }) {
    EXPECT_EQ(SplitShellWords(c.Text), c.Words) << c.Text;
  }
}

TEST(LaunchProgramTest, StartsAnExecutableDirectlyAndDoesNotWaitForIt) {
  TempDataFolder data;
  const std::string dir = data.Root() + "my tools";
  std::filesystem::create_directories(dir);
  const std::string go = dir + "/go", out = dir + "/out.txt";
  // The program waits for a go-ahead the test gives only after LaunchProgram
  // returned, then writes its pid and arguments.
  WriteScript(dir + "/record.sh", "while [ ! -e '" + go + "' ]; do sleep 0.05; done\n"
                                  "{ echo $$; printf '%s\\n' \"$@\"; } > '" + out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");

  // The parameters become one, "two words", '$HOME' and *, and must arrive unexpanded as the four
  // words one, two words, $HOME and *.
  ASSERT_TRUE(LaunchProgram(dir + "/record.sh /one /\"two words\" /'$HOME' /*"));
  // The go file is written only after LaunchProgram returned. A launcher that waited for its child
  // would block here forever, because the script loops until this file exists.
  WriteFileText(go, "");
  ASSERT_TRUE(WaitForFile(out));
  const std::string text = ReadFileText(out);
  // The first line is the script's $$, which is its pid.
  const std::string pid = text.substr(0, text.find('\n'));
  EXPECT_EQ(text.substr(pid.size() + 1), "one\ntwo words\n$HOME\n*\n");

  // The finished child is reaped, not left as a zombie.
  PollUntil([&] { return !std::filesystem::exists("/proc/" + pid); }, 20s);
  EXPECT_FALSE(std::filesystem::exists("/proc/" + pid));
}

TEST(LaunchProgramTest, DocumentsGoToTheDesktopOpener) {
  TempDataFolder data;
  const std::string bin = data.Root() + "bin", opened = data.Root() + "opened.txt";
  std::filesystem::create_directories(bin);
  // A stand-in for the desktop's opener, found first on PATH.
  WriteScript(bin + "/xdg-open", "printf '%s|' \"$@\" > '" + opened + ".tmp' && mv '" + opened + ".tmp' '" + opened + "'\n");
  const std::string document = data.Root() + "report.txt";
  // This file would create "executed" if it were run as a script. It is not made executable, so it
  // must be opened instead.
  WriteFileText(document, "#!/bin/sh\ntouch '" + data.Root() + "executed'\n");  // not executable
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

  // Leading CR LF and spaces and the trailing tab are trimmed. The opener must receive only the
  // document path, without " /ignored".
  RunAlertProgram("\r\n " + document + " /ignored\t");
  ::setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(WaitForFile(opened));
  EXPECT_EQ(ReadFileText(opened), document + "|");
  EXPECT_FALSE(std::filesystem::exists(data.Root() + "executed"));
}

TEST(LaunchProgramTest, AlertSoundsNeverBlockOrFail) {
  // Without a sound device every attempt fails; each call must still return
  // at once and the player must settle.
  PlayAlertSound("  /no/such/file.wav \r\n");
  PlayAlertSound("");
  for (int i = 0; i < 50; ++i) PlayAlertSound(i % 2 ? "bell" : "dialog-warning");
  // WaitForAlertSoundIdle returns true once no playback is pending, so here it waits up to 30 s
  // for the player to settle.
  EXPECT_TRUE(WaitForAlertSoundIdle(30s));
}

}  // namespace
