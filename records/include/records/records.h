// The shared typed records of the tagged-field encoding: the records that
// several kinds of stored object reuse (pen, block style, text format, axis
// configuration and range, line geometry, table cell, layer settings, single
// values). Each operation is one function for both directions: it writes
// when the archive is storing and reads when it is loading. A reader that
// meets another tag or size than the record's raises the archive's
// bad-schema exception (fc::CArchiveException::badSchema) and consumes
// nothing of the record beyond its header; a record cut short raises the
// end-of-file exception. Sub-records that belong to a record (the pen behind
// a block style, the label format behind record 109...) follow it as records
// of their own and are read and written by the same call.
//
// The headers, strings (114), the end mark (26) and integer arrays (298) live
// in fc/fc_tagged.h and are re-exported here.
#pragma once
#include <cstdint>

#include "duv2a/duv2a.h"
#include "fc/fc_tagged.h"
#include "records/records_export.h"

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
  REC_PEN = 100,
  REC_BLOCKSTYLE = 101,
  REC_LAYER_102 = 102,
  REC_LINE_OLD = 103,      // line geometry without the anchors
  REC_TEXTFORMAT = 104,
  REC_AXISRANGE_OLD = 105, // axis range without intervalCount
  REC_AXISGRID = 106,
  REC_AXISTICKS = 107,
  REC_AXISLINE = 108,
  REC_AXISLABELS = 109,
  REC_AXISCONFIG = 111,
  REC_DOUBLE = 136,
  REC_WORD = 149,
  REC_LINE = 269,          // line geometry with the end anchor as two floats
  REC_LAYER_279 = 279,
  REC_LONG = 281,
  REC_AXISRANGE = 287,
  REC_TABLECELL = 297
};

// The frame style of every page block: colours, the frame pen, corner and
// shadow sizes (page units) and the style flags (0x01 gradient fill, 0x02
// frame drawn with the pen, 0x04 filled, 0x08 shadow, 0x10 rounded corners,
// 0x20..0x80 further options of the frame drawing).
struct BLOCKSTYLE {
  uint32_t fillColor = 0xFFFFFF;
  uint32_t gradientStart = 0xFFFFFF;
  uint32_t gradientEnd = 0x7F7F7F;
  G_LINESTYLE pen = {0, 1, 0};
  uint8_t reserved = 32;  // kept, copied and stored; no meaning to the block
  uint16_t cornerSize = 30;
  uint8_t shadowOffset = 20;
  uint32_t styleFlags = 2;
};

// A text style with the alignment bits of G_SetTextAlign and an inner
// margin (0.1 mm): the text format of text blocks, axis titles and labels.
// Its font height is in 0.1 mm (negative: character height).
struct TEXTFORMAT : G_TEXTSTYLE {
  uint16_t alignment;
  int16_t margin;
};

// The stored appearance of one diagram axis, with the defaults of a new axis.
struct RECORDS_API AXISCONFIG {
  uint16_t parts = 3;        // 1 tick labels shown, 2 axis title shown
  int16_t distance = 0;      // axis line off the layer's edge, 0.1 mm
  G_LINESTYLE linePen = {0, 1, 0};
  uint16_t tickFlags = 10;   // 1/2 major ticks in/out, 4/8 minor ticks in/out
  uint16_t majorTickLength = 20;
  uint16_t minorTickLength = 10;
  uint8_t majorTickWidth = 1;
  uint8_t minorTickWidth = 1;
  TEXTFORMAT labelFormat = DefaultLabelFormat();
  int16_t labelShiftX = 0;
  int16_t labelShiftY = 0;
  uint16_t gridFlags = 13;   // 1 major, 2 minor grid lines, 4 and 8 frame lines
  G_LINESTYLE gridPens[3] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};

  // Arial, 3.5 mm, upright, black, alignment 18, margin 10.
  static TEXTFORMAT DefaultLabelFormat();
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

// The geometry of a line block: the body of records 103 and 269. The line's
// pen is stored behind it as a record 100.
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

// Record 100: a pen as style byte, width byte and colour. Style and width
// are narrowed to their low byte on writing and widened on reading.
RECORDS_API void NewSerializeRec100(CArchive& ar, G_LINESTYLE* pen);
RECORDS_API void SerializeRec100(CArchive& ar, G_LINESTYLE* pen);
// Record 101 and the frame pen as record 100. A shadow offset above 100 is
// set to 20 once the style has been read or written.
RECORDS_API void NewSerializeBlockStyle(CArchive& ar, BLOCKSTYLE* style);
RECORDS_API void SerializeBlockStyle(CArchive& ar, BLOCKSTYLE* style);
// Record 104: a text format. The angle is kept in tenths of a degree
// (reduced to -360..360 first; a value that is no number stores as 0); the
// face name is read back with at most 31 characters and always terminated.
RECORDS_API void NewSerializeRec104(CArchive& ar, TEXTFORMAT* format);
RECORDS_API void SerializeRec104(CArchive& ar, TEXTFORMAT* format);
// The records of an axis configuration, each followed by its sub-records:
// 106 grid flags and the three grid pens; 107 tick flags, lengths and
// widths; 108 distance and the axis-line pen; 109 label shifts and the
// label format.
RECORDS_API void NewSerializeRec106(CArchive& ar, AXISCONFIG* config);
void SerializeRec106(CArchive& ar, AXISCONFIG* config);
RECORDS_API void NewSerializeRec107(CArchive& ar, AXISCONFIG* config);
void SerializeRec107(CArchive& ar, AXISCONFIG* config);
RECORDS_API void NewSerializeRec108(CArchive& ar, AXISCONFIG* config);
void SerializeRec108(CArchive& ar, AXISCONFIG* config);
RECORDS_API void NewSerializeRec109(CArchive& ar, AXISCONFIG* config);
void SerializeRec109(CArchive& ar, AXISCONFIG* config);
// A whole axis configuration: record 111 (parts), then 108, 107, 109, 106.
RECORDS_API void NewSerializeAxisConfig(CArchive& ar, AXISCONFIG* config);
// The old form: 108, 107, 109 and 106 with 16-bit tags, then parts as two
// bare bytes.
RECORDS_API void SerializeAxisConfig(CArchive& ar, AXISCONFIG* config);
// Record 102 (new and old header).
RECORDS_API void NewSerializeRec102(CArchive& ar, REC102* rec);
RECORDS_API void SerializeRec102(CArchive& ar, REC102* rec);
// Record 287 (47 bytes); reading also accepts the older record 105 (45
// bytes), which leaves intervalCount as it was.
RECORDS_API void NewSerializeAxisRange(CArchive& ar, AXISRANGE* range);
// Record 105 with the old header (the oldest documents).
RECORDS_API void SerializeAxisRange(CArchive& ar, AXISRANGE* range);
// A line block's geometry and pen: record 269 (given the two anchor doubles,
// stored as floats) or 103 (anchors null), then the pen as record 100.
// Reading accepts either; the anchors are set only from a 269 record and
// only when given.
RECORDS_API void NewSerializeRec269(CArchive& ar, LINEGEOMETRY* geometry, G_LINESTYLE* pen, double* anchors);
// Record 103 and the pen with the old header.
RECORDS_API void SerializeRec103(CArchive& ar, LINEGEOMETRY* geometry, G_LINESTYLE* pen);
// Record 136: one double.
RECORDS_API void NewSerializeRec136(CArchive& ar, double* value);
// Record 149: one 16-bit value.
RECORDS_API void NewSerializeRec149(CArchive& ar, uint16_t* value);
// Record 281: one 32-bit value.
RECORDS_API void NewSerializeRec281(CArchive& ar, int32_t* value);
// Record 279.
RECORDS_API void NewSerializeRec279(CArchive& ar, REC279* rec);
// Record 297 (25 bytes) and its two texts as string records; a missing text
// is written as the empty string, and an empty string read back leaves the
// text missing (null).
RECORDS_API void NewSerializeRec297(CArchive& ar, TABLECELL* cell);
