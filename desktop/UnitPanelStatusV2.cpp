/*
 * Builds the status panel of one item: a bold title bar above a horizontal splitter, with the
 * statistics list on the left and the chart, the all-results list and the failures list as tabs on
 * the right. SetItemName and ShowStatistics each refresh one part. ShowHistory wraps a plain
 * history in shared results and passes it to ShowResults, which gives the same results object to
 * both lists and the chart.
 */
#include "UnitPanelStatusV2.h"

#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ItemText.h"
#include "Metrics.h"
#include "StatusChart.h"
#include "StatusLists.h"

TStatusPanelV2::TStatusPanelV2(QWidget* parent) : QWidget(parent) {
  TitleBar = new QLabel(this);
  TitleBar->setFixedHeight(25);
  TitleBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont bold = TitleBar->font();
  bold.setBold(true);
  TitleBar->setFont(bold);

  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setHandleWidth(6);
  Splitter->setChildrenCollapsible(false);

  StatPages = new QTabWidget(Splitter);
  StatisticList = new TStatisticListVST;
  StatPages->addTab(StatisticList, QStringLiteral("Monitoring Statistic"));

  ChartPages = new QTabWidget(Splitter);
  Chart = new TStatusChart;
  DetailList = new TDetailInfoListVST;
  FailureList = new TDetailInfoListVST;
  ChartPages->addTab(Chart, QStringLiteral("Chart"));
  ChartPages->addTab(DetailList, QStringLiteral("Details"));
  ChartPages->addTab(FailureList, QStringLiteral("Failure Details"));
  ChartPages->setCurrentIndex(0);

  Splitter->addWidget(StatPages);
  Splitter->addWidget(ChartPages);
  // Only the right side stretches, so the statistics pane keeps its width when the window grows.
  Splitter->setStretchFactor(0, 0);
  Splitter->setStretchFactor(1, 1);
  Splitter->setSizes({ScaledWidth(this, 280), 520});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(TitleBar);
  layout->addWidget(Splitter, 1);

  // Starts the statistics list from default statistics before any item is shown.
  StatisticList->Fill(TItemStatistics{});
}

void TStatusPanelV2::SetItemName(const std::string& name) {
  TitleBar->setText(QStringLiteral("  Monitor Item Name: ") + ToQ(name));
}

void TStatusPanelV2::ShowStatistics(const TItemStatistics& stats) { StatisticList->Fill(stats); }

void TStatusPanelV2::ShowHistory(std::deque<TstatusInfo> history) {
  ShowResults(std::make_shared<THistoryResults>(std::move(history)));
}

void TStatusPanelV2::ShowResults(TSharedResults results) {
  // Both lists must be filled before the chart, because the chart takes the shared pointer by move
  // and leaves results empty after it.
  DetailList->Fill(results, TDetailInfoListVST::TFilter::All);
  FailureList->Fill(results, TDetailInfoListVST::TFilter::ErrorsOnly);
  Chart->Fill(std::move(results));
}
