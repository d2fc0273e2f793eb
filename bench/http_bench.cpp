// N HTTP items with Interval 1 against a local nginx for S seconds, and a
// plain libcurl loop making the same GET with a fresh handle each time.
// Prints checks per item and CPU per check of both, and their ratio.
// nginx runs on CPU 0 and the checks on CPU 1 when the machine has two.
//   http_bench [items=1000] [seconds=60]
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchFigures.h"
#include "PlainCurl.h"
#include "NginxServer.h"
#include "PeerProcess.h"
#include "TempDataFolder.h"
#include "UnitPublicFunctions.h"
#include "UnithttpMonitorItem.h"

namespace {

bool PinToCpu(int cpu) {
  if (static_cast<int>(std::thread::hardware_concurrency()) <= cpu) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

struct LoopFigures {
  uint64_t Requests = 0, Failures = 0;
  double Cpu = 0;
};

// Requests until end, pausing pauseMs between them; CPU of this thread only.
LoopFigures PlainLoop(const std::string& url, std::chrono::steady_clock::time_point end, int pauseMs) {
  LoopFigures f;
  const double cpu0 = ThreadCpuSeconds();
  while (std::chrono::steady_clock::now() < end) {
    if (!PlainCurlRequest(url, "Welcome")) ++f.Failures;
    ++f.Requests;
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  f.Cpu = ThreadCpuSeconds() - cpu0;
  return f;
}

double Micros(double seconds, uint64_t count) { return count ? seconds / static_cast<double>(count) * 1e6 : 0; }

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;

  TempDataFolder data;
  const std::string www = data.Root() + "www";
  std::filesystem::create_directories(www);
  WriteFileText(www + "/index.html", "<html><body>" + std::string(600, '.') + "Welcome</body></html>\n");

  // nginx inherits CPU 0; every thread made afterwards inherits CPU 1.
  const bool pinned = PinToCpu(0);
  const int port = FreeTcpPort();
  NginxServer nginx(data.Root() + "nginx", NginxServer::Site(port, www), {port});
  if (pinned) PinToCpu(1);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/index.html";
  std::printf("items %d, %d s, nginx and checks %s\n", count, seconds,
              pinned ? "pinned to CPU 0 and CPU 1" : "not pinned (one CPU)");

  std::vector<ThttpMonitorItem*> items;
  for (int i = 0; i < count; ++i) {
    auto* item = new ThttpMonitorItem;
    item->Name = "bench" + std::to_string(i);
    item->LoadFromIni(ItemStore());
    item->Host = url;
    item->Interval = 1;
    item->http_Method = 1;
    item->http_ShouldContain = true;
    item->http_Keyword = "Welcome";
    items.push_back(item);
  }
  // A plain loop runs beside the items at a modest rate, so that both are
  // measured under the same load of the machine; a second, flat-out plain
  // loop runs alone afterwards for reference.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  LoopFigures beside;
  const double cpu0 = CpuSeconds();
  for (auto* item : items) item->Start();
  std::thread plain([&] { beside = PlainLoop(url, end, 20); });
  std::this_thread::sleep_until(end);
  plain.join();
  const double engineCpu = CpuSeconds() - cpu0 - beside.Cpu;
  uint32_t minChecks = UINT32_MAX, maxChecks = 0, failures = 0;
  uint64_t total = 0;
  for (auto* item : items) {
    const TItemStatistics s = item->GetStatistics();
    minChecks = std::min(minChecks, s.CheckCount);
    maxChecks = std::max(maxChecks, s.CheckCount);
    failures += s.FailCount;
    total += s.CheckCount;
  }
  for (auto* item : items) item->Stop();
  for (auto* item : items) {
    while (item->IsWorkerAlive()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    delete item;
  }
  const int aloneSeconds = std::max(3, seconds / 4);
  const LoopFigures alone =
      PlainLoop(url, std::chrono::steady_clock::now() + std::chrono::seconds(aloneSeconds), 0);

  const double perCheck = Micros(engineCpu, total);
  std::printf("checks per item: min %u, max %u in %d s (%u of %llu checks failed)\n", minChecks, maxChecks, seconds,
              failures, static_cast<unsigned long long>(total));
  std::printf("CPU per check, items:                    %7.1f us\n", perCheck);
  std::printf("CPU per request, plain loop beside them: %7.1f us (%llu requests, %llu failed)\n",
              Micros(beside.Cpu, beside.Requests), static_cast<unsigned long long>(beside.Requests),
              static_cast<unsigned long long>(beside.Failures));
  std::printf("CPU per request, plain loop alone:       %7.1f us (%llu requests in %d s, %llu failed)\n",
              Micros(alone.Cpu, alone.Requests), static_cast<unsigned long long>(alone.Requests), aloneSeconds,
              static_cast<unsigned long long>(alone.Failures));
  std::printf("ratio items / plain beside: %.2f, items / plain alone: %.2f\n",
              perCheck / std::max(1e-9, Micros(beside.Cpu, beside.Requests)),
              perCheck / std::max(1e-9, Micros(alone.Cpu, alone.Requests)));
  return 0;
}
