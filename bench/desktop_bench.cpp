// The main window with a long list under load: N items, R of them running
// at Interval 1 against a local nginx, one of them shown in the status
// panel. Prints how long the window took to build, the longest time the
// event loop was blocked, the status calls it served per second and the main
// thread's share of one CPU.
//   desktop_bench [items=10000] [running=2000] [seconds=30]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchFigures.h"
#include "CheckTypes.h"
#include "NginxServer.h"
#include "PeerProcess.h"
#include "QtOwnerThread.h"
#include "TempDataFolder.h"
#include "UnitMain.h"
#include "UnitPublicFunctions.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  const int running = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, count) : 2000;
  const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 30;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  TempDataFolder data;
  const std::string www = data.Root() + "www";
  std::filesystem::create_directories(www);
  WriteFileText(www + "/index.html", "<html><body>status OK</body></html>\n");
  std::filesystem::create_directories(data.Root() + "nginx");
  const int port = FreeTcpPort();
  NginxServer nginx(data.Root() + "nginx/", NginxServer::Site(port, www), {port}, 1);

  // The item file: every fifth item runs, the others stay stopped.
  const int every = running > 0 ? std::max(1, count / running) : count + 1;
  int started = 0;
  for (int i = 0; i < count; ++i) {
    const std::string name = "item " + std::to_string(i);
    const bool run = started < running && i % every == 0;
    started += run;
    ItemStore().WriteInteger(name, "ServiceType", 0);
    ItemStore().WriteString(name, "Host",
                            "http://127.0.0.1:" + std::to_string(port) + "/index.html?" + std::to_string(i));
    ItemStore().WriteInteger(name, "Interval", 1);
    ItemStore().WriteBool(name, "RunOnStartUp", run);
    ItemStore().WriteFloat(name, "CreateTime", 45000 + i / 1000.0);
    ItemStore().WriteInteger(name, "http_Method", 1);
  }
  ItemStore().UpdateFile();
  OpenStores();

  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  RegisterCheckTypes();
  auto* owner = new TQtOwnerThread;
  SetOwnerThread(owner);

  QElapsedTimer build;
  build.start();
  auto* window = new TfrmMain;
  window->show();
  window->SelectAndFocusNode(window->MonitorItems.GetItem(0));
  const double buildMs = build.nsecsElapsed() / 1e6;

  // A 5 ms timer on the event loop: any gap beyond its period is time the
  // loop was blocked.
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, longest = 0;
  double lastCpu = 0, cpuInLongest = 0, longestBusy = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    const double cpuNow = ThreadCpuSeconds();
    if (last) {
      const qint64 gap = now - last - 5'000'000;
      if (gap > longest) {
        longest = gap;
        cpuInLongest = cpuNow - lastCpu;
      }
      longestBusy = std::max(longestBusy, cpuNow - lastCpu);
    }
    last = now;
    lastCpu = cpuNow;
  });

  long checksBefore = 0, checksAfter = 0;
  auto totalChecks = [&] {
    long n = 0;
    for (TbaseMonitorItem* item : window->ListedItems()) n += item->GetStatistics().CheckCount;
    return n;
  };
  double cpuStart = 0;
  qint64 wallStart = 0;
  // Let the workers start and settle before measuring.
  QTimer::singleShot(5000, [&] {
    checksBefore = totalChecks();
    cpuStart = ThreadCpuSeconds();
    wallStart = clock.nsecsElapsed();
    last = 0;
    longest = 0;
    probe.start(5);
  });
  QTimer::singleShot(5000 + seconds * 1000, [&] {
    probe.stop();
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall = (clock.nsecsElapsed() - wallStart) / 1e9;
    checksAfter = totalChecks();
    std::printf("items %d, running %d, seconds %d\n", count, started, seconds);
    std::printf("window built in %.0f ms\n", buildMs);
    // Every completed check makes one status call.
    std::printf("status calls served: %.0f per second\n", (checksAfter - checksBefore) / wall);
    std::printf("longest event-loop block: %.1f ms (the main thread ran %.1f ms of it)\n", longest / 1e6,
                cpuInLongest * 1e3);
    std::printf("longest main-thread work between two probes: %.1f ms\n", longestBusy * 1e3);
    std::printf("main thread CPU: %.1f %% of one core\n", 100.0 * cpu / wall);
    std::fflush(nullptr);
    std::_Exit(0);
  });
  return QApplication::exec();
}
