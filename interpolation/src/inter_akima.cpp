// Akima's bivariate quintic interpolation (1978): first and second partial
// derivatives at every point estimated from its closest neighbours, a quintic
// per triangle that matches values and derivatives at the three vertices
// (C1 across edges), and extrapolation outside the hull from the nearest
// hull edge (a strip) or hull vertex (a wedge).
#include <algorithm>
#include <cmath>
#include <new>
#include <thread>
#include <vector>

#include "inter_private.h"
#include "xlib/x_mem.h"
#include "xlib/x_vector.h"
#include "xlib/x_text.h"

namespace {

inline double Dist2(const double* x, const double* y, int i, int j) {
  double dx = x[j] - x[i], dy = y[j] - y[i];
  return dx * dx + dy * dy;
}

// Points bucketed on a grid over the unit square, each bucket in index order.
// The coordinates are copied beside the point numbers so that a query reads
// its buckets sequentially.
struct PointGrid {
  struct Item {
    double x, y;
    int32_t p;
  };
  int g = 1;
  std::vector<int32_t> start;
  std::vector<Item> items;
  void build(const double* x, const double* y, int n) {
    g = std::max(1, (int)std::sqrt(n / 2.0));
    start.assign((size_t)g * g + 1, 0);
    items.resize(n);
    for (int i = 1; i <= n; i++) start[cell(x[i], y[i]) + 1]++;
    for (int c = 0; c < g * g; c++) start[c + 1] += start[c];
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (int i = 1; i <= n; i++) items[fill[cell(x[i], y[i])]++] = {x[i], y[i], i};
  }
  int clamp(double v) const {
    int k = (int)std::floor(v * g);
    return k < 0 ? 0 : (k >= g ? g - 1 : k);
  }
  int cell(double px, double py) const { return clamp(py) * g + clamp(px); }
};

// The ncp points chosen for point i, by the published selection rule: the
// first ncp other points fill the list, and every later point strictly
// nearer than the current farthest replaces it (the first of equally far
// entries is the one replaced). The result depends on the index order, so
// the fast path below processes exactly the points that the plain scan would
// let in, in the same order.
class Selector {
 public:
  Selector(const double* x, const double* y, int n, int ncp, const PointGrid& grid)
      : x_(x), y_(y), n_(n), ncp_(ncp), grid_(grid), list_(ncp + 1), d_(ncp + 1) {}

  // Fills list[1..ncp]; returns the slot of the farthest entry.
  void Select(int i) {
    i_ = i;
    int cnt = 0, j = 1;
    for (; cnt < ncp_; j++) {
      if (j == i) continue;
      cnt++;
      list_[cnt] = j;
      d_[cnt] = Dist2(x_, y_, i, j);
    }
    far_ = Farthest();
    // Plain scan over a prefix; afterwards only points inside the current
    // farthest distance can get in, and the grid finds them.
    int prefix = n_ < 4096 ? n_ : std::min(n_, j + 32 + 4 * (int)std::sqrt((double)n_ * ncp_));
    Scan(j, prefix);
    j = prefix + 1;
    if (j > n_) return;
    double r = std::sqrt(d_[far_]);
    int cx0 = grid_.clamp(x_[i] - r), cx1 = grid_.clamp(x_[i] + r);
    int cy0 = grid_.clamp(y_[i] - r), cy1 = grid_.clamp(y_[i] + r);
    long cells = (long)(cx1 - cx0 + 1) * (cy1 - cy0 + 1);
    if (cells * 4 > (long)grid_.g * grid_.g) {
      Scan(j, n_);
      return;
    }
    cand_.clear();
    double dmax = d_[far_];
    const double xi = x_[i], yi = y_[i];
    for (int cy = cy0; cy <= cy1; cy++)
      for (int cx = cx0; cx <= cx1; cx++) {
        int c = cy * grid_.g + cx;
        for (int k = grid_.start[c]; k < grid_.start[c + 1]; k++) {
          const PointGrid::Item& it = grid_.items[k];
          double dx = it.x - xi, dy = it.y - yi;  // the same value as Dist2
          if (it.p >= j && it.p != i && dx * dx + dy * dy < dmax) cand_.push_back(it.p);
        }
      }
    std::sort(cand_.begin(), cand_.end());
    for (int p : cand_) Offer(p);
  }

  // The published collinearity safeguard: 1 accepted (possibly after a
  // replacement), -1 when every other point lies on the line through the
  // point and its first neighbour.
  int CheckCollinear() {
    int p2 = list_[1];
    double x1 = x_[i_], y1 = y_[i_], x2 = x_[p2], y2 = y_[p2];
    auto off = [&](int p) { return (y_[p] - y1) * (x2 - x1) - (x_[p] - x1) * (y2 - y1) != 0; };
    for (int k = 2; k <= ncp_; k++)
      if (off(list_[k])) return 1;
    int best = 0;
    double bd = 0;
    for (int p = 1; p <= n_; p++) {
      if (p == i_ || !off(p)) continue;
      bool chosen = false;
      for (int k = 1; k <= ncp_ && !chosen; k++) chosen = list_[k] == p;
      if (chosen) continue;
      double d = Dist2(x_, y_, i_, p);
      if (!best || d < bd) best = p, bd = d;
    }
    if (!best) return -1;
    list_[far_] = best;
    d_[far_] = bd;
    return 1;
  }

  const std::vector<int32_t>& list() const { return list_; }

 private:
  void Offer(int j) {
    if (j == i_) return;
    double d = Dist2(x_, y_, i_, j);
    if (!(d < d_[far_])) return;
    list_[far_] = j;
    d_[far_] = d;
    far_ = Farthest();
  }

  // The slot of the largest distance, the first of equals (branch-free).
  int Farthest() const {
    const double* d = d_.data();
    int f = 1;
    double m = d[1];
    for (int k = 2; k <= ncp_; k++) {
      bool bigger = d[k] > m;
      f = bigger ? k : f;
      m = bigger ? d[k] : m;
    }
    return f;
  }

  // Offers the points from..to in index order. Distances are computed a
  // block at a time (the loop vectorises); only the rare point nearer than
  // the current farthest goes through Offer, which recomputes the same value.
  void Scan(int from, int to) {
    const double xi = x_[i_], yi = y_[i_];
    double buf[256];
    for (int b = from; b <= to; b += 256) {
      int len = std::min(256, to - b + 1);
      for (int k = 0; k < len; k++) {
        double dx = x_[b + k] - xi, dy = y_[b + k] - yi;
        buf[k] = dx * dx + dy * dy;
      }
      for (int k = 0; k < len; k++)
        if (buf[k] < d_[far_]) Offer(b + k);
    }
  }

  const double* x_;
  const double* y_;
  int n_, ncp_;
  const PointGrid& grid_;
  std::vector<int32_t> list_;
  std::vector<double> d_;
  std::vector<int32_t> cand_;
  int i_ = 0, far_ = 1;
};

// Selects the neighbours of points a..b-1 into the closest table; ok[i - a]
// tells whether the choice passed the collinearity check.
// ok[i - a]: 1 accepted, 0 collinear, 2 the selection failed (out of memory);
// nothing may escape a worker thread.
void SelectRange(INTERPOLATOR* ip, const PointGrid& grid, int a, int b, char* ok) {
  const int ncp = ip->ncp;
  try {
    Selector sel(ip->x, ip->y, ip->n, ncp, grid);
    for (int i = a; i < b; i++) {
      sel.Select(i);
      ok[i - a] = sel.CheckCollinear() == 1;
      if (!ok[i - a]) continue;
      for (int k = 1; k <= ncp; k++) ip->closest[(i - 1) * ncp + k] = sel.list()[k];
    }
  } catch (...) {
    // A worker thread may not throw: the block is marked, and the caller turns the mark into a
    // fault (I_FAULT).
    for (int i = a; i < b; i++) ok[i - a] = 2;
  }
}

int ClosestPoints(INTERPOLATOR* ip) {
  const int n = ip->n;
  ReportProgress(1, -1);
  double step = 1000.0 / n;
  int reported = 0;
  PointGrid grid;
  grid.build(ip->x, ip->y, n);
  // Points are independent of each other: large sets are worked on by a few
  // threads a block at a time. The progress procedure is still called only
  // here, point by point in order, exactly as a single loop would call it;
  // a stop request merely discards the rest of the block.
  unsigned hw = std::thread::hardware_concurrency();
  int threads = n < 4096 ? 1 : (int)std::min(4u, hw ? hw : 1u);
  const int block = threads > 1 ? 1024 * threads : n;
  std::vector<char> ok((size_t)block);
  for (int a = 1; a <= n; a += block) {
    int b = std::min(n + 1, a + block);
    if (threads == 1) {
      SelectRange(ip, grid, a, b, ok.data());
    } else {
      std::vector<std::thread> workers;
      int per = (b - a + threads - 1) / threads;
      for (int t = 0; t < threads; t++) {
        int lo = a + t * per, hi = std::min(b, lo + per);
        if (lo >= hi) break;
        workers.emplace_back(SelectRange, ip, std::cref(grid), lo, hi, ok.data() + (lo - a));
      }
      for (auto& w : workers) w.join();
    }
    for (int i = a; i < b; i++) {
      int v = (int)(i * step);
      if (v > reported) {
        reported = v;
        if (ReportProgress(1, v) == 0) return I_CANCELLED;
      }
      if (ok[i - a] == 2) throw std::bad_alloc();  // reported as a fault
      if (!ok[i - a]) {
        ReportProgress(0, -2);
        return I_DEGENERATE;
      }
    }
  }
  ReportProgress(0, -2);
  return I_OK;
}

// Runs work(a, b) over the points 1..n in blocks, on a few threads for
// large sets, and calls step(i) for every point in order on this thread
// after its block is done; step returning false stops everything.
template <typename Work, typename Step>
bool InBlocks(int n, Work work, Step step) {
  unsigned hw = std::thread::hardware_concurrency();
  int threads = n < 4096 ? 1 : (int)std::min(4u, hw ? hw : 1u);
  const int block = threads > 1 ? 2048 * threads : n;
  for (int a = 1; a <= n; a += block) {
    int b = std::min(n + 1, a + block);
    if (threads == 1) {
      work(a, b);
    } else {
      std::vector<std::thread> workers;
      int per = (b - a + threads - 1) / threads;
      for (int t = 0; t < threads; t++) {
        int lo = a + t * per, hi = std::min(b, lo + per);
        if (lo < hi) workers.emplace_back(work, lo, hi);
      }
      for (auto& w : workers) w.join();
    }
    for (int i = a; i < b; i++)
      if (!step(i)) return false;
  }
  return true;
}

int PartialDerivatives(INTERPOLATOR* ip) {
  const int n = ip->n, ncp = ip->ncp;
  const double *x = ip->x, *y = ip->y, *z = ip->z;
  double* pd = ip->derivatives;
  ReportProgress(2, -1);
  int reported = 0;
  auto report = [&](int i, int base) {
    int v = base + (int)((double)(i / 2) / n * 100);
    if (v > reported) {
      reported = v;
      return ReportProgress(2, v) != 0;
    }
    return true;
  };
  // First derivatives: the sum of the upward normals of the triangles that
  // the point forms with every pair of its neighbours. The arithmetic runs
  // ahead in blocks; the progress calls come in order, as a plain loop
  // would make them (the work is plain arithmetic and cannot fail).
  auto first = [&](int lo, int hi) {
    for (int i = lo; i < hi; i++) {
      const int32_t* c = ip->closest + (i - 1) * ncp;
      double nmx = 0, nmy = 0, nmz = 0;
      for (int s = 1; s < ncp; s++) {
        int a = c[s];
        double dx1 = x[a] - x[i], dy1 = y[a] - y[i], dz1 = z[a] - z[i];
        for (int t = s + 1; t <= ncp; t++) {
          int b = c[t];
          double dx2 = x[b] - x[i], dy2 = y[b] - y[i], dz2 = z[b] - z[i];
          double dnmz = dx1 * dy2 - dy1 * dx2;
          if (dnmz == 0) continue;
          double dnmx = dy1 * dz2 - dz1 * dy2;
          double dnmy = dz1 * dx2 - dx1 * dz2;
          if (dnmz < 0) dnmx = -dnmx, dnmy = -dnmy, dnmz = -dnmz;
          nmx += dnmx;
          nmy += dnmy;
          nmz += dnmz;
        }
      }
      pd[5 * (i - 1) + 1] = -nmx / nmz;
      pd[5 * (i - 1) + 2] = -nmy / nmz;
    }
  };
  if (!InBlocks(n, first, [&](int i) { return report(i, 0); })) return I_CANCELLED;
  // Second derivatives: the same construction on the first derivatives.
  auto second = [&](int lo, int hi) {
    for (int i = lo; i < hi; i++) {
      const int32_t* c = ip->closest + (i - 1) * ncp;
      double zx0 = pd[5 * (i - 1) + 1], zy0 = pd[5 * (i - 1) + 2];
      double nmxx = 0, nmxy = 0, nmyx = 0, nmyy = 0, nmz = 0;
      for (int s = 1; s < ncp; s++) {
        int a = c[s];
        double dx1 = x[a] - x[i], dy1 = y[a] - y[i];
        double dzx1 = pd[5 * (a - 1) + 1] - zx0, dzy1 = pd[5 * (a - 1) + 2] - zy0;
        for (int t = s + 1; t <= ncp; t++) {
          int b = c[t];
          double dx2 = x[b] - x[i], dy2 = y[b] - y[i];
          double dnmz = dx1 * dy2 - dy1 * dx2;
          if (dnmz == 0) continue;
          double dzx2 = pd[5 * (b - 1) + 1] - zx0, dzy2 = pd[5 * (b - 1) + 2] - zy0;
          double dnmxx = dy1 * dzx2 - dzx1 * dy2;
          double dnmxy = dzx1 * dx2 - dx1 * dzx2;
          double dnmyx = dy1 * dzy2 - dzy1 * dy2;
          double dnmyy = dzy1 * dx2 - dx1 * dzy2;
          if (dnmz < 0) {
            dnmxx = -dnmxx, dnmxy = -dnmxy, dnmyx = -dnmyx, dnmyy = -dnmyy;
            dnmz = -dnmz;
          }
          nmxx += dnmxx;
          nmxy += dnmxy;
          nmyx += dnmyx;
          nmyy += dnmyy;
          nmz += dnmz;
        }
      }
      pd[5 * (i - 1) + 3] = -nmxx / nmz;
      pd[5 * (i - 1) + 4] = -(nmxy + nmyx) / (2 * nmz);
      pd[5 * (i - 1) + 5] = -nmyy / nmz;
    }
  };
  if (!InBlocks(n, second, [&](int i) { return report(i, 50); })) return I_CANCELLED;
  ReportProgress(0, -2);
  return I_OK;
}

// Derivatives of point p in a (u, v) system with x = x0 + A u + B v,
// y = y0 + C u + D v.
struct UV {
  double zu, zv, zuu, zuv, zvv;
};
UV ToUV(const double* pd, int p, double a, double b, double c, double d) {
  const double* q = pd + 5 * (p - 1);
  double zx = q[1], zy = q[2], zxx = q[3], zxy = q[4], zyy = q[5];
  return {a * zx + c * zy, b * zx + d * zy, a * a * zxx + 2 * a * c * zxy + c * c * zyy,
          a * b * zxx + (a * d + b * c) * zxy + c * d * zyy,
          b * b * zxx + 2 * b * d * zxy + d * d * zyy};
}

enum {
  P00, P10, P01, P20, P11, P02, P30, P21, P12, P03, P40, P31, P22, P13, P04,
  P50, P41, P32, P23, P14, P05
};

// The terms of degree 0 to 2 come from the value and derivatives at the base
// vertex of the (u, v) system.
void BaseTerms(double* p, double z0, const UV& w) {
  p[P00] = z0;
  p[P10] = w.zu;
  p[P01] = w.zv;
  p[P20] = 0.5 * w.zuu;
  p[P11] = w.zuv;
  p[P02] = 0.5 * w.zvv;
}

// Degree 3 to 5 along one axis of the (u, v) system, from the misfits of the
// value (h1), slope (h2) and curvature (h3) at the far end of that axis.
void QuinticTerms(double h1, double h2, double h3, double* a3, double* a4, double* a5) {
  *a3 = 10 * h1 - 4 * h2 + 0.5 * h3;
  *a4 = -15 * h1 + 7 * h2 - h3;
  *a5 = 6 * h1 - 3 * h2 + 0.5 * h3;
}

}  // namespace

void ReleaseDerivatives(INTERPOLATOR* ip) {
  free_ivector(ip->closest, 1, (long)ip->n * ip->ncp);
  x_free_vector(ip->derivatives, 1, 5L * ip->n);
  ip->closest = nullptr;
  ip->derivatives = nullptr;
  ip->have_derivatives = 0;
  ip->ak_code = 0;
}

int ComputeDerivatives(INTERPOLATOR* ip) {
  if (ip->have_derivatives) return I_OK;
  ip->closest = ivector(1, (long)ip->n * ip->ncp);
  ip->derivatives = x_vector(1, 5L * ip->n);
  if (!ip->closest || !ip->derivatives) {
    ReleaseDerivatives(ip);
    return I_NO_MEMORY;
  }
  int r;
  try {
    r = ClosestPoints(ip);
    if (r == I_OK) r = PartialDerivatives(ip);
  } catch (...) {
    // A fault inside the method: status I_FAULT, which the callers report.
    ReleaseDerivatives(ip);
    return MethodFault();
  }
  if (r != I_OK) {
    ReleaseDerivatives(ip);
    return r;
  }
  ip->ak_code = 0;
  ip->have_derivatives = 1;
  return I_OK;
}

double AkimaEvaluate(INTERPOLATOR* ip, LocCode code, double xp, double yp) {
  const LocCode ntl = (LocCode)ip->nt + ip->nl;
  const double *x = ip->x, *y = ip->y, *z = ip->z, *pd = ip->derivatives;
  double* p = ip->ak_p;
  if (code < 1 || (code > ip->nt && code <= ntl)) code = 1;
  int il1 = (int)(code / ntl), il2 = (int)(code % ntl);
  const bool inside = code <= ntl;
  const bool strip = !inside && il1 == il2;
  if (code != ip->ak_code) {
    for (int k = 0; k < 21; k++) p[k] = 0;
    if (inside) {
      const int32_t* v = ip->triangles + 3 * (code - 1);
      int v1 = v[1], v2 = v[2], v3 = v[3];
      double a = x[v2] - x[v1], b = x[v3] - x[v1], c = y[v2] - y[v1], d = y[v3] - y[v1];
      double dlt = a * d - b * c;
      ip->ak_x0 = x[v1];
      ip->ak_y0 = y[v1];
      ip->ak_ap = d / dlt;
      ip->ak_bp = -b / dlt;
      ip->ak_cp = -c / dlt;
      ip->ak_dp = a / dlt;
      UV w1 = ToUV(pd, v1, a, b, c, d), w2 = ToUV(pd, v2, a, b, c, d), w3 = ToUV(pd, v3, a, b, c, d);
      BaseTerms(p, z[v1], w1);
      double h1 = z[v2] - p[P00] - p[P10] - p[P20];
      double h2 = w2.zu - p[P10] - w1.zuu;
      double h3 = w2.zuu - w1.zuu;
      QuinticTerms(h1, h2, h3, &p[P30], &p[P40], &p[P50]);
      h1 = z[v3] - p[P00] - p[P01] - p[P02];
      h2 = w3.zv - p[P01] - w1.zvv;
      h3 = w3.zvv - w1.zvv;
      QuinticTerms(h1, h2, h3, &p[P03], &p[P04], &p[P05]);
      double ab_cd = a * b + c * d, lu2 = a * a + c * c, lv2 = b * b + d * d;
      p[P41] = 5 * ab_cd / lu2 * p[P50];
      p[P14] = 5 * ab_cd / lv2 * p[P05];
      h1 = w2.zv - p[P01] - p[P11] - p[P41];
      h2 = w2.zuv - p[P11] - 4 * p[P41];
      p[P21] = 3 * h1 - h2;
      p[P31] = -2 * h1 + h2;
      h1 = w3.zu - p[P10] - p[P11] - p[P14];
      h2 = w3.zuv - p[P11] - 4 * p[P14];
      p[P12] = 3 * h1 - h2;
      p[P13] = -2 * h1 + h2;
      // Trigonometry-free form of the C1 condition across the third edge.
      double lambda = (lv2 - ab_cd) / (lu2 + lv2 - 2 * ab_cd);
      h2 = 0.5 * w2.zvv - p[P02] - p[P12];
      h3 = 0.5 * w3.zuu - p[P20] - p[P21];
      p[P22] = 5 * ((1 - lambda) * (p[P05] - p[P14]) + lambda * (p[P50] - p[P41])) + p[P14] +
               p[P41] + (3 - 5 * lambda) * h3 + (5 * lambda - 2) * h2;
      p[P32] = h2 - p[P22];
      p[P23] = h3 - p[P22];
    } else if (strip) {
      // v runs along hull edge il1 from its first end (0) to its second (1),
      // u across it, outward.
      int v1 = ip->hull_edges[3 * (il1 - 1) + 1], v2 = ip->hull_edges[3 * (il1 - 1) + 2];
      double a = y[v2] - y[v1], b = x[v2] - x[v1], c = -b, d = a;
      double dlt = a * d - b * c;
      ip->ak_x0 = x[v1];
      ip->ak_y0 = y[v1];
      ip->ak_ap = d / dlt;
      ip->ak_bp = -b / dlt;
      ip->ak_cp = b / dlt;
      ip->ak_dp = a / dlt;
      UV w1 = ToUV(pd, v1, a, b, c, d), w2 = ToUV(pd, v2, a, b, c, d);
      BaseTerms(p, z[v1], w1);
      double h1 = z[v2] - p[P00] - p[P01] - p[P02];
      double h2 = w2.zv - p[P01] - w1.zvv;
      double h3 = w2.zvv - w1.zvv;
      QuinticTerms(h1, h2, h3, &p[P03], &p[P04], &p[P05]);
      h1 = w2.zu - p[P10] - p[P11];
      h2 = w2.zuv - p[P11];
      p[P12] = 3 * h1 - h2;
      p[P13] = -2 * h1 + h2;
      p[P21] = 0;
      p[P23] = w1.zuu - w2.zuu;
      p[P22] = -1.5 * p[P23];
    } else {
      // Wedge: Taylor polynomial of the hull vertex that starts edge il2.
      int v0 = ip->hull_edges[3 * (il2 - 1) + 1];
      const double* q = pd + 5 * (v0 - 1);
      ip->ak_x0 = x[v0];
      ip->ak_y0 = y[v0];
      p[P00] = z[v0];
      p[P10] = q[1];
      p[P01] = q[2];
      p[P20] = 0.5 * q[3];
      p[P11] = q[4];
      p[P02] = 0.5 * q[5];
    }
    ip->ak_code = code;
  }
  double dx = xp - ip->ak_x0, dy = yp - ip->ak_y0;
  if (!inside && !strip)
    return p[P00] + p[P01] * dy + p[P02] * dy * dy + dx * (p[P10] + p[P11] * dy + p[P20] * dx);
  double u = ip->ak_ap * dx + ip->ak_bp * dy;
  double v = ip->ak_cp * dx + ip->ak_dp * dy;
  double q0 = p[P00] + v * (p[P01] + v * (p[P02] + v * (p[P03] + v * (p[P04] + v * p[P05]))));
  double q1 = p[P10] + v * (p[P11] + v * (p[P12] + v * (p[P13] + v * p[P14])));
  double q2 = p[P20] + v * (p[P21] + v * (p[P22] + v * p[P23]));
  if (strip) return q0 + u * (q1 + u * q2);
  double q3 = p[P30] + v * (p[P31] + v * p[P32]);
  double q4 = p[P40] + v * p[P41];
  return q0 + u * (q1 + u * (q2 + u * (q3 + u * (q4 + u * p[P50]))));
}

int AkimaGrid(INTERPOLATOR* ip) {
  try {
    int r = BuildLocationTables(ip);
    if (r != I_OK) return r;
    ReportProgress(5, -1);
    // Nodes outside the hull keep the method's own extrapolation.
    r = GridNodes(ip, 5, AkimaEvaluate);
    if (r != I_OK) return r;
    ReportProgress(0, -2);
    return I_OK;
  } catch (...) {
    // A fault inside the method: status I_FAULT, which the callers report.
    return MethodFault();
  }
}
