/*
 * Tests the in-memory INI store TMemIniFile and its multi-line variant against files in a
 * temporary folder that the fixture owns for each test. Loading parses a file into ordered
 * sections and keys, reads and writes change only memory, and UpdateFile writes the whole text
 * back with CRLF line ends, which ToText shows without saving. The tests cover parsing rules,
 * typed reads with defaults, erase and clear, and line-break escaping. They also cover huge or
 * malformed input and how saving behaves when the write fails or stale temporary files lie around.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <filesystem>
#include <unistd.h>

#include <chrono>
#include <string>

#include "TempDataFolder.h"
#include "UnitMemIni.h"
#include "UnitMultiLineMemIni.h"
#include "UnitPublicFunctions.h"

namespace {

class MemIniTest : public ::testing::Test {
 protected:
  TempDataFolder folder_;
  // Root ends with a separator, so names are appended directly.
  std::string Path(const char* name) { return folder_.Root() + name; }
};

TEST_F(MemIniTest, LoadingRulesAndRewrite) {
  const std::string path = Path("a.ini");
  // The text mixes CR, LF and CRLF line ends. It also has a key before any section, padded names
  // and values, a comment, a line without '=' and a last line with no newline.
  WriteFileText(path,
                "orphan=dropped\r\n"
                "  [ Web ]  \n"
                "; a comment\r"
                "key  =  spaced value  \r\n"
                "plain line without equals\n"
                "\n"
                "[web]\n"
                "key=second\n"
                "dup=1\n"
                "DUP=2\n"
                "[Last]\n"
                "tail=no newline");
  TMemIniFile ini(path);
  // Sections keep file order and their original case, so 'Web' and 'web' are listed twice even
  // though lookups ignore case.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Web", "web", "Last"}));
  // The later of two same-named sections and keys wins, in any letter case.
  EXPECT_EQ(ini.ReadString("WEB", "KEY", "?"), "second");
  EXPECT_EQ(ini.ReadString("web", "dup", "?"), "2");
  EXPECT_EQ(ini.ReadString("Last", "tail", "?"), "no newline");
  // The key before the first section belongs to no section, so it is dropped.
  EXPECT_EQ(ini.ReadString("Web", "orphan", "def"), "def");
  ini.UpdateFile();
  // The rewrite keeps both same-named sections and both dup keys, keeps the plain line, and trims
  // names and values. It drops the comment and the blank line and ends every section with an empty
  // line.
  EXPECT_EQ(ReadFileText(path),
            "[Web]\r\nkey=spaced value\r\nplain line without equals\r\n\r\n"
            "[web]\r\nkey=second\r\ndup=1\r\nDUP=2\r\n\r\n"
            "[Last]\r\ntail=no newline\r\n\r\n");
}

TEST_F(MemIniTest, WriteStringReplacesInPlaceOrAppends) {
  TMemIniFile ini(Path("w.ini"));
  ini.WriteString("S", "a", "1");
  ini.WriteString("S", "b", "2");
  // Writing 'A' into 's' replaces 'a' in section 'S' in place and takes the new key spelling,
  // instead of adding a key.
  ini.WriteString("s", "A", "3");
  ini.WriteString("T", "x", " padded ");
  EXPECT_EQ(ini.ToText(), "[S]\r\nA=3\r\nb=2\r\n\r\n[T]\r\nx= padded \r\n\r\n");
  // Untrimmed in memory, trimmed once saved and loaded again.
  EXPECT_EQ(ini.ReadString("T", "x", ""), " padded ");
  ini.UpdateFile();
  TMemIniFile again(Path("w.ini"));
  EXPECT_EQ(again.ReadString("T", "x", ""), "padded");
}

TEST_F(MemIniTest, TypedValues) {
  TMemIniFile ini(Path("t.ini"));
  // An integer is decimal with an optional sign, or hex after '0x' or '$'. Trailing text, an empty
  // or prefix-only value, a value outside int32 or a leading space each give the default -7.
  struct IntCase { const char* text; int32_t expected; } ints[] = {
      {"0x1F", 31}, {"$1f", 31}, {"-12", -12}, {"12abc", -7}, {"", -7}, {"0x", -7},
      {"2147483648", -7}, {"-2147483648", INT32_MIN}, {" 5", -7}, {"+5", 5}};
  for (const auto& c : ints) {
    ini.WriteString("I", "v", c.text);
    EXPECT_EQ(ini.ReadInteger("I", "v", -7), c.expected) << c.text;
  }
  struct BoolCase { const char* text; bool def; bool expected; } bools[] = {
      {"2", false, true}, {"0", true, false}, {"True", false, false}, {"True", true, true}, {"-1", false, true}};
  for (const auto& c : bools) {
    ini.WriteString("B", "v", c.text);
    EXPECT_EQ(ini.ReadBool("B", "v", c.def), c.expected) << c.text;
  }
  ini.WriteFloat("F", "v", 0.25);
  // WriteFloat stores the short text '0.25', while unreadable text makes ReadFloat return its
  // default.
  EXPECT_EQ(ini.ReadString("F", "v", ""), "0.25");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("F", "v", 9), 0.25);
  ini.WriteString("F", "v", "abc");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("F", "v", 9), 9);
  const TDateTime t = EncodeDateTime({2024, 3, 5, 14, 2, 11, 0});
  ini.WriteDateTime("D", "v", t);
  EXPECT_NEAR(ini.ReadDateTime("D", "v", 0), t, 1e-9);
  ini.WriteString("D", "v", "garbage");
  EXPECT_EQ(ini.ReadDateTime("D", "v", 42), 42);
}

TEST_F(MemIniTest, EraseClearAndMissingSection) {
  TMemIniFile ini(Path("e.ini"));
  // Erasing a missing section does nothing, and erasing ignores case, so 'a' removes 'A'.
  ini.EraseSection("none");
  ini.WriteString("A", "k", "1");
  ini.WriteString("B", "k", "2");
  ini.EraseSection("a");
  EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"B"});
  EXPECT_EQ(ini.ReadString("B", "k", ""), "2");
  ini.Clear();
  EXPECT_TRUE(ini.ReadSections().empty());
}

TEST_F(MemIniTest, MultiLineValues) {
  TMultiLineMemIniFile ini(Path("m.ini"));
  // Each CRLF, LF or CR in a value is stored as one [ReturnString] marker, and reading turns every
  // marker back into CRLF.
  ini.WriteString("S", "v", std::string("a\r\nb\nc\rd"));
  EXPECT_EQ(ini.ToText(), "[S]\r\nv=a[ReturnString]b[ReturnString]c[ReturnString]d\r\n\r\n");
  EXPECT_EQ(ini.ReadString("S", "v", ""), "a\r\nb\r\nc\r\nd");
  // A marker typed by a user reads back as a line break.
  TMemIniFile& base = ini;
  // The base WriteString stores the text unescaped, leaving a raw marker and a bare LF, and the
  // multi-line read turns both into CRLF.
  base.TMemIniFile::WriteString("S", "typed", "x[ReturnString]y\nz");
  EXPECT_EQ(ini.ReadString("S", "typed", ""), "x\r\ny\r\nz");
  ini.WriteInteger("S", "n", 5);
  EXPECT_EQ(ini.ReadInteger("S", "n", 0), 5);
}

// Bad input must load without crash or hang and give defaults where unreadable.
TEST_F(MemIniTest, HostileFileLoads) {
  const std::string path = Path("bad.ini");
  // This value holds control bytes, invalid UTF-8 and an embedded NUL, and the value of n cannot
  // be read as an integer.
  std::string text = "[Bin]\nk=\x01\x02\xff\xfe";
  text.push_back('\0');
  text += "zz\nn=\x80\x81\n";
  // A 10 MiB value and 5000 repeats of one section check that loading copes with size and
  // duplicates. The 20-second bound is the hang check.
  text += "[Big]\nhuge=" + std::string(10 * 1024 * 1024, 'x') + "\n";
  for (int i = 0; i < 5000; ++i) text += "[Dup]\nk=" + std::to_string(i) + "\nno equals here\n";
  text += "[Cut]\nInterval=12";
  text.push_back('\0');
  text += "3";
  WriteFileText(path, text);
  auto start = std::chrono::steady_clock::now();
  TMemIniFile ini(path);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(ini.ReadString("Big", "huge", "").size(), 10u * 1024 * 1024);
  EXPECT_EQ(ini.ReadString("Dup", "k", ""), "4999");
  EXPECT_EQ(ini.ReadInteger("Bin", "n", 60), 60);
  // The NUL after '12' makes the whole value unreadable as an integer, giving the default instead
  // of 12.
  EXPECT_EQ(ini.ReadInteger("Cut", "Interval", 60), 60);
  // There are 5003 sections: Bin, Big, 5000 separate Dup sections and Cut. A lookup takes the last
  // Dup, so k reads 4999.
  EXPECT_EQ(ini.ReadSections().size(), 5003u);
}

TEST_F(MemIniTest, UpdateFileFailureKeepsOldFileAndMemory) {
  const std::string path = Path("keep.ini");
  WriteFileText(path, "[A]\r\nk=old\r\n\r\n");
  TMemIniFile ini(path);
  ini.WriteString("A", "k", std::string(4096, 'n'));
  // A file-size limit makes the write fail as a full disk would, even for root.
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 100;
  // SIGXFSZ is ignored so that passing the 100-byte limit makes the write fail instead of killing
  // the test process. The limit and the handler are both restored before any assertion.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    ini.UpdateFile();
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);
  // Failure comes as std::runtime_error naming the path, and both the old file content and the new
  // in-memory value survive.
  EXPECT_NE(message.find(path), std::string::npos) << "no error naming the path: " << message;
  EXPECT_EQ(ReadFileText(path), "[A]\r\nk=old\r\n\r\n");
  EXPECT_EQ(ini.ReadString("A", "k", ""), std::string(4096, 'n'));
  // No temporary file is left behind.
  int files = 0;
  // Only keep.ini may remain, so a failed save must delete its temporary file.
  for (auto& e : std::filesystem::directory_iterator(folder_.Root())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(MemIniTest, SavingRemovesOldUnfinishedTemporaries) {
  const std::string path = Path("items.txt");
  // Temporaries are named after their file plus '.tmp-' and a suffix. Only the 5-minute-old
  // temporary of this file is removed, while the just-written one and another file's temporary
  // stay.
  const std::string stale = path + ".tmp-AbC123", fresh = path + ".tmp-XyZ789", other = Path("other.txt.tmp-AbC123");
  for (const std::string& f : {stale, fresh, other}) WriteFileText(f, "half");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
  std::filesystem::last_write_time(stale, old);
  std::filesystem::last_write_time(other, old);
  TMemIniFile ini(path);
  ini.WriteString("A", "k", "v");
  ini.UpdateFile();
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh)) << "may belong to a save in progress";
  EXPECT_TRUE(std::filesystem::exists(other)) << "belongs to another file";
}

TEST_F(MemIniTest, UpdateFileIntoMissingFolderNamesThePath) {
  // The folder does not exist and the save does not create it, so UpdateFile throws naming the
  // full path and memory keeps the value.
  TMemIniFile ini(Path("no/such/folder/x.ini"));
  ini.WriteString("A", "k", "v");
  try {
    ini.UpdateFile();
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no/such/folder/x.ini"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ini.ReadString("A", "k", ""), "v");
}

}  // namespace
