#include "StatusChart.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QLogValueAxis>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ItemText.h"

const QColor TStatusChart::BarColor(0, 155, 0);

namespace {

constexpr int kBarsInView = 10;
constexpr double kBarPixels = 12;
// The log axis cannot show 0; shorter checks are drawn at its floor.
constexpr double kAxisFloor = 1;

}  // namespace

TStatusChart::TStatusChart(QWidget* parent) : QWidget(parent) {
  chart_ = new QChart;
  chart_->legend()->hide();
  chart_->setBackgroundRoundness(0);
  chart_->setMargins(QMargins(4, 4, 4, 10));
  chart_->setAnimationOptions(QChart::NoAnimation);

  bars_ = new QBarSet(QStringLiteral("Time Taken"));
  bars_->setColor(BarColor);
  bars_->setBorderColor(Qt::transparent);
  bars_->setSelectedColor(Qt::red);
  series_ = new QBarSeries;
  series_->append(bars_);
  chart_->addSeries(series_);

  axisX_ = new QValueAxis;
  axisX_->setLabelsVisible(false);
  axisX_->setGridLineVisible(false);
  axisX_->setTickCount(2);
  axisY_ = new QLogValueAxis;
  axisY_->setBase(10);
  axisY_->setLabelFormat(QStringLiteral("%g"));
  axisY_->setRange(kAxisFloor, 1000);
  chart_->addAxis(axisX_, Qt::AlignBottom);
  chart_->addAxis(axisY_, Qt::AlignLeft);
  series_->attachAxis(axisX_);
  series_->attachAxis(axisY_);

  view_ = new QChartView(chart_, this);
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setRubberBand(QChartView::NoRubberBand);
  view_->setFrameShape(QFrame::NoFrame);

  scrollBar_ = new QScrollBar(Qt::Horizontal, this);
  scrollBar_->setEnabled(false);
  scrollBar_->setSingleStep(1);
  scrollBar_->setPageStep(1);
  scrollBar_->setRange(0, 0);
  connect(scrollBar_, &QScrollBar::valueChanged, this, &TStatusChart::ScrollTo);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_);
  layout->addWidget(scrollBar_);

  connect(chart_, &QChart::plotAreaChanged, this, [this] {
    UpdateBarWidth();
    LayoutMarks();
  });
  SetAxisRange(axisMin_, axisMax_);
}

QString TStatusChart::BarLabel(int i) const {
  const TstatusInfo& r = Result(i);
  return r.Status != StatusOK ? QStringLiteral("Error") : ToQ(TimeToStr(r.Time));
}

double TStatusChart::BarValue(const TstatusInfo& r) { return std::max<double>(r.TimeTaken, kAxisFloor); }

void TStatusChart::Fill(TSharedHistory history) {
  history_ = history ? std::move(history) : std::make_shared<const std::deque<TstatusInfo>>();
  QList<qreal> values;
  QList<int> errorBars;
  values.reserve(BarCount());
  double highest = kAxisFloor;
  for (const TstatusInfo& r : *history_) {
    if (r.Status != StatusOK) errorBars.append(static_cast<int>(values.size()));
    values.append(BarValue(r));
    highest = std::max(highest, values.back());
  }
  bars_->remove(0, bars_->count());
  bars_->append(values);
  bars_->deselectAllBars();
  bars_->selectBars(errorBars);
  // A decade of room above the tallest bar for its label.
  axisY_->setRange(kAxisFloor, std::pow(10.0, std::ceil(std::log10(highest * 10.0))));

  const int n = BarCount();
  const double max = n + 1;
  SetAxisRange(max - kBarsInView, max);
  if (n >= kBarsInView) {
    const QSignalBlocker block(scrollBar_);
    scrollBar_->setEnabled(true);
    scrollBar_->setRange(0, n - (kBarsInView - 1));
    scrollBar_->setValue(scrollBar_->maximum());
  } else {
    const QSignalBlocker block(scrollBar_);
    scrollBar_->setRange(0, 0);
    scrollBar_->setEnabled(false);
  }
}

void TStatusChart::ScrollTo(int position) { SetAxisRange(position, position + kBarsInView); }

void TStatusChart::SetAxisRange(double min, double max) {
  axisMin_ = min;
  axisMax_ = max;
  // The series draws bar i centred on i; the bars sit at i + 0.5.
  axisX_->setRange(min - 0.5, max - 0.5);
  UpdateBarWidth();
  LayoutMarks();
}

void TStatusChart::UpdateBarWidth() {
  const qreal slot = chart_->plotArea().width() / kBarsInView;
  if (slot > 0) series_->setBarWidth(std::min<qreal>(1.0, kBarPixels / slot));
}

void TStatusChart::LayoutMarks() {
  for (QGraphicsSimpleTextItem* mark : marks_) delete mark;
  marks_.clear();
  const QRectF area = chart_->plotArea();
  if (area.isEmpty()) return;
  QFont font = chart_->font();
  font.setPointSizeF(std::max(6.0, font.pointSizeF() - 1));
  const int first = std::max(0, static_cast<int>(std::ceil(axisMin_ - 0.5)));
  const int last = std::min(BarCount() - 1, static_cast<int>(std::floor(axisMax_ - 0.5)));
  for (int i = first; i <= last; ++i) {
    const QPointF top = chart_->mapToPosition(QPointF(i, BarValue(Result(i))), series_);
    auto* mark = new QGraphicsSimpleTextItem(BarLabel(i), chart_);
    mark->setFont(font);
    mark->setBrush(BarIsError(i) ? QColor(Qt::red) : QColor(60, 60, 60));
    // Upright text, read from the bottom up, so that neighbouring labels never overlap.
    mark->setRotation(-90);
    const QRectF box = mark->boundingRect();
    mark->setPos(top.x() - box.height() / 2, std::max(area.top() + box.width(), top.y() - 3));
    marks_.push_back(mark);
  }
}

void TStatusChart::wheelEvent(QWheelEvent* event) {
  if (scrollBar_->isEnabled()) {
    scrollBar_->setValue(scrollBar_->value() + (event->angleDelta().y() > 0 ? -1 : 1));
    event->accept();
    return;
  }
  QWidget::wheelEvent(event);
}
