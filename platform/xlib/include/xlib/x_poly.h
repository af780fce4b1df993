// Plane geometry of point sets: convex hull and Delaunay triangulation.
// Both use exact orientation and in-circle predicates, so collinear,
// cocircular and duplicate points never make them fail or cross edges.
// Exactness holds while no product of coordinate differences underflows,
// that is for points that differ by 0 or by more than about 1e-150.
#pragma once
#include <stdint.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

// Convex hull of the n points (x[0..n-1], y[0..n-1]).
// Stores in *list a new block (free it with x_free) of 0-based point indices
// that walks the hull counterclockwise and is closed: the last entry repeats
// the first. Returns the length of that list (hull vertices + 1), or 0 when
// there is no hull with an area (n < 3, all points on one line, null
// arguments, out of memory); *list is then null.
// option 1 keeps points that lie on a hull edge as hull vertices (every hull
// edge is then an edge of the Delaunay triangulation); option 0 lists only
// the corners. Of identical points only the lowest index is listed.
// `reserved` must be null.
X_API int x_poly_hull(const double* x, const double* y, int n, int option,
                      int32_t** list, void* reserved);

// Delaunay triangulation of all n points. Stores in *triangles a new block
// (free with x_free) of 3 * nt point numbers counted from 1, each triangle
// counterclockwise, and returns nt; 0 on failure (fewer than 3 distinct
// points, all points on one line, non-finite coordinates, out of memory).
// Identical points are triangulated once (the lowest index); the others
// appear in no triangle. When `neighbours` is not null it receives a second
// block of 3 * nt entries: entry 3*(t-1)+k is the 1-based triangle on the
// other side of the edge from vertex k to vertex k+1 (mod 3) of triangle t,
// or 0 on the hull. `option` 0 and 1 give the same result: the predicates
// are exact, so there is nothing for a more tolerant variant to relax.
X_API int x_poly_triangulate(const double* x, const double* y, int n, int option,
                             int32_t** triangles, int32_t** neighbours);

// Sign of the exact orientation of (a, b, c): 1 counterclockwise,
// -1 clockwise, 0 collinear.
X_API int x_poly_orient(double ax, double ay, double bx, double by, double cx, double cy);

// Sign of the exact in-circle test: 1 when d lies inside the circle through
// a, b, c (taken counterclockwise), -1 outside, 0 on it.
X_API int x_poly_incircle(double ax, double ay, double bx, double by,
                          double cx, double cy, double dx, double dy);

X_END_DECLS
