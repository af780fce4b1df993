// Stand-in of OBJ_FONT: a text style held by a script handle.
#include "font_object.h"

#include <cmath>
#include <cstring>

#include "model/script_values.h"
#include "xlib/x_mem.h"

namespace {

// Heights are stored in tenths of a millimetre while scripts speak points, and this factor
// converts both ways: 10 points become 1000 / 28.453 = 35.1, stored as 35, and reading gives 35 *
// 28.453 * 0.01 = 9.96, rounded back to 10.
constexpr double kPointsPer10mm = 28.453;

// Half away from zero.
int32_t RoundHalfAway(double v) { return int32_t(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

// Components are truncated before the range test, so 255.9 passes as 255. The negated comparisons
// also refuse NaN, and the colour is written only once all three pass, so a refused value leaves
// the old one in place.
bool ReadColor(const Datum& d, double redMax, uint32_t* color) {
  if (!SvIsReal(d) || SvCount(d) != 3) return false;
  double c[3];
  for (int i = 0; i < 3; ++i) c[i] = std::trunc(SvElem(d, i + 1));
  if (!(c[0] >= 0 && c[0] <= redMax) || !(c[1] >= 0 && c[1] <= 255) || !(c[2] >= 0 && c[2] <= 255)) return false;
  *color = (uint32_t(c[0]) & 0xFF) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
  return true;
}

// The result points into the argument's own storage or at a literal, so use it only while the
// argument lives. A null element reads as an empty string.
bool OneString(const Datum& d, int32_t* err, const char** out) {
  if (!SvIsString(d)) return *err = int32_t(SV_E_TYPE), false;
  if (d.u.m.count != 1) return *err = int32_t(SV_E_SIZE), false;
  *out = d.u.m.str[1] ? d.u.m.str[1] : "";
  return true;
}

// Clearing the whole field and copying at most its size less one keeps the name terminated; a
// longer name is cut.
void SetFace(G_TEXTSTYLE* f, const char* face) {
  std::memset(f->faceName, 0, sizeof f->faceName);
  std::strncpy(f->faceName, face, sizeof f->faceName - 1);
}

// Each handle gets its own heap copy, so a font made from another one changes independently. The
// copy is freed here if no handle is given, otherwise by the destroy message.
int Register(const G_TEXTSTYLE& font, ObjStatus* st) {
  auto* rec = static_cast<G_TEXTSTYLE*>(x_malloc(sizeof(G_TEXTSTYLE)));
  if (!rec) {
    st->error = int32_t(SV_E_NOMEM);
    return 0;
  }
  *rec = font;
  int h = objreg_create_handle(OBJ_FONT, rec, nullptr);
  if (!h) x_free(rec);
  return h;
}

// The nine values: size (points), weight, pitch and family, face, underline,
// italic, strike-out, angle, colour.
intptr_t CreateFromValues(Datum* args, ObjStatus* st) {
  int32_t err = 0;
  // All types are checked before a value is read. A wrong type sets an error, whereas a value out
  // of range further down returns 0 with no error.
  for (int k = 1; k <= 9; ++k) {
    if (k == 4) {
      const char* face;
      if (!OneString(args[k], &err, &face)) return st->error = err, 0;
      continue;
    }
    // Only the type of the colour is tested here; its count and ranges are left to ReadColor.
    if (k == 9) {
      if (!SvIsReal(args[k])) return st->error = int32_t(SV_E_TYPE), 0;
      continue;
    }
    if (!SvCheckReal(args[k], 1, &err)) return st->error = err, 0;
  }
  G_TEXTSTYLE f = DefaultScriptFont();
  const double size = SvElem(args[1], 1), angle = SvElem(args[8], 1);
  if (!(size >= -100 && size <= 100) || !(angle >= 0 && angle <= 360)) return 0;
  f.height = RoundHalfAway(size * 100 / kPointsPer10mm);
  f.weight = SvInt(args[2]);
  f.pitchAndFamily = uint8_t(SvInt(args[3]));
  SetFace(&f, args[4].u.m.str[1] ? args[4].u.m.str[1] : "");
  f.underline = SvElem(args[5], 1) != 0;
  f.italic = SvElem(args[6], 1) != 0;
  f.strikeOut = SvElem(args[7], 1) != 0;
  f.angle = angle;
  if (!ReadColor(args[9], 255, &f.color)) return 0;
  return Register(f, st);
}

intptr_t Create(Datum* args, ObjStatus* st) {
  switch (st->nargs) {
    case 0: return Register(DefaultScriptFont(), st);
    case 1: {
      int32_t err = 0;
      if (!SvCheckReal(args[1], 1, &err)) return st->error = err, 0;
      if (SvInt(args[1]) == 0) return 0;  // the font dialog: not here
      auto* src = static_cast<G_TEXTSTYLE*>(objreg_lookup_typed(SvInt(args[1]), "OBJ_FONT"));
      return src ? Register(*src, st) : 0;
    }
    case 2:
    case 10: return 0;  // the dialog forms
    case 9: return CreateFromValues(args, st);
    default: st->error = int32_t(SV_E_NARGS); return 0;
  }
}

// An unknown id leaves both the result and the error at zero.
intptr_t Get(const G_TEXTSTYLE& f, int id, ObjStatus* st) {
  if (st->nargs != 0) return st->error = int32_t(SV_E_NARGS), 0;
  int32_t err = 0;
  Datum* r = nullptr;
  switch (id) {
    case 1: r = SvNumber(RoundHalfAway(f.height * kPointsPer10mm * 0.01), &err); break;
    case 2: r = SvNumber(f.weight, &err); break;
    case 3: r = SvNumber(f.pitchAndFamily, &err); break;
    case 4: {
      r = CreateStringMatrix(1, 1);
      if (!r) {
        err = int32_t(SV_E_NOMEM);
        break;
      }
      // The length is bounded by the field, so the read stays inside it even without a terminator.
      size_t n = strnlen(f.faceName, sizeof f.faceName);
      char* c = static_cast<char*>(x_malloc(n + 1));
      if (c) {
        std::memcpy(c, f.faceName, n);
        c[n] = 0;
      }
      r[1].u.m.str[1] = c;
      break;
    }
    case 5: r = SvNumber(f.underline, &err); break;
    case 6: r = SvNumber(f.italic, &err); break;
    case 7: r = SvNumber(f.strikeOut, &err); break;
    case 8: r = SvNumber(f.angle, &err); break;
    case 9: r = SvColor(f.color, &err); break;
    default: break;
  }
  st->error = err;
  return reinterpret_cast<intptr_t>(r);
}

// Returns 1 when the value was stored. An id outside 1 to 9 gives 0 before the argument count is
// looked at, so it raises no error.
intptr_t Set(G_TEXTSTYLE* f, int id, Datum* args, ObjStatus* st) {
  if (id < 1 || id > 9) return 0;
  if (st->nargs != 1) return st->error = int32_t(SV_E_NARGS), 0;
  int32_t err = 0;
  if (id == 4) {
    const char* face;
    if (!OneString(args[1], &err, &face)) return st->error = err, 0;
    SetFace(f, face);
    return 1;
  }
  if (id == 9) {
    if (!SvIsReal(args[1])) return st->error = int32_t(SV_E_TYPE), 0;
    return ReadColor(args[1], 256, &f->color) ? 1 : 0;
  }
  if (!SvCheckReal(args[1], 1, &err)) return st->error = err, 0;
  const double v = SvElem(args[1], 1);
  // Ids 4 and 9 have returned already, since they take a string and a three-element colour, not a
  // single number.
  switch (id) {
    case 1:
      if (!(v >= -100 && v <= 100)) return 0;
      f->height = RoundHalfAway(v * 100 / kPointsPer10mm);
      return 1;
    case 2: f->weight = SvInt(args[1]); return 1;
    case 3: f->pitchAndFamily = uint8_t(SvInt(args[1])); return 1;
    case 5: f->underline = v != 0; return 1;
    case 6: f->italic = v != 0; return 1;
    case 7: f->strikeOut = v != 0; return 1;
    case 8:
      if (!(v >= 0 && v <= 360)) return 0;
      f->angle = v;
      return 1;
    default: return 0;
  }
}

}  // namespace

// Value initialisation zeroes the remaining fields, which makes the colour black and the angle 0.
// A script reads the height of -32 back as size -9.
G_TEXTSTYLE DefaultScriptFont() {
  G_TEXTSTYLE f{};
  f.height = -32;
  f.weight = 400;
  f.outPrecision = 3;
  f.clipPrecision = 2;
  f.quality = 1;
  f.pitchAndFamily = 49;
  // Six bytes take in the terminating zero.
  std::memcpy(f.faceName, "Arial", 6);
  return f;
}

intptr_t ObjFontCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* font = static_cast<G_TEXTSTYLE*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: return Create(args, st);
    case OBJ_MSG_DESTROY: {
      // The handle is found through the object's address and removed before the memory goes, so no
      // handle is left pointing at a freed font.
      int h = objreg_find_handle(object);
      if (h) objreg_destroy_handle(h);
      x_free(font);
      return 1;
    }
    case OBJ_MSG_GET: return Get(*font, method, st);
    case OBJ_MSG_SET: return Set(font, method, args, st);
    default: return 0;
  }
}
