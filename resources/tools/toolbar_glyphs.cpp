// The toolbar pictures, drawn with a few shapes each: sheets, folders,
// arrows, lenses, diagram axes and curves, table cells. Dark outlines with
// flat fills of a small palette, as today's desktop icon themes draw them;
// lines lie on half pixels so that the 16-pixel strip stays sharp.
#include "toolbar_glyphs.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <initializer_list>

namespace glyphs {
namespace {

const QColor kInk(0x2e, 0x34, 0x36);
const QColor kBlue(0x2f, 0x6f, 0xc0);
const QColor kSky(0xb4, 0xd0, 0xf2);
const QColor kGreen(0x2f, 0x95, 0x44);
const QColor kRed(0xcc, 0x33, 0x2b);
const QColor kOrange(0xe0, 0x84, 0x1a);
const QColor kYellow(0xf4, 0xc4, 0x30);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kGrey(0x88, 0x8e, 0x94);
const QColor kLight(0xc8, 0xcc, 0xd0);

QPen Pen(const QColor& c, double w = 1) {
  QPen q(c, w);
  q.setCapStyle(Qt::FlatCap);
  q.setJoinStyle(Qt::MiterJoin);
  return q;
}

void Line(QPainter& p, const QColor& c, double x0, double y0, double x1, double y1, double w = 1) {
  p.setPen(Pen(c, w));
  p.drawLine(QPointF(x0, y0), QPointF(x1, y1));
}

void Poly(QPainter& p, const QColor& c, std::initializer_list<QPointF> pts, double w = 1) {
  QPen q = Pen(c, w);
  q.setCapStyle(Qt::RoundCap);
  q.setJoinStyle(Qt::RoundJoin);
  p.setPen(q);
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF(QList<QPointF>(pts)));
}

void Shape(QPainter& p, const QColor& edge, const QBrush& fill, std::initializer_list<QPointF> pts) {
  p.setPen(edge.isValid() ? Pen(edge) : QPen(Qt::NoPen));
  p.setBrush(fill);
  p.drawPolygon(QPolygonF(QList<QPointF>(pts)));
}

void Box(QPainter& p, const QRectF& r, const QColor& edge, const QBrush& fill) {
  p.setPen(edge.isValid() ? Pen(edge) : QPen(Qt::NoPen));
  p.setBrush(fill);
  p.drawRect(r);
}

void Oval(QPainter& p, const QPointF& c, double rx, double ry, const QColor& edge, const QBrush& fill, double w = 1) {
  p.setPen(edge.isValid() ? Pen(edge, w) : QPen(Qt::NoPen));
  p.setBrush(fill);
  p.drawEllipse(c, rx, ry);
}

// A filled arrow head with its tip at `tip`, pointing along `deg`
// (0 right, 90 down).
void Head(QPainter& p, const QColor& c, QPointF tip, double deg, double len = 3.5, double half = 2.5) {
  const double a = deg * M_PI / 180, ux = std::cos(a), uy = std::sin(a);
  const QPointF base(tip.x() - ux * len, tip.y() - uy * len);
  Shape(p, QColor(), c, {tip, base + QPointF(-uy * half, ux * half), base + QPointF(uy * half, -ux * half)});
}

void Arrow(QPainter& p, const QColor& c, QPointF from, QPointF to, double w = 1.5) {
  const double deg = std::atan2(to.y() - from.y(), to.x() - from.x()) * 180 / M_PI;
  const double a = deg * M_PI / 180;
  Line(p, c, from.x(), from.y(), to.x() - std::cos(a) * 2.5, to.y() - std::sin(a) * 2.5, w);
  Head(p, c, to, deg);
}

// A sheet of paper with a folded corner.
void Sheet(QPainter& p, double x, double y, double w, double h, const QColor& fill = kPaper) {
  const double f = 3;
  Shape(p, kInk, fill, {{x, y}, {x + w - f, y}, {x + w, y + f}, {x + w, y + h}, {x, y + h}});
  Poly(p, kInk, {{x + w - f, y}, {x + w - f, y + f}, {x + w, y + f}});
}

// Text lines on a sheet.
void Lines(QPainter& p, double x, double y, double w, int n, double step = 2) {
  for (int i = 0; i < n; ++i) Line(p, kGrey, x, y + i * step, x + (i == n - 1 ? w * 0.6 : w), y + i * step);
}

// A round badge in a corner: plus, minus or cross in white.
enum Mark { PLUS, MINUS, CROSS };
void Badge(QPainter& p, Mark m, const QColor& c, double cx = 11.5, double cy = 10.5, double r = 3.5) {
  Oval(p, {cx, cy}, r, r, QColor(), c);
  const double s = r * 0.55;
  if (m == CROSS) {
    Line(p, kPaper, cx - s, cy - s, cx + s, cy + s, 1.3);
    Line(p, kPaper, cx - s, cy + s, cx + s, cy - s, 1.3);
    return;
  }
  Line(p, kPaper, cx - s - 0.3, cy, cx + s + 0.3, cy, 1.4);
  if (m == PLUS) Line(p, kPaper, cx, cy - s - 0.3, cx, cy + s + 0.3, 1.4);
}

// A magnifying glass with its lens centred at (cx, cy).
void Lens(QPainter& p, double cx, double cy, double r, Mark m, bool mark = true) {
  Line(p, kInk, cx + r * 0.7, cy + r * 0.7, cx + r * 0.7 + 4, cy + r * 0.7 + 4, 2.2);
  Oval(p, {cx, cy}, r, r, kInk, QColor(0xe6, 0xf0, 0xfb), 1.2);
  if (!mark) return;
  const double s = r * 0.55;
  Line(p, kBlue, cx - s, cy, cx + s, cy, 1.3);
  if (m == PLUS) Line(p, kBlue, cx, cy - s, cx, cy + s, 1.3);
}

// Diagram axes: the y axis up the left side and the x axis along the bottom.
void Axes(QPainter& p, double x0 = 2.5, double y0 = 1.5, double x1 = 14.5, double y1 = 13.5) {
  Poly(p, kInk, {{x0, y0}, {x0, y1}, {x1, y1}});
}

// A sine curve of `cycles` periods between x0 and x1 around the line ym.
void Wave(QPainter& p, const QColor& c, double x0, double x1, double ym, double amp, double cycles = 1,
          double w = 1.4) {
  QPainterPath path;
  const int n = 24;
  for (int i = 0; i <= n; ++i) {
    const double t = double(i) / n;
    const QPointF q(x0 + (x1 - x0) * t, ym - amp * std::sin(t * cycles * 2 * M_PI));
    if (i == 0) path.moveTo(q);
    else path.lineTo(q);
  }
  QPen q = Pen(c, w);
  q.setCapStyle(Qt::RoundCap);
  q.setJoinStyle(Qt::RoundJoin);
  p.setPen(q);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// A curved arrow for undo (to the left) or redo (to the right).
void Turn(QPainter& p, bool left, const QColor& c, double dy = 0) {
  QPainterPath path;
  if (left) {
    path.moveTo(13.5, 12 + dy);
    path.cubicTo(14.5, 6 + dy, 9, 3.5 + dy, 4.5, 6.5 + dy);
  } else {
    path.moveTo(2.5, 12 + dy);
    path.cubicTo(1.5, 6 + dy, 7, 3.5 + dy, 11.5, 6.5 + dy);
  }
  QPen q = Pen(c, 1.8);
  q.setCapStyle(Qt::RoundCap);
  p.setPen(q);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  if (left) Head(p, c, {2, 8.2 + dy}, 150, 4.2, 3);
  else Head(p, c, {14, 8.2 + dy}, 30, 4.2, 3);
}

// A table cell grid of 2 x 2 cells: thin dotted lines, then the given parts
// bold (bits: 1 top, 2 bottom, 4 left, 8 right, 16 inner horizontal,
// 32 inner vertical).
void Borders(QPainter& p, int bold) {
  const double l = 2.5, t = 1.5, r = 13.5, b = 12.5, mx = 8, my = 7;
  QPen dots = Pen(kGrey);
  dots.setDashPattern({1, 1});
  p.setPen(dots);
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(l, t, r - l, b - t));
  p.drawLine(QPointF(mx, t), QPointF(mx, b));
  p.drawLine(QPointF(l, my), QPointF(r, my));
  const double w = 1.6;
  if (bold & 1) Line(p, kInk, l - 0.5, t, r + 0.5, t, w);
  if (bold & 2) Line(p, kInk, l - 0.5, b, r + 0.5, b, w);
  if (bold & 4) Line(p, kInk, l, t - 0.5, l, b + 0.5, w);
  if (bold & 8) Line(p, kInk, r, t - 0.5, r, b + 0.5, w);
  if (bold & 16) Line(p, kInk, l, my, r, my, w);
  if (bold & 32) Line(p, kInk, mx, t, mx, b, w);
}

// Text lines placed in a cell: column 0 left, 1 centre, 2 right; row 0
// top, 1 middle, 2 bottom.
void Aligned(QPainter& p, int col, int row, bool cell = true) {
  if (cell) Box(p, QRectF(1.5, 1.5, 13, 12), kGrey, kPaper);
  const double widths[3] = {7, 5, 7};
  const double y0 = row == 0 ? 4 : row == 1 ? 6 : 8;
  for (int i = 0; i < 3; ++i) {
    const double w = widths[i], y = y0 + i * 2 + 0.5;
    const double x = col == 0 ? 3 : col == 1 ? 8 - std::floor(w / 2) : 13 - w;
    Line(p, kInk, x, y, x + w, y, 1);
  }
}

// Paragraph alignment without a cell (the format bar's buttons): lines of
// full and short width set left, centred or right.
void Paragraph(QPainter& p, int col) {
  const double widths[5] = {12, 8, 12, 8, 12};
  for (int i = 0; i < 5; ++i) {
    const double w = widths[i], y = 1.5 + i * 3;
    const double x = col == 0 ? 2 : col == 1 ? 8 - w / 2 : 14 - w;
    Line(p, kInk, x, y, x + w, y, 1);
  }
}

// Two or three overlapping squares, from the back (lower left) to the
// front (upper right); the front one coloured when `frontHighlighted`,
// else the back one.
void Stack(QPainter& p, bool frontHighlighted, int layers) {
  const QColor on = kBlue, off = kLight;
  for (int i = 0; i < layers; ++i) {
    const double d = i * 2.5;
    const bool hi = frontHighlighted ? i == layers - 1 : i == 0;
    Box(p, QRectF(1.5 + d, 5.5 - d + (layers == 3 ? 2 : 0), 7, 7), kInk, hi ? on : off);
  }
}

// A letter drawn in the bold sans face of the pictures.
void Letter(QPainter& p, const QString& s, const QRectF& r, bool bold, bool italic, const QColor& c, int px = 12) {
  QFont f("DejaVu Sans");
  f.setPixelSize(px);
  f.setBold(bold);
  f.setItalic(italic);
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, s);
}

// Double-headed range arrows on an axis: horizontal or vertical, pointing
// out (increase) or in (reduce).
void Range(QPainter& p, bool horizontal, bool out) {
  auto at = [&](double a, double b) { return horizontal ? QPointF(a, b) : QPointF(b, a); };
  // The axis with ticks.
  if (horizontal) {
    Line(p, kInk, 1, 12.5, 15, 12.5);
    for (double x : {2.5, 8.0, 13.5}) Line(p, kInk, x, 12.5, x, 14.5);
  } else {
    Line(p, kInk, 2.5, 0.5, 2.5, 14.5);
    for (double y : {1.5, 7.5, 13.5}) Line(p, kInk, 0.5, y, 2.5, y);
  }
  const double mid = horizontal ? 6.5 : 9;
  if (out) {
    Arrow(p, kGreen, at(8, mid), at(14.5, mid));
    Arrow(p, kGreen, at(8, mid), at(1.5, mid));
  } else {
    Arrow(p, kOrange, at(1.5, mid), at(7.2, mid));
    Arrow(p, kOrange, at(14.5, mid), at(8.8, mid));
  }
}

}  // namespace

bool Draw(QPainter& p, int id) {
  p.setRenderHint(QPainter::Antialiasing);
  switch (id) {
    // ---- the main bar
    case 57600:  // new document
      Sheet(p, 2.5, 0.5, 10, 13);
      Badge(p, PLUS, kGreen, 11.5, 10.5);
      return true;
    case 57601:  // open
      Shape(p, kInk, QColor(0xd9, 0x9a, 0x2b), {{1.5, 2.5}, {6, 2.5}, {7.5, 4}, {13.5, 4}, {13.5, 12.5}, {1.5, 12.5}});
      Shape(p, kInk, kYellow, {{3.5, 6.5}, {15.5, 6.5}, {13.5, 12.5}, {1.5, 12.5}});
      return true;
    case 57603:  // save
      Box(p, QRectF(1.5, 1.5, 13, 12), kInk, kBlue);
      Box(p, QRectF(4, 1.5, 8, 4.5), kInk, kPaper);
      Box(p, QRectF(9.5, 2.5, 1.5, 2.5), QColor(), kInk);
      Box(p, QRectF(3.5, 8.5, 9, 5), kInk, kSky);
      return true;
    case 57607:  // print
      Sheet(p, 4.5, 0.5, 7, 6);
      Box(p, QRectF(1.5, 5.5, 13, 6), kInk, kLight);
      Box(p, QRectF(4.5, 9.5, 7, 5), kInk, kPaper);
      Lines(p, 6, 11.5, 4, 2);
      Oval(p, {12.5, 7.5}, 0.8, 0.8, QColor(), kGreen);
      return true;
    case 57609:  // print preview
      Sheet(p, 1.5, 0.5, 10, 13);
      Lines(p, 3.5, 4, 5, 2);
      Lens(p, 9, 8.5, 3.2, PLUS, false);
      return true;
    case 57635:  // cut
      Line(p, kInk, 4.5, 1, 10, 9.5, 1.4);
      Line(p, kInk, 11.5, 1, 6, 9.5, 1.4);
      Oval(p, {4.5, 11.5}, 2.3, 2.3, kRed, Qt::NoBrush, 1.5);
      Oval(p, {11.5, 11.5}, 2.3, 2.3, kRed, Qt::NoBrush, 1.5);
      return true;
    case 57634:  // copy
      Sheet(p, 1.5, 0.5, 8, 10, kLight);
      Sheet(p, 6.5, 4.5, 8, 10);
      Lines(p, 8, 8.5, 4, 3);
      return true;
    case 57637:  // paste
      Box(p, QRectF(1.5, 2.5, 10, 12), kInk, QColor(0xc8, 0x8a, 0x3c));
      Box(p, QRectF(4.5, 1, 4, 3), kInk, kLight);
      Sheet(p, 6.5, 5.5, 8, 9);
      Lines(p, 8, 9, 4, 3);
      return true;
    case 32817:  // the script command window
      Box(p, QRectF(0.5, 1.5, 15, 12), kInk, QColor(0x30, 0x36, 0x3b));
      Box(p, QRectF(0.5, 1.5, 15, 2.5), kInk, kBlue);
      Poly(p, QColor(0x8a, 0xe2, 0x34), {{3, 6.5}, {5.5, 8.5}, {3, 10.5}}, 1.3);
      Line(p, kPaper, 7, 11, 11.5, 11, 1.3);
      return true;
    case 57643:  // undo
      Turn(p, true, kBlue);
      return true;
    case 32850:  // undo several steps
      Turn(p, true, kBlue, -1.5);
      for (int i = 0; i < 3; ++i) Line(p, kGrey, 7.5 + i * 2.5, 13.5, 8.7 + i * 2.5, 13.5, 1.5);
      return true;
    case 57644:  // redo
      Turn(p, false, kBlue);
      return true;
    case 32851:  // redo several steps
      Turn(p, false, kBlue, -1.5);
      for (int i = 0; i < 3; ++i) Line(p, kGrey, 1.5 + i * 2.5, 13.5, 2.7 + i * 2.5, 13.5, 1.5);
      return true;

    // ---- the diagram bar
    case 32822:  // new diagram
      Box(p, QRectF(0.5, 0.5, 12, 11), kInk, kPaper);
      Poly(p, kBlue, {{2, 9}, {5, 5}, {7.5, 7}, {11, 2.5}}, 1.4);
      Badge(p, PLUS, kGreen, 12, 11, 3.6);
      return true;
    case 32836:  // y axis on the left
    case 32837: {  // y axis on the right
      const bool left = id == 32836;
      Box(p, QRectF(3.5, 1.5, 9, 11), kGrey, kPaper);
      const double x = left ? 3.5 : 12.5, t = left ? -2 : 2;
      Line(p, kBlue, x, 0.5, x, 13.5, 2);
      for (double y : {2.5, 5.5, 8.5, 11.5}) Line(p, kBlue, x, y, x + t, y, 1.2);
      Badge(p, PLUS, kGreen, left ? 11 : 5, 10, 3.2);
      return true;
    }
    case 32853: {  // polar diagram
      Oval(p, {8, 7.5}, 6.5, 6.5, kInk, kPaper);
      Oval(p, {8, 7.5}, 3.3, 3.3, kLight, Qt::NoBrush);
      Line(p, kLight, 1.5, 7.5, 14.5, 7.5);
      Line(p, kLight, 8, 1, 8, 14);
      QPainterPath rose;
      for (int i = 0; i <= 48; ++i) {
        const double a = i * 2 * M_PI / 48, r = 5.5 * std::fabs(std::cos(2 * a));
        const QPointF q(8 + r * std::cos(a), 7.5 + r * std::sin(a));
        if (i == 0) rose.moveTo(q);
        else rose.lineTo(q);
      }
      p.setPen(Pen(kRed, 1.2));
      p.setBrush(Qt::NoBrush);
      p.drawPath(rose);
      return true;
    }
    case 32852:  // waterfall
      for (int i = 3; i >= 0; --i) {
        const double dx = i * 1.8, dy = -i * 2.2;
        QPainterPath path;
        path.moveTo(1 + dx, 13 + dy);
        for (int k = 0; k <= 10; ++k) {
          const double x = 1 + dx + k * 0.9, y = 13 + dy - 4 * std::exp(-std::pow((k - 5 + i * 0.6) / 2.0, 2));
          path.lineTo(x, y);
        }
        path.lineTo(10 + dx, 13 + dy);
        p.setPen(Pen(i == 0 ? kBlue : kInk, 1));
        p.setBrush(kPaper);
        p.drawPath(path);
      }
      return true;
    case 32819:  // 2D diagram
      Axes(p);
      Wave(p, kRed, 3.5, 14, 7.5, 4, 1);
      return true;
    case 32820: {  // 3D diagram: a box of axes with a surface
      Poly(p, kInk, {{1.5, 4.5}, {1.5, 11.5}, {7.5, 14.5}, {14.5, 11.5}});
      Line(p, kInk, 7.5, 14.5, 7.5, 8.5);
      Shape(p, kInk, QColor(0xf0, 0xa0, 0x40), {{2.5, 7}, {8, 4}, {14, 6.5}, {8.5, 10}});
      Line(p, kInk, 5.2, 5.5, 11.2, 8.2);
      Line(p, kInk, 11, 5.2, 5.5, 8.5);
      return true;
    }
    case 32823:  // axes layout
      Box(p, QRectF(4.5, 0.5, 10, 10), kLight, kPaper);
      Line(p, kBlue, 4.5, 0.5, 4.5, 10.5, 1.6);
      Line(p, kBlue, 4.5, 10.5, 14.5, 10.5, 1.6);
      for (double v : {2.5, 5.5, 8.5}) Line(p, kBlue, 2.5, v, 4.5, v);
      for (double v : {7.5, 10.5, 13.5}) Line(p, kBlue, v, 10.5, v, 12.5);
      Line(p, kGrey, 1, 14.5, 15, 14.5);
      Line(p, kGrey, 0.5, 0, 0.5, 15);
      return true;
    case 32824:  // x axis settings
      Line(p, kInk, 0.5, 9.5, 15.5, 9.5, 1.6);
      for (double x : {1.5, 5.5, 9.5, 13.5}) Line(p, kInk, x, 9.5, x, 12.5);
      for (double x : {3.5, 7.5, 11.5}) Line(p, kInk, x, 9.5, x, 11);
      Arrow(p, kBlue, {4, 4.5}, {12.5, 4.5});
      return true;
    case 32827:  // y axis settings
      Line(p, kInk, 5.5, 0.5, 5.5, 14.5, 1.6);
      for (double y : {1.5, 5.5, 9.5, 13.5}) Line(p, kInk, 5.5, y, 2.5, y);
      for (double y : {3.5, 7.5, 11.5}) Line(p, kInk, 5.5, y, 4, y);
      Arrow(p, kBlue, {11, 12}, {11, 2.5});
      return true;
    case 32830:  // z axis settings
      Line(p, kInk, 1.5, 13.5, 13.5, 2.5, 1.6);
      for (int k = 0; k < 4; ++k) {
        const double x = 2.7 + k * 3.4, y = 12.4 - k * 3.1;
        Line(p, kInk, x, y, x - 1.6, y - 1.7);
      }
      Arrow(p, kBlue, {9, 13}, {14, 8.5});
      return true;
    case 32781:  // zoom in
      Lens(p, 6.5, 6, 4.8, PLUS);
      return true;
    case 32782:  // zoom out
      Lens(p, 6.5, 6, 4.8, MINUS);
      return true;
    case 32780: {  // replot
      Wave(p, kLight, 1.5, 14.5, 7.5, 3.5, 1, 1.2);
      QPainterPath arc;
      arc.arcMoveTo(QRectF(3, 2.5, 10, 10), 100);
      arc.arcTo(QRectF(3, 2.5, 10, 10), 100, 270);
      QPen q = Pen(kGreen, 1.8);
      q.setCapStyle(Qt::RoundCap);
      p.setPen(q);
      p.setBrush(Qt::NoBrush);
      p.drawPath(arc);
      Head(p, kGreen, {9.5, 2.7}, 10, 3.8, 2.8);
      return true;
    }

    // ---- the data bar
    case 32840: {  // dataset list
      const QColor c[3] = {kRed, kBlue, kGreen};
      for (int i = 0; i < 3; ++i) {
        const double y = 2.5 + i * 4.5;
        Line(p, c[i], 1, y, 5, y, 2);
        Line(p, kInk, 7, y, 15, y, 1.2);
      }
      return true;
    }
    case 32841:  // 1D and 2D dataset settings
      Axes(p);
      Poly(p, kBlue, {{4, 11}, {7, 6}, {10, 8}, {13.5, 3}}, 1.3);
      for (QPointF q : {QPointF(4, 11), QPointF(7, 6), QPointF(10, 8), QPointF(13.5, 3)})
        Box(p, QRectF(q.x() - 1.3, q.y() - 1.3, 2.6, 2.6), kInk, kYellow);
      return true;
    case 32842: {  // 3D dataset settings: a coloured mesh
      const QColor band[3] = {kBlue, kGreen, kYellow};
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
          const double x = 2 + c * 3.6 + r * 1.2, y = 11.5 - r * 3.2 - c * 0.8;
          Shape(p, kInk, band[(r + c) % 3], {{x, y}, {x + 3.6, y - 0.8}, {x + 4.8, y - 4}, {x + 1.2, y - 3.2}});
        }
      return true;
    }
    case 32833: {  // 3D view angle: a cube and a turning arrow
      Shape(p, kInk, kSky, {{3.5, 6.5}, {9.5, 6.5}, {9.5, 12.5}, {3.5, 12.5}});
      Shape(p, kInk, kPaper, {{3.5, 6.5}, {6, 4}, {12, 4}, {9.5, 6.5}});
      Shape(p, kInk, kLight, {{9.5, 6.5}, {12, 4}, {12, 10}, {9.5, 12.5}});
      QPainterPath arc;
      arc.arcMoveTo(QRectF(1, 0.5, 14, 6), 200);
      arc.arcTo(QRectF(1, 0.5, 14, 6), 200, -150);
      p.setPen(Pen(kOrange, 1.4));
      p.setBrush(Qt::NoBrush);
      p.drawPath(arc);
      Head(p, kOrange, {14.5, 2.7}, 80, 3.2, 2.2);
      return true;
    }
    case 32914:  // insert label
    case 32915:  // delete label
      Shape(p, kInk, kYellow, {{0.5, 4.5}, {9.5, 4.5}, {12.5, 7.5}, {9.5, 10.5}, {0.5, 10.5}});
      Oval(p, {9.3, 7.5}, 1, 1, kInk, kPaper);
      Badge(p, id == 32914 ? PLUS : CROSS, id == 32914 ? kGreen : kRed, 12, 11, 3.4);
      return true;
    case 32916:  // insert line
      Line(p, kInk, 1.5, 12.5, 12, 2, 1.6);
      Oval(p, {1.5, 12.5}, 1.3, 1.3, QColor(), kBlue);
      Oval(p, {12, 2}, 1.3, 1.3, QColor(), kBlue);
      Badge(p, PLUS, kGreen, 11.5, 11, 3.4);
      return true;
    case 32917:  // delete isoline
      Oval(p, {7, 7}, 6, 4.5, kBlue, Qt::NoBrush, 1.3);
      Oval(p, {7, 7}, 3, 2, kBlue, Qt::NoBrush, 1.3);
      Badge(p, CROSS, kRed, 12, 11, 3.4);
      return true;
    case 32918:  // edit y coordinate
      Axes(p);
      Poly(p, kLight, {{3.5, 11}, {8, 7}, {13.5, 9}}, 1.2);
      Line(p, kBlue, 8, 1.5, 8, 11.5, 1.3);
      Head(p, kBlue, {8, 0.8}, -90, 3, 2.2);
      Head(p, kBlue, {8, 12.2}, 90, 3, 2.2);
      Oval(p, {8, 7}, 1.8, 1.8, kInk, kOrange);
      return true;

    // ---- the drawing tools
    case 32898:  // select
      Shape(p, kInk, kPaper, {{4.5, 1.5}, {4.5, 13}, {7.3, 10.3}, {9.3, 14.5}, {11, 13.7}, {9, 9.6}, {12.5, 9.6}});
      return true;
    case 32899: {  // select several
      QPen dash = Pen(kBlue);
      dash.setDashPattern({2, 1});
      p.setPen(dash);
      p.setBrush(QColor(0x2f, 0x6f, 0xc0, 40));
      p.drawRect(QRectF(0.5, 0.5, 10, 8));
      Shape(p, kInk, kPaper,
            {{7.5, 4.5}, {7.5, 14}, {9.8, 11.8}, {11.5, 15}, {12.8, 14.3}, {11.2, 11.2}, {14.2, 11.2}});
      return true;
    }
    case 32900:  // text
      Shape(p, QColor(), kInk, {{2, 1.5}, {14, 1.5}, {14, 4.5}, {12.6, 4.5}, {12, 3.2}, {9.2, 3.2}, {9.2, 12.2},
                                {10.8, 12.2}, {10.8, 13.5}, {5.2, 13.5}, {5.2, 12.2}, {6.8, 12.2}, {6.8, 3.2},
                                {4, 3.2}, {3.4, 4.5}, {2, 4.5}});
      return true;
    case 32901:  // table
      Box(p, QRectF(0.5, 1.5, 15, 12), kInk, kPaper);
      Box(p, QRectF(0.5, 1.5, 15, 3), kInk, kSky);
      Line(p, kInk, 0.5, 7.5, 15.5, 7.5);
      Line(p, kInk, 0.5, 10.5, 15.5, 10.5);
      Line(p, kInk, 5.5, 1.5, 5.5, 13.5);
      Line(p, kInk, 10.5, 1.5, 10.5, 13.5);
      return true;
    case 32902:  // line
      Line(p, kInk, 2, 13, 14, 2, 1.6);
      return true;
    case 32903:  // arrow
      Arrow(p, kInk, {2, 13}, {14.5, 1.5}, 1.6);
      return true;
    case 32904:  // rectangle
      Box(p, QRectF(1.5, 2.5, 13, 10), kInk, Qt::NoBrush);
      return true;
    case 32905:  // filled rectangle
      Box(p, QRectF(1.5, 2.5, 13, 10), kInk, kBlue);
      return true;
    case 32906:  // ellipse
      Oval(p, {8, 7.5}, 6.5, 5, kInk, Qt::NoBrush, 1.2);
      return true;
    case 32907:  // filled ellipse
      Oval(p, {8, 7.5}, 6.5, 5, kInk, kBlue, 1.2);
      return true;
    case 32908:  // one layer up
    case 32909:  // one layer down
      Stack(p, id == 32908, 2);
      if (id == 32908) Arrow(p, kGreen, {13, 13}, {13, 3.5});
      else Arrow(p, kOrange, {13, 3}, {13, 12.5});
      return true;
    case 32910:  // bring to front
    case 32911:  // send to back
      Stack(p, id == 32910, 3);
      if (id == 32910) {
        Arrow(p, kGreen, {14, 14}, {14, 6});
        Line(p, kGreen, 12, 2, 16, 2, 1.5);
      } else {
        Arrow(p, kOrange, {14, 1}, {14, 9});
        Line(p, kOrange, 12, 13, 16, 13, 1.5);
      }
      return true;
    case 32912:  // group
    case 32913: {  // ungroup
      const bool group = id == 32912;
      const double gap = group ? 0 : 1.5;
      Oval(p, {5 - gap, 5 - gap}, 3, 3, kInk, kOrange);
      Box(p, QRectF(7.5 + gap, 7.5 + gap, 6, 5), kInk, kBlue);
      if (group) {
        QPen dash = Pen(kInk);
        dash.setDashPattern({1.5, 1.5});
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, 15, 14));
        for (QPointF c : {QPointF(0.5, 0.5), QPointF(15.5, 0.5), QPointF(0.5, 14.5), QPointF(15.5, 14.5)})
          Box(p, QRectF(c.x() - 1, c.y() - 1, 2, 2), QColor(), kInk);
      } else {
        Line(p, kRed, 10, 1.5, 14.5, 6, 1.3);
        Line(p, kRed, 14.5, 1.5, 10, 6, 1.3);
      }
      return true;
    }

    // ---- the data cursor bar
    case 32919:  // data cursor
      Wave(p, kBlue, 0.5, 15.5, 8, 4.5, 1, 1.3);
      Line(p, kRed, 5.5, 0, 5.5, 15);
      Line(p, kRed, 0, 3.9, 16, 3.9);
      Oval(p, {5.5, 3.9}, 1.8, 1.8, kRed, Qt::NoBrush);
      return true;
    case 32942:
      Range(p, true, true);
      return true;
    case 32943:
      Range(p, true, false);
      return true;
    case 32944:
      Range(p, false, true);
      return true;
    case 32945:
      Range(p, false, false);
      return true;
    case 32946:  // x scroll left
    case 32947:  // x scroll right
      Line(p, kInk, 0.5, 12.5, 15.5, 12.5);
      for (double x : {1.5, 5.5, 9.5, 13.5}) Line(p, kInk, x, 12.5, x, 14.5);
      if (id == 32946) Arrow(p, kBlue, {14, 6}, {2, 6}, 2.2);
      else Arrow(p, kBlue, {2, 6}, {14, 6}, 2.2);
      return true;
    case 32948:  // one cycle left
    case 32949:  // one cycle right
      Wave(p, kGrey, 0.5, 15.5, 9, 3.5, 1.5, 1.2);
      if (id == 32948) Arrow(p, kBlue, {11, 2}, {1.5, 2}, 1.8);
      else Arrow(p, kBlue, {5, 2}, {14.5, 2}, 1.8);
      return true;
    case 32950:  // cycle length
      Wave(p, kBlue, 2.5, 13.5, 9.5, 3.5, 1, 1.3);
      Line(p, kInk, 2.5, 0.5, 2.5, 5);
      Line(p, kInk, 13.5, 0.5, 13.5, 5);
      Line(p, kOrange, 3, 2.7, 13, 2.7, 1.2);
      Head(p, kOrange, {2.7, 2.7}, 180, 2.5, 1.8);
      Head(p, kOrange, {13.3, 2.7}, 0, 2.5, 1.8);
      return true;
    case 32951:  // axis zoom in
    case 32952:  // axis zoom out
      Axes(p, 1.5, 0.5, 15.5, 14.5);
      Lens(p, 7.5, 6.5, 4, id == 32951 ? PLUS : MINUS);
      return true;

    // ---- the border bar: cell grid with bold parts
    case 33820: Borders(p, 1 | 2 | 4 | 8); return true;
    case 33821: Borders(p, 63); return true;
    case 33822: Borders(p, 1); return true;
    case 33823: Borders(p, 4); return true;
    case 33824: Borders(p, 16); return true;
    case 33825: Borders(p, 16 | 32); return true;
    case 33826:
      Borders(p, 0);
      Line(p, kRed, 11, 10, 15, 14, 1.3);
      Line(p, kRed, 15, 10, 11, 14, 1.3);
      return true;
    case 33827: Borders(p, 2); return true;
    case 33828: Borders(p, 8); return true;
    case 33829: Borders(p, 32); return true;

    // ---- the table bar (the bar paints the current colours under 33841 and 33843)
    case 33841:  // border line colour: a pen
      Shape(p, kInk, kYellow, {{4, 7}, {10.5, 0.5}, {12.5, 2.5}, {6, 9}});
      Shape(p, kInk, kInk, {{4, 7}, {6, 9}, {2.8, 10.2}});
      return true;
    case 33842:  // border line width
      Line(p, kInk, 1, 2.5, 15, 2.5, 1);
      Line(p, kInk, 1, 6, 15, 6, 2);
      Line(p, kInk, 1, 11, 15, 11, 3.5);
      return true;
    case 33843: {  // cell fill colour: a tipping bucket
      Shape(p, kInk, kLight, {{2.5, 5.5}, {7.5, 0.5}, {12.5, 5.5}, {7.5, 10.5}});
      Shape(p, QColor(), kBlue, {{12.5, 5.5}, {14.5, 8}, {14.5, 9.5}, {13.5, 10}, {12.8, 8.5}});
      Line(p, kInk, 7.5, 0.5, 5, 5.5);
      return true;
    }
    case 33844:  // text alignment in a cell
      Box(p, QRectF(1.5, 1.5, 13, 12), kGrey, kPaper);
      for (int i = 0; i < 4; ++i) Line(p, kInk, 3.5, 4 + i * 2.3, 12.5, 4 + i * 2.3, 1.2);
      Head(p, kInk, {8, 12.8}, 90, 1.5, 1.8);
      return true;

    // ---- the text alignment bar
    case 32970: case 32971: case 32972: case 32973: case 32974:
    case 32975: case 32976: case 32977: case 32978: {
      const int k = id - 32970;
      Aligned(p, k % 3, k / 3);
      return true;
    }

    // ---- the format bar
    case 32925:
      Letter(p, "B", QRectF(0, 0, 16, 15), true, false, kInk, 13);
      return true;
    case 32926:
      Letter(p, "I", QRectF(0, 0, 16, 15), true, true, kInk, 14);
      return true;
    case 32928:
      Letter(p, "U", QRectF(0, -1, 16, 14), false, false, kInk, 12);
      Line(p, kInk, 3.5, 13.5, 12.5, 13.5, 1.2);
      return true;
    case 32927:  // text colour
      Letter(p, "A", QRectF(0, -2, 16, 14), true, false, kInk, 12);
      Box(p, QRectF(2, 11.5, 12, 3), QColor(), kRed);
      return true;
    case 32929: Paragraph(p, 0); return true;
    case 32930: Paragraph(p, 1); return true;
    case 32931: Paragraph(p, 2); return true;
    case 32932:  // bullets
      for (int i = 0; i < 3; ++i) {
        const double y = 2.5 + i * 5;
        Oval(p, {2.5, y}, 1.5, 1.5, QColor(), kBlue);
        Line(p, kInk, 6, y, 15, y, 1.2);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace glyphs
