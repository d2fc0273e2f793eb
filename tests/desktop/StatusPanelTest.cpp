/*
 * Tests the status panel's statistics list, history chart, detail list and failure list, plus the
 * sorting and copying of the detail and statistics lists. Result builds one check result at a
 * given second of one fixed minute, and Results(n) builds n OK results whose time taken is 10 plus
 * their index, so a bar's height shows which result it came from. BarsDrawn and SelectedBars read
 * the first bar set of the chart's first series. initTestCase fixes the regional formats so that
 * every expected string below is stable, and cleanupTestCase reloads the real ones afterwards.
 * Each test builds its own panel or list.
 */
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include "DesktopTestKit.h"
#include "ItemText.h"
#include "StatusChart.h"
#include "StatusLists.h"
#include "UnitPanelStatusV2.h"

namespace {

TstatusInfo Result(int second, uint8_t status, uint32_t ms, const std::string& description = "d") {
  return TstatusInfo{EncodeDateTime({2024, 1, 2, 3, 4, second, 0}), status, ms, description};
}

// Result i has second i and time taken 10 + i, so 12 results carry the times 10 to 21 in order.
std::deque<TstatusInfo> Results(int count) {
  std::deque<TstatusInfo> h;
  for (int i = 0; i < count; ++i) h.push_back(Result(i, StatusOK, 10 + static_cast<uint32_t>(i)));
  return h;
}

// Reads TimeTaken row by row in the model's current order, so a sort shows up as a reordered
// sequence.
std::vector<uint32_t> ShownTimes(const TDetailInfoListVST& list) {
  std::vector<uint32_t> times;
  for (int row = 0; row < list.Model()->rowCount(); ++row) times.push_back(list.Model()->ResultAt(row).TimeTaken);
  return times;
}

QBarSet* DrawnSet(const TStatusChart& chart) {
  return qobject_cast<QBarSeries*>(chart.Chart()->series().front())->barSets().front();
}

std::vector<double> BarsDrawn(const TStatusChart& chart) {
  std::vector<double> values;
  QBarSet* set = DrawnSet(chart);
  for (int k = 0; k < set->count(); ++k) values.push_back(set->at(k));
  return values;
}

// Sorted so the comparison does not depend on the order in which the chart selected the bars.
QList<int> SelectedBars(const TStatusChart& chart) {
  QList<int> bars = DrawnSet(chart)->selectedBars();
  std::sort(bars.begin(), bars.end());
  return bars;
}

}  // namespace

class StatusPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // ISO date, 24-hour time and a comma decimal separator; the expected "2,33 (ms)" and
    // "33,3333%" depend on the comma.
    TRegionalFormats f;
    f.ShortDate = "%Y-%m-%d";
    f.LongTime = "%H:%M:%S";
    f.DecimalSeparator = ',';
    SetRegionalFormats(f);
  }
  void cleanupTestCase() { ReloadRegionalFormats(); }

  void itemThatNeverRanShowsNothing() {
    TStatusPanelV2 panel;
    panel.ShowStatistics(TItemStatistics{});
    panel.ShowHistory({});
    // Even with no data the list keeps all 9 rows and their labels; only the values are empty.
    QCOMPARE(panel.StatisticList->Model()->rowCount(), 9);
    for (int row = 0; row < 9; ++row) QCOMPARE(panel.StatisticList->Model()->Value(row), QString());
    QCOMPARE(panel.StatisticList->Model()->Label(8), QStringLiteral("Failure Rate:"));
    QCOMPARE(panel.DetailList->Model()->rowCount(), 0);
    QCOMPARE(panel.Chart->BarCount(), 0);
    QCOMPARE(panel.TitleBar->text(), QString());
    panel.SetItemName("Web");
    // The title gets two leading spaces and a label prefix, and it stays empty until a name is
    // set.
    QCOMPARE(panel.TitleBar->text(), QStringLiteral("  Monitor Item Name: Web"));
    QCOMPARE(panel.ChartPages->tabText(0), QStringLiteral("Chart"));
    QCOMPARE(panel.ChartPages->currentIndex(), 0);
  }

  void statisticsFormats() {
    TItemStatistics s;
    s.StartTime = EncodeDateTime({2024, 1, 2, 3, 4, 5, 0});
    s.RunningTime = 1.5;
    s.LastTimeTaken = 12;
    s.AvgTimeTaken = 7.0 / 3.0;
    s.MinTimeTaken = 3;
    s.MaxTimeTaken = 40;
    s.CheckCount = 3;
    s.FailCount = 1;
    s.FailRate = 100.0 / 3.0;
    TStatusPanelV2 panel;
    panel.ShowStatistics(s);
    const TStatisticListModel* m = panel.StatisticList->Model();
    QCOMPARE(m->Value(0), QStringLiteral("2024-01-02 03:04:05"));
    // A running time of 1.5 days is split into 1 whole day plus 0.5 × 24 = 12 hours; note the
    // space after each colon.
    QCOMPARE(m->Value(1), QStringLiteral("1Day(s) 12: 00: 00"));
    QCOMPARE(m->Value(2), QStringLiteral("12 (ms)"));
    // 7/3 shows two decimals (2,33), while the failure rate 100/3 below shows four (33,3333%).
    QCOMPARE(m->Value(3), QStringLiteral("2,33 (ms)"));
    QCOMPARE(m->Value(4), QStringLiteral("3 (ms)"));
    QCOMPARE(m->Value(5), QStringLiteral("40 (ms)"));
    QCOMPARE(m->Value(6), QStringLiteral("3"));
    QCOMPARE(m->Value(7), QStringLiteral("1"));
    QCOMPARE(m->Value(8), QStringLiteral("33,3333%"));
    // Below one day the "Day(s)" prefix is left out, so 5/24 of a day is only "05: 00: 00".
    QCOMPARE(FormatRunningTime(5.0 / 24.0), QStringLiteral("05: 00: 00"));
    QCOMPARE(FormatRunningTime(2 + (3 * 3600 + 15 * 60 + 20) / 86400.0),
             QStringLiteral("2Day(s) 03: 15: 20"));
  }

  // The expected numbers fit one rule: the view spans 10 positions, and when scrolled to the
  // newest end its minimum is count − 9. With 5 bars that gives −4..6 and nothing to scroll; with
  // 12 bars it gives 3..13, a scroll bar maximum of 3, and a value of 3.
  void chartKeepsTenPositionsInView() {
    TStatusPanelV2 panel;
    panel.resize(700, 260);
    panel.show();
    TStatusChart* chart = panel.Chart;

    panel.ShowHistory(Results(5));
    QCOMPARE(chart->BarCount(), 5);
    QCOMPARE(chart->AxisMinimum(), -4.0);
    QCOMPARE(chart->AxisMaximum(), 6.0);
    QVERIFY(!chart->ScrollBar()->isEnabled());

    panel.ShowHistory(Results(12));
    QCOMPARE(chart->AxisMinimum(), 3.0);
    QCOMPARE(chart->AxisMaximum(), 13.0);
    QVERIFY(chart->ScrollBar()->isEnabled());
    QCOMPARE(chart->ScrollBar()->maximum(), 3);
    QCOMPARE(chart->ScrollBar()->value(), 3);
    chart->ScrollBar()->setValue(0);
    QCOMPARE(chart->AxisMinimum(), 0.0);
    QCOMPARE(chart->AxisMaximum(), 10.0);
    // Scrolled to 0 the view shows results 0 to 9, whose times are 10 to 19.
    QCOMPARE(BarsDrawn(*chart), (std::vector<double>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));

    // The chart draws only the bars in view, and the failures among them red.
    std::deque<TstatusInfo> h = Results(12);
    // ShowHistory returns to the newest end, so value 3 draws results 3 to 11 (times 13 to 21).
    // The failing result 5 is the third bar drawn, which is selected bar 2.
    h[5].Status = StatusError;
    panel.ShowHistory(h);
    QCOMPARE(BarsDrawn(*chart), (std::vector<double>{13, 14, 15, 16, 17, 18, 19, 20, 21}));
    QCOMPARE(SelectedBars(*chart), QList<int>{2});
    // At value 1 the drawn bars start at result 1 (time 11), and the failing result 5 moves to bar
    // index 4.
    chart->ScrollBar()->setValue(1);
    QCOMPARE(BarsDrawn(*chart).front(), 11.0);
    QCOMPARE(SelectedBars(*chart), QList<int>{4});
  }

  void failuresAreRedAndListedTwice() {
    std::deque<TstatusInfo> h = {Result(1, StatusOK, 5), Result(2, StatusError, 900, "Connection refused"),
                                 Result(3, StatusOK, 7)};
    TStatusPanelV2 panel;
    panel.ShowHistory(h);
    // An OK bar is labelled with its time alone, and a failed bar with its status text instead.
    QCOMPARE(panel.Chart->BarLabel(0), QStringLiteral("03:04:01"));
    QCOMPARE(panel.Chart->BarLabel(1), QStringLiteral("Error"));
    QVERIFY(panel.Chart->BarIsError(1) && !panel.Chart->BarIsError(0));
    QCOMPARE(panel.DetailList->Model()->rowCount(), 3);
    // Every result goes into the detail list; only the failed one goes into the failure list.
    QCOMPARE(panel.FailureList->Model()->rowCount(), 1);
    QCOMPARE(panel.FailureList->Model()->ResultAt(0).Description, std::string("Connection refused"));
    const QModelIndex status = panel.DetailList->Model()->index(1, TDetailInfoModel::ColStatus);
    QCOMPARE(status.data().toString(), QStringLiteral("Error"));
    QCOMPARE(status.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // Status text is coloured red for a failure and green (0, 155, 0) for OK.
    QCOMPARE(panel.DetailList->Model()->index(0, TDetailInfoModel::ColStatus).data(Qt::ForegroundRole).value<QColor>(),
             QColor(0, 155, 0));
    // The newest result is focused and selected after each filling.
    QCOMPARE(panel.DetailList->currentIndex().row(), 2);
    // Exactly one row is selected, namely the focused newest row.
    QCOMPARE(panel.DetailList->selectionModel()->selectedRows().size(), 1);
  }

  void detailSortingAndCopy() {
    std::deque<TstatusInfo> h = {Result(1, StatusError, 50, "a"), Result(2, StatusOK, 900, "b"),
                                 Result(3, StatusOK, 7, "c")};
    TDetailInfoListVST list;
    list.Fill(std::make_shared<THistoryResults>(h), TDetailInfoListVST::TFilter::All);
    // Without a sort, rows follow the history order.
    QCOMPARE(ShownTimes(list), (std::vector<uint32_t>{50, 900, 7}));
    auto click = [&](int column) { emit list.horizontalHeader()->sectionClicked(column); };
    click(TDetailInfoModel::ColTime);
    // The first click on the time column gives newest first (seconds 3, 2, 1); a second click
    // reverses it.
    QCOMPARE(ShownTimes(list), (std::vector<uint32_t>{7, 900, 50}));
    click(TDetailInfoModel::ColTime);
    QCOMPARE(ShownTimes(list), (std::vector<uint32_t>{50, 900, 7}));
    click(TDetailInfoModel::ColTimeTaken);
    QCOMPARE(ShownTimes(list), (std::vector<uint32_t>{900, 50, 7}));
    // A click on the description column does not move the sort indicator off time taken, and the
    // expected order is simply the time-taken order reversed.
    click(TDetailInfoModel::ColDescription);
    QCOMPARE(ShownTimes(list), (std::vector<uint32_t>{7, 50, 900}));
    QCOMPARE(list.horizontalHeader()->sortIndicatorSection(), int(TDetailInfoModel::ColTimeTaken));
    click(TDetailInfoModel::ColStatus);
    // Sorting by status puts both OK rows before the Error row.
    QCOMPARE(ShownTimes(list), (std::vector<uint32_t>{900, 7, 50}));
    // A new filling keeps the order.
    h.push_back(Result(4, StatusError, 1));
    list.Fill(std::make_shared<THistoryResults>(h), TDetailInfoListVST::TFilter::All);
    QCOMPARE(ShownTimes(list), (std::vector<uint32_t>{900, 7, 50, 1}));

    // Rows 0 and 2 hold the times 900 and 50. The copy writes one line per selected row in view
    // order, made of time, status, time taken and description separated by spaces, each line
    // ending in CRLF.
    list.selectionModel()->clearSelection();
    for (int row : {0, 2})
      list.selectionModel()->select(list.Model()->index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.CopyAction()->trigger();
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("2024-01-02 03:04:02 OK 900 b\r\n2024-01-02 03:04:01 Error 50 a\r\n"));

    TStatisticListVST stats;
    TItemStatistics s;
    s.StartTime = 1;
    s.CheckCount = 4;
    stats.Fill(s);
    stats.selectAll();
    stats.CopySelection();
    const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    // Nine statistic lines, each ending in CRLF, split into 10 pieces, the last of them empty;
    // piece 6 is the check count row.
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines[6], QStringLiteral("Monitoring Times: 4"));
  }
};

static RegisterTestClass<StatusPanelTest> registration("StatusPanelTest");
#include "StatusPanelTest.moc"
