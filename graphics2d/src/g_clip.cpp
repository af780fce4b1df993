// Clipping: the clip rectangle, its selection into the device, the clip
// window and the segment clipper; and the line style with its pen.
#include "g_context_p.h"

// Keeps the clip rectangle and the line style of a context. The rectangle is held in logical units
// as left, bottom, right, top, with y running from -height at the page bottom to 0 at its top.
// G_SetClip derives it from the device area and passes it to the device, while the window and
// viewport setters only store numbers. g_clip_window turns it into the ymin, ymax, xmin, xmax
// order that G__ClipLine cuts segments against. The line setters store a style and then select the
// matching pen through g_apply_line.
void g_device_area(const G_CONTEXT* c, int32_t r[4]) {
  const int32_t W = c->width, H = c->height;
  if (!c->printing && !c->metafile) {
    // A screen: room around the page for scrolled and zoomed views.
    r[0] = -2 * W;
    r[1] = -2 * H;
    r[2] = 3 * W;
    r[3] = 2 * H;
  } else {
    r[0] = 0;
    r[1] = -H;
    r[2] = W;
    r[3] = 0;
  }
}

int G_SetClip(HANDL h, uint8_t flags) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  int32_t r[4];
  g_device_area(c, r);
  const G_MAPPING& m = c->active;
  // A window edge narrows the rectangle only when it lies strictly inside.
  auto narrow_x = [&](double wx, int idx) {
    // The test uses bounds already narrowed by earlier edges, so left stays below right. With left
    // moved to 300, a right edge at 250 is ignored.
    int32_t v = g_trunc(m.sx * wx + m.ox);
    if (v > r[0] && v < r[2]) r[idx] = v;
  };
  auto narrow_y = [&](double wy, int idx) {
    int32_t v = g_trunc(m.sy * wy + m.oy);
    if (v > r[1] && v < r[3]) r[idx] = v;
  };
  if (flags & 0x01) narrow_x(c->window[0], 0);
  if (flags & 0x08) narrow_y(c->window[2], 1);
  if (flags & 0x04) narrow_x(c->window[1], 2);
  if (flags & 0x02) narrow_y(c->window[3], 3);
  for (int i = 0; i < 4; ++i) c->clip[i] = r[i];

  if (!c->metafile) {
    GdiPoint p[2] = {{r[0], r[1]}, {r[2], r[3]}};
    c->dc->LPtoDP(p, 2);
    GdiRect d{p[0].x, p[0].y, p[1].x, p[1].y};
    c->dc->SelectClipRect(&d);
  } else if (!(flags & 0x10)) {
    // Intersecting can only shrink a clip, so the state is saved first; a later call with 0x10
    // pops it to widen the clip again.
    c->dc->SaveDC();
    c->dc->IntersectClipRect(r[0], r[3], r[2], r[1]);
  } else {
    c->dc->RestoreDC(-1);
  }
  return 1;
}

// Uses the world mapping whatever the current mode, and keeps the ends in the order given; readers
// sort them.
int G_SetClipWindow(HANDL h, double x0, double x1, double y0, double y1) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  const G_MAPPING& m = c->world;
  c->clip[0] = g_trunc(m.sx * x0 + m.ox);
  c->clip[1] = g_trunc(m.sy * y0 + m.oy);
  c->clip[2] = g_trunc(m.sx * x1 + m.ox);
  c->clip[3] = g_trunc(m.sy * y1 + m.oy);
  return 1;
}

// The values are taken as logical units with no mapping applied. The negated comparison also
// refuses NaN.
int G_SetClipViewport(HANDL h, double x0, double x1, double y0, double y1) {
  G_CONTEXT* c = g_context(h);
  if (!c || !(x0 < x1 && y0 < y1)) return 0;
  c->clip[0] = g_trunc(x0);
  c->clip[1] = g_trunc(y0);
  c->clip[2] = g_trunc(x1);
  c->clip[3] = g_trunc(y1);
  return 1;
}

int G_GetClipWindow(HANDL h, double* xmin, double* xmax, double* ymin, double* ymax) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  const G_MAPPING& m = c->world;
  double x0 = (c->clip[0] - m.ox) / m.sx, x1 = (c->clip[2] - m.ox) / m.sx;
  double y0 = (c->clip[1] - m.oy) / m.sy, y1 = (c->clip[3] - m.oy) / m.sy;
  if (xmin) *xmin = x0 < x1 ? x0 : x1;
  if (xmax) *xmax = x0 < x1 ? x1 : x0;
  if (ymin) *ymin = y0 < y1 ? y0 : y1;
  if (ymax) *ymax = y0 < y1 ? y1 : y0;
  return 1;
}

// Only world mode uses the stored clip; page mode takes the whole device area. The swaps are
// needed because a reversed window gives a negative scale.
void g_clip_window(const G_CONTEXT* c, double win[4]) {
  const G_MAPPING& m = c->active;
  int32_t r[4];
  if (c->mode == 1) {
    for (int i = 0; i < 4; ++i) r[i] = c->clip[i];
  } else {
    g_device_area(c, r);
  }
  double xmin = (r[0] - m.ox) / m.sx, xmax = (r[2] - m.ox) / m.sx;
  double ymin = (r[1] - m.oy) / m.sy, ymax = (r[3] - m.oy) / m.sy;
  if (xmin > xmax) std::swap(xmin, xmax);
  if (ymin > ymax) std::swap(ymin, ymax);
  win[0] = ymin;
  win[1] = ymax;
  win[2] = xmin;
  win[3] = xmax;
}

// Moves one outside end to a window edge per pass. In a window of 0 to 10 both ways, (-5,5)-(15,5)
// becomes (0,5)-(15,5), then (0,5)-(10,5). The points may already have been changed when the
// result is 0.
int G__ClipLine(const double* w, double* p1, double* p2) {
  if (!w || !p1 || !p2) return 0;
  int c1 = g_outcode(w, p1[0], p1[1]), c2 = g_outcode(w, p2[0], p2[1]);
  for (int pass = 1;; ++pass) {
    if (c1 == 0 && c2 == 0) return 1;
    // Must come before the divisions: once no outside bit is shared, the ends differ in the
    // coordinate being divided by.
    if (c1 & c2) return 0;
    const int c = c1 ? c1 : c2;
    const double x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1];
    double qx = x2, qy = y2;
    if (c & 1) {
      qx = w[2];
      qy = y1 + (y2 - y1) / (x2 - x1) * (w[2] - x1);
    }
    if (c & 2) {
      qx = w[3];
      qy = y1 + (y2 - y1) / (x2 - x1) * (w[3] - x1);
    }
    if (c & 4) {
      qx = x1 + (x2 - x1) / (y2 - y1) * (w[0] - y1);
      qy = w[0];
    }
    if (c & 8) {
      qx = x1 + (x2 - x1) / (y2 - y1) * (w[1] - y1);
      qy = w[1];
    }
    if (c == c1) {
      p1[0] = qx;
      p1[1] = qy;
      c1 = g_outcode(w, qx, qy);
    } else {
      p2[0] = qx;
      p2[1] = qy;
      c2 = g_outcode(w, qx, qy);
    }
    // Ends the loop if rounding keeps a computed point just outside its edge.
    if (pass > 1000) return 0;
  }
}

// ---- line style ----------------------------------------------------------------

void g_apply_line(G_CONTEXT* c) {
  if (c->measureOnly) return;
  const G_LINESTYLE& s = c->line;
  GdiPen pen = c->metafile ? GdiPen{uint32_t(s.style), s.width, s.color}
                           : GdiPen{uint32_t(s.style) | GDI_PS_GEOMETRIC, s.width, s.color};
  c->dc->SelectPen(pen);
  c->ownPen = pen;
}

void g_set_line(G_CONTEXT* c, int32_t style, int32_t width, uint32_t color) {
  c->line = G_LINESTYLE{style, width < 1 ? 1 : width, color};
  g_apply_line(c);
}

int G_SetLine(HANDL h, int32_t style, int32_t width, uint32_t color) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  g_set_line(c, style, width, color);
  return 1;
}

int G_SetLineIndirect(HANDL h, G_LINESTYLE* s) {
  G_CONTEXT* c = g_context(h);
  if (!c || !s) return 0;
  // The raised width is also written back into the caller's record.
  if (s->width < 1) s->width = 1;
  c->line = *s;
  g_apply_line(c);
  return 1;
}

int G_GetLine(HANDL h, int32_t* style, int32_t* width, uint32_t* color) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  if (style) *style = c->line.style;
  if (width) *width = c->line.width;
  if (color) *color = c->line.color;
  return 1;
}

int G_GetLineIndirect(HANDL h, G_LINESTYLE* s) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  if (s) *s = c->line;
  return 1;
}
