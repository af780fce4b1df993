// XY datasets of the dataset library: a sequence of (x, y) points kept in
// memory or in two "Data %lu" streams of a document's compound file, with
// the appearance record XYCONFIG2 and the point-set record XYPOINTSET.
//
// Conventions of every export: the dataset handle comes first; a handle that
// names no XY dataset gives the failure value named at the export (0, -1 or
// nothing) and the thread's last error DS_ERR_BAD_ARG. Point arrays are
// 1-based: the pointer points one element before the first value. Point-set
// selectors: 0 the primary set, 1 the external set (fails when it has no y
// stream), -1 the current set; any other value fails. A dataset bound to a
// storage keeps a share of it (Storage::shared_from_this): the storage lives
// at least as long as the dataset stays bound to it.
#pragma once
#include <stdint.h>

#include "duv2a/duv2a_fill.h"
#include "lm_data/lmdata.h"

// Display flags of XYCONFIG2.
enum : int32_t {
  XY_SHOW_LINE = 0x1,
  XY_SHOW_SYMBOLS = 0x2,
  XY_SHOW_DROPLINES = 0x4,
  XY_SHOW_BARS = 0x8,
  XY_SHOW_ERRORBARS = 0x10,
  XY_SHOW_FILL = 0x40,
  XY_SHOW_HATCH = 0x80,
  XY_TWO_POINT_VLINE = 0x400,  // a 2-point set spans the window vertically
  XY_TWO_POINT_HLINE = 0x800   // a 2-point set spans the window horizontally
};

// Bar flags of XYCONFIG2.
enum : int16_t {
  XY_BAR_HORIZONTAL = 0x1,
  XY_BAR_RELATIVE = 0x8,
  XY_BAR_FROM_EDGE = 0x10,
  XY_BAR_HATCHED = 0x20,
  XY_BAR_FILLED = 0x40
};

// Error flags of an error-bar record.
enum : int16_t {
  XY_ERR_FRACTION = 0x1,
  XY_ERR_FIXED = 0x2,
  XY_ERR_PLUS = 0x8,
  XY_ERR_MINUS = 0x10
};

struct XYERRORBAR {
  G_LINESTYLE line = {0, 1, 0};
  int16_t capLineWidth = 2;  // 0.1 mm
  int16_t capWidth = 20;     // logical units
  int16_t flags = 0x19;
  double value = 0.03;
};

// The appearance record of an XY dataset, with the defaults of a new one.
// The hatch type of the hatch records is G_HATCHSTYLE's flags byte (low) and
// its spare byte (high).
struct XYCONFIG2 {
  int16_t hatchBoxMode = 0;  // 0: the set's extent; else the filled points' box
  int32_t displayFlags = XY_SHOW_LINE;
  G_LINESTYLE curveLine = {0, 4, 0};
  G_MARKERSTYLE symbol = {2, 0, 0.2, 0, 0, 1, 0};
  G_LINESTYLE dropLine = {0, 4, 0};
  int16_t barFlags = XY_BAR_FILLED;
  double barOffset = 0.0;            // in bar widths
  uint16_t barWidthRelative = 30;    // per mille of the viewport
  uint16_t barWidthAbsolute = 50;    // logical units
  uint32_t barFillColor = 255;
  G_HATCHSTYLE barHatch = {2, 0, 30, 0, 1, 0, 0};
  G_LINESTYLE barEdgeLine = {0, 4, 0};
  G_HATCHSTYLE curveHatch = {2, 0, 30, 0, 1, 0, 0};
  int16_t fillMode = 0;              // 1: closed curve; else down to the y base
  uint32_t fillColor = 255;
  double yBase = 0.0;
  int32_t xValuesFlag = 1;           // 0: x generated from xStart and xStep
  double xStart = 0.0;
  double xStep = 1.0;
  int32_t symbolInterval = 1;
  XYERRORBAR xError;
  XYERRORBAR yError;
};

// The point-set record. Stored byte for byte (XY_POINTSET_SIZE bytes, see
// XY_EncodePointSet for the offsets) in the dataset's storage record.
struct XYPOINTSET {
  uint32_t xItemId = 0;   // 0: no x stream, x generated
  uint32_t yItemId = 0;   // 0: not stream-backed
  int32_t drawnStart = 0;
  int32_t drawnEnd = 0;
  int32_t n = 0;
  int32_t xIncreasing = 0;  // no x below a maximum before it
  int32_t xMonoton = 0;     // each x above the one before
  double drawnLeft = 1.7976931348623157e308;  // DBL_MAX: drawn range not computed
  double drawnRight = 2.2250738585072014e-308;
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // stored units
  double handleX[20] = {};
  double handleY[20] = {};
  int32_t handleIndex[20] = {};
  int32_t handleCount = 0;
  double xStart = 0.0, xStep = 1.0;
  double xScale = 1.0, xOffset = 0.0, yScale = 1.0, yOffset = 0.0;
};

constexpr int XY_POINTSET_SIZE = 536;
constexpr int XY_MAX_HANDLES = 20;

// The byte image of a point set; gaps are written as 0.
X_API void XY_EncodePointSet(const XYPOINTSET* set, uint8_t out[XY_POINTSET_SIZE]);
// Reads the first `len` bytes (at most XY_POINTSET_SIZE) of an image over
// *set; fields beyond len keep their values. Nothing is checked.
X_API void XY_DecodePointSet(const uint8_t* in, int len, XYPOINTSET* set);

// Stores or loads the record (308 and its sub-records; 286 and 133 are read
// too). A damaged record raises fc::CArchiveException (bad schema).
X_API void NewSerialize_XYCONFIG2(fc::CArchive& ar, XYCONFIG2* config);
// Record 134: a symbol style (shape, size, colours, width).
X_API void NewSerializeRec134(fc::CArchive& ar, G_MARKERSTYLE* marker);

X_BEGIN_DECLS

// ---- creating and destroying ------------------------------------------------

// A new dataset with n points in memory (x null: generated x). 0 and last
// error DS_ERR_NO_MEMORY when no object can be had; 0 when the points cannot
// be copied. A type other than -1 becomes the dataset's element type.
X_API DATASETHANDLE XY_Create(const double* x, const double* y, int32_t n, int32_t type);
// A new dataset whose points go into new streams "Data xid" and "Data yid"
// of the storage (xid 0: no x stream). 0 as XY_Create, or when the streams
// cannot be written.
X_API DATASETHANDLE XY_CreateLink(const double* x, const double* y, int32_t n, stg::Storage* storage,
                                  uint32_t xid, uint32_t yid, int32_t type, int32_t selector);
// Destroys the dataset (its streams stay) and releases the handle.
X_API void XY_Destroy(DATASETHANDLE h, int32_t unused);

// ---- points ---------------------------------------------------------------

// With a storage and a nonzero yid: the selected set (0 or 1) gets new
// streams with the points; otherwise the primary set's points in memory are
// replaced. 1 or 0.
X_API int XY_SetNewData(DATASETHANDLE h, const double* x, const double* y, int32_t n,
                        stg::Storage* storage, uint32_t xid, uint32_t yid, int32_t type,
                        int32_t selector);
// Appends n points to a stream-backed set (x null: generated x, only for a
// set without x stream). Non-finite y values are stored as 0.0 and stay out
// of the y range. 1; 0 for a bad selector, a set of the wrong kind, streams
// that cannot be opened or written.
X_API int XY_AddData(DATASETHANDLE h, const double* x, const double* y, int32_t n, int32_t selector);
// Copies points first .. first + count - 1 (1-based; 0, 0: all) into x[1..],
// y[1..] in shown units. 0 for a range outside 1..n, a bad selector, or
// streams that cannot be read whole; nothing is written then.
X_API int XY_GetData(DATASETHANDLE h, double* x, double* y, int32_t first, int32_t count,
                     int32_t selector);
// n of the set; 0 (and *n = 0) for a bad selector or an empty external set.
X_API int32_t XY_GetNPoints(DATASETHANDLE h, int32_t* n, int32_t selector);
// Moves in-memory points into new streams. 1 (also when the dataset already
// has a storage); 0 when the streams cannot be written: the points then stay
// in memory.
X_API int XY_MemToStorage(DATASETHANDLE h, stg::Storage* storage, uint32_t xid, uint32_t yid);
// Reads the primary set's points out of their streams into memory and lets
// the storage go. 1 (also for a dataset in memory); 0 when the dataset has
// an external set or its streams cannot be read whole: it stays as it was.
X_API int XY_StorageToMem(DATASETHANDLE h);
// Binds a stream-backed dataset to another storage holding the same streams.
X_API void XY_SetNewStorage(DATASETHANDLE h, stg::Storage* storage);
// Every dataset bound to `from`, wherever it is (on a page, held by a script
// alone, in an undo step): bound to `to` when `to` holds all its streams (a
// copy of the whole storage); otherwise, and with `to` null, the primary
// set's points are read into memory and the dataset lets `from` go. One
// with an external set that `to` lacks, or whose streams cannot be read
// whole, stays bound to `from` and keeps it alive. The number moved.
X_API int32_t XY_MoveStorage(stg::Storage* from, stg::Storage* to);
// Renames the item ids of the primary (ext 0) or external set; the streams
// keep their names. Both 0xFFFFFFFF: nothing. 1.
X_API int XY_SetNewItemID(DATASETHANDLE h, uint32_t xid, uint32_t yid, int32_t ext);
// Destroys the dataset's streams and makes it storage-less. 1; 0 when it is
// not stream-backed.
X_API int XY_RemoveStream(DATASETHANDLE h);
// "Data %lu" names (UTF-16, buffers of at least 16 units) of the primary
// (which 0) or external set; an empty x name for a set without x stream.
X_API int XY_GetStreamNames(DATASETHANDLE h, char16_t* xname, char16_t* yname, int32_t which);
X_API int XY_GetItemIDs(DATASETHANDLE h, uint32_t* xid, uint32_t* yid, int32_t ext);
X_API stg::Storage* XY_GetStorage(DATASETHANDLE h);
X_API int XY_IsLinked(DATASETHANDLE h);
X_API int XY_IsLinkedX(DATASETHANDLE h);

// ---- generated x, scale values, ranges, flags -----------------------------------

X_API int XY_SetMinDelta(DATASETHANDLE h, double xstart, double xstep, int32_t selector);
X_API int XY_GetMinDelta(DATASETHANDLE h, double* xstart, double* xstep, int32_t selector);
// Shown = stored * scale + offset, primary set. 0 when a scale is 0.
X_API int XY_SetScaleValues(DATASETHANDLE h, double xscale, double xoffset, double yscale,
                            double yoffset);
X_API int XY_GetScaleValues(DATASETHANDLE h, double* xscale, double* xoffset, double* yscale,
                            double* yoffset);
X_API int XY_GetXRange(DATASETHANDLE h, double* min, double* max, int32_t selector);
X_API int XY_GetYRange(DATASETHANDLE h, double* min, double* max, int32_t selector);
X_API int XY_IsXIncreasing(DATASETHANDLE h, int32_t selector);
X_API int XY_IsXMonoton(DATASETHANDLE h, int32_t selector);
X_API int XY_IsXYDataset(DATASETHANDLE h, int32_t selector);
X_API int32_t XY_UseExtData(DATASETHANDLE h, int32_t flag);
X_API int32_t XY_IsExtData(DATASETHANDLE h);
X_API int32_t XY_SetGetOrgDataFlag(DATASETHANDLE h, int32_t value);
X_API int32_t XY_GetGetOrgDataFlag(DATASETHANDLE h);
X_API int32_t XY_UseMarkerOrgData(DATASETHANDLE h, int32_t flag);
X_API int32_t XY_IsMarkerOrgData(DATASETHANDLE h);

// ---- configuration and state ------------------------------------------------------

X_API void XY_GetConfig(DATASETHANDLE h, XYCONFIG2* config);
X_API void XY_SetConfig(DATASETHANDLE h, XYCONFIG2 config);
// Snapshots for undo: code 5 (configuration and primary scale values), 101
// (item ids and a deep copy of the dataset), 102 (curve line colour, style,
// width). *block receives a new x_malloc block the caller frees with x_free;
// the result is its size, -1 for another code or without memory.
X_API int32_t XY_GetState(DATASETHANDLE h, int32_t code, void** block);
// Writes back a block XY_GetState gave for the same code: 1; 0 otherwise.
X_API int XY_SetState(DATASETHANDLE h, int32_t code, const void* block, int32_t size);

// ---- stored form -------------------------------------------------------------------

// Store (*h nonzero): the dataset's tagged records into a new block (*block,
// *size; x_malloc, owned by the caller), result the length, 0 on failure.
// Load (*h 0): a new dataset from the size bytes at *block, finding its
// streams in the storage; *h receives the handle, result 1. A damaged record
// raises fc::CArchiveException and creates no handle.
X_API int32_t XY_NewSerialize(DATASETHANDLE* h, void** block, uint32_t* size, stg::Storage* storage);
// The framework serialisation, empty for XY datasets: store gives 0 and no
// block; load gives a dataset with the defaults.
X_API int32_t XY_Serialize(DATASETHANDLE* h, void** block, uint32_t* size);

// ---- drawing and picking --------------------------------------------------------------

X_API int XY_Plot(DATASETHANDLE h, HANDL gc, int32_t flags, stg::Storage* storage);
X_API int XY_IsClicked(DATASETHANDLE h, HANDL gc, double ylo, double yhi, double xlo, double xhi,
                       int32_t flags);
X_API void XY_DrawHandle(DATASETHANDLE h, GdiDC* dc, HANDL gc, GdiRect handle, int32_t flags);
X_API int32_t XY_GetCursorPos(DATASETHANDLE h, double* x, double* y, int32_t interpolate);
X_API int32_t XY_FindPointInRect(DATASETHANDLE h, double y0, double y1, double x0, double x1,
                                 double* x, double* y);
X_API int XY_SetPointTo(DATASETHANDLE h, int32_t i, double x, double y, int32_t* yRangeChanged);

X_END_DECLS
