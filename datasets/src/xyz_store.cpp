// The stored form of XYZ datasets: the configuration records' codecs and
// the dataset's record sequence (data, interpolation settings, inside
// matrix, user hull, records, contour set), and XYZ_NewSerialize.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "records/records.h"
#include "xlib/x_le.h"
#include "xlib/x_text.h"
#include "lm_data/xy.h"
#include "xyz_dataset.h"

namespace {

using fc::CArchive;
using fc::CArchiveException;

enum : uint16_t {
  REC_ARRAY = 4,
  REC_INTERPOL = 146,
  REC_SCATTER_OLD = 147,
  REC_SURFACE_OLD = 148,
  REC_MATRIXFLAG = 149,
  REC_USERHULL = 157,
  REC_INSIDE = 158,
  REC_EXTREMES = 159,
  REC_CODES_OLD = 256,
  REC_TRIANGULATION_OLD = 257,
  REC_SURFACE = 275,
  REC_SCATTER_277 = 277,
  REC_TRIANGULATION = 288,
  REC_CODES = 290,
  REC_NUMBERS = 291,
  REC_SCATTER = 305,
  REC_HOST_SETTINGS = 316,
  // The interpolation settings the grid was built with, when they are not
  // the stored ones: a record 146 inside.
  REC_BUILT_INTERPOL = 317,
  // The hull settings the hull is drawn with, when they are not the
  // dataset's: a record 155 and its line and font records inside.
  REC_DRAWN_HULL = 318
};

// The largest grid a stored scattered dataset is interpolated on when it
// loads: 2000 x 2000 nodes, 32 MB of values.
constexpr int64_t kMaxLoadedGridNodes = 4000000;

[[noreturn]] void BadSchema() { throw CArchiveException(CArchiveException::badSchema); }
[[noreturn]] void Generic() { throw CArchiveException(CArchiveException::genericException); }

void Expect(CArchive& ar, uint16_t tag, uint32_t* size) {
  uint16_t t;
  fc::ReadRecordHeader(ar, &t, size);
  if (t != tag) BadSchema();
}

constexpr uint32_t kBuiltInterpolSize = 2 + 82;

bool SameInterpol(const INTERPOLCONFIG& a, const INTERPOLCONFIG& b) {
  return a.smoothing == b.smoothing && a.smoothFactor == b.smoothFactor && a.type == b.type && a.spare == b.spare &&
         a.gridSelector == b.gridSelector && a.columns == b.columns && a.rows == b.rows && a.xmin == b.xmin &&
         a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax && a.axisColumns == b.axisColumns &&
         a.axisRows == b.axisRows && a.axisXmin == b.axisXmin && a.axisXmax == b.axisXmax &&
         a.axisYmin == b.axisYmin && a.axisYmax == b.axisYmax;
}

constexpr uint32_t kDrawnHullSize = (2 + 20) + 2 * (2 + 6) + (2 + 66);

bool SameLine(const G_LINESTYLE& a, const G_LINESTYLE& b) {
  return a.style == b.style && a.width == b.width && a.color == b.color;
}

bool SameFont(const G_TEXTSTYLE& a, const G_TEXTSTYLE& b) {
  return a.angle == b.angle && a.height == b.height && a.width == b.width && a.escapement == b.escapement &&
         a.orientation == b.orientation && a.weight == b.weight && a.italic == b.italic &&
         a.underline == b.underline && a.strikeOut == b.strikeOut && a.charSet == b.charSet &&
         a.outPrecision == b.outPrecision && a.clipPrecision == b.clipPrecision && a.quality == b.quality &&
         a.pitchAndFamily == b.pitchAndFamily && std::memcmp(a.faceName, b.faceName, sizeof a.faceName) == 0 &&
         a.color == b.color;
}

bool SameHull(const HULLCONFIG& a, const HULLCONFIG& b) {
  return SameLine(a.hullLine, b.hullLine) && a.labelDistance == b.labelDistance && SameLine(a.labelLine, b.labelLine) &&
         SameFont(a.labelFont, b.labelFont) && a.labelDigits == b.labelDigits && a.hullType == b.hullType &&
         a.storedFlag == b.storedFlag && a.horizontalLabels == b.horizontalLabels && a.labelsOn == b.labelsOn;
}

// A grid that a load would interpolate on: refused when larger than it
// takes.
void CheckLoadedGrid(const INTERPOLCONFIG& c) {
  const bool axis = c.gridSelector != 0;
  const int64_t gx = axis ? c.axisColumns : c.columns;
  const int64_t gy = axis ? c.axisRows : c.rows;
  if (gx * gy > kMaxLoadedGridNodes) BadSchema();
}

}  // namespace

// ---- configuration records ---------------------------------------------------------------

void NewSerialize_SCATTERCONFIG(CArchive& ar, SCATTERCONFIG* c) {
  int old = 0;
  if (ar.IsStoring()) {
    fc::WriteRecordHeader(ar, REC_SCATTER, 38);
  } else {
    uint16_t tag;
    uint32_t size;
    fc::ReadRecordHeader(ar, &tag, &size);
    if (tag == REC_SCATTER && size == 38) old = 0;
    else if (tag == REC_SCATTER_277 && size == 32) old = 277;
    else if (tag == REC_SCATTER_OLD && size == 24) old = 147;
    else BadSchema();
  }
  fc::SerializeField(ar, c->zLabels);
  fc::SerializeField(ar, c->scatterFlags);
  fc::SerializeField(ar, c->indexLabels);
  fc::SerializeField(ar, c->markMin);
  fc::SerializeField(ar, c->markMax);
  fc::SerializeField(ar, c->labelFormat);
  if (old != 147) {
    fc::SerializeField(ar, c->labelXOffset);
    fc::SerializeField(ar, c->labelYOffset);
  }
  if (!old) {
    fc::SerializeField(ar, c->bubbleMin);
    fc::SerializeField(ar, c->bubbleMax);
    fc::SerializeField(ar, c->bubbleFlags);
  } else {
    c->bubbleMin = 20, c->bubbleMax = 120, c->bubbleFlags = 6;
    if (old == 147) c->labelXOffset = c->labelYOffset = 0;
  }
  NewSerializeFont(ar, &c->labelFont);
  NewSerializeRec134(ar, &c->minMarker);
  NewSerializeRec134(ar, &c->maxMarker);
  NewSerializeRec134(ar, &c->pointMarker);
  if (old && c->scatterFlags > 1) {
    // Older records kept the bubble settings in the scatter flags.
    if (c->scatterFlags & 2) c->bubbleFlags |= 2;
    uint32_t r = uint32_t(c->scatterFlags) >> 24;
    if (r < 2) r = 4;
    const double size = std::trunc(c->pointMarker.size * 100);
    c->bubbleMin = uint16_t(std::clamp(size, 0.0, 65535.0));
    c->bubbleMax = uint16_t(std::min<uint32_t>(uint32_t(c->bubbleMin) * r, 65535));
  }
}

void NewSerialize_SURFACECONFIG(CArchive& ar, SURFACECONFIG* c) {
  bool withBar = true;
  if (ar.IsStoring()) {
    // Always the record with the bar width, so that it survives any type.
    fc::WriteRecordHeader(ar, REC_SURFACE, 32);
  } else {
    uint16_t tag;
    uint32_t size;
    fc::ReadRecordHeader(ar, &tag, &size);
    if (tag == REC_SURFACE && size == 32) withBar = true;
    else if (tag == REC_SURFACE_OLD && size == 24) withBar = false;
    else BadSchema();
  }
  fc::SerializeField(ar, c->displayType);
  fc::SerializeField(ar, c->outsideMode);
  fc::SerializeField(ar, c->outsideZ);
  fc::SerializeField(ar, c->fillColor);
  fc::SerializeField(ar, c->outsideColor);
  fc::SerializeField(ar, c->surfaceOptions);
  if (withBar)
    fc::SerializeField(ar, c->barWidth);
  else
    c->barWidth = 3.0;
  NewSerializeRec100(ar, &c->gridLine);
  NewSerializeRec100(ar, &c->outsideLine);
}

void NewSerialize_INTERPOLCONFIG(CArchive& ar, INTERPOLCONFIG* c) {
  if (ar.IsStoring())
    fc::WriteRecordHeader(ar, REC_INTERPOL, 82);
  else
    fc::ExpectRecordHeader(ar, REC_INTERPOL, 82);
  for (int16_t* v : {&c->smoothing, &c->smoothFactor, &c->type, &c->spare, &c->gridSelector,
                     &c->columns, &c->rows})
    fc::SerializeField(ar, *v);
  for (double* v : {&c->xmin, &c->xmax, &c->ymin, &c->ymax}) fc::SerializeField(ar, *v);
  fc::SerializeField(ar, c->axisColumns);
  fc::SerializeField(ar, c->axisRows);
  for (double* v : {&c->axisXmin, &c->axisXmax, &c->axisYmin, &c->axisYmax}) fc::SerializeField(ar, *v);
}

// ---- the dataset ----------------------------------------------------------------------------

void CXYZDataSet::NewSerialize(CArchive& ar, stg::Storage*) {
  if (ar.IsStoring()) {
    if (!contour_) Generic();  // nothing complete to store
    int16_t flag = matrixOnly() ? 1 : 0;
    fc::WriteRecordHeader(ar, REC_MATRIXFLAG, 2);
    ar << flag;
    if (matrixOnly()) {
      fc::WriteRecordHeader(ar, REC_EXTREMES, 16);
      ar << zminI << zmaxI << zminJ << zmaxJ;
      fc::WriteRecordHeader(ar, REC_ARRAY, uint32_t(8 * nx + 8));
      ar << int32_t(1) << nx;
      for (int32_t i = 1; i <= nx; ++i) ar << xv[size_t(i)];
      fc::WriteRecordHeader(ar, REC_ARRAY, uint32_t(8 * ny + 8));
      ar << ny << int32_t(1);
      for (int32_t j = 1; j <= ny; ++j) ar << yv[size_t(j)];
      fc::WriteRecordHeader(ar, REC_ARRAY, uint32_t(8 * uint64_t(nx) * uint64_t(ny) + 8));
      ar << ny << nx;
      for (int32_t i = 1; i <= nx; ++i)
        for (int32_t j = 1; j <= ny; ++j) ar << zm[size_t(i)][size_t(j)];
    } else {
      NewSerialize_INTERPOLCONFIG(ar, &interpol);
      const int32_t n = I_GetNumberOfDataPoints(interp);
      std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1), z(size_t(n) + 1);
      I_GetDataPoints(interp, x.data(), y.data(), z.data());
      fc::WriteRecordHeader(ar, REC_ARRAY, uint32_t(24 * uint64_t(n) + 8));
      ar << n << int32_t(3);
      for (auto* v : {&x, &y, &z})
        for (int32_t i = 1; i <= n; ++i) ar << (*v)[size_t(i)];
      fc::WriteRecordHeader(ar, REC_CODES, uint32_t(4 * n + 4));
      ar << n;
      for (int32_t i = 1; i <= n; ++i) ar << codes[size_t(i)];
      fc::WriteRecordHeader(ar, REC_NUMBERS, uint32_t(4 * n + 4));
      ar << n;
      for (int32_t i = 1; i <= n; ++i) ar << numbers[size_t(i)];
    }
    fc::WriteRecordHeader(ar, REC_INSIDE, uint32_t(uint64_t(insideRows) * uint64_t(insideCols) + 8));
    ar << insideRows << insideCols;
    for (int32_t i = 1; i <= insideRows; ++i)
      for (int32_t j = 1; j <= insideCols; ++j) ar << uint8_t(inside[size_t(i)][size_t(j)]);
    fc::WriteRecordHeader(ar, REC_USERHULL, uint32_t(28 * uhN + 4));
    ar << uhN;
    for (int32_t i = 1; i <= uhN; ++i) ar << uhCodes[size_t(i)];
    for (auto* v : {&uhx, &uhy, &uhz})
      for (int32_t i = 1; i <= uhN; ++i) ar << (*v)[size_t(i)];
    fc::WriteRecordHeader(ar, REC_TRIANGULATION, 2);
    ar << int16_t(iso->showTriangulation);
    NewSerialize_SCATTERCONFIG(ar, &scatter);
    NewSerialize_SURFACECONFIG(ar, &surface);
    // The hull settings as the dataset holds them: one set since the last
    // update has not reached the contour set's hull yet.
    contour_->NewSerialize(ar, &hullConfig);
    NewSerializeIsoConfig(ar, iso.get());
    // The program's own settings, only when it keeps any: a reader that
    // knows nothing of them stops before them.
    if (!hostSettings.empty()) {
      fc::WriteRecordHeader(ar, REC_HOST_SETTINGS, uint32_t(hostSettings.size()));
      ar.Write(hostSettings.data(), hostSettings.size());
    }
    // Settings changed since the grid was interpolated: the grid shown is
    // the earlier settings' one, and the reopened dataset interpolates with
    // those. A reader that knows nothing of them interpolates with the
    // changed ones, as it always did.
    if (!matrixOnly() && !SameInterpol(builtInterpol, interpol)) {
      fc::WriteRecordHeader(ar, REC_BUILT_INTERPOL, kBuiltInterpolSize);
      INTERPOLCONFIG built = builtInterpol;
      NewSerialize_INTERPOLCONFIG(ar, &built);
    }
    // Likewise hull settings set since the last update: the hull is drawn
    // with the ones it was built with.
    if (const CHull* hull = contour_->hull(); hull && !SameHull(hull->config(), hullConfig)) {
      fc::WriteRecordHeader(ar, REC_DRAWN_HULL, kDrawnHullSize);
      HULLCONFIG drawn = hull->config();
      NewSerialize_HULLCONFIG(ar, &drawn);
    }
    return;
  }

  // Loading into a fresh dataset.
  uint16_t tag;
  uint32_t size;
  fc::ReadRecordHeader(ar, &tag, &size);
  int16_t flag = 0;
  ar >> flag;
  if (flag) {
    setMatrixOnly();
    Expect(ar, REC_EXTREMES, &size);
    if (size != 16) BadSchema();
    ar >> zminI >> zmaxI >> zminJ >> zmaxJ;
    int32_t a, b;
    fc::ReadRecordHeader(ar, &tag, &size);
    ar >> a >> nx;
    if (nx < 1) BadSchema();
    fc::CheckRecordCount(ar, uint64_t(nx), 8, size, 8);
    xv.assign(size_t(nx) + 1, 0);
    for (int32_t i = 1; i <= nx; ++i) ar >> xv[size_t(i)];
    fc::ReadRecordHeader(ar, &tag, &size);
    ar >> ny >> b;
    if (ny < 1) BadSchema();
    fc::CheckRecordCount(ar, uint64_t(ny), 8, size, 8);
    yv.assign(size_t(ny) + 1, 0);
    for (int32_t j = 1; j <= ny; ++j) ar >> yv[size_t(j)];
    fc::ReadRecordHeader(ar, &tag, &size);
    int32_t ny2, nx2;
    ar >> ny2 >> nx2;
    if (nx2 != nx || ny2 != ny) BadSchema();
    fc::CheckRecordCount(ar, uint64_t(nx) * uint64_t(ny), 8, size, 8);
    zm.assign(size_t(nx) + 1, std::vector<double>(size_t(ny) + 1, 0));
    for (int32_t i = 1; i <= nx; ++i)
      for (int32_t j = 1; j <= ny; ++j) ar >> zm[size_t(i)][size_t(j)];
    const auto inRange = [](int32_t v, int32_t hi) { return v >= 1 && v <= hi; };
    if (!inRange(zminI, nx) || !inRange(zmaxI, nx) || !inRange(zminJ, ny) || !inRange(zmaxJ, ny))
      FindExtremes();
  } else {
    NewSerialize_INTERPOLCONFIG(ar, &interpol);
    // The grid is computed on load, not stored: its size is not bounded by
    // the record's bytes, so a stated limit refuses what no diagram draws
    // before the work is done.
    CheckLoadedGrid(interpol);
    builtInterpol = interpol;
    Expect(ar, REC_ARRAY, &size);
    int32_t n = 0, columns = 0;
    ar >> n >> columns;
    if (columns != 3) Generic();
    if (n < 1) BadSchema();
    fc::CheckRecordCount(ar, uint64_t(n), 24, size, 8);
    std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1), z(size_t(n) + 1);
    {
      // The columns in one read each: a large dataset loads in a fraction
      // of the time a value-by-value read takes.
      std::vector<uint8_t> bytes(size_t(n) * 8);
      for (auto* v : {&x, &y, &z}) {
        // A short read is a cut block, said as every cut is.
        if (ar.Read(bytes.data(), bytes.size()) != bytes.size()) throw CArchiveException(CArchiveException::endOfFile);
        for (int32_t i = 1; i <= n; ++i) (*v)[size_t(i)] = x_le_f64(bytes.data() + size_t(i - 1) * 8);
      }
    }
    interp = I_Create(uint16_t(interpol.type), n, x.data(), y.data(), z.data(), nullptr);
    if (!interp) Generic();
    fc::ReadRecordHeader(ar, &tag, &size);
    int32_t m = 0;
    ar >> m;
    if (m < 0) BadSchema();
    if (tag == REC_CODES) {
      fc::CheckRecordCount(ar, uint64_t(m), 4, size, 4);
      codes.assign(size_t(m) + 1, 0);
      for (int32_t i = 1; i <= m; ++i) ar >> codes[size_t(i)];
      Expect(ar, REC_NUMBERS, &size);
      int32_t k = 0;
      ar >> k;
      if (k < 0) BadSchema();
      fc::CheckRecordCount(ar, uint64_t(k), 4, size, 4);
      numbers.assign(size_t(k) + 1, 0);
      for (int32_t i = 1; i <= k; ++i) ar >> numbers[size_t(i)];
    } else if (tag == REC_CODES_OLD) {
      fc::CheckRecordCount(ar, uint64_t(m), 4, size, 4);
      codes.assign(size_t(m) + 1, 0);
      for (int32_t i = 1; i <= m; ++i) ar >> codes[size_t(i)];
      numbers.assign(size_t(m) + 1, 0);
      for (int32_t i = 1; i <= m; ++i) numbers[size_t(i)] = i;
    } else {
      BadSchema();
    }
    // The codes follow the points one for one.
    codes.resize(size_t(n) + 1, '0');
    numbers.resize(size_t(n) + 1, 0);
  }
  Expect(ar, REC_INSIDE, &size);
  ar >> insideRows >> insideCols;
  if (insideRows < 0 || insideCols < 0) BadSchema();
  fc::CheckRecordCount(ar, uint64_t(insideRows) * uint64_t(insideCols), 1, size, 8);
  inside.assign(size_t(insideRows) + 1, std::vector<int32_t>(size_t(insideCols) + 1, 0));
  for (int32_t i = 1; i <= insideRows; ++i)
    for (int32_t j = 1; j <= insideCols; ++j) {
      uint8_t v;
      ar >> v;
      inside[size_t(i)][size_t(j)] = v;
    }
  fc::ReadRecordHeader(ar, &tag, &size);
  ar >> uhN;
  if (uhN < 0) BadSchema();
  fc::CheckRecordCount(ar, uint64_t(uhN), 28, size, 4);
  uhCodes.assign(size_t(uhN) + 1, 0);
  uhx.assign(size_t(uhN) + 1, 0);
  uhy.assign(size_t(uhN) + 1, 0);
  uhz.assign(size_t(uhN) + 1, 0);
  for (int32_t i = 1; i <= uhN; ++i) ar >> uhCodes[size_t(i)];
  for (auto* v : {&uhx, &uhy, &uhz})
    for (int32_t i = 1; i <= uhN; ++i) ar >> (*v)[size_t(i)];
  if (!uhN) uhx.clear(), uhy.clear(), uhz.clear(), uhCodes.clear();

  fc::ReadRecordHeader(ar, &tag, &size);
  if ((tag != REC_TRIANGULATION && tag != REC_TRIANGULATION_OLD) || size != 2) BadSchema();
  int16_t tri = 0;
  ar >> tri;
  iso->showTriangulation = tri;
  NewSerialize_SCATTERCONFIG(ar, &scatter);
  NewSerialize_SURFACECONFIG(ar, &surface);
  contour_ = std::make_unique<CContour>();
  contour_->NewSerialize(ar);
  contour_->ReadIsoConfig(iso.get(), 1);
  std::optional<HULLCONFIG> drawnHull;
  if (tag == REC_TRIANGULATION) {
    NewSerializeIsoConfig(ar, iso.get());
    // Bytes after it that are no such record are left unread, as readers
    // before it left them.
    while (ar.BytesLeft() > 0) {
      uint16_t next = 0;
      uint32_t length = 0;
      try {
        fc::ReadRecordHeader(ar, &next, &length);
      } catch (const CArchiveException&) {
        break;
      }
      if (ar.BytesLeft() < length) break;
      if (next == REC_HOST_SETTINGS && length <= XYZ_HOST_SETTINGS_MAX) {
        hostSettings.resize(length);
        if (ar.Read(hostSettings.data(), length) != length) {
          hostSettings.clear();
          break;
        }
      } else if (next == REC_BUILT_INTERPOL && length == kBuiltInterpolSize && !matrixOnly()) {
        INTERPOLCONFIG built{};
        NewSerialize_INTERPOLCONFIG(ar, &built);
        CheckLoadedGrid(built);
        builtInterpol = built;
      } else if (next == REC_DRAWN_HULL && length == kDrawnHullSize) {
        HULLCONFIG hull{};
        NewSerialize_HULLCONFIG(ar, &hull);
        drawnHull = hull;
      } else {
        break;
      }
    }
  } else {
    iso->showIsolines = 1;
  }

  if (!matrixOnly()) {
    // The grid exists again only after interpolating; a load may not be
    // cancelled.
    const INTERPOLCONFIG& c = builtInterpol;
    I_SetInterpolationType(interp, uint16_t(c.type));
    I_SetSmoothfactor(interp, uint16_t(c.smoothing ? c.smoothFactor : 0));
    const bool axis = c.gridSelector != 0;
    I_SetGridMinMax(interp, axis ? c.axisColumns : c.columns, axis ? c.axisXmin : c.xmin, axis ? c.axisXmax : c.xmax,
                    axis ? c.axisRows : c.rows, axis ? c.axisYmin : c.ymin, axis ? c.axisYmax : c.ymax);
    lmdata::SetProgressCancelDisabled(1);
    const int32_t n = int32_t(numbers.size()) - 1;
    SetProgressProc(n >= 4000 || (n > 500 && c.type == 2) ? lmdata::ProgressCallback : nullptr);
    const int r = I_Update(interp);
    lmdata::SetProgressCancelDisabled(0);
    if (r == -1) {
      x_log_error("XYZ-Dataset: %s", lmdata::LoadResString(11119));
      Generic();
    }
    if (r != 1 && r != -2) Generic();
  }

  int ok;
  if (matrixOnly()) {
    std::vector<const double*> rows(size_t(nx) + 1, nullptr);
    for (int32_t i = 1; i <= nx; ++i) rows[size_t(i)] = zm[size_t(i)].data();
    ok = contour_->ReloadGridFromArrays(xv[1], xv[size_t(nx)], yv[1], yv[size_t(ny)], xv.data(),
                                        yv.data(), rows.data(), nx, ny);
  } else {
    ok = contour_->ReloadGridFromInterpolator(interp);
  }
  if (!ok) Generic();
  // The dataset's record is the one the program set: levels that cross no
  // cell edge (outside the data) and label words the contour set keeps in
  // another form stay as set. Older blocks hold none; theirs comes from
  // the contour set.
  if (tag != REC_TRIANGULATION) contour_->ReadIsoConfig(iso.get(), 1);
  if (contour_->hull()) hullConfig = contour_->hull()->config();
  if (drawnHull) contour_->SetHullConfig(*drawnHull);
  if (insideRows != contour_->nx() || insideCols != contour_->ny()) ApplyHull();
}

int32_t XYZ_NewSerialize(DATASETHANDLE* h, void** block, uint32_t* size) {
  if (!h || !block) return 0;
  if (*h != 0) {
    CXYZDataSet* ds = XYZ_Resolve(*h);
    if (!ds) return 0;
    return DS_StoreBlock([](CArchive& ar, void* c) { static_cast<CXYZDataSet*>(c)->NewSerialize(ar, nullptr); },
                         ds, block, size);
  }
  std::unique_ptr<CXYZDataSet> ds(new (std::nothrow) CXYZDataSet);
  if (!ds) {
    DS_SetLastError(DS_ERR_NO_MEMORY);
    return 0;
  }
  DS_LoadBlock([](CArchive& ar, void* c) { static_cast<CXYZDataSet*>(c)->NewSerialize(ar, nullptr); },
               ds.get(), *block, size ? *size : 0);
  DATASETHANDLE nh = DS_Attach(std::move(ds));
  if (!nh) return 0;
  *h = nh;
  return 1;
}
