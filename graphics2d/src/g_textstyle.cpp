// Text styles and alignment of a context, and the text style's byte layout
// in files.
#include <cmath>
#include <cstring>

#include "duv2a/duv2a_text.h"
#include "g_context_p.h"
#include "xlib/x_le.h"

int G_SetTextStyle(HANDL h, const G_TEXTSTYLE* style) {
  G_CONTEXT* c = g_context(h);
  if (!c || !style) return 0;
  G_TEXTSTYLE s = *style;
  s.faceName[sizeof s.faceName - 1] = 0;
  // The baseline turns by the angle's equivalent in -360..360 degrees, and
  // by none for a value that is no number; the style keeps the angle given.
  s.angle = std::isfinite(s.angle) ? std::fmod(s.angle, 360.0) : 0.0;
  c->symbolFont = 0;
  g_apply_text_style(c, &s);
  c->text.angle = style->angle;
  return 1;
}

G_TEXTSTYLE G_ArialTextStyle(int32_t height, uint8_t pitchAndFamily) {
  G_TEXTSTYLE f;
  std::memset(&f, 0, sizeof f);
  f.height = height;
  f.weight = 400;
  f.outPrecision = 3;
  f.clipPrecision = 2;
  f.quality = 1;
  f.pitchAndFamily = pitchAndFamily;
  std::strcpy(f.faceName, "Arial");
  return f;
}

int G_GetTextStyle(HANDL h, G_TEXTSTYLE* style) {
  G_CONTEXT* c = g_context(h);
  if (!c || !style) return 0;
  *style = c->text;
  return 1;
}

int G_SetTextAlign(HANDL h, uint16_t flags) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  c->textAlign = flags;
  return 1;
}

int G_GetTextAlign(HANDL h, uint16_t* flags) {
  G_CONTEXT* c = g_context(h);
  if (!c || !flags) return 0;
  *flags = c->textAlign;
  return 1;
}

// ---- bytes ----------------------------------------------------------------------------
// Offsets: 0 angle (IEEE double), 8 height, 12 width, 16 escapement,
// 20 orientation, 24 weight, 28 italic, 29 underline, 30 strike-out,
// 31 character set, 32 output precision, 33 clip precision, 34 quality,
// 35 pitch and family, 36 face name (32 bytes), 68 colour.

namespace {
void Put32(uint8_t* p, uint32_t v) { x_put_le32(p, v); }
uint32_t Get32(const uint8_t* p) { return x_le32(p); }
}  // namespace

void G_TextStyleToBytes(const G_TEXTSTYLE* s, uint8_t b[G_TEXTSTYLE_BYTES]) {
  if (!s || !b) return;
  uint64_t bits;
  std::memcpy(&bits, &s->angle, 8);
  Put32(b, uint32_t(bits));
  Put32(b + 4, uint32_t(bits >> 32));
  Put32(b + 8, uint32_t(s->height));
  Put32(b + 12, uint32_t(s->width));
  Put32(b + 16, uint32_t(s->escapement));
  Put32(b + 20, uint32_t(s->orientation));
  Put32(b + 24, uint32_t(s->weight));
  const uint8_t bytes[8] = {s->italic,       s->underline,     s->strikeOut, s->charSet,
                            s->outPrecision, s->clipPrecision, s->quality,   s->pitchAndFamily};
  std::memcpy(b + 28, bytes, 8);
  std::memcpy(b + 36, s->faceName, 32);
  Put32(b + 68, s->color);
}

int G_TextStyleFromBytes(const uint8_t* b, size_t n, G_TEXTSTYLE* s) {
  if (!b || !s || n < G_TEXTSTYLE_BYTES) return 0;
  uint64_t bits = uint64_t(Get32(b)) | uint64_t(Get32(b + 4)) << 32;
  std::memcpy(&s->angle, &bits, 8);
  s->height = int32_t(Get32(b + 8));
  s->width = int32_t(Get32(b + 12));
  s->escapement = int32_t(Get32(b + 16));
  s->orientation = int32_t(Get32(b + 20));
  s->weight = int32_t(Get32(b + 24));
  s->italic = b[28];
  s->underline = b[29];
  s->strikeOut = b[30];
  s->charSet = b[31];
  s->outPrecision = b[32];
  s->clipPrecision = b[33];
  s->quality = b[34];
  s->pitchAndFamily = b[35];
  std::memcpy(s->faceName, b + 36, 32);
  s->faceName[31] = 0;
  s->color = Get32(b + 68);
  return 1;
}
