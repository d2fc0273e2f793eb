// Many items with a check that does nothing, Interval 1: checks per item,
// engine CPU per check and resident memory per running item.
//   engine_bench [items=2000] [seconds=30]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "OwnerThread.h"
#include "UnitBaseMonitorItem.h"
#include "UnitPublicFunctions.h"

namespace {

// Its check only sets an OK status and a fixed description, so the CPU and memory measured below
// come from the engine's work around each check rather than from any probe.
class NopItem : public TbaseMonitorItem {
 public:
  void CreateClient() override {}
  void FreeClient() override {}
  void DoCheck() override {
    Current.Status = StatusOK;
    Current.Description = "ok";
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  // The folder name carries the process id, so two runs at the same time do not share one. It is
  // exported before DesktopStart is called and removed again at the end.
  const auto dir = std::filesystem::temp_directory_path() / ("halvorix-bench-" + std::to_string(::getpid()));
  ::setenv("HALVORIX_COMMON_APPDATA", dir.c_str(), 1);
  DesktopStart();

  TMainLoop loop;
  // The loop stays the owner thread until every worker has stopped. It is cleared only after that
  // wait and before the items are deleted.
  SetOwnerThread(&loop);
  std::vector<NopItem*> items;
  for (int i = 0; i < count; ++i) {
    auto* item = new NopItem;
    item->Name = "item" + std::to_string(i);
    item->Interval = 1;
    item->MaxrecordListed = 99;
    // The handler is set but does nothing.
    item->OnStatusChange = [](TbaseMonitorItem*) {};
    items.push_back(item);
  }
  // Resident memory is read after the items exist but before they start. The difference therefore
  // counts what running adds, not the objects themselves. For example, growth of 64000 KiB over
  // 2000 items gives 32 KiB per item.
  const long rssBefore = ResidentKiB();
  const double cpuBefore = CpuSeconds();
  for (auto* item : items) item->Start();
  // The predicate is never true, so the loop always serves events for the full number of seconds.
  loop.RunUntil([] { return false; }, std::chrono::seconds(seconds));
  const long rssRunning = ResidentKiB();
  const double cpu = CpuSeconds() - cpuBefore;

  uint64_t total = 0;
  // The smallest per-item count shows whether any item fell behind its one-second interval. The
  // printed target of at least 28 fits the default 30 seconds.
  uint32_t minChecks = UINT32_MAX;
  for (auto* item : items) {
    uint32_t n = item->GetStatistics().CheckCount;
    total += n;
    minChecks = std::min(minChecks, n);
  }
  for (auto* item : items) item->Stop();
  // Waits until no worker is alive, for at most 30 seconds.
  loop.RunUntil([&] { return std::none_of(items.begin(), items.end(), [](NopItem* i) { return i->IsWorkerAlive(); }); },
                std::chrono::seconds(30));
  SetOwnerThread(nullptr);

  std::printf("%d items, Interval 1, %d s\n", count, seconds);
  std::printf("%-40s %12s %10s\n", "figure", "value", "target");
  std::printf("%-40s %12u %10s\n", "checks per item (min)", minChecks, ">=28");
  std::printf("%-40s %12.1f %10s\n", "checks per item (mean)", static_cast<double>(total) / count, "");
  // Dividing by at least 1 keeps the figure finite when no check completed.
  std::printf("%-40s %10.1fus %10s\n", "engine CPU per check", cpu * 1e6 / std::max<uint64_t>(total, 1), "");
  std::printf("%-40s %9.1fKiB %10s\n", "resident memory per running item",
              static_cast<double>(rssRunning - rssBefore) / count, "<=64KiB");
  for (auto* item : items) delete item;
  std::filesystem::remove_all(dir);
  return 0;
}
