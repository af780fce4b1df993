// Small geometric and drawing functions that blocks, item lists and axes
// share: grid snapping, rectangle normalising, handle size, point rotation,
// polar conversions, arcs and the banded colour-gradient fills.
#pragma once
#include <cstdint>

#include "gdi/gdi.h"
#include "handles/handl.h"
#include "model/block.h"
#include "model/model_export.h"

// Round both coordinates to the nearest multiple of the options' coarse
// (fine) grid; a remainder of half the grid or more goes away from zero.
MODEL_API void SnapToGrid(GdiPoint* pt);
MODEL_API void SnapToFineGrid(GdiPoint* pt);
// The rounding itself, for a grid of `grid` units (a grid <= 0 leaves v).
MODEL_API int SnapValue(int v, int grid);
MODEL_API GdiRectL NormalizeRect(GdiRectL* r);
// (-hw, -hh, hw, hh): half a selection handle in logical units.
MODEL_API GdiRectL GetHandleExtent(GdiDC* dc);
// Rotates (x, y) counter-clockwise about the centre; exactly 0 leaves it.
MODEL_API void RotatePoint(double cx, double cy, double* x, double* y, double degrees);
MODEL_API GdiPoint PolarToPoint(double radius, double degrees, GdiPoint centre);
MODEL_API void CalcRadiusRange(double a, double b, double* lower, double* upper);
MODEL_API void NormalizeAngleRange(double* start, double* end);
MODEL_API double WorldToDeviceLength(double length, double wmin, double wmax, double span);
MODEL_API void DrawArc(GdiDC* dc, HANDL gc, double cx, double cy, double radius, double start,
             double sweep);

// Banded vertical gradients from `from` (at the top value) to `to`, in as
// many bands as the options' gradient steps, clipped to the shape: the
// rectangle, or (style bit 4) the rounded rectangle with the corner size.
void FillGradientRoundRect(GdiDC* dc, const GdiRectL& r, const BLOCKSTYLE& style, uint32_t from,
                           uint32_t to);
void FillGradientEllipse(GdiDC* dc, const GdiRectL& r, uint32_t from, uint32_t to);
// The same with an explicit band count (the functions above pass the
// options' value).
MODEL_API void FillGradientShape(GdiDC* dc, const GdiRectL& r, int shape, int corner, uint32_t from,
                       uint32_t to, int steps);
enum { SHAPE_RECT = 0, SHAPE_ROUNDRECT = 1, SHAPE_ELLIPSE = 2 };
// The colour of band i of n (n below 3: start and end only).
MODEL_API uint32_t GradientColor(uint32_t from, uint32_t to, int i, int n);

// Polygon outlines of the three shapes (for clipping and regions); the
// points run counter-clockwise, about one per logical unit of arc.
void ShapeOutline(const GdiRectL& r, int shape, int corner, GdiPoint** pts, int* n);
// Fills the shape moved by (dx, dy) minus the shape itself with the current
// brush and no outline (the shadow of a block).
MODEL_API void FillShapeShadow(GdiDC* dc, const GdiRectL& r, int shape, int corner, int dx, int dy);
