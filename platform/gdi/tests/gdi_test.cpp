// The drawing-device layer: mapping, clipping edges, the state stack,
// DDA stepping, recording and replay, and the files of every back end.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "gdi/gdi.h"

namespace {

std::string TempPath(const char* name) {
  return std::string(::testing::TempDir()) + "/gdi_" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

uint32_t U32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
         uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

TEST(Gdi, BackEndsStartAnOffscreenApplication) {
  GdiImageDC img(4, 4);
  ASSERT_NE(QGuiApplication::instance(), nullptr);
  EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
}

TEST(Gdi, MappingModes) {
  GdiMeasureDC dc(1000, 1000, 254);
  // 0.1 mm units at 254 dpi: one unit per pixel, y up.
  dc.SetMapMode(GDI_MM_LOMETRIC);
  GdiPoint p[2] = {{100, -200}, {0, 0}};
  dc.LPtoDP(p, 2);
  EXPECT_EQ(p[0], (GdiPoint{100, 200}));
  dc.SetMapMode(GDI_MM_HIMETRIC);
  p[0] = {1000, -1000};
  dc.LPtoDP(p, 1);
  EXPECT_EQ(p[0], (GdiPoint{100, 100}));
  // Extents only change in the free modes; the isotropic mode keeps aspect.
  dc.SetMapMode(GDI_MM_ANISOTROPIC);
  dc.SetWindowExt(100, 100);
  dc.SetViewportExt(200, -50);
  dc.SetViewportOrg(10, 500);
  p[0] = {50, 50};
  dc.LPtoDP(p, 1);
  EXPECT_EQ(p[0], (GdiPoint{110, 475}));
  dc.DPtoLP(p, 1);
  EXPECT_EQ(p[0], (GdiPoint{50, 50}));
  dc.SetMapMode(GDI_MM_ISOTROPIC);
  dc.SetWindowExt(100, 100);
  dc.SetViewportExt(200, -50);
  EXPECT_EQ(dc.GetViewportExt(), (GdiSize{50, -50}));
  // Rounding of device coordinates is to the nearest unit.
  dc.SetMapMode(GDI_MM_ANISOTROPIC);
  dc.SetViewportOrg(0, 0);
  dc.SetWindowExt(4, 4);
  dc.SetViewportExt(1, 1);
  GdiPoint r[3] = {{1, 2}, {3, 5}, {-2, -6}};
  dc.LPtoDP(r, 3);
  EXPECT_EQ(r[0], (GdiPoint{0, 1}));
  EXPECT_EQ(r[1], (GdiPoint{1, 1}));
  EXPECT_EQ(r[2], (GdiPoint{0, -1}));
}

TEST(Gdi, SaveAndRestoreTheState) {
  GdiMeasureDC dc;
  dc.SelectPen(GdiPen{GDI_PS_DASH, 3, 0xFF});
  int level = dc.SaveDC();
  EXPECT_EQ(level, 1);
  dc.SelectPen(GdiPen{GDI_PS_SOLID, 1, 0});
  dc.IntersectClipRect(0, 0, 10, 10);
  dc.SetMapMode(GDI_MM_LOMETRIC);
  dc.SaveDC();
  dc.SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  EXPECT_TRUE(dc.RestoreDC(-1));
  EXPECT_EQ(dc.GetMapMode(), GDI_MM_LOMETRIC);
  EXPECT_TRUE(dc.State().hasClip);
  EXPECT_TRUE(dc.RestoreDC(1));
  EXPECT_EQ(dc.GetPen(), (GdiPen{GDI_PS_DASH, 3, 0xFF}));
  EXPECT_FALSE(dc.State().hasClip);
  EXPECT_EQ(dc.GetMapMode(), GDI_MM_TEXT);
  EXPECT_FALSE(dc.RestoreDC(-1));  // nothing saved
  EXPECT_FALSE(dc.RestoreDC(3));
}

TEST(Gdi, LineDDAVisitsEveryUnitButTheEnd) {
  struct Case {
    GdiPoint a, b;
    std::vector<GdiPoint> pts;
  } cases[] = {
      {{0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {{0, 0}, {0, -3}, {{0, 0}, {0, -1}, {0, -2}}},
      {{5, 5}, {5, 5}, {}},
      {{0, 0}, {-2, 2}, {{0, 0}, {-1, 1}}},
      {{0, 0}, {1, 3}, {{0, 0}, {0, 1}, {1, 2}}},
  };
  for (const Case& c : cases) {
    std::vector<GdiPoint> got;
    GdiLineDDA(c.a.x, c.a.y, c.b.x, c.b.y,
               [](int x, int y, void* d) { static_cast<std::vector<GdiPoint>*>(d)->push_back({x, y}); },
               &got);
    EXPECT_EQ(got, c.pts);
  }
  int n = 0;
  GdiLineDDAFn(-1000000, 0, 1000000, 7, [&](int, int) { ++n; });
  EXPECT_EQ(n, 2000000);
}

// Clip rectangles and figures leave their right and bottom edges out.
TEST(Gdi, ExclusiveRightAndBottomEdges) {
  GdiImageDC img(20, 20);
  GdiRect clip{5, 5, 10, 10};
  img.SelectClipRect(&clip);
  img.SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
  img.SelectBrush(GdiBrush{GDI_BS_SOLID, 0, 0});
  img.Rectangle(0, 0, 20, 20);
  EXPECT_EQ(img.GetPixel(5, 5), 0u);
  EXPECT_EQ(img.GetPixel(9, 9), 0u);
  EXPECT_EQ(img.GetPixel(10, 9), 0xFFFFFFu);
  EXPECT_EQ(img.GetPixel(9, 10), 0xFFFFFFu);
  EXPECT_EQ(img.GetPixel(4, 5), 0xFFFFFFu);
  img.SelectClipRect(nullptr);
  img.SelectBrush(GdiBrush{GDI_BS_SOLID, GdiRGB(255, 0, 0), 0});
  // Without a pen the filled area is one pixel smaller again.
  img.Rectangle(12, 12, 15, 15);
  EXPECT_EQ(img.GetPixel(13, 13), GdiRGB(255, 0, 0));
  EXPECT_EQ(img.GetPixel(14, 13), 0xFFFFFFu);
  img.SelectPen(GdiPen{GDI_PS_SOLID, 0, GdiRGB(0, 255, 0)});
  img.Rectangle(12, 12, 15, 15);
  EXPECT_EQ(img.GetPixel(14, 14), GdiRGB(0, 255, 0));
  EXPECT_EQ(img.GetPixel(15, 14), 0xFFFFFFu);
  EXPECT_EQ(img.GetPixel(14, 15), 0xFFFFFFu);
  // A logical clip in a y-up mapping becomes a normal device rectangle.
  GdiMeasureDC dc(100, 100, 254);
  dc.SetMapMode(GDI_MM_LOMETRIC);
  dc.IntersectClipRect(10, -10, 50, -40);
  EXPECT_EQ(dc.State().clip, (GdiRect{10, 10, 50, 40}));
  EXPECT_EQ(dc.IntersectClipRect(60, -10, 70, -40), GDI_NULLREGION);
}

TEST(Gdi, HugeCoordinatesAreDrawnCut) {
  GdiImageDC img(50, 50);
  img.SelectPen(GdiPen{GDI_PS_SOLID, 3, 0});
  GdiPoint p[2] = {{-2000000000, 25}, {2000000000, 25}};
  EXPECT_TRUE(img.Polyline(p, 2));
  EXPECT_EQ(img.GetPixel(25, 25), 0u);
}

TEST(Gdi, RecordAndReplay) {
  GdiRecordDC rec(100, 100);
  rec.SetMapMode(GDI_MM_LOMETRIC);
  rec.SelectPen(GdiPen{GDI_PS_DOT, 2, 0x00FF00});
  rec.SaveDC();
  rec.IntersectClipRect(0, 0, 100, -100);
  GdiPoint pts[3] = {{0, 0}, {10, -10}, {20, 0}};
  rec.Polyline(pts, 3);
  int counts[2] = {3, 3};
  GdiPoint pp[6] = {{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 5}, {6, 6}};
  rec.PolyPolygon(pp, counts, 2);
  rec.RestoreDC(1);
  GdiFont f;
  std::snprintf(f.faceName, sizeof f.faceName, "Liberation Serif");
  rec.SelectFont(f);
  int dx[3] = {10, 11, 12};
  rec.ExtTextOut(5, -5, 0, nullptr, "abc", -1, dx);
  EXPECT_EQ(rec.Records().size(), 9u);
  EXPECT_EQ(rec.SavedDepth(), 0);
  GdiRecordDC copy(100, 100);
  copy.SaveDC();  // replayed absolute levels are relative to where it starts
  rec.Replay(copy);
  ASSERT_EQ(copy.Records().size(), rec.Records().size() + 1);
  for (size_t i = 0; i < rec.Records().size(); ++i) {
    const GdiRecord& a = rec.Records()[i];
    const GdiRecord& b = copy.Records()[i + 1];
    EXPECT_EQ(a.op, b.op) << GdiOpName(a.op);
    if (a.op != GdiOp::RestoreDC) {
      EXPECT_EQ(a.args, b.args) << GdiOpName(a.op);
    }
    EXPECT_EQ(a.text, b.text);
  }
  EXPECT_EQ(copy.Records()[7].args[0], 2);  // RestoreDC(1) became level 2
  EXPECT_EQ(copy.SavedDepth(), 1);
  EXPECT_EQ(copy.GetPen().style, uint32_t(GDI_PS_DOT));
}

// Replayed onto a target with twice the pixels, device-unit arguments
// double and logical ones stay for the target's mapping.
TEST(Gdi, ReplayScalesDeviceUnits) {
  GdiRecordDC rec(100, 100);
  GdiRect clip{10, 20, 30, 40};
  rec.SelectClipRect(&clip);
  rec.SetViewportOrg(5, -7);
  rec.SetViewportExt(50, 60);
  rec.IntersectClipRect(1, 2, 3, 4);
  rec.Rectangle(1, 2, 3, 4);
  GdiRecordDC target(200, 200);
  rec.Replay(target, 2.0);
  ASSERT_EQ(target.Records().size(), rec.Records().size());
  const std::vector<std::vector<int32_t>> want = {
      {1, 20, 40, 60, 80}, {10, -14}, {100, 120}, {1, 2, 3, 4}, {1, 2, 3, 4}};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i], target.Records()[i].args) << i;
}

TEST(Gdi, EmfFile) {
  GdiRecordDC rec(200, 100, 96);
  rec.SetMapMode(GDI_MM_ANISOTROPIC);
  rec.SetWindowExt(1000, 500);
  rec.SetViewportExt(200, -100);
  rec.SelectPen(GdiPen{GDI_PS_SOLID, 3, 0xFF});
  rec.SelectBrush(GdiBrush{GDI_BS_HATCHED, 0xFF00, GDI_HS_CROSS});
  GdiPoint tri[3] = {{0, 0}, {500, -400}, {900, 0}};
  rec.Polygon(tri, 3);
  GdiRect clip{10, 10, 50, 50};
  rec.SelectClipRect(&clip);
  rec.Ellipse(0, 0, 100, -100);
  rec.TextOut(10, -10, "Grüße", -1);
  rec.SelectClipRect(nullptr);
  rec.MoveTo(0, 0);
  rec.LineTo(100, -100);
  const std::string path = TempPath("test.emf");
  std::remove(path.c_str());
  ASSERT_TRUE(rec.WriteEmf(path.c_str()));
  std::string emf = ReadFile(path);
  ASSERT_GE(emf.size(), 100u);
  EXPECT_EQ(U32(emf, 0), 1u);             // EMR_HEADER
  EXPECT_EQ(emf.substr(40, 4), " EMF");  // signature
  EXPECT_EQ(U32(emf, 48), emf.size());    // total size in bytes
  // Walk the records: every size is a multiple of 4 and the last is EOF.
  size_t at = 0, records = 0;
  uint32_t type = 0;
  while (at + 8 <= emf.size()) {
    type = U32(emf, at);
    uint32_t size = U32(emf, at + 4);
    ASSERT_TRUE(size >= 8 && size % 4 == 0);
    at += size;
    ++records;
  }
  EXPECT_EQ(at, emf.size());
  EXPECT_EQ(type, 14u);  // EMR_EOF
  EXPECT_EQ(U32(emf, 52), records);
  // A folder that does not exist: refused, nothing left behind.
  EXPECT_FALSE(rec.WriteEmf("/nonexistent-dir/x.emf"));
}

// The face name of every font record of an EMF file is the name given, cut
// to the 31 UTF-16 units the record holds, and zeros behind it: nothing of
// the memory past a short name goes into the file.
TEST(Gdi, EmfFontNamesHoldTheNameAndZeros) {
  const struct {
    const char* name;
    std::u16string face;
  } cases[] = {
      {"Arial", u"Arial"},
      {"A", u"A"},
      {"DejaVu Sans", u"DejaVu Sans"},
      {"DejaVu Sans Condensed Bold", u"DejaVu Sans Condensed Bold"},
      {"Schrift \xC3\xA4\xC3\xB6", u"Schrift \u00E4\u00F6"},
      {"abcdefghijklmnopqrstuvwxyz01234", u"abcdefghijklmnopqrstuvwxyz01234"},
      {"abcdefghijklmnopqrstuvwxyz012345", u"abcdefghijklmnopqrstuvwxyz01234"},
      {"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GdiRecordDC rec(200, 100, 96);
    GdiFont f;
    std::memset(f.faceName, 0, sizeof f.faceName);
    std::strncpy(f.faceName, c.name, sizeof f.faceName);
    rec.SelectFont(f);
    rec.TextOut(10, -10, "x", -1);
    const std::string path = TempPath("font.emf");
    std::remove(path.c_str());
    ASSERT_TRUE(rec.WriteEmf(path.c_str()));
    const std::string emf = ReadFile(path);
    size_t at = 0;
    int fonts = 0;
    while (at + 8 <= emf.size()) {
      const uint32_t type = U32(emf, at), size = U32(emf, at + 4);
      ASSERT_TRUE(size >= 8 && at + size <= emf.size());
      if (type == 82) {  // EMR_EXTCREATEFONTINDIRECTW: the LOGFONTW after ihFont
        ++fonts;
        ASSERT_GE(size, 12u + 28u + 64u);
        std::u16string face;
        for (size_t k = 0; k < 32; ++k) {
          const size_t p = at + 12 + 28 + 2 * k;
          face.push_back(char16_t(uint8_t(emf[p]) | uint8_t(emf[p + 1]) << 8));
        }
        const std::u16string want = c.face + std::u16string(32 - c.face.size(), u'\0');
        EXPECT_TRUE(face == want) << "the face field differs";
      }
      at += size;
    }
    EXPECT_EQ(fonts, 1);
  }
}

TEST(Gdi, FilesOfTheBackEnds) {
  const std::string png = TempPath("a.png"), bmp = TempPath("a.bmp"), jpg = TempPath("a.jpg");
  GdiImageDC img(30, 20);
  img.SelectPen(GdiPen{GDI_PS_SOLID, 0, GdiRGB(0, 0, 255)});
  img.MoveTo(0, 5);
  img.LineTo(29, 5);
  EXPECT_EQ(img.GetPixel(10, 5), GdiRGB(0, 0, 255));
  ASSERT_TRUE(img.Save(png.c_str()));
  ASSERT_TRUE(img.Save(bmp.c_str()));
  ASSERT_TRUE(img.Save(jpg.c_str(), nullptr, 90));
  EXPECT_EQ(ReadFile(png).substr(1, 3), "PNG");
  EXPECT_EQ(ReadFile(bmp).substr(0, 2), "BM");
  EXPECT_EQ(uint8_t(ReadFile(jpg)[0]), 0xFF);
  EXPECT_FALSE(img.Save(TempPath("a.xyz").c_str()));
  EXPECT_FALSE(img.Save("/nonexistent-dir/a.png"));

  const std::string pdf = TempPath("a.pdf");
  {
    GdiPdfDC p(pdf.c_str(), 100, 50, 300);
    ASSERT_TRUE(p.Ok());
    EXPECT_NEAR(p.DeviceWidth(), 1181, 3);
    p.SetMapMode(GDI_MM_LOMETRIC);
    p.Rectangle(100, -100, 900, -400);
    p.TextOut(100, -450, "PDF", -1);
    ASSERT_TRUE(p.Finish());
  }
  EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");
  // A document abandoned before Finish leaves the previous file alone.
  {
    GdiPdfDC p(pdf.c_str(), 100, 50, 300);
    p.Rectangle(0, 0, 10, 10);
  }
  EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");
  GdiPdfDC bad("/nonexistent-dir/a.pdf", 100, 50);
  EXPECT_FALSE(bad.Ok());
  EXPECT_FALSE(bad.Finish());
}

// The SVG generator has no clip rectangles: lines, figures and texts that
// cross the clip are cut in the geometry before they are written.
TEST(Gdi, SvgIsClippedInGeometry) {
  const std::string path = TempPath("a.svg");
  {
    GdiSvgDC svg(path.c_str(), 200, 100);
    ASSERT_TRUE(svg.Ok());
    GdiRect clip{0, 0, 50, 100};
    svg.SelectClipRect(&clip);
    svg.SelectPen(GdiPen{GDI_PS_SOLID, 1, 0});
    GdiPoint line[3] = {{10, 10}, {180, 10}, {180, 90}};
    svg.Polyline(line, 3);
    svg.SelectBrush(GdiBrush{GDI_BS_SOLID, 0xFF, 0});
    GdiPoint sq[4] = {{20, 20}, {120, 20}, {120, 80}, {20, 80}};
    svg.Polygon(sq, 4);
    svg.TextOut(150, 50, "outside", -1);
    svg.TextOut(5, 50, "inside", -1);
    svg.TextOut(30, 70, "across", -1);  // crosses the clip's edge at x = 50
    ASSERT_TRUE(svg.Finish());
  }
  std::string s = ReadFile(path);
  EXPECT_NE(s.find("<svg"), std::string::npos);
  EXPECT_NE(s.find("10,10 50,10"), std::string::npos);
  EXPECT_EQ(s.find("180"), std::string::npos);
  EXPECT_EQ(s.find("120"), std::string::npos);
  EXPECT_NE(s.find("inside"), std::string::npos);
  EXPECT_EQ(s.find("outside"), std::string::npos);
  EXPECT_EQ(s.find("across"), std::string::npos);  // only the outlines of its left part
}

TEST(Gdi, TextMeasuresInLogicalUnits) {
  GdiMeasureDC dc(1000, 1000, 96);
  GdiFont f;
  f.height = -20;
  dc.SelectFont(f);
  GdiSize s1, s2;
  ASSERT_TRUE(dc.GetTextExtent("Hello", -1, &s1));
  // Logical sizes do not depend on the device resolution.
  dc.SetMapMode(GDI_MM_ANISOTROPIC);
  dc.SetWindowExt(2, 2);
  dc.SetViewportExt(1, 1);
  ASSERT_TRUE(dc.GetTextExtent("Hello", -1, &s2));
  EXPECT_NEAR(s2.cx, s1.cx, 4);
  EXPECT_GT(s1.cx, 30);
  GdiTextMetrics tm;
  ASSERT_TRUE(dc.GetTextMetrics(&tm));
  EXPECT_EQ(tm.height, tm.ascent + tm.descent);
  EXPECT_GE(tm.height, 20);
}

// Pictures may ask for fonts of any height: the largest of both signs
// measure, with no overflow on the way.
TEST(Gdi, HugeFontHeightsMeasure) {
  for (int32_t height : {INT32_MAX, INT32_MIN + 1, 2000000000}) {
    SCOPED_TRACE(height);
    GdiMeasureDC dc(1000, 1000, 96);
    GdiFont f;
    f.height = height;
    dc.SelectFont(f);
    GdiTextMetrics tm;
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    EXPECT_GT(tm.height, 0);
  }
}

}  // namespace

// Rubber bands: drawing twice under NOTXORPEN or NOT restores the image; the
// document back ends and the recorder never paint such feedback (the
// recorder keeps the call).
TEST(Gdi, RasterOperationsInvertAndRestore) {
  GdiImageDC img(40, 40);
  img.SelectBrush(GdiBrush{GDI_BS_SOLID, GdiRGB(200, 10, 10), 0});
  img.Rectangle(0, 0, 20, 20);
  EXPECT_EQ(img.SetROP2(GDI_R2_NOTXORPEN), GDI_R2_COPYPEN);
  EXPECT_EQ(img.SetROP2(99), 0);
  img.SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  img.SelectPen(GdiPen{GDI_PS_SOLID, 0, 0});
  img.Rectangle(5, 5, 30, 30);
  EXPECT_EQ(img.GetPixel(5, 10), GdiRGB(55, 245, 245));  // ~(black ^ red fill)
  EXPECT_EQ(img.GetPixel(29, 10), GdiRGB(0, 0, 0));      // ~(black ^ white)
  img.Rectangle(5, 5, 30, 30);
  EXPECT_EQ(img.GetPixel(5, 10), GdiRGB(200, 10, 10));
  EXPECT_EQ(img.GetPixel(29, 10), GdiRGB(255, 255, 255));
  img.SetROP2(GDI_R2_NOT);
  img.SelectBrush(GdiBrush{GDI_BS_SOLID, 0, 0});
  img.Rectangle(30, 30, 35, 35);
  EXPECT_EQ(img.GetPixel(32, 32), GdiRGB(0, 0, 0));
  img.Rectangle(30, 30, 35, 35);
  EXPECT_EQ(img.GetPixel(32, 32), GdiRGB(255, 255, 255));

  GdiRecordDC rec;
  rec.SetROP2(GDI_R2_NOT);
  rec.Rectangle(0, 0, 5, 5);
  ASSERT_EQ(rec.Records().size(), 2u);
  EXPECT_EQ(rec.Records()[0].op, GdiOp::SetROP2);
  GdiImageDC target(10, 10);
  rec.Replay(target);
  EXPECT_EQ(target.GetROP2(), GDI_R2_NOT);
}

// An image kept as a picture takes no screen feedback (selection marks are
// drawn under raster operations), but all the rest, and switched back it
// shows feedback again.
TEST(Gdi, APictureTakesNoScreenFeedback) {
  GdiImageDC img(40, 40);
  img.SetScreenFeedback(false);
  img.SelectPen(GdiPen{GDI_PS_SOLID, 0, 0});
  img.SelectBrush(GdiBrush{GDI_BS_SOLID, GdiRGB(0, 0, 255), 0});
  for (int rop : {GDI_R2_NOT, GDI_R2_NOTXORPEN}) {
    img.SetROP2(rop);
    img.Rectangle(5, 5, 30, 30);
    EXPECT_EQ(img.GetPixel(10, 10), GdiRGB(255, 255, 255)) << rop;
  }
  img.SetROP2(GDI_R2_COPYPEN);
  img.Rectangle(5, 5, 30, 30);
  EXPECT_EQ(img.GetPixel(10, 10), GdiRGB(0, 0, 255));
  img.SetScreenFeedback(true);
  img.SetROP2(GDI_R2_NOT);
  img.Rectangle(5, 5, 30, 30);
  EXPECT_EQ(img.GetPixel(10, 10), GdiRGB(255, 255, 0));
}
