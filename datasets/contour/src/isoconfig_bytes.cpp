// The 4184-byte image of ISOCONFIG, as the global options file keeps it:
// little-endian fields at the offsets of the record, gaps carried.
#include <cstring>

#include "lm_data/isoconfig.h"

namespace {

// Converts a contour configuration to a fixed-layout byte image and back, field by field, so
// neither the host's byte order nor its struct padding affects the result. The writer and reader
// use the same literal offsets, so a layout change must be made in both. Reading can fail, writing
// reports nothing.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutDouble(uint8_t* p, double d) {
  uint64_t v;
  // Copies the bit pattern, so NaNs and signed zeros are not converted as numbers.
  std::memcpy(&v, &d, 8);
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
  // overflow at 24 bits.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
double GetDouble(const uint8_t* p) {
  uint64_t v = 0;
  // Starts at the highest byte, which ends up shifted furthest left.
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

// ISOLEVEL, 40 bytes: value 0, reserved value 8, line style 16 (style,
// width, colour), fill colour 28, reserved word 32, spare 36.
void PutLevel(uint8_t* p, const ISOLEVEL& l) {
  PutDouble(p + 0, l.value);
  PutDouble(p + 8, l.reservedValue);
  Put32(p + 16, uint32_t(l.line.style));
  Put32(p + 20, uint32_t(l.line.width));
  Put32(p + 24, l.line.color);
  Put32(p + 28, l.fillColor);
  Put32(p + 32, uint32_t(l.reservedWord));
  Put32(p + 36, uint32_t(l.spare));
}
void GetLevel(const uint8_t* p, ISOLEVEL* l) {
  l->value = GetDouble(p + 0);
  l->reservedValue = GetDouble(p + 8);
  l->line.style = int32_t(Get32(p + 16));
  l->line.width = int32_t(Get32(p + 20));
  l->line.color = Get32(p + 24);
  l->fillColor = Get32(p + 28);
  l->reservedWord = int32_t(Get32(p + 32));
  l->spare = int32_t(Get32(p + 36));
}

}  // namespace

void IsoConfigToBytes(const ISOCONFIG* c, uint8_t bytes[ISOCONFIG_BYTES]) {
  PutLevel(bytes + 0, c->header);
  // Entries past n are written too. The table spans 40 to 4080, room for 101 records of 40 bytes.
  for (int i = 0; i < ISO_MAX_LEVELS; ++i) PutLevel(bytes + 40 + 40 * i, c->levels[i]);
  Put32(bytes + 4080, uint32_t(c->n));
  Put16(bytes + 4084, uint16_t(c->connection));
  std::memcpy(bytes + 4086, c->gap1, 2);
  G_TextStyleToBytes(&c->labelFont, bytes + 4088);
  Put32(bytes + 4160, uint32_t(c->labelFormat));
  Put16(bytes + 4164, uint16_t(c->labelOrientation));
  Put16(bytes + 4166, uint16_t(c->labelColor));
  Put16(bytes + 4168, uint16_t(c->labelBox));
  std::memcpy(bytes + 4170, c->gap2, 2);
  Put32(bytes + 4172, uint32_t(c->colorFilling));
  Put32(bytes + 4176, uint32_t(c->showTriangulation));
  Put32(bytes + 4180, uint32_t(c->showIsolines));
}

// Returns 1 on success and 0 on rejection; bytes beyond the image size are ignored.
int IsoConfigFromBytes(const uint8_t* bytes, size_t n, ISOCONFIG* out) {
  if (!bytes || !out || n < ISOCONFIG_BYTES) return 0;
  const int32_t count = int32_t(Get32(bytes + 4080));
  if (count < 0 || count > ISO_MAX_LEVELS) return 0;
  // Filled locally, so a failure further down leaves *out untouched.
  ISOCONFIG c{};
  GetLevel(bytes + 0, &c.header);
  for (int i = 0; i < ISO_MAX_LEVELS; ++i) GetLevel(bytes + 40 + 40 * i, &c.levels[i]);
  c.n = count;
  // The int16_t cast restores the sign: bytes FF FF give -1, not 65535.
  c.connection = int16_t(Get16(bytes + 4084));
  std::memcpy(c.gap1, bytes + 4086, 2);
  // The text style takes the 72 bytes up to 4160; if it is refused, the whole image is.
  if (!G_TextStyleFromBytes(bytes + 4088, G_TEXTSTYLE_BYTES, &c.labelFont)) return 0;
  c.labelFormat = int32_t(Get32(bytes + 4160));
  c.labelOrientation = int16_t(Get16(bytes + 4164));
  c.labelColor = int16_t(Get16(bytes + 4166));
  c.labelBox = int16_t(Get16(bytes + 4168));
  std::memcpy(c.gap2, bytes + 4170, 2);
  c.colorFilling = int32_t(Get32(bytes + 4172));
  c.showTriangulation = int32_t(Get32(bytes + 4176));
  c.showIsolines = int32_t(Get32(bytes + 4180));
  *out = c;
  return 1;
}
