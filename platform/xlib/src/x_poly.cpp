// Convex hull (monotone chain) and Delaunay triangulation (sweep hull with
// edge flips) on exact predicates.
//
// The triangulation inserts the points in order of their distance from the
// circumcentre of a seed triangle. Every new point then lies outside the
// hull built so far, so it only has to be joined to the hull edges it sees;
// edge flips restore the Delaunay property. Two things make it robust:
// the orientation and in-circle tests are exact (a floating-point filter with
// an exact expansion fallback), and the distance order is made exact wherever
// rounding could have swapped two points, so no point is ever found inside
// the hull. Identical points become adjacent in that order and are skipped.
#include "xlib/x_poly.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <sys/mman.h>

#include "xlib/x_mem.h"

namespace {

// ---- exact arithmetic on floating-point expansions -------------------------
// An expansion is a sum of doubles of increasing magnitude that do not
// overlap; its sign is the sign of its last (largest) nonzero component.

const double kEps = std::numeric_limits<double>::epsilon() / 2;  // 2^-53
const double kOrientBound = (3.0 + 16.0 * kEps) * kEps;
const double kInCircleBound = (10.0 + 96.0 * kEps) * kEps;

inline void two_sum(double a, double b, double& x, double& y) {
  x = a + b;
  double bv = x - a;
  double av = x - bv;
  y = (a - av) + (b - bv);
}

inline void two_diff(double a, double b, double& x, double& y) {
  x = a - b;
  double bv = a - x;
  double av = x + bv;
  y = (a - av) + (bv - b);
}

// Dekker's product: exact without relying on a fused multiply-add.
inline void split(double a, double& hi, double& lo) {
  double c = 134217729.0 * a;  // 2^27 + 1
  double big = c - a;
  hi = c - big;
  lo = a - hi;
}

inline void two_product(double a, double b, double& x, double& y) {
  x = a * b;
  double ahi, alo, bhi, blo;
  split(a, ahi, alo);
  split(b, bhi, blo);
  double err1 = x - (ahi * bhi);
  double err2 = err1 - (alo * bhi);
  double err3 = err2 - (ahi * blo);
  y = (alo * blo) - err3;
}

// h = e + b; returns the length of h (zero components dropped).
int grow_expansion(int elen, const double* e, double b, double* h) {
  double q = b;
  int hlen = 0;
  for (int i = 0; i < elen; i++) {
    double sum, err;
    two_sum(q, e[i], sum, err);
    q = sum;
    if (err != 0.0) h[hlen++] = err;
  }
  if (q != 0.0 || hlen == 0) h[hlen++] = q;
  return hlen;
}

// h = e * b.
int scale_expansion(int elen, const double* e, double b, double* h) {
  int hlen = 0;
  double q, hh;
  two_product(e[0], b, q, hh);
  if (hh != 0.0) h[hlen++] = hh;
  for (int i = 1; i < elen; i++) {
    double p1, p0, sum;
    two_product(e[i], b, p1, p0);
    two_sum(q, p0, sum, hh);
    if (hh != 0.0) h[hlen++] = hh;
    two_sum(p1, sum, q, hh);
    if (hh != 0.0) h[hlen++] = hh;
  }
  if (q != 0.0 || hlen == 0) h[hlen++] = q;
  return hlen;
}

// Fixed-capacity expansion on the stack; the capacities of results follow
// from the operations, so the exact fallbacks never touch the heap.
template <int N>
struct Exp {
  double c[N];
  int n = 0;
  int sign() const {
    for (int i = n; i-- > 0;)
      if (c[i] != 0.0) return c[i] > 0 ? 1 : -1;
    return 0;
  }
};

Exp<2> diff(double a, double b) {
  Exp<2> r;
  double x, y;
  two_diff(a, b, x, y);
  if (y != 0.0) r.c[r.n++] = y;
  r.c[r.n++] = x;
  return r;
}

template <int A, int B>
Exp<A + B> add(const Exp<A>& a, const Exp<B>& b) {
  Exp<A + B> r;
  double tmp[A + B];
  int len = a.n;
  for (int i = 0; i < a.n; i++) r.c[i] = a.c[i];
  for (int i = 0; i < b.n; i++) {
    len = grow_expansion(len, r.c, b.c[i], tmp);
    for (int k = 0; k < len; k++) r.c[k] = tmp[k];
  }
  r.n = len;
  return r;
}

template <int A>
Exp<A> neg(Exp<A> a) {
  for (int i = 0; i < a.n; i++) a.c[i] = -a.c[i];
  return a;
}

template <int A, int B>
Exp<2 * A * B> mul(const Exp<A>& a, const Exp<B>& b) {
  Exp<2 * A * B> r;
  r.c[0] = 0.0;
  r.n = 1;
  double part[2 * A];
  double tmp[2 * A * B];
  for (int j = 0; j < b.n; j++) {
    int plen = scale_expansion(a.n, a.c, b.c[j], part);
    int len = r.n;
    for (int i = 0; i < plen; i++) {
      len = grow_expansion(len, r.c, part[i], tmp);
      for (int k = 0; k < len; k++) r.c[k] = tmp[k];
    }
    r.n = len;
  }
  return r;
}

int orient_exact(double ax, double ay, double bx, double by, double cx, double cy) {
  auto acx = diff(ax, cx), bcy = diff(by, cy);
  auto acy = diff(ay, cy), bcx = diff(bx, cx);
  return add(mul(acx, bcy), neg(mul(acy, bcx))).sign();
}

int incircle_exact(double ax, double ay, double bx, double by, double cx, double cy,
                   double dx, double dy) {
  auto adx = diff(ax, dx), ady = diff(ay, dy);
  auto bdx = diff(bx, dx), bdy = diff(by, dy);
  auto cdx = diff(cx, dx), cdy = diff(cy, dy);
  auto alift = add(mul(adx, adx), mul(ady, ady));
  auto blift = add(mul(bdx, bdx), mul(bdy, bdy));
  auto clift = add(mul(cdx, cdx), mul(cdy, cdy));
  auto t1 = mul(alift, add(mul(bdx, cdy), neg(mul(cdx, bdy))));
  auto t2 = mul(blift, add(mul(cdx, ady), neg(mul(adx, cdy))));
  auto t3 = mul(clift, add(mul(adx, bdy), neg(mul(bdx, ady))));
  return add(add(t1, t2), t3).sign();
}

inline int orient(double ax, double ay, double bx, double by, double cx, double cy) {
  double detleft = (ax - cx) * (by - cy);
  double detright = (ay - cy) * (bx - cx);
  double det = detleft - detright;
  double bound = kOrientBound * (std::fabs(detleft) + std::fabs(detright));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return orient_exact(ax, ay, bx, by, cx, cy);
}

inline int incircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                    double dy) {
  double adx = ax - dx, bdx = bx - dx, cdx = cx - dx;
  double ady = ay - dy, bdy = by - dy, cdy = cy - dy;
  double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
  double alift = adx * adx + ady * ady;
  double cdxady = cdx * ady, adxcdy = adx * cdy;
  double blift = bdx * bdx + bdy * bdy;
  double adxbdy = adx * bdy, bdxady = bdx * ady;
  double clift = cdx * cdx + cdy * cdy;
  double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
  double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                     (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                     (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
  double bound = kInCircleBound * permanent;
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return incircle_exact(ax, ay, bx, by, cx, cy, dx, dy);
}

// Sign of |p - c|^2 - |q - c|^2, exactly.
int compare_dist_exact(double px, double py, double qx, double qy, double cx, double cy) {
  auto pdx = diff(px, cx), pdy = diff(py, cy);
  auto qdx = diff(qx, cx), qdy = diff(qy, cy);
  auto dp = add(mul(pdx, pdx), mul(pdy, pdy));
  auto dq = add(mul(qdx, qdx), mul(qdy, qdy));
  return add(dp, neg(dq)).sign();
}

// ---- scratch memory ----------------------------------------------------------

// Asks the kernel for huge pages over the aligned inside of a large block
// before it is first touched: with millions of points, faulting in 4 KiB
// pages costs as much as the triangulation itself.
void AdviseHuge(void* p, size_t bytes) {
  const uintptr_t huge = 2u << 20;
  if (!p || bytes < 2 * huge) return;
  uintptr_t a = ((uintptr_t)p + huge - 1) & ~(huge - 1);
  uintptr_t e = ((uintptr_t)p + bytes) & ~(huge - 1);
  if (e > a) madvise((void*)a, e - a, MADV_HUGEPAGE);
}

// An uninitialised array of trivially copyable values.
template <typename T>
class Buf {
 public:
  Buf() = default;
  explicit Buf(size_t n) { reset(n); }
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;
  ~Buf() { std::free(p_); }
  void reset(size_t n) {
    std::free(p_);
    p_ = static_cast<T*>(std::malloc(sizeof(T) * (n ? n : 1)));
    if (!p_) throw std::bad_alloc();
    AdviseHuge(p_, sizeof(T) * n);
    n_ = n;
  }
  void fill(T v) { std::fill(p_, p_ + n_, v); }
  T& operator[](size_t i) { return p_[i]; }
  const T& operator[](size_t i) const { return p_[i]; }
  T* data() { return p_; }
  T* begin() { return p_; }
  size_t size() const { return n_; }

 private:
  T* p_ = nullptr;
  size_t n_ = 0;
};

// ---- sweep-hull Delaunay ----------------------------------------------------

// A point's squared distance from the centre of the sweep, and its number.
struct Keyed {
  double d;
  int32_t i;
};

// Sorts a[0..n) of rising numbers i by (d, i), into the order std::sort
// gives with that comparison, using t[0..n) as scratch; returns the array
// that holds the result (a or t). The distances are sums of squares, never
// negative (nor -0), so for all but NaNs their bit patterns rise with them:
// passes of 11 bits from the lowest, each stable, leave equal distances in
// the rising order of their numbers. Passes whose digit is the same for
// every key are skipped.
Keyed* SortKeyed(Keyed* a, Keyed* t, int n) {
  auto less = [](const Keyed& p, const Keyed& q) { return p.d < q.d || (p.d == q.d && p.i < q.i); };
  constexpr int kDigits = 6, kRadix = 2048;
  bool plain = n < 4096;
  std::vector<uint32_t> count;
  if (!plain) {
    count.assign((size_t)kDigits * kRadix, 0);
    for (int i = 0; i < n && !plain; i++) {
      uint64_t b;
      std::memcpy(&b, &a[i].d, sizeof b);
      plain = b >> 63 || a[i].d != a[i].d;
      for (int p = 0; p < kDigits; p++) count[(size_t)p * kRadix + ((b >> (11 * p)) & 0x7FF)]++;
    }
  }
  if (plain) {
    std::sort(a, a + n, less);
    return a;
  }
  for (int p = 0; p < kDigits; p++) {
    uint32_t* c = count.data() + (size_t)p * kRadix;
    uint64_t b0;
    std::memcpy(&b0, &a[0].d, sizeof b0);
    if (c[(b0 >> (11 * p)) & 0x7FF] == (uint32_t)n) continue;  // one digit for all
    uint32_t sum = 0;
    for (int d = 0; d < kRadix; d++) {
      uint32_t k = c[d];
      c[d] = sum;
      sum += k;
    }
    for (int i = 0; i < n; i++) {
      uint64_t b;
      std::memcpy(&b, &a[i].d, sizeof b);
      t[c[(b >> (11 * p)) & 0x7FF]++] = a[i];
    }
    std::swap(a, t);
  }
  return a;
}

struct Sweep {
  const double* x;
  const double* y;
  int n;
  // Triangles and half-edges live in runtime blocks sized for the worst case
  // (untouched pages cost nothing) and are handed to the caller as they are.
  int32_t* tri = nullptr;    // 3 vertices per triangle, counterclockwise
  int32_t* half = nullptr;   // opposite half-edge or -1
  int ntri3 = 0;             // 3 * triangles so far
  ~Sweep() {
    x_free(tri);
    x_free(half);
  }
  Buf<int32_t> hull_next, hull_prev, hull_tri;
  std::vector<int32_t> hash, stack;
  Buf<double> lx, ly;          // coordinates in insertion order
  Buf<int32_t> original;       // insertion number -> caller's index
  double cx = 0, cy = 0;
  int hash_size = 0;
  int hull_start = 0;

  int hash_key(double px, double py) const {
    double dx = px - cx, dy = py - cy;
    double s = std::fabs(dx) + std::fabs(dy);
    double p = s > 0 ? dx / s : 0;
    double a = (dy > 0 ? 3 - p : 1 + p) / 4;  // pseudo-angle in [0, 1]
    int k = (int)std::floor(a * hash_size);
    if (k >= 0 && k < hash_size) return k;  // (no division for nearly every point)
    return ((k % hash_size) + hash_size) % hash_size;
  }

  void link(int a, int b) {
    half[a] = b;
    if (b >= 0) half[b] = a;
  }

  int add_triangle(int i0, int i1, int i2, int a, int b, int c) {
    int t = ntri3;
    ntri3 += 3;
    tri[t] = i0;
    tri[t + 1] = i1;
    tri[t + 2] = i2;
    half[t] = half[t + 1] = half[t + 2] = -1;
    link(t, a);
    link(t + 1, b);
    link(t + 2, c);
    return t;
  }

  // Flips edges until every edge reachable from `start` is locally Delaunay.
  void legalize(int start) {
    stack.clear();
    stack.push_back(start);
    while (!stack.empty()) {
      int a = stack.back();
      stack.pop_back();
      int b = half[a];
      if (b < 0) continue;
      int a0 = a - a % 3;
      int al = a0 + (a + 1) % 3;
      int ar = a0 + (a + 2) % 3;
      int b0 = b - b % 3;
      int br = b0 + (b + 1) % 3;
      int bl = b0 + (b + 2) % 3;
      int p0 = tri[ar], pr = tri[a], pl = tri[al], p1 = tri[bl];
      // Triangle (pr, pl, p0) is counterclockwise; flip when p1 is inside.
      if (incircle(x[pr], y[pr], x[pl], y[pl], x[p0], y[p0], x[p1], y[p1]) <= 0) continue;
      // The flip moves the edge p1-pl from half-edge bl to a and the edge
      // p0-pr from ar to b; a hull edge among them keeps its hull entry.
      int hbl = half[bl];
      if (hbl < 0 && hull_tri[p1] == bl) hull_tri[p1] = a;
      if (half[ar] < 0 && hull_tri[p0] == ar) hull_tri[p0] = b;
      tri[a] = p1;
      tri[b] = p0;
      link(a, hbl);
      link(b, half[ar]);
      link(ar, bl);
      stack.push_back(a);
      stack.push_back(br);
    }
  }

  bool run() {
    if (n < 3) return false;
    double minx = x[0], maxx = x[0], miny = y[0], maxy = y[0];
    for (int i = 0; i < n; i++) {
      if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
      minx = std::min(minx, x[i]);
      maxx = std::max(maxx, x[i]);
      miny = std::min(miny, y[i]);
      maxy = std::max(maxy, y[i]);
    }
    double mx = (minx + maxx) / 2, my = (miny + maxy) / 2;
    auto d2 = [](double ax, double ay, double bx, double by) {
      double dx = ax - bx, dy = ay - by;
      return dx * dx + dy * dy;
    };
    // Seed: the point nearest the middle, its nearest other point, and the
    // point that makes the smallest circumcircle with them.
    int i0 = 0;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; i++) {
      double d = d2(x[i], y[i], mx, my);
      if (d < best) best = d, i0 = i;
    }
    int i1 = -1;
    best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; i++) {
      if (x[i] == x[i0] && y[i] == y[i0]) continue;
      double d = d2(x[i], y[i], x[i0], y[i0]);
      if (d < best) best = d, i1 = i;
    }
    if (i1 < 0) return false;
    int i2 = -1;
    best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; i++) {
      double r = circumradius2(i0, i1, i);
      if (r < best && orient(x[i0], y[i0], x[i1], y[i1], x[i], y[i]) != 0) best = r, i2 = i;
    }
    if (i2 < 0) {
      // Radii overflowed; take any point off the line.
      for (int i = 0; i < n && i2 < 0; i++)
        if (orient(x[i0], y[i0], x[i1], y[i1], x[i], y[i]) != 0) i2 = i;
      if (i2 < 0) return false;  // all points on one line
    }
    if (orient(x[i0], y[i0], x[i1], y[i1], x[i2], y[i2]) < 0) std::swap(i1, i2);
    circumcentre(i0, i1, i2, cx, cy);
    if (!std::isfinite(cx) || !std::isfinite(cy)) {
      cx = (x[i0] + x[i1] + x[i2]) / 3;
      cy = (y[i0] + y[i1] + y[i2]) / 3;
    }

    // The triangles' blocks first: until the sweep fills them they hold the
    // sort of the insertion order, whose pages would otherwise be cleared
    // by the kernel for it alone.
    int max_tri = 2 * n;
    tri = static_cast<int32_t*>(x_malloc(sizeof(int32_t) * 3 * (size_t)max_tri));
    half = static_cast<int32_t*>(x_malloc(sizeof(int32_t) * 3 * (size_t)max_tri));
    if (!tri || !half) throw std::bad_alloc();
    AdviseHuge(tri, sizeof(int32_t) * 3 * (size_t)max_tri);
    AdviseHuge(half, sizeof(int32_t) * 3 * (size_t)max_tri);
    static_assert(sizeof(Keyed) <= 6 * sizeof(int32_t), "a key per point fits a triangle's room");

    // Insertion order by distance from the centre, exact where it matters.
    Keyed* keyed = reinterpret_cast<Keyed*>(half);
    for (int i = 0; i < n; i++) keyed[i] = {d2(x[i], y[i], cx, cy), i};
    keyed = SortKeyed(keyed, reinterpret_cast<Keyed*>(tri), n);
    Buf<int32_t>& order = original;
    order.reset(n);
    for (int i = 0; i < n; i++) order[i] = keyed[i].i;
    auto exact_less = [&](int a, int b) {
      int s = compare_dist_exact(x[a], y[a], x[b], y[b], cx, cy);
      if (s != 0) return s < 0;
      if (x[a] != x[b]) return x[a] < x[b];
      if (y[a] != y[b]) return y[a] < y[b];
      return a < b;
    };
    // Runs of keys within rounding of each other are ordered exactly.
    for (int s = 0; s < n;) {
      int e = s + 1;
      while (e < n && keyed[e].d - keyed[e - 1].d <= 1e-14 * keyed[e].d) e++;
      if (e - s > 1) std::sort(order.begin() + s, order.begin() + e, exact_less);
      s = e;
    }
    // (the blocks are triangles from here on: no access to the keys may
    // move past this point)
    asm volatile("" ::: "memory");

    // Renumber the distinct points in insertion order: the sweep then reads
    // coordinates that lie close together in memory. Of identical points
    // (adjacent in the order) the first, the lowest index, stays.
    int m = 0;
    int seeds[3] = {i0, i1, i2};
    for (int k = 0; k < n; k++) {
      int i = order[k];
      bool repeat = m > 0 && x[i] == x[order[m - 1]] && y[i] == y[order[m - 1]];
      for (int& sd : seeds)
        if (sd == i) sd = repeat ? -(m - 1) - 1 : -m - 1;  // encoded: not an index
      if (repeat) continue;
      order[m++] = i;
    }
    i0 = -seeds[0] - 1;
    i1 = -seeds[1] - 1;
    i2 = -seeds[2] - 1;
    lx.reset(m);
    ly.reset(m);
    for (int k = 0; k < m; k++) {
      lx[k] = x[order[k]];
      ly[k] = y[order[k]];
    }
    x = lx.data();
    y = ly.data();
    n = m;

    hull_next.reset(n);
    hull_prev.reset(n);
    hull_tri.reset(n);
    hull_next.fill(-1);
    hull_prev.fill(-1);
    hull_tri.fill(-1);
    hash_size = std::max(1, (int)std::ceil(std::sqrt((double)n)));
    hash.assign(hash_size, -1);

    hull_start = i0;
    hull_next[i0] = i1;
    hull_prev[i1] = i0;
    hull_next[i1] = i2;
    hull_prev[i2] = i1;
    hull_next[i2] = i0;
    hull_prev[i0] = i2;
    hull_tri[i0] = 0;
    hull_tri[i1] = 1;
    hull_tri[i2] = 2;
    hash[hash_key(x[i0], y[i0])] = i0;
    hash[hash_key(x[i1], y[i1])] = i1;
    hash[hash_key(x[i2], y[i2])] = i2;
    add_triangle(i0, i1, i2, -1, -1, -1);

    for (int i = 0; i < n; i++) {
      if (i == i0 || i == i1 || i == i2) continue;
      double px = x[i], py = y[i];
      // A hull vertex near the point's angle, then forward to a visible edge.
      int start = -1;
      int key = hash_key(px, py);
      for (int j = 0; j < hash_size; j++) {
        start = hash[key];
        if (start >= 0 && hull_next[start] >= 0) break;
        if (++key == hash_size) key = 0;
      }
      if (start < 0 || hull_next[start] < 0) start = hull_start;
      start = hull_prev[start];
      int e = start, q;
      while (q = hull_next[e], orient(x[e], y[e], x[q], y[q], px, py) >= 0) {
        e = q;
        if (e == start) {
          e = -1;
          break;
        }
      }
      if (e < 0) continue;  // on the hull already: a duplicate

      int t = add_triangle(e, i, hull_next[e], -1, -1, hull_tri[e]);
      hull_tri[i] = t + 1;
      hull_tri[e] = t;
      legalize(t + 2);

      // Forward: swallow further visible edges.
      int nn = hull_next[e];
      while (q = hull_next[nn], orient(x[nn], y[nn], x[q], y[q], px, py) < 0) {
        t = add_triangle(nn, i, q, hull_tri[i], -1, hull_tri[nn]);
        hull_tri[i] = t + 1;
        legalize(t + 2);
        hull_next[nn] = -1;  // removed from the hull
        nn = q;
      }
      // Backward.
      if (e == start) {
        while (q = hull_prev[e], orient(x[q], y[q], x[e], y[e], px, py) < 0) {
          t = add_triangle(q, i, e, -1, hull_tri[e], hull_tri[q]);
          hull_tri[q] = t;
          legalize(t + 2);
          hull_next[e] = -1;
          e = q;
        }
      }
      hull_start = e;
      hull_prev[i] = e;
      hull_next[e] = i;
      hull_prev[nn] = i;
      hull_next[i] = nn;
      hash[hash_key(px, py)] = i;
      hash[hash_key(x[e], y[e])] = e;
    }
    return true;
  }

  double circumradius2(int a, int b, int c) const {
    double dx = x[b] - x[a], dy = y[b] - y[a];
    double ex = x[c] - x[a], ey = y[c] - y[a];
    double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey;
    double d = dx * ey - dy * ex;
    if (d == 0) return std::numeric_limits<double>::infinity();
    d = 0.5 / d;
    double ux = (ey * bl - dy * cl) * d, uy = (dx * cl - ex * bl) * d;
    double r = ux * ux + uy * uy;
    return std::isfinite(r) ? r : std::numeric_limits<double>::infinity();
  }

  void circumcentre(int a, int b, int c, double& ox, double& oy) const {
    double dx = x[b] - x[a], dy = y[b] - y[a];
    double ex = x[c] - x[a], ey = y[c] - y[a];
    double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey;
    double d = 0.5 / (dx * ey - dy * ex);
    ox = x[a] + (ey * bl - dy * cl) * d;
    oy = y[a] + (dx * cl - ex * bl) * d;
  }
};

}  // namespace

int x_poly_orient(double ax, double ay, double bx, double by, double cx, double cy) {
  return orient(ax, ay, bx, by, cx, cy);
}

int x_poly_incircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                    double dy) {
  return incircle(ax, ay, bx, by, cx, cy, dx, dy);
}

int x_poly_hull(const double* x, const double* y, int n, int option, int32_t** list,
                void* reserved) {
  if (list) *list = nullptr;
  if (!x || !y || !list || n < 3 || reserved) return 0;
  try {
    struct P {
      double x, y;
      int32_t i;
    };
    for (int i = 0; i < n; i++)
      if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return 0;
    // Akl-Toussaint: the extreme points in eight directions span a polygon
    // inside the hull; points strictly inside it cannot be on the hull.
    int ext[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    auto key = [&](int k, int i) {
      switch (k) {
        case 0: return -y[i];
        case 1: return x[i] - y[i];
        case 2: return x[i];
        case 3: return x[i] + y[i];
        case 4: return y[i];
        case 5: return y[i] - x[i];
        case 6: return -x[i];
        default: return -x[i] - y[i];
      }
    };
    for (int i = 1; i < n; i++)
      for (int k = 0; k < 8; k++)
        if (key(k, i) > key(k, ext[k])) ext[k] = i;
    int poly[8], m8 = 0;
    for (int k = 0; k < 8; k++) {
      int v = ext[k];
      if (m8 > 0 && x[poly[m8 - 1]] == x[v] && y[poly[m8 - 1]] == y[v]) continue;
      poly[m8++] = v;
    }
    while (m8 > 1 && x[poly[m8 - 1]] == x[poly[0]] && y[poly[m8 - 1]] == y[poly[0]]) m8--;
    auto strictly_inside = [&](int i) {
      if (m8 < 3) return false;
      for (int k = 0; k < m8; k++) {
        int a = poly[k], b = poly[(k + 1) % m8];
        if (orient(x[a], y[a], x[b], y[b], x[i], y[i]) <= 0) return false;
      }
      return true;
    };
    std::vector<P> pts;
    pts.reserve(n);
    for (int i = 0; i < n; i++)
      if (!strictly_inside(i)) pts.push_back({x[i], y[i], i});
    std::sort(pts.begin(), pts.end(), [](const P& a, const P& b) {
      if (a.x != b.x) return a.x < b.x;
      if (a.y != b.y) return a.y < b.y;
      return a.i < b.i;
    });
    // Drop repeats of a point; the lowest index stays.
    std::vector<int32_t> p;
    p.reserve(n);
    for (const P& q : pts)
      if (p.empty() || x[p.back()] != q.x || y[p.back()] != q.y) p.push_back(q.i);
    int m = (int)p.size();
    if (m < 3) return 0;
    bool any_turn = false;
    for (int i = 2; i < m && !any_turn; i++)
      any_turn = orient(x[p[0]], y[p[0]], x[p[1]], y[p[1]], x[p[i]], y[p[i]]) != 0;
    if (!any_turn) return 0;
    // Andrew's monotone chain; with option 1 collinear points stay on the chain.
    auto pops = [&](int a, int b, int c) {
      int s = orient(x[a], y[a], x[b], y[b], x[c], y[c]);
      return option == 1 ? s < 0 : s <= 0;
    };
    std::vector<int32_t> h(2 * m + 1);
    int k = 0;
    for (int i = 0; i < m; i++) {
      while (k >= 2 && pops(h[k - 2], h[k - 1], p[i])) k--;
      h[k++] = p[i];
    }
    for (int i = m - 2, lower = k + 1; i >= 0; i--) {
      while (k >= lower && pops(h[k - 2], h[k - 1], p[i])) k--;
      h[k++] = p[i];
    }
    // h[k-1] repeats h[0]: the list is closed.
    auto* out = static_cast<int32_t*>(x_malloc(sizeof(int32_t) * k));
    if (!out) return 0;
    std::memcpy(out, h.data(), sizeof(int32_t) * k);
    *list = out;
    return k;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int x_poly_triangulate(const double* x, const double* y, int n, int option, int32_t** triangles,
                       int32_t** neighbours) {
  (void)option;
  if (triangles) *triangles = nullptr;
  if (neighbours) *neighbours = nullptr;
  if (!x || !y || !triangles || n < 3) return 0;
  try {
    Sweep s;
    s.x = x;
    s.y = y;
    s.n = n;
    if (!s.run()) return 0;
    int nt = s.ntri3 / 3;
    if (nt == 0) return 0;
    int32_t* out = static_cast<int32_t*>(x_realloc(s.tri, sizeof(int32_t) * 3 * (size_t)nt));
    if (!out) return 0;
    s.tri = nullptr;  // now ours
    for (int i = 0; i < 3 * nt; i++) out[i] = s.original[out[i]] + 1;
    if (neighbours) {
      int32_t* nb = static_cast<int32_t*>(x_realloc(s.half, sizeof(int32_t) * 3 * (size_t)nt));
      if (!nb) {
        x_free(out);
        return 0;
      }
      s.half = nullptr;
      for (int i = 0; i < 3 * nt; i++) nb[i] = nb[i] < 0 ? 0 : nb[i] / 3 + 1;
      *neighbours = nb;
    }
    *triangles = out;
    return nt;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
