// Text drawing and measuring, checked as the device calls a recording
// context receives from a device whose characters are a quarter of the font
// height wide (10 units at the base height 40) and whose fonts have ascent
// 32, descent 8 and internal leading 6.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "duv2a/duv2a.h"
#include "duv2a/duv2a_fill.h"
#include "g_context_p.h"
#include "g_text_p.h"

namespace {

class FixedDC : public GdiRecordDC {
 public:
  FixedDC() : GdiRecordDC(2000, 2000) {}
  bool GetTextMetrics(GdiTextMetrics* tm) override {
    *tm = GdiTextMetrics{40, 32, 8, 6, 10};
    return true;
  }

 protected:
  bool MeasureText(const std::string& t, double* w, double* h) override {
    size_t chars = 0;
    for (unsigned char ch : t) chars += (ch & 0xC0) != 0x80;
    *h = std::abs(State().font.height);
    *w = *h / 4 * double(chars);
    return true;
  }
};

struct TextRun {
  std::string text;
  GdiPoint at;
  int32_t height;  // of the font selected when it was drawn
  std::vector<int32_t> dx;
};

// A context on the fixed device; page mapping (100 logical units per page
// unit, page y 0 at logical -H).
struct Text : ::testing::Test {
  static constexpr int H = 2000;
  FixedDC rec;
  HANDL h = 0;
  G_TEXTSTYLE style{};
  void SetUp() override {
    h = G_Create(&rec, 0, 2000, H);
    ASSERT_NE(h, 0);
    ASSERT_EQ(G_GetTextStyle(h, &style), 1);
    SetHeight(-40);
  }
  void TearDown() override { EXPECT_EQ(G_Destroy(h), 1); }
  void SetHeight(int32_t height, double angle = 0) {
    style.height = height;
    style.angle = angle;
    ASSERT_EQ(G_SetTextStyle(h, &style), 1);
    rec.Clear();
  }
  std::vector<TextRun> Runs() const {
    std::vector<TextRun> out;
    int32_t height = style.height;
    for (const GdiRecord& r : rec.Records()) {
      if (r.op == GdiOp::SelectFont) height = r.args[0];
      if (r.op != GdiOp::ExtTextOut) continue;
      out.push_back(TextRun{r.text, {r.args[0], r.args[1]}, height,
                        std::vector<int32_t>(r.args.begin() + 8, r.args.end())});
    }
    return out;
  }
  std::vector<const GdiRecord*> Ops(GdiOp op) const {
    std::vector<const GdiRecord*> out;
    for (const GdiRecord& r : rec.Records())
      if (r.op == op) out.push_back(&r);
    return out;
  }
};

TEST_F(Text, SuperscriptAndSubscriptRuns) {
  // Start point (10, 10) is logical (1000, -1000).
  struct Case {
    int32_t height;
    const char* text;
    std::vector<std::pair<std::string, GdiPoint>> runs;
    std::vector<int32_t> heights;
  } cases[] = {
      {-40, "x^{2}y", {{"x", {1000, -1000}}, {"2", {1010, -989}}, {"y", {1017, -1000}}}, {-40, -28, -40}},
      {40, "x^{2}y", {{"x", {1000, -1000}}, {"2", {1010, -1011}}, {"y", {1017, -1000}}}, {40, 28, 40}},
      {-40, "H_{2}O", {{"H", {1000, -1000}}, {"2", {1010, -1011}}, {"O", {1017, -1000}}}, {-40, -28, -40}},
      // A nested script keeps the script size; the outer one resumes after it.
      {-40, "e^{a_{i}b}", {{"e", {1000, -1000}}, {"a", {1010, -989}}, {"i", {1017, -1000}}, {"b", {1024, -989}}},
       {-40, -28, -28, -28}},
  };
  for (const Case& c : cases) {
    SetHeight(c.height);
    ASSERT_EQ(G_Text(h, 10, 10, c.text, nullptr, 0, nullptr), 1);
    std::vector<TextRun> runs = Runs();
    ASSERT_EQ(runs.size(), c.runs.size()) << c.text;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, c.runs[i].first) << c.text << " run " << i;
      EXPECT_EQ(runs[i].at, c.runs[i].second) << c.text << " run " << i;
      EXPECT_EQ(runs[i].height, c.heights[i]) << c.text << " run " << i;
    }
  }
}

TEST_F(Text, RotatedBaselineAdvancesAlongTheAngle) {
  SetHeight(-40, 90);
  // 20 characters are 200 units; the space item ends the run.
  ASSERT_EQ(G_Text(h, 10, 30, "aaaaaaaaaaaaaaaaaaaa@s{0}b^{c}", nullptr, 0, nullptr), 1);
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].at, (GdiPoint{1000, 1000}));
  EXPECT_EQ(runs[1].at, (GdiPoint{1000, 1200}));
  EXPECT_EQ(runs[2].at, (GdiPoint{989, 1210}));  // the superscript shifts left of an upward baseline
  auto fonts = Ops(GdiOp::SelectFont);
  ASSERT_FALSE(fonts.empty());
  EXPECT_EQ(fonts[0]->args[2], -900);  // escapement: minus the angle in tenths
}

TEST_F(Text, TabStopsAndSpaces) {
  ASSERT_EQ(G_Text(h, 10, 10, "abc@t{0.25}d@s{0.5}e@s{-0.2}f", nullptr, 0, nullptr), 1);
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[1].at, (GdiPoint{1025, -1000}));
  EXPECT_EQ(runs[2].at, (GdiPoint{1085, -1000}));
  EXPECT_EQ(runs[3].at, (GdiPoint{1075, -1000}));
  rec.Clear();
  ASSERT_EQ(G_Text(h, 10, 10, "a long text@t{5}x", nullptr, 0, nullptr), 1);
  EXPECT_EQ(Runs()[1].at, (GdiPoint{1500, -1000}));
}

TEST_F(Text, MeasuringFollowsTheDrawing) {
  struct Case {
    const char* text;
    double w, hgt;
    int32_t sum;
  } cases[] = {
      {"x^{2}", 0.17, 0.40, 17},
      {"abc", 0.30, 0.40, 30},
      {"abc@t{0.25}d", 0.35, 0.40, 35},  // the pen's furthest point
      {"ab@t{0.5}", 0.50, 0.40, 50},
      {"ab@s{1}", 1.20, 0.40, 120},
      {"@l{2,0,1,0,0,0}", 2.0, 0, 200},
      {"@m{0.3,1,1,0,0,0,0,0,0}", 0.30, 0, 30},
      {"@h{0,1,1,0.1}", 0.32, 0, 32},  // a box of width 0 is a square of 0.8 x 40
      {"", 0, 0, 0},
      {"^{2}", 0.07, 0.28, 7},
  };
  for (const Case& c : cases) {
    double ext[2] = {-1, -1};
    int32_t sum = -1;
    ASSERT_EQ(G_GetTextExt(h, c.text, ext, &sum), 1) << c.text;
    EXPECT_NEAR(ext[0], c.w, 1e-9) << c.text;
    EXPECT_NEAR(ext[1], c.hgt, 1e-9) << c.text;
    EXPECT_EQ(sum, c.sum) << c.text;
  }
  EXPECT_TRUE(Runs().empty());  // measuring draws nothing
}

TEST_F(Text, AlignmentMovesTheStartPoint) {
  // World window 0..1000 on page 0..10: one logical unit per world unit;
  // world (100, 2200) is logical (100, 200).
  ASSERT_EQ(G_SetWindow(h, 0, 1000, 0, 1000), 1);
  ASSERT_EQ(G_SetViewport(h, 0, 10, 0, 10), 1);
  ASSERT_EQ(G_SetTransformation(h, 1), 1);
  struct Case {
    uint16_t flags;
    GdiPoint at;
  } cases[] = {
      {G_TA_RIGHT | G_TA_TOP, {70, 168}},
      {G_TA_CENTER | G_TA_MIDDLE, {85, 187}},
      {G_TA_LEFT | G_TA_BOTTOM, {100, 208}},
      {G_TA_BASELINE, {100, 200}},
      {0, {100, 200}},
      {G_TA_RIGHT | G_TA_CENTER | G_TA_TOP | G_TA_BOTTOM, {70, 168}},  // the first flag of each kind counts
  };
  for (const Case& c : cases) {
    rec.Clear();
    ASSERT_EQ(G_SetTextAlign(h, c.flags), 1);
    uint16_t back = 0;
    ASSERT_EQ(G_GetTextAlign(h, &back), 1);
    EXPECT_EQ(back, c.flags);
    ASSERT_EQ(G_TextWithAlign(h, 0, 100, 2200, "abc", nullptr), 1);
    auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].at, c.at) << c.flags;
  }
  EXPECT_EQ(G_GetTransformation(h), 1);
}

TEST_F(Text, SqueezeNarrowsCharacters) {
  int32_t e = 2;
  ASSERT_EQ(G_Text(h, 0, 20, "abcd", nullptr, 0, &e), 1);
  EXPECT_EQ(e, 0);
  e = 6;
  ASSERT_EQ(G_Text(h, 0, 20, "abcd^{ef}g", nullptr, 0, &e), 1);
  EXPECT_EQ(e, 0);
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].dx, (std::vector<int32_t>{9, 9, 10, 10}));
  EXPECT_EQ(runs[1].dx, (std::vector<int32_t>{9, 9, 9, 9}));
  EXPECT_EQ(runs[2].dx, (std::vector<int32_t>{6, 6}));  // script characters are 7 wide, less one
  EXPECT_EQ(runs[2].at.x, 36);
  EXPECT_TRUE(runs[3].dx.empty());  // the count is used up
  EXPECT_EQ(runs[3].at.x, 48);

  // A reference context that measures wider asks for no squeeze; the text is
  // aligned to the reference's width.
  HANDL ref = G_Create(nullptr, 0, 2000, 2000);
  ASSERT_NE(ref, 0);
  rec.Clear();
  ASSERT_EQ(G_SetTextAlign(h, G_TA_RIGHT), 1);
  ASSERT_EQ(G_TextWithAlign(h, ref, 10, 10, "abc", nullptr), 1);
  G_TEXTSTYLE given{};
  ASSERT_EQ(G_GetTextStyle(ref, &given), 1);
  EXPECT_EQ(std::memcmp(&given, &style, sizeof style), 0);  // the reference took this style
  double ext[2];
  ASSERT_EQ(G_GetTextExt(ref, "abc", ext, nullptr), 1);
  runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].at.x, g_round(1000 - ext[0] * 100));
  EXPECT_EQ(G_Destroy(ref), 1);
}

TEST_F(Text, ArrowLineAndHeads) {
  // hb -40: s = -11, so the arrow runs 11 units above the baseline.
  ASSERT_EQ(G_Text(h, 10, 10, "@a{5,0,2,255,0,0,2,0.3,0.2}x", nullptr, 0, nullptr), 1);
  auto moves = Ops(GdiOp::MoveTo);
  auto lines = Ops(GdiOp::LineTo);
  auto polys = Ops(GdiOp::Polygon);
  ASSERT_EQ(moves.size(), 1u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(moves[0]->args, (std::vector<int32_t>{1000, -989}));
  EXPECT_EQ(lines[0]->args, (std::vector<int32_t>{1500, -989}));
  ASSERT_EQ(polys.size(), 2u);
  // Start head first: tip at the start point, body to the right (pointing
  // outwards); then the end head with its body to the left.
  const auto& s = polys[0]->args;
  const auto& e = polys[1]->args;
  EXPECT_EQ(s[0], 1000);
  EXPECT_EQ(s[1], -989);
  EXPECT_NEAR(s[2], 1030, 1);  // the integer rotation truncates
  EXPECT_NEAR(s[3], -989 - 10, 1);
  EXPECT_NEAR(s[4], 1030, 1);
  EXPECT_NEAR(s[5], -989 + 10, 1);
  EXPECT_EQ(e, (std::vector<int32_t>{1500, -989, 1470, -979, 1470, -999}));
  // The text after it stands on the baseline at the arrow's end.
  EXPECT_EQ(Runs()[0].at, (GdiPoint{1500, -1000}));
  auto brushes = Ops(GdiOp::SelectBrush);
  ASSERT_FALSE(brushes.empty());
  EXPECT_EQ(uint32_t(brushes[0]->args[1]), 0x0000FFu);

  rec.Clear();
  ASSERT_EQ(G_Text(h, 10, 10, "@a{5,0,2,0,0,0,1,0.3,0.2}", nullptr, 0, nullptr), 1);
  polys = Ops(GdiOp::Polygon);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0]->args[0], 1500);  // head type 1: the end only
}

TEST_F(Text, LineSampleAndBoxes) {
  ASSERT_EQ(G_SetWindow(h, 0, 1, 0, 1), 1);
  ASSERT_EQ(G_SetViewport(h, 1, 2, 1, 2), 1);
  ASSERT_EQ(G_SetTransformation(h, 1), 1);
  ASSERT_EQ(G_SetLine(h, 3, 7, 0x123456), 1);
  rec.Clear();
  // World (0, 0) is page (1, 1): logical (100, -1900).
  ASSERT_EQ(G_Text(h, 0, 0, "@l{2,0,3,0,255,0}a", nullptr, 0, nullptr), 1);
  auto lines = Ops(GdiOp::Polyline);
  ASSERT_EQ(lines.size(), 1u);
  const auto& l = lines[0]->args;
  ASSERT_EQ(l.size(), 4u);
  EXPECT_NEAR(l[0], 100, 1);
  EXPECT_NEAR(l[1], -1889, 1);
  EXPECT_NEAR(l[2], 300, 1);
  EXPECT_NEAR(l[3], -1889, 1);
  EXPECT_EQ(Runs()[0].at, (GdiPoint{300, -1900}));
  // The label leaves the context in world coordinates with its line style.
  EXPECT_EQ(G_GetTransformation(h), 1);
  int32_t st, w;
  uint32_t col;
  ASSERT_EQ(G_GetLine(h, &st, &w, &col), 1);
  EXPECT_EQ(st, 3);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(col, 0x123456u);

  // A hatched box of width 0 is a square of side 0.8 x 40 on the baseline.
  rec.Clear();
  ASSERT_EQ(G_Text(h, 0, 0, "@h{0,1,1,0.1}b", nullptr, 0, nullptr), 1);
  auto outline = Ops(GdiOp::Polyline);
  ASSERT_FALSE(outline.empty());
  EXPECT_EQ(outline.back()->args,
            (std::vector<int32_t>{100, -1900, 100, -1868, 132, -1868, 132, -1900, 100, -1900}));
  EXPECT_EQ(Runs()[0].at, (GdiPoint{132, -1900}));
}

TEST_F(Text, MarkersAndFilledBoxes) {
  G_MARKERSTYLE before{};
  ASSERT_EQ(G_GetMarkerIndirect(h, &before), 1);
  ASSERT_EQ(G_Text(h, 10, 10, "@m{0.3,4,1,255,0,0,0,0,255}x", nullptr, 0, nullptr), 1);
  // Half the marker before its centre, |s| above the baseline; half after.
  int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
  for (const GdiRecord& r : rec.Records()) {
    if (r.op != GdiOp::Polygon && r.op != GdiOp::Polyline && r.op != GdiOp::Ellipse &&
        r.op != GdiOp::Rectangle)
      continue;
    for (size_t i = 0; i + 1 < r.args.size(); i += 2) {
      x0 = std::min(x0, r.args[i]);
      x1 = std::max(x1, r.args[i]);
      y0 = std::min(y0, r.args[i + 1]);
      y1 = std::max(y1, r.args[i + 1]);
    }
  }
  ASSERT_LE(x0, x1) << "no marker drawn";
  EXPECT_NEAR((x0 + x1) / 2.0, 1015, 2);
  EXPECT_NEAR((y0 + y1) / 2.0, -989, 2);
  EXPECT_EQ(Runs()[0].at, (GdiPoint{1030, -1000}));
  G_MARKERSTYLE after{};
  ASSERT_EQ(G_GetMarkerIndirect(h, &after), 1);
  EXPECT_EQ(after.shape, before.shape);

  // A filled box: the frame polygon in the fill colour, then horizontal
  // hatch lines 10 units apart inside it.
  rec.Clear();
  ASSERT_EQ(G_Text(h, 10, 10, "@h{1,1,1,0.1,0,0,255,255,255,0,0,0,0}", nullptr, 0, nullptr), 1);
  auto polys = Ops(GdiOp::Polygon);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0]->args, (std::vector<int32_t>{1000, -1000, 1000, -968, 1100, -968, 1100, -1000}));
  auto brushes = Ops(GdiOp::SelectBrush);
  ASSERT_FALSE(brushes.empty());
  EXPECT_EQ(uint32_t(brushes[0]->args[1]), 0x00FFFFu);
  int hatchLines = 0;
  bool afterPolygon = false;
  for (const GdiRecord& r : rec.Records()) {
    if (r.op == GdiOp::Polygon) afterPolygon = true;
    if (!afterPolygon || r.op != GdiOp::Polyline || r.args.size() < 4) continue;
    EXPECT_EQ(r.args[1], r.args.back());  // horizontal
    EXPECT_GT(r.args[1], -1000);
    EXPECT_LT(r.args[1], -968);
    ++hatchLines;
  }
  EXPECT_EQ(hatchLines, 3);
}

TEST_F(Text, ALabelLeavesNoStateBehind) {
  // An unclosed superscript and a Symbol character at the very end.
  ASSERT_EQ(G_Text(h, 0, 10, "x^{2", nullptr, 0, nullptr), 1);
  ASSERT_EQ(G_Text(h, 0, 10, "a\\", nullptr, 0, nullptr), 1);
  rec.Clear();
  ASSERT_EQ(G_Text(h, 0, 10, "y}", nullptr, 0, nullptr), 1);
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].text, "}");  // the earlier open brace is not closed by it
  EXPECT_EQ(rec.State().font.height, -40);
  EXPECT_STRNE(rec.State().font.faceName, "Symbol");
  GdiTextMetrics tm{};
  ASSERT_TRUE(rec.GetTextMetrics(&tm));
}

TEST_F(Text, SymbolAndWindows1252Characters) {
  ASSERT_EQ(G_Text(h, 0, 10, "\\a\\W \xB0" "C \x80 \\\xA5", nullptr, 0, nullptr), 1);
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, "\xCE\xB1");  // alpha
  EXPECT_EQ(runs[1].text, "\xCE\xA9");  // Omega
  EXPECT_EQ(runs[2].text, " \xC2\xB0" "C \xE2\x82\xAC ");
  EXPECT_EQ(runs[3].text, "\xE2\x88\x9E");  // infinity
  bool symbolFace = false;
  for (auto* r : Ops(GdiOp::SelectFont))
    if (r->text == "Symbol" && r->args[8] == 2) symbolFace = true;
  EXPECT_TRUE(symbolFace);
  EXPECT_EQ(runs[1].at.x, runs[0].at.x + 10);
  // Every byte has a character.
  for (int b = 1; b < 256; ++b) {
    EXPECT_NE(g_text_codepoint(uint8_t(b), false), 0u);
    EXPECT_NE(g_text_codepoint(uint8_t(b), true), 0u);
  }
}

TEST_F(Text, BadHandlesAndArguments) {
  double ext[2];
  EXPECT_EQ(G_Text(0, 0, 0, "x", nullptr, 0, nullptr), 0);
  EXPECT_EQ(G_TextWithAlign(0, 0, 0, 0, "x", nullptr), 0);
  EXPECT_EQ(G_GetTextExt(0, "x", ext, nullptr), 0);
  EXPECT_EQ(G_GetTextExt(h, "x", nullptr, nullptr), 0);
  EXPECT_EQ(G_SetTextStyle(0, &style), 0);
  EXPECT_EQ(G_SetTextStyle(h, nullptr), 0);
  EXPECT_EQ(G_GetTextStyle(h, nullptr), 0);
  EXPECT_EQ(G_SetTextAlign(0, 1), 0);
  EXPECT_EQ(G_Text(h, 0, 0, nullptr, nullptr, 0, nullptr), 1);
  EXPECT_TRUE(Runs().empty());
  // A bad reference handle is no reference.
  EXPECT_EQ(G_TextWithAlign(h, 12345, 0, 10, "x", nullptr), 1);
  // Angles that are no numbers turn nothing; the style keeps them.
  G_TEXTSTYLE s = style;
  s.angle = std::nan("");
  ASSERT_EQ(G_SetTextStyle(h, &s), 1);
  EXPECT_EQ(g_context(h)->textAngle, 0);
  s.angle = 1e300;
  ASSERT_EQ(G_SetTextStyle(h, &s), 1);
  EXPECT_GE(g_context(h)->textAngle, -3600);
  EXPECT_LE(g_context(h)->textAngle, 3600);
  G_TEXTSTYLE back{};
  ASSERT_EQ(G_GetTextStyle(h, &back), 1);
  EXPECT_EQ(back.angle, 1e300);
  // Huge items saturate instead of wrapping the pen.
  rec.Clear();
  ASSERT_EQ(G_Text(h, 0, 10, "@s{40}@s{40}x@t{1e9}y", nullptr, 0, nullptr), 1);
  EXPECT_EQ(Runs().size(), 2u);
}

TEST(TextMetafile, CharactersAreDrawnOneByOneAndMeasuredOnTheScreen) {
  GdiRecordDC rec(2000, 2000);
  HANDL h = G_Create(&rec, 1, 2000, 2000);
  ASSERT_NE(h, 0);
  rec.Clear();
  int32_t e = 5;
  ASSERT_EQ(G_Text(h, 1, 10, "ab^{c}", nullptr, 0, &e), 1);
  EXPECT_EQ(e, 0);
  std::vector<std::string> texts;
  std::vector<int32_t> xs;
  for (const GdiRecord& r : rec.Records()) {
    if (r.op != GdiOp::ExtTextOut) continue;
    texts.push_back(r.text);
    xs.push_back(r.args[0]);
    EXPECT_EQ(r.args.size(), 8u);  // no character widths
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(xs.size(), 3u);
  EXPECT_GT(xs[1], xs[0]);
  EXPECT_GT(xs[2], xs[1]);
  double ext[2];
  ASSERT_EQ(G_GetTextExt(h, "ab", ext, nullptr), 1);
  EXPECT_NEAR(ext[0] * 100, xs[1] - xs[0] + (xs[1] - xs[0]), 6);
  EXPECT_EQ(G_Destroy(h), 1);
}

TEST(TextStyle, BytesRoundTripLittleEndian) {
  G_TEXTSTYLE s{};
  s.angle = 45.5;
  s.height = -34;
  s.width = 7;
  s.escapement = -1;
  s.orientation = 2;
  s.weight = 700;
  s.italic = 1;
  s.underline = 2;
  s.strikeOut = 3;
  s.charSet = 4;
  s.outPrecision = 5;
  s.clipPrecision = 6;
  s.quality = 7;
  s.pitchAndFamily = 0x22;
  std::strcpy(s.faceName, "Times New Roman");
  s.color = 0x00112233;
  uint8_t b[G_TEXTSTYLE_BYTES];
  G_TextStyleToBytes(&s, b);
  const uint8_t angle[8] = {0, 0, 0, 0, 0, 0xC0, 0x46, 0x40};  // 45.5
  EXPECT_EQ(std::memcmp(b, angle, 8), 0);
  EXPECT_EQ(b[8], 0xDE);   // -34
  EXPECT_EQ(b[11], 0xFF);
  EXPECT_EQ(b[24], 0xBC);  // 700
  EXPECT_EQ(b[25], 0x02);
  EXPECT_EQ(b[28], 1);
  EXPECT_EQ(b[35], 0x22);
  EXPECT_EQ(std::memcmp(b + 36, "Times New Roman", 16), 0);
  EXPECT_EQ(b[68], 0x33);
  EXPECT_EQ(b[71], 0x00);
  G_TEXTSTYLE r{};
  ASSERT_EQ(G_TextStyleFromBytes(b, sizeof b, &r), 1);
  EXPECT_EQ(std::memcmp(&r, &s, sizeof s), 0);
  // A short record is refused; an unterminated face name is cut.
  EXPECT_EQ(G_TextStyleFromBytes(b, 71, &r), 0);
  std::memset(b + 36, 'A', 32);
  ASSERT_EQ(G_TextStyleFromBytes(b, sizeof b, &r), 1);
  EXPECT_EQ(std::strlen(r.faceName), 31u);
}

TEST(TextStyle, RotatePointsTruncates) {
  GdiPoint p[3] = {{10, 0}, {0, 10}, {-30, 10}};
  RotatePoints(p, 3, std::atan(1.0));  // 45 degrees
  EXPECT_EQ(p[0], (GdiPoint{7, 7}));
  EXPECT_EQ(p[1], (GdiPoint{-7, 7}));
  EXPECT_EQ(p[2], (GdiPoint{-28, -14}));
  GdiPoint q{5, 5};
  RotatePoints(&q, 0, 1.0);
  RotatePoints(&q, -1, 1.0);
  RotatePoints(nullptr, 3, 1.0);
  EXPECT_EQ(q, (GdiPoint{5, 5}));
}

}  // namespace

namespace {

// One raster check with real fonts: a label at 90 degrees is drawn upwards
// from its start point over the length that measuring reports.
TEST(TextPixels, RotatedLabelCoversItsMeasuredExtent) {
  constexpr int N = 1000;
  GdiImageDC img(N, N, 254);  // one 0.1 mm logical unit per pixel
  img.SetMapMode(GDI_MM_LOMETRIC);
  img.SetBkMode(GDI_TRANSPARENT);
  HANDL h = G_Create(&img, 0, N, N);
  ASSERT_NE(h, 0);
  G_TEXTSTYLE s{};
  ASSERT_EQ(G_GetTextStyle(h, &s), 1);
  s.height = -60;
  s.angle = 90;
  ASSERT_EQ(G_SetTextStyle(h, &s), 1);
  const char* label = "Label x^{2} \\p";
  double ext[2] = {0, 0};
  ASSERT_EQ(G_GetTextExt(h, label, ext, nullptr), 1);
  const int W = int(std::lround(ext[0] * 100));
  ASSERT_GT(W, 200);
  ASSERT_EQ(G_Text(h, 5, 2, label, nullptr, 0, nullptr), 1);  // device (500, 800)
  ASSERT_EQ(G_Destroy(h), 1);

  int x0 = N, x1 = -1, y0 = N, y1 = -1;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      GdiColor c = img.GetPixel(x, y);
      if ((c & 0xFF) > 128) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  ASSERT_GE(x1, 0) << "nothing drawn";
  // Upwards from the start point, as long as measured (less the side
  // bearings of the first and last glyph).
  EXPECT_LE(y1, 800 + 2);
  EXPECT_GE(y1, 800 - 12);
  EXPECT_GE(y0, 800 - W - 2);
  EXPECT_LE(y0, 800 - W + 15);
  // The glyphs stand on the baseline, so their ink lies to its left.
  EXPECT_LE(x1, 500 + 16);
  EXPECT_GE(x0, 500 - 70);
  EXPECT_LE(x0, 500 - 35);
}

}  // namespace
