// The interpolation library: grids scattered (x, y, z) points by linear
// interpolation in a Delaunay triangulation, Akima's bivariate quintic, or a
// local thin-plate spline, optionally smoothed, behind typed integer handles.
//
// Every array that crosses this interface is 1-based: a vector of n values
// has its elements at [1..n] and index 0 is never read or written; a matrix
// is a 1-based array of 1-based rows. Every function but I_Create and
// SetProgressProc takes an interpolator handle first; for a handle that names
// no interpolator it does nothing and returns the value its comment gives.
#pragma once
#include <stdint.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

typedef int32_t HINTERPOL;

// Status codes of I_Update, I_SetGridMinMax and I_GetSingleZValue.
enum {
  I_OK = 1,
  I_FAILED = 0,          // no hull or triangulation; thin-plate spline out of memory; bad handle
  I_DEGENERATE = -1,     // zero x or y range; collinear neighbours; singular spline systems
  I_CANCELLED = -2,      // the progress procedure asked to stop (or the spline driver failed)
  I_NO_MEMORY = -3,
  I_TOO_FEW = -4,        // fewer than 4 points, or an invalid grid
  I_FAULT = -5,          // a fault inside a method
  I_BAD_TYPE = -6        // type other than 1, 2, 3; spline workspaces still too small
};

// Interpolation types.
enum { I_LINEAR = 1, I_AKIMA = 2, I_TPS = 3 };

// Progress procedure: stage 1..10 with value -1 when a stage begins, a
// percentage 1..100 (tenths 1..1000 for stage 1) while it runs, (0, -2) when
// a stage ends and (0, -3) when an update ends. Returning 0 from a percentage
// call stops the running computation. One procedure serves the whole library.
typedef int (*I_PROGRESSPROC)(int stage, int value);

// Installs proc (null: the default, which never stops anything); returns the
// previous procedure.
X_API I_PROGRESSPROC SetProgressProc(I_PROGRESSPROC proc);

// Creates an interpolator over n points x[1..n], y[1..n], z[1..n] (copied)
// and installs proc as the library's progress procedure. type other than
// 1, 2, 3 is stored as 1. Returns the handle, or 0 when n < 4, the x or y
// range is zero, or memory runs out.
X_API HINTERPOL I_Create(uint16_t type, int32_t n, const double* x, const double* y,
                         const double* z, I_PROGRESSPROC proc);
// Releases the interpolator and its handle (an unresolved handle is only freed).
X_API void I_Destroy(HINTERPOL h);

X_API int I_SetInterpolationType(HINTERPOL h, uint16_t type);   // 1; 0
X_API uint16_t I_GetInterpolationType(HINTERPOL h);              // 0xFFFF
X_API int I_SetSmoothfactor(HINTERPOL h, uint16_t factor);      // 1; 0
X_API uint16_t I_GetSmoothFactor(HINTERPOL h);                   // 0xFFFF

X_API int32_t I_GetNumberOfDataPoints(HINTERPOL h);              // -1
// Copies the points in data units into any of x, y, z that is not null; n; -1.
X_API int32_t I_GetDataPoints(HINTERPOL h, double* x, double* y, double* z);
// Point i (1..n) in data units: 1; 0 for i out of range; -1.
X_API int I_GetSingleDataPoint(HINTERPOL h, int32_t i, double* x, double* y, double* z);
X_API double I_GetXMin(HINTERPOL h);                             // -1.0
X_API double I_GetXMax(HINTERPOL h);
X_API double I_GetYMin(HINTERPOL h);
X_API double I_GetYMax(HINTERPOL h);
X_API double I_GetZMin(HINTERPOL h);
X_API double I_GetZMax(HINTERPOL h);
X_API int32_t I_GetZMinIndex(HINTERPOL h);                       // first point with the least z; -1
X_API int32_t I_GetZMaxIndex(HINTERPOL h);

// Defines a grid of nx by ny nodes from (xmin, ymin) to (xmax, ymax) in data
// units: 1; -4 for nx or ny <= 0 or an empty range (nothing changes); -3 out
// of memory; 0 bad handle. Setting the grid it already has keeps its values.
X_API int I_SetGridMinMax(HINTERPOL h, int32_t nx, double xmin, double xmax, int32_t ny,
                          double ymin, double ymax);
X_API int I_SetGrid(HINTERPOL h, int32_t a, int32_t b, int32_t c, int32_t d);  // no effect: 1; 0
X_API int I_SetNewZData(HINTERPOL h, int32_t a);                                // no effect: 1; 0
X_API int32_t I_GetNXi(HINTERPOL h);                             // -1
X_API double I_GetXi(HINTERPOL h, int32_t i);                    // -1.0
X_API int32_t I_GetXiValues(HINTERPOL h, double* x);             // copies xi[1..nx]; nx; -1
X_API int32_t I_GetNYi(HINTERPOL h);
X_API double I_GetYi(HINTERPOL h, int32_t j);
X_API int32_t I_GetYiValues(HINTERPOL h, double* y);
// Copies z[i][j] into rows[i][j] (i = 1..nx, j = 1..ny): a positive value; -1.
X_API int32_t I_GetZMatrix(HINTERPOL h, double** rows);
// Interpolates one point in data units: a status code; 0 bad handle.
X_API int I_GetSingleZValue(HINTERPOL h, double x, double y, double* z);
X_API int32_t I_GetNumberOfConvexHullIndexes(HINTERPOL h);       // hull edges + 1; 0
X_API int I_GetHullIndexes(HINTERPOL h, int32_t* out);           // closed hull, 1-based points; 1; 0
X_API int32_t I_GetNumberOfTriangleIndexes(HINTERPOL h);         // 3 * triangles; 0
X_API int I_GetTriangleIndexes(HINTERPOL h, int32_t* out);       // 1; 0
X_API int I_IsReady(HINTERPOL h);                                // 1 after a successful update; 0
// Computes the grid by the interpolator's method: a status code; 0 bad handle.
X_API int I_Update(HINTERPOL h);

X_END_DECLS
