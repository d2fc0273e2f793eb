/*
 * Draws the program's icons with QPainter. Each icon is a function that draws on a 24-unit square,
 * and Paint renders it at five pixel sizes into one QIcon. Small helpers draw the shared parts (a
 * shaded disc, white strokes, a glyph) and larger ones draw whole pictures. The Images functions
 * pick an icon by index; an index with no case gives an empty QIcon.
 */
#include "Images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {

using DrawFn = std::function<void(QPainter&)>;

// Draws on a 24-unit square canvas at the sizes a view may ask for.
QIcon Paint(const DrawFn& draw) {
  QIcon icon;
  for (int size : {16, 17, 24, 32, 48}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale maps the 24-unit canvas onto the pixmap: at 16 pixels one unit is 0.667 pixels, at
    // 48 it is 2.
    p.scale(size / 24.0, size / 24.0);
    draw(p);
    // The painter is ended before the pixmap is handed to the icon, so all drawing has reached it.
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

// QColor::darker with 140 gives the colour at 100/140 of its brightness.
QColor Shade(const QColor& c, int factor) { return c.darker(factor); }

// A filled disc with a soft top light.
void Disc(QPainter& p, const QColor& c, qreal inset = 2) {
  // The inset sets the disc's size: inset 2 gives a 20-unit disc at (2,2), inset 4 a 16-unit one.
  QRectF r(inset, inset, 24 - 2 * inset, 24 - 2 * inset);
  // The light sits 3 units left of and 4 above the centre: with inset 2 it is at (9,8), with
  // radius 15.
  QRadialGradient g(r.center().x() - 3, r.center().y() - 4, r.width() * 0.75);
  g.setColorAt(0, c.lighter(140));
  g.setColorAt(1, c);
  p.setPen(QPen(Shade(c, 140), 1.2));
  p.setBrush(g);
  p.drawEllipse(r);
}

// Round caps and joins soften the stroke ends; the empty brush leaves later paths as outlines.
void WhitePen(QPainter& p, qreal width) {
  QPen pen(Qt::white, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
}

void Plus(QPainter& p) {
  WhitePen(p, 3);
  p.drawLine(QPointF(12, 7), QPointF(12, 17));
  p.drawLine(QPointF(7, 12), QPointF(17, 12));
}

// a and b are the corners of a square centred on 12: the defaults give an 8-unit cross, 9 and 15 a
// 6-unit one.
void Cross(QPainter& p, qreal a = 8, qreal b = 16) {
  WhitePen(p, 2.8);
  p.drawLine(QPointF(a, a), QPointF(b, b));
  p.drawLine(QPointF(b, a), QPointF(a, b));
}

void Check(QPainter& p) {
  WhitePen(p, 2.8);
  QPainterPath path;
  path.moveTo(7, 12.5);
  path.lineTo(10.5, 16);
  path.lineTo(17, 8.5);
  p.drawPath(path);
}

void Glyph(QPainter& p, const QString& text, qreal pointSize) {
  // Bold text centred in the whole 24-unit square; if the named font is missing, QFont's fallback
  // is used.
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setBold(true);
  f.setPointSizeF(pointSize);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, text);
}

const QColor kGreen(40, 160, 60), kRed(210, 50, 45), kBlue(45, 110, 200), kAmber(235, 160, 30), kGrey(130, 135, 140);

// save and restore confine the 45-degree turn about the centre to the pencil, so the line beneath
// it is drawn level.
void Pencil(QPainter& p) {
  p.save();
  p.translate(12, 12);
  p.rotate(45);
  p.setPen(QPen(QColor(120, 80, 20), 1));
  p.setBrush(QColor(250, 190, 60));
  p.drawRect(QRectF(-3, -10, 6, 14));
  p.setBrush(QColor(240, 120, 120));
  p.drawRect(QRectF(-3, -11.5, 6, 2.5));
  QPainterPath tip;
  tip.moveTo(-3, 4);
  tip.lineTo(3, 4);
  tip.lineTo(0, 9.5);
  tip.closeSubpath();
  p.setBrush(QColor(240, 220, 180));
  p.drawPath(tip);
  p.restore();
  p.setPen(QPen(QColor(60, 60, 60), 1.4));
  p.drawLine(QPointF(3, 21.5), QPointF(13, 21.5));
}

void Report(QPainter& p) {
  p.setPen(QPen(QColor(90, 100, 110), 1.2));
  p.setBrush(QColor(250, 250, 245));
  p.drawRoundedRect(QRectF(4, 2, 16, 20), 1.5, 1.5);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  // The three bars all end at y 19 (13+6, 9+10, 15+4), standing on a common base.
  p.drawRect(QRectF(7, 13, 2.5, 6));
  p.setBrush(kGreen);
  p.drawRect(QRectF(10.8, 9, 2.5, 10));
  p.setBrush(kRed);
  p.drawRect(QRectF(14.6, 15, 2.5, 4));
  p.setPen(QPen(QColor(150, 150, 150), 1));
  p.drawLine(QPointF(7, 5.5), QPointF(17, 5.5));
}

void Gear(QPainter& p) {
  p.save();
  p.translate(12, 12);
  p.setPen(QPen(QColor(70, 75, 85), 1));
  p.setBrush(QColor(150, 155, 165));
  // Eight teeth, one every 45 degrees, each reaching from 11 to 5 units from the centre, so the
  // 7.5-unit body covers their inner ends.
  for (int i = 0; i < 8; ++i) {
    p.save();
    p.rotate(i * 45.0);
    p.drawRoundedRect(QRectF(-2.2, -11, 4.4, 6), 1, 1);
    p.restore();
  }
  p.drawEllipse(QPointF(0, 0), 7.5, 7.5);
  p.setBrush(QColor(245, 245, 245));
  p.drawEllipse(QPointF(0, 0), 3, 3);
  p.restore();
}

void Globe(QPainter& p) {
  Disc(p, kBlue, 2.5);
  QPen pen(QColor(255, 255, 255, 200), 1.1);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The disc spans 2.5 to 21.5, so the two centre lines run from edge to edge; the ellipse is the
  // narrow meridian.
  p.drawEllipse(QRectF(8, 2.5, 8, 19));
  p.drawLine(QPointF(12, 2.5), QPointF(12, 21.5));
  p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
  p.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
  p.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
}

void Folder(QPainter& p) {
  p.setPen(QPen(QColor(170, 120, 20), 1));
  p.setBrush(QColor(240, 195, 80));
  QPainterPath back;
  back.moveTo(2.5, 6);
  back.lineTo(9, 6);
  back.lineTo(11, 8);
  back.lineTo(21.5, 8);
  back.lineTo(21.5, 19.5);
  back.lineTo(2.5, 19.5);
  back.closeSubpath();
  p.drawPath(back);
  p.setBrush(QColor(252, 215, 110));
  p.drawRect(QRectF(2.5, 10, 19, 9.5));
}

void Monitor(QPainter& p) {
  p.setPen(QPen(QColor(40, 50, 70), 1.2));
  p.setBrush(QColor(30, 45, 70));
  p.drawRoundedRect(QRectF(1.5, 3, 21, 15), 2, 2);
  p.setBrush(QColor(90, 100, 115));
  p.drawRect(QRectF(9, 18, 6, 2.5));
  p.drawRoundedRect(QRectF(6, 20.5, 12, 2), 1, 1);
  QPen pulse(QColor(90, 230, 110), 1.8);
  pulse.setJoinStyle(Qt::RoundJoin);
  p.setPen(pulse);
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(3.5, 11);
  path.lineTo(8, 11);
  path.lineTo(10, 6.5);
  path.lineTo(13, 15);
  path.lineTo(15, 11);
  path.lineTo(20.5, 11);
  p.drawPath(path);
}

}  // namespace

namespace Images {

QIcon ToolBar(int index) {
  // Cases 1, 2, 3, 4, 6, 8, 9 and 10 have icons; 0, 5, 7 and any other index give an empty QIcon.
  switch (index) {
    case 1: return Paint(Pencil);
    case 2:
      return Paint([](QPainter& p) {
        Disc(p, kGreen);
        Plus(p);
      });
    case 3:
      return Paint([](QPainter& p) {
        Disc(p, kRed);
        Cross(p);
      });
    case 4:
      return Paint([](QPainter& p) {
        Disc(p, kBlue);
        Glyph(p, QStringLiteral("?"), 11);
      });
    case 6: return Paint(Report);
    case 8:
      return Paint([](QPainter& p) {
        Disc(p, kGreen);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(9.5, 7), QPointF(17.5, 12), QPointF(9.5, 17)}));
      });
    case 9:
      return Paint([](QPainter& p) {
        Disc(p, kRed);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(8, 8, 8, 8), 1, 1);
      });
    case 10: return Paint(Gear);
    default: return {};
  }
}

QIcon Tree(int index) {
  switch (index) {
    case 0: return Paint(Globe);
    case 1: return Paint(Folder);
    default: return {};
  }
}

QIcon Status(int index) {
  // Status discs use insets 4 and 3, smaller than the toolbar's 2; any index other than 1 to 4
  // gives an empty QIcon.
  switch (index) {
    case 1: return Paint([](QPainter& p) { Disc(p, kGreen, 4); });
    case 2:
      return Paint([](QPainter& p) {
        Disc(p, kRed, 3);
        Cross(p, 9, 15);
      });
    case 3:
      return Paint([](QPainter& p) {
        Disc(p, kAmber, 3);
        WhitePen(p, 2.6);
        p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
        p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
      });
    case 4:
      return Paint([](QPainter& p) {
        p.setPen(QPen(Shade(kGrey, 140), 1.2));
        p.setBrush(kGrey);
        p.drawRoundedRect(QRectF(5, 5, 14, 14), 2.5, 2.5);
      });
    default: return {};
  }
}

QIcon ConnectionOnline() {
  return Paint([](QPainter& p) {
    // Inset 1.5 makes the connection discs the largest of all the discs.
    Disc(p, kGreen, 1.5);
    Check(p);
  });
}

QIcon ConnectionOffline() {
  return Paint([](QPainter& p) {
    Disc(p, kRed, 1.5);
    Cross(p);
  });
}

QIcon ConnectionUnknown() {
  return Paint([](QPainter& p) {
    Disc(p, kBlue, 1.5);
    Glyph(p, QStringLiteral("i"), 11);
  });
}

QIcon Application() { return Paint(Monitor); }

}  // namespace Images
