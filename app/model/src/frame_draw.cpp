// The block frame drawing: shadow, fill or gradient, the two grid options
// and the frame, on rectangles and polygons.
#include "model/frame_draw.h"

#include "duv2a/duv2a.h"
#include "model/drawfuncs.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// A line in logical units drawn through the graphics context in page
// coordinates, so that its dash pattern starts afresh.
void SideLine(HANDL gc, GdiDC* dc, int x0, int y0, int x1, int y1) {
  if (!gc) {
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
    return;
  }
  double x[3], y[3];
  G_LCtoWC(gc, x0, y0, &x[1], &y[1]);
  G_LCtoWC(gc, x1, y1, &x[2], &y[2]);
  G_ResetPolyline();
  G_Polyline(gc, x, y, 1, 2);
}

void SetPen(HANDL gc, GdiDC* dc, G_LINESTYLE pen) {
  if (gc)
    G_SetLineIndirect(gc, &pen);
  else
    dc->SelectPen(GdiPen{uint32_t(pen.style == 5 ? GDI_PS_NULL : GDI_PS_SOLID), pen.width, pen.color});
}

}  // namespace

void DrawFrameRect(GdiDC* dc, HANDL gc, int left, int top, int right, int bottom, BLOCKSTYLE style) {
  if (!dc) return;
  const uint32_t f = style.styleFlags;
  const bool rounded = f & 0x10;
  const int s = style.shadowOffset, w = style.cornerSize;
  const GdiRectL r{left, top, right, bottom};
  const int shape = rounded ? SHAPE_ROUNDRECT : SHAPE_RECT;
  GdiBrush before = dc->GetBrush();
  // Lines go through the context in page coordinates: the block may lie
  // outside the data window's clip.
  const int mode = gc ? G_GetTransformation(gc) : 0;
  if (gc) G_SetTransformation(gc, 0);
  // 1. Shadow: the shape moved right and down, less the shape itself.
  if (f & 0x08) {
    GdiBrush b = dc->SelectBrush(GdiBrush{GDI_BS_SOLID, 0, 0});
    FillShapeShadow(dc, r, shape, w, s, -s);
    dc->SelectBrush(b);
  }
  // 2. Fill.
  if ((f & 0x04) && (f & 0x01)) {
    FillGradientRoundRect(dc, r, style, style.gradientStart, style.gradientEnd);
    dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  } else if (f & 0x04) {
    if (gc) {
      G_SetSolidBrush(gc, style.fillColor);
      G_SetLine(gc, 0, 1, style.fillColor);
    } else {
      dc->SelectBrush(GdiBrush{GDI_BS_SOLID, style.fillColor, 0});
      dc->SelectPen(GdiPen{GDI_PS_SOLID, 1, style.fillColor});
    }
    if (!rounded) {
      dc->Rectangle(left, top, right, bottom);
    } else if (!(f & 0x02)) {
      // Without a frame the border step does not run: paint the fill here.
      GdiPen p = dc->SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
      dc->RoundRect(left, top, right, bottom, w, w);
      dc->SelectPen(p);
    }
  } else {
    dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  }
  // 3. Millimetre grid: centimetre lines with the frame pen (the fine lines
  // only on printers and metafiles).
  // Paper: printers, the document back ends (PDF, SVG) and metafiles.
  const GdiKind kind = dc->Kind();
  const bool fineToo = kind == GdiKind::Printer || kind == GdiKind::Pdf || kind == GdiKind::Svg ||
                       kind == GdiKind::Record || (gc && G_IsMetaFile(gc));
  if (f & 0x20) {
    if (fineToo) {
      SetPen(gc, dc, G_LINESTYLE{style.pen.style, 0, style.pen.color});
      for (int x = left + 10; x < right; x += 10)
        if ((x - left) % 100) SideLine(0, dc, x, top, x, bottom);
      for (int y = bottom - 10, k = 1; y > top; y -= 10, ++k)
        if (k % 10) SideLine(0, dc, left, y, right, y);
    }
    SetPen(gc, dc, style.pen);
    for (int x = left + 100; x < right; x += 100) SideLine(0, dc, x, top, x, bottom);
    for (int y = bottom - 100; y > top; y -= 100) SideLine(0, dc, left, y, right, y);
  }
  // 4. Grid of its own spacing (corner size and shadow width in mm).
  if (f & 0x40) {
    const int sx = w * 10, sy = s * 10;
    SetPen(gc, dc, style.pen);
    if ((f & 0x80) && fineToo) {
      // A stored spacing of 0 draws no lines in that direction.
      if (sx > 0)
        for (int x = left + 10; x < right; x += 10)
          if ((x - left) % sx) SideLine(gc, dc, x, top, x, bottom);
      if (sy > 0)
        for (int y = top + 10; y < bottom; y += 10)
          if ((y - top) % sy) SideLine(gc, dc, left, y, right, y);
    }
    if (sx > 0)
      for (int x = left + sx; x < right; x += sx) SideLine(gc, dc, x, top, x, bottom);
    if (sy > 0)
      for (int y = top + sy; y < bottom; y += sy) SideLine(gc, dc, left, y, right, y);
  }
  // 5. Frame.
  if (f & 0x02) {
    SetPen(gc, dc, style.pen);
    if (rounded) {
      dc->RoundRect(left, top, right, bottom, w, w);
    } else {
      SideLine(gc, dc, left, bottom, right, bottom);
      SideLine(gc, dc, right, bottom, right, top);
      SideLine(gc, dc, right, top, left, top);
      SideLine(gc, dc, left, top, left, bottom);
    }
  }
  // 6.
  if (!(f & 0x04)) dc->SelectBrush(before);
  if (gc) G_SetTransformation(gc, mode);
}

namespace {

using DPoly = std::vector<std::pair<double, double>>;

// The part of the polygon on the side of the line a-b where side(p) >= 0
// (Sutherland-Hodgman, one edge).
template <class Side>
DPoly ClipHalf(const DPoly& poly, Side side) {
  DPoly out;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    auto p = poly[i], q = poly[(i + 1) % n];
    double sp = side(p), sq = side(q);
    if (sp >= 0) out.push_back(p);
    if ((sp >= 0) != (sq >= 0)) {
      double t = sp / (sp - sq);
      out.push_back({p.first + t * (q.first - p.first), p.second + t * (q.second - p.second)});
    }
  }
  return out;
}

void FillDPoly(GdiDC* dc, const DPoly& poly) {
  if (poly.size() < 3) return;
  std::vector<GdiPoint> pts;
  for (auto& p : poly) pts.push_back({int(std::lround(p.first)), int(std::lround(p.second))});
  dc->Polygon(pts.data(), int(pts.size()));
}

bool Convex(const GdiPoint* p, int n, double* orientation) {
  int sign = 0;
  for (int i = 0; i < n; ++i) {
    const GdiPoint &a = p[i], &b = p[(i + 1) % n], &c = p[(i + 2) % n];
    double cross = double(b.x - a.x) * (c.y - b.y) - double(b.y - a.y) * (c.x - b.x);
    if (cross == 0) continue;
    int s = cross > 0 ? 1 : -1;
    if (sign && s != sign) return false;
    sign = s;
  }
  *orientation = sign;
  return sign != 0;
}

// Fills the polygon moved by (dx, dy) less the polygon itself with the
// current brush. A convex polygon is cut edge by edge into the pieces of
// the moved one outside it; any other is filled even-odd with both outlines.
void FillPolygonShadow(GdiDC* dc, const GdiPoint* pts, int n, int dx, int dy) {
  double o = 0;
  if (!Convex(pts, n, &o)) {
    std::vector<GdiPoint> both;
    for (int i = 0; i < n; ++i) both.push_back({pts[i].x + dx, pts[i].y + dy});
    both.insert(both.end(), pts, pts + n);
    const int counts[2] = {n, n};
    int mode = dc->SetPolyFillMode(GDI_ALTERNATE);
    dc->PolyPolygon(both.data(), counts, 2);
    dc->SetPolyFillMode(mode);
    return;
  }
  DPoly rest;
  for (int i = 0; i < n; ++i) rest.push_back({double(pts[i].x + dx), double(pts[i].y + dy)});
  for (int i = 0; i < n && rest.size() >= 3; ++i) {
    const GdiPoint a = pts[i], b = pts[(i + 1) % n];
    // Positive inside the polygon (on the turning side of each edge).
    auto inside = [&](const std::pair<double, double>& p) {
      return o * ((b.x - a.x) * (p.second - a.y) - (b.y - a.y) * (p.first - a.x));
    };
    FillDPoly(dc, ClipHalf(rest, [&](const std::pair<double, double>& p) { return -inside(p); }));
    rest = ClipHalf(rest, inside);
  }
}

}  // namespace

void DrawFramePolygon(GdiDC* dc, HANDL gc, const GdiPoint* pts, int n, BLOCKSTYLE style) {
  if (!dc || !pts || n < 2) return;
  const uint32_t f = style.styleFlags;
  const int s = style.shadowOffset;
  GdiBrush before = dc->GetBrush();
  // 1. Shadow: the polygon moved right and down, less the polygon.
  if ((f & 0x08) && s != 0) {
    GdiBrush b = dc->SelectBrush(GdiBrush{GDI_BS_SOLID, 0, 0});
    GdiPen p = dc->SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
    FillPolygonShadow(dc, pts, n, s, -s);
    dc->SelectPen(p);
    dc->SelectBrush(b);
  }
  // 2. Fill: a polygon has no gradient; it takes the third colour then.
  if (f & 0x04) {
    const uint32_t c = (f & 0x01) ? style.gradientEnd : style.fillColor;
    if (gc) {
      G_SetSolidBrush(gc, c);
      G_SetLine(gc, 0, 1, c);
    } else {
      dc->SelectBrush(GdiBrush{GDI_BS_SOLID, c, 0});
      dc->SelectPen(GdiPen{GDI_PS_SOLID, 1, c});
    }
    dc->Polygon(pts, n);
  } else {
    dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  }
  // 3. Border.
  if (f & 0x02) {
    SetPen(gc, dc, style.pen);
    dc->MoveTo(pts[0].x, pts[0].y);
    for (int i = 1; i < n; ++i) dc->LineTo(pts[i].x, pts[i].y);
    dc->LineTo(pts[0].x, pts[0].y);
  }
  // 4.
  if (!(f & 0x04)) dc->SelectBrush(before);
}
