#pragma once

#include <QWidget>
#include <vector>

#include "ResultSource.h"

class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QLogValueAxis;
class QScrollBar;
class QValueAxis;

// The bar chart of time taken: one bar per result at x = i + 0.5, green and
// labelled with the check's time, or red and labelled "Error"; logarithmic
// left axis; ten positions in view, with a scroll bar to move back.
class TStatusChart : public QWidget {
  Q_OBJECT
 public:
  explicit TStatusChart(QWidget* parent = nullptr);

  void Fill(TSharedResults results);

  // The bottom axis range in bar positions (bar i sits at i + 0.5).
  double AxisMinimum() const { return axisMin_; }
  double AxisMaximum() const { return axisMax_; }
  int BarCount() const { return results_ ? static_cast<int>(results_->Count()) : 0; }
  // Made when asked: only the bars in view carry a label, so a long history
  // costs no text per bar.
  QString BarLabel(int i) const;
  bool BarIsError(int i) const { return results_->StatusAt(static_cast<size_t>(i)) != StatusOK; }
  QScrollBar* ScrollBar() const { return scrollBar_; }
  QChart* Chart() const { return chart_; }

  static const QColor BarColor;

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  void SetAxisRange(double min, double max);
  void ScrollTo(int position);
  void LayoutMarks();
  void UpdateBarWidth();
  double BarValue(int i) const;

  QChart* chart_;
  QChartView* view_;
  QBarSeries* series_;
  QBarSet* bars_;
  QValueAxis* axisX_;
  QLogValueAxis* axisY_;
  QScrollBar* scrollBar_;
  double axisMin_ = -9, axisMax_ = 1;
  TSharedResults results_;
  int firstInSet_ = 0;  // the bar that is the set's bar 0
  std::vector<QGraphicsSimpleTextItem*> marks_;
};
