// Interpolator records behind handles: creation, points, grid and getters.
#include <cerrno>
#include <cmath>
#include <new>

#include "handles/handl.h"
#include "inter_private.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "xlib/x_vector.h"

// Keeps interpolator records behind typed handles: calls that take a handle first resolve it here
// and answer a failure value when no record comes back. Creation copies the points and normalises
// x and y to 0..1 by their bounds, and the point getters scale them back, while z and the grid
// nodes stay in data units. Arrays are 1-based throughout, including the caller's. Replacing the
// grid drops the old one, zeroes the values and clears ready until an update fills them again.
INTERPOLATOR* Resolve(HINTERPOL h) {
  return static_cast<INTERPOLATOR*>(handl_get(h, HANDL_INTERPOLATOR));
}

namespace {

// Copies the raw points, finds their bounds, then normalises the copies. Every failure leaves the
// three arrays released and null, so the caller has only the record itself to free.
int LoadPoints(INTERPOLATOR* ip, int32_t n, const double* x, const double* y, const double* z) {
  if (n < 4 || !x || !y || !z) return I_TOO_FEW;
  ip->x = x_vector(1, n);
  ip->y = x_vector(1, n);
  ip->z = x_vector(1, n);
  if (!ip->x || !ip->y || !ip->z) {
    x_free_vector(ip->x, 1, n);
    x_free_vector(ip->y, 1, n);
    x_free_vector(ip->z, 1, n);
    ip->x = ip->y = ip->z = nullptr;
    return I_NO_MEMORY;
  }
  for (int i = 1; i <= n; i++) {
    ip->x[i] = x[i];
    ip->y[i] = y[i];
    ip->z[i] = z[i];
  }
  ip->n = n;
  ip->xmin = ip->xmax = x[1];
  ip->ymin = ip->ymax = y[1];
  ip->zmin = ip->zmax = z[1];
  // Only a strictly smaller or larger value moves an index, so the first of equals keeps it: z =
  // 5, 2, 2 gives zmin_index 2 and zmax_index 1.
  ip->zmin_index = ip->zmax_index = 1;
  for (int i = 2; i <= n; i++) {
    if (x[i] < ip->xmin) ip->xmin = x[i];
    if (x[i] > ip->xmax) ip->xmax = x[i];
    if (y[i] < ip->ymin) ip->ymin = y[i];
    if (y[i] > ip->ymax) ip->ymax = y[i];
    if (z[i] < ip->zmin) ip->zmin = z[i], ip->zmin_index = i;
    if (z[i] > ip->zmax) ip->zmax = z[i], ip->zmax_index = i;
  }
  double dx = ip->xmax - ip->xmin, dy = ip->ymax - ip->ymin;
  // A zero (or non-finite) range leaves nothing to normalise by; a NaN
  // coordinate escapes the bounds and would be normalised to NaN.
  bool finite = true;
  for (int i = 1; i <= n && finite; i++) finite = std::isfinite(x[i]) && std::isfinite(y[i]);
  // Finite coordinates can still have an infinite range (-1e308 to 1e308), hence the separate
  // tests of dx and dy.
  if (!finite || !(dx > 0) || !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy)) {
    x_free_vector(ip->x, 1, n);
    x_free_vector(ip->y, 1, n);
    x_free_vector(ip->z, 1, n);
    ip->x = ip->y = ip->z = nullptr;
    return I_DEGENERATE;
  }
  for (int i = 1; i <= n; i++) {
    // With bounds 10 and 30, x = 15 is stored as 0.25. The bounds must stay unchanged from here
    // on, since the getters need them to undo this.
    ip->x[i] = (ip->x[i] - ip->xmin) / dx;
    ip->y[i] = (ip->y[i] - ip->ymin) / dy;
  }
  // Stays below n: 4 points give 3, 15 give 14, and from 16 on it is 15.
  ip->ncp = n > 15 ? 15 : n - 1;
  ip->loaded = 1;
  return I_OK;
}

// The frees need the sizes the arrays were made with, so nx and ny are cleared last. At zero they
// also keep the copying getters from touching the null arrays.
void ReleaseGrid(INTERPOLATOR* ip) {
  if (ip->xi) x_free_vector(ip->xi, 1, ip->nx);
  if (ip->yi) x_free_vector(ip->yi, 1, ip->ny);
  if (ip->zm) free_matrix(ip->zm, 1, ip->nx, 1, ip->ny);
  ip->xi = ip->yi = nullptr;
  ip->zm = nullptr;
  ip->grid_set = 0;
  ip->nx = ip->ny = 0;
}

int AllocGrid(INTERPOLATOR* ip, int32_t nx, double xmin, double xmax, int32_t ny, double ymin,
              double ymax) {
  // Written as negated comparisons so that a NaN bound is refused too. A refused request leaves
  // the existing grid untouched.
  if (nx <= 0 || ny <= 0 || !(xmin < xmax) || !(ymin < ymax)) return I_TOO_FEW;
  // A width that overflows (-1e308..1e308) would make every step infinite.
  if (!std::isfinite(xmax - xmin) || !std::isfinite(ymax - ymin)) return I_TOO_FEW;
  // The same grid keeps its values. The request is compared with the bounds
  // it was made with: the accumulated last node usually differs from xmax by
  // rounding, and comparing with it would recompute a grid set twice alike.
  if (ip->grid_set && ip->nx == nx && ip->ny == ny && ip->grid_bounds[0] == xmin &&
      ip->grid_bounds[1] == xmax && ip->grid_bounds[2] == ymin && ip->grid_bounds[3] == ymax)
    return I_OK;
  ReleaseGrid(ip);
  ip->ready = 0;
  ip->xi = x_vector(1, nx);
  ip->yi = x_vector(1, ny);
  ip->zm = matrix(1, nx, 1, ny);
  if (!ip->xi || !ip->yi || !ip->zm) {
    // ReleaseGrid cannot do this: it has just set ip->nx and ip->ny to 0, and the new arrays have
    // the requested sizes.
    if (ip->xi) x_free_vector(ip->xi, 1, nx);
    if (ip->yi) x_free_vector(ip->yi, 1, ny);
    if (ip->zm) free_matrix(ip->zm, 1, nx, 1, ny);
    ip->xi = ip->yi = nullptr;
    ip->zm = nullptr;
    ip->grid_set = 0;
    return I_NO_MEMORY;
  }
  ip->grid_set = 1;
  // Accumulated steps; the last node is put exactly on the upper bound. Left
  // with the rounding of the sum it can fall a few units in the last place
  // outside the data, and a grid over the data bounds would then get its last
  // row and column extrapolated instead of interpolated.
  ip->xi[1] = xmin;
  // Bounds 0..10 with 5 nodes step by 2.5. A single node sits at xmin, and the loop then never
  // reaches the division by nx - 1 = 0.
  for (int i = 1; i < nx; i++) ip->xi[i + 1] = ip->xi[i] + (xmax - xmin) / (nx - 1);
  if (nx > 1) ip->xi[nx] = xmax;
  ip->yi[1] = ymin;
  for (int j = 1; j < ny; j++) ip->yi[j + 1] = ip->yi[j] + (ymax - ymin) / (ny - 1);
  if (ny > 1) ip->yi[ny] = ymax;
  // The values stay undefined until an update; zero them so a reader of a
  // grid that was never computed sees no garbage.
  for (int i = 1; i <= nx; i++)
    for (int j = 1; j <= ny; j++) ip->zm[i][j] = 0.0;
  ip->nx = nx;
  ip->ny = ny;
  ip->grid_bounds[0] = xmin;
  ip->grid_bounds[1] = xmax;
  ip->grid_bounds[2] = ymin;
  ip->grid_bounds[3] = ymax;
  return I_OK;
}

__attribute__((constructor)) void LibraryAttach() {
  x_debug_trace("lm_inter.dll: Process attaching");
}
__attribute__((destructor)) void LibraryDetach() {
  x_debug_trace("lm_inter.dll: Process detaching");
}

}  // namespace

// Keeps a grid already set; otherwise lays 25 x 25 nodes over the data bounds, 24 steps each way.
// LoadPoints has ensured finite, non-empty ranges, so only memory can fail here.
int SetDefaultGrid(INTERPOLATOR* ip) {
  if (ip->grid_set) return I_OK;
  x_debug_trace("warning: Grid not set\n");
  return AllocGrid(ip, 25, ip->xmin, ip->xmax, 25, ip->ymin, ip->ymax);
}

// The record is attached only after its points are loaded, so the handle never leads to a
// half-built one. Each failure undoes the earlier steps and returns 0.
HINTERPOL I_Create(uint16_t type, int32_t n, const double* x, const double* y, const double* z,
                   I_PROGRESSPROC proc) {
  HANDL h = handl_alloc(HANDL_INTERPOLATOR);
  if (!h) return 0;
  auto* ip = static_cast<INTERPOLATOR*>(x_malloc(sizeof(INTERPOLATOR)));
  if (!ip) {
    errno = ENOMEM;  // stands in for the thread's last-error value 0x20000101
    handl_free(h, HANDL_INTERPOLATOR);
    return 0;
  }
  // Zeroes every field: the grid_set and have_ flags and the null pointers are relied on before
  // anything is computed.
  new (ip) INTERPOLATOR{};
  ip->type = (type == I_LINEAR || type == I_AKIMA || type == I_TPS) ? type : (uint16_t)I_LINEAR;
  // A larger L means fewer, fuller spline cells: 500 points give (int)(sqrt(4 * 500 / 20) - 0.5) =
  // 9 cells per side. TpsUpdate doubles it after a singular set-up.
  ip->L = 20;
  ip->tps_status = -1;
  if (LoadPoints(ip, n, x, y, z) != I_OK) {
    x_free(ip);
    handl_free(h, HANDL_INTERPOLATOR);
    return 0;
  }
  handl_attach(h, HANDL_INTERPOLATOR, ip);
  // Replaces the procedure for all interpolators, not just this one; a failed creation leaves it
  // alone.
  SetProgressProc(proc);
  return h;
}

void I_Destroy(HINTERPOL h) {
  INTERPOLATOR* ip = Resolve(h);
  if (ip) {
    if (ip->loaded) {
      x_free_vector(ip->x, 1, ip->n);
      x_free_vector(ip->y, 1, ip->n);
      x_free_vector(ip->z, 1, ip->n);
      ip->loaded = 0;
    }
    ReleaseGrid(ip);
    ReleaseGeometry(ip);
    ReleaseDerivatives(ip);
    ReleaseTps(ip);
    x_free(ip);
  }
  handl_free(h, HANDL_INTERPOLATOR);
}

int I_SetInterpolationType(HINTERPOL h, uint16_t type) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip) return 0;
  ip->type = type;
  return 1;
}

uint16_t I_GetInterpolationType(HINTERPOL h) {
  INTERPOLATOR* ip = Resolve(h);
  return ip ? ip->type : 0xFFFF;
}

int I_SetSmoothfactor(HINTERPOL h, uint16_t factor) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip) return 0;
  ip->smooth = factor;
  return 1;
}

uint16_t I_GetSmoothFactor(HINTERPOL h) {
  INTERPOLATOR* ip = Resolve(h);
  return ip ? ip->smooth : 0xFFFF;
}

int32_t I_GetNumberOfDataPoints(HINTERPOL h) {
  INTERPOLATOR* ip = Resolve(h);
  return ip ? ip->n : -1;
}

// Any output may be null and is then skipped. The others are filled from index 1, so they need n +
// 1 elements; scaling back may differ from the original input by rounding.
int32_t I_GetDataPoints(HINTERPOL h, double* x, double* y, double* z) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip) return -1;
  for (int i = 1; i <= ip->n; i++) {
    if (x) x[i] = ip->x[i] * (ip->xmax - ip->xmin) + ip->xmin;
    if (y) y[i] = ip->y[i] * (ip->ymax - ip->ymin) + ip->ymin;
    if (z) z[i] = ip->z[i];
  }
  return ip->n;
}

// Returns -1 without a record, 0 for an index outside 1..n and 1 on success; only success writes
// the outputs.
int I_GetSingleDataPoint(HINTERPOL h, int32_t i, double* x, double* y, double* z) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip) return -1;
  if (i < 1 || i > ip->n) return 0;
  if (x) *x = ip->x[i] * (ip->xmax - ip->xmin) + ip->xmin;
  if (y) *y = ip->y[i] * (ip->ymax - ip->ymin) + ip->ymin;
  if (z) *z = ip->z[i];
  return 1;
}

#define BOUND_GETTER(name, field) \
  double name(HINTERPOL h) {      \
    INTERPOLATOR* ip = Resolve(h); \
    return ip ? ip->field : -1.0; \
  }
BOUND_GETTER(I_GetXMin, xmin)
BOUND_GETTER(I_GetXMax, xmax)
BOUND_GETTER(I_GetYMin, ymin)
BOUND_GETTER(I_GetYMax, ymax)
BOUND_GETTER(I_GetZMin, zmin)
BOUND_GETTER(I_GetZMax, zmax)
#undef BOUND_GETTER

int32_t I_GetZMinIndex(HINTERPOL h) {
  INTERPOLATOR* ip = Resolve(h);
  return ip ? ip->zmin_index : -1;
}

int32_t I_GetZMaxIndex(HINTERPOL h) {
  INTERPOLATOR* ip = Resolve(h);
  return ip ? ip->zmax_index : -1;
}

int I_SetGridMinMax(HINTERPOL h, int32_t nx, double xmin, double xmax, int32_t ny, double ymin,
                    double ymax) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip) return 0;
  return AllocGrid(ip, nx, xmin, xmax, ny, ymin, ymax);
}

int I_SetGrid(HINTERPOL h, int32_t, int32_t, int32_t, int32_t) { return Resolve(h) ? 1 : 0; }
int I_SetNewZData(HINTERPOL h, int32_t) { return Resolve(h) ? 1 : 0; }

int32_t I_GetNXi(HINTERPOL h) {
  INTERPOLATOR* ip = Resolve(h);
  return ip ? ip->nx : -1;
}

double I_GetXi(HINTERPOL h, int32_t i) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip || !ip->grid_set || i < 1 || i > ip->nx) return -1.0;
  return ip->xi[i];
}

int32_t I_GetXiValues(HINTERPOL h, double* x) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip) return -1;
  // A null x just asks for the count, which lets a caller size an array of nx + 1 elements first.
  for (int i = 1; x && i <= ip->nx; i++) x[i] = ip->xi[i];
  return ip->nx;
}

int32_t I_GetNYi(HINTERPOL h) {
  INTERPOLATOR* ip = Resolve(h);
  return ip ? ip->ny : -1;
}

double I_GetYi(HINTERPOL h, int32_t j) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip || !ip->grid_set || j < 1 || j > ip->ny) return -1.0;
  return ip->yi[j];
}

int32_t I_GetYiValues(HINTERPOL h, double* y) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip) return -1;
  for (int j = 1; y && j <= ip->ny; j++) y[j] = ip->yi[j];
  return ip->ny;
}

// The caller supplies rows[1..nx], each with room for [1..ny]; x is the first index.
int32_t I_GetZMatrix(HINTERPOL h, double** rows) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip || !rows) return -1;
  for (int i = 1; i <= ip->nx; i++)  // nothing to copy while no grid exists
    for (int j = 1; j <= ip->ny; j++) rows[i][j] = ip->zm[i][j];
  return 1;
}

int32_t I_GetNumberOfConvexHullIndexes(HINTERPOL h) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip || !ip->have_hull) return 0;
  // One more than the edges, for the repeated first point: 5 edges give 6 indexes.
  return ip->nl + 1;
}

int I_GetHullIndexes(HINTERPOL h, int32_t* out) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip || !ip->have_hull || !out) return 0;
  // Edges are stored as triples, so k = 1, 2, 3 reads entries 1, 4, 7, the first point of each
  // edge.
  for (int k = 1; k <= ip->nl; k++) out[k] = ip->hull_edges[3 * (k - 1) + 1];
  // Closes the ring; out therefore needs nl + 2 elements.
  out[ip->nl + 1] = out[1];
  return 1;
}

int32_t I_GetNumberOfTriangleIndexes(HINTERPOL h) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip || !ip->have_hull) return 0;
  return 3 * ip->nt;
}

int I_GetTriangleIndexes(HINTERPOL h, int32_t* out) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip || !ip->have_hull || !out) return 0;
  for (int k = 1; k <= 3 * ip->nt; k++) out[k] = ip->triangles[k];
  return 1;
}

// AllocGrid clears the flag for a new grid, but asking again for the same one keeps it.
int I_IsReady(HINTERPOL h) {
  INTERPOLATOR* ip = Resolve(h);
  return ip ? ip->ready : 0;
}
