// What a document (PDF, SVG) shows once a viewer rasterises it, measured
// against the raster image of the same drawing: a thin pen keeps the weight
// of a display pixel, a hatch its spacing and weight, abutting fills show no
// seam, an opaque text cut by the clip keeps its background colour, an SVG
// page is white, and text shows no control characters and no glyph of a
// font outside the face's chain.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gdi/gdi.h"

namespace fs = std::filesystem;

namespace {

constexpr int W = 200, H = 120;

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// A folder of this process's own, removed at the end when nothing failed.
struct Scratch {
  fs::path dir = fs::path(::testing::TempDir()) / ("gdi_documents." + std::to_string(getpid()));
  Scratch() {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() {
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
  }
  std::string operator/(const char* name) const { return (dir / name).string(); }
};

enum class Back { Raster, Pdf, Svg };
const char* Name(Back b) { return b == Back::Raster ? "raster" : b == Back::Pdf ? "pdf" : "svg"; }

// The drawing on one back end, as a viewer shows it at 96 dpi: the raster
// image directly, the PDF (600 dpi inside) through pdftoppm, the SVG (960
// dpi inside, as pages are exported) through rsvg-convert to the same
// pixels, without a background of its own. The drawing's units are pixels of the display.
QImage Shown(const Scratch& s, Back back, const std::function<void(GdiDC&)>& draw) {
  auto map = [](GdiDC& dc) {
    dc.SetMapMode(GDI_MM_ANISOTROPIC);
    dc.SetWindowExt(W, H);
    dc.SetViewportExt(dc.DeviceWidth(), dc.DeviceHeight());
  };
  if (back == Back::Raster) {
    GdiImageDC img(W, H, 96);
    draw(img);
    EXPECT_TRUE(img.Save((s / "raster.png").c_str()));
    return QImage(QString::fromStdString(s / "raster.png"));
  }
  const std::string q = "'" + s.dir.string() + "/";
  if (back == Back::Pdf) {
    GdiPdfDC d((s / "d.pdf").c_str(), W * 25.4 / 96, H * 25.4 / 96, 600);
    EXPECT_TRUE(d.Ok());
    map(d);
    draw(d);
    EXPECT_TRUE(d.Finish());
    EXPECT_EQ(std::system(("pdftoppm -r 96 -png -singlefile " + q + "d.pdf' " + q + "pdf'").c_str()), 0);
    return QImage(QString::fromStdString(s / "pdf.png"));
  }
  GdiSvgDC d((s / "d.svg").c_str(), W * 10, H * 10, 960);
  EXPECT_TRUE(d.Ok());
  map(d);
  draw(d);
  EXPECT_TRUE(d.Finish());
  EXPECT_EQ(std::system(("rsvg-convert -w " + std::to_string(W) + " -h " + std::to_string(H) + " -o " + q +
                         "svg.png' " + q + "d.svg'")
                            .c_str()),
            0);
  return QImage(QString::fromStdString(s / "svg.png"));
}

// Ink: how dark a pixel is, 0 (white) to 1 (black); a transparent pixel is
// reported apart (-1).
double Ink(const QImage& img, int x, int y) {
  const QRgb p = img.pixel(x, y);
  if (qAlpha(p) < 255) return -1;
  return 1 - (qRed(p) + qGreen(p) + qBlue(p)) / (3 * 255.0);
}

// The ink of a rectangle of pixels summed.
double InkIn(const QImage& img, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += std::max(0.0, Ink(img, x, y));
  return sum;
}

bool Tools() { return Have("pdftoppm") && Have("rsvg-convert"); }

}  // namespace

// Pens of width 0 and 1 (a tenth of a millimetre) are as heavy as a pixel
// of the display on every back end; a wide pen keeps its width.
TEST(GdiDocuments, ThinPensWeighAPixelOnEveryBackEnd) {
  if (!Tools()) GTEST_SKIP() << "pdftoppm or rsvg-convert missing";
  Scratch s;
  struct Case {
    int width;  // in pixels of the display (the drawing's units)
    double ink;  // per column across the line
  } cases[] = {{0, 1}, {1, 1}, {4, 4}};
  for (Back b : {Back::Raster, Back::Pdf, Back::Svg})
    for (const Case& c : cases) {
      const QImage img = Shown(s, b, [&](GdiDC& dc) {
        dc.SelectPen(GdiPen{GDI_PS_SOLID, c.width, 0});
        dc.MoveTo(20, 60);
        dc.LineTo(180, 60);
      });
      ASSERT_EQ(img.width(), W) << Name(b);
      const double perColumn = InkIn(img, 50, 40, 150, 80) / 100;
      EXPECT_NEAR(perColumn, c.ink, 0.35 * c.ink) << Name(b) << " width " << c.width;
    }
}

// A hatch is a line of a display pixel every eight pixels wherever it is
// drawn: the share of ink in a hatched square matches the raster image's,
// and the lines lie on its rows.
TEST(GdiDocuments, HatchesKeepSpacingAndWeight) {
  if (!Tools()) GTEST_SKIP() << "pdftoppm or rsvg-convert missing";
  Scratch s;
  const int32_t hatches[] = {GDI_HS_HORIZONTAL, GDI_HS_VERTICAL, GDI_HS_FDIAGONAL, GDI_HS_CROSS, GDI_HS_DIAGCROSS};
  for (int32_t h : hatches) {
    auto draw = [&](GdiDC& dc) {
      dc.SetBkMode(GDI_TRANSPARENT);
      dc.SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
      dc.SelectBrush(GdiBrush{GDI_BS_HATCHED, 0, h});
      dc.Rectangle(20, 20, 100, 100);
    };
    const QImage raster = Shown(s, Back::Raster, draw);
    const double want = InkIn(raster, 24, 24, 96, 96);
    for (Back b : {Back::Pdf, Back::Svg}) {
      const QImage img = Shown(s, b, draw);
      EXPECT_NEAR(InkIn(img, 24, 24, 96, 96), want, 0.25 * want) << Name(b) << " hatch " << h;
      if (h == GDI_HS_HORIZONTAL) {
        // Rows 27, 35, ... carry the lines in the raster image.
        for (int y = 24; y < 96; ++y)
          EXPECT_NEAR(InkIn(img, 40, y, 80, y + 1) / 40, InkIn(raster, 40, y, 80, y + 1) / 40, 0.35)
              << Name(b) << " row " << y;
      }
    }
  }
}

// Cells of one colour side by side (bands, gradients, surfaces) fill as
// one: no lighter line where they meet, straight or slanted.
TEST(GdiDocuments, AbuttingFillsShowNoSeam) {
  if (!Tools()) GTEST_SKIP() << "pdftoppm or rsvg-convert missing";
  Scratch s;
  for (Back b : {Back::Pdf, Back::Svg}) {
    const QImage img = Shown(s, b, [&](GdiDC& dc) {
      dc.SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
      dc.SelectBrush(GdiBrush{GDI_BS_SOLID, GdiRGB(0, 0, 200), 0});
      // Slanted cells whose edges fall between the pixels of the viewer.
      for (int i = 0; i < 12; ++i) {
        GdiPoint cell[4] = {{10 + 15 * i, 20}, {25 + 15 * i, 23}, {25 + 15 * i, 100}, {10 + 15 * i, 97}};
        dc.Polygon(cell, 4);
      }
    });
    double lightest = 1;
    for (int y = 30; y < 90; ++y)
      for (int x = 15; x < 180; ++x) lightest = std::min(lightest, Ink(img, x, y));
    const double full = Ink(img, 17, 60);
    EXPECT_GT(lightest, full - 0.05) << Name(b) << ": a seam lets the page through";
  }
}

// An opaque text cut by the clip: on an SVG (whose generator cannot clip)
// its background box and its glyphs are cut apart, so what shows is the
// background colour with the glyphs on it, as on the raster image, never a
// box of the text colour. The page around is white.
TEST(GdiDocuments, SvgCutOpaqueTextKeepsItsBackground) {
  if (!Tools()) GTEST_SKIP() << "pdftoppm or rsvg-convert missing";
  Scratch s;
  auto draw = [](GdiDC& dc) {
    dc.SelectBrush(GdiBrush{GDI_BS_SOLID, GdiRGB(0, 0, 200), 0});
    dc.SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
    dc.Rectangle(0, 0, W, H);
    dc.IntersectClipRect(20, 50, 180, 110);
    GdiFont f;
    f.height = -24;
    std::strcpy(f.faceName, "Arial");
    dc.SelectFont(f);
    dc.SetBkMode(GDI_OPAQUE);
    dc.SetBkColor(GdiRGB(255, 255, 255));
    dc.SetTextColor(0);
    dc.TextOut(40, 40, "0.5 0.5 0.5", -1);  // its top above the clip
  };
  const QImage raster = Shown(s, Back::Raster, draw);
  const QImage svg = Shown(s, Back::Svg, draw);
  // The part inside the clip: mostly the white background in both.
  EXPECT_NEAR(InkIn(svg, 45, 52, 140, 60), InkIn(raster, 45, 52, 140, 60), 0.15 * 95 * 8);
  EXPECT_LT(InkIn(svg, 45, 52, 140, 60), 0.5 * 95 * 8) << "a box of the text colour";
  // Above the clip the blue stays; the page itself is opaque white.
  EXPECT_GT(Ink(svg, 60, 45), 0.5);
  const QImage page = Shown(s, Back::Svg, [](GdiDC&) {});
  EXPECT_EQ(Ink(page, 3, 3), 0) << "no page background";
}

// Documents show text as the raster image does: control characters leave
// nothing, and a character none of the face's families has is the first
// family's missing-glyph box, as an unassigned code point is (the SVG viewer
// is not left to find it a glyph of some other font).
TEST(GdiDocuments, ControlCharactersAndMissingGlyphsAsOnTheRasterImage) {
  if (!Tools()) GTEST_SKIP() << "pdftoppm or rsvg-convert missing";
  Scratch s;
  auto text = [](const char* t) {
    return [t](GdiDC& dc) {
      GdiFont f;
      f.height = -24;
      std::strcpy(f.faceName, "Arial");
      dc.SelectFont(f);
      dc.SetBkMode(GDI_TRANSPARENT);
      dc.TextOut(20, 40, t, -1);
    };
  };
  for (Back b : {Back::Raster, Back::Pdf, Back::Svg}) {
    const QImage plain = Shown(s, b, text("AB"));
    EXPECT_EQ(Shown(s, b, text("\aA\t\x7f" "B\xc2\x85\n")), plain) << Name(b);
    const QImage box = Shown(s, b, text("A\xcd\xb8" "B"));  // U+0378, unassigned
    EXPECT_NE(box, plain) << Name(b);
    EXPECT_EQ(Shown(s, b, text("A\xe4\xb8\xad" "B")), box) << Name(b) << ": a CJK ideograph";
    EXPECT_EQ(Shown(s, b, text("A\xe3\x80\x9a" "B")), box) << Name(b) << ": a white square bracket";
  }
}

namespace {

// A dense curve as a plotter draws it: runs of 500 points, each beginning
// where the one before ended, 300 points on every column from x = 20 to 179
// going up and down over a span that drifts from column to column.
void DenseCurve(GdiDC& dc, const std::function<void(int run)>& between = {}) {
  std::vector<GdiPoint> pts;
  for (int x = 20; x < 180; ++x)
    for (int k = 0; k < 300; ++k) {
      const int mid = 60 + int(std::lround(25 * std::sin(x * 0.05)));
      pts.push_back({x, mid + (k * 7 % 23) - 11 + (x % 5)});
    }
  dc.SelectPen(GdiPen{GDI_PS_SOLID, 1, 0});
  int run = 0;
  for (size_t at = 0; at + 1 < pts.size(); at += 499, ++run) {
    if (between) between(run);
    const size_t n = std::min<size_t>(500, pts.size() - at);
    dc.Polyline(pts.data() + at, int(n));
  }
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// A document writes the runs of a dense curve as one line with the few
// points a column its stroke needs (the SVG file holds one polyline of at
// most four points a column, the PDF a small fraction of the bytes), and a
// viewer shows the ink of every column over the same rows as the raster
// image of all the points.
TEST(GdiDocuments, ADenseCurveInRunsIsOneLineOfTheSameRows) {
  if (!Tools()) GTEST_SKIP() << "pdftoppm or rsvg-convert missing";
  Scratch s;
  const QImage raster = Shown(s, Back::Raster, [](GdiDC& dc) { DenseCurve(dc); });
  // The rows a column's ink spans (ink above a third), -1 for none.
  auto rows = [](const QImage& img, int x) {
    int top = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y)
      if (Ink(img, x, y) > 0.33) {
        if (top < 0) top = y;
        bottom = y;
      }
    return std::pair<int, int>(top, bottom);
  };
  for (Back b : {Back::Pdf, Back::Svg}) {
    const QImage img = Shown(s, b, [](GdiDC& dc) { DenseCurve(dc); });
    ASSERT_EQ(img.width(), W) << Name(b);
    int differ = 0;
    for (int x = 22; x < 178; ++x) {
      auto [t0, b0] = rows(raster, x);
      auto [t1, b1] = rows(img, x);
      if (std::abs(t0 - t1) > 1 || std::abs(b0 - b1) > 1) ++differ;
    }
    EXPECT_EQ(differ, 0) << Name(b);
  }
  const std::string svg = FileText(s / "d.svg");
  EXPECT_EQ(Count(svg, "<polyline"), 1u);
  EXPECT_LE(Count(svg, ","), 4u * 160 + 10);  // "x,y" pairs
  EXPECT_LT(fs::file_size(s / "d.pdf"), 20000u);  // 48,000 points would take several times that
}

// What is drawn between two runs of a curve stays between them: the curve
// is written up to there first, then the figure, then the rest.
TEST(GdiDocuments, AFigureDrawnBetweenRunsOfACurveKeepsItsPlace) {
  Scratch s;
  GdiSvgDC d((s / "order.svg").c_str(), W, H, 96);
  ASSERT_TRUE(d.Ok());
  DenseCurve(d, [&](int run) {
    if (run != 40) return;
    d.SelectBrush(GdiBrush{GDI_BS_SOLID, 0x0000FF, 0});
    d.Rectangle(100, 10, 120, 30);
  });
  ASSERT_TRUE(d.Finish());
  const std::string svg = FileText(s / "order.svg");
  const size_t first = svg.find("<polyline"), fill = svg.find("#ff0000"),
               second = svg.find("<polyline", first + 1);
  ASSERT_NE(fill, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, fill);
  EXPECT_LT(fill, second);
  EXPECT_EQ(Count(svg, "<polyline"), 2u);
}
