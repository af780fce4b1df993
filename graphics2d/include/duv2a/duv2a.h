// The 2D graphics library: graphics contexts with world, page and logical
// coordinates, clipping, line styles, dash patterns, lines and polylines.
// Every function but G_Create and the context-free helpers takes the context
// handle first; an unknown handle changes nothing and gives the failure value
// named at the function.
#pragma once
#include <stdint.h>
#include "gdi/gdi.h"
#include "handles/handl.h"
#include "xlib/x_export.h"

// Last errors set by G_Create and G_SetDeviceSize (see gdi_get_last_error).
#define G_ERR_NO_MEMORY 0x20000101u
#define G_ERR_BAD_SIZE 0x20000102u

// Line style: a pen style word (low byte: 0 solid, 1 to 4 the library's own
// dash patterns, 5 no line, anything else a solid line with a pen built from
// the whole word), a width in logical units (at least 1) and a COLORREF.
typedef struct G_LINESTYLE {
  int32_t style;
  int32_t width;
  uint32_t color;
} G_LINESTYLE;

// Marker style: shape 0..20, size in page units, colours (fill bit 24 means
// hollow), line width.
typedef struct G_MARKERSTYLE {
  int32_t shape;
  int32_t spare;
  double size;
  uint32_t lineColor;
  uint32_t fillColor;
  int32_t lineWidth;
  int32_t reserved;
} G_MARKERSTYLE;

// Text style: baseline angle in degrees, a LOGFONT-like font block with an
// 8-bit face name, and the colour (0xFFFFFFFF is taken as black).
typedef struct G_TEXTSTYLE {
  double angle;
  int32_t height, width, escapement, orientation, weight;
  uint8_t italic, underline, strikeOut, charSet;
  uint8_t outPrecision, clipPrecision, quality, pitchAndFamily;
  char faceName[32];
  uint32_t color;
} G_TEXTSTYLE;

typedef struct G_DPOINT {
  double x, y;
} G_DPOINT;

// A polygon of count points held 1-based: points[1] .. points[count].
typedef struct G_POLYGON {
  G_DPOINT* points;
  int32_t count;
} G_POLYGON;

X_BEGIN_DECLS

// ---- contexts and coordinates ------------------------------------------------

// A context on the device (or, for a null device, a measure-only context on
// a screen information context). With the metafile flag text is measured on
// an information context of its own. 0 and a last error on failure.
X_API HANDL G_Create(GdiDC* dc, int32_t metafile, int32_t width, int32_t height);
// Releases the context and its handle; the handle library's result.
X_API int G_Destroy(HANDL h);
X_API int G_SetPrinting(HANDL h, int32_t flag);
// 0 with last error G_ERR_BAD_SIZE unless both are positive.
X_API int G_SetDeviceSize(HANDL h, int32_t width, int32_t height);
// The device drawn on; null for a measure-only context.
X_API GdiDC* G_GetWindowsHDC(HANDL h);
X_API int G_IsMetaFile(HANDL h);
X_API uint32_t G_GetBkColor(HANDL h);
// 0 page, 1 world coordinates; -1 for a bad handle.
X_API int G_GetTransformation(HANDL h);
X_API int G_SetTransformation(HANDL h, int32_t mode);
// The world window; refused (0) when x0 = x1 or y0 = y1.
X_API int G_SetWindow(HANDL h, double x0, double x1, double y0, double y1);
X_API int G_GetWindow(HANDL h, double* xmin, double* xmax, double* ymin, double* ymax);
// The viewport in page units (y from the bottom); refused unless x0 < x1, y0 < y1.
X_API int G_SetViewport(HANDL h, double x0, double x1, double y0, double y1);
X_API int G_GetViewport(HANDL h, double* x0, double* x1, double* y0, double* y1);
// Active mapping, rounded half away from zero.
X_API int G_WCtoLC(HANDL h, double x, double y, GdiPoint* p);
X_API int G_WCtoDC(HANDL h, double x, double y, GdiPoint* p);
X_API int G_WCtoDCPoly(HANDL h, const G_DPOINT* in, GdiPoint* out, int32_t n);
X_API int G_LCtoWC(HANDL h, int32_t x, int32_t y, double* wx, double* wy);
X_API int G_DCtoWC(HANDL h, int32_t x, int32_t y, double* wx, double* wy);
// Page position of a world coordinate through the world mapping.
X_API double G_GetPosX(HANDL h, double x);
X_API double G_GetPosY(HANDL h, double y);
X_API int G_SetMiscDouble(HANDL h, double v);
X_API int G_GetMiscDouble(HANDL h, double* v);

// ---- clipping and line styles ------------------------------------------------------

// Flags: 0x01 left, 0x08 bottom, 0x04 right, 0x02 top window edge narrow
// the clip; 0x10 on a metafile restores the state the previous call saved.
X_API int G_SetClip(HANDL h, uint8_t flags);
X_API int G_SetClipWindow(HANDL h, double x0, double x1, double y0, double y1);
X_API int G_SetClipViewport(HANDL h, double x0, double x1, double y0, double y1);
X_API int G_GetClipWindow(HANDL h, double* xmin, double* xmax, double* ymin, double* ymax);
// Cuts the segment p1-p2 (each x, y) to the window (ymin, ymax, xmin, xmax)
// in place; 1 when a part of it lies inside.
X_API int G__ClipLine(const double* window, double* p1, double* p2);
X_API int G_SetLine(HANDL h, int32_t style, int32_t width, uint32_t color);
X_API int G_SetLineIndirect(HANDL h, G_LINESTYLE* style);
X_API int G_GetLine(HANDL h, int32_t* style, int32_t* width, uint32_t* color);
X_API int G_GetLineIndirect(HANDL h, G_LINESTYLE* style);

// ---- fill colour -------------------------------------------------------------------

// Solid fill; bit 24 set gives a hollow brush and keeps the stored colour.
X_API int G_SetSolidBrush(HANDL h, uint32_t color);
// The stored fill colour; 0xFFFFFFFF for a bad handle.
X_API uint32_t G_GetSolidBrush(HANDL h);

// ---- lines and polylines -----------------------------------------------------------

X_API int G_MoveTo(HANDL h, double x, double y);
X_API int G_LineTo(HANDL h, double x, double y);
X_API int G_Line(HANDL h, double x0, double y0, double x1, double y1);
// Points x[first] .. x[last] (1-based arrays), clipped; 0 when stopped by
// Escape, 1 otherwise (also for a bad handle or bad indices).
X_API int G_Polyline(HANDL h, const double* x, const double* y, int32_t first, int32_t last);
// One long polyline in pieces of at most 1024 points x[1] .. x[n]: flag 0x01
// the first piece, 0x04 the last. 0 for n > 1024 or no buffer.
X_API int G_PolylineLink(HANDL h, const double* x, const double* y, int32_t n, uint8_t flags);
// y[first] .. y[last] at x = x0 + (i - 1) dx, unclipped.
X_API int G_Polyline1D(HANDL h, const double* y, int32_t first, int32_t last, double x0, double dx);
X_API int G_PolylinePolygon(HANDL h, const G_POLYGON* polygon, int32_t first, int32_t last);
// Restarts the dash phase shared by all contexts; 1.
X_API int G_ResetPolyline(void);

// ---- the dash-pattern table -----------------------------------------------------------

// Replaces the pattern of pen style 1..4 with 2..16 lengths: dashes 0..500,
// gaps -250..-1. 1 on success; 0 changes nothing.
X_API int G__SetDashPattern(int32_t style, const int32_t* lengths, int32_t n);
// Copies the 17 entries of table row 0..3; 0 for another row.
X_API int G__GetDashRow(int32_t row, int32_t* entries17);

X_END_DECLS

// Label text: styles, alignment, markup drawing and measuring.
#include "duv2a/duv2a_text.h"
