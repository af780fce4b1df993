// The filled-figure pages of gfxdemo: hatch fills of rectangles and of
// rotated and concave polygons; a colour-banded surface, a fishnet and filled
// contour bands of a 50 x 50 grid; the 21 markers; number labels in every
// format. Each page is written as fills-NAME.png and fills-NAME.pdf.
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "duv2a/duv2a_color.h"
#include "duv2a/duv2a_fill.h"

namespace {

// 20 x 15 cm pages in the 0.1 mm mapping, y up; page units are centimetres.
constexpr double kPageW = 20, kPageH = 15;
constexpr int kLogW = 2000, kLogH = 1500;

// Text straight through the device, at page position (x, y) in cm.
void Text(GdiDC* dc, double x, double y, const std::string& s, int height = 30, int weight = 400) {
  GdiFont f;
  f.height = -height;
  f.weight = weight;
  dc->SelectFont(f);
  dc->TextOut(int(std::lround(x * 100)), int(std::lround(y * 100 - kLogH)), s.c_str(), -1);
}

void Title(GdiDC* dc, const std::string& s) { Text(dc, 0.6, 14.2, s, 45, 700); }

// Colours of the palette by index.
uint32_t Pal(int i) { return G__ConvertColor(i); }

// ---- hatch fills ------------------------------------------------------------------

void Outline(HANDL h, const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<double> px(1, 0), py(1, 0);
  px.insert(px.end(), x.begin(), x.end());
  py.insert(py.end(), y.begin(), y.end());
  px.push_back(x[0]);
  py.push_back(y[0]);
  G_SetLine(h, 0, 4, 0);
  G_Polyline(h, px.data(), py.data(), 1, int(px.size()) - 1);
}

void HatchPolygon(HANDL h, const std::vector<double>& x, const std::vector<double>& y, uint8_t flags,
                  int spacing, int width, uint32_t color) {
  double x0 = x[0], x1 = x[0], y0 = y[0], y1 = y[0];
  for (size_t i = 0; i < x.size(); ++i) {
    x0 = std::min(x0, x[i]);
    x1 = std::max(x1, x[i]);
    y0 = std::min(y0, y[i]);
    y1 = std::max(y1, y[i]);
  }
  G_HATCHSTYLE hs{flags, 0, int16_t(spacing), 0, uint8_t(width), 0, color};
  G_FillHatchPolygon(h, &hs, x0, y0, x1, y1, x.data(), y.data(), int(x.size()));
  Outline(h, x, y);
}

void HatchPage(HANDL h, GdiDC* dc) {
  Title(dc, "Hatch fills: every combination of the four directions");
  G_SetTransformation(h, 0);
  // Rectangles: flags 1 to 15, spacing 1.5 mm, alternating offsets, in the
  // context's line style.
  for (int f = 1; f <= 15; ++f) {
    const int row = (f - 1) / 8, col = (f - 1) % 8;
    const double x0 = 0.6 + col * 2.4, y0 = 10.3 - row * 3.3, x1 = x0 + 2.0, y1 = y0 + 2.6;
    G_SetLine(h, 0, 3, Pal(1 + (f % 7)));
    G_HATCHSTYLE hs{uint8_t(f), 0, 15, int16_t(f % 2 ? 0 : 7), 1, 0, 0};
    G_FillHatchRect(h, &hs, y0, y1, x0, x1);
    G_SetLine(h, 0, 4, 0);
    G_SetSolidBrush(h, 0x01000000);
    G_Rect(h, x0, y0, x1, y1);
    char label[16];
    std::snprintf(label, sizeof label, "0x%02X", f);
    Text(dc, x0, y0 - 0.45, label, 28);
  }
  // A dashed hatch in the last slot of the second row.
  {
    const double x0 = 0.6 + 7 * 2.4, y0 = 7.0, x1 = x0 + 2.0, y1 = y0 + 2.6;
    G_SetLine(h, 1, 3, Pal(4));
    G_HATCHSTYLE hs{0x03, 0, 25, 0, 1, 0, 0};
    G_ResetPolyline();
    G_FillHatchRect(h, &hs, y0, y1, x0, x1);
    G_SetLine(h, 0, 4, 0);
    G_Rect(h, x0, y0, x1, y1);
    Text(dc, x0, y0 - 0.45, "dashed", 28);
  }
  // Rotated rectangles and concave polygons with the hatch's own pen.
  auto rotated = [&](double cx, double cy, double w, double hgt, double deg, uint8_t flags, uint32_t col) {
    const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
    std::vector<double> x, y;
    const double cw[4][2] = {{-w / 2, -hgt / 2}, {w / 2, -hgt / 2}, {w / 2, hgt / 2}, {-w / 2, hgt / 2}};
    for (const auto& p : cw) {
      x.push_back(cx + p[0] * c - p[1] * s);
      y.push_back(cy + p[1] * c + p[0] * s);
    }
    HatchPolygon(h, x, y, flags, 14, 2, col);
  };
  rotated(1.6, 3.7, 2.0, 1.0, 25, 0x01, Pal(12));
  rotated(4.4, 3.7, 2.0, 1.0, -40, 0x04 | 0x01, Pal(9));
  rotated(1.6, 1.6, 2.0, 0.8, 60, 0x0A, Pal(2));
  rotated(4.4, 1.6, 2.0, 1.0, 90 + 15, 0x02, Pal(5));
  Text(dc, 0.6, 5.0, "rotated rectangles", 28);

  // A five-pointed star, an L, a comb, and a self-crossing figure.
  std::vector<double> sx, sy;
  for (int i = 0; i < 10; ++i) {
    const double a = M_PI / 2 + i * M_PI / 5, r = i % 2 ? 0.75 : 1.9;
    sx.push_back(7.6 + r * std::cos(a));
    sy.push_back(2.6 + r * std::sin(a));
  }
  HatchPolygon(h, sx, sy, 0x05, 12, 2, Pal(4));
  HatchPolygon(h, {9.8, 12.2, 12.2, 10.6, 10.6, 9.8}, {0.7, 0.7, 1.5, 1.5, 4.6, 4.6}, 0x08, 13, 2, Pal(1));
  std::vector<double> cx{12.8, 15.6, 15.6}, cy{0.7, 0.7, 4.6};
  for (int t = 4; t >= 0; --t) {  // comb teeth pointing down from the top bar
    const double l = 12.8 + t * 0.56;
    cx.insert(cx.end(), {l + 0.36, l + 0.36, l + 0.2, l + 0.2});
    cy.insert(cy.end(), {4.6, 1.6, 1.6, 4.6});
  }
  cx.push_back(12.8);
  cy.push_back(4.6);
  HatchPolygon(h, cx, cy, 0x02 | 0x08, 16, 1, Pal(6));
  // Area under a 2000-point curve down to its base line.
  std::vector<double> ax, ay;
  for (int i = 0; i <= 2000; ++i) {
    const double t = i / 2000.0;
    ax.push_back(16.1 + 3.4 * t);
    ay.push_back(2.4 + 1.2 * std::sin(t * 9) * std::exp(-t) + 0.15 * std::sin(t * 140));
  }
  ax.insert(ax.end(), {19.5, 16.1});
  ay.insert(ay.end(), {0.7, 0.7});
  HatchPolygon(h, ax, ay, 0x04, 10, 1, Pal(10) & 0x00A000);
  Text(dc, 6.0, 5.0, "concave polygons and the area under a curve", 28);
}

// ---- surfaces, fishnet and contour bands --------------------------------------------

constexpr int kGrid = 50, kBands = 12;

double Field(double x, double y) {
  return std::sin(x) * std::cos(y * 0.8) + 0.5 * std::exp(-((x - 1) * (x - 1) + (y + 1) * (y + 1)));
}

uint32_t BandColor(int b) {
  // Blue through green to red.
  const double t = b / double(kBands - 1);
  const int r = int(255 * std::min(1.0, std::max(0.0, 2 * t - 0.5)));
  const int g = int(255 * (1 - std::fabs(2 * t - 1)) * 0.9);
  const int bl = int(255 * std::min(1.0, std::max(0.0, 1.5 - 2 * t)));
  return GdiRGB(r, g, bl);
}

struct VPoint {
  double x, y, v;
};

// The part of a polygon where the value is >= lo (sign +1) or <= hi (-1).
std::vector<VPoint> ClipValue(const std::vector<VPoint>& in, double level, int sign) {
  std::vector<VPoint> out;
  for (size_t i = 0; i < in.size(); ++i) {
    const VPoint& a = in[i];
    const VPoint& b = in[(i + 1) % in.size()];
    const bool ina = sign * (a.v - level) >= 0, inb = sign * (b.v - level) >= 0;
    if (ina) out.push_back(a);
    if (ina != inb) {
      const double t = (level - a.v) / (b.v - a.v);
      out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), level});
    }
  }
  return out;
}

// The grid cut into band pieces, owning every point and cell.
struct BandedGrid {
  double vmin = 1e300, vmax = -1e300;
  std::deque<std::vector<G_DPOINT>> points;
  std::deque<G_SURFACECELL> pieces;
  std::vector<G_SURFACECELL> cells;                 // for G_Surface
  std::vector<std::vector<G_SURFACECELL*>> bands;  // pieces of each band

  int Band(double v) const {
    int b = int((v - vmin) / (vmax - vmin) * kBands);
    return b < 0 ? 0 : b >= kBands ? kBands - 1 : b;
  }
  G_DPOINT* Keep(std::vector<G_DPOINT> p) {
    points.push_back(std::move(p));
    return points.back().data();
  }

  BandedGrid() {
    auto X = [](int i) { return -3.0 + 6.0 * i / kGrid; };
    for (int j = 0; j <= kGrid; ++j)
      for (int i = 0; i <= kGrid; ++i) {
        vmin = std::min(vmin, Field(X(i), X(j)));
        vmax = std::max(vmax, Field(X(i), X(j)));
      }
    bands.resize(kBands);
    const double width = (vmax - vmin) / kBands;
    for (int j = 0; j < kGrid; ++j)
      for (int i = 0; i < kGrid; ++i) {
        std::vector<VPoint> q = {{X(i), X(j), Field(X(i), X(j))},
                                 {X(i + 1), X(j), Field(X(i + 1), X(j))},
                                 {X(i + 1), X(j + 1), Field(X(i + 1), X(j + 1))},
                                 {X(i), X(j + 1), Field(X(i), X(j + 1))}};
        std::vector<G_DPOINT> quad;
        int lo = kBands, hi = -1;
        for (const VPoint& p : q) {
          quad.push_back({p.x, p.y});
          lo = std::min(lo, Band(p.v));
          hi = std::max(hi, Band(p.v));
        }
        G_SURFACECELL cell{Keep(quad), 4, 0, lo, nullptr};
        G_SURFACECELL** link = &cell.next;
        for (int b = lo; b <= hi; ++b) {
          std::vector<VPoint> part = q;
          if (b > 0) part = ClipValue(part, vmin + b * width, +1);
          if (b < kBands - 1 && part.size() >= 3) part = ClipValue(part, vmin + (b + 1) * width, -1);
          if (part.size() < 3) continue;
          std::vector<G_DPOINT> pts;
          for (const VPoint& p : part) pts.push_back({p.x, p.y});
          G_DPOINT* at = Keep(pts);
          // One piece for the surface's chain, another for the band's.
          if (lo != hi) {
            pieces.push_back(G_SURFACECELL{at, int32_t(pts.size()), 0, b, nullptr});
            *link = &pieces.back();
            link = &pieces.back().next;
          }
          pieces.push_back(G_SURFACECELL{at, int32_t(pts.size()), 0, b, nullptr});
          bands[size_t(b)].push_back(&pieces.back());
        }
        cells.push_back(cell);
      }
  }
};

void Panel(HANDL h, double x0, double x1, double y0, double y1) {
  G_SetWindow(h, -3, 3, -3, 3);
  G_SetViewport(h, x0, x1, y0, y1);
  G_SetTransformation(h, 1);
}

void Frame(HANDL h) {
  G_SetTransformation(h, 1);
  G_SetLine(h, 0, 5, 0);
  G_SetSolidBrush(h, 0x01000000);
  G_Rect(h, -3, -3, 3, 3);
}

void SurfacePage(HANDL h, GdiDC* dc) {
  Title(dc, "Surface, fishnet and contour bands of a 50 x 50 grid");
  static BandedGrid g;
  G_SURFACEPARAM p{};
  p.lines[0] = G_LINESTYLE{0, 1, GdiRGB(90, 90, 90)};
  p.lines[1] = G_LINESTYLE{0, 3, 0};
  for (int b = 0; b < G_SURFACE_COLORS; ++b) p.colors[b] = BandColor(std::min(b, kBands - 1));

  // The surface: plain cells in their band's colour, cells that bands cross
  // as chains of pieces, each cell outlined.
  Panel(h, 0.5, 6.5, 5.0, 11.0);
  p.cells = g.cells.data();
  p.count = int32_t(g.cells.size());
  p.outlineMode = 0;
  G_Surface(h, &p);
  Frame(h);

  // The fishnet of the same grid, bent so that the cells are no squares.
  std::vector<G_SURFACECELL> net;
  std::deque<std::vector<G_DPOINT>> netPts;
  auto bend = [](double x, double y) { return G_DPOINT{x + 0.25 * std::sin(y * 1.3), y + 0.25 * std::sin(x * 1.1)}; };
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      const double x0 = -2.7 + 5.4 * i / kGrid, x1 = -2.7 + 5.4 * (i + 1) / kGrid;
      const double y0 = -2.7 + 5.4 * j / kGrid, y1 = -2.7 + 5.4 * (j + 1) / kGrid;
      netPts.push_back({bend(x0, y0), bend(x1, y0), bend(x1, y1), bend(x0, y1)});
      net.push_back(G_SURFACECELL{netPts.back().data(), 4, 0, 0, nullptr});
    }
  Panel(h, 7.0, 13.0, 5.0, 11.0);
  G_SURFACEPARAM n{};
  n.cells = net.data();
  n.count = int32_t(net.size());
  G_SetLine(h, 0, 2, Pal(4));
  G_Fishnet(h, &n);
  Frame(h);

  // Contour bands: one cell per band, its chain holding the band's pieces.
  std::vector<G_SURFACECELL> bandCells(kBands, G_SURFACECELL{nullptr, 0, 0, 0, nullptr});
  for (int b = 0; b < kBands; ++b) {
    G_SURFACECELL** link = &bandCells[size_t(b)].next;
    for (G_SURFACECELL* piece : g.bands[size_t(b)]) {
      piece->next = nullptr;
      *link = piece;
      link = &piece->next;
    }
  }
  Panel(h, 13.5, 19.5, 5.0, 11.0);
  p.cells = bandCells.data();
  p.count = kBands;
  G_FillContour(h, &p);
  Frame(h);

  // The legend, labelled with number labels.
  G_SetTransformation(h, 0);
  G_SetLine(h, 0, 2, 0);
  const double width = (g.vmax - g.vmin) / kBands;
  for (int b = 0; b < kBands; ++b) {
    G_SetSolidBrush(h, BandColor(b));
    const double x = 1.0 + b * 1.5;
    G_Rect(h, x, 2.9, x + 1.5, 3.6);
    char label[32];
    G__DoubleToString(g.vmin + b * width, 2, label, sizeof label);
    Text(dc, x - 0.2, 2.3, label, 26);
  }
  Text(dc, 0.6, 11.6, "G_Surface, outline mode 0", 30);
  Text(dc, 7.1, 11.6, "G_Fishnet", 30);
  Text(dc, 13.6, 11.6, "G_FillContour, 12 bands", 30);
}

// ---- markers ---------------------------------------------------------------------------

void MarkerPage(HANDL h, GdiDC* dc) {
  Title(dc, "The 21 markers at three sizes, line and fill colours");
  G_SetTransformation(h, 0);
  const double sizes[3] = {0.18, 0.32, 0.6};
  for (int s = 0; s <= 20; ++s) {
    const double x = 0.9 + s * 0.9;
    char label[8];
    std::snprintf(label, sizeof label, "%d", s);
    Text(dc, x - 0.12, 12.6, label, 28);
    for (int k = 0; k < 3; ++k) {
      const double y = 11.4 - k * 1.4;
      G_SetMarker(h, s, sizes[k], Pal(1 + (s + k) % 7), Pal(9 + (s + 2 * k) % 6), 1 + k);
      G_Marker(h, x, y);
    }
    // Hollow, thick outline in black.
    G_SetMarker(h, s, 0.5, 0, 0x01000000, 4);
    G_Marker(h, x, 6.8);
  }
  Text(dc, 0.6, 6.0, "hollow, width 4", 26);
  // A scatter of 3000 circles and a cloud of 20000 points through the array
  // calls.
  std::vector<double> x(3001), y(3001), px(20001), py(20001);
  uint32_t seed = 12345;
  auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24);
  };
  for (int i = 1; i <= 3000; ++i) {
    const double r = std::sqrt(-2 * std::log(rnd() + 1e-12)), a = 2 * M_PI * rnd();
    x[size_t(i)] = 5 + 1.0 * std::min(r, 3.5) * std::cos(a);
    y[size_t(i)] = 3.1 + 0.6 * std::min(r, 3.5) * std::sin(a);
  }
  G_SetMarker(h, 3, 0.12, Pal(4), Pal(14), 1);
  G_MarkerPoly(h, x.data(), y.data(), 3000);
  for (int i = 1; i <= 20000; ++i) {
    const double t = rnd() * 2 * M_PI, r = 1.5 + 0.25 * (rnd() - 0.5);
    px[size_t(i)] = 14.5 + r * 1.6 * std::cos(t);
    py[size_t(i)] = 2.9 + r * std::sin(t) * std::cos(t);
  }
  G_SetMarker(h, 20, 0.1, Pal(1), 0, 1);
  G_MarkerPoly(h, px.data(), py.data(), 20000);
  G_SetMarker(h, 12, 0.3, Pal(5), Pal(11), 1);
  G_MarkerPoly2(h, px.data(), py.data(), 20000, 1000);
  Text(dc, 0.6, 0.6, "3000 circles (G_MarkerPoly)", 26);
  Text(dc, 11.0, 0.6, "20000 points, every 1000th a star (G_MarkerPoly2)", 26);
}

// ---- number labels ------------------------------------------------------------------------

// Draws label markup's exponent form as the text library will: "10^{e}"
// with e raised and smaller.
void Markup(GdiDC* dc, double x, double y, const std::string& s) {
  const size_t at = s.find("^{");
  if (at == std::string::npos) {
    Text(dc, x, y, s);
    return;
  }
  const std::string base = s.substr(0, at), exp = s.substr(at + 2, s.find('}', at) - at - 2);
  Text(dc, x, y, base);
  GdiSize sz{0, 0};
  dc->GetTextExtent(base.c_str(), -1, &sz);
  Text(dc, x + sz.cx / 100.0, y + 0.14, exp, 21);
}

void LabelPage(HANDL h, GdiDC* dc) {
  (void)h;
  Title(dc, "Number labels: fixed and exponent forms");
  const double values[4] = {1234.5678, -0.000123456, 6.02214076e13, 1.0};
  const int codes[] = {0, 1, 2, 3, 5, 10, 12, -1, -2, -3, -4, -7};
  Text(dc, 0.6, 13.0, "code", 30, 700);
  for (int v = 0; v < 4; ++v) {
    char head[40];
    std::snprintf(head, sizeof head, "%.10g", values[v]);
    Text(dc, 2.4 + v * 4.4, 13.0, head, 30, 700);
  }
  int row = 0;
  for (int code : codes) {
    const double y = 12.1 - row * 0.72;
    Text(dc, 0.6, y, std::to_string(code));
    for (int v = 0; v < 4; ++v) {
      char label[64];
      G__DoubleToString(values[v], code, label, sizeof label);
      if (code < 0)
        Markup(dc, 2.4 + v * 4.4, y, label);
      else
        Text(dc, 2.4 + v * 4.4, y, label);
    }
    ++row;
  }
  Text(dc, 0.6, 2.4, "Exponent forms are label markup (mantissa, middle dot, 10^{exponent}); the exponent", 24);
  Text(dc, 0.6, 1.9, "is drawn raised here. Codes above 10 are printed with 10 decimals.", 24);
  char raw[64];
  G__DoubleToString(1234.5, -3, raw, sizeof raw);
  Text(dc, 0.6, 1.2, std::string("markup text of 1234.5, code -3:  ") + raw, 24);
}

// ---- output ----------------------------------------------------------------------------------

using PageFn = void (*)(HANDL, GdiDC*);

bool DrawPage(GdiDC* dc, PageFn fn) {
  dc->SetMapMode(GDI_MM_LOMETRIC);
  HANDL h = G_Create(dc, 0, kLogW, kLogH);
  if (!h) return false;
  G_SetPrinting(h, 1);
  fn(h, dc);
  return G_Destroy(h) == 1;
}

}  // namespace

// Messages of gfxdemo.cpp: a page that could not be drawn, a file that could
// not be written (the device layer says which and why); both return false.
bool DrawFailed(const std::string& path);
bool WriteFailed();

// Writes the pages into dir; false when a file could not be written.
bool WriteFillPages(const std::string& dir, int dpi) {
  const struct {
    const char* name;
    PageFn fn;
  } pages[] = {{"hatch", HatchPage}, {"surface", SurfacePage}, {"markers", MarkerPage}, {"labels", LabelPage}};
  const int w = int(std::lround(kPageW / 2.54 * dpi)), hpx = int(std::lround(kPageH / 2.54 * dpi));
  bool ok = true;
  for (const auto& p : pages) {
    const std::string base = dir + "/fills-" + p.name;
    GdiImageDC img(w, hpx, dpi);
    if (!DrawPage(&img, p.fn)) ok = DrawFailed(base + ".png");
    else if (!img.Save((base + ".png").c_str())) ok = WriteFailed();
    GdiPdfDC pdf((base + ".pdf").c_str(), kPageW * 10, kPageH * 10, 600);
    if (!pdf.Ok()) ok = WriteFailed();
    else if (!DrawPage(&pdf, p.fn)) ok = DrawFailed(base + ".pdf");
    else if (!pdf.Finish()) ok = WriteFailed();
  }
  return ok;
}
