// The label page of gfxdemo: marked-up texts in several fonts, scripts,
// Symbol characters, inline items, alignment around anchor points and a
// fan of rotated labels.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "duv2a/duv2a.h"

namespace {

constexpr int kLogW = 2000, kLogH = 1500;

void Style(HANDL h, const char* face, int height, double angle, GdiColor color, int weight = 400,
           int italic = 0) {
  G_TEXTSTYLE s{};
  G_GetTextStyle(h, &s);
  std::memset(s.faceName, 0, sizeof s.faceName);
  std::snprintf(s.faceName, sizeof s.faceName, "%s", face);
  s.height = height;
  s.angle = angle;
  s.color = color;
  s.weight = weight;
  s.italic = uint8_t(italic);
  G_SetTextStyle(h, &s);
}

// A small cross at a page point.
void Cross(HANDL h, double x, double y) {
  G_SetLine(h, 0, 2, GdiRGB(220, 0, 0));
  G_Line(h, x - 0.15, y, x + 0.15, y);
  G_Line(h, x, y - 0.15, x, y + 0.15);
}

}  // namespace

// Draws the page; false when no context can be made.
bool DrawLabelPage(GdiDC* dc) {
  dc->SetMapMode(GDI_MM_LOMETRIC);
  dc->SetBkMode(GDI_TRANSPARENT);
  HANDL h = G_Create(dc, 0, kLogW, kLogH);
  if (!h) return false;
  G_SetTransformation(h, 0);
  G_SetLine(h, 0, 5, GdiRGB(40, 40, 40));
  double fx[] = {0, 0.5, 19.5, 19.5, 0.5, 0.5}, fy[] = {0, 0.5, 0.5, 14.5, 14.5, 0.5};
  G_Polyline(h, fx, fy, 1, 5);

  // Left column: fonts, scripts and Symbol characters (heights in 0.1 mm).
  Style(h, "Arial", -50, 0, 0, 700);
  G_Text(h, 1, 13.6, "Label markup", nullptr, 0, nullptr);
  Style(h, "Arial", -40, 0, 0);
  G_Text(h, 1, 12.8, "Arial: x^{2} + y^{2} = r^{2},  H_{2}O,  10^{-3} m", nullptr, 0, nullptr);
  Style(h, "Times New Roman", -40, 0, GdiRGB(0, 0, 150));
  G_Text(h, 1, 12.1, "Times: e^{-\\a t} cos(\\w t + \\j), \\D T = 5 \xB0" "C", nullptr, 0, nullptr);
  Style(h, "Courier New", -40, 0, GdiRGB(0, 110, 0));
  G_Text(h, 1, 11.4, "Courier: a_{ij} = b_{i}c_{j}  @@ \\\\ \\{\\}", nullptr, 0, nullptr);
  Style(h, "MS Sans Serif", -40, 0, GdiRGB(120, 0, 120), 400, 1);
  G_Text(h, 1, 10.7, "Sans: \\p r^{2}, \\S x_{i} \\\xA3 \\\xA5, \x80 12,50", nullptr, 0, nullptr);
  Style(h, "Arial", -40, 0, 0);
  G_Text(h, 1, 10.0, "Fields: T = @f{temp}{20.5} K, stray } and ^ stay", nullptr, 0, nullptr);

  // Inline items: legend-like lines with samples, markers, arrows, boxes.
  Style(h, "Arial", -40, 0, 0);
  G_Text(h, 1, 9.0, "@l{1.5,0,4,200,0,0} measured  @l{1.5,1,3,0,0,200} computed", nullptr, 0,
         nullptr);
  G_Text(h, 1, 8.3, "Arrows @a{1.5,0,2,0,0,0,1,0.3,0.2} end, @a{1.5,0,2,0,120,0,2,0.3,0.2} both",
         nullptr, 0, nullptr);
  G_Text(h, 1, 7.6, "Markers @m{0.3,1,2,255,200,0,0,0,0} @m{0.3,4,2,256,0,0,0,0,255} and boxes "
                    "@h{0,3,1,0.1}@s{0.2}@h{0.8,9,1,0.1,0,0,160,255,255,200,0,0,0}",
         nullptr, 0, nullptr);
  G_Text(h, 1, 6.9, "Tabs:@t{3}1.0@t{5}2.50@t{7}x^{3}", nullptr, 0, nullptr);

  // Alignment around anchor points (red crosses).
  static const struct {
    uint16_t flags;
    const char* name;
  } aligns[] = {
      {G_TA_LEFT | G_TA_BASELINE, "left base"}, {G_TA_CENTER | G_TA_MIDDLE, "centre middle"},
      {G_TA_RIGHT | G_TA_TOP, "right top"},     {G_TA_LEFT | G_TA_BOTTOM, "left bottom"},
  };
  Style(h, "Arial", -35, 0, GdiRGB(0, 0, 0));
  for (int i = 0; i < 4; ++i) {
    double x = 3 + 4.2 * (i % 2), y = 4.8 - 1.2 * (i / 2);
    Cross(h, x, y);
    G_SetTextAlign(h, aligns[i].flags);
    G_TextWithAlign(h, 0, x, y, aligns[i].name, nullptr);
  }

  // A fan of rotated labels centred on one point, and a vertical axis title.
  G_SetTextAlign(h, G_TA_LEFT | G_TA_MIDDLE);
  for (int a = 0; a < 360; a += 45) {
    Style(h, "Arial", -32, a, GdiRGB(a % 256, 60, 200 - a / 2));
    char buf[64];
    std::snprintf(buf, sizeof buf, "      %d\xB0: x^{2}_{i}", a);
    G_TextWithAlign(h, 0, 14.5, 9.5, buf, nullptr);
  }
  Cross(h, 14.5, 9.5);
  Style(h, "Times New Roman", -45, 90, 0);
  G_SetTextAlign(h, G_TA_CENTER | G_TA_BOTTOM);
  G_TextWithAlign(h, 0, 18.8, 4, "Pressure p / 10^{5} Pa", nullptr);

  // Tick labels under a short axis.
  Style(h, "Arial", -30, 0, 0);
  G_SetTextAlign(h, G_TA_CENTER | G_TA_TOP);
  G_SetLine(h, 0, 3, 0);
  G_Line(h, 10, 1.6, 17.5, 1.6);
  for (int i = 0; i <= 5; ++i) {
    double x = 10 + 1.5 * i;
    G_Line(h, x, 1.6, x, 1.8);
    char buf[32];
    std::snprintf(buf, sizeof buf, "10^{%d}", i - 2);
    G_TextWithAlign(h, 0, x, 1.5, buf, nullptr);
  }
  return G_Destroy(h) == 1;
}
