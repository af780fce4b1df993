// XYZ datasets in a 3D diagram: a mesh, a surface in one colour or in the
// colours of the z bands, spikes or bars at the grid nodes, or bars at the
// scattered points. The cells are built back to front in the order the
// drawing-order code gives (the side the box is seen from), so that later
// cells simply cover earlier ones.
#include <algorithm>
#include <memory>
#include <cmath>
#include <numeric>
#include <vector>

#include "duv2a/duv2a_fill.h"
#include "grf3d/grf3d.h"
#include "xyz_dataset.h"

namespace {

using Poly = Xyz3DPoly;
using Cell = Xyz3DCell;

// Turns gridded or scattered XYZ values into projected polygons and paints them. Grid() copies the
// nodes into 1-based arrays, Build() sets up the colour bands and base height and fills cells_ in
// drawing order, and Draw() paints cells_ from first to last without sorting again. The calls must
// come in that order, and Draw() only after both others returned true, since each relies on
// members filled before it. SetContext() belongs before Build(), which uses the context to measure
// distances for bars at data points. A cell without points stands for a hole and is skipped in
// drawing.
class SurfaceBuilder {
 public:
  SurfaceBuilder(CXYZDataSet& ds, G3DVIEW* view, double zlo, double zhi) : ds_(ds), view_(view), zlo_(zlo), zhi_(zhi) {}
  bool Grid();
  bool Build(int32_t order);
  void Draw(HANDL gc);
  std::vector<Cell>& cells() { return cells_; }
  void SetContext(HANDL gc) { gc_ = gc; }

 private:
  // A node counts as inside when the dataset's inside matrix is too small for the current grid, so
  // a missing matrix hides nothing.
  bool Inside(int32_t i, int32_t j) const {
    const auto& in = ds_.inside;
    if (in.size() <= size_t(nx_) || in[size_t(i)].size() <= size_t(ny_)) return true;
    return in[size_t(i)][size_t(j)] != 0;
  }
  // Finds the first bound above z and returns the band below it. With bounds {header, 10, 20, 30,
  // 1e99} and g_ = 3, z = 15 gives band 1, and so does z = 10, since a value on a level belongs to
  // the band above it. Values at or over the last limit fall into band g_ - 1.
  int32_t BandOf(double z) const {
    for (int32_t k = 1; k <= g_; ++k)
      if (bounds_[size_t(k)] > z) return k - 1;
    return g_ - 1;
  }
  // Expects n triples in the order x, z, y, with the height in the middle; callers that build
  // points must keep that order.
  std::vector<G_DPOINT> Project(const double* p3, int32_t n) const {
    std::vector<double> page(size_t(n) * 2);
    g3d_project(view_, p3, page.data(), n);
    std::vector<G_DPOINT> out(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) out[size_t(i)] = G_DPOINT{page[2 * size_t(i)], page[2 * size_t(i) + 1]};
    return out;
  }
  void Bar(Cell& c, double x, double y, double z, double dx, double dy, int s, int f, bool flip, bool spike);
  void SurfaceCell(Cell& c, int32_t i, int32_t j, int32_t i2, int32_t j2);

  CXYZDataSet& ds_;
  G3DVIEW* view_;
  double zlo_, zhi_;
  int32_t nx_ = 0, ny_ = 0;
  std::vector<double> x_, y_;
  // Indexed [i][j] from 1, with slot 0 unused. It is a copy, so Build() can limit the values
  // without changing the dataset.
  std::vector<std::vector<double>> z_;
  std::vector<double> bounds_;
  int32_t g_ = 1;
  // Entries 0 to g_ - 1 are the band colours; after them come the outside colour at g_, the fill
  // colour at g_ + 1 and the outside colour again at g_ + 2. Thus g_ + 1 + flag picks fill or
  // outside.
  uint32_t colours_[G_SURFACE_COLORS] = {};
  double zb_ = 0;
  std::vector<Cell> cells_;
  std::vector<BandPoint> work_;
  HANDL gc_ = 0;
};

// Takes the nodes from the stored matrix or, failing that, from the interpolator, which must
// already hold a computed grid. Returns false when there are no nodes or the interpolator doesn't
// deliver the expected counts.
bool SurfaceBuilder::Grid() {
  if (ds_.matrixOnly()) {
    nx_ = ds_.nx, ny_ = ds_.ny;
    if (nx_ < 1 || ny_ < 1) return false;
    x_ = ds_.xv, y_ = ds_.yv, z_ = ds_.zm;
    return true;
  }
  HINTERPOL ip = ds_.interp;
  nx_ = I_GetNXi(ip), ny_ = I_GetNYi(ip);
  if (nx_ < 1 || ny_ < 1) return false;
  x_.assign(size_t(nx_) + 1, 0);
  y_.assign(size_t(ny_) + 1, 0);
  z_.assign(size_t(nx_) + 1, std::vector<double>(size_t(ny_) + 1, 0));
  // One pointer per matrix row for the interpolator to fill; entry 0 stays null because rows count
  // from 1.
  std::vector<double*> rows(size_t(nx_) + 1, nullptr);
  for (int32_t i = 1; i <= nx_; ++i) rows[size_t(i)] = z_[size_t(i)].data();
  if (I_GetXiValues(ip, x_.data()) != nx_ || I_GetYiValues(ip, y_.data()) != ny_ || I_GetZMatrix(ip, rows.data()) <= 0)
    return false;
  return true;
}

// Builds a bar or spike between the base zb_ and z, whichever is higher: with base 5, z = 2 gives
// a bar from 2 to 5. s and f (each 1 or -1) choose the y and x sides that face the viewer.
// c.colour must be set before the call because the side piece copies it.
void SurfaceBuilder::Bar(Cell& c, double x, double y, double z, double dx, double dy, int s, int f, bool flip,
                         bool spike) {
  const double cz = std::clamp(z, zlo_, zhi_);
  double T = std::max(cz, zb_), U = std::min(cz, zb_);
  // With the height axis reversed, the face joined to the front one is at the lower value, so the
  // ends change places.
  if (flip) std::swap(T, U);
  if (spike) {
    const double p[6] = {x, U, y, x, T, y};
    c.pts = Project(p, 2);
    return;
  }
  const double xf = x + f * dx, xb = x - f * dx, ys = y + s * dy;
  // Outline of the front and the top face as one hexagon. Draw() relies on this order: points 2
  // and 5 are the ends of the edge both faces share.
  const double p[18] = {xf, U, y - dy, xf, U, y + dy, xf, T, y + dy, xb, T, y + dy, xb, T, y - dy, xf, T, y - dy};
  c.pts = Project(p, 6);
  const double q[12] = {x + dx, U, ys, x - dx, U, ys, x - dx, T, ys, x + dx, T, ys};
  Poly side;
  side.pts = Project(q, 4);
  side.colour = c.colour;
  c.extra.push_back(std::move(side));
}

// Fills c from the four corners, listed around the cell so that the outline doesn't cross itself.
// Returning early leaves c.pts empty, and the cell is not drawn.
void SurfaceBuilder::SurfaceCell(Cell& c, int32_t i, int32_t j, int32_t i2, int32_t j2) {
  const SURFACECONFIG& sc = ds_.surface;
  const double x[4] = {x_[size_t(i)], x_[size_t(i2)], x_[size_t(i2)], x_[size_t(i)]};
  const double y[4] = {y_[size_t(j)], y_[size_t(j)], y_[size_t(j2)], y_[size_t(j2)]};
  double z[4] = {z_[size_t(i)][size_t(j)], z_[size_t(i2)][size_t(j)], z_[size_t(i2)][size_t(j2)],
                 z_[size_t(i)][size_t(j2)]};
  // A hole in the grid leaves its cells out, as cells outside the hull.
  for (double v : z)
    if (!std::isfinite(v)) return;
  // One corner outside the hull is enough to make the whole cell an outside cell.
  const bool in = Inside(i, j) && Inside(i2, j) && Inside(i2, j2) && Inside(i, j2);
  c.flag = in ? 0 : 1;
  auto quad = [&] {
    const double p[12] = {x[0], z[0], y[0], x[1], z[1], y[1], x[2], z[2], y[2], x[3], z[3], y[3]};
    return Project(p, 4);
  };
  if (!in && sc.outsideMode == 0) return;
  if (!in && sc.outsideMode == 2) {
    c.colour = g_ + 2;
    c.pts = quad();
    return;
  }
  if (sc.displayType != 2) {
    c.colour = g_ + 1 + c.flag;
    c.pts = quad();
    return;
  }
  // Coloured by z: the cell split along the band bounds like a contour cell.
  // (SplitBandCell moves corners off the bounds first.)
  std::vector<Poly> pieces;
  int32_t single = -1;
  const bool split = SplitBandCell(bounds_, x, y, z, work_, [&](int32_t band, const BandPoint* p, size_t n) {
    single = band;
    std::vector<double> p3(n * 3);
    for (size_t k = 0; k < n; ++k) p3[3 * k] = p[k].x, p3[3 * k + 1] = p[k].z, p3[3 * k + 2] = p[k].y;
    Poly piece;
    piece.pts = Project(p3.data(), int32_t(n));
    piece.colour = band;
    pieces.push_back(std::move(piece));
  });
  // Projected only after the split, because quad() reads z by reference and so picks up corners
  // that SplitBandCell has moved. The outline then matches the pieces.
  c.pts = quad();
  if (!split) {
    c.colour = single;
    return;
  }
  c.colour = 0;
  // Of a split saddle's two pieces the second comes first, as they were added.
  c.extra = std::move(pieces);
}

// Display types 0 to 2 give surface cells, 3 spikes, 4 and 5 bars at the nodes, 6 and 7 bars at
// the data points; 2, 5 and 7 are coloured by band. Returns false when nothing can be drawn.
bool SurfaceBuilder::Build(int32_t order) {
  const SURFACECONFIG& sc = ds_.surface;
  const int32_t type = sc.displayType;
  // The dataset's level table sorted by value (the header stays first).
  ISOCONFIG& iso = *ds_.iso;
  const int32_t n = std::clamp(iso.n, 0, ISO_MAX_LEVELS);
  // Sorts the dataset's own table in place, so the new order outlasts the plot, even if the type
  // is then refused. The bounds below need ascending values.
  std::stable_sort(iso.levels, iso.levels + n, [](const ISOLEVEL& a, const ISOLEVEL& b) { return a.value < b.value; });
  if (type < 0 || type > 7) return false;  // no such display type: nothing to draw
  if ((type == 6 || type == 7) && ds_.matrixOnly()) return false;
  // Bounds: the header, the levels strictly inside (zlo, zhi), zhi, 1e99.
  bounds_.assign(1, iso.header.value);
  colours_[0] = iso.header.fillColor;
  // The size limit keeps g_ at G_SURFACE_COLORS - 3 or less, so that index g_ + 2 still fits in
  // colours_. Levels beyond it are dropped.
  for (int32_t k = 0; k < n; ++k)
    if (iso.levels[k].value > zlo_ && iso.levels[k].value < zhi_ && bounds_.size() < size_t(G_SURFACE_COLORS) - 3) {
      colours_[bounds_.size()] = iso.levels[k].fillColor;
      bounds_.push_back(iso.levels[k].value);
    }
  g_ = int32_t(bounds_.size());
  bounds_.push_back(zhi_);
  bounds_.push_back(1e99);
  colours_[g_] = sc.outsideColor;
  colours_[g_ + 1] = sc.fillColor;
  colours_[g_ + 2] = sc.outsideColor;
  zb_ = std::clamp(sc.outsideZ, zlo_, zhi_);

  if (type <= 5) {
    for (int32_t i = 1; i <= nx_; ++i)
      for (int32_t j = 1; j <= ny_; ++j) {
        double& v = z_[size_t(i)][size_t(j)];
        // NaN fails both comparisons and stays a hole, while infinite values are drawn at the
        // limits. In outside mode 2 the outside nodes are flattened to the base height, NaN
        // included.
        if (Inside(i, j) || sc.outsideMode != 2) {
          if (v > zhi_) v = zhi_ + 1e-38;
          else if (v < zlo_) v = zlo_ - 1e-38;
        } else {
          v = zb_;
        }
      }
  }
  order = std::clamp(order, 0, 7);
  if (type >= 3 && type <= 5) {
    double A[3], B[3];
    g3d_transform(view_, A, B);
    const bool flip = A[1] > B[1];
    // Half the smallest non-zero gap, so that bars at the closest nodes just touch: positions 0,
    // 1, 3 give 0.5. A single node gives 0.
    auto halfStep = [](const std::vector<double>& v, int32_t m) {
      double best = 0;
      for (int32_t k = 1; k < m; ++k) {
        const double d = std::fabs(v[size_t(k) + 1] - v[size_t(k)]);
        if (d > 0 && (best == 0 || d < best)) best = d;
      }
      return best / 2;
    };
    const double dx = halfStep(x_, nx_), dy = halfStep(y_, ny_);
    // Must agree with the loop directions below: f is 1 exactly when i runs upward and s is 1
    // exactly when j does, because the side drawn last is the one nearest the viewer.
    static const int sides[8][2] = {{-1, 1}, {-1, 1}, {-1, -1}, {-1, -1}, {1, -1}, {1, -1}, {1, 1}, {1, 1}};
    const int s = sides[order][0], f = sides[order][1];
    cells_.reserve(size_t(nx_) * size_t(ny_));
    auto node = [&](int32_t i, int32_t j) {
      Cell c;
      c.i = i, c.j = j;
      const double z = z_[size_t(i)][size_t(j)];
      const bool in = Inside(i, j);
      c.flag = in ? 0 : 1;
      // Holes and hidden nodes still get an entry, with no points, so cells_ has one per node.
      if (!std::isfinite(z) || (!in && sc.outsideMode == 0)) {
        cells_.push_back(std::move(c));
        return;
      }
      if (!in && sc.outsideMode == 2) c.colour = g_ + 2;
      else if (type == 5) c.colour = BandOf(z);
      else c.colour = g_ + 1 + c.flag;
      Bar(c, x_[size_t(i)], y_[size_t(j)], z, dx, dy, s, f, flip, type == 3);
      cells_.push_back(std::move(c));
    };
    const bool iOuter = order == 0 || order == 3 || order == 4 || order == 7;
    const bool iUp = order == 0 || order == 1 || order == 6 || order == 7;
    const bool jUp = order >= 4;
    auto loop = [&](bool up, int32_t m, auto&& fn) {
      if (up)
        for (int32_t k = 1; k <= m; ++k) fn(k);
      else
        for (int32_t k = m; k >= 1; --k) fn(k);
    };
    if (iOuter)
      loop(iUp, nx_, [&](int32_t i) { loop(jUp, ny_, [&](int32_t j) { node(i, j); }); });
    else
      loop(jUp, ny_, [&](int32_t j) { loop(iUp, nx_, [&](int32_t i) { node(i, j); }); });
    return true;
  }
  if (type <= 2) {
    // A surface cell needs two nodes in each direction.
    if (nx_ < 2 || ny_ < 2) return false;
    cells_.reserve(size_t(nx_ - 1) * size_t(ny_ - 1));
    const bool iOuter = order == 0 || order == 3 || order == 4 || order == 7;
    const bool iUp = order == 0 || order == 1 || order == 6 || order == 7;
    const bool jUp = order >= 4;
    // The second corner lies one step further in the loop's direction. With nx_ = 4, i runs 1 to 3
    // with partners 2 to 4, or 4 to 2 with partners 3 to 1; both cover the same three columns.
    const int32_t di = iUp ? 1 : -1, dj = jUp ? 1 : -1;
    auto cell = [&](int32_t i, int32_t j) {
      Cell c;
      c.i = i, c.j = j;
      SurfaceCell(c, i, j, i + di, j + dj);
      cells_.push_back(std::move(c));
    };
    // The loops run over the first corner of each cell: 1..n-1 upward,
    // n..2 downward.
    auto loop = [&](bool up, int32_t m, auto&& fn) {
      if (up)
        for (int32_t k = 1; k <= m - 1; ++k) fn(k);
      else
        for (int32_t k = m; k >= 2; --k) fn(k);
    };
    if (iOuter)
      loop(iUp, nx_, [&](int32_t i) { loop(jUp, ny_, [&](int32_t j) { cell(i, j); }); });
    else
      loop(jUp, ny_, [&](int32_t j) { loop(iUp, nx_, [&](int32_t i) { cell(i, j); }); });
    return true;
  }
  // Bars at the data points, farthest from the viewer first.
  HINTERPOL ip = ds_.interp;
  const int32_t np = I_GetNumberOfDataPoints(ip);
  if (np < 1) return false;
  std::vector<double> px(size_t(np) + 1), py(size_t(np) + 1), pz(size_t(np) + 1);
  I_GetDataPoints(ip, px.data(), py.data(), pz.data());
  G3D_VIEWPARAM vp{};
  g3d_set_param(view_, &vp);
  double A[3], B[3];
  g3d_transform(view_, A, B);
  const bool flip = A[1] > B[1];
  const double w = sc.barWidth;
  // The bar width is a percentage of the box: with width 3 and an extent of 100, dx is 1.5 to each
  // side, 3 in full.
  const double dx = (B[0] - A[0]) * w * 0.005, dy = (B[2] - A[2]) * w * 0.005;
  static const int sides[8][2] = {{-1, 1}, {-1, 1}, {-1, -1}, {-1, -1}, {1, -1}, {1, -1}, {1, 1}, {1, 1}};
  const int s = sides[order][0], f = sides[order][1];
  // Distances on the page measured from a point far out in the viewing
  // direction: the nearest bar comes last.
  HANDL gc = gc_;
  const double a = vp.rotation * 0.01745329252;
  const double fx = 1000 * std::cos(-a), fy = 1000 * std::sin(-a);
  std::vector<double> dist(size_t(np) + 1, 0);
  for (int32_t i = 1; i <= np; ++i) {
    // Without a context the distances are taken in data units, which can give another order than
    // page positions.
    const double X = gc ? G_GetPosX(gc, px[size_t(i)]) : px[size_t(i)];
    const double Y = gc ? G_GetPosY(gc, py[size_t(i)]) : py[size_t(i)];
    dist[size_t(i)] = std::hypot(X - fx, Y - fy);
  }
  std::vector<int32_t> idx(static_cast<size_t>(np));
  std::iota(idx.begin(), idx.end(), 1);
  // Farthest first; points at equal distance keep their data order.
  std::stable_sort(idx.begin(), idx.end(), [&](int32_t p, int32_t q) { return dist[size_t(p)] > dist[size_t(q)]; });
  cells_.reserve(size_t(np));
  for (int32_t i : idx) {
    Cell c;
    c.i = i;
    const double z = pz[size_t(i)];
    if (std::isfinite(z)) {
      c.colour = type == 6 ? g_ + 1 : BandOf(z);
      Bar(c, px[size_t(i)], py[size_t(i)], z, dx, dy, s, f, flip, false);
    }
    cells_.push_back(std::move(c));
  }
  return true;
}

void SurfaceBuilder::Draw(HANDL gc) {
  const SURFACECONFIG& sc = ds_.surface;
  const int32_t type = sc.displayType;
  G_LINESTYLE grid = sc.gridLine;
  if (type <= 2) {
    // The cell record of the graphics library over the built cells.
    std::vector<G_SURFACECELL> rec(cells_.size());
    // Sized once, before any address is taken, because the records link to each other by pointer.
    // They also point into the cells' own points, so cells_ must stay unchanged until the library
    // call returns.
    std::vector<std::vector<G_SURFACECELL>> chains(cells_.size());
    size_t used = 0;
    for (Cell& c : cells_) {
      if (c.pts.empty()) continue;
      G_SURFACECELL& r = rec[used];
      r = G_SURFACECELL{c.pts.data(), int32_t(c.pts.size()), c.flag, c.colour, nullptr};
      auto& chain = chains[used];
      chain.resize(c.extra.size());
      for (size_t k = 0; k < chain.size(); ++k)
        chain[k] = G_SURFACECELL{c.extra[k].pts.data(), int32_t(c.extra[k].pts.size()), c.extra[k].flag,
                                 c.extra[k].colour, k + 1 < chain.size() ? &chain[k + 1] : nullptr};
      r.next = chain.empty() ? nullptr : &chain[0];
      ++used;
    }
    if (!used) return;
    auto p = std::make_unique<G_SURFACEPARAM>();
    *p = G_SURFACEPARAM{};
    p->cells = rec.data();
    p->count = int32_t(used);
    p->lines[0] = sc.gridLine;
    p->lines[1] = sc.outsideLine;
    std::copy(colours_, colours_ + G_SURFACE_COLORS, p->colors);
    p->outlineMode = sc.surfaceOptions;
    if (type == 0) {
      G_SetLineIndirect(gc, &grid);
      G_Fishnet(gc, p.get());
    } else {
      G_Surface(gc, p.get());
    }
    return;
  }
  G_SetLineIndirect(gc, &grid);
  if (type == 3) {
    for (const Cell& c : cells_)
      if (c.pts.size() >= 2) {
        G_MoveTo(gc, c.pts[0].x, c.pts[0].y);
        G_LineTo(gc, c.pts[1].x, c.pts[1].y);
      }
    return;
  }
  GdiDC* dc = G_GetWindowsHDC(gc);
  if (!dc) return;
  std::vector<GdiPoint> q;
  auto logical = [&](const std::vector<G_DPOINT>& pts) {
    q.resize(pts.size());
    for (size_t k = 0; k < pts.size(); ++k) G_WCtoLC(gc, pts[k].x, pts[k].y, &q[k]);
  };
  for (size_t n = 0; n < cells_.size(); ++n) {
    const Cell& c = cells_[n];
    if (c.pts.empty()) continue;
    // Escape stops the drawing and leaves what is already painted. It is polled at every fiftieth
    // index, unless that cell is empty.
    if (n % 50 == 0 && gdi_escape_down()) return;
    const uint32_t col = colours_[std::clamp(c.colour, 0, G_SURFACE_COLORS - 1)];
    logical(c.pts);
    G_SetSolidBrush(gc, col);
    dc->Polygon(q.data(), int(q.size()));
    if (q.size() >= 6) {
      // The ridge between the front and the top face.
      dc->MoveTo(q[2].x, q[2].y);
      dc->LineTo(q[5].x, q[5].y);
    }
    for (const Poly& side : c.extra) {
      logical(side.pts);
      // The side face takes the cell's colour at 80 percent per channel, so 200 becomes 160, which
      // sets it off from the front and top.
      const uint32_t r = uint32_t((col & 0xFF) * 0.8), g = uint32_t(((col >> 8) & 0xFF) * 0.8),
                     b = uint32_t(((col >> 16) & 0xFF) * 0.8);
      G_SetSolidBrush(gc, r | (g << 8) | (b << 16));
      dc->Polygon(q.data(), int(q.size()));
    }
  }
}

}  // namespace

// Builds the cells without drawing them and returns an empty list if either step fails. Unlike
// Plot3D it does not check the interpolator, so the caller must have it ready.
std::vector<Xyz3DCell> XyzBuild3DCells(CXYZDataSet& ds, G3DVIEW* view, double zlo, double zhi, int32_t order,
                                       HANDL gc) {
  SurfaceBuilder b(ds, view, zlo, zhi);
  b.SetContext(gc);
  if (!b.Grid() || !b.Build(order)) return {};
  return std::move(b.cells());
}

// Returns 1 in every case, also when there was nothing to draw, so the result says nothing about
// success.
int CXYZDataSet::Plot3D(HANDL gc, void* view, double zlo, double zhi, int32_t order, int32_t) {
  if (!view) return 1;
  if (!matrixOnly() && (!interp || !I_IsReady(interp) || !usableContour())) return 1;
  SurfaceBuilder b(*this, static_cast<G3DVIEW*>(view), zlo, zhi);
  b.SetContext(gc);
  if (b.Grid() && b.Build(order)) b.Draw(gc);
  return 1;
}
