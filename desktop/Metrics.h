#pragma once

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>
#include <cmath>

// Widths given for an 8-point Tahoma (13-pixel lines), grown with the
// widget's actual font so that texts fit where that font is not installed.
inline int ScaledWidth(const QWidget* widget, int pixels) {
  const double scale = std::max(1.0, widget->fontMetrics().height() / 13.0);
  return static_cast<int>(std::lround(pixels * scale));
}
