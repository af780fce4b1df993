// Overlay lines (data-cursor lines, bands) drawn with combining raster
// operations: tall lines go in bands of rows and straight wide ones as
// rectangles and caps; the pixels must be those of the pen's stroke, and
// drawing twice must give the picture back.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gdi/gdi.h"

namespace {

constexpr int kW = 160, kH = 420;

// A background with colours that differ in every channel and place.
void PaintBackground(GdiImageDC& dc) {
  for (int i = 0; i < 8; ++i) {
    dc.SelectBrush(GdiBrush{GDI_BS_SOLID, GdiRGB(30 * i, 255 - 20 * i, 90 + 15 * i), 0});
    dc.SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
    dc.Rectangle(0, i * kH / 8, kW, (i + 1) * kH / 8 + 1);
  }
}

std::vector<uint8_t> Pixels(const GdiImageDC& dc) {
  const uint8_t* b = dc.Bits();
  return std::vector<uint8_t>(b, b + size_t(dc.BytesPerLine()) * kH);
}

QImage AsImage(const std::vector<uint8_t>& px) {
  QImage img(kW, kH, QImage::Format_RGB32);
  for (int y = 0; y < kH; ++y) std::memcpy(img.scanLine(y), px.data() + size_t(y) * kW * 4, size_t(kW) * 4);
  return img;
}

}  // namespace

TEST(GdiOverlay, StraightWideLinesLightThePensPixelsAndGoAgain) {
  struct Case {
    int width;
    uint32_t cap;
    GdiPoint a, b;
  };
  const uint32_t caps[3] = {GDI_PS_ENDCAP_ROUND, GDI_PS_ENDCAP_SQUARE, GDI_PS_ENDCAP_FLAT};
  std::vector<Case> cases;
  for (int w : {2, 3, 5, 8, 21})
    for (uint32_t cap : caps) {
      cases.push_back({w, cap, {70, 20}, {70, 400}});   // vertical, tall: bands
      cases.push_back({w, cap, {71, 399}, {71, 30}});   // drawn upwards
      cases.push_back({w, cap, {10, 200}, {150, 200}});  // horizontal
    }
  // The caps of one pen serve lines anywhere.
  for (int k = 0; k < 11; ++k) {
    cases.push_back({5, GDI_PS_ENDCAP_ROUND, {7 + 13 * k, 33 + 17 * k}, {7 + 13 * k, 390 - 9 * k}});
    cases.push_back({5, GDI_PS_ENDCAP_ROUND, {5 + 3 * k, 40 + 31 * k}, {120 + 2 * k, 40 + 31 * k}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " cap " << c.cap << " from " << c.a.x << "," << c.a.y
                                    << " to " << c.b.x << "," << c.b.y);
    GdiImageDC dc(kW, kH);
    PaintBackground(dc);
    const std::vector<uint8_t> before = Pixels(dc);
    dc.SetROP2(GDI_R2_NOTXORPEN);
    dc.SelectPen(GdiPen{GDI_PS_SOLID | GDI_PS_GEOMETRIC | c.cap, c.width, GdiRGB(0, 128, 0)});
    dc.MoveTo(c.a.x, c.a.y);
    dc.LineTo(c.b.x, c.b.y);
    const std::vector<uint8_t> drawn = Pixels(dc);

    // The same stroke through the painter in one piece.
    QImage ref = AsImage(before);
    {
      QPainter p(&ref);
      p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
      QPen pen(QColor(0, 128, 0));
      pen.setWidth(c.width);
      pen.setCapStyle(c.cap == GDI_PS_ENDCAP_SQUARE ? Qt::SquareCap
                      : c.cap == GDI_PS_ENDCAP_FLAT ? Qt::FlatCap
                                                    : Qt::RoundCap);
      p.setPen(pen);
      p.drawLine(QPoint(c.a.x, c.a.y), QPoint(c.b.x, c.b.y));
    }
    int differ = 0, changed = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const size_t at = (size_t(y) * kW + size_t(x)) * 4;
        uint32_t got, old;
        std::memcpy(&got, drawn.data() + at, 4);
        std::memcpy(&old, before.data() + at, 4);
        const uint32_t want = ref.pixel(x, y);
        differ += (got | 0xFF000000u) != (want | 0xFF000000u);
        changed += got != old;
      }
    EXPECT_EQ(differ, 0);
    EXPECT_GE(changed, c.width * (std::abs(c.b.x - c.a.x) + std::abs(c.b.y - c.a.y)));  // the line is there

    dc.MoveTo(c.a.x, c.a.y);
    dc.LineTo(c.b.x, c.b.y);
    EXPECT_TRUE(Pixels(dc) == before);
  }
}
