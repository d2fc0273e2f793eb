/*
 * Checks TfrmHistory, the window that loads an item's log file, replays its records over a chosen
 * period into the status panel's statistics, and fills an HTML report template. Helpers write logs
 * through FormatLogLine, so each test controls every record; FourResults is the shared fixture,
 * with figures derived below. ModalScript answers message and file dialogs, and ReplayWatcher
 * cancels progress dialogs during replays. initTestCase fixes the regional formats so dates appear
 * as day.month.year in the expected report texts.
 */
#include <QAbstractItemModel>
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>

#include "DesktopTestKit.h"
#include "HtmlReport.h"
#include "ItemListView.h"
#include "ScriptedServer.h"
#include "StatusLists.h"
#include "TempDataFolder.h"
#include "TextUtils.h"
#include "UnitHistory.h"
#include "UnitItemLog.h"
#include "UnitMain.h"
#include "UnitPanelStatusV2.h"
#include "UnitPublicFunctions.h"

namespace {

// Only the day, hour and minute vary between test times.
TDateTime At(int day, int hour, int minute = 0) { return EncodeDateTime({2026, 11, day, hour, minute, 0, 0}); }

TstatusInfo Result(TDateTime time, uint8_t status, uint32_t taken, std::string description) {
  return TstatusInfo{time, status, taken, std::move(description)};
}

// extra is appended unformatted after the records, for lines that are not valid records.
void WriteLogFile(const std::string& itemName, const std::vector<TstatusInfo>& results, std::string extra = {}) {
  std::string text;
  for (const TstatusInfo& r : results) text += FormatLogLine(r);
  WriteFileText(GetLogFileName(itemName), text + extra);
}

// The '&' in the host is there to show up escaped as "&amp;" in the report, and the interval of 60
// appears as "60 sec.".
std::unique_ptr<TbaseMonitorItem> WebItem(const std::string& name) {
  auto item = std::make_unique<TbaseMonitorItem>();
  item->Name = name;
  item->ServiceType = 0;
  item->Host = "http://h/?a=1&b=2";
  item->Interval = 60;
  return item;
}

// Reads the value column of one statistic row; rows 6 and 7 hold the check count and the failure
// count, and both are empty when nothing was replayed.
QString Statistic(const TfrmHistory& h, int row) { return h.StatusPanel->StatisticList->Model()->Value(row); }
constexpr int kChecksRow = 6, kFailuresRow = 7;

// The four results most tests read back: two failures, 25 hours apart at the ends.
std::vector<TstatusInfo> FourResults() {
  // Times taken of 100, 0, 300 and 50 give last 50, average 112.50, minimum 0 and maximum 300. Two
  // failures in four checks give 50%, and 10:00 on day 15 to 11:00 on day 16 gives an elapsed time
  // of 1 day and 1 hour. The last description contains markup and a placeholder to check that both
  // are escaped rather than expanded.
  return {Result(At(15, 10), StatusOK, 100, "fine"), Result(At(15, 11), StatusError, 0, "refused"),
          Result(At(15, 12), StatusOK, 300, "fine again"),
          Result(At(16, 11), StatusError, 50, "<script>alert(1)</script> [ItemName]")};
}

// Watches the application for windows that show during a replay: cancels
// every progress dialog at once and refuses any file dialog.
class ReplayWatcher : public QObject {
 public:
  // The filter sits on the application object, so it sees the Show event of every widget.
  ReplayWatcher() { qApp->installEventFilter(this); }
  ~ReplayWatcher() override { qApp->removeEventFilter(this); }
  int ProgressShown = 0;
  int FileDialogs = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* progress = qobject_cast<QProgressDialog*>(watched)) {
        ++ProgressShown;
        // The progress dialog's push button is clicked, which cancels the replay as soon as the
        // dialog appears.
        ClickLater(progress->findChild<QPushButton*>());
      } else if (auto* files = qobject_cast<QFileDialog*>(watched)) {
        ++FileDialogs;
        // A queued call lets reject run after the dialog has started its own loop, not inside its
        // Show event.
        QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
      }
    }
    // Events are never swallowed; the filter only watches.
    return QObject::eventFilter(watched, event);
  }
};

// A template that uses every placeholder, with the detail table between its start and end markers;
// "[report time]" is written in lower case, and the expected texts show it is still replaced.
const char* const kReportTemplate =
    "<h1>[ItemName]</h1>\n"
    "<p>[report time]|[ServiceType]|[Host]|[Interval]</p>\n"
    "<p>[MonitoringStart]|[ElapsedTime]|[LastTaken]|[AvgTaken]|[MinTaken]|[MaxTaken]|[MonitoringTimes]|"
    "[FailedTimes]|[FailureRate]</p>\n"
    "[DetailTableStart]<table>\n[FailureDetail]</table>[DetailTableEnd]\n"
    "<p>end</p>";

}  // namespace

class HistoryTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TempDataFolder> folder_;

 private slots:
  void initTestCase() { SetRegionalFormats({"%d.%m.%Y", "%H:%M:%S", '.'}); }
  void init() { folder_ = std::make_unique<TempDataFolder>(); }
  void cleanup() { folder_.reset(); }

  // The scripted server reads the request up to its blank line, then alternates 200 and 500
  // replies, so the item logs OK and Error in turn. With an interval of 1 second, waiting for 4
  // checks takes a few seconds, with a limit of 30.
  void historyOfARunningItem() {
    std::atomic<int> requests{0};
    ScriptedServer web([&requests](ScriptedConnection& c) {
      std::string line;
      while (c.ReadLine(line, std::chrono::seconds(5)) && !line.empty()) {
      }
      c.Send(requests++ % 2 == 0 ? "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                 : "HTTP/1.1 500 Broken\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      c.Close();
    });
    WriteItemFile({{"site",
                    {"ServiceType=0", "Host=http://127.0.0.1:" + std::to_string(web.Port()) + "/", "Interval=1",
                     "RunOnStartUp=1"}}});
    TfrmMain w;
    TbaseMonitorItem* item = ItemNamed(w, "site");
    QVERIFY(WaitUntil([&] { return item->GetStatistics().CheckCount >= 4; }, 30000));

    TfrmHistory h(*item, &w);
    h.LoadLog("site");
    size_t lines = 0, failures = 0;
    for (const std::string& line : SplitLines(ReadFileText(GetLogFileName("site")))) {
      if (line.empty()) continue;
      // Failures are counted as lines that begin with "Error".
      if (line.rfind("Error", 0) == 0) ++failures;
      ++lines;
    }
    const size_t count = h.Records->Count();
    QVERIFY(count >= 4);
    // The running item may have logged one more line since the window read the file.
    QVERIFY(lines == count || lines == count + 1);
    size_t failed = 0;
    for (size_t i = 0; i < count; ++i) failed += h.Records->StatusAt(i) == StatusError;
    // The window saw at least one failure and no more than the file holds.
    QVERIFY(failed >= 1 && failed <= failures);
    QCOMPARE(Statistic(h, kChecksRow), QString::number(count));
    QCOMPARE(Statistic(h, kFailuresRow), QString::number(failed));
    // The period defaults to the first and last record loaded.
    QCOMPARE(h.PeriodStart(), h.Records->TimeAt(0));
    QCOMPARE(h.PeriodEnd(), h.Records->TimeAt(count - 1));

    QAbstractItemModel* row = h.VSTItemList->model();
    QCOMPARE(row->rowCount(), 1);
    QCOMPARE(row->index(0, 0).data().toString(), QStringLiteral("site"));
    QCOMPARE(row->index(0, 1).data().toString(), QStringLiteral("HTTP"));
    // The single row shows name, type and interval; the interval of 1 appears as "1 sec.".
    QCOMPARE(row->index(0, 3).data().toString(), QStringLiteral("1 sec."));

    // The main window's history command opens the same window for the selected item.
    w.show();
    SelectItems(w, {"site"});
    size_t shownRecords = 0;
    ModalScript script;
    // Modal widgets other than the history window are ignored.
    script.Then([&](QWidget* dialog) {
      auto* history = qobject_cast<TfrmHistory*>(dialog);
      if (!history) return;
      shownRecords = history->Records->Count();
      ClickLater(history->btnClose);
    });
    w.tbReport->trigger();
    QVERIFY(script.Done());
    // The log keeps growing while the item runs, so the window opened later holds at least as many
    // records.
    QVERIFY(shownRecords >= h.Records->Count());
  }

  void periodsFilterTheRecords_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<QString>("checks");
    QTest::addColumn<QString>("failures");
    // Bounds are inclusive: 11:00 to 12:00 takes 2 records with 1 failure, and a single instant
    // takes 1. A reversed or empty period replays nothing and leaves both statistics empty.
    QTest::newRow("whole log") << At(15, 10) << At(16, 11) << "4" << "2";
    QTest::newRow("inner hours") << At(15, 11) << At(15, 12) << "2" << "1";
    QTest::newRow("one instant") << At(15, 12) << At(15, 12) << "1" << "0";
    QTest::newRow("start after end") << At(15, 12) << At(15, 11) << "" << "";
    QTest::newRow("before the log") << At(1, 0) << At(2, 0) << "" << "";
  }
  void periodsFilterTheRecords() {
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(QString, checks);
    QFETCH(QString, failures);
    WriteLogFile("web", FourResults());
    auto item = WebItem("web");
    TfrmHistory h(*item);
    h.LoadLog("web");
    QCOMPARE(Statistic(h, kChecksRow), QStringLiteral("4"));
    QCOMPARE(h.PeriodStart(), At(15, 10));
    QCOMPARE(h.PeriodEnd(), At(16, 11));
    h.SetPeriod(start, end);
    h.btnRefreshClick();
    QCOMPARE(Statistic(h, kChecksRow), checks);
    QCOMPARE(Statistic(h, kFailuresRow), failures);
  }

  void reportFillsTheTemplate_data() {
    QTest::addColumn<bool>("failureDetail");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<QString>("expected");
    // The item's name is escaped, and the "[Host]" inside it is not expanded, so values put into
    // the template are not searched for placeholders again.
    const QString head =
        "<h1>&lt;b&gt;&quot;A&amp;B&quot;&lt;/b&gt; [Host]</h1>\n"
        "<p>%1|HTTP|http://h/?a=1&amp;b=2|60 sec.</p>\n";
    const QString figures = "<p>15.11.2026 10:00:00|1Day(s) 01: 00: 00|50 (ms)|112.50 (ms)|0 (ms)|300 (ms)|4|2|"
                            "50.0000%</p>\n";
    // Only the two failures become rows, and the markup in the description is escaped.
    const QString rows =
        "<tr bgcolor=\"#FFFFFF\">\r\n<td bgcolor=\"#FFFFFF\">15.11.2026 11:00:00</td>\r\n"
        "<td bgcolor=\"#FFFFFF\"><font color=red>Error</font></td>\r\n<td bgcolor=\"#FFFFFF\">0 (ms)</td>\r\n"
        "<td bgcolor=\"#FFFFFF\">refused</td>\r\n</tr>\r\n"
        "<tr bgcolor=\"#FFFFFF\">\r\n<td bgcolor=\"#FFFFFF\">16.11.2026 11:00:00</td>\r\n"
        "<td bgcolor=\"#FFFFFF\"><font color=red>Error</font></td>\r\n<td bgcolor=\"#FFFFFF\">50 (ms)</td>\r\n"
        "<td bgcolor=\"#FFFFFF\">&lt;script&gt;alert(1)&lt;/script&gt; [ItemName]</td>\r\n</tr>\r\n";
    const QString period = "15.11.2026 10:00:00 - 16.11.2026 11:00:00";
    QTest::newRow("with failure details") << true << At(15, 10) << At(16, 11)
                                          << head.arg(period) + figures + "<table>\n" + rows + "</table>\n<p>end</p>";
    QTest::newRow("without failure details")
        << false << At(15, 10) << At(16, 11) << head.arg(period) + figures + "\n<p>end</p>";
    // With no record in the period, the start and end show as dates only. The monitoring start is
    // a zero TDateTime, rendered as 30.12.1899, and the minimum shows 999999 with zero checks.
    QTest::newRow("period without records")
        << true << At(1, 0) << At(2, 0)
        << head.arg("01.11.2026 - 02.11.2026") +
               "<p>30.12.1899|00: 00: 00|0 (ms)|0.00 (ms)|999999 (ms)|0 (ms)|0|0|0.0000%</p>\n<table>\n</table>\n"
               "<p>end</p>";
  }
  void reportFillsTheTemplate() {
    QFETCH(bool, failureDetail);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(QString, expected);
    // The FailureDetail option decides whether the detail table is filled or removed from the
    // start marker to the end marker.
    OptionStore().WriteBool(Opt::Report, "FailureDetail", failureDetail);
    const std::string templatePath = folder_->Root() + "/report.html";
    WriteFileText(templatePath, kReportTemplate);
    auto item = WebItem("<b>\"A&B\"</b> [Host]");
    WriteLogFile(item->Name, FourResults());
    TfrmHistory h(*item);
    h.ReportTemplatePath = QString::fromStdString(templatePath);
    h.LoadLog(item->Name);
    h.SetPeriod(start, end);

    TbaseMonitorItem replayed;
    // ReplayRange fills the fresh item with the statistics of the period, and ReportText renders
    // the report from them.
    QVERIFY(h.ReplayRange(replayed, start, end));
    QCOMPARE(QString::fromStdString(h.ReportText(replayed)), expected);

    // The save dialog writes the report with CR LF line ends; cancelling writes nothing.
    const QString out = QString::fromStdString(folder_->Root() + "/out.htm");
    ModalScript script;
    // The first save dialog is cancelled with an empty path and writes nothing; the second gives
    // the output path.
    script.Then(AnswerFileDialog(QString())).Then(AnswerFileDialog(out));
    h.btnHtmlReportClick();
    QVERIFY(!QFile::exists(out));
    h.btnHtmlReportClick();
    QVERIFY(script.Done());
    QVERIFY(script.Unexpected.isEmpty());
    // The saved file has CR LF line ends and one final CR LF.
    QCOMPARE(ReadFileText(out.toStdString()), NormaliseLineBreaks(expected.toStdString()) + "\r\n");
  }

  void shippedTemplateCarriesEveryPlaceholder() {
    const std::string shipped = ReadFileText(HALVORIX_REPORT_TEMPLATE);
    for (const char* placeholder :
         {"[Report Time]", "[ItemName]", "[ServiceType]", "[Host]", "[Interval]", "[MonitoringStart]",
          "[ElapsedTime]", "[LastTaken]", "[AvgTaken]", "[MinTaken]", "[MaxTaken]", "[MonitoringTimes]",
          "[FailedTimes]", "[FailureRate]", "[FailureDetail]", "[DetailTableStart]", "[DetailTableEnd]"})
      QVERIFY2(shipped.find(placeholder) != std::string::npos, placeholder);
    TReportItem item{"web", 1, "https://example.test/", 30, At(15, 10), At(16, 11)};
    std::deque<TstatusInfo> history;
    // Descriptions containing '[' are left out, so any '[' left in the report can only come from
    // an unreplaced template placeholder.
    for (const TstatusInfo& r : FourResults())
      if (r.Description.find('[') == std::string::npos) history.push_back(r);
    for (bool detail : {true, false}) {
      const std::string report = BuildReportText(shipped, item, TItemStatistics{}, history, detail);
      QVERIFY(report.find('[') == std::string::npos);
      // The shipped template's "Failure details" text appears only when details are requested.
      QCOMPARE(report.find("Failure details") != std::string::npos, detail);
    }
  }

  void reportHidesTheDatabasePassword() {
    const std::string templatePath = folder_->Root() + "/report.html";
    // The template holds only the host, so the report is exactly the host as shown.
    WriteFileText(templatePath, "[Host]");
    auto item = WebItem("db");
    item->ServiceType = 7;
    item->Host = "Driver=SQLite3;Database=/srv/x.db;Pwd=s3cret";
    WriteLogFile("db", FourResults());
    TfrmHistory h(*item);
    h.ReportTemplatePath = QString::fromStdString(templatePath);
    h.LoadLog("db");
    TbaseMonitorItem replayed;
    const std::string report = h.ReportText(replayed);
    // The password part of the connection string is left out, while the database part stays.
    QVERIFY2(report.find("s3cret") == std::string::npos, report.c_str());
    QVERIFY(report.find("Database=/srv/x.db") != std::string::npos);
  }

  void missingTemplateIsReported() {
    WriteLogFile("web", FourResults());
    auto item = WebItem("web");
    TfrmHistory h(*item);
    h.ReportTemplatePath = QString::fromStdString(folder_->Root() + "/nowhere/report.html");
    h.LoadLog("web");
    ModalScript script;
    script.AnswerBox(QMessageBox::Ok);
    h.btnHtmlReportClick();
    QVERIFY(script.Done());
    // The box for a missing template names the path that was tried.
    QVERIFY(script.BoxTexts.value(0).contains(QStringLiteral("/nowhere/report.html")));
  }

  void clearingEmptiesTheLog() {
    WriteLogFile("web", FourResults());
    auto item = WebItem("web");
    TfrmHistory h(*item);
    h.LoadLog("web");
    ModalScript script;
    // The first clear is refused with No and changes nothing; the second, answered Yes, empties
    // the records and the file but keeps the file itself.
    script.AnswerBox(QMessageBox::No).AnswerBox(QMessageBox::Yes);
    h.btnClearLogClick();
    QCOMPARE(h.Records->Count(), size_t(4));
    QVERIFY(!ReadFileText(GetLogFileName("web")).empty());
    h.btnClearLogClick();
    QVERIFY(script.Done());
    QCOMPARE(script.BoxTexts.value(0), QStringLiteral("Delete all logs of web, are you sure?"));
    QVERIFY(h.Records->Empty());
    QVERIFY(QFile::exists(QString::fromStdString(GetLogFileName("web"))));
    QVERIFY(ReadFileText(GetLogFileName("web")).empty());
    QVERIFY(h.StatusPanel);
    QCOMPARE(Statistic(h, kChecksRow), QString());
  }

  void recordsReadBackAsWritten() {
    // Descriptions in runs, alternating, and cycling through more distinct
    // ones than the reader remembers: each result must come back unchanged.
    const std::vector<std::string> texts = {"HTTP/1.1 200 OK", "refused", "", "a longer description than fits inline",
                                            "e", "f"};
    std::vector<TstatusInfo> results;
    const auto add = [&](size_t text) {
      const int n = static_cast<int>(results.size());
      // Odd text indexes are failures; each record lies one minute after the last, and its time
      // taken is its index times 37.
      results.push_back(Result(At(1, 0, n), text % 2 ? StatusError : StatusOK, static_cast<uint32_t>(n * 37),
                               texts[text]));
    };
    for (int i = 0; i < 5; ++i) add(0);
    for (int i = 0; i < 6; ++i) add(i % 2);
    for (int round = 0; round < 3; ++round)
      for (size_t t = 0; t < texts.size(); ++t) add(t);
    // The last pass visits the texts in reverse order.
    for (size_t t = texts.size(); t-- > 0;) add(t);
    // Enough distinct text to fill more than one storage block, with one
    // description larger than a block in between.
    const auto addText = [&](std::string text) {
      results.push_back(Result(At(2, 0), StatusOK, 1, std::move(text)));
    };
    for (int i = 0; i < 3000; ++i) addText(std::to_string(i) + std::string(500, 'x'));
    // 3 << 19 is 1572864 characters in a single description.
    addText(std::string(3 << 19, 'y'));
    for (int i = 0; i < 3; ++i) addText(std::to_string(i) + std::string(500, 'z'));
    WriteLogFile("web", results);
    auto item = WebItem("web");
    TfrmHistory h(*item);
    h.LoadLog("web");
    QCOMPARE(h.Records->Count(), results.size());
    for (size_t i = 0; i < results.size(); ++i) {
      const TstatusInfo r = h.Records->At(i);
      QCOMPARE(r.Time, results[i].Time);
      QCOMPARE(h.Records->TimeAt(i), results[i].Time);
      QCOMPARE(r.Status, results[i].Status);
      QCOMPARE(h.Records->StatusAt(i), results[i].Status);
      QCOMPARE(r.TimeTaken, results[i].TimeTaken);
      QCOMPARE(r.Description, results[i].Description);
    }
  }

  void unreadableLinesAreSkippedWithAWarning() {
    const std::vector<TstatusInfo> results = FourResults();
    WriteFileText(GetLogFileName("web"), FormatLogLine(results[0]) + "\r\ngarbage\r\n" + FormatLogLine(results[1]) +
                                             "   \nOK -- not a time -- 5 -- x\r\n" + FormatLogLine(results[2]) +
                                             FormatLogLine(results[3]).substr(0, FormatLogLine(results[3]).size() - 2));
    auto item = WebItem("web");
    TfrmHistory h(*item);
    h.LoadLog("web");
    QCOMPARE(h.Records->Count(), size_t(4));
    QCOMPARE(h.Records->At(3).Description, results[3].Description);
    QCOMPARE(h.Records->SkippedLines, size_t(2));
    QCOMPARE(h.Records->FirstSkippedLine, size_t(3));

    ModalScript script;
    script.AnswerBox(QMessageBox::Ok);
    h.show();
    // The warning about skipped lines is raised when the window is shown and names the count and
    // the first skipped line.
    QVERIFY(WaitUntil([&] { return script.Done(); }));
    QVERIFY2(script.BoxTexts.value(0).startsWith(QStringLiteral("2 line(s) of the log file")),
             qPrintable(script.BoxTexts.value(0)));
    QVERIFY(script.BoxTexts.value(0).endsWith(QStringLiteral("the first is line 3.")));

    // A log without a single readable record opens on the panel's own caption.
    WriteFileText(GetLogFileName("empty"), "\r\n\r\n");
    TfrmHistory empty(*item);
    empty.LoadLog("empty");
    QVERIFY(!empty.StatusPanel);
    QCOMPARE(empty.Records->SkippedLines, size_t(0));
    QVERIFY(!empty.PanelChartCaption->isHidden());
  }

  // 50000 records one second apart, every seventh a failure.
  void longReplayKeepsTheProgramServedAndCanBeCancelled() {
    std::string text;
    for (int i = 0; i < 50000; ++i)
      text += FormatLogLine(Result(At(1, 0) + i / 86400.0, i % 7 ? StatusOK : StatusError, 20, "HTTP/1.1 200 OK"));
    WriteFileText(GetLogFileName("busy"), text);
    auto item = WebItem("busy");
    TfrmHistory h(*item);
    // The long delay keeps the progress dialog from appearing during the load, so the ticks alone
    // show that events kept being served.
    h.ProgressDelayMs = 60000;
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // A zero-interval timer fires only when the event loop runs, so any tick proves the load let
    // the event loop run.
    ticker.start(0);
    h.LoadLog("busy");
    ticker.stop();
    QVERIFY(ticks > 0);
    QCOMPARE(Statistic(h, kChecksRow), QStringLiteral("50000"));

    ReplayWatcher watcher;
    // With no delay the progress dialog appears at once and the watcher cancels it, so the
    // cancelled refresh leaves the statistics empty.
    h.ProgressDelayMs = 0;
    h.btnRefreshClick();
    QCOMPARE(watcher.ProgressShown, 1);
    QCOMPARE(Statistic(h, kChecksRow), QString());
    h.btnHtmlReportClick();
    QCOMPARE(watcher.ProgressShown, 2);
    // The report's replay is cancelled as well, so no save dialog is ever opened.
    QCOMPARE(watcher.FileDialogs, 0);
  }
};

static RegisterTestClass<HistoryTest> registration("HistoryTest");
#include "HistoryTest.moc"
