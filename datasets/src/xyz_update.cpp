// The XYZ update: gridding through the interpolator, a new contour set with
// its configuration and initial labels, and the hull application with the
// inside matrix.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "xlib/x_reason.h"
#include "xlib/x_text.h"
#include "xyz_dataset.h"

namespace {

// Whether the points lie on one straight line, measured as the interpolator
// measures its hull: in coordinates normalised to the unit square, where a
// hull thinner than 1e-10 counts as no surface.
bool PointsOnOneLine(HINTERPOL h) {
  const int32_t n = I_GetNumberOfDataPoints(h);
  if (n < 2) return n >= 0;
  const double x0 = I_GetXMin(h), dx = I_GetXMax(h) - x0, y0 = I_GetYMin(h), dy = I_GetYMax(h) - y0;
  if (!(dx > 0) || !(dy > 0)) return true;
  std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1);
  for (int32_t i = 1; i <= n; ++i) {
    double z;
    I_GetSingleDataPoint(h, i, &x[size_t(i)], &y[size_t(i)], &z);
    x[size_t(i)] = (x[size_t(i)] - x0) / dx;
    y[size_t(i)] = (y[size_t(i)] - y0) / dy;
  }
  int32_t far = 1;
  double best = 0;
  for (int32_t i = 2; i <= n; ++i) {
    const double d = std::hypot(x[size_t(i)] - x[1], y[size_t(i)] - y[1]);
    if (d > best) best = d, far = i;
  }
  for (int32_t i = 2; i <= n; ++i) {
    const double cross = (x[size_t(far)] - x[1]) * (y[size_t(i)] - y[1]) - (y[size_t(far)] - y[1]) * (x[size_t(i)] - x[1]);
    if (std::fabs(cross) > 2e-10) return false;
  }
  return true;
}

}  // namespace

int CXYZDataSet::Update(HANDL gc, int rebuild) {
  if (!rebuild) {
    // Re-applying needs the contour set of an earlier rebuild.
    CContour* cs = usableContour();
    if (!cs) return 0;
    cs->ApplyIsoConfig(gc, *iso);
    ApplyHull();
    return 1;
  }
  double x0, x1, y0, y1;
  if (matrixOnly()) {
    if (nx < 2 || ny < 2) return 0;
    x0 = xv[1], x1 = xv[size_t(nx)], y0 = yv[1], y1 = yv[size_t(ny)];
  } else {
    const INTERPOLCONFIG& c = interpol;
    const bool axis = c.gridSelector != 0;
    const int32_t gx = axis ? c.axisColumns : c.columns, gy = axis ? c.axisRows : c.rows;
    x0 = axis ? c.axisXmin : c.xmin;
    x1 = axis ? c.axisXmax : c.xmax;
    y0 = axis ? c.axisYmin : c.ymin;
    y1 = axis ? c.axisYmax : c.ymax;
    const int32_t n = I_GetNumberOfDataPoints(interp);
    I_SetInterpolationType(interp, uint16_t(c.type));
    I_SetSmoothfactor(interp, uint16_t(c.smoothing ? c.smoothFactor : 0));
    if (I_SetGridMinMax(interp, gx, x0, x1, gy, y0, y1) != 1) return 0;
    lmdata::SetProgressCancelDisabled(0);
    const bool large = n >= 4000 || (n > 500 && c.type == 2);
    SetProgressProc(large ? lmdata::ProgressCallback : nullptr);
    const int r = I_Update(interp);
    // The interpolator refuses points on one line already when it builds
    // the hull (0, not -1): both mean the data span no surface.
    if (r == -1 || (r == 0 && PointsOnOneLine(interp))) {
      x_log_error("XYZ-Dataset: %s", lmdata::LoadResString(11119));
      return 0;
    }
    // A fault inside the method (caught there) or too little memory is no
    // property of the data: say so, while a cancel stays quiet.
    if (r == I_NO_MEMORY) x_log_error(x_said("XYZ-Dataset: the interpolation stopped: not enough memory"));
    if (r == I_FAULT)
      x_log_error(x_said("XYZ-Dataset: the interpolation stopped at a fault (not enough memory, or results beyond "
                  "the number range)"));
    if (r != 1) return 0;
    builtInterpol = c;
  }

  contourValid_ = 0;
  contour_.reset();
  try {
    contour_ = std::make_unique<CContour>();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  int ok;
  if (matrixOnly()) {
    std::vector<const double*> rows(size_t(nx) + 1, nullptr);
    for (int32_t i = 1; i <= nx; ++i) rows[size_t(i)] = zm[size_t(i)].data();
    ok = contour_->InitFromArrays(x0, x1, y0, y1, xv.data(), yv.data(), rows.data(), nx, ny);
  } else {
    ok = contour_->InitFromInterpolator(interp);
  }
  if (!ok) return 0;
  // Labels on the grid the contour set holds (the interpolator's nodes for
  // scattered data).
  contour_->ApplyIsoConfig(gc, *iso);
  contour_->InsertDefaultLabels(gc);
  contourValid_ = 1;
  ApplyHull();
  return 1;
}

void CXYZDataSet::GridRectangleHull() {
  const double x0 = contour_->xmin(), x1 = contour_->xmax();
  const double y0 = contour_->ymin(), y1 = contour_->ymax();
  const double hx[6] = {0, x0, x1, x1, x0, x0}, hy[6] = {0, y0, y0, y1, y1, y0};
  const double hz[6] = {0, 0, 0, 0, 0, 0};
  const int32_t codes[6] = {0, 'm', 'm', 'm', 'm', 'm'};
  contour_->SetHull(codes, hx, hy, hz, 5, hullConfig);
}

void CXYZDataSet::NorthLineHull() {
  lmdata::NORTHLINE nl;
  nl.n = I_GetNumberOfDataPoints(interp);
  if (nl.n < 1) return;
  nl.x.assign(size_t(nl.n) + 1, 0);
  nl.y.assign(size_t(nl.n) + 1, 0);
  nl.z.assign(size_t(nl.n) + 1, 0);
  I_GetDataPoints(interp, nl.x.data(), nl.y.data(), nl.z.data());
  nl.codes = codes;
  nl.codes.resize(size_t(nl.n) + 1, '0');
  nl.nh = I_GetNumberOfConvexHullIndexes(interp);
  if (nl.nh < 2) return;
  nl.hull.assign(size_t(nl.nh) + 1, 0);
  I_GetHullIndexes(interp, nl.hull.data());
  nl.marks.assign(size_t(nl.n) + 1, 0);
  if (!lmdata::NorthLine(&nl)) {
    // The smooth form is missing: the spline types fall back for good.
    if (hullConfig.hullType == 2) hullConfig.hullType = 1;
    if (hullConfig.hullType == 4) hullConfig.hullType = 3;
  }
  // Corrections of the codes stay with the dataset.
  std::copy(nl.codes.begin(), nl.codes.begin() + std::min(nl.codes.size(), codes.size()),
            codes.begin());
  std::vector<int32_t> c;
  std::vector<double> x, y, z;
  lmdata::NorthLineHullVertices(nl, hullConfig.hullType, &c, &x, &y, &z);
  contour_->SetHull(c.data(), x.data(), y.data(), z.data(), int32_t(c.size() - 1), hullConfig);
}

void CXYZDataSet::BuildInsideMatrix() {
  const bool scattered = !matrixOnly();
  insideRows = scattered ? I_GetNXi(interp) : nx;
  insideCols = scattered ? I_GetNYi(interp) : ny;
  inside.assign(size_t(std::max(insideRows, 0)) + 1,
                std::vector<int32_t>(size_t(std::max(insideCols, 0)) + 1, 1));
  const int type = hullConfig.hullType;
  const bool everywhere = scattered ? type == 0 : type != 5;
  if (everywhere || !contour_ || !contour_->hull()) return;
  const CHull& hull = *contour_->hull();
  for (int32_t i = 1; i <= insideRows; ++i)
    for (int32_t j = 1; j <= insideCols; ++j) {
      const double x = scattered ? I_GetXi(interp, i) : xv[size_t(i)];
      const double y = scattered ? I_GetYi(interp, j) : yv[size_t(j)];
      inside[size_t(i)][size_t(j)] = hull.Contains(G_DPOINT{x, y}) ? 1 : 0;
    }
}

void CXYZDataSet::ApplyHull() {
  if (hullConfig.hullType > 5 || hullConfig.hullType < 0) hullConfig.hullType = 0;
  if (!contour_) return;
  const int type = hullConfig.hullType;
  if (type == 0 || (type <= 4 && matrixOnly())) {
    GridRectangleHull();
  } else if (type <= 4) {
    NorthLineHull();
  } else if (uhN > 2) {
    contour_->SetHull(uhCodes.data(), uhx.data(), uhy.data(), uhz.data(), uhN, hullConfig);
  }
  BuildInsideMatrix();
}
