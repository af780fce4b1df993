// XYZ datasets of the dataset library: scattered points gridded through
// the interpolation library, or a z matrix over given x and y values; each
// with a contour set, a hull, a per-node inside matrix and five
// configuration records exchanged by value.
//
// Conventions: the dataset handle comes first; a handle that names no XYZ
// dataset gives the failure value named at the export (0 or nothing) and
// the last error DS_ERR_BAD_ARG. Arrays are 1-based. Operations that need a
// contour set answer 0 and change nothing on a dataset that has none (no
// successful update with rebuild yet). Plot, hit test and handle drawing go
// through the shared XY_Plot, XY_IsClicked and XY_DrawHandle.
#pragma once
#include <stdint.h>

#include "lm_data/contour.h"
#include "lm_data/isoconfig.h"
#include "lm_data/lmdata.h"

// Scatter plot at the data points.
typedef struct SCATTERCONFIG {
  int32_t zLabels;        // label every point with its z
  int32_t scatterFlags;   // 1 markers, 2 or more bubbles
  int32_t indexLabels;    // label every point with its number
  int32_t markMin, markMax;
  G_TEXTSTYLE labelFont;
  int32_t labelFormat;    // d decimals, or ~d exponential
  G_MARKERSTYLE minMarker, maxMarker, pointMarker;
  int32_t labelXOffset, labelYOffset;  // 0.01 cm
  uint16_t bubbleMin, bubbleMax;       // 0.01 cm
  uint16_t bubbleFlags;
} SCATTERCONFIG;

// 3D surface and bars.
typedef struct SURFACECONFIG {
  int16_t displayType;
  int16_t outsideMode;
  double outsideZ;
  G_LINESTYLE gridLine, outsideLine;
  uint32_t fillColor, outsideColor;
  int32_t surfaceOptions;
  double barWidth;
} SURFACECONFIG;

// The interpolation grid.
typedef struct INTERPOLCONFIG {
  int16_t smoothing, smoothFactor, type, spare, gridSelector;
  int16_t columns, rows;              // density grid
  double xmin, xmax, ymin, ymax;
  int16_t axisColumns, axisRows;      // axis grid
  double axisXmin, axisXmax, axisYmin, axisYmax;
} INTERPOLCONFIG;

// A user-defined hull handed to XYZ_CreateUserHull.
typedef struct XYZ_POINTLIST {
  const double* x;
  const double* y;
  const int32_t* codes;
  int32_t n;
} XYZ_POINTLIST;

// The stored records of the configuration (tagged fields; the archive's
// direction decides). Loading reads the older records too; a record with a
// tag or size it does not read raises fc::CArchiveException (bad schema).
// SURFACECONFIG is always stored as record 275, with its bar width.
X_API void NewSerialize_SCATTERCONFIG(fc::CArchive& ar, SCATTERCONFIG* c);
X_API void NewSerialize_SURFACECONFIG(fc::CArchive& ar, SURFACECONFIG* c);
X_API void NewSerialize_INTERPOLCONFIG(fc::CArchive& ar, INTERPOLCONFIG* c);

// Store (*h a dataset): its record block into *block (x_malloc, the
// caller frees it) and *size; the length, 0 on failure. Load (*h 0): a new
// dataset from the size bytes at *block, *h its handle, 1. Damaged blocks
// raise fc::CArchiveException and create no handle. Loading scattered
// data grids it again (the progress window's Cancel disabled).
X_API int32_t XYZ_NewSerialize(DATASETHANDLE* h, void** block, uint32_t* size);

// The factory values of new XYZ datasets (the label fonts: Arial, 3.7 mm).
X_API void XYZ_DefaultSCATTERCONFIG(SCATTERCONFIG* c);
X_API void XYZ_DefaultSURFACECONFIG(SURFACECONFIG* c);
X_API void XYZ_DefaultINTERPOLCONFIG(INTERPOLCONFIG* c);
X_API void XYZ_DefaultHULLCONFIG(HULLCONFIG* c);
X_API void XYZ_DefaultISOCONFIG(ISOCONFIG* c);

// A scattered dataset from x, y, z [1..n] (reordered in place by point
// preparation) and point codes (null: '0' for every point). 0 on failure.
X_API DATASETHANDLE XYZ_Create(double* x, double* y, double* z, int32_t n, const int32_t* codes);
// A matrix dataset: z is ny x nx column-major (element j + ny (i - 1) at
// (x[i], y[j])); x and y equally spaced from the first to the last value.
X_API DATASETHANDLE XYZ_CreateMatrix(const double* z, int32_t nx, int32_t ny, double x0, double y0,
                                     double x1, double y1);
X_API DATASETHANDLE XYZ_CreateMatrixXYZ(const double* x, const double* y, const double* z,
                                        int32_t nx, int32_t ny);
// Handle 0 does nothing.
X_API void XYZ_Destroy(DATASETHANDLE h);

X_API int XYZ_GetXRange(DATASETHANDLE h, double* min, double* max);
X_API int XYZ_GetYRange(DATASETHANDLE h, double* min, double* max);
X_API int XYZ_GetZRange(DATASETHANDLE h, double* min, double* max);

X_API void XYZ_SetSCATTERCONFIG(DATASETHANDLE h, const SCATTERCONFIG* c);
X_API void XYZ_SetSURFACECONFIG(DATASETHANDLE h, const SURFACECONFIG* c);
X_API void XYZ_SetINTERPOLCONFIG(DATASETHANDLE h, const INTERPOLCONFIG* c);
X_API void XYZ_SetHULLCONFIG(DATASETHANDLE h, const HULLCONFIG* c);
// Stores the record and applies it to the contour set: 1; 0 without one.
X_API int XYZ_SetISOCONFIG(DATASETHANDLE h, const ISOCONFIG* c);
// Bytes the program keeps with the dataset, settings of its own that the
// library does not read: stored after the configuration records and read
// back with the dataset. Set answers 1, or 0 for more than
// XYZ_HOST_SETTINGS_MAX bytes (nothing kept then); get copies at most
// `size` bytes and answers the number kept (0: none).
#define XYZ_HOST_SETTINGS_MAX 256
X_API int XYZ_SetHostSettings(DATASETHANDLE h, const void* bytes, uint32_t size);
X_API uint32_t XYZ_GetHostSettings(DATASETHANDLE h, void* bytes, uint32_t size);
X_API void XYZ_GetSCATTERCONFIG(DATASETHANDLE h, SCATTERCONFIG* c);
X_API void XYZ_GetSURFACECONFIG(DATASETHANDLE h, SURFACECONFIG* c);
X_API void XYZ_GetINTERPOLCONFIG(DATASETHANDLE h, INTERPOLCONFIG* c);
X_API void XYZ_GetHULLCONFIG(DATASETHANDLE h, HULLCONFIG* c);
X_API void XYZ_GetISOCONFIG(DATASETHANDLE h, ISOCONFIG* c);

// 2D drawing (isolines, labels and hull of a completed update); 1.
X_API int XYZ_Plot(DATASETHANDLE h, HANDL gc, int32_t flags);
// 3D drawing through a 3D view; the arguments pass through; 1.
X_API int XYZ_Plot3D(DATASETHANDLE h, HANDL gc, void* view, double zlo, double zhi, int32_t order,
                     int32_t word);
// Selection marks of the isolines (not while printing).
X_API void XYZ_DrawHandle(DATASETHANDLE h, GdiDC* dc, HANDL gc, GdiRect handle, int32_t flags);
// 1 when the hull, an isoline or (as the scatter settings show them) a data
// point lies in the rectangle; 0 otherwise.
X_API int XYZ_IsClicked(DATASETHANDLE h, HANDL gc, double ylo, double yhi, double xlo, double xhi,
                        int32_t flags);
// The framework serialisation: an empty block both ways; store gives the length, load a new dataset with its defaults.
X_API int32_t XYZ_Serialize(DATASETHANDLE* h, void** block, uint32_t* size);

// Grids (rebuild), contours and applies the hull; 1 or 0.
X_API int XYZ_Update(DATASETHANDLE h, HANDL gc, int32_t rebuild);

X_API int XYZ_CreateUserHull(DATASETHANDLE h, const XYZ_POINTLIST* list);
// The current hull's own 1-based arrays and point count; the hull's polygon
// (null without a contour set).
X_API const CPolygon* XYZ_GetPointerToHullData(DATASETHANDLE h, const double** x, const double** y,
                                                const int32_t** codes, int32_t* n);
X_API int32_t XYZ_GetNPoints(DATASETHANDLE h, int32_t* n);
X_API int32_t XYZ_GetData(DATASETHANDLE h, double* x, double* y, double* z);
X_API int XYZ_InsertLabels(DATASETHANDLE h, HANDL gc, int32_t flags, double x1, double y1,
                           double x2, double y2);
X_API int XYZ_DeleteLabels(DATASETHANDLE h, HANDL gc, int32_t flags, double x1, double y1,
                           double x2, double y2);
X_API int XYZ_DeleteLinesInRect(DATASETHANDLE h, HANDL gc, double x1, double y1, double x2,
                                double y2);
X_API int XYZ_InsertSingleLabel(DATASETHANDLE h, HANDL gc, double x1, double y1, double x2,
                                double y2);
X_API int XYZ_DeleteSingleLabel(DATASETHANDLE h, HANDL gc, double x, double y);
X_API int XYZ_DeleteLines(DATASETHANDLE h, HANDL gc, int32_t flags, const ISOLEVEL* table,
                          int32_t count);
X_API int XYZ_InsertLines(DATASETHANDLE h, HANDL gc, int32_t flags, const ISOLEVEL* table,
                          int32_t count);
X_API int XYZ_GetSingleZValue(DATASETHANDLE h, double x, double y, double* z);
// One visible piece of level L (1-based, list order), line N: new 0-based
// arrays (x_malloc; the caller frees them with x_free). 1, or 0 and count 0.
X_API int XYZ_GetIsoline(DATASETHANDLE h, int32_t level, int32_t line, double** x, double** y,
                         int32_t* count);
X_API int XYZ_GetSingleDataPoint(DATASETHANDLE h, int32_t i, double* x, double* y, double* z);
X_API int32_t XYZ_GetZMinIndex(DATASETHANDLE h, int32_t* index);
X_API int32_t XYZ_GetZMaxIndex(DATASETHANDLE h, int32_t* index);
// Area share in percent of each band (0: below the lowest level) into the
// reserved value of table[k], an ISOLEVEL table laid out like the header and
// levels of ISOCONFIG. 1; 0 without levels or contour set.
X_API int XYZ_GetArea(DATASETHANDLE h, void* table);
X_API void XYZ_GetMatrixNRows(DATASETHANDLE h, int32_t* n);
X_API void XYZ_GetMatrixRowData(DATASETHANDLE h, double* y);
X_API void XYZ_GetMatrixNCols(DATASETHANDLE h, int32_t* n);
X_API void XYZ_GetMatrixColData(DATASETHANDLE h, double* x);
X_API void XYZ_GetMatrixData(DATASETHANDLE h, double** z);
X_API void XYZ_GetInsideMatrix(DATASETHANDLE h, int32_t** inside);
X_API int XYZ_IsMatrixOnly(DATASETHANDLE h);
X_API int XYZ_SetMatrixRange(DATASETHANDLE h, double x0, double y0, double x1, double y1);
X_API void XYZ_GetMatrixRange(DATASETHANDLE h, double* x0, double* y0, double* x1, double* y1);
