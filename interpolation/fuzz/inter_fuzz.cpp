// Fuzz target of the I_ interface: scattered points, grid extents and sizes,
// methods, smoothing, cancellation and single-point queries. Any input must
// give a documented status and, on success, finite values from finite data;
// the location caches must not change a grid.
//
// Input (little-endian):
//   0 type u8 (passed on unchecked), 1 smoothing u8, 2 nx - 1 (mod 24),
//   3 ny - 1 (mod 24),
//   4 flags u8: 1 an extent follows, 2 points as int8 triples (lattices,
//     repeats and lines come easily), 4 cancel at progress call `cancel`,
//   5 point count (mod 97), 6 cancel u8,
//   [7.. 4 x f64 extent x0 x1 y0 y1], points (3 x f64 or 3 x i8 each),
//   then up to 8 query points (2 x f64 each).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lm_inter/interpol.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t left;
  bool Take(void* out, size_t n) {
    if (left < n) return false;
    std::memcpy(out, p, n);  // the fuzz machines are little-endian
    p += n;
    left -= n;
    return true;
  }
  double F64() {
    double v = 0;
    Take(&v, 8);
    return v;
  }
};

long g_calls = 0, g_cancel_at = -1;
int Progress(int, int) { return ++g_calls == g_cancel_at ? 0 : 1; }

[[noreturn]] void Fail() { __builtin_trap(); }

bool Documented(int r) { return r >= -6 && r <= 1; }

// The grid as one vector, NaN compared as equal to NaN.
std::vector<double> Values(HINTERPOL h) {
  int nx = I_GetNXi(h), ny = I_GetNYi(h);
  std::vector<double> data((size_t)(nx + 1) * (ny + 1));
  std::vector<double*> rows(nx + 1);
  for (int i = 0; i <= nx; i++) rows[i] = data.data() + (size_t)i * (ny + 1);
  I_GetZMatrix(h, rows.data());
  return data;
}
bool Same(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); k++)
    if (!(a[k] == b[k]) && !(std::isnan(a[k]) && std::isnan(b[k]))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  uint8_t head[7];
  if (!in.Take(head, sizeof head)) return 0;
  const uint16_t type = head[0];
  const uint16_t smooth = head[1];
  const int nx = 1 + head[2] % 24, ny = 1 + head[3] % 24;  // small: many runs a second
  const uint8_t flags = head[4];
  double ext[4] = {0, 0, 0, 0};
  if (flags & 1)
    for (double& e : ext) e = in.F64();
  std::vector<double> x{0}, y{0}, z{0};
  for (int i = 0; i < head[5] % 97; i++) {
    double v[3];
    if (flags & 2) {
      int8_t q[3];
      if (!in.Take(q, 3)) break;
      for (int k = 0; k < 3; k++) v[k] = q[k] / 8.0;
    } else {
      if (in.left < 24) break;
      for (double& c : v) c = in.F64();
    }
    x.push_back(v[0]);
    y.push_back(v[1]);
    z.push_back(v[2]);
  }
  const int n = (int)x.size() - 1;
  bool finite = true;
  for (int i = 1; i <= n; i++) finite = finite && std::isfinite(z[i]);
  g_calls = 0;
  g_cancel_at = (flags & 4) ? head[6] : -1;

  HINTERPOL h = I_Create(type, n, x.data(), y.data(), z.data(), Progress);
  if (!h) return 0;
  I_SetInterpolationType(h, type);
  I_SetSmoothfactor(h, smooth);
  if (!(flags & 1)) {
    ext[0] = I_GetXMin(h);
    ext[1] = I_GetXMax(h);
    ext[2] = I_GetYMin(h);
    ext[3] = I_GetYMax(h);
  }
  int g = I_SetGridMinMax(h, nx, ext[0], ext[1], ny, ext[2], ext[3]);
  if (g != I_OK && g != I_TOO_FEW && g != I_NO_MEMORY) Fail();
  int r = I_Update(h);
  if (!Documented(r) || I_IsReady(h) != (r == I_OK)) Fail();
  std::vector<double> grid;
  if (r == I_OK) {
    grid = Values(h);
    if (finite)
      for (double v : grid)
        if (!std::isfinite(v)) Fail();
    // The hull and triangles name points 1..n; the hull is closed.
    int nh = I_GetNumberOfConvexHullIndexes(h), nt3 = I_GetNumberOfTriangleIndexes(h);
    std::vector<int32_t> hull(nh + 1), tri(nt3 + 1);
    I_GetHullIndexes(h, hull.data());
    I_GetTriangleIndexes(h, tri.data());
    for (int k = 1; k <= nh; k++)
      if (hull[k] < 1 || hull[k] > n) Fail();
    if (nh > 0 && hull[1] != hull[nh]) Fail();
    for (int k = 1; k <= nt3; k++)
      if (tri[k] < 1 || tri[k] > n) Fail();
  }
  // Single points: the queries of the input, then every data point.
  std::vector<double> qx, qy;
  for (int k = 0; k < 8 && in.left >= 16; k++) {
    qx.push_back(in.F64());
    qy.push_back(in.F64());
  }
  for (int i = 1; i <= n; i++) {
    qx.push_back(x[i]);
    qy.push_back(y[i]);
  }
  for (size_t k = 0; k < qx.size(); k++) {
    double v = 0;
    int s = I_GetSingleZValue(h, qx[k], qy[k], &v);
    if (!Documented(s)) Fail();
    if (s == I_OK && finite && std::isfinite(qx[k]) && std::isfinite(qy[k]) && !std::isfinite(v))
      Fail();
  }
  I_Destroy(h);

  // The same grid once more after queries that leave other cache contents:
  // the caches must not change a single value.
  if (r == I_OK && (type == I_LINEAR || type == I_AKIMA) && !(flags & 4)) {
    HINTERPOL k = I_Create(type, n, x.data(), y.data(), z.data(), Progress);
    if (!k || I_SetGridMinMax(k, nx, ext[0], ext[1], ny, ext[2], ext[3]) != g) Fail();
    I_SetSmoothfactor(k, smooth);
    for (size_t q = qx.size(); q-- > 0;) {
      double v;
      I_GetSingleZValue(k, qx[q], qy[q], &v);
    }
    if (I_Update(k) != I_OK || !Same(grid, Values(k))) Fail();
    I_Destroy(k);
  }
  return 0;
}
