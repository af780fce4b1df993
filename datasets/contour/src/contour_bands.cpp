// Filled contour bands: every grid cell that touches the hull is split along
// the level values into polygon pieces, one list of pieces per band (the
// band k lies between bounds[k] and bounds[k + 1]). The pieces give the area
// share of each band.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "duv2a/duv2a_fill.h"
#include "lm_data/contour.h"

namespace {

using P = BandPoint;

// Where bound c (strictly between the ends' z) crosses the axis-parallel edge v-w.
P Crossing(const P& v, const P& w, double c) {
  if (v.x != w.x) {
    const P& p1 = v.x > w.x ? v : w;
    const P& p2 = v.x > w.x ? w : v;
    return P{p2.x + (p1.x - p2.x) * (c - p2.z) / (p1.z - p2.z), p2.y, c};
  }
  const P& p1 = v.y > w.y ? v : w;
  const P& p2 = v.y > w.y ? w : v;
  return P{p2.x, p2.y + (p1.y - p2.y) * (c - p2.z) / (p1.z - p2.z), c};
}

// Splits a saddle piece at bound c into its two rings: the piece runs along
// the bound twice, and each pair of consecutive points on the bound is where
// the walk crosses over to the other ring.
void Split(const std::vector<P>& piece, double c, std::vector<P>& r1, std::vector<P>& r2) {
  r1.clear();
  r2.clear();
  std::vector<P>* cur = &r1;
  for (size_t i = 0; i < piece.size(); ++i) {
    cur->push_back(piece[i]);
    if (piece[i].z == c && i + 1 < piece.size() && piece[i + 1].z == c) cur = cur == &r1 ? &r2 : &r1;
  }
}

// The hull (subject, any shape) cut to a band piece (clip). Band pieces are
// convex: a grid cell less the corners that level chords cut off. Where the
// hull leaves and re-enters a piece the result runs along the piece's
// boundary and back, which adds no area to an odd-even fill.
void ClipToConvex(const G_DPOINT* hull1, int32_t n, const std::vector<G_DPOINT>& piece,
                  std::vector<G_DPOINT>& out, std::vector<G_DPOINT>& tmp) {
  out.assign(hull1 + 1, hull1 + 1 + n);
  if (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y) out.pop_back();
  double orient = 0;
  for (size_t i = 0; i < piece.size(); ++i) {
    const G_DPOINT& a = piece[i];
    const G_DPOINT& b = piece[(i + 1) % piece.size()];
    orient += (a.x - b.x) * (a.y + b.y);
  }
  const double sign = orient >= 0 ? 1 : -1;
  for (size_t e = 0; e < piece.size() && !out.empty(); ++e) {
    const G_DPOINT& a = piece[e];
    const G_DPOINT& b = piece[(e + 1) % piece.size()];
    if (a.x == b.x && a.y == b.y) continue;
    auto side = [&](const G_DPOINT& p) { return sign * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)); };
    tmp.swap(out);
    out.clear();
    for (size_t i = 0; i < tmp.size(); ++i) {
      const G_DPOINT& p = tmp[i];
      const G_DPOINT& q = tmp[(i + 1) % tmp.size()];
      const double sp = side(p), sq = side(q);
      if (sp >= 0) out.push_back(p);
      if ((sp >= 0) != (sq >= 0)) {
        const double t = sp / (sp - sq);
        out.push_back(G_DPOINT{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
      }
    }
  }
}

}  // namespace

void CContour::AddBandPiece(int32_t band, const BandPoint* p, size_t count) {
  std::vector<G_DPOINT> piece(count);
  for (size_t i = 0; i < count; ++i) piece[i] = G_DPOINT{p[i].x, p[i].y};
  if (cellState_ == 0) return;  // wholly outside the hull
  if (cellState_ == 2 && piece.size() >= 3) {
    // The hull crosses the cell: keep what of the piece lies inside it.
    const G_POLYGON hull = HullPolygon();
    std::vector<G_DPOINT> out, tmp;
    ClipToConvex(hull.points, hull.count, piece, out, tmp);
    if (out.size() < 3) return;
    piece.swap(out);
  }
  // The newest piece is the list's last (drawing order within a band does
  // not show; appending keeps the build linear).
  bands_[size_t(band)].push_back(std::move(piece));
}

bool SplitBandCell(const std::vector<double>& bounds, const double* cx, const double* cy, const double* cz,
                   std::vector<BandPoint>& work, const std::function<void(int32_t, const BandPoint*, size_t)>& add) {
  const int32_t b = int32_t(bounds.size()) - 2;
  P c[4];
  for (int i = 0; i < 4; ++i) c[i] = P{cx[i], cy[i], cz[i]};
  // A corner exactly on a level would give zero-length pieces: move it aside.
  for (int i = 0; i < 3; ++i)
    for (int32_t k = 1; k <= b + 1; ++k)
      if (bounds[size_t(k)] == c[i].z) c[i].z *= 0.9999;
  int first = 0;
  for (int i = 1; i < 4; ++i)
    if (c[i].z < c[first].z) first = i;
  P ring[5];
  for (int i = 0; i < 5; ++i) ring[i] = c[(first + i) % 4];
  double zmin = ring[0].z, zmax = ring[0].z;
  for (int i = 1; i < 4; ++i) zmin = std::min(zmin, ring[i].z), zmax = std::max(zmax, ring[i].z);
  int32_t e = 0, f = 0;
  for (int32_t k = 1; k <= b + 1; ++k)
    if (bounds[size_t(k)] > zmin) {
      e = k - 1;
      break;
    }
  for (int32_t k = 1; k <= b + 1; ++k)
    if (bounds[size_t(k)] >= zmax) {
      f = k - 1;
      break;
    }
  if (e == f || zmin == zmax) {
    add(e, ring, 4);
    return false;
  }
  std::vector<P>& ext = work;
  ext.assign(1, ring[0]);
  for (int i = 0; i < 4; ++i) {
    const P& v = ring[i];
    const P& w = ring[i + 1];
    auto cross = [&](int32_t k) {
      const double bc = bounds[size_t(k)];
      if ((v.z < bc && bc < w.z) || (w.z < bc && bc < v.z)) ext.push_back(Crossing(v, w, bc));
    };
    if (v.z < w.z)
      for (int32_t k = e + 1; k <= f; ++k) cross(k);
    else
      for (int32_t k = f; k >= e + 1; --k) cross(k);
    ext.push_back(w);
  }
  ext.pop_back();  // the closing corner: pieces are implicitly closed
  // A saddle (a bound crossing all four edges) is resolved by the mean of the
  // corners, the same way for every band of the cell: above a bound below
  // the mean the high corners are joined through the centre, otherwise the
  // low ones. Deciding each band on its own let two bands both claim the
  // centre.
  const double zc = 0.25 * (c[0].z + c[1].z + c[2].z + c[3].z);
  std::vector<P> piece, r1, r2;
  for (int32_t k = e; k <= f; ++k) {
    const double lo = bounds[size_t(k)], hi = bounds[size_t(k + 1)];
    piece.clear();
    for (const P& p : ext)
      if (p.z >= lo && p.z <= hi) piece.push_back(p);
    int nlo = 0, nhi = 0;
    for (const P& p : piece) nlo += p.z == lo, nhi += p.z == hi;
    // High corners joined above `hi`: the piece falls apart along `hi`;
    // low corners joined below `lo`: it falls apart along `lo`.
    double at = 0;
    bool split = false;
    if (nhi == 4 && zc > hi)
      split = true, at = hi;
    else if (nlo == 4 && zc <= lo)
      split = true, at = lo;
    if (!split) {
      add(k, piece.data(), piece.size());
      continue;
    }
    Split(piece, at, r1, r2);
    add(k, r2.data(), r2.size());
    add(k, r1.data(), r1.size());
  }
  return true;
}

void CContour::SplitCell(const double* cx, const double* cy, const double* cz) {
  // Most cells of a smooth surface lie inside one band (no corner on a
  // bound). Such a cell continues the rectangle that the cell below it
  // started in the same band, so that a column of them is one piece: the
  // same area, far fewer pieces to keep and fill.
  const double zmin = std::min({cz[0], cz[1], cz[2], cz[3]}), zmax = std::max({cz[0], cz[1], cz[2], cz[3]});
  const auto above = std::upper_bound(bounds_.begin() + 1, bounds_.end(), zmin);
  const int32_t k = int32_t(above - bounds_.begin()) - 1;
  if (cellState_ == 1 && above != bounds_.end() && bounds_[size_t(k)] < zmin && zmax < *above) {
    Run& run = runs_[size_t(k)];
    auto& list = bands_[size_t(k)];
    if (run.i == curI_ && run.jNext == curJ_ && run.piece < list.size()) {
      auto& piece = list[run.piece];
      piece[2].y = piece[3].y = cy[2];
      run.jNext = curJ_ + 1;
      return;
    }
    list.push_back({{cx[0], cy[0]}, {cx[1], cy[1]}, {cx[2], cy[2]}, {cx[3], cy[3]}});
    run = Run{curI_, curJ_ + 1, list.size() - 1};
    return;
  }
  SplitBandCell(bounds_, cx, cy, cz, work_ext_,
                [this](int32_t band, const BandPoint* p, size_t n) { AddBandPiece(band, p, n); });
}

int CContour::BuildBands(const std::vector<std::vector<int32_t>>* inside, bool forced, bool clip) {
  FreeBands();
  if ((!colorFilling_ && !forced) || levels_.empty() || !z_ || !xn_ || !yn_) return 0;
  std::vector<ISOLEVEL> sorted(size_t(ISO_MAX_LEVELS) + 1);
  const int32_t b = CollectLevels(sorted.data());
  bounds_.assign(size_t(b) + 2, 0.0);
  bounds_[0] = sorted[0].value;
  for (int32_t k = 1; k <= b; ++k) bounds_[size_t(k)] = sorted[size_t(k)].value;
  bounds_[size_t(b) + 1] = 1e99;
  bandColors_.assign(size_t(b) + 1, 0);
  for (int32_t k = 0; k <= b; ++k) bandColors_[size_t(k)] = sorted[size_t(k)].fillColor;
  bands_.assign(size_t(b) + 1, {});
  runs_.assign(size_t(b) + 1, Run{});
  work_ext_.reserve(5 + 4 * size_t(b));
  auto in = [&](int32_t i, int32_t j) {
    // Without an inside matrix of the grid's size every node counts as inside.
    if (!inside || inside->size() <= size_t(nx_) || (*inside)[size_t(i)].size() <= size_t(ny_)) return true;
    return (*inside)[size_t(i)][size_t(j)] != 0;
  };
  // With clipping each cell is wholly inside (1), wholly outside (0) or cut
  // by the hull (2): cells within the bounding box of a hull edge count as
  // cut, the others take the side of their centre.
  const G_POLYGON hull = HullPolygon();
  std::vector<uint8_t> cut;
  const bool clipping = clip && hull.points && hull.count >= 3;
  if (clipping) {
    cut.assign(size_t(nx_) * size_t(ny_), 0);
    auto cellOf = [](const double* nodes, int32_t n, double v) {
      // Index c of the cell nodes[c] <= v < nodes[c + 1], ascending or descending nodes.
      const bool asc = nodes[n] >= nodes[1];
      int32_t lo = 1, hi = n;
      while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        if ((nodes[mid] <= v) == asc) lo = mid; else hi = mid;
      }
      return lo;
    };
    for (int32_t e = 1; e <= hull.count; ++e) {
      const G_DPOINT& a = hull.points[e];
      const G_DPOINT& b = hull.points[e == hull.count ? 1 : e + 1];
      int32_t i0 = cellOf(xn_, nx_, a.x), i1 = cellOf(xn_, nx_, b.x);
      int32_t j0 = cellOf(yn_, ny_, a.y), j1 = cellOf(yn_, ny_, b.y);
      if (i0 > i1) std::swap(i0, i1);
      if (j0 > j1) std::swap(j0, j1);
      // One cell of margin: an edge on a node line touches both neighbours.
      for (int32_t i = std::max(1, i0 - 1); i <= std::min(nx_ - 1, i1 + 1); ++i)
        for (int32_t j = std::max(1, j0 - 1); j <= std::min(ny_ - 1, j1 + 1); ++j)
          cut[size_t(i) * size_t(ny_) + size_t(j)] = 1;
    }
  }
  for (int32_t i = 1; i < nx_; ++i)
    for (int32_t j = 1; j < ny_; ++j) {
      if (!in(i, j) && !in(i + 1, j) && !in(i + 1, j + 1) && !in(i, j + 1)) continue;
      cellState_ = 1;
      if (clipping) {
        if (cut[size_t(i) * size_t(ny_) + size_t(j)])
          cellState_ = 2;
        else if (!hull_->Contains(G_DPOINT{(xn_[i] + xn_[i + 1]) / 2, (yn_[j] + yn_[j + 1]) / 2}))
          continue;
      }
      const double x[4] = {xn_[i], xn_[i + 1], xn_[i + 1], xn_[i]};
      const double y[4] = {yn_[j], yn_[j], yn_[j + 1], yn_[j + 1]};
      const double zz[4] = {z_[i][j], z_[i + 1][j], z_[i + 1][j + 1], z_[i][j + 1]};
      // A hole in the grid (a non-finite node) leaves its cells unfilled.
      if (!std::isfinite(zz[0]) || !std::isfinite(zz[1]) || !std::isfinite(zz[2]) || !std::isfinite(zz[3])) continue;
      curI_ = i, curJ_ = j;
      SplitCell(x, y, zz);
    }
  cellState_ = 1;
  return 1;
}

void CContour::DrawBands(HANDL ctx) const {
  if (bands_.empty()) return;
  // The band record: band k's pieces chained behind cell k, drawn in colour k.
  auto param = std::make_unique<G_SURFACEPARAM>();
  *param = G_SURFACEPARAM{};
  std::vector<G_SURFACECELL> cells(bands_.size());
  std::vector<std::vector<G_SURFACECELL>> pieces(bands_.size());
  for (size_t k = 0; k < bands_.size(); ++k) {
    cells[k] = G_SURFACECELL{nullptr, 0, 0, int32_t(k), nullptr};
    auto& chain = pieces[k];
    chain.resize(bands_[k].size());
    // The newest piece first, as the band's list holds them.
    for (size_t i = 0; i < chain.size(); ++i) {
      auto& piece = bands_[k][chain.size() - 1 - i];
      chain[i] = G_SURFACECELL{const_cast<G_DPOINT*>(piece.data()), int32_t(piece.size()), 0, int32_t(k),
                               i + 1 < chain.size() ? &chain[i + 1] : nullptr};
    }
    cells[k].next = chain.empty() ? nullptr : &chain[0];
    if (k < size_t(G_SURFACE_COLORS)) param->colors[k] = bandColors_[k];
  }
  param->cells = cells.data();
  param->count = int32_t(cells.size());
  G_FillContour(ctx, param.get());
}

void CContour::BandAreas(ISOLEVEL* table) const {
  if (!table || bands_.empty()) return;
  double total = 0;
  std::vector<double> area(bands_.size(), 0.0);
  for (size_t k = 0; k < bands_.size(); ++k) {
    for (const auto& piece : bands_[k]) {
      const size_t n = piece.size();
      if (n < 3) continue;
      double s = 0;
      for (size_t i = 0; i < n; ++i) {
        const G_DPOINT& a = piece[i];
        const G_DPOINT& c = piece[(i + 1) % n];
        s += (a.x - c.x) * (a.y + c.y);
      }
      area[k] += 0.5 * s;
    }
    total += area[k];
  }
  // With no area at all (every cell outside the hull) every share is 0.
  for (size_t k = 0; k < bands_.size(); ++k) table[k].reservedValue = total != 0 ? area[k] * 100 / total : 0.0;
}

void CContour::FreeBands() {
  cellState_ = 1;
  runs_.clear();
  bands_.clear();
  bounds_.clear();
  bandColors_.clear();
  work_ext_.clear();
}
