// The outline of a polyline drawn with a wide solid pen, as one closed
// contour that the non-zero rule fills: the same shape the painter's own
// stroker makes (offset sides, the pen's joins and caps), built with
// products of direction vectors rather than angles, so that a curve of a
// million points costs no trigonometry per vertex.
#pragma once
#include <QPoint>
#include <QPointF>
#include <cstddef>
#include <vector>

namespace gdi_stroke {

enum class Join { bevel, miter, round };
enum class Cap { flat, square, round };

struct Pen {
  double width;  // in the coordinates of the points
  Join join;
  Cap cap;
  double miterLimit;  // how far a miter may reach beyond a side's end, in widths
};

// The contour around points p[0..n) into `out` (cleared first). The points
// must hold no two equal neighbours and not end where they start (a closed
// figure joins its ends instead of capping them); false when they do not,
// or n < 2: nothing is made.
bool OutlinePolyline(const QPoint* p, size_t n, const Pen& pen, std::vector<QPointF>& out);

}  // namespace gdi_stroke
