// Polylines of wide solid pens are outlined by the device layer itself: for
// every join and cap, on turns from nearly straight to a full turn back,
// the pixels must be those of the painter's own stroke of the same pen,
// up to the shading of edge pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "gdi/gdi.h"

namespace {

constexpr int kW = 200, kH = 140;

struct Shape {
  const char* name;
  std::vector<GdiPoint> pts;
};

std::vector<Shape> Shapes() {
  return {
      {"right angles", {{20, 20}, {120, 20}, {120, 100}, {40, 100}}},
      {"sharp", {{20, 110}, {100, 30}, {110, 110}}},
      {"very sharp", {{20, 60}, {170, 70}, {20, 80}}},
      {"obtuse", {{10, 70}, {60, 50}, {110, 60}, {160, 40}, {190, 90}}},
      {"nearly straight", {{10, 60}, {80, 61}, {150, 63}, {190, 64}}},
      {"turns back", {{30, 70}, {150, 70}, {60, 70}}},
      {"zigzag", {{10, 100}, {30, 30}, {50, 100}, {70, 30}, {90, 100}, {110, 30}, {130, 100}, {150, 30}}},
      {"dense", {{40, 40}, {41, 42}, {43, 41}, {44, 44}, {46, 43}, {47, 47}, {49, 45}, {52, 50}, {55, 48}}},
      {"one segment", {{30, 30}, {170, 110}}},
  };
}

struct Pen {
  int width;
  uint32_t join, cap;
};

Qt::PenJoinStyle QtJoin(uint32_t join, int width) {
  if (join == GDI_PS_JOIN_BEVEL) return Qt::BevelJoin;
  if (join == GDI_PS_JOIN_MITER) return Qt::MiterJoin;
  return width <= 3 ? Qt::BevelJoin : Qt::RoundJoin;  // as the device layer chooses
}

Qt::PenCapStyle QtCap(uint32_t cap) {
  return cap == GDI_PS_ENDCAP_SQUARE ? Qt::SquareCap : cap == GDI_PS_ENDCAP_FLAT ? Qt::FlatCap : Qt::RoundCap;
}

}  // namespace

TEST(GdiStroke, JoinsAndCapsAsThePaintersStroke) {
  const uint32_t joins[] = {GDI_PS_JOIN_ROUND, GDI_PS_JOIN_BEVEL, GDI_PS_JOIN_MITER};
  const uint32_t caps[] = {GDI_PS_ENDCAP_ROUND, GDI_PS_ENDCAP_SQUARE, GDI_PS_ENDCAP_FLAT};
  const GdiColor color = GdiRGB(20, 40, 160);
  for (const Shape& s : Shapes())
    for (int width : {2, 3, 5, 9, 16})
      for (uint32_t join : joins)
        for (uint32_t cap : caps) {
          SCOPED_TRACE(testing::Message() << s.name << ", width " << width << ", join " << join << ", cap " << cap);
          GdiImageDC dc(kW, kH);
          dc.SelectPen(GdiPen{GDI_PS_SOLID | GDI_PS_GEOMETRIC | join | cap, width, color});
          ASSERT_TRUE(dc.Polyline(s.pts.data(), int(s.pts.size())));

          QImage ref(kW, kH, QImage::Format_RGB32);
          ref.fill(Qt::white);
          {
            QPainter p(&ref);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(0.5, 0.5);  // strokes lie on the pixel centres
            QPen pen(QColor(20, 40, 160));
            pen.setWidth(width);
            pen.setJoinStyle(QtJoin(join, width));
            pen.setCapStyle(QtCap(cap));
            p.setPen(pen);
            std::vector<QPoint> q;
            for (const GdiPoint& g : s.pts) q.emplace_back(g.x, g.y);
            p.drawPolyline(q.data(), int(q.size()));
          }
          // Edge pixels may be shaded differently (the rasteriser adds the
          // coverage of overlapping pieces, arcs are flattened differently),
          // by less than half their shade; no pixel may be lit or left that
          // the painter's stroke leaves or lights.
          int worst = 0, shaded = 0, lit = 0;
          for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
              const GdiColor got = dc.GetPixel(x, y);
              const QRgb want = ref.pixel(x, y);
              const int d = std::max({std::abs(int(got & 0xFF) - qRed(want)),
                                      std::abs(int((got >> 8) & 0xFF) - qGreen(want)),
                                      std::abs(int((got >> 16) & 0xFF) - qBlue(want))});
              worst = std::max(worst, d);
              shaded += d > 8;
              lit += qRed(want) < 128;
            }
          EXPECT_LE(worst, 127);
          EXPECT_LE(shaded, 16 + lit / 25);
          EXPECT_GT(lit, 0);
        }
}
