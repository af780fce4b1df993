// The records of contour sets that cross the dataset interface by value:
// the level record ISOLEVEL, the isoline configuration ISOCONFIG (kept byte
// for byte in the global options file) and the hull settings HULLCONFIG;
// and the exported parametric spline c_spline.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "duv2a/duv2a.h"
#include "xlib/x_export.h"

// One contour level (40 bytes). Levels are identified by exact equality of
// their value; the reserved fields are carried and stored, never read here.
typedef struct ISOLEVEL {
  double value;
  double reservedValue;
  G_LINESTYLE line;    // pen of the isolines of this level
  uint32_t fillColor;  // band from this level up to the next higher one
  int32_t reservedWord;
  int32_t spare;       // copied with the record, never stored
} ISOLEVEL;

#define ISO_MAX_LEVELS 101

// Draw flags of every drawing operation of the contour classes.
#define ISO_DRAW_LINES 0x02
#define ISO_DRAW_LABELS 0x04
#define ISO_MODEL_ONLY 0x08
#define ISO_DRAW_HULL 0x10
#define ISO_OWN_COLORS 0x40
#define ISO_ERASE 0x80

// Label-flags word: frame, label in the line colour, fitted to the line's
// gradient, horizontal.
#define ISO_LABEL_FRAME 0x1
#define ISO_LABEL_LINE_COLOR 0x2
#define ISO_LABEL_GRADIENT 0x4
#define ISO_LABEL_HORIZONTAL 0x8

// The isoline configuration (4184 bytes). Its two alignment gaps are real
// members so that a copy carries whatever lies in them.
typedef struct ISOCONFIG {
  ISOLEVEL header;                    // 0: fill colour of the band below the lowest level
  ISOLEVEL levels[ISO_MAX_LEVELS];    // 40: records 1..n in levels[0..n-1]
  int32_t n;                          // 4080
  int16_t connection;                 // 4084: 0 polygon, 1 spline
  uint8_t gap1[2];                    // 4086
  G_TEXTSTYLE labelFont;              // 4088
  int32_t labelFormat;                // 4160: d decimals, or ~d exponential
  int16_t labelOrientation;           // 4164: 8 horizontal, 4 along the line
  int16_t labelColor;                 // 4166: 2 line colour, 0 font colour
  int16_t labelBox;                   // 4168: 1 framed
  uint8_t gap2[2];                    // 4170
  int32_t colorFilling;               // 4172
  int32_t showTriangulation;          // 4176
  int32_t showIsolines;               // 4180
} ISOCONFIG;

#define ISOCONFIG_BYTES 4184

// Hull settings of an XYZ dataset; the hull keeps a copy.
typedef struct HULLCONFIG {
  G_LINESTYLE hullLine;      // 0: pen of the drawn hull
  double labelDistance;      // 16: leader line length, page units
  G_LINESTYLE labelLine;     // 24: pen of the leader lines
  G_TEXTSTYLE labelFont;     // 40
  int32_t labelDigits;       // 112: number format of the z labels
  int16_t hullType;          // 116: 0 grid rectangle .. 5 user-defined
  int16_t storedFlag;        // 118
  int16_t horizontalLabels;  // 120: 1 horizontal, other values vertical
  int16_t labelsOn;          // 122
} HULLCONFIG;

X_BEGIN_DECLS

// The 4184 little-endian bytes of a configuration, gaps included.
X_API void IsoConfigToBytes(const ISOCONFIG* config, uint8_t bytes[ISOCONFIG_BYTES]);
// Reads a configuration from n bytes. 1; 0 and the record untouched when
// fewer than 4184 bytes are given or the level count lies outside 0..101.
X_API int IsoConfigFromBytes(const uint8_t* bytes, size_t n, ISOCONFIG* config);

// Smooths the points x[1..n], y[1..n] (1-based) with a parametric natural
// cubic spline over the chord length and samples it at m evenly spaced
// parameters into xo[1..m], yo[1..m]. Two points give the segment. 0; -1
// and the outputs untouched when m < 2, n < 2, the points span no range in
// x or in y, fewer than 3 points stay after dropping near-duplicates, or
// memory runs out. x and y are work space: afterwards their first entries
// hold the kept points in their own units.
X_API int32_t c_spline(double* x, double* y, int32_t n, double* xo, double* yo, int32_t m);

X_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(ISOLEVEL) == 40, "ISOLEVEL layout");
static_assert(offsetof(ISOCONFIG, n) == 4080 && offsetof(ISOCONFIG, connection) == 4084 &&
                  offsetof(ISOCONFIG, labelFont) == 4088 &&
                  offsetof(ISOCONFIG, labelFormat) == 4160 &&
                  offsetof(ISOCONFIG, labelOrientation) == 4164 &&
                  offsetof(ISOCONFIG, gap2) == 4170 && offsetof(ISOCONFIG, colorFilling) == 4172 &&
                  offsetof(ISOCONFIG, showIsolines) == 4180 && sizeof(ISOCONFIG) == ISOCONFIG_BYTES,
              "ISOCONFIG layout");
static_assert(offsetof(HULLCONFIG, labelDistance) == 16 && offsetof(HULLCONFIG, labelFont) == 40 &&
                  offsetof(HULLCONFIG, hullType) == 116 &&
                  offsetof(HULLCONFIG, horizontalLabels) == 120,
              "HULLCONFIG layout");
#endif
