// The shared typed records: fixed tags and sizes, payload fields in order,
// little-endian, no padding.
#include "records/records.h"

#include <cmath>
#include <cstring>

#include "duv2a/duv2a_text.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

using fc::CArchiveException;

namespace {

// Reports the archive's file path with the error, or an empty path when the archive has no file.
// It does not return, so callers can use it as the last word of a check.
[[noreturn]] void bad_schema(CArchive& ar) {
  fc::AfxThrowArchiveException(CArchiveException::badSchema, ar.GetFile() ? ar.GetFile()->GetFilePath() : "");
}

// Settles the direction and the header form for a record. Loading demands exactly this tag and
// size before a payload byte is touched, so the bodies can read fields at fixed offsets without
// checking lengths. The size passed must equal the sum of the fields that follow; sub-records
// behind it are not counted.
void header(CArchive& ar, uint16_t tag, uint32_t size, bool old_form) {
  if (ar.IsStoring()) {
    if (old_form) WriteRecordHeader16(ar, tag, size);
    else WriteRecordHeader(ar, tag, size);
  } else if (old_form) {
    fc::ExpectRecordHeader16(ar, tag, size);
  } else {
    fc::ExpectRecordHeader(ar, tag, size);
  }
}

void rec102(CArchive& ar, REC102* rec, bool old_form) {
  // 0: 16-bit value; 2, 6, 10: three 32-bit values.
  header(ar, REC_LAYER_102, 14, old_form);
  fc::SerializeField(ar, rec->value16);
  // 2 bytes before the loop and 3 x 4 in it make the 14 of the header.
  for (auto& v : rec->value32) fc::SerializeField(ar, v);
}

// 0, 8, 16, 24, 32: minimum, maximum, tickMinimum, tickMaximum, step;
// 40: flags; 42: minorTicks; 43: precision.
void range_body(CArchive& ar, AXISRANGE* r) {
  // The order of these calls is the file layout: 5 x 8 + 2 + 1 + 2 = 45 bytes. intervalCount stays
  // out so that the 45-byte and the 47-byte record can share this body; the longer one handles it
  // behind.
  fc::SerializeField(ar, r->minimum);
  fc::SerializeField(ar, r->maximum);
  fc::SerializeField(ar, r->tickMinimum);
  fc::SerializeField(ar, r->tickMaximum);
  fc::SerializeField(ar, r->step);
  fc::SerializeField(ar, r->flags);
  fc::SerializeField(ar, r->minorTicks);
  fc::SerializeField(ar, r->precision);
}

// 0: arrow flags; 2: start triangle; 26: end triangle; 50: arrow length;
// 54: arrow width; 58: end points.
void line_body(CArchive& ar, LINEGEOMETRY* g) {
  // 2 + 24 + 24 + 4 + 4 + 16 = 74 bytes, the whole payload of record 103 and the part of record
  // 269 behind its two floats.
  fc::SerializeField(ar, g->arrowFlags);
  for (auto& v : g->startTriangle) fc::SerializeField(ar, v);
  for (auto& v : g->endTriangle) fc::SerializeField(ar, v);
  fc::SerializeField(ar, g->arrowLength);
  fc::SerializeField(ar, g->arrowWidth);
  for (auto& v : g->endPoints) fc::SerializeField(ar, v);
}

void pen(CArchive& ar, G_LINESTYLE* p, bool old_form) {
  header(ar, REC_PEN, 6, old_form);
  if (ar.IsStoring()) {
    // The casts keep the low byte: a width of 300 (0x12C) is written as 44. The pen in memory
    // keeps its 300, so it differs from what a later load gives.
    ar << uint8_t(p->style) << uint8_t(p->width) << p->color;
  } else {
    // One-byte locals, because the members are wider than their stored form and reading straight
    // into them would take too many bytes.
    uint8_t style, width;
    ar >> style >> width >> p->color;
    p->style = style;
    p->width = width;
  }
}

void block_style(CArchive& ar, BLOCKSTYLE* s, bool old_form) {
  // 0: fill; 4, 8: gradient start and end; 12: reserved byte; 13: corner
  // size; 15: shadow offset; 16: style flags.
  header(ar, REC_BLOCKSTYLE, 20, old_form);
  // The fields add up to 4 + 4 + 4 + 1 + 2 + 1 + 4 = 20. The pen sits in the middle of the struct
  // but is written behind the record, so the struct cannot be copied as one block.
  fc::SerializeField(ar, s->fillColor);
  fc::SerializeField(ar, s->gradientStart);
  fc::SerializeField(ar, s->gradientEnd);
  fc::SerializeField(ar, s->reserved);
  fc::SerializeField(ar, s->cornerSize);
  fc::SerializeField(ar, s->shadowOffset);
  fc::SerializeField(ar, s->styleFlags);
  pen(ar, &s->pen, old_form);
  // Runs in both directions and after the fields: when storing, an offset of 150 reaches the file
  // as 150 and only then becomes 20 in memory. 100 itself is kept.
  if (s->shadowOffset > 100) s->shadowOffset = 20;
}

// The font block and face name of a text style: bytes 8 to 67 of the text
// style's 72-byte file form, which record 104 carries unchanged.
constexpr size_t kFontAt = 8, kFontBytes = 60;

int16_t tenths_of_degrees(double angle) {
  // Whole turns carry no information for a text and would not fit 16 bits.
  if (!std::isfinite(angle)) return 0;
  // fmod keeps the sign and leaves less than one turn, so the tenths lie within -3599..3599 and
  // fit. 725.55 leaves 5.55 and gives 55; -12.37 gives -123, cut towards zero and not rounded.
  return int16_t(std::trunc(std::fmod(angle, 360.0) * 10.0));
}

void text_format(CArchive& ar, TEXTFORMAT* f, bool old_form) {
  // 0: alignment; 2: margin; 4: angle x 10; 6: colour; 10: font block;
  // 38: face name (32 bytes).
  header(ar, REC_TEXTFORMAT, 70, old_form);
  // The record carries only bytes 8 to 67 of this form. When loading, the rest stays zero for the
  // conversion, which is why angle and colour are assigned from the record after it.
  uint8_t bytes[G_TEXTSTYLE_BYTES] = {};
  if (ar.IsStoring()) {
    G_TextStyleToBytes(f, bytes);
    // Only the name itself: what lies behind its terminator is not written.
    uint8_t* face = bytes + 36;
    // Bounded by the array, since a name may fill all 32 characters without a terminator; then
    // nothing is left to clear. The face ends at 36 + 32 = 68, just where the font block of 8 + 60
    // ends.
    size_t n = strnlen(f->faceName, sizeof f->faceName);
    memset(face + n, 0, sizeof f->faceName - n);
    ar << f->alignment << f->margin << tenths_of_degrees(f->angle) << f->color;
    ar.Write(bytes + kFontAt, kFontBytes);
    return;
  }
  // Everything is read into locals and the byte buffer first, so a record cut short throws before
  // the caller's format has been changed.
  uint16_t alignment;
  int16_t margin, angle;
  uint32_t color;
  ar >> alignment >> margin >> angle >> color;
  ar.ReadExact(bytes + kFontAt, kFontBytes);
  G_TextStyleFromBytes(bytes, sizeof bytes, f);
  // Must follow the conversion above, which fills the same struct. -123 tenths come back as -12.3.
  f->angle = angle * 0.1;
  f->color = color;
  f->alignment = alignment;
  f->margin = margin;
}

void rec106(CArchive& ar, AXISCONFIG* c, bool old_form) {
  // The size covers the flags alone; the three pens follow as complete records in array order,
  // with the same header form.
  header(ar, REC_AXISGRID, 2, old_form);
  fc::SerializeField(ar, c->gridFlags);
  for (auto& p : c->gridPens) pen(ar, &p, old_form);
}

void rec107(CArchive& ar, AXISCONFIG* c, bool old_form) {
  // Three 16-bit values and two bytes: 3 x 2 + 2 = 8.
  header(ar, REC_AXISTICKS, 8, old_form);
  fc::SerializeField(ar, c->tickFlags);
  fc::SerializeField(ar, c->majorTickLength);
  fc::SerializeField(ar, c->minorTickLength);
  fc::SerializeField(ar, c->majorTickWidth);
  fc::SerializeField(ar, c->minorTickWidth);
}

void rec108(CArchive& ar, AXISCONFIG* c, bool old_form) {
  header(ar, REC_AXISLINE, 2, old_form);
  fc::SerializeField(ar, c->distance);
  pen(ar, &c->linePen, old_form);
}

void rec109(CArchive& ar, AXISCONFIG* c, bool old_form) {
  header(ar, REC_AXISLABELS, 4, old_form);
  // Two 16-bit shifts fill the 4 bytes; the label format is a record of its own behind them.
  fc::SerializeField(ar, c->labelShiftX);
  fc::SerializeField(ar, c->labelShiftY);
  text_format(ar, &c->labelFormat, old_form);
}

void text_record(CArchive& ar, char** text) {
  if (ar.IsStoring()) {
    // A missing text still produces a record, so the reader can expect both texts of a cell
    // without a flag telling which exist.
    std::string s = *text ? *text : "";
    NewSerializeString(ar, &s);
    return;
  }
  // The string is read before the old text is touched: if reading throws, the caller still owns a
  // valid pointer.
  std::string s;
  NewSerializeString(ar, &s);
  char* copy = nullptr;
  if (!s.empty()) {
    copy = x_str_dup(s.c_str());
    if (!copy) fc::AfxThrowArchiveException(CArchiveException::genericException);
  }
  // Freed only once the copy exists, for the same reason. The old text is released even when the
  // new one is empty, so the pointer passed in must be null or come from the base runtime's
  // allocator.
  x_free(*text);
  *text = copy;
}

}  // namespace

TEXTFORMAT AXISCONFIG::DefaultLabelFormat() {
  TEXTFORMAT f{};
  // Negative means character height, in 0.1 mm: -35 is 3.5 mm.
  f.height = -35;
  f.weight = 400;
  f.outPrecision = 3;
  f.clipPrecision = 2;
  f.quality = 1;
  f.pitchAndFamily = 34;
  // Six bytes: the five letters and the terminator.
  memcpy(f.faceName, "Arial", 6);
  f.alignment = 18;
  f.margin = 10;
  return f;
}

// The public pairs below differ only in the last argument. It is handed down to the sub-records,
// so a record and its pens share one header form: a pen starts with 100, 6 in the new form and
// 100, 0, 6 in the old.
void NewSerializeRec100(CArchive& ar, G_LINESTYLE* p) { pen(ar, p, false); }
void SerializeRec100(CArchive& ar, G_LINESTYLE* p) { pen(ar, p, true); }
void NewSerializeBlockStyle(CArchive& ar, BLOCKSTYLE* style) { block_style(ar, style, false); }
void SerializeBlockStyle(CArchive& ar, BLOCKSTYLE* style) { block_style(ar, style, true); }
void NewSerializeRec104(CArchive& ar, TEXTFORMAT* format) { text_format(ar, format, false); }
void SerializeRec104(CArchive& ar, TEXTFORMAT* format) { text_format(ar, format, true); }
void NewSerializeRec106(CArchive& ar, AXISCONFIG* c) { rec106(ar, c, false); }
void SerializeRec106(CArchive& ar, AXISCONFIG* c) { rec106(ar, c, true); }
void NewSerializeRec107(CArchive& ar, AXISCONFIG* c) { rec107(ar, c, false); }
void SerializeRec107(CArchive& ar, AXISCONFIG* c) { rec107(ar, c, true); }
void NewSerializeRec108(CArchive& ar, AXISCONFIG* c) { rec108(ar, c, false); }
void SerializeRec108(CArchive& ar, AXISCONFIG* c) { rec108(ar, c, true); }
void NewSerializeRec109(CArchive& ar, AXISCONFIG* c) { rec109(ar, c, false); }
void SerializeRec109(CArchive& ar, AXISCONFIG* c) { rec109(ar, c, true); }

void NewSerializeAxisConfig(CArchive& ar, AXISCONFIG* c) {
  header(ar, REC_AXISCONFIG, 2, false);
  fc::SerializeField(ar, c->parts);
  // The order 108, 107, 109, 106 is fixed by the format; each reader accepts only its own tag, so
  // swapping two calls makes stored configurations fail with bad schema.
  rec108(ar, c, false);
  rec107(ar, c, false);
  rec109(ar, c, false);
  rec106(ar, c, false);
}

void SerializeAxisConfig(CArchive& ar, AXISCONFIG* c) {
  rec108(ar, c, true);
  rec107(ar, c, true);
  rec109(ar, c, true);
  rec106(ar, c, true);
  // These two bytes have no header, so nothing checks them: whatever follows the last grid pen is
  // taken as the parts.
  fc::SerializeField(ar, c->parts);
}

void NewSerializeRec269(CArchive& ar, LINEGEOMETRY* geometry, G_LINESTYLE* p, double* anchors) {
  if (ar.IsStoring()) {
    if (anchors) {
      // 8 bytes of floats and the 74 of the common body.
      WriteRecordHeader(ar, REC_LINE, 82);
      ar << float(anchors[0]) << float(anchors[1]);
    } else {
      WriteRecordHeader(ar, REC_LINE_OLD, 74);
    }
  } else {
    uint16_t tag;
    uint32_t size;
    ReadRecordHeader(ar, &tag, &size);
    // Tag and size must match as a pair; a 269 of 74 bytes or a 103 of 82 is refused.
    bool with_anchors = tag == REC_LINE && size == 82;
    if (!with_anchors && !(tag == REC_LINE_OLD && size == 74)) bad_schema(ar);
    if (with_anchors) {
      // The floats are consumed even when the caller wants no anchors, otherwise the body would
      // start 8 bytes too early.
      float x, y;
      ar >> x >> y;
      if (anchors) {
        anchors[0] = x;
        anchors[1] = y;
      }
    }
  }
  line_body(ar, geometry);
  pen(ar, p, false);
}

void SerializeRec103(CArchive& ar, LINEGEOMETRY* geometry, G_LINESTYLE* p) {
  header(ar, REC_LINE_OLD, 74, true);
  line_body(ar, geometry);
  pen(ar, p, true);
}

void NewSerializeRec102(CArchive& ar, REC102* rec) { rec102(ar, rec, false); }
void SerializeRec102(CArchive& ar, REC102* rec) { rec102(ar, rec, true); }

void NewSerializeAxisRange(CArchive& ar, AXISRANGE* range) {
  if (ar.IsStoring()) {
    WriteRecordHeader(ar, REC_AXISRANGE, 47);
    range_body(ar, range);
    ar << range->intervalCount;
    return;
  }
  uint16_t tag;
  uint32_t size;
  ReadRecordHeader(ar, &tag, &size);
  // Remembers which form was met, because the 45 bytes both share are read the same way and only
  // the newer one has two more behind them.
  bool current = tag == REC_AXISRANGE && size == 47;
  if (!current && !(tag == REC_AXISRANGE_OLD && size == 45)) bad_schema(ar);
  range_body(ar, range);
  if (current) ar >> range->intervalCount;
}

void SerializeAxisRange(CArchive& ar, AXISRANGE* range) {
  header(ar, REC_AXISRANGE_OLD, 45, true);
  range_body(ar, range);
}

void NewSerializeRec136(CArchive& ar, double* value) {
  header(ar, REC_DOUBLE, 8, false);
  fc::SerializeField(ar, *value);
}

void NewSerializeRec149(CArchive& ar, uint16_t* value) {
  header(ar, REC_WORD, 2, false);
  fc::SerializeField(ar, *value);
}

void NewSerializeRec281(CArchive& ar, int32_t* value) {
  header(ar, REC_LONG, 4, false);
  fc::SerializeField(ar, *value);
}

void NewSerializeRec279(CArchive& ar, REC279* rec) {
  // 0, 2, 4, 6, 8: five 16-bit values; 10: one 8-byte value.
  header(ar, REC_LAYER_279, 18, false);
  for (auto& v : rec->value16) fc::SerializeField(ar, v);
  // Copied as raw bytes in both directions, without interpreting them as a number.
  if (ar.IsStoring()) ar.Write(rec->value64, 8);
  else ar.ReadExact(rec->value64, 8);
}

void NewSerializeRec297(CArchive& ar, TABLECELL* c) {
  // 0: alignment; 1..4: top, bottom, left, right pen; 5: brush; 7: font;
  // 9: column span; 11: row span; 13: angle; 15: horizontal margin;
  // 17: vertical margin; 19: format; 21: flags.
  header(ar, REC_TABLECELL, 25, false);
  // The order follows the record and not the struct: format comes after the margins and angle
  // before them. Five bytes, eight 16-bit values and the 32-bit flags make 25.
  fc::SerializeField(ar, c->alignment);
  fc::SerializeField(ar, c->topPen);
  fc::SerializeField(ar, c->bottomPen);
  fc::SerializeField(ar, c->leftPen);
  fc::SerializeField(ar, c->rightPen);
  fc::SerializeField(ar, c->brush);
  fc::SerializeField(ar, c->font);
  fc::SerializeField(ar, c->columnSpan);
  fc::SerializeField(ar, c->rowSpan);
  fc::SerializeField(ar, c->angle);
  fc::SerializeField(ar, c->horizontalMargin);
  fc::SerializeField(ar, c->verticalMargin);
  fc::SerializeField(ar, c->format);
  fc::SerializeField(ar, c->flags);
  text_record(ar, &c->text);
  text_record(ar, &c->text2);
}
