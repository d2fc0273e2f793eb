/*
 * Draws a bar chart of each result's time taken with Qt Charts, keeping only the bars in view in
 * the bar set. Fill takes a results source, sizes the log axis to the tallest bar and shows the
 * newest bars. The scroll bar and the mouse wheel then move the window through ScrollTo, and every
 * move goes through SetAxisRange, which refills the set, selects the error bars and rebuilds the
 * labels. Bar width and the rotated labels are recomputed whenever the plot area changes.
 */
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
// Target bar width in pixels; UpdateBarWidth turns it into the fraction of a slot that QBarSeries
// takes.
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
  // Selection serves only to colour error bars red; SetAxisRange selects them.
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
  // Stays disabled until Fill has at least ten results. Steps of 1 move one bar per click.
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

  // The plot area is known only after layout and changes on resize, so bar width and label
  // positions are redone then.
  connect(chart_, &QChart::plotAreaChanged, this, [this] {
    UpdateBarWidth();
    LayoutMarks();
  });
  SetAxisRange(axisMin_, axisMax_);
}

QString TStatusChart::BarLabel(int i) const {
  return BarIsError(i) ? QStringLiteral("Error") : ToQ(TimeToStr(results_->TimeAt(static_cast<size_t>(i))));
}

double TStatusChart::BarValue(int i) const {
  // Times below 1 ms, including 0, are raised to the floor, since a log axis cannot plot them.
  return std::max<double>(results_->TimeTakenAt(static_cast<size_t>(i)), kAxisFloor);
}

void TStatusChart::Fill(TSharedResults results) {
  // A null source is replaced by an empty one, so results_ is never null afterwards.
  results_ = results ? std::move(results) : std::make_shared<THistoryResults>(std::deque<TstatusInfo>{});
  const int n = BarCount();
  double highest = kAxisFloor;
  for (int i = 0; i < n; ++i) highest = std::max(highest, BarValue(i));
  // A decade of room above the tallest bar for its label.
  axisY_->setRange(kAxisFloor, std::pow(10.0, std::ceil(std::log10(highest * 10.0))));

  // The window ends one position past the last bar. Example: 25 results give the range 16..26,
  // with bars 16 to 24 and one empty slot at the right.
  const double max = n + 1;
  SetAxisRange(max - kBarsInView, max);
  if (n >= kBarsInView) {
    // The scroll bar's new value n - 9 maps through ScrollTo to the same range as set above, so
    // its signal is blocked to avoid refilling the set twice.
    const QSignalBlocker block(scrollBar_);
    scrollBar_->setEnabled(true);
    scrollBar_->setRange(0, n - (kBarsInView - 1));
    scrollBar_->setValue(scrollBar_->maximum());
  } else {
    // Fewer than ten bars all fit; the range then starts below 0, leaving empty slots at the left
    // (3 bars give -6..4).
    const QSignalBlocker block(scrollBar_);
    scrollBar_->setRange(0, 0);
    scrollBar_->setEnabled(false);
  }
}

void TStatusChart::ScrollTo(int position) { SetAxisRange(position, position + kBarsInView); }

void TStatusChart::SetAxisRange(double min, double max) {
  axisMin_ = min;
  axisMax_ = max;
  // The set holds only the bars in view, the first of them as its bar 0:
  // a long history would otherwise cost the chart a bar object per result.
  // Bar i sits at i + 0.5, and the series draws the set's bar k centred on k.
  const int first = std::max(0, static_cast<int>(std::ceil(min - 0.5)));
  // Bars whose centre i + 0.5 lies in the range. Example: 16..26 gives first = ceil(15.5) = 16 and
  // last = floor(25.5) = 25, clamped to bar 24.
  const int last = std::min(BarCount() - 1, static_cast<int>(std::floor(max - 0.5)));
  firstInSet_ = first;
  QList<qreal> values;
  QList<int> errorBars;
  for (int i = first; i <= last; ++i) {
    // selectBars takes indices within the set, not bar numbers.
    if (BarIsError(i)) errorBars.append(i - first);
    values.append(BarValue(i));
  }
  bars_->remove(0, bars_->count());
  bars_->append(values);
  bars_->deselectAllBars();
  bars_->selectBars(errorBars);
  // Shifts the axis by first, so set bar k, drawn at k, lines up. Example: 16..26 with first 16
  // gives -0.5..9.5, and bar 16 is centred on 0.
  axisX_->setRange(min - 0.5 - first, max - 0.5 - first);
  UpdateBarWidth();
  LayoutMarks();
}

void TStatusChart::UpdateBarWidth() {
  const qreal slot = chart_->plotArea().width() / kBarsInView;
  // Example: a 300-pixel plot has 30-pixel slots, so the width is 12/30 = 0.4. It is capped at a
  // full slot, and skipped while the plot has no width.
  if (slot > 0) series_->setBarWidth(std::min<qreal>(1.0, kBarPixels / slot));
}

void TStatusChart::LayoutMarks() {
  // Marks are rebuilt from scratch on every call.
  for (QGraphicsSimpleTextItem* mark : marks_) delete mark;
  marks_.clear();
  const QRectF area = chart_->plotArea();
  if (area.isEmpty()) return;
  QFont font = chart_->font();
  // One point below the chart font, but never under 6 points.
  font.setPointSizeF(std::max(6.0, font.pointSizeF() - 1));
  // The marks label the bars in view, which are the bars of the set.
  for (int k = 0; k < bars_->count(); ++k) {
    const int i = firstInSet_ + k;
    const QPointF top = chart_->mapToPosition(QPointF(k, BarValue(i)), series_);
    auto* mark = new QGraphicsSimpleTextItem(BarLabel(i), chart_);
    mark->setFont(font);
    mark->setBrush(BarIsError(i) ? QColor(Qt::red) : QColor(60, 60, 60));
    // Upright text, read from the bottom up, so that neighbouring labels never overlap.
    mark->setRotation(-90);
    const QRectF box = mark->boundingRect();
    // After the -90° turn, the box's height runs across, so subtracting half of it centres the
    // text on the bar. The text rises from 3 pixels above the bar top, but sits no higher than its
    // own length below the plot top.
    mark->setPos(top.x() - box.height() / 2, std::max(area.top() + box.width(), top.y() - 3));
    marks_.push_back(mark);
  }
}

void TStatusChart::wheelEvent(QWheelEvent* event) {
  if (scrollBar_->isEnabled()) {
    // One notch moves one bar, rolling away goes back to older bars, and the new value reaches
    // ScrollTo through the signal.
    scrollBar_->setValue(scrollBar_->value() + (event->angleDelta().y() > 0 ? -1 : 1));
    event->accept();
    return;
  }
  // With scrolling off, the event goes to the base class, which passes it on to the parent.
  QWidget::wheelEvent(event);
}
