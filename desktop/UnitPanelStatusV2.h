#pragma once

#include <QWidget>
#include <deque>
#include <string>

#include "ResultSource.h"

class QLabel;
class QSplitter;
class QTabWidget;
class TStatisticListVST;
class TDetailInfoListVST;
class TStatusChart;

// One item's status: title, statistics, a chart of its recent checks and
// the lists of all recent results and of the failures among them. Keeps
// what it was last given; the chart and both lists share one history.
class TStatusPanelV2 : public QWidget {
  Q_OBJECT
 public:
  explicit TStatusPanelV2(QWidget* parent = nullptr);

  void SetItemName(const std::string& name);
  void ShowStatistics(const TItemStatistics& stats);
  // Takes the history over: pass a copy, or move a history not needed any more.
  void ShowHistory(std::deque<TstatusInfo> history);
  void ShowResults(TSharedResults results);

  QLabel* TitleBar;
  QTabWidget* ChartPages;
  QTabWidget* StatPages;
  QSplitter* Splitter;
  TStatisticListVST* StatisticList;
  TStatusChart* Chart;
  TDetailInfoListVST* DetailList;
  TDetailInfoListVST* FailureList;
};
