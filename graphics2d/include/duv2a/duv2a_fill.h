// Filled figures of the 2D graphics library: polygons, rectangles, hatch
// fills, colour-banded surfaces, fishnets, contour fills and markers, and the
// segment-intersection helpers they share with the dataset library.
#pragma once
#include <stdint.h>
#include "duv2a/duv2a.h"

// A hatch: families of parallel lines. flags: 0x01 horizontal, 0x02 rising
// at 45 degrees, 0x04 vertical, 0x08 falling at 45 degrees (any mix).
// spacing is the distance of neighbouring lines in logical units (0 draws
// nothing; its sign is ignored); the effective offset is offset % spacing.
// width and color are the pen of G_FillHatchPolygon; G_FillHatchRect draws
// with the context's line style.
typedef struct G_HATCHSTYLE {
  uint8_t flags;
  uint8_t spare;
  int16_t spacing;
  int16_t offset;
  uint8_t width;
  uint8_t spare2;
  uint32_t color;
} G_HATCHSTYLE;

// One cell of a surface or contour record: points (0-based) of which a plain
// cell's quadrilateral is p0..p3, a line style index (0 or 1), a colour index
// (0..104) and a chain of pieces of the same layout linked through next.
typedef struct G_SURFACECELL {
  G_DPOINT* points;
  int32_t count;
  int32_t lineIndex;
  int32_t colorIndex;
  struct G_SURFACECELL* next;
} G_SURFACECELL;

#define G_SURFACE_COLORS 105

// The parameter record of G_Surface, G_Fishnet and G_FillContour, built and
// owned by the caller. outlineMode (G_Surface): 0 pieces unoutlined and the
// cell outlined, plain cells filled and outlined; 1 everything outlined with
// its own style; 2 no outlines, then the edges p1-p2 and p3-p0; 3 no
// outlines, then p0-p1 and p2-p3; above 3 no outlines at all.
typedef struct G_SURFACEPARAM {
  G_SURFACECELL* cells;
  int32_t count;
  G_LINESTYLE lines[2];
  uint32_t colors[G_SURFACE_COLORS];
  int32_t outlineMode;
} G_SURFACEPARAM;

X_BEGIN_DECLS

// ---- geometry ------------------------------------------------------------------

// Whether the segments PQ and RS (each point x, y) meet, by the orientation
// signs (a collinear or touching point counts as counter-clockwise); when they
// do, out receives the crossing of the carrier lines and the result is 1.
X_API int SegmentsIntersect(const double* P, const double* Q, const double* R, const double* S,
                            double* out);
// The crossing of the lines through PQ and RS, or P when they are parallel.
X_API void LineIntersection(const double* P, const double* Q, const double* R, const double* S,
                            double* out);

// ---- polygons and rectangles -------------------------------------------------------

// n points, outlined with the current pen and filled with the current brush.
// The device's result; 0 for n < 0, no buffer, or the Escape key.
X_API int G_Polygon(HANDL h, const G_DPOINT* pts, int32_t n);
// The same from separate 0-based x and y arrays, without Escape polling.
X_API int G_PolygonXY(HANDL h, const double* x, const double* y, int32_t n);
// Rectangle with left x0, top y1, right x1, bottom y0; 1 (0 bad handle).
X_API int G_Rect(HANDL h, double x0, double y0, double x1, double y1);
// The same with rounded corners of r page units.
X_API int G_RoundRect(HANDL h, double x0, double y0, double x1, double y1, double r);
// A rectangle of size[0] x size[1] page units centred at (x, y), rotated by
// angle degrees counter-clockwise.
X_API int G_RectAngle(HANDL h, double x, double y, const double* size, double angle);

// ---- hatch fills ------------------------------------------------------------------

// Hatches the rectangle y0..y1 x x0..x1 with the context's line style; 1.
X_API int G_FillHatchRect(HANDL h, const G_HATCHSTYLE* hatch, double y0, double y1, double x0,
                          double x1);
// Hatches the polygon xs, ys (0-based, n points, closed implicitly) whose
// bounding box is x0, y0, x1, y1, with the hatch's own pen; the line style is
// restored after. 1; 0 when stopped by Escape or for a bad handle.
X_API int G_FillHatchPolygon(HANDL h, const G_HATCHSTYLE* hatch, double x0, double y0, double x1,
                             double y1, const double* xs, const double* ys, int32_t n);

// ---- surfaces and contour fills ---------------------------------------------------------

// Colour-banded surface: 1; 0 for a bad handle, no cells, or Escape.
X_API int G_Surface(HANDL h, const G_SURFACEPARAM* p);
// The mesh of the cells of four points with the current pen; as G_Surface.
X_API int G_Fishnet(HANDL h, const G_SURFACEPARAM* p);
// Contour bands: cell i's chain filled in colors[i]; leaves the no-line
// style. 1; 0 for a bad handle or Escape.
X_API int G_FillContour(HANDL h, const G_SURFACEPARAM* p);

// ---- markers ------------------------------------------------------------------------

X_API int G_SetMarker(HANDL h, int32_t shape, double size, uint32_t lineColor, uint32_t fillColor,
                      int32_t width);
X_API int G_SetMarkerIndirect(HANDL h, const G_MARKERSTYLE* style);
X_API int G_GetMarker(HANDL h, int32_t* shape, double* size, uint32_t* lineColor,
                      uint32_t* fillColor, int32_t* width);
X_API int G_GetMarkerIndirect(HANDL h, G_MARKERSTYLE* style);
// One marker; 1 whatever happens.
X_API int G_Marker(HANDL h, double x, double y);
// Markers at x[1..n], y[1..n] (1-based); 1, or 0 when stopped by Escape.
X_API int G_MarkerPoly(HANDL h, const double* x, const double* y, int32_t n);
// The same at the points 1, 1 + step, 1 + 2 step, ... up to n.
X_API int G_MarkerPoly2(HANDL h, const double* x, const double* y, int32_t n, int32_t step);

X_END_DECLS
