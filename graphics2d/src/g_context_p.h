// The graphics context record and the helpers the drawing files share.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "duv2a/duv2a.h"
#include "duv2a/duv2a_export.h"

struct G_MAPPING {
  double sx, ox, sy, oy;
};

struct G_CONTEXT {
  int32_t mode;            // 0 page, 1 world
  G_MAPPING active, world, page;
  double window[4];        // x0, x1, y0, y1
  double viewport[4];      // x0, x1, y0, y1 with y stored from the top
  G_LINESTYLE line;
  G_MARKERSTYLE marker;
  uint32_t fillColor;
  G_TEXTSTYLE text;
  GdiPoint* pts;           // point buffer
  int32_t capacity;
  int32_t clip[4];         // x0, y0, x1, y1 logical
  GdiDC* dc;
  GdiDC* ic;               // information context of a metafile context
  int32_t printing, measureOnly, metafile;
  int32_t width, height;
  GdiPen prevPen, ownPen;
  GdiBrush prevBrush, ownBrush;
  GdiFont prevFont, ownFont, icPrevFont, icOwnFont;
  int32_t symbolFont;
  int32_t fontHeight, baseFontHeight;
  int32_t textAngle;       // tenths of a degree
  uint16_t textAlign;
  double misc;
  double penX, penY;
};

// The context of a handle, or null.
DUV2A_API G_CONTEXT* g_context(HANDL h);

// Drawing conversions truncate toward zero; out-of-range values saturate
// (and NaN gives the most negative value, as the processor's conversion does).
inline int32_t g_trunc(double v) {
  if (!(v > -2147483649.0)) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  return int32_t(v);
}
// Rounding half away from zero, saturating likewise.
inline int32_t g_round(double v) { return g_trunc(v >= 0 ? v + 0.5 : v - 0.5); }
// Sums of logical coordinates are formed in 64 bits and narrowed here,
// saturating as the pen does: a pen capped at INT32_MAX plus an offset
// must not wrap.
inline int32_t g_sat(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return int32_t(v);
}

inline GdiPoint g_to_logical(const G_CONTEXT* c, double x, double y) {
  return GdiPoint{g_trunc(c->active.sx * x + c->active.ox), g_trunc(c->active.sy * y + c->active.oy)};
}
// The same rounded half away from zero (coordinate queries, hatch fills and
// the pen of text drawing).
inline GdiPoint g_to_logical_round(const G_CONTEXT* c, double x, double y) {
  return GdiPoint{g_round(c->active.sx * x + c->active.ox), g_round(c->active.sy * y + c->active.oy)};
}

// Clip window (ymin, ymax, xmin, xmax) in the coordinates the active mapping
// converts.
void g_clip_window(const G_CONTEXT* c, double win[4]);
// Outcode of a point against a clip window: 8 above, 4 below, plus 2 right,
// 1 left; 0 inside (edges included).
inline int g_outcode(const double* w, double x, double y) {
  int c = 0;
  if (y > w[1]) c = 8;
  else if (y < w[0]) c = 4;
  if (x > w[3]) c |= 2;
  else if (x < w[2]) c |= 1;
  return c;
}
// The device area used for clipping before any window edge narrows it.
void g_device_area(const G_CONTEXT* c, int32_t r[4]);
// The point buffer with room for n points; false (capacity 0) when it
// cannot be had. exact re-creates it with exactly n points.
bool g_ensure_buffer(G_CONTEXT* c, int32_t n, bool exact);

// Applying styles (the pen, brush and fonts on the device).
void g_apply_line(G_CONTEXT* c);
void g_set_line(G_CONTEXT* c, int32_t style, int32_t width, uint32_t color);
void g_refresh_fonts(G_CONTEXT* c);
void g_apply_text_style(G_CONTEXT* c, const G_TEXTSTYLE* s);
void g_set_solid_brush(G_CONTEXT* c, uint32_t color);
// The device that measures text for the context.
DUV2A_API GdiDC* g_measure_dc(const G_CONTEXT* c);
