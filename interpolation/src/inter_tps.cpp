// Local thin-plate spline: overlapping rectangular cells whose boundaries
// follow the distribution of the points, a thin-plate spline with a linear
// part fitted to the points of each cell, and the cell surfaces blended with
// cubic weights. Single precision and data units throughout.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "inter_private.h"
#include "linpack_s.h"
#include "xlib/x_mem.h"
#include "xlib/x_vector.h"
#include "xlib/x_text.h"

namespace {

enum { kTpsOk = 0, kTpsSingular = 1, kTpsNoSetup = 2, kTpsBadSetup = 3, kTpsSmall = 4,
       kTpsBadMode = 5, kTpsCancelled = 6 };

// Offsets in the saved state.
enum { kStXKnots, kStYKnots, kStStarts, kStLists, kStAffine, kStWeights };

inline float Phi(float s) { return s * std::log(s + 1e-20f); }

float CellWidth(const float* k, int c) {
  float w = k[c + 1] - k[c - 1];
  return w > 0 ? w : 1.0f;  // coinciding knots: keep the local coordinates finite
}

// A point belongs to a cell up to this distance from the cell's centre, in
// the larger of the two coordinates scaled by the cell's widths.
constexpr float kCellReach = 0.6125f;

// Distance of point p from the centre of a cell, as the cell's choice of
// points measures it (every way of choosing must compute it alike).
inline float CellDistance(float px, float py, float cx, float cy, float wx, float wy) {
  return std::max(std::fabs(px - cx) / wx, std::fabs(py - cy) / wy);
}
inline float CellDistance(const float* x, const float* y, int p, float cx, float cy, float wx,
                          float wy) {
  return CellDistance(x[p], y[p], cx, cy, wx, wy);
}

// How many threads work on the cells: a few, and one for small jobs (a
// busy machine gives more threads less each, and the hand-offs cost).
int CellThreads(long cells) {
  if (cells < 1024) return 1;
  unsigned hw = std::thread::hardware_concurrency();
  return (int)std::min(4u, hw ? hw : 1u);
}

// Runs work(r, t) for the rows r = 1..m on `threads` threads (this one
// among them; t the thread's number), each taking the next row still to do,
// so that a thread the scheduler holds back delays no other; and done(r)
// on this thread for every row in order as soon as it is worked; done
// returns false to stop (the rows in hand are finished, no more are taken).
// Every row is worked on alone, so the results do not depend on the number
// of threads; the calls that must keep their order (progress, outcomes)
// belong in done. An exception in work is rethrown here once the threads
// are joined.
template <class Work, class Done>
void InRows(int m, int threads, Work&& work, Done&& done) {
  if (threads <= 1) {
    for (int r = 1; r <= m; r++) {
      work(r, 0);
      if (!done(r)) return;
    }
    return;
  }
  std::mutex lock;
  std::condition_variable worked;
  std::vector<char> state((size_t)m + 1, 0);  // 1 worked, 2 failed (under lock)
  std::atomic<int> next{1};
  std::atomic<bool> stop{false};
  std::vector<std::exception_ptr> faults((size_t)threads);
  auto take = [&](int t) {  // works one row; false when there is none to take
    if (stop.load()) return false;
    const int r = next.fetch_add(1);
    if (r > m) return false;
    char outcome = 1;
    try {
      work(r, t);
    } catch (...) {
      // rethrown by the calling thread once the threads are joined
      faults[(size_t)t] = std::current_exception();
      outcome = 2;
      stop.store(true);
    }
    {
      std::lock_guard<std::mutex> hold(lock);
      state[(size_t)r] = outcome;
    }
    worked.notify_all();
    return true;
  };
  std::vector<std::thread> workers;
  workers.reserve((size_t)threads - 1);
  for (int t = 1; t < threads; t++) {
    try {
      workers.emplace_back([&take, t] {
        while (take(t)) {
        }
      });
    } catch (const std::system_error&) {
      break;  // fewer threads
    }
  }
  auto finish = [&] {
    stop.store(true);
    for (auto& w : workers) w.join();
  };
  try {
    for (int r = 1; r <= m;) {
      char st;
      {
        std::lock_guard<std::mutex> hold(lock);
        st = state[(size_t)r];
      }
      if (st == 2) break;
      if (st == 1) {
        if (!done(r)) break;
        r++;
        continue;
      }
      if (take(0)) continue;  // a row of its own meanwhile
      std::unique_lock<std::mutex> hold(lock);
      worked.wait(hold, [&] { return state[(size_t)r] != 0 || stop.load(); });
      if (state[(size_t)r] == 0) break;  // stopped by a fault elsewhere
    }
  } catch (...) {
    finish();  // (the progress procedure is outside code)
    throw;
  }
  finish();
  for (auto& f : faults)
    if (f) std::rethrow_exception(f);
}

// The scan: every point tried against every cell (cells x n); kept for
// points whose coordinates the index cannot bound.
int ScanCellPoints(const float* x, const float* y, int n, int l, int m, const float* kx,
                   const float* ky, std::vector<int32_t>& starts, std::vector<int32_t>& lists,
                   int* biggest) {
  std::vector<float> dist(n + 1);
  int reported = 0, t = 0;
  for (int r = 1; r <= m; r++) {
    float cy = (ky[r - 1] + ky[r + 1]) / 2, wy = CellWidth(ky, r);
    for (int c = 1; c <= l; c++) {
      t++;
      int pct = (int)((long)t * 100 / ((long)l * l));
      if (pct > reported) {
        reported = pct;
        if (ReportProgress(7, pct) == 0) return kTpsCancelled;
      }
      float cx = (kx[c - 1] + kx[c + 1]) / 2, wx = CellWidth(kx, c);
      starts[(r - 1) * l + c - 1] = (int32_t)lists.size();
      int count = 0;
      for (int p = 1; p <= n; p++) {
        float d = CellDistance(x, y, p, cx, cy, wx, wy);
        dist[p] = d;
        if (d <= kCellReach) {
          lists.push_back(p);
          count++;
        }
      }
      while (count < 3) {
        // The nearest point not yet in the cell (the first of equals).
        int best = 0;
        for (int p = 1; p <= n; p++) {
          if (!(dist[p] > kCellReach) || dist[p] != dist[p]) continue;
          if (!best || dist[p] < dist[best]) best = p;
        }
        if (!best) break;
        lists.push_back(best);
        dist[best] = 0;  // taken
        count++;
      }
      *biggest = std::max(*biggest, count);
    }
  }
  return kTpsOk;
}

}  // namespace

// Without NaNs and negative zeros, values that compare equal are equal to
// the bit, so every correct sort gives the same array: a large one is
// sorted by the bit patterns, made to rise with the values, in three passes
// of 11, 11 and 10 bits. Otherwise std::sort, as always.
void TpsSortAscending(std::vector<float>& s) {
  const size_t n = s.size();
  bool plain = n < 4096;
  for (size_t i = 0; i < n && !plain; i++) {
    uint32_t b;
    std::memcpy(&b, &s[i], sizeof b);
    plain = s[i] != s[i] || b == 0x80000000u;
  }
  if (plain) {
    std::sort(s.begin(), s.end());
    return;
  }
  std::vector<uint32_t> a(n), t(n);
  for (size_t i = 0; i < n; i++) {
    uint32_t b;
    std::memcpy(&b, &s[i], sizeof b);
    a[i] = b & 0x80000000u ? ~b : b ^ 0x80000000u;  // negatives reversed below positives
  }
  for (int shift : {0, 11, 22}) {
    std::vector<size_t> count(2049, 0);
    for (size_t i = 0; i < n; i++) count[((a[i] >> shift) & 0x7FFu) + 1]++;
    for (size_t d = 1; d < count.size(); d++) count[d] += count[d - 1];
    for (size_t i = 0; i < n; i++) t[count[(a[i] >> shift) & 0x7FFu]++] = a[i];
    a.swap(t);
  }
  for (size_t i = 0; i < n; i++) {
    uint32_t b = a[i] & 0x80000000u ? a[i] ^ 0x80000000u : ~a[i];
    std::memcpy(&s[i], &b, sizeof b);
  }
}

namespace {

// Points sorted into buckets: the intervals between a cell row's and a cell
// column's knots, so that a cell and its reach cover a few buckets of about
// a quarter cell each, however the points are spread. Within a bucket the
// points keep their order.
struct KnotBuckets {
  int bx, by;                    // buckets per direction: cells + 1
  const float *kx, *ky;          // knots [0..cells+1]
  std::vector<int32_t> first;    // [bx * by + 1]: start of each bucket in `points`
  std::vector<int32_t> points;   // point numbers, bucket after bucket
  std::vector<float> px, py;     // their coordinates in the same order (read in
                                 // runs instead of all over the points)

  // Bucket of a coordinate: how many inner knots k[1..cells] lie at or
  // below it (rising with the coordinate, so a range of values maps onto a
  // range of buckets). A binary search without branches: the knots are in
  // order, so every search finds the one place where v < k[i] starts.
  static int Of(const float* k, int cells, double v) {
    const float* base = k + 1;
    int len = cells;
    if (len < 1) return 0;
    while (len > 1) {
      const int half = len / 2;
      base = v < (double)base[half - 1] ? base : base + half;
      len -= half;
    }
    return (int)(base - (k + 1)) + !(v < (double)base[0]);
  }

  // The buckets of the points (many threads for many points).
  void Build(const float* x, const float* y, int n, int l, int m, const float* kxs,
             const float* kys, int threads) {
    bx = l + 1;
    by = m + 1;
    kx = kxs;
    ky = kys;
    std::vector<int32_t> of(n + 1);
    const int parts = threads > 1 ? 64 : 1, per = n / parts + 1;
    auto none = [](int) { return true; };
    InRows(parts, threads, [&](int part, int) {
      const int lo = 1 + (part - 1) * per, hi = std::min(n, part * per);
      for (int p = lo; p <= hi; p++) of[p] = Of(ky, m, y[p]) * bx + Of(kx, l, x[p]);
    }, none);
    first.assign((size_t)bx * by + 1, 0);
    for (int p = 1; p <= n; p++) first[of[p] + 1]++;
    for (size_t b = 1; b < first.size(); b++) first[b] += first[b - 1];
    points.resize(n);
    std::vector<int32_t> fill(first.begin(), first.end() - 1);
    for (int p = 1; p <= n; p++) points[fill[of[p]]++] = p;
    px.resize(n);
    py.resize(n);
    InRows(parts, threads, [&](int part, int) {
      const int lo = (part - 1) * per, hi = std::min(n, part * per);
      for (int i = lo; i < hi; i++) {
        px[i] = x[points[i]];
        py[i] = y[points[i]];
      }
    }, none);
  }

  // Every point whose distance from (cx, cy), scaled by (wx, wy), can come
  // to at most `reach` once rounded, and some beyond, as each(p, x, y): the
  // ranges are widened by far more than the rounding of the distance.
  // Returns whether the range took in every bucket.
  template <class F> bool Within(float cx, float cy, float wx, float wy, double reach, F&& each) const {
    const double hx = reach * (double)wx * (1 + 1e-5), hy = reach * (double)wy * (1 + 1e-5);
    const int x0 = Of(kx, bx - 1, cx - hx), x1 = Of(kx, bx - 1, cx + hx);
    const int y0 = Of(ky, by - 1, cy - hy), y1 = Of(ky, by - 1, cy + hy);
    for (int j = y0; j <= y1; j++) {
      const int32_t b = first[(size_t)j * bx + x0], e = first[(size_t)j * bx + x1 + 1];
      for (int32_t i = b; i < e; i++) each(points[(size_t)i], px[(size_t)i], py[(size_t)i]);
    }
    return x0 == 0 && y0 == 0 && x1 == bx - 1 && y1 == by - 1;
  }
};

}  // namespace

int TpsCellPoints(const float* x, const float* y, int n, int l, int m, const float* kx,
                  const float* ky, std::vector<int32_t>& starts, std::vector<int32_t>& lists,
                  int* biggest, bool scan, TpsListsOut* out,
                  const std::atomic<bool>* abandon) {
  ReportProgress(7, -1);
  starts.assign((size_t)l * m + 1, 0);
  lists.clear();
  *biggest = 0;
  // Beyond this size a coordinate's differences could overflow a float; the
  // scan then decides as it always has.
  constexpr float kBound = 1e30f;
  for (int p = 1; p <= n && !scan; p++)
    scan = !(std::fabs(x[p]) <= kBound && std::fabs(y[p]) <= kBound);
  if (scan) {
    lists.reserve((size_t)n * 8);
    int status = ScanCellPoints(x, y, n, l, m, kx, ky, starts, lists, biggest);
    if (status != kTpsOk) return status;
    starts[(size_t)l * m] = (int32_t)lists.size();
    if (out) {
      out->total = lists.size();
      if (lists.size() <= out->room) std::copy(lists.begin(), lists.end(), out->at);
    }
    ReportProgress(0, -2);
    return kTpsOk;
  }
  if (!out) lists.reserve((size_t)n * 8);
  const int threads = CellThreads((long)l * m);
  KnotBuckets index;
  index.Build(x, y, n, l, m, kx, ky, threads);
  // The same choice as the scan: the points within reach in rising order,
  // then while fewer than three the nearest others, nearest first and the
  // lower number first among equals. Rows of cells are independent: a few
  // threads choose them, and the lists are put together and the progress
  // reported cell by cell in the scan's order.
  struct Row {
    std::vector<int32_t> lists, counts;
  };
  struct Scratch {
    std::vector<int32_t> near;
    std::vector<std::pair<float, int32_t>> others;
  };
  std::vector<Row> rows((size_t)m);
  std::vector<Scratch> scratch((size_t)threads);
  auto work = [&](int r, int th) {
    Row& out = rows[(size_t)r - 1];
    out.lists.clear();
    out.counts.clear();
    std::vector<int32_t>& near = scratch[(size_t)th].near;
    std::vector<std::pair<float, int32_t>>& others = scratch[(size_t)th].others;
    float cy = (ky[r - 1] + ky[r + 1]) / 2, wy = CellWidth(ky, r);
    for (int c = 1; c <= l; c++) {
      if (abandon && abandon->load()) return;  // (the row is dropped by done)
      float cx = (kx[c - 1] + kx[c + 1]) / 2, wx = CellWidth(kx, c);
      near.clear();
      index.Within(cx, cy, wx, wy, kCellReach, [&](int32_t p, float px, float py) {
        if (CellDistance(px, py, cx, cy, wx, wy) <= kCellReach) near.push_back(p);
      });
      std::sort(near.begin(), near.end());
      out.lists.insert(out.lists.end(), near.begin(), near.end());
      int count = (int)near.size();
      if (count < 3) {
        const size_t want = (size_t)(3 - count);
        for (double reach = 2 * (double)kCellReach;; reach *= 2) {
          others.clear();
          size_t inside = 0;
          bool all = index.Within(cx, cy, wx, wy, reach, [&](int32_t p, float px, float py) {
            float d = CellDistance(px, py, cx, cy, wx, wy);
            if (d > kCellReach) {
              others.push_back({d, p});
              inside += d <= reach;
            }
          });
          // Every point left out lies farther than `reach`, so when enough
          // lie within it the nearest found are the nearest of all.
          if (inside >= want || all) break;
        }
        const size_t take = std::min(want, others.size());
        std::partial_sort(others.begin(), others.begin() + (long)take, others.end());
        for (size_t i = 0; i < take; i++) out.lists.push_back(others[i].second);
        count += (int)take;
      }
      out.counts.push_back(count);
    }
  };
  int reported = 0;
  long t = 0;
  bool cancelled = false;
  size_t pos = 0;  // the lists' length so far
  auto done = [&](int r) {
    if (abandon && abandon->load()) {
      cancelled = true;
      return false;
    }
    Row& row = rows[(size_t)r - 1];
    size_t at = 0;
    for (int c = 1; c <= l; c++) {
      t++;
      int pct = (int)(t * 100 / ((long)l * l));
      if (pct > reported) {
        reported = pct;
        if (ReportProgress(7, pct) == 0) {
          cancelled = true;
          return false;
        }
      }
      const int count = row.counts[(size_t)c - 1];
      starts[(size_t)(r - 1) * l + c - 1] = (int32_t)pos;
      const auto from = row.lists.begin() + (long)at, to = from + count;
      if (!out)
        lists.insert(lists.end(), from, to);
      else if (pos + (size_t)count <= out->room)
        std::copy(from, to, out->at + pos);
      pos += (size_t)count;
      at += (size_t)count;
      *biggest = std::max(*biggest, count);
    }
    row = Row{};  // (its memory back)
    return true;
  };
  InRows(m, threads, work, done);
  if (cancelled) return kTpsCancelled;
  starts[(size_t)l * m] = (int32_t)pos;
  if (out) out->total = pos;
  ReportProgress(0, -2);
  return kTpsOk;
}

namespace {

// Everything one driver call works on.
struct Driver {
  int n;
  const float *x, *y, *z;       // [1..n]
  int nx, ny;
  const float *ex, *ey;         // [1..nx], [1..ny]: evaluation nodes
  float* result;                // [1..nx*ny], x fastest
  int32_t* iw;                  // [1..isize]
  int isize;
  float* fw;                    // [1..fsize]
  int fsize;
  int32_t* state;               // six offsets
  const std::atomic<bool>* abandon = nullptr;  // see INTERPOLATOR
  int32_t need_i = 0, need_f = 0;

  int l() const { return iw[1]; }
  int m() const { return iw[2]; }
  const float* kx() const { return fw + state[kStXKnots]; }  // kx[0..l+1]
  const float* ky() const { return fw + state[kStYKnots]; }

  static void Knots(const float* v, int n, int cells, float* k) {
    std::vector<float> s(v + 1, v + n + 1);
    TpsSortAscending(s);  // ascending, as the cell layout needs
    float step = (float)(n - 1) / (float)(cells + 1);
    for (int i = 1; i <= cells; i++) {
      float p = (float)i * step + 1.0f;
      int q = (int)p;
      float f = p - (float)q;
      k[i] = (1.0f - f) * s[q - 1] + f * s[q];
    }
    k[0] = s[0];
    k[cells + 1] = s[n - 1];
  }

  static float Width(const float* k, int c) { return CellWidth(k, c); }

  // What one worker needs to fit cells: the matrix of the largest cell, its
  // right side, the estimator's vector, pivots and local coordinates.
  struct FitSpace {
    std::vector<float> mat, rhs, work, u, v;
    std::vector<int> ipvt;
    explicit FitSpace(int C)
        : mat((size_t)(C + 3) * (C + 3)), rhs(C + 3), work(C + 3), u(C + 1), v(C + 1),
          ipvt(C + 3) {}
  };

  // Fits the cells of row r; false when one of them is singular.
  bool FitRow(int r, FitSpace& sp) {
    const int l = this->l();
    const float *kxs = kx(), *kys = ky();
    const int32_t* starts = iw + state[kStStarts];
    const int32_t* lists = iw + state[kStLists];
    float *mat = sp.mat.data(), *rhs = sp.rhs.data(), *work = sp.work.data();
    float *u = sp.u.data(), *v = sp.v.data();
    float ky0 = kys[r - 1], wy = Width(kys, r);
    for (int c = 1; c <= l; c++) {
      int cell = (r - 1) * l + c;
      int s0 = starts[cell - 1], k = starts[cell] - s0;
      float kx0 = kxs[c - 1], wx = Width(kxs, c);
      // The listed points lie all over the point arrays: ask for the next
      // cell's while this one is fitted.
      if (c < l)
        for (int a = starts[cell]; a < starts[cell + 1]; a++) {
          const int p = lists[a];
          __builtin_prefetch(x + p);
          __builtin_prefetch(y + p);
          __builtin_prefetch(z + p);
        }
      for (int a = 1; a <= k; a++) {
        int p = lists[s0 + a - 1];
        u[a] = (x[p] - kx0) / wx;
        v[a] = (y[p] - ky0) / wy;
      }
      const int nn = k + 3;
      auto M = [&](int i, int j) -> float& { return mat[(size_t)(j - 1) * nn + (i - 1)]; };
      // The kernel's matrix is symmetric to the bit (u[i] - u[j] is
      // -(u[j] - u[i]) exactly): each pair is computed once, into the upper
      // triangle column by column (the squared distances of a column in one
      // pass, then the kernel of each), and copied into the lower.
      for (int i = 1; i <= k; i++) {
        float* col = &M(1, i);
        const float ui = u[i], vi = v[i];
        for (int j = 1; j <= i; j++) {
          float du = ui - u[j], dv = vi - v[j];
          col[j - 1] = du * du + dv * dv;
        }
        for (int j = 0; j < i; j++) col[j] = Phi(col[j]);
      }
      for (int j = 1; j < k; j++) {
        float* col = &M(1, j);
        for (int i = j + 1; i <= k; i++) col[i - 1] = M(j, i);
      }
      for (int i = 1; i <= k; i++) {
        M(i, k + 1) = M(k + 1, i) = 1.0f;
        M(i, k + 2) = M(k + 2, i) = u[i];
        M(i, k + 3) = M(k + 3, i) = v[i];
        rhs[i - 1] = z[lists[s0 + i - 1]];
      }
      for (int i = k + 1; i <= nn; i++) {
        for (int j = k + 1; j <= nn; j++) M(i, j) = 0.0f;
        rhs[i - 1] = 0.0f;
      }
      float rcond = lp_sgeco(mat, nn, nn, sp.ipvt.data(), work);
      // An exactly singular matrix can drive the estimator into 0 * inf,
      // and a NaN estimate passes the test below: it counts as singular
      // too, or the cell would be solved into NaN weights.
      if (!std::isfinite(rcond) || 1.0 + (double)0.1f * (double)rcond == 1.0) return false;
      lp_sgesl(mat, nn, nn, sp.ipvt.data(), rhs);
      for (int a = 0; a < k; a++) fw[state[kStWeights] + s0 + a] = rhs[a];
      float* aff = fw + state[kStAffine] + 3 * (cell - 1);
      aff[0] = rhs[k];
      aff[1] = rhs[k + 1];
      aff[2] = rhs[k + 2];
    }
    return true;
  }

  // Stage 8: a thin-plate spline with a linear part fitted to every cell,
  // from the cell lists and knots already in the workspaces. The cells are
  // independent of each other: many rows of them are fitted by a few
  // threads, each taking the next row to do, each cell exactly as alone.
  // The progress procedure is still called only here, row by row in order
  // before the row's outcome is looked at, exactly as a single loop calls
  // it; a stop or a singular cell merely discards the rows in hand.
  int TpsFitCells(int C) {
    const int l = this->l(), m = this->m();
    ReportProgress(8, -1);
    const int threads = CellThreads((long)l * m);
    std::vector<FitSpace> spaces;
    for (int t = 0; t < threads; t++) spaces.emplace_back(C);
    std::vector<char> ok((size_t)m + 1);
    int reported = 0, status = kTpsOk;
    auto work = [&](int r, int t) { ok[(size_t)r] = FitRow(r, spaces[(size_t)t]); };
    auto done = [&](int r) {
      if (abandon && abandon->load()) {
        status = kTpsCancelled;
        return false;
      }
      int pct = (int)((long)r * 100 / m);
      if (pct > reported) {
        reported = pct;
        if (ReportProgress(8, pct) == 0) {
          status = kTpsCancelled;
          return false;
        }
      }
      if (!ok[(size_t)r]) {
        status = kTpsSingular;
        return false;
      }
      return true;
    };
    InRows(m, threads, work, done);
    if (status == kTpsCancelled) return status;
    ReportProgress(0, -2);
    return status;
  }

  int Setup() {
    int cells = (int)(std::sqrt(4.0f * (float)n / (float)L) - 0.5f);
    if (cells < 1) cells = 1;
    const int l = cells, m = cells;
    std::vector<float> kx(l + 2), ky(m + 2);
    // The two sorts of a large set side by side.
    std::exception_ptr fault;
    std::thread other;
    auto yknots = [&] {
      try {
        Knots(y, n, m, ky.data());
      } catch (...) {
        fault = std::current_exception();  // rethrown below, after the join
      }
    };
    if (n >= 100000) {
      try {
        other = std::thread(yknots);
      } catch (const std::system_error&) {
      }
    }
    std::exception_ptr xfault;
    try {
      Knots(x, n, l, kx.data());
    } catch (...) {
      xfault = std::current_exception();  // rethrown below, the other thread joined first
    }
    if (other.joinable())
      other.join();
    else if (!xfault)
      yknots();
    if (xfault) std::rethrow_exception(xfault);
    if (fault) std::rethrow_exception(fault);
    std::vector<int32_t> starts, lists;
    int biggest = 0;
    // The lists go straight into their place in the workspace (when they
    // fit, which the sizes checked below confirm).
    const int64_t lists_at = 3 + (int64_t)l * m + 1;
    TpsListsOut out{iw, 0, 0};
    if (lists_at <= isize) out = {iw + lists_at, (size_t)(isize - lists_at + 1), 0};
    int status = TpsCellPoints(x, y, n, l, m, kx.data(), ky.data(), starts, lists, &biggest,
                               false, &out, abandon);
    if (status != kTpsOk) return status;
    const int P = (int)out.total, C = biggest;
    need_i = l * m + P + C + 6;
    need_f = (C + 5) * (C + 3) + 3 * l * m + l + m + P + 4;
    if (isize < need_i || fsize < need_f) return kTpsSmall;
    // Integer workspace: l, m, starts, lists, pivots.
    iw[1] = l;
    iw[2] = m;
    state[kStStarts] = 3;
    state[kStLists] = 3 + l * m + 1;
    for (int k = 0; k <= l * m; k++) iw[state[kStStarts] + k] = starts[k];
    // Float workspace: matrix and two vectors, knots, affine parts, weights.
    state[kStXKnots] = 1 + (C + 5) * (C + 3);
    state[kStYKnots] = state[kStXKnots] + l + 2;
    state[kStAffine] = state[kStYKnots] + m + 2;
    state[kStWeights] = state[kStAffine] + 3 * l * m;
    std::copy(kx.begin(), kx.end(), fw + state[kStXKnots]);
    std::copy(ky.begin(), ky.end(), fw + state[kStYKnots]);
    return TpsFitCells(C);
  }

  float CellValue(int c, int r, float px, float py) const {
    const int l = this->l();
    const float *kxs = kx(), *kys = ky();
    int cell = (r - 1) * l + c;
    const int32_t* st = iw + state[kStStarts];
    const int32_t* li = iw + state[kStLists];
    const float* w = fw + state[kStWeights];
    const float* aff = fw + state[kStAffine] + 3 * (cell - 1);
    float wx = Width(kxs, c), wy = Width(kys, r);
    float u = (px - kxs[c - 1]) / wx, v = (py - kys[r - 1]) / wy;
    float s = 0;
    for (int a = st[cell - 1]; a < st[cell]; a++) {
      int p = li[a];
      float du = u - (x[p] - kxs[c - 1]) / wx, dv = v - (y[p] - kys[r - 1]) / wy;
      s += w[a] * Phi(du * du + dv * dv);
    }
    return s + aff[0] + aff[1] * u + aff[2] * v;
  }

  // Interval of a coordinate among the knots k[1..cells], starting the
  // search at the previous interval.
  static int Interval(const float* k, int cells, float v, int from) {
    if (v < k[1]) return 0;
    if (v >= k[cells]) return cells;
    int b = from >= 1 && from < cells && k[from] <= v ? from : 1;
    while (b < cells - 1 && v >= k[b + 1]) b++;
    return b;
  }

  // The cells that apply in one direction at v in interval b, and the cubic
  // weight of the first: outside the inner knots one edge cell alone.
  struct Blend {
    int c0, c1;
    float w;
  };
  static Blend BlendOf(const float* k, int cells, int b, float v) {
    if (b == 0 || b == cells) {
      int c = b == 0 ? 1 : cells;
      return {c, c, 1.0f};
    }
    float t = (v - k[b]) / (k[b + 1] - k[b]);
    return {b, b + 1, 1 - 3 * t * t + 2 * t * t * t};
  }

  // The grid's nodes, rows of them on a few threads for a large grid (each
  // node's value is its own, whichever thread computes it).
  void TpsEvaluate() {
    const int l = this->l(), m = this->m();
    const float *kxs = kx(), *kys = ky();
    // The rows' intervals in order first: each search starts at the last.
    std::vector<int> intervals((size_t)ny + 1);
    for (int j = 1, by = 0; j <= ny; j++) {
      by = Interval(kys, m, ey[j], j > 1 && ey[j] >= ey[j - 1] ? by : 0);
      intervals[(size_t)j] = by;
    }
    auto row = [&](int j, int) {
      float py = ey[j];
      const int by = intervals[(size_t)j];
      Blend wy = BlendOf(kys, m, by, py);
      const int r0 = wy.c0, r1 = wy.c1;
      int bx = 0;
      for (int i = 1; i <= nx; i++) {
        float px = ex[i];
        bx = Interval(kxs, l, px, i > 1 && px >= ex[i - 1] ? bx : 0);
        Blend wx = BlendOf(kxs, l, bx, px);
        const int c0 = wx.c0, c1 = wx.c1;
        float s;
        if (c0 == c1 && r0 == r1) {
          s = CellValue(c0, r0, px, py);
        } else if (r0 == r1) {
          s = wx.w * CellValue(c0, r0, px, py) + (1 - wx.w) * CellValue(c1, r0, px, py);
        } else if (c0 == c1) {
          s = wy.w * CellValue(c0, r0, px, py) + (1 - wy.w) * CellValue(c0, r1, px, py);
        } else {
          s = wx.w * (wy.w * CellValue(c0, r0, px, py) + (1 - wy.w) * CellValue(c0, r1, px, py)) +
              (1 - wx.w) * (wy.w * CellValue(c1, r0, px, py) + (1 - wy.w) * CellValue(c1, r1, px, py));
        }
        result[i + (j - 1) * nx] = s;
      }
    };
    InRows(ny, CellThreads((long)nx * ny), row, [](int) { return true; });
  }

  int L = 20;
};

// Float copies of the points in data units, of the grid and of the result.
struct Copies {
  float *x = nullptr, *y = nullptr, *z = nullptr, *xi = nullptr, *yi = nullptr, *res = nullptr;
  int n = 0, nx = 0, ny = 0;
  bool Make(const INTERPOLATOR* ip, int gx, int gy) {
    n = ip->n;
    nx = gx;
    ny = gy;
    x = fvector(1, n);
    y = fvector(1, n);
    z = fvector(1, n);
    xi = fvector(1, nx);
    yi = fvector(1, ny);
    res = fvector(1, (long)nx * ny);
    if (!x || !y || !z || !xi || !yi || !res) return false;
    // (in parts on a few threads for many points)
    const int parts = n >= 100000 ? 16 : 1, per = n / parts + 1;
    InRows(parts, parts > 1 ? CellThreads(n / 64) : 1, [&](int part, int) {
      const int lo = 1 + (part - 1) * per, hi = std::min(n, part * per);
      for (int i = lo; i <= hi; i++) {
        x[i] = (float)(ip->x[i] * (ip->xmax - ip->xmin) + ip->xmin);
        y[i] = (float)(ip->y[i] * (ip->ymax - ip->ymin) + ip->ymin);
        z[i] = (float)ip->z[i];
      }
    }, [](int) { return true; });
    return true;
  }
  void Release() {
    free_fvector(x, 1, n);
    free_fvector(y, 1, n);
    free_fvector(z, 1, n);
    free_fvector(xi, 1, nx);
    free_fvector(yi, 1, ny);
    free_fvector(res, 1, (long)nx * ny);
    *this = Copies{};
  }
};

// Mode 1 sets up and evaluates the grid, mode 2 evaluates with the saved
// set-up, mode 3 sets up only.
int TpsDriver(INTERPOLATOR* ip, int mode, Copies& cp, int32_t* need_i, int32_t* need_f) {
  Driver d;
  d.n = cp.n;
  d.x = cp.x;
  d.y = cp.y;
  d.z = cp.z;
  d.nx = cp.nx;
  d.ny = cp.ny;
  d.ex = cp.xi;
  d.ey = cp.yi;
  d.result = cp.res;
  d.iw = ip->tps_iwork;
  d.isize = ip->tps_isize;
  d.fw = ip->tps_fwork;
  d.fsize = ip->tps_fsize;
  d.state = ip->tps_state;
  d.L = ip->L;
  d.abandon = ip->tps_abandon;
  if (mode == 1 || mode == 3) {
    int status = d.Setup();
    *need_i = d.need_i;
    *need_f = d.need_f;
    if (status == kTpsOk || status == kTpsSingular) ip->tps_status = status;
    if (status != kTpsOk || mode == 3) return status;
  } else if (mode == 2) {
    if (ip->tps_status < 0) return kTpsNoSetup;
    if (ip->tps_status > 0) return kTpsBadSetup;
  } else {
    return kTpsBadMode;
  }
  d.TpsEvaluate();
  return kTpsOk;
}

// The set-up, and the grid into ip->zm when `grid` (a single value needs
// the set-up alone: the cells do not depend on the grid).
int TpsGrid(INTERPOLATOR* ip, bool grid = true, const std::function<int()>& before_grid = {}) {
  ReleaseTps(ip);
  const int gx = grid ? ip->nx : 1, gy = grid ? ip->ny : 1;
  // First guesses of the workspace sizes. A cell never holds more than the
  // n points, so an L above n (reached by repeated retries) asks no more
  // than L = n does; without the cap the product overflows 32 bits.
  int64_t lc = std::min<int64_t>(ip->L, ip->n);
  int32_t isize = 14 * ip->n;
  int32_t fsize = (int32_t)std::min<int64_t>((12 * lc + 44) * lc + 28 * (int64_t)ip->n, INT32_MAX);
  for (int attempt = 1;; attempt++) {
    Copies cp;
    // The workspaces are written before they are read: not cleared, so
    // that the pages of the generous first guess that stay unused are never
    // touched (a cleared 170 MB at 1e6 points cost more than the fit).
    ip->tps_iwork = static_cast<int32_t*>(x_malloc(((size_t)isize + 1) * sizeof(int32_t)));
    ip->tps_fwork = static_cast<float*>(x_malloc(((size_t)fsize + 1) * sizeof(float)));
    ip->tps_isize = isize;
    ip->tps_fsize = fsize;
    if (!ip->tps_iwork || !ip->tps_fwork || !cp.Make(ip, gx, gy)) {
      cp.Release();
      ReleaseTps(ip);
      return I_FAILED;
    }
    if (grid) {
      for (int i = 1; i <= ip->nx; i++) cp.xi[i] = (float)ip->xi[i];
      for (int j = 1; j <= ip->ny; j++) cp.yi[j] = (float)ip->yi[j];
    }
    int32_t need_i = 0, need_f = 0;
    int status;
    try {
      status = TpsDriver(ip, grid ? 1 : 3, cp, &need_i, &need_f);
    } catch (const std::bad_alloc&) {
      cp.Release();
      ReleaseTps(ip);
      return I_FAILED;
    } catch (...) {
      // Any other fault (the progress procedure is outside code) must not
      // escape through the C interface, nor leave the set-up half made.
      cp.Release();
      ReleaseTps(ip);
      return MethodFault();
    }
    if (status == kTpsOk && grid && before_grid) {
      int gate = before_grid();
      if (gate != I_OK) {
        cp.Release();
        ReleaseTps(ip);
        return gate;
      }
    }
    if (status == kTpsOk) {
      if (grid)
        for (int i = 1; i <= ip->nx; i++)
          for (int j = 1; j <= ip->ny; j++) ip->zm[i][j] = cp.res[i + (j - 1) * ip->nx];
      cp.Release();
      ip->have_tps = 1;
      return I_OK;
    }
    cp.Release();
    ReleaseTps(ip);
    if (status == kTpsSingular) return I_DEGENERATE;
    if (status != kTpsSmall) return I_CANCELLED;
    if (attempt == 2) return I_BAD_TYPE;
    isize = need_i;
    fsize = need_f;
  }
}

}  // namespace

void ReleaseTps(INTERPOLATOR* ip) {
  free_ivector(ip->tps_iwork, 1, ip->tps_isize);
  free_fvector(ip->tps_fwork, 1, ip->tps_fsize);
  ip->tps_iwork = nullptr;
  ip->tps_fwork = nullptr;
  ip->tps_isize = ip->tps_fsize = 0;
  ip->have_tps = 0;
}

int TpsUpdate(INTERPOLATOR* ip, const std::function<int()>& before_grid,
              const std::function<bool()>& go_on) {
  int r = TpsGrid(ip, true, before_grid);
  for (int retry = 0; r == I_DEGENERATE && retry < 7; retry++) {
    if (go_on && !go_on()) break;
    ip->L *= 2;  // coarser cells: more points per system
    r = TpsGrid(ip, true, before_grid);
  }
  return r;
}

int TpsSingleValue(INTERPOLATOR* ip, double x, double y, double* z) {
  if (!ip->have_tps) {
    int r = TpsGrid(ip, false);
    if (r == I_DEGENERATE) {
      ip->L = 1000;
      r = TpsGrid(ip, false);
    }
    if (r != I_OK) {
      ReportProgress(0, -3);
      return r;
    }
  }
  Copies cp;
  if (!cp.Make(ip, 1, 1)) {
    cp.Release();
    ReleaseTps(ip);
    return I_FAILED;
  }
  cp.xi[1] = (float)x;
  cp.yi[1] = (float)y;
  int32_t ni = 0, nf = 0;
  int status = TpsDriver(ip, 2, cp, &ni, &nf);
  if (status == kTpsOk) *z = cp.res[1];
  cp.Release();
  return status == kTpsOk ? I_OK : I_FAILED;
}
