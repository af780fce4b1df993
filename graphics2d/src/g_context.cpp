// Graphics contexts: creation, the three coordinate systems and the
// mappings between them.
#include <cstring>
#include <new>

#include "g_context_p.h"
#include "xlib/x_mem.h"

// Creates and releases graphics contexts and converts between world, page and logical coordinates.
// A page unit is 100 logical units, and the vertical offset of -height puts page y 0 at the
// bottom. Public calls resolve their handle here and return their failure value when no context is
// found. The window and viewport feed recompute, which builds the world mapping, and the active
// mapping is what the drawing conversions read. The font and brush helpers at the end keep the
// device's selected objects in step with the stored styles.
G_CONTEXT* g_context(HANDL h) { return static_cast<G_CONTEXT*>(handl_get(h, HANDL_G_CONTEXT)); }

GdiDC* g_measure_dc(const G_CONTEXT* c) { return c->metafile && c->ic ? c->ic : c->dc; }

// Growing frees the old block without copying, so earlier points and pointers into it are lost. On
// failure the capacity is 0 and a later call tries again.
bool g_ensure_buffer(G_CONTEXT* c, int32_t n, bool exact) {
  if (n < 1) n = 1;
  if (c->pts && (exact ? c->capacity >= n : c->capacity >= n)) return true;
  x_free(c->pts);
  c->pts = static_cast<GdiPoint*>(x_malloc(sizeof(GdiPoint) * size_t(n)));
  c->capacity = c->pts ? n : 0;
  return c->pts != nullptr;
}

static const G_TEXTSTYLE kDefaultText = {
    0.0, -34, 0, 0, 0, 400, 0, 0, 0, 0, 3, 2, 1, 0x22, "Arial", 0};

// Combines window to page and page to logical in one step. Window x 0..10 on viewport 2..22 gives
// a = 2, scale 200 and offset 200, so x = 5 lands at logical 1200, page 12.
static void recompute(G_CONTEXT* c) {
  const double* w = c->window;
  const double* v = c->viewport;
  double a = (v[1] - v[0]) / (w[1] - w[0]);
  double b = (v[3] - v[2]) / (w[3] - w[2]);
  G_MAPPING m{100 * a, 100 * (v[0] - a * w[0]), 100 * b, 100 * (v[2] - b * w[2])};
  c->world = m;
  c->active = m;
}

HANDL G_Create(GdiDC* dc, int32_t metafile, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) {
    gdi_set_last_error(G_ERR_BAD_SIZE);
    return 0;
  }
  HANDL h = handl_alloc(HANDL_G_CONTEXT);
  if (!h) {
    gdi_set_last_error(G_ERR_NO_MEMORY);
    return 0;
  }
  void* mem = x_malloc(sizeof(G_CONTEXT));
  if (!mem) {
    handl_free(h, HANDL_G_CONTEXT);
    gdi_set_last_error(G_ERR_NO_MEMORY);
    return 0;
  }
  G_CONTEXT* c = new (mem) G_CONTEXT();
  handl_attach(h, HANDL_G_CONTEXT, c);
  // Reading the handle back shows whether the attach worked. If not, G_Destroy could not find the
  // object through the handle, so it is taken down by hand.
  if (g_context(h) != c) {
    c->~G_CONTEXT();
    x_free(c);
    handl_free(h, HANDL_G_CONTEXT);
    return 0;
  }
  c->mode = 0;
  c->page = G_MAPPING{100, 0, 100, -double(height)};
  c->world = c->active = c->page;
  double unit[4] = {0, 1, 0, 1};
  std::memcpy(c->window, unit, sizeof unit);
  std::memcpy(c->viewport, unit, sizeof unit);
  c->line = G_LINESTYLE{0, 1, 0};
  c->marker = G_MARKERSTYLE{1, 0, 0.3, 0, 0, 1, 0};
  c->text = kDefaultText;
  c->pts = nullptr;
  c->capacity = 0;
  g_ensure_buffer(c, 1024, false);  // capacity 0 on failure; drawing tries again

  // Without a device the context makes and owns a measuring one; measureOnly is what later tells
  // G_Destroy to delete it. A caller's device is never deleted.
  if (!dc) {
    c->dc = new (std::nothrow) GdiMeasureDC();
    c->measureOnly = 1;
  } else {
    c->dc = dc;
    c->measureOnly = 0;
    dc->SetTextAlign(GDI_TA_BASELINE);
  }
  if (metafile) {
    c->dc->SetTextAlign(GDI_TA_BASELINE);
    c->ic = new (std::nothrow) GdiMeasureDC();
    c->metafile = 1;
  }
  if (!c->dc || (metafile && !c->ic)) {
    G_Destroy(h);
    gdi_set_last_error(G_ERR_NO_MEMORY);
    return 0;
  }
  c->width = width;
  c->height = height;
  c->clip[0] = 0;
  c->clip[1] = -height;
  c->clip[2] = width;
  c->clip[3] = 0;

  c->ownPen = GdiPen{GDI_PS_SOLID, 0, 0};
  // Keeps the device's original pen for G_Destroy, so this must run before the line style selects
  // its own.
  c->prevPen = c->dc->SelectPen(c->ownPen);
  G_SetLineIndirect(h, &c->line);

  c->symbolFont = 0;
  c->fontHeight = c->baseFontHeight = c->text.height;
  c->textAngle = 0;
  // The original fonts have to be read before g_refresh_fonts replaces them, and the heights and
  // angle above must be set because the new font is built from them.
  c->prevFont = c->dc->GetFont();
  if (c->ic) c->icPrevFont = c->ic->GetFont();
  g_refresh_fonts(c);
  g_apply_text_style(c, &c->text);

  c->ownBrush = GdiBrush{GDI_BS_SOLID, 0xFFFFFF, 0};
  c->prevBrush = c->dc->SelectBrush(c->ownBrush);
  G_SetSolidBrush(h, 0xFFFFFF);

  c->printing = 0;
  c->misc = 0;
  c->penX = c->penY = 0;
  return h;
}

// Puts the original pen, brush and fonts back before deleting any device the context owns. The
// handle is freed even when no context is found, and that result is returned.
int G_Destroy(HANDL h) {
  if (G_CONTEXT* c = g_context(h)) {
    if (c->dc) {
      c->dc->SelectPen(c->prevPen);
      c->dc->SelectBrush(c->prevBrush);
      c->dc->SelectFont(c->prevFont);
    }
    if (c->ic) {
      c->ic->SelectFont(c->icPrevFont);
      delete c->ic;
    }
    if (c->measureOnly) delete c->dc;
    x_free(c->pts);
    c->~G_CONTEXT();
    x_free(c);
  }
  return handl_free(h, HANDL_G_CONTEXT);
}

// Changes what g_device_area reports: a printing context is confined to the page, with no room
// around it. A clip already set stays until the next G_SetClip.
int G_SetPrinting(HANDL h, int32_t flag) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  c->printing = flag;
  return 1;
}

int G_SetDeviceSize(HANDL h, int32_t width, int32_t height) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  if (width <= 0 || height <= 0) {
    gdi_set_last_error(G_ERR_BAD_SIZE);
    return 0;
  }
  c->width = width;
  c->height = height;
  c->world.oy = -double(height);
  c->page.oy = -double(height);
  return 1;
}

// The internal measuring device is not handed out, since it is deleted with the context.
GdiDC* G_GetWindowsHDC(HANDL h) {
  G_CONTEXT* c = g_context(h);
  return c && !c->measureOnly ? c->dc : nullptr;
}

int G_IsMetaFile(HANDL h) {
  G_CONTEXT* c = g_context(h);
  return c ? c->metafile : 0;
}

uint32_t G_GetBkColor(HANDL h) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  return c->metafile ? 0xFFFFFFu : c->dc->GetBkColor();
}

int G_GetTransformation(HANDL h) {
  G_CONTEXT* c = g_context(h);
  return c ? c->mode : -1;
}

int G_SetTransformation(HANDL h, int32_t mode) {
  G_CONTEXT* c = g_context(h);
  if (!c || (mode != 0 && mode != 1)) return 0;
  c->mode = mode;
  c->active = mode == 0 ? c->page : c->world;
  return 1;
}

static bool finite4(double a, double b, double c, double d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

int G_SetWindow(HANDL h, double x0, double x1, double y0, double y1) {
  G_CONTEXT* c = g_context(h);
  // NaN is unequal to itself and would pass the equality tests, so finiteness is checked
  // separately. Equal ends would make recompute divide by zero.
  if (!c || x0 == x1 || y0 == y1 || !finite4(x0, x1, y0, y1)) return 0;
  c->window[0] = x0;
  c->window[1] = x1;
  c->window[2] = y0;
  c->window[3] = y1;
  recompute(c);
  return 1;
}

static void ascending(double a, double b, double* lo, double* hi) {
  if (lo) *lo = a < b ? a : b;
  if (hi) *hi = a < b ? b : a;
}

int G_GetWindow(HANDL h, double* xmin, double* xmax, double* ymin, double* ymax) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  ascending(c->window[0], c->window[1], xmin, xmax);
  ascending(c->window[2], c->window[3], ymin, ymax);
  return 1;
}

int G_SetViewport(HANDL h, double x0, double x1, double y0, double y1) {
  G_CONTEXT* c = g_context(h);
  if (!c || !(x0 < x1 && y0 < y1) || !finite4(x0, x1, y0, y1)) return 0;
  c->viewport[0] = x0;
  c->viewport[1] = x1;
  // Stores y relative to the page top, so recompute needs no height term. With height 2000, page y
  // 0 is stored as -20 and maps to logical -2000.
  c->viewport[2] = y0 - c->height * 0.01;
  c->viewport[3] = y1 - c->height * 0.01;
  recompute(c);
  return 1;
}

int G_GetViewport(HANDL h, double* x0, double* x1, double* y0, double* y1) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  if (x0) *x0 = c->viewport[0];
  if (x1) *x1 = c->viewport[1];
  if (y0) *y0 = c->viewport[2] + c->height * 0.01;
  if (y1) *y1 = c->viewport[3] + c->height * 0.01;
  return 1;
}

int G_WCtoLC(HANDL h, double x, double y, GdiPoint* p) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  if (p) *p = g_to_logical_round(c, x, y);
  return 1;
}

// Gives the same logical point as G_WCtoLC; no device conversion is applied.
int G_WCtoDC(HANDL h, double x, double y, GdiPoint* p) { return G_WCtoLC(h, x, y, p); }

int G_WCtoDCPoly(HANDL h, const G_DPOINT* in, GdiPoint* out, int32_t n) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  if (!in || !out) return 1;
  for (int32_t i = 0; i < n; ++i)
    out[i] = g_to_logical_round(c, in[i].x, in[i].y);
  return 1;
}

int G_LCtoWC(HANDL h, int32_t x, int32_t y, double* wx, double* wy) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  if (wx) *wx = (x - c->active.ox) / c->active.sx;
  if (wy) *wy = (y - c->active.oy) / c->active.sy;
  return 1;
}

// Goes from device to logical to page units, then through window and viewport rather than the
// active mapping, so the result is in world coordinates even in page mode. With window 0..10 on
// viewport 2..22, logical 1200 is page 12 and world 5.
int G_DCtoWC(HANDL h, int32_t x, int32_t y, double* wx, double* wy) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  GdiPoint p{x, y};
  c->dc->DPtoLP(&p, 1);
  const double* w = c->window;
  const double* v = c->viewport;
  if (wx) *wx = (p.x / 100.0 - v[0]) * (w[1] - w[0]) / (v[1] - v[0]) + w[0];
  if (wy) *wy = (p.y / 100.0 - v[2]) * (w[3] - w[2]) / (v[3] - v[2]) + w[2];
  return 1;
}

double G_GetPosX(HANDL h, double x) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0.0;
  return (x * c->world.sx + c->world.ox) * 0.01;
}

double G_GetPosY(HANDL h, double y) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0.0;
  // Adding the height undoes the offset in the mapping, so the result counts from the page bottom.
  return (y * c->world.sy + c->world.oy + c->height) * 0.01;
}

int G_SetMiscDouble(HANDL h, double v) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  c->misc = v;
  return 1;
}

int G_GetMiscDouble(HANDL h, double* v) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  if (v) *v = c->misc;
  return 1;
}

// ---- fonts and the fill (the parts context creation needs) ------------------------

static GdiFont font_from_style(const G_CONTEXT* c) {
  GdiFont f;
  const G_TEXTSTYLE& s = c->text;
  // The height comes from the context, not the style, so the two can differ until
  // g_apply_text_style sets both again. The style's own escapement is not used either; the angle
  // replaces it.
  f.height = c->fontHeight;
  f.width = s.width;
  f.escapement = -c->textAngle;
  f.orientation = s.orientation;
  f.weight = s.weight;
  f.italic = s.italic;
  f.underline = s.underline;
  f.strikeOut = s.strikeOut;
  f.charSet = 1;
  f.outPrecision = 7;
  f.clipPrecision = uint8_t(s.clipPrecision | 0x10);
  f.quality = 2;
  f.pitchAndFamily = s.pitchAndFamily;
  std::memcpy(f.faceName, s.faceName, sizeof f.faceName);
  f.faceName[31] = 0;
  // The symbol font overrides face, character set and family but keeps size, weight and angle.
  if (c->symbolFont) {
    f.charSet = 2;
    f.pitchAndFamily = 0x12;
    std::memset(f.faceName, 0, sizeof f.faceName);
    std::strcpy(f.faceName, "Symbol");
  }
  return f;
}

void g_refresh_fonts(G_CONTEXT* c) {
  GdiFont f = font_from_style(c);
  // The measuring device gets the same font as the drawing one; otherwise widths taken through
  // g_measure_dc would not match the drawn text.
  if (c->metafile && c->ic) {
    c->ic->SelectFont(f);
    c->icOwnFont = f;
  }
  c->dc->SelectFont(f);
  c->ownFont = f;
}

void g_apply_text_style(G_CONTEXT* c, const G_TEXTSTYLE* s) {
  c->fontHeight = c->baseFontHeight = s->height;
  // The angle is kept in tenths of a degree, so 30 becomes 300. The style must be stored before
  // g_refresh_fonts, which reads it from the context.
  c->textAngle = g_round(s->angle * 10);
  c->text = *s;
  if (c->text.color == 0xFFFFFFFFu) c->text.color = 0;
  g_refresh_fonts(c);
  if (c->metafile) {
    c->dc->SetTextColor(c->text.color);
    return;
  }
  if (c->measureOnly) return;
  if (c->dc->GetTextColor() != c->text.color) c->dc->SetTextColor(c->text.color);
}

void g_set_solid_brush(G_CONTEXT* c, uint32_t color) {
  // A hollow brush leaves fillColor alone, so G_GetSolidBrush still returns the last solid colour.
  if (color & 0x01000000u) {
    c->ownBrush = GdiBrush{GDI_BS_NULL, 0, 0};
    c->dc->SelectBrush(c->ownBrush);
    return;
  }
  c->fillColor = color;
  if (c->measureOnly) return;
  c->ownBrush = GdiBrush{GDI_BS_SOLID, color & 0xFFFFFFu, 0};
  c->dc->SelectBrush(c->ownBrush);
}

int G_SetSolidBrush(HANDL h, uint32_t color) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  g_set_solid_brush(c, color);
  return 1;
}

uint32_t G_GetSolidBrush(HANDL h) {
  G_CONTEXT* c = g_context(h);
  return c ? c->fillColor : 0xFFFFFFFFu;
}
