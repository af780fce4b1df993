// Gridded data already cut into cells: colour-banded surfaces, the fishnet
// of the grid and filled contour bands.
#include <new>
#include <vector>

#include "duv2a/duv2a_fill.h"
#include "g_context_p.h"

namespace {

// Contour bands are handed to the device in batches: a flush whenever more
// than this many points are pending.
constexpr int kFlushPoints = 40;

inline int32_t color_slot(int32_t i) {
  return i < 0 ? 0 : i >= G_SURFACE_COLORS ? G_SURFACE_COLORS - 1 : i;
}

inline const G_LINESTYLE& line_of(const G_SURFACEPARAM* p, int32_t index) {
  return p->lines[index == 1 ? 1 : 0];
}

// The points of a cell or piece, converted into the context's buffer; false
// when the buffer cannot hold them.
bool convert(G_CONTEXT* c, const G_SURFACECELL* cell) {
  if (!cell->points || cell->count < 1) return false;
  if (cell->count > c->capacity && !g_ensure_buffer(c, cell->count, false)) return false;
  for (int32_t k = 0; k < cell->count; ++k)
    c->pts[k] = g_to_logical(c, cell->points[k].x, cell->points[k].y);
  return true;
}

// Fill colour changes only when the colour does: surfaces have tens of
// thousands of cells and most neighbours share their band.
struct Brush {
  G_CONTEXT* c;
  bool known = false;
  uint32_t color = 0;
  void Set(uint32_t col) {
    if (known && col == color) return;
    g_set_solid_brush(c, col);
    color = col;
    known = true;
  }
};

// The pen likewise: only a change of line style selects a new one (the
// first call of a drawing always does).
struct Pen {
  G_CONTEXT* c;
  bool known = false;
  void Set(int32_t style, int32_t width, uint32_t color) {
    if (width < 1) width = 1;
    const G_LINESTYLE& cur = c->line;
    if (known && cur.style == style && cur.width == width && cur.color == color) return;
    g_set_line(c, style, width, color);
    known = true;
  }
  void Set(const G_LINESTYLE& s) { Set(s.style, s.width, s.color); }
  void None() { Set(5, 1, 0); }
};

void segment(G_CONTEXT* c, const G_DPOINT& a, const G_DPOINT& b) {
  const GdiPoint p = g_to_logical(c, a.x, a.y), q = g_to_logical(c, b.x, b.y);
  c->dc->MoveTo(p.x, p.y);
  c->dc->LineTo(q.x, q.y);
}

void outline(G_CONTEXT* c, const G_DPOINT* pts) {
  GdiPoint q[5];
  for (int k = 0; k < 4; ++k) q[k] = g_to_logical(c, pts[k].x, pts[k].y);
  q[4] = q[0];
  c->dc->Polyline(q, 5);
}

}  // namespace

int G_Surface(HANDL h, const G_SURFACEPARAM* p) {
  G_CONTEXT* c = g_context(h);
  if (!c || !p || !p->cells || p->count < 1) return 0;
  c->dc->SetPolyFillMode(GDI_ALTERNATE);
  // No colour is taken as already set: a leading black cell gets its brush.
  Brush brush{c};
  Pen pen{c};
  const int32_t mode = p->outlineMode;
  for (int32_t i = 0; i < p->count; ++i) {
    if (i % 512 == 0 && gdi_escape_down()) return 0;
    const G_SURFACECELL& cell = p->cells[i];
    const bool quad = cell.points && cell.count >= 4;
    if (cell.next) {
      for (const G_SURFACECELL* piece = cell.next; piece; piece = piece->next) {
        if (!convert(c, piece)) continue;
        brush.Set(p->colors[color_slot(piece->colorIndex)]);
        if (mode == 1)
          pen.Set(line_of(p, piece->lineIndex));
        else
          pen.None();
        c->dc->Polygon(c->pts, piece->count);
      }
      if (mode == 0 && quad) {
        pen.Set(line_of(p, cell.lineIndex));
        outline(c, cell.points);
      }
    } else {
      if (!quad) continue;  // not even its edges
      brush.Set(p->colors[color_slot(cell.colorIndex)]);
      // Modes above 1 replace the cell's line style by no line.
      if (mode > 1)
        pen.None();
      else
        pen.Set(line_of(p, cell.lineIndex));
      GdiPoint q[4];
      for (int k = 0; k < 4; ++k) q[k] = g_to_logical(c, cell.points[k].x, cell.points[k].y);
      c->dc->Polygon(q, 4);
    }
    if ((mode == 2 || mode == 3) && quad) {
      pen.Set(line_of(p, cell.lineIndex));
      const G_DPOINT* q = cell.points;
      if (mode == 2) {
        segment(c, q[1], q[2]);
        segment(c, q[3], q[0]);
      } else {
        segment(c, q[0], q[1]);
        segment(c, q[2], q[3]);
      }
    }
  }
  return 1;
}

int G_Fishnet(HANDL h, const G_SURFACEPARAM* p) {
  G_CONTEXT* c = g_context(h);
  if (!c || !p || !p->cells || p->count < 1) return 0;
  for (int32_t i = 0; i < p->count; ++i) {
    if (i % 512 == 0 && gdi_escape_down()) return 0;
    const G_SURFACECELL& cell = p->cells[i];
    if (cell.points && cell.count == 4) outline(c, cell.points);
  }
  return 1;
}

int G_FillContour(HANDL h, const G_SURFACEPARAM* p) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  if (!p || !p->cells || p->count < 1) return 1;
  std::vector<GdiPoint> pts;
  std::vector<int> counts;
  try {
    pts.reserve(500);
    counts.reserve(200);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  g_set_line(c, 5, 1, 0);
  c->dc->SetPolyFillMode(GDI_ALTERNATE);
  auto flush = [&] {
    if (counts.size() >= 2)
      c->dc->PolyPolygon(pts.data(), counts.data(), int(counts.size()));
    else if (counts.size() == 1 && counts[0] >= 2)
      c->dc->Polygon(pts.data(), counts[0]);
    pts.clear();
    counts.clear();
  };
  try {
    for (int32_t i = 0; i < p->count; ++i) {
      if (i % 512 == 0 && gdi_escape_down()) return 0;
      // Bands beyond the colour table keep its last colour.
      g_set_solid_brush(c, p->colors[color_slot(i)]);
      for (const G_SURFACECELL* piece = p->cells[i].next; piece; piece = piece->next) {
        if (!piece->points || piece->count < 1) continue;
        for (int32_t k = 0; k < piece->count; ++k)
          pts.push_back(g_to_logical(c, piece->points[k].x, piece->points[k].y));
        pts.push_back(pts[pts.size() - size_t(piece->count)]);
        counts.push_back(piece->count + 1);
        if (pts.size() > size_t(kFlushPoints)) flush();
      }
      flush();
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 1;
}
