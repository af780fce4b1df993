// The shared typed records of the tagged-field encoding: the records that
// several kinds of stored object reuse (axis range, line geometry, table
// cell, layer settings, single values). Each operation is one function for
// both directions: it writes when the archive is storing and reads when it
// is loading. A reader that meets another tag or size than the record's
// raises the archive's bad-schema exception (fc::CArchiveException::badSchema)
// and consumes nothing of the record beyond its header.
//
// The headers, strings (114), the end mark (26) and integer arrays (298) live
// in fc/fc_tagged.h and are re-exported here. Records whose in-memory form is
// a graphics-library record (the pen 100, block style 101, text format 104
// and the axis-configuration records 106 to 109) join this library once the
// graphics library defines G_LINESTYLE and G_TEXTSTYLE; the line geometry
// below already carries everything of record 269/103 except its trailing pen.
#pragma once
#include <cstdint>

#include "fc/fc_tagged.h"

using fc::CArchive;
using fc::NewSerializeEndMark;
using fc::NewSerializeIntArray;
using fc::NewSerializeString;
using fc::ReadRecordHeader;
using fc::ReadRecordHeader16;
using fc::ReadStreamRecordHeader;
using fc::ReadStringLength;
using fc::WriteRecordHeader;
using fc::WriteRecordHeader16;
using fc::WriteStreamRecordHeader;

// Tags of the shared records.
enum : uint16_t {
  REC_LAYER_102 = 102,
  REC_LINE_OLD = 103,      // line geometry without the anchors
  REC_AXISRANGE_OLD = 105, // axis range without intervalCount
  REC_DOUBLE = 136,
  REC_WORD = 149,
  REC_LINE = 269,          // line geometry with the end anchor as two floats
  REC_LAYER_279 = 279,
  REC_LONG = 281,
  REC_AXISRANGE = 287,
  REC_TABLECELL = 297
};

// The range part of an axis (the unit of undo and of storage).
struct AXISRANGE {
  double minimum;
  double maximum;
  double tickMinimum;
  double tickMaximum;
  double step;
  uint16_t flags;
  uint8_t minorTicks;
  int16_t precision;
  int16_t intervalCount;
};

// Record 102 (14 bytes): a diagram layer's settings; the meaning of the
// values belongs to the layer.
struct REC102 {
  uint16_t value16;
  uint32_t value32[3];
};

// Record 279 (18 bytes): a diagram layer's settings: five 16-bit values and
// one 8-byte value (kept as its bytes; the layer gives them their meaning).
struct REC279 {
  uint16_t value16[5];
  uint8_t value64[8];
};

// The geometry of a line block: the body of records 103 and 269.
struct LINEGEOMETRY {
  uint16_t arrowFlags;
  int32_t startTriangle[6];  // three points, x then y
  int32_t endTriangle[6];
  int32_t arrowLength;
  int32_t arrowWidth;
  int32_t endPoints[4];      // start x, start y, end x, end y
};

// One cell of a table block, with its two optional texts (owned, allocated
// with the base runtime; null for none).
struct TABLECELL {
  uint8_t alignment;
  uint8_t topPen, bottomPen, leftPen, rightPen;
  uint16_t brush;
  uint16_t font;
  uint16_t format;
  int16_t columnSpan;
  int16_t rowSpan;
  uint16_t horizontalMargin;
  uint16_t verticalMargin;
  uint32_t flags;
  uint16_t angle;
  char* text;
  char* text2;
};

// Record 102 (new and old header).
void NewSerializeRec102(CArchive& ar, REC102* rec);
void SerializeRec102(CArchive& ar, REC102* rec);
// Record 287 (47 bytes); reading also accepts the older record 105 (45
// bytes), which leaves intervalCount as it was.
void NewSerializeAxisRange(CArchive& ar, AXISRANGE* range);
// Record 105 with the old header (the oldest documents).
void SerializeAxisRange(CArchive& ar, AXISRANGE* range);
// The line geometry of record 269 (given the two anchor doubles, stored as
// floats) or 103 (anchors null). Reading accepts either; the anchors are set
// only from a 269 record and only when given. The pen record that follows
// in a line block is the caller's.
void NewSerializeLineGeometry(CArchive& ar, LINEGEOMETRY* geometry, double* anchors);
// Record 103 with the old header.
void SerializeLineGeometry16(CArchive& ar, LINEGEOMETRY* geometry);
// Record 136: one double.
void NewSerializeRec136(CArchive& ar, double* value);
// Record 149: one 16-bit value.
void NewSerializeRec149(CArchive& ar, uint16_t* value);
// Record 281: one 32-bit value.
void NewSerializeRec281(CArchive& ar, int32_t* value);
// Record 279.
void NewSerializeRec279(CArchive& ar, REC279* rec);
// Record 297 (25 bytes) and its two texts as string records; a missing text
// is written as the empty string, and an empty string read back leaves the
// text missing (null).
void NewSerializeRec297(CArchive& ar, TABLECELL* cell);
