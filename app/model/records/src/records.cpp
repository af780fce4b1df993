// The shared typed records: fixed tags and sizes, payload fields in order,
// little-endian, no padding.
#include "records/records.h"

#include "xlib/x_mem.h"
#include "xlib/x_str.h"

using fc::CArchiveException;

namespace {

// Used by the two readers that accept a newer and an older form: they read the header themselves,
// because header() checks against one fixed tag and size. An archive without a file reports an
// empty path.
[[noreturn]] void bad_schema(CArchive& ar) {
  fc::AfxThrowArchiveException(CArchiveException::badSchema, ar.GetFile() ? ar.GetFile()->GetFilePath() : "");
}

// Reads or writes one field by the archive's direction.
template <typename T>
void field(CArchive& ar, T& v) {
  // The declared type of the member picks the operator and so the number of bytes, which means
  // that changing a member's type changes the stored format.
  if (ar.IsStoring()) ar << v;
  else ar >> v;
}

// The size is the payload's byte count, given by hand, and must equal the sum of the fields the
// caller then passes to field(). Record 102, for example, needs 2 + 3 * 4 = 14.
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
  field(ar, rec->value16);
  for (auto& v : rec->value32) field(ar, v);
}

// 0, 8, 16, 24, 32: minimum, maximum, tickMinimum, tickMaximum, step;
// 40: flags; 42: minorTicks; 43: precision.
void range_body(CArchive& ar, AXISRANGE* r) {
  // Five doubles, 2 + 1 + 2 bytes: 40 + 5 = 45, the whole of record 105. Record 287 appends
  // intervalCount after this body to reach 47, so a field added here would break both sizes.
  field(ar, r->minimum);
  field(ar, r->maximum);
  field(ar, r->tickMinimum);
  field(ar, r->tickMaximum);
  field(ar, r->step);
  field(ar, r->flags);
  field(ar, r->minorTicks);
  field(ar, r->precision);
}

// 0: arrow flags; 2: start triangle; 26: end triangle; 50: arrow length;
// 54: arrow width; 58: end points.
void line_body(CArchive& ar, LINEGEOMETRY* g) {
  // 2 + 24 + 24 + 4 + 4 + 16 = 74 bytes, the same in all three line forms.
  field(ar, g->arrowFlags);
  for (auto& v : g->startTriangle) field(ar, v);
  for (auto& v : g->endTriangle) field(ar, v);
  field(ar, g->arrowLength);
  field(ar, g->arrowWidth);
  for (auto& v : g->endPoints) field(ar, v);
}

// On loading, *text must be null or a block from the base runtime, because the old text is
// released and replaced.
void text_record(CArchive& ar, char** text) {
  if (ar.IsStoring()) {
    std::string s = *text ? *text : "";
    NewSerializeString(ar, &s);
    return;
  }
  std::string s;
  NewSerializeString(ar, &s);
  char* copy = nullptr;
  if (!s.empty()) {
    // The copy is made before the old text is freed, so an exception from the string record or
    // from a failed copy leaves *text valid and still owned by the cell.
    copy = x_str_dup(s.c_str());
    if (!copy) fc::AfxThrowArchiveException(CArchiveException::genericException);
  }
  x_free(*text);
  *text = copy;
}

}  // namespace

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
  // Tag and size are matched as a pair: 287 with 45 bytes, or 105 with 47, is rejected.
  bool current = tag == REC_AXISRANGE && size == 47;
  if (!current && !(tag == REC_AXISRANGE_OLD && size == 45)) bad_schema(ar);
  range_body(ar, range);
  if (current) ar >> range->intervalCount;
}

void SerializeAxisRange(CArchive& ar, AXISRANGE* range) {
  header(ar, REC_AXISRANGE_OLD, 45, true);
  range_body(ar, range);
}

void NewSerializeLineGeometry(CArchive& ar, LINEGEOMETRY* geometry, double* anchors) {
  if (ar.IsStoring()) {
    if (anchors) {
      WriteRecordHeader(ar, REC_LINE, 82);
      ar << float(anchors[0]) << float(anchors[1]);
    } else {
      WriteRecordHeader(ar, REC_LINE_OLD, 74);
    }
    line_body(ar, geometry);
    return;
  }
  uint16_t tag;
  uint32_t size;
  ReadRecordHeader(ar, &tag, &size);
  bool with_anchors = tag == REC_LINE && size == 82;
  if (!with_anchors && !(tag == REC_LINE_OLD && size == 74)) bad_schema(ar);
  if (with_anchors) {
    float x, y;
    // The floats precede the body, so they must be read even when the caller wants no anchors;
    // otherwise the body would start 8 bytes early.
    ar >> x >> y;
    if (anchors) {
      anchors[0] = x;
      anchors[1] = y;
    }
  }
  line_body(ar, geometry);
}

void SerializeLineGeometry16(CArchive& ar, LINEGEOMETRY* geometry) {
  header(ar, REC_LINE_OLD, 74, true);
  line_body(ar, geometry);
}

void NewSerializeRec136(CArchive& ar, double* value) {
  header(ar, REC_DOUBLE, 8, false);
  field(ar, *value);
}

void NewSerializeRec149(CArchive& ar, uint16_t* value) {
  header(ar, REC_WORD, 2, false);
  field(ar, *value);
}

void NewSerializeRec281(CArchive& ar, int32_t* value) {
  header(ar, REC_LONG, 4, false);
  field(ar, *value);
}

void NewSerializeRec279(CArchive& ar, REC279* rec) {
  // 0, 2, 4, 6, 8: five 16-bit values; 10: one 8-byte value.
  header(ar, REC_LAYER_279, 18, false);
  for (auto& v : rec->value16) field(ar, v);
  if (ar.IsStoring()) ar.Write(rec->value64, 8);
  else ar.ReadExact(rec->value64, 8);
}

void NewSerializeRec297(CArchive& ar, TABLECELL* c) {
  // 0: alignment; 1..4: top, bottom, left, right pen; 5: brush; 7: font;
  // 9: column span; 11: row span; 13: angle; 15: horizontal margin;
  // 17: vertical margin; 19: format; 21: flags.
  header(ar, REC_TABLECELL, 25, false);
  // The stored order differs from the member order of TABLECELL: angle comes before the margins
  // and format after them.
  field(ar, c->alignment);
  field(ar, c->topPen);
  field(ar, c->bottomPen);
  field(ar, c->leftPen);
  field(ar, c->rightPen);
  field(ar, c->brush);
  field(ar, c->font);
  field(ar, c->columnSpan);
  field(ar, c->rowSpan);
  field(ar, c->angle);
  field(ar, c->horizontalMargin);
  field(ar, c->verticalMargin);
  field(ar, c->format);
  field(ar, c->flags);
  // The texts are records of their own, not counted in the 25 bytes. Both always follow, even when
  // missing, so a reader knows where the next record starts.
  text_record(ar, &c->text);
  text_record(ar, &c->text2);
}
