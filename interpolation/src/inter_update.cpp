// The update pipeline: hull and triangulation, point location, the linear
// method with its extrapolation outside the hull, and single-point queries.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "handles/handl.h"
#include "inter_private.h"
#include "xlib/x_mem.h"
#include "xlib/x_vector.h"
#include "xlib/x_poly.h"
#include "xlib/x_text.h"

namespace {

// Scalar product (P1 - P2) . (P3 - P2).
inline double Spdt(double x1, double y1, double x2, double y2, double x3, double y3) {
  return (x1 - x2) * (x3 - x2) + (y1 - y2) * (y3 - y2);
}

// Vector product (P1 - P3) x (P2 - P3): positive when P3 lies left of P1 -> P2.
inline double Vpdt(double x1, double y1, double x2, double y2, double x3, double y3) {
  return (x1 - x3) * (y2 - y3) - (y1 - y3) * (x2 - x3);
}

bool InTriangle(const INTERPOLATOR* ip, int t, double xp, double yp) {
  const int32_t* v = ip->triangles + 3 * (t - 1);
  const double *x = ip->x, *y = ip->y;
  return Vpdt(x[v[1]], y[v[1]], x[v[2]], y[v[2]], xp, yp) >= 0 &&
         Vpdt(x[v[2]], y[v[2]], x[v[3]], y[v[3]], xp, yp) >= 0 &&
         Vpdt(x[v[3]], y[v[3]], x[v[1]], y[v[1]], xp, yp) >= 0;
}

// Visibility walk through the triangulation from triangle t: a triangle that
// contains the point, or 0 when the walk leaves the hull.
int Walk(const INTERPOLATOR* ip, int t, double xp, double yp) {
  const double *x = ip->x, *y = ip->y;
  long limit = 4L * ip->nt + 16;
  for (long step = 0; step < limit; step++) {
    const int32_t* v = ip->triangles + 3 * (t - 1);
    int next = -1;
    for (int r = 0; r < 3; r++) {
      int k = (int)((r + step) % 3);  // rotating start avoids walking in circles
      int a = v[1 + k], b = v[1 + (k + 1) % 3];
      if (Vpdt(x[a], y[a], x[b], y[b], xp, yp) < 0) {
        next = ip->neighbours[3 * (t - 1) + 1 + k];
        break;
      }
    }
    if (next < 0) return t;
    if (next == 0) return 0;
    t = next;
  }
  // Rounding sent the walk in circles: search every triangle.
  for (int s = 1; s <= ip->nt; s++)
    if (InTriangle(ip, s, xp, yp)) return s;
  return 0;
}

// Bucket index 0..g-1 of a normalised coordinate. Clamped while still a
// double: a far (or infinite, or NaN) coordinate has no int value.
int BucketIndex(double v, int g) {
  double b = std::floor(v * g);
  if (!(b >= 0)) return 0;
  if (b >= g) return g - 1;
  return (int)b;
}

int BucketOf(const INTERPOLATOR* ip, double xp, double yp) {
  int g = ip->bucket_size;
  return 1 + BucketIndex(yp, g) * g + BucketIndex(xp, g);
}

// Of all triangles that contain a point, the one with the smallest number.
// A point on an edge or a vertex lies in several; which one a walk reaches
// depends on where it started, that is on the points asked before. Taking
// the smallest makes the location, and so the value, independent of the
// order of queries. Vpdt of an edge taken the other way round is exactly the
// negated value, so both triangles at an edge agree that the point is on it.
int CanonicalTriangle(const INTERPOLATOR* ip, int t, double xp, double yp) {
  const double *x = ip->x, *y = ip->y;
  auto on_edge = [&](int s, int k) {
    const int32_t* v = ip->triangles + 3 * (s - 1);
    int a = v[1 + k], b = v[1 + (k + 1) % 3];
    return Vpdt(x[a], y[a], x[b], y[b], xp, yp) == 0;
  };
  if (!on_edge(t, 0) && !on_edge(t, 1) && !on_edge(t, 2)) return t;
  // The triangles that contain the point are linked across the edges it lies
  // on (two at an edge, the fan around a vertex).
  std::vector<int> seen{t}, todo{t};
  int best = t;
  while (!todo.empty()) {
    int s = todo.back();
    todo.pop_back();
    for (int k = 0; k < 3; k++) {
      if (!on_edge(s, k)) continue;
      int u = ip->neighbours[3 * (s - 1) + 1 + k];
      if (u <= 0 || std::find(seen.begin(), seen.end(), u) != seen.end()) continue;
      if (!InTriangle(ip, u, xp, yp)) continue;
      seen.push_back(u);
      todo.push_back(u);
      if (u < best) best = u;
    }
  }
  return best;
}

// The triangle that has hull edge p -> q: the triangle whose boundary edge
// starts at p (first[p]), when q is among its vertices. Only one triangle has
// both ends of a hull edge as vertices. A miss is traced and gives triangle 1.
int FindBorderTriangle(const int32_t* triangles, const int32_t* first, int p, int q) {
  int t = first[p];
  if (t) {
    const int32_t* v = triangles + 3 * (t - 1);
    if (v[1] == q || v[2] == q || v[3] == q) return t;
  }
  x_debug_trace("findfacet: Facet (%d, %d) not found\n", p, q);
  return 1;
}

// Area of the closed hull polygon h[0..c-1] (1-based point numbers, the
// last repeating the first) in normalised coordinates.
double HullArea(const INTERPOLATOR* ip, const int32_t* h, int c) {
  double a = 0;
  for (int k = 0; k + 1 < c; k++)
    a += ip->x[h[k]] * ip->y[h[k + 1]] - ip->x[h[k + 1]] * ip->y[h[k]];
  return std::fabs(a) / 2;
}

}  // namespace

// A value that is not finite from finite data is the method's overflow, a
// fault rather than a result (coordinates are finite from creation on, and
// so are grid bounds).
static bool FiniteData(const INTERPOLATOR* ip) {
  for (int i = 1; i <= ip->n; i++)
    if (!std::isfinite(ip->z[i])) return false;
  return true;
}

int MethodFault() {
  x_debug_trace("Exception in Interpolation\n");
  ReportProgress(0, -3);
  return I_FAULT;
}

int GridNodes(INTERPOLATOR* ip, int stage, NodeValue value) {
  const int nx = ip->nx, ny = ip->ny;
  // A grid starts from empty location caches: what single-point queries
  // left there (far outside, where the geometry's products overflow) must
  // not steer the walk of a node onto another answer.
  ip->last_location = 0;
  ip->lin_code = 0;
  ip->ak_code = 0;
  double step = 100.0 / ((double)nx * ny);
  long k = 0;
  int reported = 0, answer = 1;
  for (int j = 1; j <= ny; j++) {
    double yp = NormY(ip, ip->yi[j]);
    for (int i = 1; i <= nx; i++) {
      k++;
      int p = (int)(k * step);
      if (p > reported) {
        answer = ReportProgress(stage, p);
        reported = p;
      }
      if (answer == 0) {
        ReportProgress(0, -3);
        return I_CANCELLED;
      }
      double xp = NormX(ip, ip->xi[i]);
      ip->zm[i][j] = value(ip, LocatePoint(ip, xp, yp), xp, yp);
    }
  }
  return I_OK;
}

void ReleaseGeometry(INTERPOLATOR* ip) {
  x_free(ip->hull_edges);
  x_free(ip->triangles);
  x_free(ip->neighbours);
  x_free(ip->buckets);
  ip->hull_edges = ip->triangles = ip->neighbours = ip->buckets = nullptr;
  ip->have_hull = ip->have_location = 0;
  ip->nl = ip->nt = 0;
  ip->last_location = 0;
  ip->lin_code = 0;
  ip->ak_code = 0;
}

namespace {

// The convex hull, checked for an area (the first part of
// BuildHullAndTriangles); on failure the geometry is released.
int BuildHull(INTERPOLATOR* ip, int32_t** hull_out, int* c_out) {
  int32_t* hull = nullptr;
  // x_poly_* take 0-based arrays: element 1 of ours is their first.
  int c = x_poly_hull(ip->x + 1, ip->y + 1, ip->n, 1, &hull, nullptr);
  if (c == 0) {
    ReleaseGeometry(ip);
    return I_FAILED;
  }
  for (int k = 0; k < c; k++) hull[k] += 1;
  if (HullArea(ip, hull, c) < kMinHullArea) {
    // Points on a line are exactly collinear only before normalising; after
    // it rounding leaves slivers whose planes and derivatives explode.
    x_free(hull);
    ReleaseGeometry(ip);
    return I_FAILED;
  }
  *hull_out = hull;
  *c_out = c;
  return I_OK;
}

// The triangles of the points as the triangulation gives them (0-based
// blocks of 3 * nt, to be released with x_free); nt, 0 on failure. Reads
// only the points.
struct RawTriangles {
  int32_t *tri = nullptr, *nb = nullptr;
  int nt = 0;
};
RawTriangles Triangulate(const INTERPOLATOR* ip) {
  RawTriangles t;
  t.nt = x_poly_triangulate(ip->x + 1, ip->y + 1, ip->n, 0, &t.tri, &t.nb);
  if (t.nt == 0) t.nt = x_poly_triangulate(ip->x + 1, ip->y + 1, ip->n, 1, &t.tri, &t.nb);
  return t;
}

// The triangles and the hull edges from the hull and the raw triangles
// (both of which it releases).
int BuildTriangles(INTERPOLATOR* ip, int32_t* hull, int c, RawTriangles raw) {
  int32_t *tri = raw.tri, *nb = raw.nb;
  int nt = raw.nt;
  int nl = c - 1;
  auto* edges = static_cast<int32_t*>(x_malloc(sizeof(int32_t) * (3 * (size_t)nl + 1)));
  auto* first = static_cast<int32_t*>(x_malloc(sizeof(int32_t) * ((size_t)ip->n + 1)));
  // Our lists are 1-based like every array of the interface: grow each block
  // by one element and shift it up (a large block grows in place).
  int32_t* triangles = nullptr;
  int32_t* neighbours = nullptr;
  if (nt > 0) {
    triangles = static_cast<int32_t*>(x_realloc(tri, sizeof(int32_t) * (3 * (size_t)nt + 1)));
    if (triangles) tri = nullptr;
    neighbours = static_cast<int32_t*>(x_realloc(nb, sizeof(int32_t) * (3 * (size_t)nt + 1)));
    if (neighbours) nb = nullptr;
  }
  if (nt == 0 || !edges || !first || !triangles || !neighbours) {
    x_free(hull);
    x_free(tri);
    x_free(nb);
    x_free(edges);
    x_free(first);
    x_free(triangles);
    x_free(neighbours);
    ReleaseGeometry(ip);
    return I_FAILED;
  }
  std::memmove(triangles + 1, triangles, sizeof(int32_t) * 3 * (size_t)nt);
  std::memmove(neighbours + 1, neighbours, sizeof(int32_t) * 3 * (size_t)nt);
  // The triangle of a hull edge p -> q is the one whose edge p -> q has no
  // neighbour; only one triangle has both ends of a hull edge as vertices.
  for (int i = 0; i <= ip->n; i++) first[i] = 0;
  for (int t = 1; t <= nt; t++)
    for (int k = 0; k < 3; k++)
      if (neighbours[3 * (t - 1) + 1 + k] == 0) {
        int p = triangles[3 * (t - 1) + 1 + k];
        if (!first[p]) first[p] = t;
      }
  for (int k = 1; k <= nl; k++) {
    int p = hull[k - 1], q = hull[k];
    edges[3 * (k - 1) + 1] = p;
    edges[3 * (k - 1) + 2] = q;
    edges[3 * (k - 1) + 3] = FindBorderTriangle(triangles, first, p, q);
  }
  x_free(hull);
  x_free(first);
  ReleaseGeometry(ip);
  ip->hull_edges = edges;
  ip->triangles = triangles;
  ip->neighbours = neighbours;
  ip->nl = nl;
  ip->nt = nt;
  ip->have_hull = 1;
  return I_OK;
}

}  // namespace

int BuildHullAndTriangles(INTERPOLATOR* ip) {
  if (ip->have_hull) return I_OK;
  int32_t* hull = nullptr;
  int c = 0;
  int r = BuildHull(ip, &hull, &c);
  return r == I_OK ? BuildTriangles(ip, hull, c, Triangulate(ip)) : r;
}

namespace {

// From this many points on, a thin-plate update triangulates the points on
// a thread of its own while the spline is set up (which does not need the
// triangles): at 1e6 points that hides most of a second.
constexpr int kTrianglesBeside = 50000;

// The thin-plate update of a set whose triangles are still to be made: the
// triangulation and the hull start at once on threads of their own, the
// spline is set up beside them, and the triangles are joined to the hull
// edges once both are there. The outcome is the sequence's (hull,
// triangles, spline): when the hull fails the update fails with it, and
// when the triangles fail with theirs; either way the triangles and the
// set-up are dropped, and the grid and L stay as they were (only the
// set-up's progress reports were seen; once the hull has failed the set-up
// makes no retry with coarser cells).
int TpsUpdateBesideTriangles(INTERPOLATOR* ip) {
  int32_t* hull = nullptr;
  int c = 0;
  int made = I_FAILED, tri = I_FAILED;  // the hull's and the triangles' results
  std::exception_ptr hull_fault, fault;
  std::mutex lock;
  std::condition_variable told;
  int hull_state = 0;  // 1 made, 2 failed (under lock)
  auto tell = [&](int state) {
    {
      std::lock_guard<std::mutex> hold(lock);
      hull_state = state;
    }
    told.notify_all();
  };
  // A failed hull stops the set-up where it stands.
  std::atomic<bool> abandon{false};
  ip->tps_abandon = &abandon;
  struct Unset {
    INTERPOLATOR* ip;
    ~Unset() { ip->tps_abandon = nullptr; }
  } unset{ip};
  auto make_hull = [&] {
    try {
      made = BuildHull(ip, &hull, &c);
    } catch (...) {
      hull_fault = std::current_exception();  // rethrown by the update once joined
      made = I_FAILED;
    }
    if (made != I_OK) abandon.store(true);
    tell(made == I_OK ? 1 : 2);
  };
  auto triangulate = [&] {
    RawTriangles raw;
    try {
      raw = Triangulate(ip);
    } catch (...) {
      fault = std::current_exception();  // rethrown by the update once joined
    }
    int state;
    {
      std::unique_lock<std::mutex> hold(lock);
      told.wait(hold, [&] { return hull_state != 0; });
      state = hull_state;
    }
    if (state != 1 || fault) {
      x_free(raw.tri);
      x_free(raw.nb);
      if (state == 1) x_free(hull);
      return;
    }
    try {
      tri = BuildTriangles(ip, hull, c, raw);
    } catch (...) {
      fault = std::current_exception();  // rethrown by the update once joined
    }
  };
  std::thread hull_worker, worker;
  try {
    hull_worker = std::thread(make_hull);
  } catch (const std::system_error&) {
    make_hull();  // no thread to be had: first, as in sequence
    if (hull_fault) std::rethrow_exception(hull_fault);
    if (made != I_OK) return made;
  }
  try {
    worker = std::thread(triangulate);
  } catch (const std::system_error&) {
  }
  // The hull's outcome (the thread joined): true when it was made.
  auto hull_made = [&] {
    if (hull_worker.joinable()) hull_worker.join();
    return made == I_OK && !hull_fault;
  };
  if (!worker.joinable()) {
    // No thread for the triangles: the hull, then the triangles, in sequence.
    if (!hull_made()) {
      if (hull_fault) std::rethrow_exception(hull_fault);
      return made;
    }
    triangulate();
    if (fault) std::rethrow_exception(fault);
    if (tri != I_OK) return tri;
  }
  auto join = [&] {
    if (!hull_made()) {
      if (worker.joinable()) worker.join();
      return made == I_OK ? I_FAILED : made;
    }
    if (worker.joinable()) worker.join();
    return fault ? I_FAILED : tri;
  };
  const int32_t L = ip->L, status = ip->tps_status;
  int r;
  try {
    r = TpsUpdate(ip, join, hull_made);
  } catch (...) {
    join();
    throw;
  }
  join();
  if (hull_fault || made != I_OK || fault || tri != I_OK) {
    ip->L = L;
    ip->tps_status = status;
    ReleaseTps(ip);
    if (hull_fault) std::rethrow_exception(hull_fault);
    if (made != I_OK) return made;
    if (fault) std::rethrow_exception(fault);
    return tri;
  }
  return r;
}

}  // namespace

int BuildLocationTables(INTERPOLATOR* ip) {
  if (ip->have_location) return I_OK;
  // A bucket grid over the unit square remembers one triangle per bucket,
  // so that a walk starts near any point asked.
  int g = (int)std::sqrt(ip->nt / 2.0);
  if (g < 1) g = 1;
  if (g > 2048) g = 2048;
  auto* b = static_cast<int32_t*>(x_malloc(sizeof(int32_t) * ((size_t)g * g + 1)));
  if (!b) return I_NO_MEMORY;
  for (int k = 0; k <= g * g; k++) b[k] = 0;
  x_free(ip->buckets);
  ip->buckets = b;
  ip->bucket_size = g;
  for (int t = 1; t <= ip->nt; t++) {
    int v = ip->triangles[3 * (t - 1) + 1];  // a triangle with a vertex in the bucket
    int k = BucketOf(ip, ip->x[v], ip->y[v]);
    if (!b[k]) b[k] = t;
  }
  int last = 1;
  for (int k = 1; k <= g * g; k++) {
    if (b[k]) last = b[k];
    else b[k] = last;
  }
  ip->have_location = 1;
  return I_OK;
}

LocCode LocatePoint(INTERPOLATOR* ip, double xp, double yp) {
  const double *x = ip->x, *y = ip->y;
  const int nt = ip->nt, nl = ip->nl;
  const LocCode ntl = (LocCode)nt + nl;
  const int32_t* e = ip->hull_edges;
  LocCode last = ip->last_location;
  // The caches below only speed the search up; they never change its result.
  // 1. Still in the last triangle (and in no triangle of a smaller number).
  if (last >= 1 && last <= nt && InTriangle(ip, last, xp, yp))
    return ip->last_location = CanonicalTriangle(ip, (int)last, xp, yp);
  // 2. A triangle that contains the point, by a walk from the triangle that
  //    the bucket grid keeps near the point (a few steps at most).
  //    A query next to the previous one starts from its triangle instead,
  //    which is still in the cache. Every point gets this walk, also after
  //    an outside result: a point on the hull (edge or vertex) lies in the
  //    closed strip or wedge of the last outside result too, yet it is inside.
  int start;
  double step = 2.0 / (ip->bucket_size > 0 ? ip->bucket_size : 1);
  if (last >= 1 && last <= nt && std::fabs(xp - ip->last_x) < step &&
      std::fabs(yp - ip->last_y) < step)
    start = (int)last;
  else
    start = ip->buckets ? ip->buckets[BucketOf(ip, xp, yp)] : 1;
  if (start < 1 || start > nt) start = 1;
  ip->last_x = xp;
  ip->last_y = yp;
  int t = Walk(ip, start, xp, yp);
  if (t) return ip->last_location = CanonicalTriangle(ip, t, xp, yp);
  // 3. Still in the last strip or wedge outside the hull. Only a point in the
  //    open region counts: the borders between neighbouring regions belong
  //    to the first one of the scan below.
  if (last > ntl) {
    int il1 = (int)(last / ntl), il2 = (int)(last % ntl);
    int p1 = e[3 * (il1 - 1) + 1], p2 = e[3 * (il1 - 1) + 2];
    if (il1 == il2) {
      if (Spdt(x[p2], y[p2], x[p1], y[p1], xp, yp) > 0 &&
          Spdt(x[p1], y[p1], x[p2], y[p2], xp, yp) > 0 &&
          Vpdt(x[p1], y[p1], x[p2], y[p2], xp, yp) < 0)
        return last;
    } else {
      int p3 = e[3 * (il2 - 1) + 2];
      if (Spdt(x[p1], y[p1], x[p2], y[p2], xp, yp) < 0 &&
          Spdt(x[p3], y[p3], x[p2], y[p2], xp, yp) < 0)
        return last;
    }
  }
  // 4. The strip outside a hull edge or the wedge outside a hull vertex.
  for (int il1 = 1; il1 <= nl; il1++) {
    int p1 = e[3 * (il1 - 1) + 1], p2 = e[3 * (il1 - 1) + 2];
    if (Spdt(x[p2], y[p2], x[p1], y[p1], xp, yp) < 0) continue;
    if (Spdt(x[p1], y[p1], x[p2], y[p2], xp, yp) < 0) {
      int il2 = il1 % nl + 1;
      int p3 = e[3 * (il2 - 1) + 2];
      if (Spdt(x[p3], y[p3], x[p2], y[p2], xp, yp) <= 0)
        return ip->last_location = il1 * ntl + il2;
      continue;
    }
    if (Vpdt(x[p1], y[p1], x[p2], y[p2], xp, yp) > 0) continue;
    return ip->last_location = il1 * ntl + il1;
  }
  // 5. Nothing matched.
  return ip->last_location = 1;
}

double LinearInTriangle(INTERPOLATOR* ip, LocCode code, double xp, double yp) {
  if (code > (LocCode)ip->nt + ip->nl) return kOutside;
  if (code != ip->lin_code) {
    const int32_t* v = ip->triangles + 3 * (code - 1);
    double x1 = ip->x[v[1]], y1 = ip->y[v[1]], z1 = ip->z[v[1]];
    double x2 = ip->x[v[2]], y2 = ip->y[v[2]], z2 = ip->z[v[2]];
    double x3 = ip->x[v[3]], y3 = ip->y[v[3]], z3 = ip->z[v[3]];
    double g = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
    double a = 0, b = 0;
    if (g != 0) {
      a = ((y3 - y1) * (z2 - z1) - (y2 - y1) * (z3 - z1)) / g;
      b = ((x2 - x1) * (z3 - z1) - (x3 - x1) * (z2 - z1)) / g;
    }
    ip->lin_code = code;
    ip->lin_a = a;
    ip->lin_b = b;
    ip->lin_c = z1 - (a * x1 + b * y1);
  }
  return ip->lin_a * xp + ip->lin_b * yp + ip->lin_c;
}

namespace {

// Continues the slope of the first and the last defined pair of a line of
// nodes outward: v(k) for k = 1..len is *at(k).
template <typename At>
void ExtendLine(int len, At at) {
  auto defined = [](double v) { return v < 1e36; };
  for (int i = 1; i <= len - 1; i++) {
    if (!defined(*at(i)) || !defined(*at(i + 1))) continue;
    double d = *at(i) - *at(i + 1);
    for (int k = i - 1; k >= 1; k--) *at(k) = *at(k + 1) + d;
    break;
  }
  for (int i = len; i >= 2; i--) {
    if (!defined(*at(i)) || !defined(*at(i - 1))) continue;
    double d = *at(i) - *at(i - 1);
    for (int k = i + 1; k <= len; k++) *at(k) = *at(k - 1) + d;
    break;
  }
}

}  // namespace

void ExtrapolateOutside(double** z, int nx, int ny) {
  double** c = matrix(1, nx, 1, ny);
  if (c)
    for (int i = 1; i <= nx; i++)
      for (int j = 1; j <= ny; j++) c[i][j] = z[i][j];
  for (int j = 1; j <= ny; j++) ExtendLine(nx, [&](int i) { return &z[i][j]; });
  if (!c) {
    // Without room for the second direction the x direction alone decides,
    // and no node may keep the outside marker.
    for (int i = 1; i <= nx; i++)
      for (int j = 1; j <= ny; j++)
        if (z[i][j] > 1e35) z[i][j] = 0.0;
    return;
  }
  for (int i = 1; i <= nx; i++) ExtendLine(ny, [&](int j) { return &c[i][j]; });
  for (int i = 1; i <= nx; i++)
    for (int j = 1; j <= ny; j++) {
      double g = z[i][j], h = c[i][j];
      if (g > 1e35) g = h;
      if (h > 1e35) h = g;
      double v = (g + h) / 2;
      z[i][j] = v > 1e35 ? 0.0 : v;
    }
  free_matrix(c, 1, nx, 1, ny);
}

int LinearGrid(INTERPOLATOR* ip) {
  try {
    int r = BuildLocationTables(ip);
    if (r != I_OK) return r;
    ReportProgress(6, -1);
    r = GridNodes(ip, 6, LinearInTriangle);
    if (r != I_OK) return r;
    ExtrapolateOutside(ip->zm, ip->nx, ip->ny);
    ReportProgress(0, -2);
    return I_OK;
  } catch (...) {
    // A fault inside the method: status I_FAULT, which the callers report.
    return MethodFault();
  }
}

int I_Update(HINTERPOL h) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip) return I_FAILED;
  ip->ready = 0;
  int r = SetDefaultGrid(ip);
  if (r != I_OK) return r;
  const bool beside = ip->type == I_TPS && !ip->have_hull && ip->n >= kTrianglesBeside;
  if (!beside) {
    r = BuildHullAndTriangles(ip);
    if (r != I_OK) return r;
  }
  switch (ip->type) {
    case I_LINEAR:
      r = LinearGrid(ip);
      break;
    case I_AKIMA:
      r = ComputeDerivatives(ip);
      if (r == I_OK) r = AkimaGrid(ip);
      break;
    case I_TPS:
      if (beside) {
        r = TpsUpdateBesideTriangles(ip);
        if (r != I_OK && !ip->have_hull) return r;  // as when the triangles fail first
      } else {
        r = TpsUpdate(ip);
      }
      break;
    default:
      ReportProgress(0, -3);
      return I_BAD_TYPE;
  }
  if (r != I_OK) {
    ReportProgress(0, -3);
    return r;
  }
  if (ip->smooth) {
    try {
      SmoothGrid(ip->zm, ip->nx, ip->ny, ip->smooth);
    } catch (...) {
      // A fault inside the method: status I_FAULT, which the callers report.
      return MethodFault();
    }
  }
  if (FiniteData(ip)) {
    for (int i = 1; i <= ip->nx; i++)
      for (int j = 1; j <= ip->ny; j++)
        if (!std::isfinite(ip->zm[i][j])) return MethodFault();
  }
  ip->ready = 1;
  ReportProgress(0, -3);
  return I_OK;
}

int I_GetSingleZValue(HINTERPOL h, double x, double y, double* z) {
  INTERPOLATOR* ip = Resolve(h);
  if (!ip || !z) return I_FAILED;
  int r = SetDefaultGrid(ip);
  if (r != I_OK) return r;
  r = BuildHullAndTriangles(ip);
  if (r != I_OK) return r;
  if (ip->type == I_TPS) {
    r = TpsSingleValue(ip, x, y, z);
    if (r == I_OK && !std::isfinite(*z) && std::isfinite(x) && std::isfinite(y) &&
        FiniteData(ip))
      return MethodFault();
    return r;
  }
  if (ip->type != I_LINEAR) {
    r = ComputeDerivatives(ip);
    if (r != I_OK) return r;
  }
  r = BuildLocationTables(ip);
  if (r != I_OK) return r;
  double xp = NormX(ip, x), yp = NormY(ip, y);
  LocCode code = LocatePoint(ip, xp, yp);
  if (ip->type == I_LINEAR) {
    double v = LinearInTriangle(ip, code, xp, yp);
    if (v <= 1e37) {
      *z = v;
      if (!std::isfinite(v) && std::isfinite(x) && std::isfinite(y) && FiniteData(ip))
        return MethodFault();
      return I_OK;
    }
    // Outside the hull a single point gets Akima's extrapolation.
    if (ComputeDerivatives(ip) != I_OK) {
      *z = 0.0;
      return I_OK;
    }
  }
  double v = AkimaEvaluate(ip, code, xp, yp);
  *z = v > 1e37 ? 0.0 : v;
  if (!std::isfinite(*z) && std::isfinite(x) && std::isfinite(y) && FiniteData(ip))
    return MethodFault();
  return I_OK;
}
