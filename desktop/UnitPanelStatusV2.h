#pragma once

#include <QWidget>
#include <deque>
#include <string>

#include "UnitBaseMonitorItem.h"

class QLabel;
class QSplitter;
class QTabWidget;
class TStatisticListVST;
class TDetailInfoListVST;
class TStatusChart;

// One item's status: title, statistics, a chart of its recent checks and
// the lists of all recent results and of the failures among them. Keeps
// only copies of what it was last given.
class TStatusPanelV2 : public QWidget {
  Q_OBJECT
 public:
  explicit TStatusPanelV2(QWidget* parent = nullptr);

  void SetItemName(const std::string& name);
  void ShowStatistics(const TItemStatistics& stats);
  void ShowHistory(const std::deque<TstatusInfo>& history);

  QLabel* TitleBar;
  QTabWidget* ChartPages;
  QTabWidget* StatPages;
  QSplitter* Splitter;
  TStatisticListVST* StatisticList;
  TStatusChart* Chart;
  TDetailInfoListVST* DetailList;
  TDetailInfoListVST* FailureList;
};
