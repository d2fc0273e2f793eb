// Cost of the checks themselves, one item type at a time, against servers
// that the caller started (scripts/bench.sh starts them on loopback).
//
//   check_bench checks <ServiceType> <checks> <items> <seconds> Key=Value...
//     Builds the item through the factory from the item-file keys given
//     (Host=..., http_Keyword=...), runs <checks> cycles of it one after the
//     other the way the worker does (CreateClient, DoCheck, FreeClient) and
//     prints CPU and wall time per check; then starts <items> such items on
//     their own workers at Interval 1 for <seconds> and prints the resident
//     memory each one adds.
//   check_bench curl <url> <keyword> <checks>
//     A plain libcurl loop for reference: one GET per request with a fresh
//     handle, the body searched for the keyword.
//   check_bench timetaken <checks> Key=Value...
//     One HTTP item on its worker at Interval 0; prints the TimeTaken of each
//     check, one per line, to be set beside the server's own timing.
//
// Every loop ends at its count or after kMaxSeconds, whichever comes first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchFigures.h"
#include "PlainCurl.h"
#include "CheckTypes.h"
#include "TempDataFolder.h"
#include "UnitBaseMonitorItem.h"
#include "UnitMonitorItems.h"
#include "UnitPublicFunctions.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMaxSeconds = std::chrono::seconds(120);

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int Count(const char* text) {
  const int n = std::atoi(text);
  if (n < 0) throw std::invalid_argument(std::string("not a count: ") + text);
  return n;
}

// Keys given as Key=Value, written to the item file under each item's name.
using Settings = std::vector<std::pair<std::string, std::string>>;

Settings ParseSettings(int argc, char** argv, int first) {
  Settings settings;
  for (int i = first; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    if (!eq) throw std::invalid_argument(std::string("expected Key=Value, got ") + argv[i]);
    settings.emplace_back(std::string(argv[i], static_cast<size_t>(eq - argv[i])), std::string(eq + 1));
  }
  return settings;
}

TbaseMonitorItem* MakeItem(int serviceType, const std::string& name, const Settings& settings) {
  for (const auto& [key, value] : settings) ItemStore().WriteString(name, key, value);
  TbaseMonitorItem* item = CreateItemOfType(serviceType);
  if (!item) throw std::invalid_argument("no item type " + std::to_string(serviceType));
  item->Name = name;
  item->LoadFromIni(ItemStore());
  return item;
}

// One cycle as the worker runs it, without the recording.
void WaitForWorkers(const std::vector<TbaseMonitorItem*>& items) {
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < end &&
         std::any_of(items.begin(), items.end(), [](TbaseMonitorItem* i) { return i->IsWorkerAlive(); }))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void PrintPerCheck(int done, int failed, double cpu, double wall, const std::string& firstFailure) {
  std::printf("checks: %d\nfailed: %d\n", done, failed);
  if (!firstFailure.empty()) std::printf("first failure: %s\n", firstFailure.c_str());
  std::printf("cpu_per_check_us: %.2f\nwall_per_check_us: %.2f\n", done ? cpu / done * 1e6 : 0.0,
              done ? wall / done * 1e6 : 0.0);
}

int RunChecks(int serviceType, int checks, int itemCount, int seconds, const Settings& settings) {
  TbaseMonitorItem* probe = MakeItem(serviceType, "sequential", settings);
  // The first checks load libraries and fill caches; they are not counted.
  for (int i = 0; i < 20; ++i) probe->RunCheckCycle();
  if (probe->Current.Status != StatusOK) {
    std::printf("the check fails: %s\n", probe->Current.Description.c_str());
    delete probe;
    return 1;
  }

  int done = 0, failed = 0;
  std::string firstFailure;
  const auto t0 = Clock::now();
  const double cpu0 = CpuSeconds();
  while (done < checks && Clock::now() - t0 < kMaxSeconds) {
    probe->RunCheckCycle();
    ++done;
    if (probe->Current.Status != StatusOK && failed++ == 0) firstFailure = probe->Current.Description;
  }
  const double cpu = CpuSeconds() - cpu0;
  PrintPerCheck(done, failed, cpu, Seconds(Clock::now() - t0), firstFailure);
  delete probe;
  if (itemCount == 0) return 0;

  // Memory that running items add, each on its own worker at Interval 1.
  const long before = ResidentKiB();
  std::vector<TbaseMonitorItem*> items;
  for (int i = 0; i < itemCount; ++i) {
    TbaseMonitorItem* item = MakeItem(serviceType, "item" + std::to_string(i), settings);
    item->Interval = 1;
    item->MaxrecordListed = 99;
    items.push_back(item);
  }
  for (TbaseMonitorItem* item : items) item->Start();
  long peak = 0;
  const auto end = Clock::now() + std::chrono::seconds(std::max(1, seconds));
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peak = std::max(peak, ResidentKiB());
  }
  uint64_t runChecks = 0, runFailed = 0;
  for (TbaseMonitorItem* item : items) {
    const TItemStatistics s = item->GetStatistics();
    runChecks += s.CheckCount;
    runFailed += s.FailCount;
  }
  for (TbaseMonitorItem* item : items) item->Stop();
  WaitForWorkers(items);
  for (TbaseMonitorItem* item : items) item->Release();
  std::printf("running items: %d for %d s, %llu checks, %llu failed\n", itemCount, seconds,
              static_cast<unsigned long long>(runChecks), static_cast<unsigned long long>(runFailed));
  std::printf("memory_per_item_kib: %.2f\n", static_cast<double>(peak - before) / itemCount);
  return 0;
}

int RunPlainCurl(const std::string& url, const std::string& keyword, int checks) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (int i = 0; i < 20; ++i) PlainCurlRequest(url, keyword);
  int done = 0, failed = 0;
  const auto t0 = Clock::now();
  const double cpu0 = CpuSeconds();
  while (done < checks && Clock::now() - t0 < kMaxSeconds) {
    if (!PlainCurlRequest(url, keyword)) ++failed;
    ++done;
  }
  const double cpu = CpuSeconds() - cpu0;
  PrintPerCheck(done, failed, cpu, Seconds(Clock::now() - t0), failed ? "request failed" : "");
  curl_global_cleanup();
  return 0;
}

int RunTimeTaken(int checks, const Settings& settings) {
  TbaseMonitorItem* item = MakeItem(0, "timed", settings);
  item->Interval = 0;
  item->MaxrecordListed = checks + 10;
  item->Start();
  const auto t0 = Clock::now();
  while (item->GetStatistics().CheckCount < static_cast<uint32_t>(checks) && Clock::now() - t0 < kMaxSeconds)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  item->Stop();
  WaitForWorkers({item});
  int shown = 0;
  for (const TstatusInfo& info : item->GetHistory()) {
    if (shown++ == checks) break;
    if (info.Status != StatusOK) std::printf("failed: %s\n", info.Description.c_str());
    else std::printf("time_taken_ms: %u\n", info.TimeTaken);
  }
  item->Release();
  return 0;
}

void Usage() {
  std::fprintf(stderr,
               "usage: check_bench checks <ServiceType> <checks> <items> <seconds> Key=Value...\n"
               "       check_bench curl <url> <keyword> <checks>\n"
               "       check_bench timetaken <checks> Key=Value...\n");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "curl" && argc == 5) return RunPlainCurl(argv[2], argv[3], Count(argv[4]));
    // A data folder of its own for the item file and the item logs.
    TempDataFolder data;
    RegisterCheckTypes();
    if (mode == "checks" && argc >= 6)
      return RunChecks(Count(argv[2]), Count(argv[3]), Count(argv[4]), Count(argv[5]), ParseSettings(argc, argv, 6));
    if (mode == "timetaken" && argc >= 3) return RunTimeTaken(Count(argv[2]), ParseSettings(argc, argv, 3));
    Usage();
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "check_bench: %s\n", e.what());
    return 1;
  }
}
