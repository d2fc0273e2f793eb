/*
 * A fault test that needs root. It mounts a 256 KiB tmpfs over the data folder, runs a
 * TestCheckItem and fills the disk. Saving the item store must then fail with an error that names
 * the file, while the old file stays whole and memory keeps the new value. Checks go on while log
 * lines cannot be written, and logging resumes once the filler is removed. Every line left in the
 * log must parse as a whole line.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "OwnerThread.h"
#include "TempDataFolder.h"
#include "TestCheckItem.h"
#include "TextUtils.h"
#include "UnitItemLog.h"
#include "UnitMemIni.h"
#include "UnitPublicFunctions.h"

using namespace std::chrono_literals;

namespace {

// Fills the file system of folder until a write fails; returns the filler's path.
std::string FillDisk(const std::string& folder) {
  // Writes 4096-byte blocks until the stream fails.
  const std::string filler = folder + "filler";
  std::ofstream out(filler, std::ios::binary);
  const std::string block(4096, 'f');
  while (out.write(block.data(), block.size())) {
  }
  out.close();
  // Whatever block the last write left half-written, nothing more fits now.
  std::ofstream more(folder + "filler2", std::ios::binary);
  // Then it adds single flushed bytes to a second file, up to 64, to use up any room the last
  // partial block left.
  for (int i = 0; i < 64 && more.put('f'); ++i) more.flush();
  return filler;
}

TEST(FullDisk, SavingFailsCleanlyAndMonitoringGoesOn) {
  // The test is skipped unless it runs as root, or when the mount fails.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDataFolder folder;
  const std::string data = folder.DataFolder();
  if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount tmpfs here";
  // The guard unmounts on every exit, including a failed assertion. MNT_DETACH lets the unmount go
  // ahead while files are still open.
  struct Unmount {
    std::string Path;
    ~Unmount() { ::umount2(Path.c_str(), MNT_DETACH); }
  } unmount{data};
  std::filesystem::create_directories(data + "logs");
  // The stores are opened after the mount, so their files live on the small tmpfs.
  OpenStores();

  TMultiLineMemIniFile& store = ItemStore();
  store.WriteString("Web", "Host", "http://old.example/");
  store.UpdateFile();
  const std::string oldText = ReadFileText(store.FileName());

  TMainLoop loop;
  SetOwnerThread(&loop);
  auto* item = new TestCheckItem;
  item->Name = "Web";
  item->Interval = 0;
  item->CheckMs = 5;
  item->Start();
  // Five checks run before the disk is filled, so the log already holds lines.
  ASSERT_TRUE(loop.RunUntil([&] { return item->CheckCount >= 5; }, 10s));

  const std::string filler = FillDisk(data);
  // A 64 KiB value cannot fit on the full disk.
  store.WriteString("Web", "Host", std::string(64 * 1024, 'n'));
  std::string error;
  try {
    store.UpdateFile();
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  std::printf("saving 64 KiB onto a full disk: %s\n", error.empty() ? "no error (!)" : error.c_str());
  // The caught error text must name the store's file.
  EXPECT_NE(error.find(store.FileName()), std::string::npos);
  EXPECT_EQ(ReadFileText(store.FileName()), oldText) << "the old file stays whole";
  EXPECT_EQ(store.ReadString("Web", "Host", "").size(), 64u * 1024) << "memory keeps the change";

  const uint32_t before = item->GetStatistics().CheckCount;
  // Twenty more checks must complete while the disk is full.
  ASSERT_TRUE(loop.RunUntil([&] { return item->GetStatistics().CheckCount >= before + 20; }, 10s))
      << "monitoring goes on while log lines are dropped";
  const size_t logWhileFull = ReadFileText(GetLogFileName("Web")).size();

  std::filesystem::remove(filler);
  std::filesystem::remove(data + "filler2");
  // The log must grow by more than 200 bytes once space is freed.
  ASSERT_TRUE(loop.RunUntil([&] { return ReadFileText(GetLogFileName("Web")).size() > logWhileFull + 200; }, 10s))
      << "logging resumes once there is room";
  item->Stop();
  ASSERT_TRUE(loop.RunUntil([&] { return !item->IsWorkerAlive(); }, 10s));
  SetOwnerThread(nullptr);

  int lines = 0;
  for (const std::string& line : SplitLines(ReadFileText(GetLogFileName("Web")))) {
    TstatusInfo info;
    EXPECT_TRUE(ParseLogLine(line, info)) << "a torn line: " << line;
    EXPECT_TRUE(info.Description.starts_with("check ")) << line;
    ++lines;
  }
  std::printf("checks while the disk was full went on (%u in all); the log holds %d whole lines and no torn one\n",
              item->GetStatistics().CheckCount, lines);
  // With room again, saving succeeds, and the 64 KiB value is still held.
  store.UpdateFile();
  EXPECT_EQ(store.ReadString("Web", "Host", "").size(), 64u * 1024);
  delete item;
}

}  // namespace
