// The 3D view of a 3D diagram: maps data points to page points (cm, y up)
// inside a drawing area. Points are three doubles in the order (x, z, y):
// the second coordinate is the vertical one.
//
// Box coordinates: each axis range mapped linearly onto [-s, s], s the
// axis's proportion divided by the largest proportion (a reversed range,
// start above end, mirrors its axis). The view turns the box by the rotation
// angle about the vertical axis (0 degrees: seen from +x, 90: from -y, 180:
// from -x, 270: from +y), tilts it by the elevation (positive: seen from
// above), projects it orthographically or in perspective, and scales the
// box's eight corners to fit the drawing area, centred.
#pragma once
#include <stdint.h>

#include "xlib/x_export.h"

typedef struct G3DVIEW G3DVIEW;

// The view parameter record (32 bytes as a layer stores it): projection 0
// orthographic, 1 perspective; the distance of the eye in box sizes
// (perspective only); elevation and rotation in degrees.
typedef struct G3D_VIEWPARAM {
  int16_t projection;
  int16_t spare[3];
  double distance;
  double elevation;
  double rotation;
} G3D_VIEWPARAM;

X_BEGIN_DECLS

// A view over the drawing area x0..x1, y0..y1 (page cm): ranges 0..1 on
// every axis, proportions 1, orthographic, elevation 30, rotation 55. Null
// when the area is empty or not finite, or without memory.
X_API G3DVIEW* g3d_create_view(double x0, double x1, double y0, double y1);
X_API void g3d_destroy_view(G3DVIEW* v);
// The axis ranges: start and end points (x, z, y). 1; 0 for a null view or
// pointer or a non-finite value (nothing changes). An empty range maps its
// axis to the box's middle.
X_API int g3d_set_ranges(G3DVIEW* v, const double* start, const double* end);
// Relative box lengths (x, z, y); 1; 0 unless all three are positive and finite.
X_API int g3d_set_proportions(G3DVIEW* v, const double* factors);
// Takes the view parameters; 1; 0 for a null view or record or a
// non-finite angle. Angles are kept as given.
X_API int g3d_set_view(G3DVIEW* v, const G3D_VIEWPARAM* p);
// Fills p with the current view parameters; 1; 0 for a null view or record.
X_API int g3d_set_param(G3DVIEW* v, G3D_VIEWPARAM* p);
// a := the range start, b := the range end (x, z, y): b - a is the signed
// extent of each axis. 1; 0 for null arguments.
X_API int g3d_transform(G3DVIEW* v, double* a, double* b);
// n data points (3 n doubles) to n page points (2 n doubles). n; 0 for
// null arguments or n < 0.
X_API int g3d_project(G3DVIEW* v, const double* data, double* page, int32_t n);
// The same for points in box coordinates.
X_API int g3d_project_box(G3DVIEW* v, const double* box, double* page, int32_t n);
// One data point to box coordinates; 1; 0 for null arguments.
X_API int g3d_to_box(G3DVIEW* v, const double* data, double* box);
// The side the box is seen from, which orders the drawing of walls, grids
// and surfaces: *rotation_octant the rotation's octant (0 to 7, 45 degrees
// each; 0 outside 0..360), *view_octant that octant mirrored for reversed
// axes (x reversed swaps 0-3, 1-2, 4-7, 5-6; y reversed turns k into 7 - k).
// 1; 0 for null arguments (both 0 then).
X_API int g3d_view_octants(G3DVIEW* v, int* rotation_octant, int* view_octant);

X_END_DECLS
