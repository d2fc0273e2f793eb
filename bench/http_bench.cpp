// N HTTP items with Interval 1 against a local nginx for S seconds, then a
// plain libcurl loop making the same GET with a fresh handle each time.
// Prints checks per item and CPU per check of both, and their ratio.
// nginx runs on CPU 0 and the checks on CPU 1 when the machine has two.
//   http_bench [items=1000] [seconds=60]
#include <curl/curl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "NginxServer.h"
#include "PeerProcess.h"
#include "TempDataFolder.h"
#include "UnitPublicFunctions.h"
#include "UnithttpMonitorItem.h"

namespace {

double CpuSeconds() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

bool PinToCpu(int cpu) {
  if (static_cast<int>(std::thread::hardware_concurrency()) <= cpu) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

size_t Search(char* data, size_t size, size_t count, void* found) {
  // The same work on the body as a check with a keyword.
  bool& f = *static_cast<bool*>(found);
  if (!f) f = ::memmem(data, size * count, "Welcome", 7) != nullptr;
  return size * count;
}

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
  const double cpu0 = CpuSeconds();
  for (auto* item : items) item->Start();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double engineCpu = CpuSeconds() - cpu0;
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

  // The plain loop: the same request, a fresh handle each time, one thread.
  const int loopSeconds = std::max(3, seconds / 4);
  uint64_t requests = 0, loopFailures = 0;
  const double cpu1 = CpuSeconds();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(loopSeconds);
  while (std::chrono::steady_clock::now() < end) {
    CURL* h = curl_easy_init();
    bool found = false;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Server Tovrin");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Search);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &found);
    long code = 0;
    if (curl_easy_perform(h) != CURLE_OK || (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code), code != 200))
      ++loopFailures;
    curl_easy_cleanup(h);
    ++requests;
  }
  const double loopCpu = CpuSeconds() - cpu1;

  const double perCheck = total ? engineCpu / static_cast<double>(total) * 1e6 : 0;
  const double perRequest = requests ? loopCpu / static_cast<double>(requests) * 1e6 : 0;
  std::printf("engine: %llu checks (%u failed), per item min %u max %u in %d s, CPU %.2f s, %.1f us per check\n",
              static_cast<unsigned long long>(total), failures, minChecks, maxChecks, seconds, engineCpu, perCheck);
  std::printf("plain libcurl loop: %llu requests (%llu failed) in %d s, CPU %.2f s, %.1f us per request\n",
              static_cast<unsigned long long>(requests), static_cast<unsigned long long>(loopFailures), loopSeconds,
              loopCpu, perRequest);
  std::printf("CPU per check / CPU per plain request: %.2f\n", perRequest > 0 ? perCheck / perRequest : 0.0);
  std::printf("checks per item scaled to 60 s: min %.1f\n", minChecks * 60.0 / seconds);
  return 0;
}
