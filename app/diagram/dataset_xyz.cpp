// The XYZ dataset object: creation, automatic contour levels, drawing, hit
// test, summary, undo states and the stored form.
#include "dataset_xyz.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "duv2a/duv2a.h"
#include "duv2a/duv2a_color.h"
#include "layer.h"
#include "model/doc_page.h"
#include "model/page_view.h"
#include "obj/objreg.h"
#include "util/util_round.h"
#include "xlib/x_ascii.h"
#include "xlib/x_le.h"
#include "xlib/x_mem.h"
#include "zd_doc/zd_doc.h"
#include "model/shell_services.h"
#include "model/xyz_defaults.h"
#include "diagram/iso_sheet.h"
#include "model/axis_data.h"

namespace diagram {

namespace {

// Gives callers a usable text or printf format even when the string table has no entry for the id,
// so nothing below has to handle an empty resource.
std::string ResOr(int id, const char* fallback) {
  std::string s = LoadResString(id);
  return s.empty() ? fallback : s;
}

// The smallest nonzero gap between neighbours, starting from the first
// gap (or `start` when the first two are equal and start is given).
double SmallestGap(const std::vector<double>& c, double startWhenEqual, bool useStart) {
  // Fewer than two values have no gap. ChooseLevels takes the 0 as it is before rounding and
  // replaces it with 1e99 after.
  if (c.size() < 2) return 0;
  double g = c[1] - c[0];
  // Without this a first gap of 0 would stay the minimum of an ascending list, since no later gap
  // is below 0. Starting from a huge value lets the first real gap win: 1, 1, 3, 4 with start 1e99
  // gives 1.
  if (useStart && g == 0) g = startWhenEqual;
  for (size_t i = 2; i < c.size(); ++i) {
    const double d = c[i] - c[i - 1];
    if (d < g && d != 0) g = d;
  }
  return g;
}

}  // namespace

// Picks up to m contour levels in four steps: sort the finite values, interpolate m candidates
// among the distinct ones, round them, and drop repeats. Null data, m below 1, no finite value or
// no memory for the copy gives an empty level list, so callers must accept fewer levels than they
// asked for.
AutoLevels ChooseLevels(const double* z, size_t n, int m) {
  AutoLevels out;
  if (!z || m < 1) return out;
  // A sort with NaN in it has no order: only finite values count.
  std::vector<double> s;
  try {
    s.reserve(n);
    for (size_t i = 0; i < n; ++i)
      if (std::isfinite(z[i])) s.push_back(z[i]);
  } catch (const std::bad_alloc&) {
    return out;
  }
  if (s.empty()) return out;
  std::qsort(s.data(), s.size(), sizeof(double), CompareDoubles);
  // Candidates: spread over the distinct values below the largest.
  std::vector<double> u;
  // Taking a value just where the next one is larger removes repeats and leaves out the maximum,
  // so 1, 1, 2, 5 gives 1, 2. The i + 1 form keeps the bound right for a single value.
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] < s[i + 1]) u.push_back(s[i]);
  // With fewer than two distinct values below the maximum, all candidates stay at the smallest
  // value, and the last loop merges them into one level.
  std::vector<double> c(size_t(m), s[0]);
  const size_t k = u.size();
  if (k >= 2) {
    // The candidates sit at even steps of rank, not of value, so densely populated ranges get more
    // levels. Ranks count from 1. For the values 0 to 10 and m = 2, u holds 0 to 9, k is 10 and
    // step is 9 / 3 = 3; t becomes 4 and 7, which picks the levels 3 and 6.
    const double step = double(k - 1) / (m + 1);
    for (int j = 1; j <= m; ++j) {
      const double t = 1 + j * step;
      // t starts at 1 or more, so u[i - 1] exists, and the limit k - 1 keeps u[i] inside the array
      // even if rounding pushes t up to k.
      const size_t i = std::min(size_t(t), k - 1);
      c[size_t(j - 1)] = u[i - 1] + (u[i] - u[i - 1]) * (t - double(i));
    }
  }
  double g = SmallestGap(c, 0, false);
  // Candidates closer together than 1 are rounded with 3 instead of 2, so that rounding is less
  // likely to merge neighbours.
  const int digits = g != 0 && std::log10(std::fabs(g)) < 0 ? 3 : 2;
  for (double& v : c) v = util_round_up(v, digits);
  // The gap is measured again because rounding may have moved or merged levels, and the label
  // decimals must suit the rounded values.
  g = SmallestGap(c, 1e99, true);
  if (c.size() < 2) g = 1e99;
  int32_t d = 0;
  if (g != 0 && std::log10(std::fabs(g)) < 0) d = int32_t(-std::floor(std::log10(std::fabs(g))));
  std::sort(c.begin(), c.end());
  // Large levels get exponential labels, marked by the complement of the decimals. ~d is negative
  // even for d = 0 (-1), so the sign alone tells the two forms apart; EditProperties decodes it
  // the same way.
  out.decimals = c.back() >= 1e6 && g >= 1e-6 ? ~d : d;
  for (double v : c)
    if (out.levels.empty() || v != out.levels.back()) out.levels.push_back(v);
  return out;
}

CXYZDataSet::CXYZDataSet() : CDataSet(OBJ_XYZDATASET) {}

CXYZDataSet::~CXYZDataSet() {
  FreeAllRecords();
  XYZ_Destroy(m_lib);
}

// Replaces the current data. The old library object is destroyed before the new one is made, so a
// failed creation does not keep the old data. The returned handle still belongs to this object,
// whose destructor destroys it. Text that is null or cannot be stored becomes empty.
DATASETHANDLE CXYZDataSet::CreateScattered(const char* text, double* x, double* y, double* z, int32_t n) {
  XYZ_Destroy(m_lib);
  m_lib = XYZ_Create(x, y, z, n, nullptr);
  m_info = text && IsStorableDataSetText(text) ? text : "";
  return m_lib;
}

DATASETHANDLE CXYZDataSet::CreateMatrix(const char* text, const double* z, int32_t rows, int32_t cols, double x0,
                                        double x1, double y0, double y1) {
  XYZ_Destroy(m_lib);
  // The library takes columns before rows and the two corners as x0, y0, x1, y1, unlike this
  // method's own parameter order. Mixing them up would still compile, as the types are the same.
  m_lib = XYZ_CreateMatrix(z, cols, rows, x0, y0, x1, y1);
  m_info = text && IsStorableDataSetText(text) ? text : "";
  return m_lib;
}

DATASETHANDLE CXYZDataSet::CreateMatrixXYZ(const char* text, const double* x, const double* y, const double* z,
                                           int32_t rows, int32_t cols) {
  XYZ_Destroy(m_lib);
  m_lib = XYZ_CreateMatrixXYZ(x, y, z, cols, rows);
  m_info = text && IsStorableDataSetText(text) ? text : "";
  return m_lib;
}

// Returns a copy of the z values: the matrix cells row by row, or for scattered data the points
// themselves, not the interpolated grid. No data and lack of memory both give an empty vector.
std::vector<double> CXYZDataSet::ZValues() const {
  std::vector<double> out;
  if (!m_lib) return out;
  try {
    if (XYZ_IsMatrixOnly(m_lib)) {
      int32_t rows = 0, cols = 0;
      XYZ_GetMatrixNRows(m_lib, &rows);
      XYZ_GetMatrixNCols(m_lib, &cols);
      if (rows < 1 || cols < 1) return out;
      // The library fills these arrays from index 1, as z[column][row], hence one extra element in
      // both directions. A matrix of 2 rows and 3 columns needs 4 arrays of 3 values; index 0 is
      // skipped when copying out.
      std::vector<std::vector<double>> store(size_t(cols) + 1, std::vector<double>(size_t(rows) + 1, 0));
      std::vector<double*> z(size_t(cols) + 1);
      for (size_t i = 0; i < z.size(); ++i) z[i] = store[i].data();
      XYZ_GetMatrixData(m_lib, z.data());
      out.reserve(size_t(rows) * size_t(cols));
      for (int32_t j = 1; j <= rows; ++j)
        for (int32_t i = 1; i <= cols; ++i) out.push_back(store[size_t(i)][size_t(j)]);
    } else {
      int32_t n = 0;
      XYZ_GetNPoints(m_lib, &n);
      if (n < 1) return out;
      std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1), z(size_t(n) + 1);
      XYZ_GetData(m_lib, x.data(), y.data(), z.data());
      out.assign(z.begin() + 1, z.end());
    }
  } catch (const std::bad_alloc&) {
    // A partly filled list would give levels for just some of the data, so it is dropped.
    out.clear();
  }
  return out;
}

// Replaces the contour levels and their fill colours, and gives the contour and hull labels the
// same number format. It does not call XYZ_Update; ApplyCreationDefaults does that afterwards.
// Returns the number of levels set, which may be below m.
int CXYZDataSet::SetAutoLevels(int m, uint32_t first, uint32_t last, const ISOLEVEL& pen) {
  if (!m_lib) return 0;
  const std::vector<double> z = ZValues();
  const AutoLevels a = ChooseLevels(z.data(), z.size(), m);
  // Starting from the current settings keeps the fields that are not set below.
  ISOCONFIG iso;
  XYZ_GetISOCONFIG(m_lib, &iso);
  const int n = std::min(int(a.levels.size()), ISO_MAX_LEVELS);
  uint32_t colors[ISO_MAX_LEVELS + 1];
  // One colour more than levels, because the area below the first level has its own fill in the
  // header. Six levels use colors[0] for the header and colors[1] to colors[6] for the levels.
  MakeColorGradient(first, last, colors, n + 1);
  iso.header.value = -1e99;
  iso.header.fillColor = colors[0];
  for (int i = 0; i < n; ++i) {
    // The pen supplies the whole level record, so its value and fill colour must be overwritten
    // after this copy.
    iso.levels[i] = pen;
    iso.levels[i].value = a.levels[size_t(i)];
    iso.levels[i].fillColor = colors[i + 1];
  }
  iso.n = n;
  iso.labelFormat = a.decimals;
  XYZ_SetISOCONFIG(m_lib, &iso);
  HULLCONFIG hull;
  XYZ_GetHULLCONFIG(m_lib, &hull);
  hull.labelDigits = a.decimals;
  XYZ_SetHULLCONFIG(m_lib, &hull);
  return n;
}

// A dataset that is not yet in a layer, or whose layer has no graphics, is computed with the
// shared measuring context.
HANDL CXYZDataSet::UpdateContext() const {
  if (m_owner && m_owner->GetOwner() && m_owner->GetOwner()->GetGraphics()) return m_owner->GetOwner()->GetGraphics();
  return GetSharedMeasureContext();
}

// Call this after one of the Create methods. The default records go in first, because
// SetAutoLevels reads the contour and hull settings back and changes parts of them; the update
// comes last so that it sees the final settings.
int CXYZDataSet::ApplyCreationDefaults(HANDL gc) {
  if (!m_lib) return 0;
  const CBrenvikXYZDefaults& d = GetBrenvikXYZDefaults();
  XYZ_SetSURFACECONFIG(m_lib, &d.surface);
  XYZ_SetSCATTERCONFIG(m_lib, &d.scatter);
  XYZ_SetHULLCONFIG(m_lib, &d.hull);
  ISOCONFIG iso = d.iso;
  XYZ_SetISOCONFIG(m_lib, &iso);
  // Without a default of two levels or more: six from red to blue.
  int m = 6;
  uint32_t first = 0x0000FF, last = 0xFF0000;
  if (d.iso.n >= 2) {
    m = std::min(d.iso.n, 99);
    first = d.iso.header.fillColor;
    last = d.iso.levels[d.iso.n - 1].fillColor;
  }
  // Remembers the number asked for, not the number found, so the property sheet offers it again
  // even if the data gave fewer distinct levels.
  levelCount = m;
  ISOLEVEL pen = d.iso.n >= 1 ? d.iso.levels[0] : ISOLEVEL{0, 0, {0, 1, 0}, 0, 0, 0};
  // Scattered points need a grid: 20 by 20 over the range of the data, whatever grid size and
  // limits the defaults hold. A matrix is its own grid.
  if (!XYZ_IsMatrixOnly(m_lib)) {
    INTERPOLCONFIG ip = d.interpol;
    double x0, x1, y0, y1;
    XYZ_GetXRange(m_lib, &x0, &x1);
    XYZ_GetYRange(m_lib, &y0, &y1);
    ip.columns = ip.rows = 20;
    ip.xmin = x0;
    ip.xmax = x1;
    ip.ymin = y0;
    ip.ymax = y1;
    XYZ_SetINTERPOLCONFIG(m_lib, &ip);
  }
  SetAutoLevels(m, first, last, pen);
  return XYZ_Update(m_lib, gc, 1) ? 1 : 0;
}

// ---- undo --------------------------------------------------------------------------

namespace {

// Size of a kind 11 record without interpolation: the leading flag word and the four records.
// RestoreUndoState tells the two forms apart by this size.
constexpr size_t kAllRecords = 4 + sizeof(ISOCONFIG) + sizeof(SCATTERCONFIG) + sizeof(SURFACECONFIG) +
                               sizeof(HULLCONFIG);

// The configuration records of undo kinds 8 to 11 as recorded; false for
// other kinds.
bool RecordBytes(DATASETHANDLE h, int kind, int32_t withInterpolation, std::string* bytes) {
  auto put = [bytes](const void* p, size_t n) { bytes->append(static_cast<const char*>(p), n); };
  ISOCONFIG iso;
  SCATTERCONFIG sc;
  SURFACECONFIG su;
  HULLCONFIG hu;
  switch (kind) {
    case 8: XYZ_GetSCATTERCONFIG(h, &sc), put(&sc, sizeof sc); return true;
    case 9: XYZ_GetSURFACECONFIG(h, &su), put(&su, sizeof su); return true;
    case 10: XYZ_GetHULLCONFIG(h, &hu), put(&hu, sizeof hu); return true;
    // Everything in one record. The order of the parts is a contract with RestoreUndoState, which
    // takes them out by position.
    case 11: {
      put(&withInterpolation, 4);
      XYZ_GetISOCONFIG(h, &iso);
      XYZ_GetSCATTERCONFIG(h, &sc);
      XYZ_GetSURFACECONFIG(h, &su);
      XYZ_GetHULLCONFIG(h, &hu);
      put(&iso, sizeof iso);
      put(&sc, sizeof sc);
      put(&su, sizeof su);
      put(&hu, sizeof hu);
      if (withInterpolation) {
        INTERPOLCONFIG ip;
        XYZ_GetINTERPOLCONFIG(h, &ip);
        put(&ip, sizeof ip);
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace

// Records the current state, so it must run before the change it is to undo. A nonzero
// noStackEntry adds the record without an entry on the page's undo stack. An unknown kind returns
// 0 before anything is added.
int CXYZDataSet::SaveUndoState(int kind, int noStackEntry) {
  CDocPage* page = GetPage();
  if (!page || !m_lib) return 0;
  std::string bytes;
  if (!CommonUndoBytes(kind, &bytes) && !RecordBytes(m_lib, kind, undoWithInterpolation, &bytes)) return 0;
  void* data = x_malloc(bytes.size());
  if (!data) return 0;
  std::memcpy(data, bytes.data(), bytes.size());
  if (!noStackEntry) page->GetUndoStack().AppendObject(ResOr(10040, "Edit Dataset").c_str(), this);
  if (!AddUndoRecord(kind, data, int(bytes.size()))) {
    // The record takes over the buffer when it is added; on failure it still belongs to this
    // method.
    x_free(data);
    return 0;
  }
  return 1;
}

void CXYZDataSet::RestoreUndoState(UNDORECORD* r) {
  if (!r || !r->data || !m_lib) return;
  const char* d = static_cast<const char*>(r->data);
  const size_t size = size_t(r->size);
  if (RestoreCommonUndo(r)) return;
  switch (r->kind) {
    case 8:
      // The size must match exactly, so a record of another length is ignored rather than read
      // past its end.
      if (size == sizeof(SCATTERCONFIG)) XYZ_SetSCATTERCONFIG(m_lib, reinterpret_cast<const SCATTERCONFIG*>(d));
      break;
    case 9:
      if (size == sizeof(SURFACECONFIG)) XYZ_SetSURFACECONFIG(m_lib, reinterpret_cast<const SURFACECONFIG*>(d));
      break;
    case 10:
      if (size == sizeof(HULLCONFIG)) XYZ_SetHULLCONFIG(m_lib, reinterpret_cast<const HULLCONFIG*>(d));
      break;
    case 11: {
      if (size != kAllRecords && size != kAllRecords + sizeof(INTERPOLCONFIG)) return;
      int32_t word;
      std::memcpy(&word, d, 4);
      ISOCONFIG iso;
      SCATTERCONFIG sc;
      SURFACECONFIG su;
      HULLCONFIG hu;
      size_t at = 4;
      // The parts follow a 4-byte word and may be misaligned for their types, so they are copied
      // out instead of read in place.
      auto take = [&](void* p, size_t n) {
        std::memcpy(p, d + at, n);
        at += n;
      };
      take(&iso, sizeof iso);
      take(&sc, sizeof sc);
      take(&su, sizeof su);
      take(&hu, sizeof hu);
      XYZ_SetHULLCONFIG(m_lib, &hu);
      XYZ_SetSCATTERCONFIG(m_lib, &sc);
      XYZ_SetSURFACECONFIG(m_lib, &su);
      XYZ_SetISOCONFIG(m_lib, &iso);
      if (size > kAllRecords) {
        INTERPOLCONFIG ip;
        take(&ip, sizeof ip);
        XYZ_SetINTERPOLCONFIG(m_lib, &ip);
      }
      // The recorded flag goes on as the last argument of XYZ_Update, where creation passes 1 and
      // the property sheet 0. Outside a layer the settings are restored without an update.
      if (m_owner && m_owner->GetOwner()) XYZ_Update(m_lib, UpdateContext(), word);
      break;
    }
    default: break;
  }
}

void CXYZDataSet::FreeUndoRecord(UNDORECORD* r) { FreeRecordChain(r); }

// ---- drawing and queries ----------------------------------------------------------

int CXYZDataSet::GetHandleOfType(const char* type) const {
  return type && x_ascii_casecmp(type, "OBJ_XYZDATASET") == 0 ? m_script : 0;
}

std::string CXYZDataSet::GetSummaryText() const {
  // The zeros matter when there is no library object: the scattered text is then still printed,
  // with zero ranges and no points.
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;
  if (m_lib) {
    XYZ_GetXRange(m_lib, &x0, &x1);
    XYZ_GetYRange(m_lib, &y0, &y1);
    XYZ_GetZRange(m_lib, &z0, &z1);
  }
  char buf[600];
  if (m_lib && XYZ_IsMatrixOnly(m_lib)) {
    int32_t rows = 0, cols = 0;
    XYZ_GetMatrixNRows(m_lib, &rows);
    XYZ_GetMatrixNCols(m_lib, &cols);
    // A text from the resources replaces the whole format, so it must keep the same conversions in
    // the same order: six doubles, then two ints.
    const std::string fmt = ResOr(12080,
                                  "Matrix-Dataset\n\nX-Range (%lg ... %lg)\nY-Range (%lg ... %lg)\nZ-Range (%lg ... "
                                  "%lg)\n\nMatrix Rows: %d\nMatrix Columns: %d");
    std::snprintf(buf, sizeof buf, fmt.c_str(), x0, x1, y0, y1, z0, z1, int(rows), int(cols));
    return buf;
  }
  int32_t n = 0;
  INTERPOLCONFIG ip{};
  if (m_lib) {
    XYZ_GetNPoints(m_lib, &n);
    XYZ_GetINTERPOLCONFIG(m_lib, &ip);
  }
  const std::string type = ip.type == 1   ? ResOr(12064, "Linear")
                           : ip.type == 2 ? ResOr(12065, "Non Linear")
                                          : ResOr(12083, "Thin Plate Spline");
  // Here the arguments are six doubles, four ints and a string. A smoothing factor of 0 stands for
  // smoothing switched off.
  const std::string fmt = ResOr(12063,
                                "XYZ-Dataset\n\nX Range-(%lg ... %lg)\nY-Range (%lg ... %lg)\nz-Range (%lg ... "
                                "%lg)\n\nNumber of Points: %0d\n\nInterpolation:\nDensity: %d * %d\nSmooth (Factor): "
                                "%d\nType:%s");
  std::snprintf(buf, sizeof buf, fmt.c_str(), x0, x1, y0, y1, z0, z1, int(n), int(ip.columns), int(ip.rows),
                ip.smoothing ? int(ip.smoothFactor) : 0, type.c_str());
  return buf;
}

int CXYZDataSet::Draw(HANDL gc, int plotFlags, stg::Storage*) { return m_lib ? XYZ_Plot(m_lib, gc, plotFlags) : 1; }

int CXYZDataSet::Draw3D(HANDL gc, G3DVIEW* view, double zlo, double zhi, int viewOctant, int plotFlags) {
  return m_lib ? XYZ_Plot3D(m_lib, gc, view, zlo, zhi, viewOctant, plotFlags) : 1;
}

int CXYZDataSet::HitTest(HANDL gc, const GdiRect& pick, int plotFlags) {
  if (!m_lib) return 0;
  double ax, ay, bx, by;
  PickToWorld(gc, pick, &ax, &ay, &bx, &by);
  // The library expects the y pair before the x pair.
  return XYZ_IsClicked(m_lib, gc, ay, by, ax, bx, plotFlags);
}

void CXYZDataSet::DrawHandles(GdiDC* dc, HANDL gc, const GdiRect& r, int flags) {
  if (m_lib) XYZ_DrawHandle(m_lib, dc, gc, r, flags);
}

int CXYZDataSet::GetXRange(double* lo, double* hi, int) { return m_lib ? XYZ_GetXRange(m_lib, lo, hi) : 0; }
int CXYZDataSet::GetYRange(double* lo, double* hi, int) { return m_lib ? XYZ_GetYRange(m_lib, lo, hi) : 0; }
int CXYZDataSet::GetZRange(double* lo, double* hi) { return m_lib ? XYZ_GetZRange(m_lib, lo, hi) : 0; }

// The sheet edits copies of the settings, so leaving it with anything but 1 changes nothing in the
// dataset. On 1 the old state is recorded for undo, the edited copies are written back, and a
// dataset in a layer is updated and redrawn.
int CXYZDataSet::EditProperties(void*) {
  if (!m_lib) return 0;
  CIsoSheet sheet;
  XYZ_GetISOCONFIG(m_lib, &sheet.iso);
  XYZ_GetHULLCONFIG(m_lib, &sheet.hull.hull);
  XYZ_GetSCATTERCONFIG(m_lib, &sheet.markers.scatter);
  XYZ_GetSURFACECONFIG(m_lib, &sheet.surface.surface);
  CLayer* layer = m_owner ? m_owner->GetOwner() : nullptr;
  if (layer) {
    GetZRange(&sheet.values.zMin, &sheet.values.zMax);
    sheet.values.zValues = ZValues();  // none when out of memory: the page still runs
    const AXISRANGE& z = layer->AxisData(2)->range;
    // A reversed axis has its minimum above its maximum, hence the sorting. On an axis from 10 to
    // 0 a base of 12 lies outside 0 to 10 and becomes 10, the axis minimum.
    const double lo = std::min(z.minimum, z.maximum), hi = std::max(z.minimum, z.maximum);
    double& base = sheet.surface.surface.outsideZ;
    if (base < lo || base > hi) base = z.minimum;
    const AXISRANGE &xr = layer->AxisData(0)->range, &yr = layer->AxisData(1)->range;
    sheet.hull.xMin = xr.minimum, sheet.hull.xMax = xr.maximum;
    sheet.hull.yMin = yr.minimum, sheet.hull.yMax = yr.maximum;
    sheet.hull.zMin = z.minimum, sheet.hull.zMax = z.maximum;
  }
  sheet.script = m_script;
  sheet.caption = ResOr(7901, "3D Dataset Configuration") + " : " + m_info;
  sheet.values.levelCount = levelCount;
  sheet.values.levelOption1 = levelOption1;
  sheet.values.levelOption2 = levelOption2;
  sheet.contours.exponential = sheet.iso.labelFormat < 0;
  // Undoes the coding of ChooseLevels: -3 means exponential with 2 decimals, 3 means plain with 3.
  sheet.contours.decimals = sheet.iso.labelFormat < 0 ? ~sheet.iso.labelFormat : sheet.iso.labelFormat;
  sheet.contours.contourOption1 = contourOption1;
  sheet.contours.contourOption2 = contourOption2;
  sheet.surface.matrix = XYZ_IsMatrixOnly(m_lib) != 0;
  // The library keeps the sizes as whole hundredths, so 50 is shown as 0.5.
  sheet.markers.size1 = sheet.markers.scatter.bubbleMin / 100.0;
  sheet.markers.size2 = sheet.markers.scatter.bubbleMax / 100.0;
  if (sheet.DoModal() != 1) return 0;
  levelCount = std::clamp(sheet.values.levelCount, 1, 99);
  levelOption1 = sheet.values.levelOption1;
  levelOption2 = sheet.values.levelOption2;
  contourOption1 = sheet.contours.contourOption1;
  contourOption2 = sheet.contours.contourOption2;
  undoWithInterpolation = 0;
  // This must stay ahead of the XYZ_Set calls below, or the undo record would hold the new
  // settings. Interpolation is left out because the sheet does not edit it.
  SaveUndoState(11, 0);
  ISOCONFIG& iso = sheet.iso;
  iso.n = std::clamp(iso.n, 0, ISO_MAX_LEVELS);
  iso.labelFormat = sheet.contours.exponential ? ~sheet.contours.decimals : sheet.contours.decimals;
  // The contour labels lead: their font and number format are copied to the hull and marker
  // labels.
  sheet.hull.hull.labelFont = sheet.markers.scatter.labelFont = iso.labelFont;
  sheet.hull.hull.labelDigits = sheet.markers.scatter.labelFormat = iso.labelFormat;
  // Clamping comes before the narrowing to 16 bits, which would otherwise wrap: 700 gives 70000
  // and is stored as 65535. NaN and infinity become 0.
  auto size = [](double cm) { return uint16_t(std::clamp(std::lround(std::isfinite(cm) ? cm * 100 : 0), 0L, 65535L)); };
  sheet.markers.scatter.bubbleMin = size(sheet.markers.size1);
  sheet.markers.scatter.bubbleMax = size(sheet.markers.size2);
  XYZ_SetHULLCONFIG(m_lib, &sheet.hull.hull);
  XYZ_SetSCATTERCONFIG(m_lib, &sheet.markers.scatter);
  XYZ_SetISOCONFIG(m_lib, &iso);
  XYZ_SetSURFACECONFIG(m_lib, &sheet.surface.surface);
  if (layer) {
    XYZ_Update(m_lib, UpdateContext(), 0);
    // The callback comes after the update, so it finds the dataset already computed with the new
    // settings.
    m_owner->CallDatasetCallback(m_script, 2);
    if (CDocPage* page = GetPage()) {
      page->SetModifiedFlag(1);
      page->UpdateFields(4, 0);
      if (page->m_view) page->m_view->RedrawPage(nullptr);
    }
  }
  return 1;
}

namespace {

// The settings the dataset keeps of its own, as the library stores them
// for it: the five words and the extra value, little-endian.
constexpr uint32_t kOwnSettingsBytes = 5 * 4 + 8;

}  // namespace

// Hands the dataset's own settings to the library, which stores them within its block. The layout
// is five words at offsets 0 to 16 and the extra value at 20, 28 bytes in all; TakeOwnSettings
// reads the same offsets.
void CXYZDataSet::PutOwnSettings() {
  const int32_t words[5] = {levelCount, levelOption1, levelOption2, contourOption1, contourOption2};
  // A new object's: level count 6, contour option 2 set, the rest 0.
  const bool asNew = words[0] == 6 && words[1] == 0 && words[2] == 0 && words[3] == 0 && words[4] == 1 &&
                     GetExtraValue() == 0.0 && !std::signbit(GetExtraValue());
  if (asNew) {
    // Default settings are stored as no block at all. On loading, TakeOwnSettings then finds too
    // few bytes and leaves the members as they are. The sign test above is needed because -0.0
    // equals 0.0 but has other bits.
    XYZ_SetHostSettings(m_lib, nullptr, 0);
    return;
  }
  uint8_t b[kOwnSettingsBytes];
  for (int i = 0; i < 5; ++i) x_put_le32(b + 4 * i, uint32_t(words[i]));
  const double extra = GetExtraValue();
  uint64_t bits;
  std::memcpy(&bits, &extra, 8);
  x_put_le64(b + 20, bits);
  XYZ_SetHostSettings(m_lib, b, sizeof b);
}

void CXYZDataSet::TakeOwnSettings() {
  uint8_t b[XYZ_HOST_SETTINGS_MAX];
  // A longer block is accepted and the bytes after the first 28 are ignored.
  if (XYZ_GetHostSettings(m_lib, b, sizeof b) < kOwnSettingsBytes) return;
  int32_t* words[5] = {&levelCount, &levelOption1, &levelOption2, &contourOption1, &contourOption2};
  for (int i = 0; i < 5; ++i) *words[i] = int32_t(x_le32(b + 4 * i));
  // The count comes from the stored data and is brought into the range that EditProperties also
  // keeps: 0 becomes 1, 500 becomes 99.
  levelCount = std::clamp(levelCount, 1, 99);
  SetExtraValue(x_le_f64(b + 20));
}

void CXYZDataSet::NewSerialize(fc::CArchive& ar, int classTag) {
  CDataSet::NewSerialize(ar, classTag);
  if (ar.IsStoring()) {
    void* block = nullptr;
    uint32_t size = 0;
    DATASETHANDLE h = m_lib;
    // Must come before XYZ_NewSerialize, which writes the settings out with the rest of the
    // library object.
    if (m_lib) PutOwnSettings();
    // A dataset without data cannot be stored and ends the saving with an exception.
    if (!m_lib || XYZ_NewSerialize(&h, &block, &size) <= 0 || !block)
      throw fc::CArchiveException(fc::CArchiveException::genericException, "dataset");
    StoreLibraryBlock(ar, block, size);
  } else {
    std::vector<uint8_t> bytes = LoadLibraryBlock(ar);
    void* block = bytes.data();
    uint32_t size = uint32_t(bytes.size());
    DATASETHANDLE h = 0;
    XYZ_NewSerialize(&h, &block, &size);  // a damaged block throws and creates nothing
    // The old object goes after the new one has been read, so an exception above leaves the
    // present data in place.
    XYZ_Destroy(m_lib);
    m_lib = h;
    // Reads from m_lib, so the new handle must be set first.
    TakeOwnSettings();
  }
}

}  // namespace diagram
