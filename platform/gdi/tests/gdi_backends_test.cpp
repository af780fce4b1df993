// One drawing on every back end, compared between them: the raster image
// directly, PDF through pdftoppm, SVG through rsvg-convert, and the
// recording through replay. A back end that forgets a clip, a font, a pen
// style or a colour differs from the others in some part of the picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gdi/gdi.h"

namespace fs = std::filesystem;

namespace {

constexpr int W = 400, H = 300, Dpi = 96;

void Drawing(GdiDC& dc) {
  dc.SetBkMode(GDI_TRANSPARENT);
  // Lines of every pen style and two widths, each in its own colour.
  const uint32_t styles[] = {GDI_PS_SOLID, GDI_PS_DASH, GDI_PS_DOT, GDI_PS_DASHDOT, GDI_PS_DASHDOTDOT};
  for (int i = 0; i < 5; ++i) {
    dc.SelectPen(GdiPen{styles[i], 0, GdiRGB(40 * i, 0, 200 - 40 * i)});
    dc.MoveTo(10, 10 + 8 * i);
    dc.LineTo(190, 10 + 8 * i);
  }
  dc.SelectPen(GdiPen{GDI_PS_SOLID, 5, GdiRGB(0, 128, 0)});
  dc.MoveTo(10, 60);
  dc.LineTo(190, 60);
  // Fills: solid, hatched, a polygon.
  dc.SelectPen(GdiPen{GDI_PS_SOLID, 0, 0});
  dc.SelectBrush(GdiBrush{GDI_BS_SOLID, GdiRGB(220, 30, 30), 0});
  dc.Rectangle(10, 80, 90, 140);
  dc.SelectBrush(GdiBrush{GDI_BS_HATCHED, GdiRGB(0, 0, 160), GDI_HS_DIAGCROSS});
  dc.Rectangle(100, 80, 190, 140);
  dc.SelectBrush(GdiBrush{GDI_BS_SOLID, GdiRGB(30, 160, 30), 0});
  GdiPoint tri[3] = {{210, 140}, {300, 80}, {390, 140}};
  dc.Polygon(tri, 3);
  // Markers: small filled circles in a row.
  dc.SelectBrush(GdiBrush{GDI_BS_SOLID, GdiRGB(200, 120, 0), 0});
  for (int i = 0; i < 8; ++i) dc.Ellipse(210 + 22 * i, 20, 222 + 22 * i, 32);
  // A clipped figure: a disc far larger than the clip.
  dc.SaveDC();
  dc.IntersectClipRect(220, 160, 300, 220);
  dc.SelectBrush(GdiBrush{GDI_BS_SOLID, GdiRGB(120, 0, 160), 0});
  dc.Ellipse(150, 100, 380, 290);
  dc.RestoreDC(-1);
  // Texts: plain, turned by 90 degrees, and cut by the clip rectangle of
  // the call.
  GdiFont f;
  f.height = -24;
  std::strcpy(f.faceName, "Arial");
  dc.SelectFont(f);
  dc.SetTextColor(GdiRGB(0, 0, 0));
  dc.TextOut(10, 160, "Korvane Wg", -1);
  f.escapement = 900;
  std::strcpy(f.faceName, "Times New Roman");
  dc.SelectFont(f);
  dc.SetTextColor(GdiRGB(0, 90, 180));
  dc.TextOut(330, 290, "Rotated", -1);
  f.escapement = 0;
  std::strcpy(f.faceName, "Courier New");
  dc.SelectFont(f);
  dc.SetTextColor(GdiRGB(160, 0, 0));
  GdiRect cut{10, 230, 120, 290};
  dc.ExtTextOut(10, 240, GDI_ETO_CLIPPED, &cut, "clipped text here", -1, nullptr);
}

// The picture reduced to cells: the mean of each colour channel per cell,
// so that anti-aliasing and a pixel's shift do not count, a missing clip,
// text or colour does.
struct Cells {
  static constexpr int C = 10;
  std::vector<double> mean;  // [cell][channel]
  explicit Cells(const QImage& in) {
    QImage img = in.convertToFormat(QImage::Format_RGB32);
    mean.assign(size_t((W / C) * (H / C) * 3), 0.0);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        QRgb p = img.pixel(x, y);
        size_t k = size_t(((y / C) * (W / C) + x / C) * 3);
        mean[k] += qRed(p);
        mean[k + 1] += qGreen(p);
        mean[k + 2] += qBlue(p);
      }
    for (double& m : mean) m /= C * C;
  }
};

// The cells where two pictures differ by more than `tolerance` in a channel.
std::vector<std::string> Differences(const Cells& a, const Cells& b, double tolerance) {
  std::vector<std::string> out;
  for (size_t k = 0; k < a.mean.size(); ++k)
    if (std::fabs(a.mean[k] - b.mean[k]) > tolerance) {
      size_t cell = k / 3;
      out.push_back("(" + std::to_string(cell % (W / Cells::C) * Cells::C) + "," +
                    std::to_string(cell / (W / Cells::C) * Cells::C) + ")");
      if (out.size() > 12) break;
    }
  return out;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& e : v) s += e + " ";
  return s;
}

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

TEST(GdiBackEnds, OneDrawingLooksTheSameOnEveryBackEnd) {
  if (!Have("pdftoppm") || !Have("rsvg-convert")) GTEST_SKIP() << "pdftoppm or rsvg-convert missing";
  // A folder of this process's own: runs of other builds may share /tmp.
  const fs::path dir = fs::path(::testing::TempDir()) / ("gdi_backends." + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string pdf = (dir / "d.pdf").string(), svg = (dir / "d.svg").string();

  GdiImageDC raster(W, H, Dpi);
  raster.SetAntialiasing(true);
  Drawing(raster);
  ASSERT_TRUE(raster.Save((dir / "raster.png").string().c_str()));
  {
    GdiPdfDC d(pdf.c_str(), W * 25.4 / Dpi, H * 25.4 / Dpi, Dpi);
    ASSERT_TRUE(d.Ok());
    ASSERT_EQ(d.DeviceWidth(), W);
    Drawing(d);
    ASSERT_TRUE(d.Finish());
  }
  {
    GdiSvgDC d(svg.c_str(), W, H, Dpi);
    ASSERT_TRUE(d.Ok());
    Drawing(d);
    ASSERT_TRUE(d.Finish());
  }
  GdiRecordDC rec(W, H, Dpi);
  Drawing(rec);
  GdiImageDC replayed(W, H, Dpi);
  replayed.SetAntialiasing(true);
  rec.Replay(replayed);
  ASSERT_TRUE(replayed.Save((dir / "replayed.png").string().c_str()));

  // The SVG names each font's chain ending in a generic family, so a viewer
  // draws with the font the text was measured with whenever it is there.
  std::string svgText;
  {
    FILE* f = std::fopen(svg.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) svgText.append(buf, n);
    std::fclose(f);
  }
  EXPECT_NE(svgText.find("font-family=\"'Liberation Sans', 'DejaVu Sans', 'FreeSans', sans-serif\""),
            std::string::npos);
  EXPECT_NE(svgText.find("font-family=\"'Liberation Serif', 'DejaVu Serif', 'FreeSerif', serif\""),
            std::string::npos);

  const std::string q = "'" + dir.string() + "/";
  ASSERT_EQ(std::system(("pdftoppm -r 96 -png -singlefile " + q + "d.pdf' " + q + "pdf'").c_str()), 0);
  ASSERT_EQ(std::system(("rsvg-convert -b white -o " + q + "svg.png' " + q + "d.svg'").c_str()), 0);

  const Cells want(QImage(QString::fromStdString((dir / "raster.png").string())));
  struct Other {
    const char* name;
    std::string png;
  } others[] = {{"pdf", (dir / "pdf.png").string()},
                {"svg", (dir / "svg.png").string()},
                {"replay", (dir / "replayed.png").string()}};
  for (const Other& o : others) {
    QImage img(QString::fromStdString(o.png));
    ASSERT_EQ(img.width(), W) << o.name;
    ASSERT_EQ(img.height(), H) << o.name;
    // A cell of 10 x 10 pixels: a glyph drawn with another font or a line
    // moved by a pixel changes it by far less than a missing fill or text.
    EXPECT_TRUE(Differences(want, Cells(img), 48).empty())
        << o.name << " differs from the raster image at " << Joined(Differences(want, Cells(img), 48))
        << "(pictures in " << dir << ")";
  }
  // The comparison sees what matters: a drawing without its clip differs.
  GdiImageDC unclipped(W, H, Dpi);
  unclipped.SetAntialiasing(true);
  Drawing(unclipped);
  unclipped.SelectBrush(GdiBrush{GDI_BS_SOLID, GdiRGB(120, 0, 160), 0});
  unclipped.Ellipse(150, 100, 380, 290);
  ASSERT_TRUE(unclipped.Save((dir / "unclipped.png").string().c_str()));
  EXPECT_FALSE(
      Differences(want, Cells(QImage(QString::fromStdString((dir / "unclipped.png").string()))), 48).empty());
  // The pictures stay for a look when something differed.
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
