// Isoline tracing on the contour set's grid: a search for start edges in
// two passes (lines from the border and holes first, closed lines after),
// one mark per edge and level, cell-by-cell following with a fixed saddle
// pairing; and the sink that turns grid points into world lines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "contour_private.h"

namespace {

// Flags of the points a line reports (the code is flag + 10 x level index).
enum : int { kContinue = 1, kStartBorder = 2, kStartInside = 3, kEndBorder = 4, kEndClosed = 5,
             kPenStart = 6 };

// Sides of a cell.
enum Side : int { kBottom = 0, kRight = 1, kTop = 2, kLeft = 3 };

class Tracer {
 public:
  Tracer(CContour& set, double** z, int32_t nx, int32_t ny, const ISOLEVEL* table, int32_t count,
         double limit)
      : set_(set), z_(z), nx_(nx), ny_(ny), table_(table) {
    marks_.assign((size_t(2) * size_t(nx) * size_t(ny) * size_t(count) + 1 + 63) / 64, 0);
    excluded_.resize(size_t(nx) * size_t(ny));
    for (int32_t j = 1; j <= ny; ++j)
      for (int32_t i = 1; i <= nx; ++i) {
        const double v = z[i][j];
        excluded_[Node(i, j)] = !std::isfinite(v) || v > limit;
      }
    good_.assign(size_t(nx) * size_t(ny), 0);
    for (int32_t j = 1; j < ny; ++j)
      for (int32_t i = 1; i < nx; ++i)
        good_[Node(i, j)] = !excluded_[Node(i, j)] && !excluded_[Node(i + 1, j)] &&
                            !excluded_[Node(i, j + 1)] && !excluded_[Node(i + 1, j + 1)];
    for (int32_t k = 1; k <= count; ++k)
      if (!std::isnan(table[k].value)) order_.push_back(k);
    std::sort(order_.begin(), order_.end(),
              [&](int32_t a, int32_t b) { return table[a].value < table[b].value; });
    for (int32_t k : order_) sorted_.push_back(table[k].value);
  }

  int Run() {
    if (set_.DrawCallback(1.0, 1.0, kPenStart) == -1) return -1;
    for (int pass = 1; pass <= 2; ++pass) {
      // A rectangular spiral inwards from node (1, 1) visits every node once.
      int32_t imin = 1, imax = nx_, jmin = 1, jmax = ny_;
      while (imin <= imax && jmin <= jmax) {
        for (int32_t i = imin; i <= imax; ++i)
          if (Visit(i, jmin, pass) < 0) return -1;
        for (int32_t j = jmin + 1; j <= jmax; ++j)
          if (Visit(imax, j, pass) < 0) return -1;
        if (jmin < jmax)
          for (int32_t i = imax - 1; i >= imin; --i)
            if (Visit(i, jmax, pass) < 0) return -1;
        if (imin < imax)
          for (int32_t j = jmax - 1; j > jmin; --j)
            if (Visit(imin, j, pass) < 0) return -1;
        ++imin, --imax, ++jmin, --jmax;
      }
    }
    return 0;
  }

 private:
  size_t Node(int32_t i, int32_t j) const { return size_t(i - 1) + size_t(nx_) * size_t(j - 1); }
  size_t Bit(int32_t i, int32_t j, int L, int32_t k) const {
    return size_t(L) + 2 * (size_t(i - 1) + size_t(nx_) * (size_t(j - 1) + size_t(ny_) * size_t(k - 1)));
  }
  bool Marked(int32_t i, int32_t j, int L, int32_t k) const {
    const size_t b = Bit(i, j, L, k);
    return (marks_[b >> 6] >> (b & 63)) & 1;
  }
  void Mark(int32_t i, int32_t j, int L, int32_t k) {
    const size_t b = Bit(i, j, L, k);
    marks_[b >> 6] |= uint64_t(1) << (b & 63);
  }
  bool CellGood(int32_t ci, int32_t cj) const {
    return ci >= 1 && ci < nx_ && cj >= 1 && cj < ny_ && good_[Node(ci, cj)];
  }
  // The far node of edge (i, j, L).
  double Far(int32_t i, int32_t j, int L) const { return L == 1 ? z_[i + 1][j] : z_[i][j + 1]; }
  bool Crossed(int32_t i, int32_t j, int L, double c) const {
    return (z_[i][j] >= c) != (Far(i, j, L) >= c);
  }
  // Fraction of the crossing along the edge from its lower node.
  double Fraction(int32_t i, int32_t j, int L, double c) const {
    const double z1 = z_[i][j];
    return (c - z1) / (Far(i, j, L) - z1);
  }
  int Emit(int32_t i, int32_t j, int L, double c, int flag, int32_t k) {
    const double t = Fraction(i, j, L, c);
    const double x = L == 1 ? i + t : i, y = L == 1 ? j : j + t;
    return set_.DrawCallback(x, y, flag + 10 * int(k));
  }

  // Looks at the two edges leaving node (i, j) for every level that crosses
  // them; starts a line on an unmarked crossing the pass accepts.
  int Visit(int32_t i, int32_t j, int pass) {
    if (excluded_[Node(i, j)]) return 0;
    for (int L = 1; L <= 2; ++L) {
      if ((L == 1 && i == nx_) || (L == 2 && j == ny_)) continue;
      const int32_t fi = L == 1 ? i + 1 : i, fj = L == 1 ? j : j + 1;
      if (excluded_[Node(fi, fj)]) continue;
      const double z1 = z_[i][j], z2 = z_[fi][fj];
      const double lo = std::min(z1, z2), hi = std::max(z1, z2);
      if (!(lo < hi)) continue;
      // The levels with lo < c <= hi, through the sorted values.
      auto it = std::upper_bound(sorted_.begin(), sorted_.end(), lo);
      for (; it != sorted_.end() && *it <= hi; ++it) {
        const int32_t k = order_[size_t(it - sorted_.begin())];
        if (Marked(i, j, L, k)) continue;
        // Sides: the cell below (left of) the edge and the cell above (right of) it.
        const bool negBad = L == 1 ? !CellGood(i, j - 1) : !CellGood(i - 1, j);
        const bool posBad = !CellGood(i, j);
        const int code = (negBad ? 1 : 0) + (posBad ? 2 : 0);
        if (code == 3) {
          Mark(i, j, L, k);
          continue;
        }
        if (pass == 1 && code == 0) continue;
        if (Follow(i, j, L, k, pass, posBad) < 0) return -1;
      }
    }
    return 0;
  }

  int Follow(int32_t i, int32_t j, int L, int32_t k, int pass, bool posBad) {
    const double c = table_[k].value;
    set_.SetTraceLevel(table_[k]);
    Mark(i, j, L, k);
    if (Emit(i, j, L, c, pass == 1 ? kStartBorder : kStartInside, k) == -1) return -1;
    // Enter the good side: above (right of) the edge when it is good.
    int32_t ci = i, cj = j;
    Side entry = L == 1 ? kBottom : kLeft;
    if (posBad) {
      ci = L == 1 ? i : i - 1;
      cj = L == 1 ? j - 1 : j;
      entry = L == 1 ? kTop : kRight;
    }
    for (;;) {
      const Side exit = ExitSide(ci, cj, entry, c);
      int32_t ei = ci, ej = cj;
      int el = 1;
      int32_t ni = ci, nj = cj;
      Side nentry = kBottom;
      switch (exit) {
        case kBottom: el = 1, nj = cj - 1, nentry = kTop; break;
        case kTop: ej = cj + 1, el = 1, nj = cj + 1, nentry = kBottom; break;
        case kLeft: el = 2, ni = ci - 1, nentry = kRight; break;
        case kRight: ei = ci + 1, el = 2, ni = ci + 1, nentry = kLeft; break;
      }
      if (Marked(ei, ej, el, k)) return Emit(ei, ej, el, c, kEndClosed, k) == -1 ? -1 : 0;
      Mark(ei, ej, el, k);
      if (!CellGood(ni, nj)) return Emit(ei, ej, el, c, kEndBorder, k) == -1 ? -1 : 0;
      if (Emit(ei, ej, el, c, kContinue, k) == -1) return -1;
      ci = ni, cj = nj, entry = nentry;
    }
  }

  // The side through which a line entering cell (ci, cj) at `entry` leaves.
  Side ExitSide(int32_t ci, int32_t cj, Side entry, double c) const {
    const bool crossed[4] = {Crossed(ci, cj, 1, c), Crossed(ci + 1, cj, 2, c),
                             Crossed(ci, cj + 1, 1, c), Crossed(ci, cj, 2, c)};
    int others = 0;
    Side only = entry;
    for (int s = 0; s < 4; ++s)
      if (s != entry && crossed[s]) ++others, only = Side(s);
    if (others != 3) return only;
    // A saddle: pair top with left and bottom with right when the top
    // crossing lies left of the bottom one, else top with right.
    const double tb = Fraction(ci, cj, 1, c), tt = Fraction(ci, cj + 1, 1, c);
    const bool topLeft = tt < tb;
    switch (entry) {
      case kTop: return topLeft ? kLeft : kRight;
      case kLeft: return topLeft ? kTop : kBottom;
      case kBottom: return topLeft ? kRight : kLeft;
      case kRight: return topLeft ? kBottom : kTop;
    }
    return only;
  }

  CContour& set_;
  double** z_;
  int32_t nx_, ny_;
  const ISOLEVEL* table_;
  std::vector<uint64_t> marks_;
  std::vector<uint8_t> excluded_, good_;
  std::vector<int32_t> order_;
  std::vector<double> sorted_;
};

}  // namespace

int TraceContours(CContour& set, double** z, int32_t nx, int32_t ny, const ISOLEVEL* table,
                  int32_t count, double limit) {
  if (!z || nx < 2 || ny < 2 || !table || count < 1) return 0;
  Tracer t(set, z, nx, ny, table, count, limit);
  return t.Run();
}

// ---- the point sink ----------------------------------------------------------------

void CContour::StorePoint(int32_t index, double x, double y) {
  auto world = [](const double* nodes, int32_t n, double g) {
    const int32_t i = int32_t(std::floor(g));
    if (i + 1 <= n) return nodes[i] + (nodes[i + 1] - nodes[i]) * (g - i);
    return nodes[i];
  };
  buf_[size_t(index)] = G_DPOINT{world(xn_, nx_, x), world(yn_, ny_, y)};
}

int CContour::DrawCallback(double x, double y, int code) {
  if (observer_) observer_(x, y, code);
  switch (code % 10) {
    case kContinue:
      // Growth happens one point early, so an end point always has room.
      if (writeIndex_ >= capacity_) {
        capacity_ += 50;
        buf_.resize(size_t(capacity_) + 1);
      }
      StorePoint(writeIndex_++, x, y);
      break;
    case kStartBorder:
    case kStartInside:
      writeIndex_ = 1;
      StorePoint(writeIndex_++, x, y);
      break;
    case kEndBorder:
    case kEndClosed:
      StorePoint(writeIndex_, x, y);
      pointCount_ = writeIndex_;
      FinishLine();
      break;
    default:
      break;
  }
  return 0;
}

void CContour::FinishLine() {
  const G_DPOINT* pts = buf_.data();
  int32_t n = pointCount_;
  std::vector<G_DPOINT> smooth;
  if (connection_ == 1 && n > 2) {
    const int32_t m = n + (n - 1) * subdivisions_;
    smooth.resize(size_t(m) + 1);
    // A line that cannot be smoothed keeps its traced points.
    if (SmoothIsoline(pts, n, smooth.data(), m) == 0) {
      pts = smooth.data();
      n = m;
    }
  }
  if (CContourValue* lv = FindLevel(curValue_)) {
    lv->AddLine(pts, n, hull_.get());
    return;
  }
  if (levels_.size() >= size_t(ISO_MAX_LEVELS)) return;
  auto lv = std::make_unique<CContourValue>(curLevel_);
  lv->AddLine(pts, n, hull_.get());
  levels_.push_back(std::move(lv));
}
