// XYZ datasets: creation, factory records, ranges, matrix access, single z
// values, the user hull, isolines, hit tests and the XYZ_ exports.
#include "xyz_dataset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "handles/handl.h"
#include "xlib/x_mem.h"

namespace {

// Shared by the scatter, hull and isoline defaults. The braces zero the whole struct first, so the
// fields not set below are zero rather than indeterminate.
G_TEXTSTYLE DefaultFont() {
  G_TEXTSTYLE f{};
  f.height = -37;
  f.weight = 400;
  f.outPrecision = 3;
  f.clipPrecision = 2;
  f.quality = 1;
  f.pitchAndFamily = 0x22;
  std::strcpy(f.faceName, "Arial");
  return f;
}

// The three default scatter markers differ in shape alone; size, colours and line width come from
// here.
G_MARKERSTYLE Marker(int32_t shape) {
  G_MARKERSTYLE m{};
  m.shape = shape;
  m.size = 0.25;
  m.lineColor = 0;
  m.fillColor = 255;
  m.lineWidth = 1;
  return m;
}

}  // namespace

// The struct is reset as a whole before the fields are set, so nothing the caller had in it
// survives. The surface, interpolation and hull defaults work the same way.
void XYZ_DefaultSCATTERCONFIG(SCATTERCONFIG* c) {
  *c = SCATTERCONFIG{};
  c->labelFont = DefaultFont();
  c->labelFormat = 1;
  c->minMarker = Marker(0);
  c->maxMarker = Marker(2);
  c->pointMarker = Marker(3);
  c->bubbleMin = 20;
  c->bubbleMax = 100;
  c->bubbleFlags = 6;
}

void XYZ_DefaultSURFACECONFIG(SURFACECONFIG* c) {
  *c = SURFACECONFIG{};
  c->displayType = 1;
  c->outsideMode = 2;
  c->gridLine = G_LINESTYLE{0, 2, 0};
  c->outsideLine = G_LINESTYLE{0, 2, 0};
  c->fillColor = 0xFFFFFF;
  c->outsideColor = 0x7F7F7F;
  c->barWidth = 2.0;
}

// Grid size and range are held twice, as plain and as axis values. XYZ_GetMatrixRange picks one
// pair by gridSelector; both start as -10 to 10, so a new dataset reports the same range either
// way.
void XYZ_DefaultINTERPOLCONFIG(INTERPOLCONFIG* c) {
  *c = INTERPOLCONFIG{};
  c->smoothFactor = 1;
  c->type = 3;
  c->spare = 20;
  c->columns = c->rows = 40;
  c->xmin = c->ymin = -10;
  c->xmax = c->ymax = 10;
  c->axisColumns = c->axisRows = 40;
  c->axisXmin = c->axisYmin = -10;
  c->axisXmax = c->axisYmax = 10;
}

void XYZ_DefaultHULLCONFIG(HULLCONFIG* c) {
  *c = HULLCONFIG{};
  c->hullLine = G_LINESTYLE{0, 4, 0};
  c->labelDistance = 0.3;
  c->labelLine = G_LINESTYLE{0, 1, 0};
  c->labelFont = DefaultFont();
  c->labelDigits = 1;
  c->hullType = 1;
  c->horizontalLabels = 1;
  c->labelsOn = 1;
}

// Clears the caller's struct in place, padding included. Level fields not set in the loop below
// therefore stay zero.
void XYZ_DefaultISOCONFIG(ISOCONFIG* c) {
  std::memset(c, 0, sizeof *c);
  c->header.value = -1e99;
  c->header.line = G_LINESTYLE{0, 2, 0};
  c->header.fillColor = 0xFFFFFF;
  // The table's unused records hold the default level.
  for (ISOLEVEL& l : c->levels) {
    l.line = G_LINESTYLE{0, 2, 0};
    l.fillColor = 255;
  }
  c->labelFont = DefaultFont();
  c->labelFormat = 1;
  c->labelOrientation = 8;
  c->showIsolines = 1;
}

// ---- the object ------------------------------------------------------------------------

CXYZDataSet::CXYZDataSet() : iso(std::make_unique<ISOCONFIG>()) {
  // iso is already allocated by the initializer list, so its defaults can be filled in here along
  // with those of the member structs.
  XYZ_DefaultSCATTERCONFIG(&scatter);
  XYZ_DefaultSURFACECONFIG(&surface);
  XYZ_DefaultINTERPOLCONFIG(&interpol);
  XYZ_DefaultHULLCONFIG(&hullConfig);
  XYZ_DefaultISOCONFIG(iso.get());
}

CXYZDataSet::~CXYZDataSet() {
  // Members are destroyed after this body has run, so without the explicit reset the contour would
  // outlive the interpolation object destroyed on the next line.
  contour_.reset();
  if (interp) I_Destroy(interp);
}

// Keeps the positions of the extremes, not their values. The comparisons are strict, so the first
// of equal values wins: with row 1 holding 3, 1 and row 2 holding 1, 5 the minimum is (1, 2) and
// the maximum (2, 2). Needs at least one row and column, and must run again whenever zm changes.
void CXYZDataSet::FindExtremes() {
  zminI = zminJ = zmaxI = zmaxJ = 1;
  for (int32_t i = 1; i <= nx; ++i)
    for (int32_t j = 1; j <= ny; ++j) {
      const double v = zm[size_t(i)][size_t(j)];
      if (v < zm[size_t(zminI)][size_t(zminJ)]) zminI = i, zminJ = j;
      if (v > zm[size_t(zmaxI)][size_t(zmaxJ)]) zmaxI = i, zmaxJ = j;
    }
}

// A matrix answers from the two ends of its grid vector without a search; a dataset made from
// points asks its interpolation object. The last parameter is not used.
int CXYZDataSet::GetXRange(double* min, double* max, int) {
  if (matrixOnly()) {
    *min = xv[1], *max = xv[size_t(nx)];
  } else {
    *min = I_GetXMin(interp), *max = I_GetXMax(interp);
  }
  return 1;
}
int CXYZDataSet::GetYRange(double* min, double* max, int) {
  if (matrixOnly()) {
    *min = yv[1], *max = yv[size_t(ny)];
  } else {
    *min = I_GetYMin(interp), *max = I_GetYMax(interp);
  }
  return 1;
}
// For a matrix this looks up the positions left by FindExtremes, so it costs no scan but relies on
// that call having been made.
int CXYZDataSet::GetZRange(double* min, double* max, int) {
  if (matrixOnly()) {
    *min = zm[size_t(zminI)][size_t(zminJ)], *max = zm[size_t(zmaxI)][size_t(zmaxJ)];
  } else {
    *min = I_GetZMin(interp), *max = I_GetZMax(interp);
  }
  return 1;
}

namespace {
// The cell of a grid vector holding v (ascending or descending); outside
// the grid the edge cell.
int32_t Cell(const std::vector<double>& g, int32_t n, double v) {
  // Grids are 1-based, and cell i spans g[i] to g[i + 1]. The test is written both ways round to
  // cover descending grids. A value on an inner grid line belongs to the lower cell: in 0, 1, 2
  // the value 1 gives cell 1.
  for (int32_t i = 1; i < n; ++i) {
    const double a = g[size_t(i)], b = g[size_t(i) + 1];
    if ((a <= v && v <= b) || (b <= v && v <= a)) return i;
  }
  // No cell holds v, so the nearer end is chosen by the grid's direction. For 10, 5, 0 a value of
  // -2 lies past the last node and gives cell 2, while 12 gives cell 1.
  const bool ascending = g[size_t(n)] >= g[1];
  const bool beyondLast = ascending ? v >= g[size_t(n)] : v <= g[size_t(n)];
  return beyondLast ? n - 1 : 1;
}
}  // namespace

// A matrix is read as flat triangles, two to a cell, with linear interpolation between the
// corners. Points outside the grid continue the plane of the edge cell instead of failing. When 0
// is returned for a matrix, *z has not been written.
int CXYZDataSet::SingleZ(double x, double y, double* z) const {
  if (!matrixOnly()) return interp ? I_GetSingleZValue(interp, x, y, z) : 0;
  // Cell needs two nodes in each direction to have a cell to return.
  if (nx < 2 || ny < 2) return 0;
  const int32_t f = Cell(xv, nx, x), h = Cell(yv, ny, y);
  const double x1 = xv[size_t(f)], x2 = xv[size_t(f) + 1], y1 = yv[size_t(h)], y2 = yv[size_t(h) + 1];
  const double z11 = zm[size_t(f)][size_t(h)], z22 = zm[size_t(f) + 1][size_t(h) + 1];
  // The diagonal (f, h)-(f + 1, h + 1) splits the cell; the point lies with
  // the corner (f, h + 1) when it is on that corner's side of the diagonal.
  const double d = (x1 - x) * (y2 - y) - (x2 - x) * (y1 - y);
  // This is the value d takes at the corner (f, h + 1), so a positive product means the same side,
  // whatever direction the axes run. In a unit cell the point (0.25, 0.75) has d = 0.5 and dc = 1
  // and takes that corner. On the diagonal d is 0 and the other corner is used, which gives the
  // same z there.
  const double dc = (x2 - x1) * (y2 - y1);
  double x3, y3, z3;
  if (d * dc > 0) {
    x3 = x1, y3 = y2, z3 = zm[size_t(f)][size_t(h) + 1];
  } else {
    x3 = x2, y3 = y1, z3 = zm[size_t(f) + 1][size_t(h)];
  }
  // The plane through the three corners.
  const double den = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
  // den equals dc or its negative, so it is zero when two neighbouring grid positions coincide and
  // the cell has no area.
  if (den == 0) return 0;
  // a and b are the weights of the diagonal's far corner and of the third corner. In a unit cell
  // with z11 = 0, z22 = 2 and z3 = 4, the point (0.25, 0.75) gives a = 0.25 and b = 0.5, so z =
  // 0.5 + 2 = 2.5.
  const double a = ((x - x1) * (y3 - y1) - (x3 - x1) * (y - y1)) / den;
  const double b = ((x2 - x1) * (y - y1) - (x - x1) * (y2 - y1)) / den;
  *z = z11 + a * (z22 - z11) + b * (z3 - z11);
  return 1;
}

// Replaces the user hull by copies of the list's points. The list's arrays are 1-based, as are the
// copies, whose element 0 is unused.
int CXYZDataSet::CreateUserHull(const XYZ_POINTLIST& list) {
  uhx.clear(), uhy.clear(), uhz.clear(), uhCodes.clear();
  uhN = 0;
  // An empty list, or one without its arrays, is the way to remove the hull and counts as success.
  if (list.n <= 0 || !list.x || !list.y || !list.codes) return 1;
  try {
    uhx.assign(size_t(list.n) + 1, 0);
    uhy.assign(size_t(list.n) + 1, 0);
    uhz.assign(size_t(list.n) + 1, 0);
    uhCodes.assign(size_t(list.n) + 1, 0);
  } catch (const std::bad_alloc&) {
    // Some of the vectors may have been sized before the failure; clearing all four leaves an
    // empty hull rather than vectors of different lengths.
    uhx.clear(), uhy.clear(), uhz.clear(), uhCodes.clear();
    return 0;
  }
  for (int32_t i = 1; i <= list.n; ++i) {
    uhx[size_t(i)] = list.x[i];
    uhy[size_t(i)] = list.y[i];
    uhCodes[size_t(i)] = list.codes[i];
    double z = 0;
    // The hull's z is taken from the dataset itself at that point, with 0 where SingleZ has no
    // value.
    uhz[size_t(i)] = SingleZ(list.x[i], list.y[i], &z) == 1 ? z : 0;
  }
  // Set last, so the count stays 0 until the arrays are filled.
  uhN = list.n;
  return 1;
}

// Level and line count from 1, and line runs through all isolines of the level, each clipped piece
// counting as a line of its own. The returned arrays are 0-based, come from x_malloc and belong to
// the caller. When 0 is returned, both pointers are null and the count is 0.
int CXYZDataSet::GetIsoline(int32_t level, int32_t line, double** x, double** y, int32_t* count) {
  *x = *y = nullptr;
  *count = 0;
  CContour* cs = usableContour();
  if (!cs || level < 1 || line < 1 || size_t(level) > cs->levels().size()) return 0;
  const CContourValue& lv = *cs->levels()[size_t(level) - 1];
  int32_t k = 0;
  for (auto& il : lv.isolines()) {
    // Done before pieces() is read, because the numbering below depends on how many pieces each
    // isoline has.
    il->ClipToHull(cs->hull());
    const CPolygon& P = *il->polygon();
    std::vector<G_DPOINT> pts;
    if (il->pieces().empty()) {
      // An isoline without pieces counts as one line and is returned with all its polygon points.
      if (++k != line) continue;
      for (int32_t i = 1; i <= P.count(); ++i) pts.push_back(P[i]);
    } else {
      if (line > k + int32_t(il->pieces().size())) {
        k += int32_t(il->pieces().size());
        continue;
      }
      const CLineIndex& piece = il->pieces()[size_t(line - k - 1)];
      // Marks the line as found, so that the check after this branch lets it through.
      k = line;
      // A piece's end points are stored apart from the polygon, whose points first to last, both
      // included, lie between them.
      pts.push_back(piece.start);
      for (int32_t i = piece.first; i <= piece.last; ++i) pts.push_back(P[i]);
      pts.push_back(piece.end);
    }
    if (k != line) continue;
    // At least one element is asked for, since an allocation of zero bytes may return null and
    // would then look like a lack of memory.
    auto* ax = static_cast<double*>(x_malloc(sizeof(double) * std::max<size_t>(pts.size(), 1)));
    auto* ay = static_cast<double*>(x_malloc(sizeof(double) * std::max<size_t>(pts.size(), 1)));
    if (!ax || !ay) {
      x_free(ax);
      x_free(ay);
      return 0;
    }
    for (size_t i = 0; i < pts.size(); ++i) ax[i] = pts[i].x, ay[i] = pts[i].y;
    *x = ax, *y = ay;
    *count = int32_t(pts.size());
    return 1;
  }
  return 0;
}

void CXYZDataSet::DrawHandle(GdiDC* dc, HANDL gc, GdiRect handle, int32_t flags) {
  if (CContour* cs = usableContour()) cs->DrawHandles(dc, gc, handle, flags);
}

// The contour is tried first, then the data points. Without a usable contour nothing is hit, not
// even a point.
int CXYZDataSet::IsClicked(HANDL, const double rect[4], int32_t) {
  CContour* cs = usableContour();
  if (!cs) return 0;
  if (cs->HitTest(rect)) return 1;
  // Points can be hit only while markers or one of the two kinds of labels are switched on.
  if (!scatter.scatterFlags && !scatter.zLabels && !scatter.indexLabels) return 0;
  auto inside = [&](double x, double y) {
    // rect holds y low, y high, x low, x high, in that order. A point exactly on the edge is not
    // inside.
    return rect[2] < x && x < rect[3] && rect[0] < y && y < rect[1];
  };
  if (matrixOnly()) {
    // A matrix has no data points of its own, so its grid nodes stand in for them.
    for (int32_t i = 1; i <= nx; ++i)
      for (int32_t j = 1; j <= ny; ++j)
        if (inside(xv[size_t(i)], yv[size_t(j)])) return 1;
    return 0;
  }
  const int32_t n = I_GetNumberOfDataPoints(interp);
  for (int32_t i = 1; i <= n; ++i) {
    double x, y, z;
    if (I_GetSingleDataPoint(interp, i, &x, &y, &z) && inside(x, y)) return 1;
  }
  return 0;
}

// ---- exports ------------------------------------------------------------------------------

CXYZDataSet* XYZ_Resolve(DATASETHANDLE h) {
  // The dynamic cast turns away handles of other kinds of dataset. The error is set here, so the
  // exports that resolve a handle need not report it themselves.
  auto* ds = dynamic_cast<CXYZDataSet*>(static_cast<CDataSet*>(handl_get(h, HANDL_DATASET)));
  if (!ds) DS_SetLastError(DS_ERR_BAD_ARG);
  return ds;
}

// Declares ds in the calling function and leaves that function with the given value if the handle
// does not resolve. It expands to several statements, so it must stand on its own in a block and
// not as the body of an if. The caller's semicolon ends it.
#define XYZ_OR(h, fail)          \
  CXYZDataSet* ds = XYZ_Resolve(h); \
  if (!ds) return fail

// The arrays are 1-based, so each needs n + 1 elements. They are not const because they are handed
// on to PreparePoints as they are.
DATASETHANDLE XYZ_Create(double* x, double* y, double* z, int32_t n, const int32_t* codes) {
  if (!x || !y || !z || n < 1) {
    DS_SetLastError(DS_ERR_BAD_ARG);
    return 0;
  }
  std::unique_ptr<CXYZDataSet> ds;
  try {
    ds = std::make_unique<CXYZDataSet>();
    ds->numbers.resize(size_t(n) + 1);
    ds->codes.resize(size_t(n) + 1);
  } catch (const std::bad_alloc&) {
    DS_SetLastError(DS_ERR_NO_MEMORY);
    return 0;
  }
  for (int32_t i = 1; i <= n; ++i) {
    // Numbers record each point's place in the caller's arrays before the points are prepared.
    // Without codes every point gets the character '0', not the value zero.
    ds->numbers[size_t(i)] = i;
    ds->codes[size_t(i)] = codes ? codes[i] : '0';
  }
  // m goes in as the number of points given and comes back as the number to use; the vectors and
  // the interpolation below follow m, not n.
  int32_t m = n;
  if (!lmdata::PreparePoints(x, y, z, ds->numbers.data(), ds->codes.data(), &m)) return 0;
  ds->numbers.resize(size_t(m) + 1);
  ds->codes.resize(size_t(m) + 1);
  ds->interp = I_Create(uint16_t(ds->interpol.type), m, x, y, z, nullptr);
  // ds still owns the dataset on this path, so returning destroys it. Ownership passes on at
  // DS_Attach.
  if (!ds->interp) return 0;
  I_SetSmoothfactor(ds->interp, 0);
  return DS_Attach(std::move(ds));
}

namespace {
// Serves both matrix exports: with xs and ys the grid positions are copied, otherwise they are
// spaced evenly over the given range. All input arrays are 1-based, so z needs nx * ny + 1
// elements.
DATASETHANDLE CreateMatrix(const double* xs, const double* ys, const double* z, int32_t nx,
                           int32_t ny, double x0, double y0, double x1, double y1) {
  if (!z || nx < 1 || ny < 1) {
    DS_SetLastError(DS_ERR_BAD_ARG);
    return 0;
  }
  std::unique_ptr<CXYZDataSet> ds;
  try {
    ds = std::make_unique<CXYZDataSet>();
    // From here on the range, z and data functions read the vectors below instead of interp, which
    // stays unset for a matrix.
    ds->setMatrixOnly();
    ds->nx = nx;
    ds->ny = ny;
    ds->xv.assign(size_t(nx) + 1, 0);
    ds->yv.assign(size_t(ny) + 1, 0);
    ds->zm.assign(size_t(nx) + 1, std::vector<double>(size_t(ny) + 1, 0));
  } catch (const std::bad_alloc&) {
    DS_SetLastError(DS_ERR_NO_MEMORY);
    return 0;
  }
  if (xs && ys) {
    for (int32_t i = 1; i <= nx; ++i) ds->xv[size_t(i)] = xs[i];
    for (int32_t j = 1; j <= ny; ++j) ds->yv[size_t(j)] = ys[j];
  } else {
    ds->xv[1] = x0;
    // Each position adds a step to the one before: 0 to 10 with nx = 5 gives 0, 2.5, 5, 7.5, 10.
    // The last one is a sum and may differ from x1 by rounding. With nx = 1 the loop does not run,
    // so there is no division by zero.
    for (int32_t i = 1; i < nx; ++i) ds->xv[size_t(i) + 1] = ds->xv[size_t(i)] + (x1 - x0) / (nx - 1);
    ds->yv[1] = y0;
    for (int32_t j = 1; j < ny; ++j) ds->yv[size_t(j) + 1] = ds->yv[size_t(j)] + (y1 - y0) / (ny - 1);
  }
  // z runs fastest along y. With ny = 3 the element i = 2, j = 1 is z[4], the first after the
  // three of i = 1.
  for (int32_t i = 1; i <= nx; ++i)
    for (int32_t j = 1; j <= ny; ++j) ds->zm[size_t(i)][size_t(j)] = z[j + ny * (i - 1)];
  // GetZRange depends on these positions, so they must be found before the handle is given out.
  ds->FindExtremes();
  return DS_Attach(std::move(ds));
}
}  // namespace

DATASETHANDLE XYZ_CreateMatrix(const double* z, int32_t nx, int32_t ny, double x0, double y0,
                               double x1, double y1) {
  return CreateMatrix(nullptr, nullptr, z, nx, ny, x0, y0, x1, y1);
}

DATASETHANDLE XYZ_CreateMatrixXYZ(const double* x, const double* y, const double* z, int32_t nx,
                                  int32_t ny) {
  // Checked here because CreateMatrix takes missing vectors as a request for even spacing, and the
  // zero range passed below would put every node at 0.
  if (!x || !y) {
    DS_SetLastError(DS_ERR_BAD_ARG);
    return 0;
  }
  return CreateMatrix(x, y, z, nx, ny, 0, 0, 0, 0);
}

void XYZ_Destroy(DATASETHANDLE h) {
  if (h) DS_Destroy(h);
}

int XYZ_GetXRange(DATASETHANDLE h, double* min, double* max) {
  XYZ_OR(h, 0);
  return ds->GetXRange(min, max, 0);
}
int XYZ_GetYRange(DATASETHANDLE h, double* min, double* max) {
  XYZ_OR(h, 0);
  return ds->GetYRange(min, max, 0);
}
int XYZ_GetZRange(DATASETHANDLE h, double* min, double* max) {
  XYZ_OR(h, 0);
  return ds->GetZRange(min, max, 0);
}

// Like the setters that follow for surface, interpolation and hull, this stores a copy and
// rebuilds nothing. A bad handle or a null pointer changes nothing.
void XYZ_SetSCATTERCONFIG(DATASETHANDLE h, const SCATTERCONFIG* c) {
  if (CXYZDataSet* ds = XYZ_Resolve(h); ds && c) ds->scatter = *c;
}
void XYZ_SetSURFACECONFIG(DATASETHANDLE h, const SURFACECONFIG* c) {
  if (CXYZDataSet* ds = XYZ_Resolve(h); ds && c) ds->surface = *c;
}
void XYZ_SetINTERPOLCONFIG(DATASETHANDLE h, const INTERPOLCONFIG* c) {
  if (CXYZDataSet* ds = XYZ_Resolve(h); ds && c) ds->interpol = *c;
}
void XYZ_SetHULLCONFIG(DATASETHANDLE h, const HULLCONFIG* c) {
  if (CXYZDataSet* ds = XYZ_Resolve(h); ds && c) ds->hullConfig = *c;
}
int XYZ_SetISOCONFIG(DATASETHANDLE h, const ISOCONFIG* c) {
  XYZ_OR(h, 0);
  if (!c) return 0;
  *ds->iso = *c;
  // The configuration has been stored by now, so a return of 0 from here means that there was no
  // contour to apply it to, not that it was lost.
  CContour* cs = ds->usableContour();
  if (!cs) return 0;
  cs->ApplyIsoConfig(0, *ds->iso);
  return 1;
}
int XYZ_SetHostSettings(DATASETHANDLE h, const void* bytes, uint32_t size) {
  XYZ_OR(h, 0);
  // A size of 0 is accepted with a null pointer and empties the stored settings.
  if (size > XYZ_HOST_SETTINGS_MAX || (size && !bytes)) return 0;
  const auto* b = static_cast<const uint8_t*>(bytes);
  ds->hostSettings.assign(b, b + size);
  return 1;
}
uint32_t XYZ_GetHostSettings(DATASETHANDLE h, void* bytes, uint32_t size) {
  XYZ_OR(h, 0);
  const uint32_t n = uint32_t(ds->hostSettings.size());
  // Copies no more than the buffer holds but returns the full size: with 100 bytes stored and room
  // for 40, 40 are copied and 100 is returned. A null buffer thus asks for the size.
  if (bytes && n) std::memcpy(bytes, ds->hostSettings.data(), std::min(n, size));
  return n;
}
void XYZ_GetSCATTERCONFIG(DATASETHANDLE h, SCATTERCONFIG* c) {
  if (CXYZDataSet* ds = XYZ_Resolve(h); ds && c) *c = ds->scatter;
}
void XYZ_GetSURFACECONFIG(DATASETHANDLE h, SURFACECONFIG* c) {
  if (CXYZDataSet* ds = XYZ_Resolve(h); ds && c) *c = ds->surface;
}
void XYZ_GetINTERPOLCONFIG(DATASETHANDLE h, INTERPOLCONFIG* c) {
  if (CXYZDataSet* ds = XYZ_Resolve(h); ds && c) *c = ds->interpol;
}
void XYZ_GetHULLCONFIG(DATASETHANDLE h, HULLCONFIG* c) {
  if (CXYZDataSet* ds = XYZ_Resolve(h); ds && c) *c = ds->hullConfig;
}
void XYZ_GetISOCONFIG(DATASETHANDLE h, ISOCONFIG* c) {
  if (CXYZDataSet* ds = XYZ_Resolve(h); ds && c) *c = *ds->iso;
}

int XYZ_Plot(DATASETHANDLE h, HANDL gc, int32_t flags) {
  XYZ_OR(h, 0);
  return ds->Plot(gc, flags, nullptr);
}

int XYZ_Plot3D(DATASETHANDLE h, HANDL gc, void* view, double zlo, double zhi, int32_t order,
               int32_t word) {
  XYZ_OR(h, 0);
  return ds->Plot3D(gc, view, zlo, zhi, order, word);
}

void XYZ_DrawHandle(DATASETHANDLE h, GdiDC* dc, HANDL gc, GdiRect handle, int32_t flags) {
  if (CXYZDataSet* ds = XYZ_Resolve(h)) ds->DrawHandle(dc, gc, handle, flags);
}

int XYZ_IsClicked(DATASETHANDLE h, HANDL gc, double ylo, double yhi, double xlo, double xhi,
                  int32_t flags) {
  XYZ_OR(h, 0);
  // The order must match what IsClicked expects, y before x.
  const double rect[4] = {ylo, yhi, xlo, xhi};
  return ds->IsClicked(gc, rect, flags);
}

// The handle chooses the direction: a nonzero one stores that dataset into a block, while zero
// loads the block into a new dataset and returns its handle through h.
int32_t XYZ_Serialize(DATASETHANDLE* h, void** block, uint32_t* size) {
  if (!h || !block) return 0;
  if (*h != 0) {
    CXYZDataSet* ds = XYZ_Resolve(*h);
    if (!ds) return 0;
    return DS_StoreBlock([](fc::CArchive& ar, void* c) { static_cast<CDataSet*>(c)->Serialize(ar); },
                         ds, block, size);
  }
  std::unique_ptr<CXYZDataSet> ds(new (std::nothrow) CXYZDataSet);
  if (!ds) {
    DS_SetLastError(DS_ERR_NO_MEMORY);
    return 0;
  }
  DS_LoadBlock([](fc::CArchive& ar, void* c) { static_cast<CDataSet*>(c)->Serialize(ar); }, ds.get(),
               *block, size ? *size : 0);
  DATASETHANDLE nh = DS_Attach(std::move(ds));
  if (!nh) return 0;
  *h = nh;
  return 1;
}

int XYZ_Update(DATASETHANDLE h, HANDL gc, int32_t rebuild) {
  XYZ_OR(h, 0);
  return ds->Update(gc, rebuild);
}

int XYZ_CreateUserHull(DATASETHANDLE h, const XYZ_POINTLIST* list) {
  XYZ_OR(h, 0);
  // A null list is refused and leaves the hull as it was, unlike an empty one, which removes it.
  return list ? ds->CreateUserHull(*list) : 0;
}

// The pointers lead into the contour's own hull and are not copies, so the caller must not free
// them or keep them beyond the hull's life. Each output may be null if it is not wanted.
const CPolygon* XYZ_GetPointerToHullData(DATASETHANDLE h, const double** x, const double** y,
                                          const int32_t** codes, int32_t* n) {
  XYZ_OR(h, nullptr);
  CContour* cs = ds->usableContour();
  if (!cs || !cs->hull()) return nullptr;
  const CHull& hull = *cs->hull();
  if (x) *x = hull.x().data();
  if (y) *y = hull.y().data();
  if (codes) *codes = hull.codes().data();
  if (n) *n = hull.polygon() ? hull.polygon()->count() : 0;
  return hull.polygon();
}

int32_t XYZ_GetNPoints(DATASETHANDLE h, int32_t* n) {
  XYZ_OR(h, 0);
  // A matrix reports 0 points although it has nodes; its size comes from XYZ_GetMatrixNRows and
  // XYZ_GetMatrixNCols.
  const int32_t v = ds->matrixOnly() ? 0 : I_GetNumberOfDataPoints(ds->interp);
  if (n) *n = v;
  return v;
}

int32_t XYZ_GetData(DATASETHANDLE h, double* x, double* y, double* z) {
  XYZ_OR(h, -1);
  if (ds->matrixOnly()) return -1;
  return I_GetDataPoints(ds->interp, x, y, z);
}

int XYZ_InsertLabels(DATASETHANDLE h, HANDL gc, int32_t flags, double x1, double y1, double x2,
                     double y2) {
  XYZ_OR(h, 0);
  CContour* cs = ds->usableContour();
  return cs ? cs->InsertLabels(gc, flags, x1, y1, x2, y2) : 0;
}
int XYZ_DeleteLabels(DATASETHANDLE h, HANDL gc, int32_t flags, double x1, double y1, double x2,
                     double y2) {
  XYZ_OR(h, 0);
  CContour* cs = ds->usableContour();
  return cs ? cs->DeleteLabels(gc, flags, x1, y1, x2, y2) : 0;
}
int XYZ_DeleteLinesInRect(DATASETHANDLE h, HANDL gc, double x1, double y1, double x2, double y2) {
  XYZ_OR(h, 0);
  CContour* cs = ds->usableContour();
  if (!cs) return 0;
  const int r = cs->DeleteLinesInRect(gc, x1, y1, x2, y2);
  // Brings the stored configuration back in line with the contour after the deletion, since
  // XYZ_GetISOCONFIG answers from the stored one.
  cs->ReadIsoConfig(ds->iso.get(), 0);
  return r;
}
int XYZ_InsertSingleLabel(DATASETHANDLE h, HANDL gc, double x1, double y1, double x2, double y2) {
  XYZ_OR(h, 0);
  CContour* cs = ds->usableContour();
  return cs ? cs->InsertSingleLabel(gc, x1, y1, x2, y2) : 0;
}
int XYZ_DeleteSingleLabel(DATASETHANDLE h, HANDL gc, double x, double y) {
  XYZ_OR(h, 0);
  CContour* cs = ds->usableContour();
  return cs ? cs->DeleteSingleLabel(gc, x, y) : 0;
}
int XYZ_DeleteLines(DATASETHANDLE h, HANDL gc, int32_t flags, const ISOLEVEL* table, int32_t count) {
  XYZ_OR(h, 0);
  CContour* cs = ds->usableContour();
  return cs ? cs->DeleteLevels(gc, flags, table, count) : 0;
}
int XYZ_InsertLines(DATASETHANDLE h, HANDL gc, int32_t flags, const ISOLEVEL* table, int32_t count) {
  XYZ_OR(h, 0);
  CContour* cs = ds->usableContour();
  return cs ? cs->AddLevels(gc, flags, table, count) : 0;
}

int XYZ_GetSingleZValue(DATASETHANDLE h, double x, double y, double* z) {
  XYZ_OR(h, 0);
  return z ? ds->SingleZ(x, y, z) : 0;
}

int XYZ_GetIsoline(DATASETHANDLE h, int32_t level, int32_t line, double** x, double** y,
                   int32_t* count) {
  XYZ_OR(h, 0);
  if (!x || !y || !count) return 0;
  return ds->GetIsoline(level, line, x, y, count);
}

int XYZ_GetSingleDataPoint(DATASETHANDLE h, int32_t i, double* x, double* y, double* z) {
  XYZ_OR(h, 0);
  return ds->matrixOnly() ? 0 : I_GetSingleDataPoint(ds->interp, i, x, y, z);
}
int32_t XYZ_GetZMinIndex(DATASETHANDLE h, int32_t* index) {
  XYZ_OR(h, -1);
  // A matrix keeps its extremes as a pair of positions, so it has no single point index to give.
  // The -1 is also returned for a bad handle, but then *index is left alone.
  const int32_t v = ds->matrixOnly() ? -1 : I_GetZMinIndex(ds->interp);
  if (index) *index = v;
  return v;
}
int32_t XYZ_GetZMaxIndex(DATASETHANDLE h, int32_t* index) {
  XYZ_OR(h, -1);
  const int32_t v = ds->matrixOnly() ? -1 : I_GetZMaxIndex(ds->interp);
  if (index) *index = v;
  return v;
}

int XYZ_GetArea(DATASETHANDLE h, void* table) {
  XYZ_OR(h, 0);
  CContour* cs = ds->usableContour();
  if (!cs || !table) return 0;
  // Forced: the shares are wanted whether or not the plot fills its bands.
  if (!cs->BuildBands(&ds->inside, true)) return 0;
  cs->BandAreas(static_cast<ISOLEVEL*>(table));
  // The bands were built for this measurement alone and are released once the table is filled.
  cs->FreeBands();
  return 1;
}

// Rows run along y and columns along x, so the row count is ny.
void XYZ_GetMatrixNRows(DATASETHANDLE h, int32_t* n) {
  CXYZDataSet* ds = XYZ_Resolve(h);
  if (!ds || !n) return;
  *n = ds->matrixOnly() ? ds->ny : I_GetNYi(ds->interp);
}
void XYZ_GetMatrixRowData(DATASETHANDLE h, double* y) {
  CXYZDataSet* ds = XYZ_Resolve(h);
  if (!ds || !y) return;
  if (!ds->matrixOnly()) {
    I_GetYiValues(ds->interp, y);
    return;
  }
  // Written from y[1] on, so the caller's array needs one element more than the row count. The
  // column and z functions count from 1 as well.
  for (int32_t j = 1; j <= ds->ny; ++j) y[j] = ds->yv[size_t(j)];
}
void XYZ_GetMatrixNCols(DATASETHANDLE h, int32_t* n) {
  CXYZDataSet* ds = XYZ_Resolve(h);
  if (!ds || !n) return;
  *n = ds->matrixOnly() ? ds->nx : I_GetNXi(ds->interp);
}
void XYZ_GetMatrixColData(DATASETHANDLE h, double* x) {
  CXYZDataSet* ds = XYZ_Resolve(h);
  if (!ds || !x) return;
  if (!ds->matrixOnly()) {
    I_GetXiValues(ds->interp, x);
    return;
  }
  for (int32_t i = 1; i <= ds->nx; ++i) x[i] = ds->xv[size_t(i)];
}
void XYZ_GetMatrixData(DATASETHANDLE h, double** z) {
  CXYZDataSet* ds = XYZ_Resolve(h);
  if (!ds || !z) return;
  if (!ds->matrixOnly()) {
    I_GetZMatrix(ds->interp, z);
    return;
  }
  // The first index is the x column and the second the y row, so z needs nx + 1 pointers to arrays
  // of ny + 1 values.
  for (int32_t i = 1; i <= ds->nx; ++i)
    for (int32_t j = 1; j <= ds->ny; ++j) z[i][j] = ds->zm[size_t(i)][size_t(j)];
}
void XYZ_GetInsideMatrix(DATASETHANDLE h, int32_t** inside) {
  CXYZDataSet* ds = XYZ_Resolve(h);
  if (!ds || !inside) return;
  // The size comes from the inside matrix itself, not from nx and ny; when its counts are 0,
  // nothing is written.
  for (int32_t i = 1; i <= ds->insideRows; ++i)
    for (int32_t j = 1; j <= ds->insideCols; ++j) inside[i][j] = ds->inside[size_t(i)][size_t(j)];
}
int XYZ_IsMatrixOnly(DATASETHANDLE h) {
  XYZ_OR(h, 0);
  return ds->matrixOnly() ? 1 : 0;
}
// Moves the nodes evenly over a new range. The z values stay where they are, so the positions of
// the extremes remain valid without another FindExtremes.
int XYZ_SetMatrixRange(DATASETHANDLE h, double x0, double y0, double x1, double y1) {
  XYZ_OR(h, 0);
  if (!ds->matrixOnly()) return 0;
  ds->xv[1] = x0;
  for (int32_t i = 1; i < ds->nx; ++i) ds->xv[size_t(i) + 1] = ds->xv[size_t(i)] + (x1 - x0) / (ds->nx - 1);
  ds->yv[1] = y0;
  for (int32_t j = 1; j < ds->ny; ++j) ds->yv[size_t(j) + 1] = ds->yv[size_t(j)] + (y1 - y0) / (ds->ny - 1);
  return ds->Update(0, 1);
}
void XYZ_GetMatrixRange(DATASETHANDLE h, double* x0, double* y0, double* x1, double* y1) {
  CXYZDataSet* ds = XYZ_Resolve(h);
  if (!ds || !x0 || !y0 || !x1 || !y1) return;
  if (ds->matrixOnly()) {
    *x0 = ds->xv[1], *y0 = ds->yv[1], *x1 = ds->xv[size_t(ds->nx)], *y1 = ds->yv[size_t(ds->ny)];
    return;
  }
  // A dataset made from points reports the range set in its configuration, not the extent of its
  // data.
  const INTERPOLCONFIG& c = ds->interpol;
  if (c.gridSelector) {
    *x0 = c.axisXmin, *y0 = c.axisYmin, *x1 = c.axisXmax, *y1 = c.axisYmax;
  } else {
    *x0 = c.xmin, *y0 = c.ymin, *x1 = c.xmax, *y1 = c.ymax;
  }
}
