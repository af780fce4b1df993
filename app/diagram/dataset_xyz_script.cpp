// OBJ_XYZDATASET, the script object of XYZ datasets: creation from a z
// matrix or from x, y and z values, and the get and set tables by method id.
//
// Where a method id names a record setting without naming the field, these
// are the fields it reaches:
//   levels record (ISOCONFIG): 5 colorFilling, 6 connection (flag),
//     16 label decimals (also the scatter and hull records), 17/18/19
//     labelOrientation/labelColor/labelBox, 20 (get) and 31 (set)
//     showIsolines, 32 those three label settings as 1 x 3, 54 (set) and
//     65 (get) showTriangulation, 59 (set) labelOrientation's raw value;
//   hull record: 23 hullType, 24 storedFlag, 28 horizontalLabels, 29
//     labelsOn (flag), 25 the z value of the surface outside the hull (the
//     surface record's outsideZ, -10 to 10);
//   surface record: 33/34 surfaceOptions, 35 displayType, 36 outsideMode,
//     37 outsideZ, 38/39 the grid and outside pens, 40/41 the fill and
//     outside colours, 59 (get) and 55 (set) barWidth;
//   scatter record: 10 scatter plot, 8 minimum, 30 maximum, 12 z labels,
//     14 z-index labels, 56/57 (set) the two bubble sizes in cm, 58 (set)
//     and 64 (get) bubbleFlags, 60 (get) both sizes, 63 label offsets;
//   interpolation record: 44 gridSelector, 45 smoothing (factor, 0 off),
//     46 the density grid's range, 47 its columns and rows, 48 type (get:
//     flag), 49 (set) smoothFactor;
//   7 the dataset's extra value.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "blocks/style_objects.h"
#include "dataset_common.h"
#include "dataset_xyz.h"
#include "diagram_script.h"
#include "layer.h"
#include "layer_list.h"
#include "layer_tools.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "stored_texts.h"
#include "kvstore/script_values.h"
#include "obj/objreg.h"
#include "xlib/x_mem.h"
#include "model/shell_services.h"
#include "model/set_marks.h"

namespace diagram {
namespace {

// The registry callback returns an intptr_t, so a Datum result travels as a pointer cast to an
// integer. A null Datum becomes 0, the same answer a refused call gives.
intptr_t AsResult(Datum* d) { return reinterpret_cast<intptr_t>(d); }

// Stores the code for the script and returns 0, so a caller can leave in one statement. The bool
// lambdas below use it as "Fail(...), false", where the comma operator keeps the side effect and
// drops the 0.
intptr_t Fail(ObjStatus* st, uint32_t code) {
  st->error = int32_t(code);
  return 0;
}

// A real scalar carries its value without matrix dimensions, so u.m must not be read for it; it
// counts as 1 x 1.
int Rows(const Datum& d) { return d.type == DT_REAL_SCALAR ? 1 : d.u.m.rows; }
int Cols(const Datum& d) { return d.type == DT_REAL_SCALAR ? 1 : d.u.m.cols; }

// Element values 1..count of a real argument (index 0 unused).
std::vector<double> Values(const Datum& d) {
  // The extra element at index 0 makes the vector match the library's 1-based arrays, so data()
  // can be handed over directly. Code that wants a 0-based array passes data() + 1.
  const int n = SvCount(d);
  std::vector<double> v(size_t(n) + 1, 0.0);
  for (int k = 1; k <= n; ++k) v[size_t(k)] = SvElem(d, k);
  return v;
}

Datum* Column(const std::vector<double>& v, int32_t* err) {
  // An empty list comes back as the number 0, not as a matrix without rows. Scripts asking for
  // proposed levels of data without finite values therefore get 0.
  if (v.empty()) return SvNumber(0, err);
  // The source vector is 0-based while the matrix elements start at re[1] of the Datum at index 1,
  // hence the shift by one in the loop. A null from SvMatrix is passed on unchanged.
  Datum* r = SvMatrix(int(v.size()), 1, err);
  if (r)
    for (size_t k = 0; k < v.size(); ++k) r[1].u.m.re[k + 1] = v[k];
  return r;
}

Datum* Row(std::initializer_list<double> v, int32_t* err) {
  Datum* r = SvMatrix(1, int(v.size()), err);
  if (r) {
    int k = 1;
    for (double x : v) r[1].u.m.re[k++] = x;
  }
  return r;
}

Datum* Handle(int h, int32_t* err) {
  // Object handles are never 0 here, so a 0 from one of the New...Handle functions is reported as
  // an out-of-memory error instead of reaching the script as a number.
  if (!h) {
    *err = int32_t(QL_E_NOMEM);
    return nullptr;
  }
  return SvNumber(h, err);
}

// Local copies of the five setting records, read when the object is built. Changing a field here
// has no effect on the dataset until the matching XYZ_Set... call writes the whole record back;
// Set relies on this to finish its checks first.
struct Records {
  ISOCONFIG iso;
  SCATTERCONFIG scatter;
  SURFACECONFIG surface;
  HULLCONFIG hull;
  INTERPOLCONFIG interpol;
  explicit Records(DATASETHANDLE h) {
    XYZ_GetISOCONFIG(h, &iso);
    XYZ_GetSCATTERCONFIG(h, &scatter);
    XYZ_GetSURFACECONFIG(h, &surface);
    XYZ_GetHULLCONFIG(h, &hull);
    XYZ_GetINTERPOLCONFIG(h, &interpol);
  }
};

// Drops the fraction towards zero, then limits to the 16-bit range; NaN and infinities become 0
// before the cast, which would be undefined for them. So -2.7 gives -2 and 40000 gives 32767.
int Clamp16(double v) { return int(std::clamp(std::trunc(std::isfinite(v) ? v : 0), -32768.0, 32767.0)); }
int32_t Clamp32(double v) {
  return int32_t(std::clamp(std::trunc(std::isfinite(v) ? v : 0), -2147483648.0, 2147483647.0));
}

// The z matrix of a matrix dataset (or the grid of a scattered one) as
// columns of rows: z[col][row], both from 1.
bool ZMatrix(DATASETHANDLE h, int32_t* rows, int32_t* cols, std::vector<std::vector<double>>* store) {
  *rows = *cols = 0;
  // Both counts were set to 0 just before, so a library call that leaves them untouched ends in
  // the "no matrix" answer below.
  XYZ_GetMatrixNRows(h, rows);
  XYZ_GetMatrixNCols(h, cols);
  if (*rows < 1 || *cols < 1) return false;
  try {
    // One spare column and one spare row, because the library fills columns and rows from index 1.
    // A matrix too large for memory is answered like a missing one.
    store->assign(size_t(*cols) + 1, std::vector<double>(size_t(*rows) + 1, 0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The library wants an array of column pointers. They point into the vectors of store, so store
  // must not be resized before XYZ_GetMatrixData has filled them.
  std::vector<double*> p(store->size());
  for (size_t i = 0; i < p.size(); ++i) p[i] = (*store)[i].data();
  XYZ_GetMatrixData(h, p.data());
  return true;
}

// The label words of the levels record: orientation 8 (horizontal) or 4
// (along the lines), colour 2 (the line's) or 0 (the font's), frame 1 or 0.
constexpr int kLabelsHorizontal = 8, kLabelsAlongLines = 4, kLabelsLineColour = 2, kLabelsFramed = 1;

// Label words as a document keeps them; others are refused, as they would
// come back as some other setting.
bool LabelWordsKept(int orientation, int colour, int frame) {
  return (orientation == kLabelsHorizontal || orientation == kLabelsAlongLines) &&
         (colour == 0 || colour == kLabelsLineColour) && (frame == 0 || frame == kLabelsFramed);
}

}  // namespace

// Levels inserted in ascending order; values already present are skipped,
// and no more than 99 levels are kept. The number added.
int InsertIsoLevels(ISOCONFIG* iso, const double* values, int n) {
  int added = 0;
  for (int k = 0; k < n; ++k) {
    const double v = values[k];
    // Once 99 levels are present the remaining values are skipped, not exchanged for existing
    // ones. NaN must be kept out because it compares false with everything and would break the
    // ascending order.
    if (!std::isfinite(v) || iso->n >= 99) continue;
    int at = 0;
    while (at < iso->n && iso->levels[at].value < v) ++at;
    if (at < iso->n && iso->levels[at].value == v) continue;
    // A new level copies the look of the level it is put in front of, or of the last one when it
    // goes on top. With levels 1 and 3, inserting 2 gives at = 1 and copies level 3; inserting 5
    // gives at = 2, which min lowers to index 1, again level 3.
    const ISOLEVEL pen = iso->n > 0 ? iso->levels[std::min(at, iso->n - 1)] : ISOLEVEL{0, 0, {0, 1, 0}, 0, 0, 0};
    // Opens a gap at the insert position by moving the n - at levels above it one place up; the
    // regions overlap, so memmove is required. At the top end the size is 0 and nothing moves.
    std::memmove(&iso->levels[at + 1], &iso->levels[at], sizeof(ISOLEVEL) * size_t(iso->n - at));
    iso->levels[at] = pen;
    iso->levels[at].value = v;
    ++iso->n;
    ++added;
  }
  return added;
}

// Removes the levels with these values; the number removed.
int DeleteIsoLevels(ISOCONFIG* iso, const double* values, int n) {
  int removed = 0;
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < iso->n; ++i)
      if (iso->levels[i].value == values[k]) {
        // Closes the gap over the removed level. The comparison before it is exact, so a value
        // must equal the stored double; a rounded one removes nothing. The break is needed since
        // the indexes have shifted, and one match per value is enough as levels are distinct.
        std::memmove(&iso->levels[i], &iso->levels[i + 1], sizeof(ISOLEVEL) * size_t(iso->n - i - 1));
        --iso->n;
        ++removed;
        break;
      }
  return removed;
}

namespace {

// Three arguments mean text, z matrix and range; four mean text, x, y and z. From the moment the
// object exists, each failing path must release it before returning, as no one else holds it yet.
// Unsuitable shapes or ranges return 0 without an error code, lack of memory sets one.
intptr_t Create(Datum* args, ObjStatus* st) {
  const int n = st->nargs;
  std::string text;
  if (!DataSetCreationArgs(args, st, 3, 4, &text)) return 0;
  CXYZDataSet* ds = new (std::nothrow) CXYZDataSet();
  if (!ds) return Fail(st, QL_E_NOMEM);
  DATASETHANDLE lib = 0;
  try {
    if (n == 3) {
      const Datum& z = args[2];
      if (Rows(z) < 2 || Cols(z) < 2 || SvCount(args[3]) != 4) {
        ds->Release();
        return 0;
      }
      const std::vector<double> r = Values(args[3]);
      // The range is x0, x1, y0, y1. Finiteness is tested separately because a lower bound of
      // minus infinity would pass the comparison. Writing the tests as !(a < b) also refuses equal
      // bounds, which would give a range of no width.
      if (!(std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]) && std::isfinite(r[4])) ||
          !(r[1] < r[2]) || !(r[3] < r[4])) {
        ds->Release();
        return 0;
      }
      const std::vector<double> zv = Values(z);
      lib = ds->CreateMatrix(text.c_str(), zv.data(), Rows(z), Cols(z), r[1], r[2], r[3], r[4]);
    } else {
      const Datum& z = args[4];
      std::vector<double> x = Values(args[2]), y = Values(args[3]), zv = Values(z);
      // The shape of z decides the kind of dataset: a single row or column is a list of points,
      // anything from 2 x 2 up is a matrix.
      if (Rows(z) < 2 || Cols(z) < 2) {
        // At least three points are needed, and x, y and z must have the same number of elements.
        // Row or column form does not matter, since only the counts are compared.
        const int c = SvCount(args[2]);
        if (c < 3 || SvCount(args[3]) != c || SvCount(z) != c) {
          ds->Release();
          return 0;
        }
        lib = ds->CreateScattered(text.c_str(), x.data(), y.data(), zv.data(), c);
      } else {
        // For a matrix, x gives one value per column and y one per row: a z of 3 rows and 5
        // columns needs 5 x values and 3 y values.
        if (SvCount(args[2]) != Cols(z) || SvCount(args[3]) != Rows(z)) {
          ds->Release();
          return 0;
        }
        lib = ds->CreateMatrixXYZ(text.c_str(), x.data(), y.data(), zv.data(), Rows(z), Cols(z));
      }
    }
  } catch (const std::bad_alloc&) {
    ds->Release();
    return Fail(st, QL_E_NOMEM);
  }
  ds->SetLegendText(text);
  // The text is set before the defaults are applied. The dataset is not in a layer at this point,
  // so the shared measuring context serves for the first computation.
  if (!lib || !ds->ApplyCreationDefaults(GetSharedMeasureContext())) {
    ds->Release();
    return 0;
  }
  return ds->GetHandle();
}

intptr_t Get(CXYZDataSet* ds, int id, Datum* args, ObjStatus* st) {
  int32_t* err = &st->error;
  const DATASETHANDLE h = ds->LibraryHandle();
  // These are the ids that take arguments; each checks its own count through argCheck. The other
  // table ids refuse surplus arguments before the library is touched.
  const bool takesArgs = id == 51 || id == 52 || id == 53 || id == 54 || id == 62;
  if (!takesArgs && st->nargs > 0 && id >= 1 && id <= 69) return Fail(st, QL_E_NARGS);
  if (!h) return 0;
  const bool matrix = XYZ_IsMatrixOnly(h) != 0;
  // The records are read anew on each call, so the answers below reflect the library's present
  // state. Changing r in this function would alter nothing in the dataset.
  Records r(h);
  auto num = [&](double v) { return AsResult(SvNumber(v, err)); };
  auto flag = [&](bool b) { return num(b ? 1 : 0); };
  auto argCheck = [&](int count) -> bool {
    if (st->nargs != count) return Fail(st, QL_E_NARGS), false;
    for (int k = 1; k <= count; ++k)
      if (!SvCheckReal(args[k], 1, err)) return false;
    return true;
  };
  switch (id) {
    case 1: {
      if (matrix) return num(0);
      int32_t n = 0;
      XYZ_GetNPoints(h, &n);
      if (n < 1) return num(0);
      // The library fills these arrays from index 1, so each has one element more than there are
      // points. The result is stored column after column: with 4 points, point 2 lies at re[2],
      // re[6] and re[10].
      std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1), z(size_t(n) + 1);
      XYZ_GetData(h, x.data(), y.data(), z.data());
      Datum* m = SvMatrix(n, 3, err);
      if (m)
        for (int32_t i = 1; i <= n; ++i) {
          m[1].u.m.re[i] = x[size_t(i)];
          m[1].u.m.re[i + n] = y[size_t(i)];
          m[1].u.m.re[i + 2 * n] = z[size_t(i)];
        }
      return AsResult(m);
    }
    case 2: {
      // DBL_MAX stands for "no levels" here, because 0 would be a valid level value. The pens of
      // id 3 answer 0 in the same case, as 0 is no valid handle.
      if (r.iso.n <= 0) return num(DBL_MAX);
      std::vector<double> v;
      for (int i = 0; i < r.iso.n; ++i) v.push_back(r.iso.levels[i].value);
      return AsResult(Column(v, err));
    }
    case 3: {
      if (r.iso.n <= 0) return num(0);
      std::vector<double> v;
      for (int i = 0; i < r.iso.n; ++i) {
        // Each call makes new pen objects from the stored line styles. They are copies: changing
        // such a pen leaves the level as it is until the script passes the handles back through
        // set id 3.
        const int p = NewPenHandle(r.iso.levels[i].line);
        if (!p) return Fail(st, QL_E_NOMEM);
        objreg_set_name(p, "IsoLines");
        v.push_back(p);
      }
      return AsResult(Column(v, err));
    }
    case 4: {
      // There is one colour more than there are levels: row 1 is the header's fill colour, row i +
      // 1 that of level i. The three columns are the bytes of the colour word from the lowest up,
      // so 0x00FF8000 gives 0, 128, 255.
      const int n = std::clamp(r.iso.n, 0, ISO_MAX_LEVELS) + 1;
      Datum* m = SvMatrix(n, 3, err);
      if (m)
        for (int i = 0; i < n; ++i) {
          const uint32_t c = i == 0 ? r.iso.header.fillColor : r.iso.levels[i - 1].fillColor;
          m[1].u.m.re[i + 1] = c & 0xFF;
          m[1].u.m.re[i + 1 + n] = (c >> 8) & 0xFF;
          m[1].u.m.re[i + 1 + 2 * n] = (c >> 16) & 0xFF;
        }
      return AsResult(m);
    }
    case 5: return num(r.iso.colorFilling);
    case 6: return flag(r.iso.connection != 0);
    case 7: return num(ds->GetExtraValue());
    case 8: return num(r.scatter.markMin);
    case 10: return num(r.scatter.scatterFlags);
    case 12: return num(r.scatter.zLabels);
    case 14: return num(r.scatter.indexLabels);
    case 30: return num(r.scatter.markMax);
    // The lambda names the new marker object before the handle is wrapped, and only if one was
    // made; a 0 goes on to Handle, which turns it into the error.
    case 9: return AsResult(Handle([&] {
      const int m = NewMarkerHandle(r.scatter.pointMarker);
      if (m) objreg_set_name(m, "ScatterMarker");
      return m;
    }(), err));
    case 13: return AsResult(Handle([&] {
      const int m = NewMarkerHandle(r.scatter.minMarker);
      if (m) objreg_set_name(m, "MinMarker");
      return m;
    }(), err));
    case 15: return AsResult(Handle([&] {
      const int m = NewMarkerHandle(r.scatter.maxMarker);
      if (m) objreg_set_name(m, "MaxMarker");
      return m;
    }(), err));
    case 11: return AsResult(Handle(NewFontHandle(r.scatter.labelFont), err));
    case 16: return num(r.iso.labelFormat);
    case 17: return flag(r.iso.labelOrientation == kLabelsHorizontal);
    case 18: return flag(r.iso.labelColor != 0);
    case 19: return flag(r.iso.labelBox != 0);
    case 20: return flag(r.iso.showIsolines != 0);
    case 22: return AsResult(Handle(NewFontHandle(r.iso.labelFont), err));
    case 23: return num(r.hull.hullType);
    case 24: return num(r.hull.storedFlag);
    case 25: return num(r.surface.outsideZ);
    case 26: {
      const double *x = nullptr, *y = nullptr;
      int32_t n = 0;
      // The hull arrays belong to the library and are only read here, from index 1. They are not
      // released, unlike the isoline arrays of id 62.
      if (!XYZ_GetPointerToHullData(h, &x, &y, nullptr, &n) || n < 1 || !x || !y) return num(0);
      Datum* m = SvMatrix(n, 2, err);
      if (m)
        for (int32_t i = 1; i <= n; ++i) {
          m[1].u.m.re[i] = x[i];
          m[1].u.m.re[i + n] = y[i];
        }
      return AsResult(m);
    }
    case 27: return AsResult(Handle(NewPenHandle(r.hull.hullLine), err));
    case 28: return num(r.hull.horizontalLabels);
    case 29: return flag(r.hull.labelsOn != 0);
    case 32: return AsResult(Row({double(r.iso.labelOrientation), double(r.iso.labelColor), double(r.iso.labelBox)}, err));
    case 33: return num(r.surface.surfaceOptions);
    case 35: return num(r.surface.displayType);
    case 36: return num(r.surface.outsideMode);
    case 37: return num(r.surface.outsideZ);
    case 38: return AsResult(Handle(NewPenHandle(r.surface.gridLine), err));
    case 39: return AsResult(Handle(NewPenHandle(r.surface.outsideLine), err));
    case 40: return AsResult(SvColor(r.surface.fillColor, err));
    case 41: return AsResult(SvColor(r.surface.outsideColor, err));
    case 44: return num(matrix ? 0 : r.interpol.gridSelector);
    // Three cases share one number: -1 for a matrix, which is not interpolated, 0 for smoothing
    // switched off, otherwise the factor.
    case 45: return num(matrix ? -1 : (r.interpol.smoothing ? r.interpol.smoothFactor : 0));
    case 46: {
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      // The library reports the two corners, x0, y0, x1, y1, while scripts get the order xmin,
      // xmax, ymin, ymax. Set ids 46 and 52 take that same script order.
      XYZ_GetMatrixRange(h, &x0, &y0, &x1, &y1);
      return AsResult(Row({x0, x1, y0, y1}, err));
    }
    case 47: {
      int32_t rows = 0, cols = 0;
      XYZ_GetMatrixNRows(h, &rows);
      XYZ_GetMatrixNCols(h, &cols);
      return AsResult(Column({double(rows), double(cols)}, err));
    }
    case 48: return flag(r.interpol.type != 0);
    case 49: {
      int32_t rows, cols;
      std::vector<std::vector<double>> z;
      if (!ZMatrix(h, &rows, &cols, &z)) return num(0);
      // Script matrices are stored column after column, so element (rr, c) goes to rr + (c - 1) *
      // rows. With 3 rows, row 1 of column 2 lands at index 4.
      Datum* m = SvMatrix(rows, cols, err);
      if (m)
        for (int32_t c = 1; c <= cols; ++c)
          for (int32_t rr = 1; rr <= rows; ++rr) m[1].u.m.re[rr + (c - 1) * rows] = z[size_t(c)][size_t(rr)];
      return AsResult(m);
    }
    case 50: return num(r.interpol.type);
    case 51: {
      if (!argCheck(1)) return 0;
      // Only proposes levels for the wanted count, limited to 1 to 99; the dataset's own levels
      // stay as they are. A script would pass the answer to set id 2 to use it.
      const int m = std::clamp(SvInt(args[1]), 1, 99);
      const std::vector<double> z = ds->ZValues();
      return AsResult(Column(ChooseLevels(z.data(), z.size(), m).levels, err));
    }
    case 52: {
      if (!argCheck(2)) return 0;
      double z = 0;
      // Returning a plain 0 means no Datum at all, which keeps a point without a z value distinct
      // from a z value of 0.
      if (!XYZ_GetSingleZValue(h, SvElem(args[1], 1), SvElem(args[2], 1), &z)) return 0;
      return num(z);
    }
    case 53:
    case 54: {
      if (!argCheck(1)) return 0;
      int32_t rows, cols;
      std::vector<std::vector<double>> z;
      if (!ZMatrix(h, &rows, &cols, &z)) return 0;
      const int k = SvInt(args[1]);
      // Id 53 picks row k and id 54 column k, so the limit differs: in a matrix of 3 rows and 5
      // columns, k = 4 is valid for 54 only.
      if (k < 1 || k > (id == 53 ? rows : cols)) return 0;
      std::vector<double> v;
      if (id == 53)
        for (int32_t c = 1; c <= cols; ++c) v.push_back(z[size_t(c)][size_t(k)]);
      else
        for (int32_t rr = 1; rr <= rows; ++rr) v.push_back(z[size_t(k)][size_t(rr)]);
      Datum* m = id == 53 ? SvMatrix(1, int(v.size()), err) : SvMatrix(int(v.size()), 1, err);
      if (m)
        for (size_t i = 0; i < v.size(); ++i) m[1].u.m.re[i + 1] = v[i];
      return AsResult(m);
    }
    case 55: return flag(matrix);
    case 56: {
      // The library writes the areas into the reservedValue fields, so it gets a copy of the
      // levels record. The answer has one value from the header and then one per level.
      ISOCONFIG table = r.iso;
      if (!XYZ_GetArea(h, &table)) return num(0);
      std::vector<double> v{table.header.reservedValue};
      for (int i = 0; i < table.n; ++i) v.push_back(table.levels[i].reservedValue);
      return AsResult(Column(v, err));
    }
    case 57: return num(ds->EditProperties());
    case 58: return num(r.iso.n);
    case 59: return num(r.surface.barWidth);
    case 60: return AsResult(Row({r.scatter.bubbleMin / 100.0, r.scatter.bubbleMax / 100.0}, err));
    case 61: {
      int32_t rows = 0, cols = 0;
      XYZ_GetMatrixNRows(h, &rows);
      XYZ_GetMatrixNCols(h, &cols);
      if (rows < 1 || cols < 1) return num(0);
      // The flags are held in a square as large as the longer side plus the unused index 0. The
      // cells start at 1, so a cell the library does not write counts as inside.
      const size_t side = size_t(std::max(rows, cols)) + 1;
      std::vector<std::vector<int32_t>> in(side, std::vector<int32_t>(side, 1));
      std::vector<int32_t*> p(side);
      for (size_t i = 0; i < side; ++i) p[i] = in[i].data();
      XYZ_GetInsideMatrix(h, p.data());
      Datum* m = SvMatrix(rows, cols, err);
      if (m)
        for (int32_t c = 1; c <= cols; ++c)
          for (int32_t rr = 1; rr <= rows; ++rr)
            m[1].u.m.re[rr + (c - 1) * rows] = in[size_t(c)][size_t(rr)] ? 1 : 0;
      return AsResult(m);
    }
    case 62: {
      if (!argCheck(2)) return 0;
      double *x = nullptr, *y = nullptr;
      int32_t n = 0;
      // The library hands over two arrays here, counted from 0, which must be released with x_free
      // after copying. They are freed even when the result matrix could not be made.
      if (!XYZ_GetIsoline(h, SvInt(args[1]), SvInt(args[2]), &x, &y, &n) || n < 1) return num(0);
      Datum* m = SvMatrix(n, 2, err);
      if (m)
        for (int32_t i = 0; i < n; ++i) {
          m[1].u.m.re[i + 1] = x[i];
          m[1].u.m.re[i + 1 + n] = y[i];
        }
      x_free(x);
      x_free(y);
      return AsResult(m);
    }
    case 63: return AsResult(Row({double(r.scatter.labelXOffset), double(r.scatter.labelYOffset)}, err));
    case 64: return num(r.scatter.bubbleFlags);
    case 65: return num(r.iso.showTriangulation);
    case 66: {
      double lo = 0, hi = 0;
      // Asks the dataset object for its z range instead of reading a record, so the answer is the
      // one other callers of GetZRange get.
      ds->GetZRange(&lo, &hi);
      return AsResult(Row({lo, hi}, err));
    }
    case 67: return AsResult(Row({double(ds->levelOption1), double(ds->levelOption2), double(ds->levelCount)}, err));
    case 68: return num(ds->contourOption1);
    case 69: return num(ds->contourOption2);
    default: return 0;
  }
}

// Each branch follows one order: check the arguments, record undo where the branch has it, change
// the local copy in r, write that record back. Keeping the checks ahead of undo means that a
// refused call leaves neither an undo record nor a half-made change.
intptr_t Set(CXYZDataSet* ds, int id, Datum* args, ObjStatus* st) {
  int32_t* err = &st->error;
  const DATASETHANDLE h = ds->LibraryHandle();
  if (!h) return 0;
  const bool matrix = XYZ_IsMatrixOnly(h) != 0;
  Records r(h);
  HANDL gc = ds->UpdateContext();
  // One real scalar unless the id says otherwise.
  auto scalar = [&](double* v) -> bool {
    if (st->nargs != 1) return Fail(st, QL_E_NARGS), false;
    if (!SvCheckReal(args[1], 1, err)) return false;
    *v = SvElem(args[1], 1);
    return true;
  };
  auto realCount = [&](int count) -> bool {
    if (st->nargs != 1) return Fail(st, QL_E_NARGS), false;
    return SvCheckReal(args[1], count, err);
  };
  // Null covers both a wrong argument and a handle of another object type; in the first case the
  // error is already set. Callers copy the style out of the returned object, so the record does
  // not depend on the object afterwards.
  auto styleArg = [&](const char* type) -> void* {
    double v;
    if (!scalar(&v)) return nullptr;
    return objreg_lookup_typed(SvInt(args[1]), type);
  };
  // Must run before the matching set lambda, so that the state is recorded while the library still
  // holds the old settings. The kinds used here are 8 for scatter, 9 for surface, 10 for hull and
  // 11 for levels.
  auto undo = [&](int kind) { ds->SaveUndoState(kind, 0); };
  auto setIso = [&]() { XYZ_SetISOCONFIG(h, &r.iso); };
  auto setScatter = [&]() { XYZ_SetSCATTERCONFIG(h, &r.scatter); };
  auto setSurface = [&]() { XYZ_SetSURFACECONFIG(h, &r.surface); };
  auto setHull = [&]() { XYZ_SetHULLCONFIG(h, &r.hull); };
  auto setInterpol = [&]() { XYZ_SetINTERPOLCONFIG(h, &r.interpol); };
  double v = 0;
  switch (id) {
    case 2:
    case 53: {
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      if (!SvIsReal(args[1])) return Fail(st, QL_E_ARGTYPE);
      // Values leaves index 0 unused and the two level functions count from 0, hence data() + 1 in
      // the calls below. They work on the local record, so the dataset is still unchanged when the
      // count is tested.
      std::vector<double> vals = Values(args[1]);
      const int changed = id == 2 ? InsertIsoLevels(&r.iso, vals.data() + 1, SvCount(args[1]))
                                  : DeleteIsoLevels(&r.iso, vals.data() + 1, SvCount(args[1]));
      // Levels that were not there (or all there already): nothing changes,
      // and nothing is handed to the contour either, which would lay out
      // the lines of a document just opened anew (their labels' angles,
      // say) and so change what the next save writes.
      if (changed == 0) {
        SetStoredNothing();
        return 1;
      }
      // Undo kind 11 reads this flag when it records, so it is cleared first; otherwise a value
      // left by an earlier recompute (set id 50) would still apply.
      ds->undoWithInterpolation = 0;
      undo(11);
      setIso();
      return 1;
    }
    case 3: {
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      if (!SvIsReal(args[1])) return Fail(st, QL_E_ARGTYPE);
      // Surplus pens are ignored and surplus levels keep their lines. The pens are gathered
      // completely before anything is changed, so one invalid handle leaves all levels untouched.
      const int n = std::min(SvCount(args[1]), r.iso.n);
      std::vector<G_LINESTYLE> pens;
      for (int k = 1; k <= n; ++k) {
        auto* p = static_cast<G_LINESTYLE*>(objreg_lookup_typed(SvHandle(args[1], k), "OBJ_PEN"));
        if (!p) return 0;
        pens.push_back(*p);
      }
      undo(11);
      for (int k = 0; k < n; ++k) r.iso.levels[k].line = pens[size_t(k)];
      setIso();
      return 1;
    }
    case 4: {
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      if (!SvIsReal(args[1])) return Fail(st, QL_E_ARGTYPE);
      const int rows = Rows(args[1]);
      // At most 100 rows: the header colour and one for each of up to 99 levels.
      if (Cols(args[1]) != 3 || rows > 100) return Fail(st, QL_E_ARGFORMAT);
      std::vector<uint32_t> colors;
      for (int i = 1; i <= rows; ++i) {
        uint32_t c = 0;
        for (int ch = 0; ch < 3; ++ch) {
          // Reads row i across the three columns of the matrix; with 2 rows, row 1 is made of
          // elements 1, 3 and 5. The negated test that follows also refuses NaN, and 255.9 passes
          // since the fraction is cut first.
          const double x = std::trunc(SvElem(args[1], i + ch * rows));
          if (!(x >= 0 && x <= 255)) return 0;
          c |= uint32_t(x) << (8 * ch);
        }
        colors.push_back(c);
      }
      undo(11);
      // Row 1 goes to the header and the following rows to the levels in order. Rows beyond the
      // existing levels are ignored, and levels without a row keep their colour.
      for (int i = 0; i < rows && i <= r.iso.n; ++i)
        (i == 0 ? r.iso.header : r.iso.levels[i - 1]).fillColor = colors[size_t(i)];
      setIso();
      return 1;
    }
    // For id 59 only the orientation is in question, so the colour and frame words are filled with
    // accepted constants. The test comes before undo, so a refused word records nothing.
    case 5: case 6: case 17: case 18: case 19: case 31: case 54: case 59: {
      if (!scalar(&v)) return 0;
      // The orientation word itself: horizontal or along the lines only.
      if (id == 59 && !LabelWordsKept(Clamp16(v), kLabelsLineColour, kLabelsFramed)) return 0;
      undo(11);
      switch (id) {
        case 5: r.iso.colorFilling = Clamp32(v); break;
        // Switches are tested after the fraction is cut, so 0.5 counts as off, and so does NaN.
        case 6: r.iso.connection = int16_t(Clamp16(v) != 0); break;
        // The three label words are bits of one word in the contour set,
        // which is what a document keeps: the switches set those bits.
        case 17: r.iso.labelOrientation = int16_t(Clamp16(v) != 0 ? kLabelsHorizontal : kLabelsAlongLines); break;
        case 18: r.iso.labelColor = int16_t(Clamp16(v) != 0 ? kLabelsLineColour : 0); break;
        case 19: r.iso.labelBox = int16_t(Clamp16(v) != 0 ? kLabelsFramed : 0); break;
        case 31: r.iso.showIsolines = Clamp32(v); break;
        case 54: r.iso.showTriangulation = Clamp32(v) != 0; break;
        default: r.iso.labelOrientation = int16_t(Clamp16(v)); break;
      }
      setIso();
      return 1;
    }
    case 32: {
      if (!realCount(3)) return 0;
      if (!LabelWordsKept(Clamp16(SvElem(args[1], 1)), Clamp16(SvElem(args[1], 2)), Clamp16(SvElem(args[1], 3))))
        return 0;
      undo(11);
      r.iso.labelOrientation = int16_t(Clamp16(SvElem(args[1], 1)));
      r.iso.labelColor = int16_t(Clamp16(SvElem(args[1], 2)));
      r.iso.labelBox = int16_t(Clamp16(SvElem(args[1], 3)));
      setIso();
      return 1;
    }
    case 7:
      if (!scalar(&v)) return 0;
      ds->SetExtraValue(v);
      return 1;
    case 8: case 10: case 12: case 14: case 30: {
      if (!scalar(&v)) return 0;
      undo(8);
      int32_t* f = id == 8 ? &r.scatter.markMin : id == 10 ? &r.scatter.scatterFlags : id == 12 ? &r.scatter.zLabels
                   : id == 14 ? &r.scatter.indexLabels : &r.scatter.markMax;
      *f = Clamp32(v);
      setScatter();
      return 1;
    }
    case 9: case 13: case 15: {
      auto* m = static_cast<G_MARKERSTYLE*>(styleArg("OBJ_MARKER"));
      if (!m) return 0;
      undo(8);
      (id == 9 ? r.scatter.pointMarker : id == 13 ? r.scatter.minMarker : r.scatter.maxMarker) = *m;
      setScatter();
      return 1;
    }
    case 11: {
      auto* f = static_cast<G_TEXTSTYLE*>(styleArg("OBJ_FONT"));
      if (!f) return 0;
      undo(8);
      r.scatter.labelFont = *f;
      setScatter();
      return 1;
    }
    case 16: {
      // One number sets the label format of the contour, scatter and hull records together. Only
      // the upper end is limited: 25 becomes 10, while a negative value passes through, as the
      // complement form for exponential labels needs it to.
      if (!scalar(&v)) return 0;
      undo(8);
      // The hull record is saved with noStackEntry set, unlike the scatter record just before it.
      ds->SaveUndoState(10, 1);
      // More than 10 decimals are drawn (and kept) as 10.
      r.iso.labelFormat = r.scatter.labelFormat = r.hull.labelDigits = std::min(Clamp32(v), 10);
      setIso();
      setScatter();
      setHull();
      return 1;
    }
    case 20: case 21: case 51: case 52: {
      if (!realCount(4)) return 0;
      const double a = SvElem(args[1], 1), b = SvElem(args[1], 2), c = SvElem(args[1], 3), d = SvElem(args[1], 4);
      if (!(std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d))) return 0;
      if (id == 20) return XYZ_InsertLabels(h, gc, 8, a, b, c, d) ? 1 : 0;
      if (id == 21) return XYZ_DeleteLabels(h, gc, 8, a, b, c, d) ? 1 : 0;
      if (id == 51) return XYZ_DeleteLinesInRect(h, gc, a, b, c, d) ? 1 : 0;
      if (!matrix || !(a < b) || !(c < d)) return 0;  // [xmin, xmax, ymin, ymax]
      // The library takes two corners, so the middle values change places: the script's [0, 10, 5,
      // 20] is passed as 0, 5, 10, 20. Scattered data is refused above, since its grid range is
      // set through id 46.
      return XYZ_SetMatrixRange(h, a, c, b, d) ? 1 : 0;
    }
    case 22: {
      auto* f = static_cast<G_TEXTSTYLE*>(styleArg("OBJ_FONT"));
      if (!f) return 0;
      undo(11);
      // Contour and hull labels share one font, so both records are changed and both must be
      // written back.
      r.iso.labelFont = r.hull.labelFont = *f;
      setHull();
      setIso();
      return 1;
    }
    case 23: case 24: case 28: case 29: {
      if (!scalar(&v)) return 0;
      // Hull types 0 to 5; the update takes any other as 0.
      if (id == 23 && !(std::trunc(v) >= 0 && std::trunc(v) <= 5)) return 0;
      undo(10);
      int16_t* f = id == 23 ? &r.hull.hullType : id == 24 ? &r.hull.storedFlag
                   : id == 28 ? &r.hull.horizontalLabels : &r.hull.labelsOn;
      *f = int16_t(id == 29 ? (v != 0) : Clamp16(v));
      setHull();
      return 1;
    }
    case 25:
      if (!scalar(&v)) return 0;
      // NaN fails both comparisons and is refused by the negated test. Id 37 writes the same field
      // but asks only for a finite value.
      if (!(v >= -10 && v <= 10)) return 0;
      undo(9);
      r.surface.outsideZ = v;
      setSurface();
      return 1;
    case 26: {
      if (st->nargs != 3) return Fail(st, QL_E_NARGS);
      for (int k = 1; k <= 3; ++k)
        if (!SvIsReal(args[k])) return Fail(st, QL_E_ARGTYPE);
      const int n = SvCount(args[1]);
      if (SvCount(args[2]) != n || SvCount(args[3]) != n) return Fail(st, QL_E_ARGFORMAT);
      std::vector<double> x = Values(args[1]), y = Values(args[2]), f = Values(args[3]);
      std::vector<int32_t> codes(size_t(n) + 1, 0);
      for (int k = 1; k <= n; ++k) codes[size_t(k)] = Clamp32(f[size_t(k)]);
      // The list only points into the local vectors, which are 1-based like the library's arrays,
      // so it is valid for the duration of this call.
      const XYZ_POINTLIST list{x.data(), y.data(), codes.data(), n};
      return XYZ_CreateUserHull(h, &list) ? 1 : 0;
    }
    case 27: {
      auto* p = static_cast<G_LINESTYLE*>(styleArg("OBJ_PEN"));
      if (!p) return 0;
      undo(10);
      r.hull.hullLine = *p;
      setHull();
      return 1;
    }
    case 34: case 35: case 36: case 37: case 55: {
      if (!scalar(&v)) return 0;
      if (!std::isfinite(v)) return 0;
      undo(9);
      if (id == 34) r.surface.surfaceOptions = Clamp32(v);
      else if (id == 35) r.surface.displayType = int16_t(Clamp16(v));
      else if (id == 36) r.surface.outsideMode = int16_t(Clamp16(v));
      else if (id == 37) r.surface.outsideZ = v;
      else r.surface.barWidth = v;
      setSurface();
      return 1;
    }
    case 38: case 39: {
      auto* p = static_cast<G_LINESTYLE*>(styleArg("OBJ_PEN"));
      if (!p) return 0;
      undo(9);
      (id == 38 ? r.surface.gridLine : r.surface.outsideLine) = *p;
      setSurface();
      return 1;
    }
    case 40: case 41: {
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      uint32_t c;
      if (!SvIsReal(args[1])) return Fail(st, QL_E_ARGTYPE);
      // The argument is not held to one element here; SvReadColor decides whether it can be read
      // as a colour, and the record changes only if it can.
      if (!SvReadColor(args[1], &c)) return 0;
      undo(9);
      (id == 40 ? r.surface.fillColor : r.surface.outsideColor) = c;
      setSurface();
      return 1;
    }
    case 44: case 45: case 48: case 49:
      if (!scalar(&v)) return 0;
      // A matrix is not interpolated: it keeps no interpolation settings.
      if (matrix) return 0;
      // For id 45 one number sets two fields: a positive value switches smoothing on and its whole
      // part becomes the factor. So 3.7 gives on with factor 3, and -2 gives off with factor 0.
      if (id == 44) r.interpol.gridSelector = int16_t(Clamp16(v));
      else if (id == 45) r.interpol.smoothing = int16_t(v > 0), r.interpol.smoothFactor = int16_t(std::max(0, Clamp16(v)));
      else if (id == 48) r.interpol.type = int16_t(Clamp16(v));
      else r.interpol.smoothFactor = int16_t(Clamp16(v));
      setInterpol();
      return 1;
    case 46: {
      if (!realCount(4)) return 0;
      if (matrix) return 0;
      const double a = SvElem(args[1], 1), b = SvElem(args[1], 2), c = SvElem(args[1], 3), d = SvElem(args[1], 4);
      if (!(std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d)) || !(a < b) || !(c < d))
        return 0;
      r.interpol.xmin = a, r.interpol.xmax = b, r.interpol.ymin = c, r.interpol.ymax = d;
      setInterpol();
      // The grid's range decides how far the dataset reaches, so the layer's axes are scaled anew.
      // Both owners are tested because a dataset need not be in a list, nor the list in a layer.
      if (ds->GetOwner() && ds->GetOwner()->GetOwner()) ds->GetOwner()->GetOwner()->AutoScaleAxes();
      return 1;
    }
    case 47: {
      if (!realCount(2)) return 0;
      if (matrix) return 0;
      const double c = std::trunc(SvElem(args[1], 1)), rr = std::trunc(SvElem(args[1], 2));
      // A grid whose node count overflows or cannot be had is refused.
      if (!(c >= 2 && c <= 32767 && rr >= 2 && rr <= 32767)) return 0;
      // The product is formed in size_t after both factors are known to fit 16 bits. The limit is
      // 16,777,216 nodes: 4096 x 4096 is just accepted, 5000 x 4000 is refused.
      const size_t nodes = size_t(c) * size_t(rr);
      if (nodes > 16u * 1024u * 1024u) return 0;
      // Tries to get the memory for one double per node and gives it straight back, so a grid that
      // cannot be held is refused before the record changes.
      double* probe = new (std::nothrow) double[nodes];
      if (!probe) return 0;
      delete[] probe;
      r.interpol.columns = int16_t(c);
      r.interpol.rows = int16_t(rr);
      setInterpol();
      return 1;
    }
    case 50: {
      if (!scalar(&v)) return 0;
      // Must be set before undo(11), which uses it to decide whether the interpolation record is
      // saved as well. The same value is then passed to the library's update.
      ds->undoWithInterpolation = Clamp32(v);
      undo(11);
      if (!matrix) {
        if (CLayer* l = ds->GetOwner() ? ds->GetOwner()->GetOwner() : nullptr) {
          const AXISRANGE &x = l->AxisData(0)->range, &y = l->AxisData(1)->range;
          // An axis may run from high to low, while the grid's range needs its lower bound first,
          // hence min and max. An axis from 10 to 0 gives xmin 0 and xmax 10. A dataset outside a
          // layer keeps its range.
          r.interpol.xmin = std::min(x.minimum, x.maximum);
          r.interpol.xmax = std::max(x.minimum, x.maximum);
          r.interpol.ymin = std::min(y.minimum, y.maximum);
          r.interpol.ymax = std::max(y.minimum, y.maximum);
          setInterpol();
        }
      }
      return XYZ_Update(h, gc, ds->undoWithInterpolation) ? 1 : 0;
    }
    case 56: case 57: case 58: {
      if (!scalar(&v)) return 0;
      if (!std::isfinite(v)) return 0;
      undo(8);
      // Sizes arrive in centimetres and are stored as whole hundredths in 16 bits: 1.25 is kept as
      // 125, and a negative size becomes 0. Get id 60 divides by 100 again.
      if (id == 58) r.scatter.bubbleFlags = uint16_t(std::clamp(Clamp32(v), 0, 65535));
      else (id == 56 ? r.scatter.bubbleMin : r.scatter.bubbleMax) = uint16_t(std::clamp(std::lround(v * 100), 0L, 65535L));
      setScatter();
      return 1;
    }
    case 60: {
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      if (!SvIsReal(args[1])) return Fail(st, QL_E_ARGTYPE);
      const int n = SvCount(args[1]);
      if (n < 1 || n > 3 || Rows(args[1]) != 1) return Fail(st, QL_E_ARGFORMAT);
      int32_t second = 0;
      // The second element is converted before any option is stored, so a value that is no integer
      // leaves all three settings unchanged. The optional third element, the level count, is
      // limited to 1 to 99 instead of refused.
      if (n >= 2 && !SvToInt(SvElem(args[1], 2), &second)) return 0;
      ds->levelOption1 = SvInt(args[1]);
      if (n >= 2) ds->levelOption2 = second;
      if (n == 3) ds->levelCount = std::clamp(Clamp32(SvElem(args[1], 3)), 1, 99);
      return 1;
    }
    case 61:
    case 62:
      if (!scalar(&v)) return 0;
      (id == 61 ? ds->contourOption1 : ds->contourOption2) = Clamp32(v);
      return 1;
    default: return 0;
  }
}

}  // namespace

intptr_t ObjXYZDataSetCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* ds = static_cast<CXYZDataSet*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: return Create(args, st);
    case OBJ_MSG_DESTROY: return DataSetScriptDestroy(ds);
    case OBJ_MSG_FIRST_CHILD:
    case OBJ_MSG_NEXT_CHILD: return 0;
    // The tables hold ids 1 to 69; the rest are the ids every dataset shares.
    case OBJ_MSG_GET:
      // An id from 1 to 69 that the table lacks, such as 21, ends in the table's default and
      // answers 0; it does not fall through to the shared ids.
      if (method >= 1 && method <= 69) return Get(ds, method, args, st);
      return DataSetCommonGet(ds, method, args, st);
    case OBJ_MSG_SET:
      // Own and shared set ids both run inside MarkedSet with the dataset's page, so a new id
      // placed in either table needs no marking code of its own.
      return MarkedSet(ds->GetPage(), st, [&] {
        if (method >= 1 && method <= 69) return Set(ds, method, args, st);
        return DataSetCommonSet(ds, method, args, st);
      });
    case OBJ_MSG_NAME_CHANGED: {
      // Uses the script's name when the argument is a single string that is not null, otherwise
      // the present name, which then only goes through the uniqueness step again.
      std::string name = st->nargs >= 1 && SvIsString(args[1]) && args[1].u.m.count == 1 && args[1].u.m.str[1]
                             ? args[1].u.m.str[1]
                             : ds->GetObjectName();
      // As for XY datasets: a name the stored texts could not keep is refused.
      if (!StorableOrRefused(st, name, kDataSetTextSeparator)) return 0;
      CDataSetList* list = ds->GetOwner();
      if (!list) return 0;
      // Undo is recorded before the name is touched, and only when the requested name differs.
      // MakeUniqueName may still alter the name, so the object gets its result and not the
      // script's text.
      if (name != ds->GetObjectName()) ds->SaveUndoState(7, 0);
      list->MakeUniqueName(name, ds);
      ds->SetObjectName(name);
      if (CDocPage* page = ds->GetPage()) page->SetModifiedFlag(1);
      return 1;
    }
    default: return 0;
  }
}

}  // namespace diagram

int RegisterXYZDataSetType() {
  // The isoline tools mark the dataset's own settings: a label edit sets
  // the label word of the contour page (contour option 1), an isoline
  // inserted or deleted by hand clears the second word of the levels page.
  SetXyzSettingWordSetter([](diagram::CDataSet* d, int which, int value) {
    // The setter receives the base class, so datasets of other kinds can arrive here; the cast
    // gives null for them and they are left alone.
    auto* xyz = dynamic_cast<diagram::CXYZDataSet*>(d);
    if (!xyz) return;
    (which == 0 ? xyz->contourOption1 : xyz->levelOption2) = value;
  });
  return objreg_register_type(OBJ_XYZDATASET, "OBJ_XYZDATASET", diagram::ObjXYZDataSetCallback);
}
