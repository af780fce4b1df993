// The XY configuration record in the tagged-field encoding, the symbol
// record 134 and the byte image of a point set.
#include <cstring>

#include "records/records.h"
#include "xy_dataset.h"

using fc::CArchive;
using fc::CArchiveException;

namespace {

enum : uint16_t {
  REC_XYCONFIG_OLD = 133,  // size 40: no symbol interval, no error bars
  REC_MARKER = 134,
  REC_BARS = 258,
  REC_HATCH = 259,
  REC_XYCONFIG_286 = 286,  // size 44: no error bars
  REC_XYCONFIG = 308,
  REC_ERRORBAR = 309
};

// 258 (18 bytes): 0 bar flags; 2 offset; 10 relative width; 12 absolute
// width; 14 fill colour.
void rec258(CArchive& ar, XYCONFIG2* c) {
  if (ar.IsStoring()) WriteRecordHeader(ar, REC_BARS, 18);
  else fc::ExpectRecordHeader(ar, REC_BARS, 18);
  fc::SerializeField(ar, c->barFlags);
  fc::SerializeField(ar, c->barOffset);
  fc::SerializeField(ar, c->barWidthRelative);
  fc::SerializeField(ar, c->barWidthAbsolute);
  fc::SerializeField(ar, c->barFillColor);
}

// 259 (11 bytes): 0 hatch type (16 bits); 2 line distance; 4 line offset;
// 6 line colour; 10 line width (one byte).
void rec259(CArchive& ar, G_HATCHSTYLE* h) {
  if (ar.IsStoring()) {
    WriteRecordHeader(ar, REC_HATCH, 11);
    ar << uint16_t(h->flags | (h->spare << 8)) << h->spacing << h->offset << h->color << h->width;
    return;
  }
  fc::ExpectRecordHeader(ar, REC_HATCH, 11);
  uint16_t type;
  ar >> type >> h->spacing >> h->offset >> h->color >> h->width;
  h->flags = uint8_t(type & 0xFF);
  h->spare = uint8_t(type >> 8);
}

// 309 (14 bytes): 0 error flags; 2 cap line width; 4 cap width; 6 value.
// The bar line follows as record 100.
void rec309(CArchive& ar, XYERRORBAR* e) {
  if (ar.IsStoring()) WriteRecordHeader(ar, REC_ERRORBAR, 14);
  else fc::ExpectRecordHeader(ar, REC_ERRORBAR, 14);
  fc::SerializeField(ar, e->flags);
  fc::SerializeField(ar, e->capLineWidth);
  fc::SerializeField(ar, e->capWidth);
  fc::SerializeField(ar, e->value);
  NewSerializeRec100(ar, &e->line);
}

// Head 308 (44 bytes): 0 hatch box mode; 2 display flags; 6 fill mode;
// 8 fill colour; 12 y base; 20 x-values flag; 24 x start; 32 x step;
// 40 symbol interval (absent from the 40-byte head 133).
void head(CArchive& ar, XYCONFIG2* c, bool withInterval) {
  fc::SerializeField(ar, c->hatchBoxMode);
  fc::SerializeField(ar, c->displayFlags);
  fc::SerializeField(ar, c->fillMode);
  fc::SerializeField(ar, c->fillColor);
  fc::SerializeField(ar, c->yBase);
  fc::SerializeField(ar, c->xValuesFlag);
  fc::SerializeField(ar, c->xStart);
  fc::SerializeField(ar, c->xStep);
  if (withInterval) fc::SerializeField(ar, c->symbolInterval);
}

// 8-byte little-endian helpers of the point-set image.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void putd(uint8_t* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
double getd(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

}  // namespace

void NewSerializeRec134(CArchive& ar, G_MARKERSTYLE* m) {
  // 0 shape; 4 size; 12 line colour; 16 fill colour; 20 line width.
  if (ar.IsStoring()) WriteRecordHeader(ar, REC_MARKER, 24);
  else fc::ExpectRecordHeader(ar, REC_MARKER, 24);
  fc::SerializeField(ar, m->shape);
  fc::SerializeField(ar, m->size);
  fc::SerializeField(ar, m->lineColor);
  fc::SerializeField(ar, m->fillColor);
  fc::SerializeField(ar, m->lineWidth);
}

void NewSerialize_XYCONFIG2(CArchive& ar, XYCONFIG2* c) {
  bool errorBars = true;
  if (ar.IsStoring()) {
    WriteRecordHeader(ar, REC_XYCONFIG, 44);
    head(ar, c, true);
  } else {
    uint16_t tag;
    uint32_t size;
    ReadRecordHeader(ar, &tag, &size);
    if (tag == REC_XYCONFIG_OLD && size == 40) {
      head(ar, c, false);
      c->symbolInterval = 1;
      errorBars = false;
    } else if ((tag == REC_XYCONFIG || tag == REC_XYCONFIG_286) && size == 44) {
      head(ar, c, true);
      errorBars = tag == REC_XYCONFIG;
    } else {
      fc::AfxThrowArchiveException(CArchiveException::badSchema);
    }
  }
  NewSerializeRec100(ar, &c->curveLine);
  NewSerializeRec100(ar, &c->dropLine);
  NewSerializeRec134(ar, &c->symbol);
  rec258(ar, c);
  rec259(ar, &c->barHatch);
  NewSerializeRec100(ar, &c->barEdgeLine);
  rec259(ar, &c->curveHatch);
  if (errorBars) {
    rec309(ar, &c->xError);
    rec309(ar, &c->yError);
  } else {
    c->xError = XYERRORBAR();
    c->yError = c->xError;
  }
}

// Offsets of the image: 0 x item id; 4 y item id; 8 drawn start; 12 drawn
// end; 16 n; 20 never-decreases; 24 strictly-increases; 28 gap; 32 drawn
// window left; 40 right; 48 x min; 56 x max; 64 y min; 72 y max; 80 handle
// x (20 doubles); 240 handle y; 400 handle index (20 int32); 480 handle
// count; 484 gap; 488 x start; 496 x step; 504 x scale; 512 x offset;
// 520 y scale; 528 y offset.
void XY_EncodePointSet(const XYPOINTSET* s, uint8_t out[XY_POINTSET_SIZE]) {
  std::memset(out, 0, XY_POINTSET_SIZE);
  put32(out + 0, s->xItemId);
  put32(out + 4, s->yItemId);
  put32(out + 8, uint32_t(s->drawnStart));
  put32(out + 12, uint32_t(s->drawnEnd));
  put32(out + 16, uint32_t(s->n));
  put32(out + 20, uint32_t(s->xIncreasing));
  put32(out + 24, uint32_t(s->xMonoton));
  putd(out + 32, s->drawnLeft);
  putd(out + 40, s->drawnRight);
  putd(out + 48, s->xMin);
  putd(out + 56, s->xMax);
  putd(out + 64, s->yMin);
  putd(out + 72, s->yMax);
  for (int i = 0; i < XY_MAX_HANDLES; ++i) {
    putd(out + 80 + 8 * i, s->handleX[i]);
    putd(out + 240 + 8 * i, s->handleY[i]);
    put32(out + 400 + 4 * i, uint32_t(s->handleIndex[i]));
  }
  put32(out + 480, uint32_t(s->handleCount));
  putd(out + 488, s->xStart);
  putd(out + 496, s->xStep);
  putd(out + 504, s->xScale);
  putd(out + 512, s->xOffset);
  putd(out + 520, s->yScale);
  putd(out + 528, s->yOffset);
}

void XY_DecodePointSet(const uint8_t* in, int len, XYPOINTSET* s) {
  uint8_t img[XY_POINTSET_SIZE];
  XY_EncodePointSet(s, img);
  if (len > XY_POINTSET_SIZE) len = XY_POINTSET_SIZE;
  if (len > 0) std::memcpy(img, in, size_t(len));
  s->xItemId = get32(img + 0);
  s->yItemId = get32(img + 4);
  s->drawnStart = int32_t(get32(img + 8));
  s->drawnEnd = int32_t(get32(img + 12));
  s->n = int32_t(get32(img + 16));
  s->xIncreasing = int32_t(get32(img + 20));
  s->xMonoton = int32_t(get32(img + 24));
  s->drawnLeft = getd(img + 32);
  s->drawnRight = getd(img + 40);
  s->xMin = getd(img + 48);
  s->xMax = getd(img + 56);
  s->yMin = getd(img + 64);
  s->yMax = getd(img + 72);
  for (int i = 0; i < XY_MAX_HANDLES; ++i) {
    s->handleX[i] = getd(img + 80 + 8 * i);
    s->handleY[i] = getd(img + 240 + 8 * i);
    s->handleIndex[i] = int32_t(get32(img + 400 + 4 * i));
  }
  s->handleCount = int32_t(get32(img + 480));
  s->xStart = getd(img + 488);
  s->xStep = getd(img + 496);
  s->xScale = getd(img + 504);
  s->xOffset = getd(img + 512);
  s->yScale = getd(img + 520);
  s->yOffset = getd(img + 528);
}
