// The interpolator record and the operations the methods share.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <vector>

#include "lm_inter/interpol.h"
#include "lm_inter/inter_export.h"

// A point location: 1..nt a triangle; il1 * (nt + nl) + il2 above nt + nl
// the strip (il1 = il2) or wedge outside hull edge il1. 64 bits: with every
// boundary point of a large lattice on the hull, nl * (nt + nl) exceeds 2^31.
using LocCode = int64_t;

// Points whose hull covers less than this share of their bounding box (the
// unit square after normalising) count as lying on one line: far above the
// rounding left by normalising points of an exact line, far below any
// surface worth gridding.
constexpr double kMinHullArea = 1e-10;

// Marker of a grid node outside the hull before extrapolation.
constexpr double kOutside = 1e38;

struct INTERPOLATOR {
  int32_t loaded;     // points stored
  int32_t ready;      // set by a successful I_Update
  uint16_t type;      // 1 linear, 2 Akima, 3 thin-plate spline
  uint16_t smooth;    // smoothing factor, 0 none
  int32_t n;
  double* x;          // [1..n], normalised to 0..1
  double* y;          // [1..n], normalised to 0..1
  double* z;          // [1..n]
  double xmin, xmax, ymin, ymax, zmin, zmax;
  int32_t zmin_index, zmax_index;
  int32_t nx, ny;
  double* xi;         // [1..nx], data units
  double* yi;         // [1..ny]
  double** zm;        // [1..nx][1..ny]
  int32_t grid_set;
  double grid_bounds[4];  // xmin, xmax, ymin, ymax the grid was requested with
  int32_t have_derivatives, have_location, have_hull, have_tps;
  int32_t ncp;
  int32_t nl, nt;
  int32_t L;                // thin-plate-spline cell parameter
  int32_t* hull_edges;      // [1..3*nl]: first point, second point, triangle
  int32_t* triangles;       // [1..3*nt]: 1-based point numbers, counterclockwise
  int32_t* neighbours;      // [1..3*nt]: triangle across edge k -> k+1, 0 on the hull
  int32_t* closest;         // [1..n*ncp]
  double* derivatives;      // [1..5n]: zx, zy, zxx, zxy, zyy per point
  // Point location.
  LocCode last_location;
  double last_x, last_y;    // the point of the last walk
  int32_t bucket_size;      // buckets per side
  int32_t* buckets;         // [1..bucket_size^2]: a triangle near the bucket, 0 none
  // Linear cache.
  LocCode lin_code;
  double lin_a, lin_b, lin_c;
  // Akima cache.
  LocCode ak_code;
  double ak_x0, ak_y0, ak_ap, ak_bp, ak_cp, ak_dp;
  double ak_p[21];
  // Thin-plate spline.
  int32_t* tps_iwork;
  int32_t tps_isize;
  float* tps_fwork;
  int32_t tps_fsize;
  int32_t tps_state[6];
  int32_t tps_status;       // -1 before any set-up, 0 success, 1 singular
  // Set while an update runs beside other work that can make the set-up
  // pointless: once true, the set-up stops as if cancelled.
  const std::atomic<bool>* tps_abandon;
};

// The record behind a handle of type 4, or null.
INTERPOLATOR* Resolve(HINTERPOL h);

// Progress (library-wide).
int ReportProgress(int stage, int value);

// A fault caught inside a method: traced, progress ended, status -5.
int MethodFault();

// The node loop shared by the linear and the Akima grid: y outer, x inner,
// percentages reported to `stage` and a cancel honoured before every node.
// Returns 1, or -2 after a cancel (the nodes computed so far are kept).
using NodeValue = double (*)(INTERPOLATOR* ip, LocCode code, double xp, double yp);
int GridNodes(INTERPOLATOR* ip, int stage, NodeValue value);

// Update pipeline and geometry.
int SetDefaultGrid(INTERPOLATOR* ip);
INTER_API int BuildHullAndTriangles(INTERPOLATOR* ip);
int BuildLocationTables(INTERPOLATOR* ip);
INTER_API LocCode LocatePoint(INTERPOLATOR* ip, double xp, double yp);
INTER_API double LinearInTriangle(INTERPOLATOR* ip, LocCode code, double xp, double yp);
int LinearGrid(INTERPOLATOR* ip);
INTER_API void ExtrapolateOutside(double** z, int nx, int ny);
INTER_API void ReleaseGeometry(INTERPOLATOR* ip);

// Akima.
int ComputeDerivatives(INTERPOLATOR* ip);
int AkimaGrid(INTERPOLATOR* ip);
double AkimaEvaluate(INTERPOLATOR* ip, LocCode code, double xp, double yp);
void ReleaseDerivatives(INTERPOLATOR* ip);

// Thin-plate spline. `before_grid`, when given, is called once a set-up has
// succeeded and before the grid is written: a result other than 1 ends the
// update with that result and leaves the grid as it was.
// `retry`, when given, is asked before each retry with coarser cells: false
// ends the update with the singular outcome at once.
int TpsUpdate(INTERPOLATOR* ip, const std::function<int()>& before_grid = {},
              const std::function<bool()>& retry = {});
int TpsSingleValue(INTERPOLATOR* ip, double x, double y, double* z);
void ReleaseTps(INTERPOLATOR* ip);
// The points of every thin-plate-spline cell: cells l x m (knots kx[0..l+1],
// ky[0..m+1]) over points x, y [1..n]; the lists one after the other in
// `lists`, cell (c, r) from starts[(r-1)*l + c-1]; *biggest the largest
// cell. Found through an index of the points, or with `scan` by trying
// every point for every cell: both choose the same points in the same
// order. 0, or 6 when cancelled.
// With `out` the lists go to out->at[0..] instead of `lists` (while they
// fit its room; out->total receives their length in any case).
struct TpsListsOut {
  int32_t* at;
  size_t room;
  size_t total;
};
INTER_API int TpsCellPoints(const float* x, const float* y, int n, int l, int m, const float* kx,
                            const float* ky, std::vector<int32_t>& starts,
                            std::vector<int32_t>& lists, int* biggest, bool scan = false,
                            TpsListsOut* out = nullptr,
                            const std::atomic<bool>* abandon = nullptr);

// Sorts floats ascending into the order std::sort gives (the knots of the
// thin-plate cells).
INTER_API void TpsSortAscending(std::vector<float>& s);

// Smoothing.
INTER_API int SmoothGrid(double** z, int nx, int ny, uint16_t factor);
INTER_API void SmoothVector(double* y, int n, double width);

// Normalised coordinates of a grid node.
inline double NormX(const INTERPOLATOR* ip, double x) {
  return (x - ip->xmin) / (ip->xmax - ip->xmin);
}
inline double NormY(const INTERPOLATOR* ip, double y) {
  return (y - ip->ymin) / (ip->ymax - ip->ymin);
}
