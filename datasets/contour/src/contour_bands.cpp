// Filled contour bands: every grid cell that touches the hull is split along
// the level values into polygon pieces, one list of pieces per band (the
// band k lies between bounds[k] and bounds[k + 1]). The pieces give the area
// share of each band.
#include <algorithm>
#include <vector>

#include "lm_data/contour.h"

namespace {

using P = BandPoint;

// Orientation of A, B, C: 1 counterclockwise, -1 clockwise; on one line -1
// when C lies behind A, 1 when beyond B, else 0.
int Ccw(const P& a, const P& b, const P& c) {
  const double d1x = b.x - a.x, d1y = b.y - a.y, d2x = c.x - a.x, d2y = c.y - a.y;
  if (d1x * d2y > d1y * d2x) return 1;
  if (d1x * d2y < d1y * d2x) return -1;
  if (d1x * d2x < 0 || d1y * d2y < 0) return -1;
  return d2x * d2x + d2y * d2y > d1x * d1x + d1y * d1y ? 1 : 0;
}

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

// Starts the piece at its lowest point, or at its highest when c is the lowest z.
void Rotate(std::vector<P>& piece, double c) {
  size_t lo = 0, hi = 0;
  for (size_t i = 1; i < piece.size(); ++i) {
    if (piece[i].z < piece[lo].z) lo = i;
    if (piece[i].z > piece[hi].z) hi = i;
  }
  std::rotate(piece.begin(), piece.begin() + std::ptrdiff_t(c != piece[lo].z ? lo : hi), piece.end());
}

// Splits a saddle piece at bound c: two consecutive points on the bound
// switch the walk to the other ring.
void Split(const std::vector<P>& piece, double c, std::vector<P>& r1, std::vector<P>& r2) {
  r1.assign(1, piece[0]);
  r2.clear();
  std::vector<P>* cur = &r1;
  for (size_t i = 1; i < piece.size(); ++i) {
    cur->push_back(piece[i]);
    if (piece[i].z == c && i + 1 < piece.size() && piece[i + 1].z == c) cur = cur == &r1 ? &r2 : &r1;
  }
}

}  // namespace

void CContour::AddBandPiece(int32_t band, const BandPoint* p, size_t count) {
  std::vector<G_DPOINT> piece(count);
  for (size_t i = 0; i < count; ++i) piece[i] = G_DPOINT{p[i].x, p[i].y};
  auto& list = bands_[size_t(band)];
  list.insert(list.begin(), std::move(piece));
}

void CContour::SplitCell(const double* cx, const double* cy, const double* cz) {
  const int32_t b = int32_t(bounds_.size()) - 2;
  P c[4];
  for (int i = 0; i < 4; ++i) c[i] = P{cx[i], cy[i], cz[i]};
  // A corner exactly on a level would give zero-length pieces: move it aside.
  for (int i = 0; i < 3; ++i)
    for (int32_t k = 1; k <= b + 1; ++k)
      if (bounds_[size_t(k)] == c[i].z) c[i].z *= 0.9999;
  int first = 0;
  for (int i = 1; i < 4; ++i)
    if (c[i].z < c[first].z) first = i;
  P ring[5];
  for (int i = 0; i < 5; ++i) ring[i] = c[(first + i) % 4];
  double zmin = ring[0].z, zmax = ring[0].z;
  for (int i = 1; i < 4; ++i) zmin = std::min(zmin, ring[i].z), zmax = std::max(zmax, ring[i].z);
  int32_t e = 0, f = 0;
  for (int32_t k = 1; k <= b + 1; ++k)
    if (bounds_[size_t(k)] > zmin) {
      e = k - 1;
      break;
    }
  for (int32_t k = 1; k <= b + 1; ++k)
    if (bounds_[size_t(k)] >= zmax) {
      f = k - 1;
      break;
    }
  if (e == f || zmin == zmax) {
    AddBandPiece(e, ring, 4);
    return;
  }
  std::vector<P>& ext = work_ext_;
  ext.assign(1, ring[0]);
  for (int i = 0; i < 4; ++i) {
    const P& v = ring[i];
    const P& w = ring[i + 1];
    auto cross = [&](int32_t k) {
      const double bc = bounds_[size_t(k)];
      if ((v.z < bc && bc < w.z) || (w.z < bc && bc < v.z)) ext.push_back(Crossing(v, w, bc));
    };
    if (v.z < w.z)
      for (int32_t k = e + 1; k <= f; ++k) cross(k);
    else
      for (int32_t k = f; k >= e + 1; --k) cross(k);
    ext.push_back(w);
  }
  std::vector<P> piece, r1, r2;
  for (int32_t k = e; k <= f; ++k) {
    const double lo = bounds_[size_t(k)], hi = bounds_[size_t(k + 1)];
    piece.clear();
    for (const P& p : ext)
      if (p.z >= lo && p.z <= hi) piece.push_back(p);
    int nlo = 0, nhi = 0;
    for (const P& p : piece) nlo += p.z == lo, nhi += p.z == hi;
    const bool lowerSaddle = nlo == 4, upperSaddle = !lowerSaddle && k == f && nhi == 4;
    if (!lowerSaddle && !upperSaddle) {
      AddBandPiece(k, piece.data(), piece.size());
      continue;
    }
    Rotate(piece, lo);
    const double dz = lowerSaddle ? lo : hi;
    std::vector<P> d;
    for (const P& p : piece)
      if (p.z == dz) d.push_back(p);
    size_t top = 0;
    for (size_t i = 1; i < d.size(); ++i)
      if (d[i].y > d[top].y) top = i;
    std::rotate(d.begin(), d.begin() + std::ptrdiff_t(top), d.end());
    const P& p0 = piece[0];
    const bool split = d[0].x < d[2].x ? Ccw(d[0], d[1], p0) == Ccw(d[3], d[2], p0)
                                       : Ccw(d[0], d[3], p0) == Ccw(d[1], d[2], p0);
    if (!split) {
      AddBandPiece(k, piece.data(), piece.size());
      continue;
    }
    Split(piece, lo, r1, r2);
    AddBandPiece(k, r2.data(), r2.size());
    AddBandPiece(k, r1.data(), r1.size());
  }
}

int CContour::BuildBands(const std::vector<std::vector<int32_t>>* inside, bool forced) {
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
  work_ext_.reserve(5 + 4 * size_t(b));
  auto in = [&](int32_t i, int32_t j) {
    // Without an inside matrix of the grid's size every node counts as inside.
    if (!inside || inside->size() <= size_t(nx_) || (*inside)[size_t(i)].size() <= size_t(ny_)) return true;
    return (*inside)[size_t(i)][size_t(j)] != 0;
  };
  for (int32_t i = 1; i < nx_; ++i)
    for (int32_t j = 1; j < ny_; ++j) {
      if (!in(i, j) && !in(i + 1, j) && !in(i + 1, j + 1) && !in(i, j + 1)) continue;
      const double x[4] = {xn_[i], xn_[i + 1], xn_[i + 1], xn_[i]};
      const double y[4] = {yn_[j], yn_[j], yn_[j + 1], yn_[j + 1]};
      const double zz[4] = {z_[i][j], z_[i + 1][j], z_[i + 1][j + 1], z_[i][j + 1]};
      SplitCell(x, y, zz);
    }
  return 1;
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
  bands_.clear();
  bounds_.clear();
  bandColors_.clear();
  work_ext_.clear();
}
