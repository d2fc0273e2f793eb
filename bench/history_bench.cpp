// The history window over a long log: writes a log of N lines (one check
// every 30 seconds up to now, one in twenty failed), then prints how long
// opening the window and showing the whole period took, how long building
// the report of the whole period took, and the peak memory of the process.
//   history_bench [lines=1000000]
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TempDataFolder.h"
#include "UnitBaseMonitorItem.h"
#include "UnitHistory.h"
#include "UnitItemLog.h"
#include "UnitPublicFunctions.h"

namespace {

// Peak and current resident memory of the process, in MiB.
long StatusMiB(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, std::strlen(field)) == 0) kib = std::atol(line + std::strlen(field));
  std::fclose(f);
  return kib / 1024;
}

void WriteLongLog(const std::string& name, int lines) {
  const TDateTime step = 30.0 / 86400.0;
  const TDateTime first = Now() - lines * step;
  std::string text;
  text.reserve(static_cast<size_t>(lines) * 64);
  for (int i = 0; i < lines; ++i) {
    TstatusInfo r;
    r.Time = first + i * step;
    r.Status = i % 20 == 0 ? StatusError : StatusOK;
    r.TimeTaken = static_cast<uint32_t>(20 + (i * 7919) % 400);
    r.Description = r.Status == StatusOK ? "HTTP/1.1 200 OK" : "Connection to 10.0.0.5:80 timed out after 30000 ms";
    text += FormatLogLine(r);
  }
  WriteFileText(GetLogFileName(name), text);
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  TempDataFolder folder;
  OptionStore().WriteBool(Opt::Report, "FailureDetail", true);

  TbaseMonitorItem item;
  item.Name = "web";
  item.Host = "http://example.test/";
  item.Interval = 30;
  WriteLongLog(item.Name, lines);
  std::printf("log: %d lines, memory before opening %ld MiB\n", lines, StatusMiB("VmRSS:"));

  QElapsedTimer clock;
  double openSeconds = 0, reportSeconds = 0;
  size_t reportBytes = 0;
  {
    TfrmHistory window(item);
    window.ReportTemplatePath = QStringLiteral(HALVORIX_SOURCE_DIR "/desktop/report.html");
    clock.start();
    window.LoadLog(item.Name);
    window.show();
    QApplication::processEvents();
    openSeconds = clock.nsecsElapsed() / 1e9;
    std::printf("open and show the whole period: %.2f s (%zu records), memory %ld MiB\n", openSeconds,
                window.Records.Count(), StatusMiB("VmRSS:"));

    clock.start();
    TbaseMonitorItem replayed;
    window.ReplayRange(replayed, window.PeriodStart(), window.PeriodEnd(), TfrmHistory::TKeep::FailuresOnly);
    reportBytes = window.ReportText(replayed).size();
    reportSeconds = clock.nsecsElapsed() / 1e9;
    std::printf("build the report of the whole period: %.2f s (%zu bytes, %u failures listed)\n", reportSeconds,
                reportBytes, replayed.FailCount);
  }
  std::printf("peak memory: %ld MiB (targets: 3 s each, 200 MiB)\n", StatusMiB("VmHWM:"));
  return 0;
}
