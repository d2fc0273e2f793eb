// The history window over a long log: writes a log of N lines (one check
// every 30 seconds up to now, one in twenty failed), then prints how long
// opening the window and showing the whole period took, how long building
// the report of the whole period took, and the peak memory of the process.
// Two logs, each in a process of its own: an HTTP item's, whose successes
// all read "HTTP/1.1 200 OK", and a ping item's, where every reply differs.
//   history_bench [lines=1000000]
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "BenchFigures.h"
#include "TempDataFolder.h"
#include "UnitBaseMonitorItem.h"
#include "UnitHistory.h"
#include "UnitItemLog.h"
#include "UnitPublicFunctions.h"

namespace {

enum class TLogKind { Http, Ping };

std::string Success(TLogKind kind, int i) {
  if (kind == TLogKind::Http) return "HTTP/1.1 200 OK";
  return "56 bytes from 192.168.10.20: icmp_seq=" + std::to_string(i % 65536) + " ttl=64 time=" +
         std::to_string(1 + i % 97) + " ms";
}

// Line by line, so that writing the log does not set the peak memory.
void WriteLongLog(const std::string& name, int lines, TLogKind kind) {
  const TDateTime step = 30.0 / 86400.0;
  const TDateTime first = Now() - lines * step;
  const std::string path = GetLogFileName(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  for (int i = 0; i < lines; ++i) {
    TstatusInfo r;
    r.Time = first + i * step;
    r.Status = i % 20 == 0 ? StatusError : StatusOK;
    r.TimeTaken = static_cast<uint32_t>(20 + (i * 7919) % 400);
    r.Description = r.Status == StatusOK ? Success(kind, i) : "Connection to 10.0.0.5:80 timed out after 30000 ms";
    std::fputs(FormatLogLine(r).c_str(), f);
  }
  if (std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

}  // namespace

int Run(int argc, char** argv, int lines, TLogKind kind) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  TempDataFolder folder;
  OptionStore().WriteBool(Opt::Report, "FailureDetail", true);

  TbaseMonitorItem item;
  item.Name = "web";
  item.Host = "http://example.test/";
  item.Interval = 30;
  WriteLongLog(item.Name, lines, kind);
  std::printf("%s log: %d lines, memory before opening %ld MiB\n", kind == TLogKind::Http ? "HTTP" : "ping", lines,
              ResidentKiB() / 1024);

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
                window.Records->Count(), ResidentKiB() / 1024);

    clock.start();
    TbaseMonitorItem replayed;
    window.ReplayRange(replayed, window.PeriodStart(), window.PeriodEnd(), TfrmHistory::TKeep::FailuresOnly);
    reportBytes = window.ReportText(replayed).size();
    reportSeconds = clock.nsecsElapsed() / 1e9;
    std::printf("build the report of the whole period: %.2f s (%zu bytes, %u failures listed)\n", reportSeconds,
                reportBytes, replayed.FailCount);
  }
  std::printf("peak memory: %ld MiB (targets: 3 s each, 200 MiB)\n", PeakResidentKiB() / 1024);
  std::fflush(stdout);
  return 0;
}

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
  // A process each, so that each peak is its own.
  int failed = 0;
  for (TLogKind kind : {TLogKind::Http, TLogKind::Ping}) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) std::_Exit(Run(argc, argv, lines, kind));
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
  }
  return failed;
}
