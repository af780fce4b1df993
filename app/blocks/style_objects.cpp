// The pen, marker, font and hatch script objects.
#include "style_objects.h"

#include <cmath>
#include <cstring>
#include <string>

#include "duv2a/duv2a_text.h"
#include "blocks/style_dlgs.h"
#include "model/choose_font.h"
#include "kvstore/script_values.h"
#include "xlib/x_mem.h"

namespace {

// Implements the script objects for pens, markers, fonts and hatches as style records in allocated
// memory, each reached through a registry handle. Four thin callbacks pass their type to
// StyleCallback, which sends create, destroy, get and set to the code for that type. Create starts
// from a default or an existing record, checks the arguments, may run a dialog, and stores the
// result through NewHandle. Refused calls return 0; a wrong argument type also sets st->error,
// while a value out of range does not. The C++ side can make the same objects through the
// New...Handle functions.
intptr_t Fail(ObjStatus* st, uint32_t code) {
  st->error = int32_t(code);
  return 0;
}

// Half away from zero.
double RoundAway(double v) { return v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5); }

// A colour argument: 1 x 3 real, each component truncated; green and blue
// 0..255, red 0..maxRed (256 is stored as 0). False for another count or a
// component out of range.
bool ReadColor(const Datum& d, uint32_t* color, int maxRed = 256) {
  if (!SvIsReal(d) || SvCount(d) != 3) return false;
  double c[3];
  // Truncation comes before the range test, so 255.9 counts as 255 and -0.5 as 0.
  for (int i = 0; i < 3; ++i) c[i] = std::trunc(SvElem(d, i + 1));
  // The negated comparisons also refuse NaN. Red lands in the low byte, so the components 10, 20,
  // 30 are stored as 0x1E140A.
  if (!(c[0] >= 0 && c[0] <= maxRed) || !(c[1] >= 0 && c[1] <= 255) || !(c[2] >= 0 && c[2] <= 255))
    return false;
  *color = (uint32_t(c[0]) & 0xFF) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
  return true;
}

// A length in centimetres as 16-bit page units (x 100, truncated); false
// for NaN or a value that does not fit.
bool CmToInt16(double cm, int16_t* out) {
  // 1.239 cm becomes 123 page units. 400 cm would be 40000, which 16 bits cannot hold, and is
  // refused with *out untouched.
  double v = std::trunc(cm * 100);
  if (!(v >= -32768 && v <= 32767)) return false;
  *out = int16_t(v);
  return true;
}

bool ToInt16(const Datum& d, int16_t* out) {
  // Truncates toward zero, so 3.9 gives 3 and -3.9 gives -3.
  double v = std::trunc(SvElem(d, 1));
  if (!(v >= -32768 && v <= 32767)) return false;
  *out = int16_t(v);
  return true;
}

// Checks arguments from..to are real scalars (type, then size), in order.
bool Scalars(Datum* args, int from, int to, ObjStatus* st) {
  // Stops at the first bad argument, so st->error describes that one.
  for (int k = from; k <= to; ++k)
    if (!SvCheckReal(args[k], 1, &st->error)) return false;
  return true;
}

// Copies the value into a record of its own and registers it. The memory comes from x_malloc
// because Destroy releases it with x_free, and the plain assignment into raw memory means T has to
// stay a simple struct without constructors or owned members. Returns 0 when either step fails.
template <class T>
int NewHandle(int type, const T& value) {
  auto* rec = static_cast<T*>(x_malloc(sizeof(T)));
  if (!rec) return 0;
  *rec = value;
  int h = objreg_create_handle(type, rec, nullptr);
  // Without a handle nothing else refers to the record, so it has to be released here.
  if (!h) x_free(rec);
  return h;
}

// Wraps NewHandle for calls that report failure: a handle of 0 becomes QL_E_NOMEM, whether the
// memory or the handle was lacking.
template <class T>
intptr_t Registered(int type, const T& value, ObjStatus* st) {
  int h = NewHandle(type, value);
  if (!h) return Fail(st, QL_E_NOMEM);
  return h;
}

// Removes the handle before freeing the record, so the registry is not left with a handle to freed
// memory. A record that has no handle is still freed.
intptr_t Destroy(void* object) {
  int h = objreg_find_handle(object);
  if (h) objreg_destroy_handle(h);
  x_free(object);
  return 1;
}

// A get answers with a pointer carried in the integer return value; a null pointer becomes 0.
intptr_t Result(Datum* d) { return reinterpret_cast<intptr_t>(d); }

// ---- pen ------------------------------------------------------------------------

intptr_t PenDialog(G_LINESTYLE start, ObjStatus* st) {
  CLineStyleDlg dlg(nullptr);
  dlg.SetStyle(start.style, start.width, start.color);
  // Cancel gives -1, which a script can tell from the 0 of a failed call.
  if (dlg.DoModal() != 1) return -1;
  G_LINESTYLE pen;
  dlg.GetStyle(&pen);
  // OK makes a new pen. The pen the dialog started from is only copied, so it keeps its values.
  return Registered(OBJ_PEN, pen, st);
}

// Style, width and colour from three arguments starting at k.
bool PenValues(Datum* args, int k, G_LINESTYLE* pen, ObjStatus* st, bool* bad) {
  *bad = false;
  if (!Scalars(args, k, k + 1, st)) return false;
  if (!SvIsReal(args[k + 2])) return Fail(st, QL_E_ARGTYPE), false;
  pen->style = SvInt(args[k]);
  pen->width = SvInt(args[k + 1]);
  // Style and width are already written to *pen when the colour is refused, so the caller must
  // discard the pen on false. The flag marks this case because ReadColor sets no error code.
  if (!ReadColor(args[k + 2], &pen->color)) return *bad = true, false;
  return true;
}

intptr_t CreatePen(Datum* args, ObjStatus* st) {
  G_LINESTYLE pen = DefaultPen();
  bool bad = false;
  // The argument count picks the form: none gives the default pen, one opens the dialog on the
  // default, two opens it on the pen whose handle is args[2], three gives the values directly, and
  // four puts an argument before the values and opens the dialog on them. In the dialog forms
  // args[1] itself is not read.
  switch (st->nargs) {
    case 0: return Registered(OBJ_PEN, pen, st);
    case 1: return PenDialog(pen, st);
    case 2: {
      if (!SvCheckReal(args[2], 1, &st->error)) return 0;
      auto* src = static_cast<G_LINESTYLE*>(objreg_lookup_typed(SvInt(args[2]), "OBJ_PEN"));
      // A handle that finds no pen returns 0 without an error code.
      if (!src) return 0;
      return PenDialog(*src, st);
    }
    case 3:
      if (!PenValues(args, 1, &pen, st, &bad)) return 0;
      return Registered(OBJ_PEN, pen, st);
    case 4:
      if (!PenValues(args, 2, &pen, st, &bad)) return 0;
      return PenDialog(pen, st);
    default: return 0;
  }
}

// ---- marker ---------------------------------------------------------------------

intptr_t MarkerDialog(const G_MARKERSTYLE& start, ObjStatus* st) {
  CMarkerStyleDlg dlg(nullptr);
  dlg.SetStyle(start);
  if (dlg.DoModal() != 1) return -1;
  return Registered(OBJ_MARKER, dlg.m_marker, st);
}

// Reads shape, size, line colour, fill colour and line width from five arguments starting at k.
// Types are checked before values, and *m may be partly filled on false, so callers use it only on
// true.
bool MarkerValues(Datum* args, int k, G_MARKERSTYLE* m, ObjStatus* st) {
  if (!Scalars(args, k, k + 1, st)) return false;
  if (!SvIsReal(args[k + 2]) || !SvIsReal(args[k + 3])) return Fail(st, QL_E_ARGTYPE), false;
  if (!SvCheckReal(args[k + 4], 1, &st->error)) return false;
  // A shape of 20.7 is cut to 20 and accepted, while 21 is refused.
  double shape = std::trunc(SvElem(args[k], 1));
  // The shape indexes the library's marker table.
  if (!(shape >= 0 && shape <= 20)) return false;
  m->shape = int32_t(shape);
  m->size = SvElem(args[k + 1], 1);
  // ReadColor fills only the low 24 bits, so a marker made from values starts with the no-fill bit
  // clear.
  if (!ReadColor(args[k + 2], &m->lineColor) || !ReadColor(args[k + 3], &m->fillColor)) return false;
  m->lineWidth = SvInt(args[k + 4]);
  return true;
}

intptr_t CreateMarker(Datum* args, ObjStatus* st) {
  G_MARKERSTYLE m = DefaultMarker();
  // The forms follow CreatePen, with five values in place of three: five arguments create directly
  // and six open the dialog.
  switch (st->nargs) {
    case 0: return Registered(OBJ_MARKER, m, st);
    case 1: return MarkerDialog(m, st);
    case 2: {
      if (!SvCheckReal(args[2], 1, &st->error)) return 0;
      auto* src = static_cast<G_MARKERSTYLE*>(objreg_lookup_typed(SvInt(args[2]), "OBJ_MARKER"));
      if (!src) return 0;
      return MarkerDialog(*src, st);
    }
    case 5:
      if (!MarkerValues(args, 1, &m, st)) return 0;
      return Registered(OBJ_MARKER, m, st);
    case 6:
      if (!MarkerValues(args, 2, &m, st)) return 0;
      return MarkerDialog(m, st);
    default: return 0;
  }
}

// ---- font -----------------------------------------------------------------------

void SetFace(G_TEXTSTYLE* f, const char* text) {
  // Clearing the whole array and copying at most its size less one keeps the name terminated; a
  // longer name is cut, and a null text leaves an empty name.
  std::memset(f->faceName, 0, sizeof f->faceName);
  if (text) std::strncpy(f->faceName, text, sizeof f->faceName - 1);
}

intptr_t FontDialog(G_TEXTSTYLE start, ObjStatus* st) {
  // The dialog edits the by-value parameter, so a source font stays unchanged. Cancel gives 0
  // here, not the -1 of the pen and marker dialogs.
  if (!ChooseFontDlg(nullptr, &start)) return 0;
  int h = NewHandle(OBJ_FONT, start);
  (void)st;  // a copy that cannot be made gives 0 without a code
  return h;
}

// The nine values from argument k: size, weight, pitch and family, face,
// underline, italic, strike-out, angle, colour.
bool FontValues(Datum* args, int k, G_TEXTSTYLE* f, ObjStatus* st) {
  // All nine types are checked in argument order before any value is used. Index 3 is the face and
  // needs exactly one string, index 8 is the colour, and the others must be real scalars.
  for (int i = 0; i < 9; ++i) {
    const Datum& a = args[k + i];
    if (i == 3) {
      if (!SvIsString(a)) return Fail(st, QL_E_ARGTYPE), false;
      if (a.u.m.count != 1) return Fail(st, QL_E_ARGFORMAT), false;
    } else if (i == 8) {
      if (!SvIsReal(a)) return Fail(st, QL_E_ARGTYPE), false;
    } else if (!SvCheckReal(a, 1, &st->error)) {
      return false;
    }
  }
  double size = SvElem(args[k], 1), angle = SvElem(args[k + 7], 1);
  // A negative size is allowed down to -100. NaN fails these tests, and a refusal sets no error
  // code.
  if (!(size >= -100 && size <= 100) || !(angle >= 0 && angle <= 360)) return false;
  uint32_t color;
  // The limit of 255 replaces ReadColor's default, so a red of 256 is refused here.
  if (!ReadColor(args[k + 8], &color, 255)) return false;
  // *f is written only from here on, after the last check, so a refused call leaves it as it was.
  f->height = FontHeightFromPoints(size);
  f->weight = SvInt(args[k + 1]);
  f->pitchAndFamily = uint8_t(SvInt(args[k + 2]));
  // String elements count from 1, like the arguments.
  SetFace(f, args[k + 3].u.m.str[1]);
  f->underline = SvElem(args[k + 4], 1) != 0;
  f->italic = SvElem(args[k + 5], 1) != 0;
  f->strikeOut = SvElem(args[k + 6], 1) != 0;
  f->angle = angle;
  f->color = color;
  return true;
}

intptr_t CreateFont(Datum* args, ObjStatus* st) {
  G_TEXTSTYLE f = DefaultFont();
  switch (st->nargs) {
    case 0: return Registered(OBJ_FONT, f, st);
    case 1: {
      if (!SvCheckReal(args[1], 1, &st->error)) return 0;
      int h = SvInt(args[1]);
      // A single 0 opens the dialog on the default font; another number is taken as the handle of
      // a font to copy without a dialog.
      if (h == 0) return FontDialog(f, st);
      auto* src = static_cast<G_TEXTSTYLE*>(objreg_lookup_typed(h, "OBJ_FONT"));
      // Uses NewHandle directly, so a copy that cannot be made gives 0 without an error code.
      return src ? NewHandle(OBJ_FONT, *src) : 0;
    }
    case 2: {
      if (!SvCheckReal(args[2], 1, &st->error)) return 0;
      auto* src = static_cast<G_TEXTSTYLE*>(objreg_lookup_typed(SvInt(args[2]), "OBJ_FONT"));
      return src ? FontDialog(*src, st) : 0;
    }
    case 9:
      if (!FontValues(args, 1, &f, st)) return 0;
      return Registered(OBJ_FONT, f, st);
    case 10:
      if (!SvCheckReal(args[1], 1, &st->error)) return 0;
      if (!FontValues(args, 2, &f, st)) return 0;
      // The dialog opens only when the first argument is 0. The nine values are checked before
      // this test, so their type errors are reported in either case.
      if (SvElem(args[1], 1) != 0) return 0;
      return FontDialog(f, st);
    default: return Fail(st, QL_E_NARGS);
  }
}

// ---- hatch ----------------------------------------------------------------------

int16_t HatchStyle(const G_HATCHSTYLE& h) { return int16_t(h.flags | h.spare << 8); }
// Splits the 16-bit style over two bytes, the low one in flags and the high one in spare, which
// HatchStyle joins again. 258 is stored as 2 and 1, and negative values also survive the round
// trip.
void SetHatchStyle(G_HATCHSTYLE* h, int16_t v) {
  h->flags = uint8_t(v);
  h->spare = uint8_t(uint16_t(v) >> 8);
}
// The width is spread over width and spare2 in the same way: 300 is stored as 44 and 1. Reading
// h.width alone would lose the high byte.
int16_t HatchWidth(const G_HATCHSTYLE& h) { return int16_t(h.width | h.spare2 << 8); }
void SetHatchWidth(G_HATCHSTYLE* h, int16_t v) {
  h->width = uint8_t(v);
  h->spare2 = uint8_t(uint16_t(v) >> 8);
}

intptr_t CreateHatch(Datum* args, ObjStatus* st) {
  G_HATCHSTYLE h = DefaultHatch();
  if (st->nargs == 0) return Registered(OBJ_HATCH, h, st);
  // Hatches have no dialog form, so only zero or five arguments are accepted.
  if (st->nargs != 5) return 0;
  if (!Scalars(args, 1, 4, st)) return 0;
  if (!SvIsReal(args[5])) return Fail(st, QL_E_ARGTYPE);
  int16_t style, dist, off, width;
  // The conversions go into locals, and the first failure ends the chain. The local h is
  // registered only when all five succeed, so no half-filled hatch gets a handle.
  if (!ToInt16(args[1], &style) || !CmToInt16(SvElem(args[2], 1), &dist) ||
      !CmToInt16(SvElem(args[3], 1), &off) || !ToInt16(args[4], &width) || !ReadColor(args[5], &h.color))
    return 0;
  SetHatchStyle(&h, style);
  h.spacing = dist;
  h.offset = off;
  SetHatchWidth(&h, width);
  return Registered(OBJ_HATCH, h, st);
}

// ---- get and set ----------------------------------------------------------------

Datum* GetField(int type, void* object, int id, int32_t* err) {
  // An id that the type does not have gives a null result and leaves *err alone, so the script
  // sees 0 without an error code.
  switch (type) {
    case OBJ_PEN: {
      auto* p = static_cast<G_LINESTYLE*>(object);
      if (id == 1) return SvNumber(p->style, err);
      if (id == 2) return SvNumber(p->width, err);
      if (id == 3) return SvColor(p->color, err);
      return nullptr;
    }
    case OBJ_MARKER: {
      auto* m = static_cast<G_MARKERSTYLE*>(object);
      switch (id) {
        case 1: return SvNumber(m->shape, err);
        case 2: return SvNumber(m->size, err);
        case 3: return SvColor(m->lineColor, err);
        // The fill colour shares its word with the no-fill bit, bit 24. The mask keeps that bit
        // out of the colour, and id 6 reports it separately.
        case 4: return SvColor(m->fillColor & 0xFFFFFF, err);
        case 5: return SvNumber(m->lineWidth, err);
        case 6: return SvNumber((m->fillColor >> 24) & 1, err);
        default: return nullptr;
      }
    }
    case OBJ_FONT: {
      auto* f = static_cast<G_TEXTSTYLE*>(object);
      switch (id) {
        case 1: return SvNumber(FontPointsFromHeight(f->height), err);
        case 2: return SvNumber(f->weight, err);
        case 3: return SvNumber(f->pitchAndFamily, err);
        case 4: {
          // The bounded length keeps the read inside the array even if the name fills it without a
          // terminator.
          std::string face(f->faceName, strnlen(f->faceName, sizeof f->faceName));
          Datum* d = CreateString(face.c_str());
          if (!d) *err = int32_t(QL_E_NOMEM);
          return d;
        }
        case 5: return SvNumber(f->underline, err);
        case 6: return SvNumber(f->italic, err);
        case 7: return SvNumber(f->strikeOut, err);
        case 8: return SvNumber(f->angle, err);
        case 9: return SvColor(f->color, err);
        default: return nullptr;
      }
    }
    case OBJ_HATCH: {
      auto* h = static_cast<G_HATCHSTYLE*>(object);
      switch (id) {
        case 1: return SvNumber(HatchStyle(*h), err);
        // Turns page units back into centimetres: a stored spacing of 30 reads as 0.3.
        case 2: return SvNumber(h->spacing * 0.01, err);
        case 3: return SvNumber(h->offset * 0.01, err);
        case 4: return SvNumber(HatchWidth(*h), err);
        case 5: return SvColor(h->color, err);
        default: return nullptr;
      }
    }
    default: return nullptr;
  }
}

// Whether the id of the type takes a colour (1 x 3) or a text.
bool TakesColor(int type, int id) {
  // SetField takes these ids down its colour path before it reaches the scalar code, so a new
  // colour field has to be listed here as well.
  return (type == OBJ_PEN && id == 3) || (type == OBJ_MARKER && (id == 3 || id == 4)) ||
         (type == OBJ_FONT && id == 9) || (type == OBJ_HATCH && id == 5);
}
// These ranges must match the ids SetField handles. An id outside them is refused before the
// argument count is looked at, so it gives 0 without an error code.
bool KnownSetId(int type, int id) {
  switch (type) {
    case OBJ_PEN: return id >= 1 && id <= 3;
    case OBJ_MARKER: return id >= 1 && id <= 6;
    case OBJ_FONT: return id >= 1 && id <= 9;
    case OBJ_HATCH: return id >= 1 && id <= 5;
    default: return false;
  }
}

intptr_t SetField(int type, void* object, int id, Datum* args, ObjStatus* st) {
  if (!KnownSetId(type, id)) return 0;
  if (st->nargs != 1) return Fail(st, QL_E_NARGS);
  const Datum& a = args[1];
  // The face is the one text field, so it is handled before the colour and number paths.
  if (type == OBJ_FONT && id == 4) {
    if (!SvIsString(a)) return Fail(st, QL_E_ARGTYPE);
    if (a.u.m.count != 1) return Fail(st, QL_E_ARGFORMAT);
    SetFace(static_cast<G_TEXTSTYLE*>(object), a.u.m.str[1]);
    return 1;
  }
  if (TakesColor(type, id)) {
    if (!SvIsReal(a)) return Fail(st, QL_E_ARGTYPE);
    uint32_t c;
    // The colour goes into a local first, so a refused value leaves the object unchanged.
    if (!ReadColor(a, &c)) return 0;
    if (type == OBJ_PEN) static_cast<G_LINESTYLE*>(object)->color = c;
    if (type == OBJ_FONT) static_cast<G_TEXTSTYLE*>(object)->color = c;
    if (type == OBJ_HATCH) static_cast<G_HATCHSTYLE*>(object)->color = c;
    if (type == OBJ_MARKER) {
      auto* m = static_cast<G_MARKERSTYLE*>(object);
      if (id == 3) m->lineColor = c;
      else m->fillColor = (m->fillColor & 0x01000000u) | c;  // the no-fill bit keeps its state
    }
    return 1;
  }
  // Text and colour ids have returned by now, so what remains takes one real scalar. v keeps the
  // fraction for size, points and angle, and n is the integer form.
  if (!SvCheckReal(a, 1, &st->error)) return 0;
  const double v = SvElem(a, 1);
  const int32_t n = SvInt(a);
  switch (type) {
    case OBJ_PEN: {
      // Only ids 1 and 2 get here, since the colour id 3 was handled above.
      auto* p = static_cast<G_LINESTYLE*>(object);
      (id == 1 ? p->style : p->width) = n;
      return 1;
    }
    case OBJ_MARKER: {
      auto* m = static_cast<G_MARKERSTYLE*>(object);
      switch (id) {
        case 1:
          // The same range as in MarkerValues, so a set cannot bring in a shape that create would
          // refuse.
          if (!(std::trunc(v) >= 0 && std::trunc(v) <= 20)) return 0;
          m->shape = n;
          return 1;
        case 2: m->size = v; return 1;
        case 5: m->lineWidth = n; return 1;
        case 6:
          // Only bit 24 changes, so the fill colour survives switching the fill off and on:
          // 0x0000FF becomes 0x010000FF and back.
          if (v != 0) m->fillColor |= 0x01000000u;
          else m->fillColor &= ~0x01000000u;
          return 1;
        default: return 0;
      }
    }
    case OBJ_FONT: {
      auto* f = static_cast<G_TEXTSTYLE*>(object);
      switch (id) {
        case 1:
          if (!(v >= -100 && v <= 100)) return 0;
          f->height = FontHeightFromPoints(v);
          return 1;
        case 2: f->weight = n; return 1;
        case 3: f->pitchAndFamily = uint8_t(n); return 1;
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
    case OBJ_HATCH: {
      auto* h = static_cast<G_HATCHSTYLE*>(object);
      // x receives the converted value, and the hatch is written only after the conversion
      // succeeded.
      int16_t x;
      switch (id) {
        case 1:
          if (!ToInt16(a, &x)) return 0;
          SetHatchStyle(h, x);
          return 1;
        case 2:
          // The argument is in centimetres, so 0.3 is stored as 30.
          if (!CmToInt16(v, &x)) return 0;
          h->spacing = x;
          return 1;
        case 3:
          if (!CmToInt16(v, &x)) return 0;
          h->offset = x;
          return 1;
        case 4:
          if (!ToInt16(a, &x)) return 0;
          SetHatchWidth(h, x);
          return 1;
        default: return 0;
      }
    }
    default: return 0;
  }
}

intptr_t StyleCallback(int type, void* object, int message, int method, Datum* args, ObjStatus* st) {
  switch (message) {
    case OBJ_MSG_CREATE:
      switch (type) {
        case OBJ_PEN: return CreatePen(args, st);
        case OBJ_MARKER: return CreateMarker(args, st);
        case OBJ_FONT: return CreateFont(args, st);
        // The hatch takes the default branch; the four callbacks below pass no type other than the
        // four style types.
        default: return CreateHatch(args, st);
      }
    // A null object gives 0, so Destroy works only on a real record.
    case OBJ_MSG_DESTROY: return object ? Destroy(object) : 0;
    case OBJ_MSG_GET: {
      if (st->nargs != 0) return Fail(st, QL_E_NARGS);
      int32_t err = 0;
      Datum* r = GetField(type, object, method, &err);
      // Overwrites the status even on success, where it becomes 0.
      st->error = err;
      return Result(r);
    }
    case OBJ_MSG_SET: return SetField(type, object, method, args, st);
    default: return 0;
  }
}

}  // namespace

// The same values as the initial m_pen of CLineStyleDlg; change both together.
G_LINESTYLE DefaultPen() { return G_LINESTYLE{0, 1, 0}; }
// The same values as the initial m_marker of CMarkerStyleDlg.
G_MARKERSTYLE DefaultMarker() { return G_MARKERSTYLE{4, 0, 0.3, 0, 0x0000FF, 1, 0}; }
G_TEXTSTYLE DefaultFont() {
  return G_ArialTextStyle(-32, 49);
}
G_HATCHSTYLE DefaultHatch() {
  G_HATCHSTYLE h;
  // Clears spare and spare2 too. HatchStyle and HatchWidth read them as high bytes, so leftover
  // bits there would change the style of 2 and the width of 1.
  std::memset(&h, 0, sizeof h);
  h.flags = 2;
  // 30 page units, which a script reads as 0.3 cm.
  h.spacing = 30;
  h.offset = 0;
  h.width = 1;
  h.color = 0;
  return h;
}

// This and the next three copy the given record, so the caller keeps its own. They return 0 on
// failure and have no status to fill.
int NewPenHandle(const G_LINESTYLE& pen) { return NewHandle(OBJ_PEN, pen); }
int NewMarkerHandle(const G_MARKERSTYLE& marker) { return NewHandle(OBJ_MARKER, marker); }
int NewFontHandle(const G_TEXTSTYLE& font) { return NewHandle(OBJ_FONT, font); }
int NewHatchHandle(const G_HATCHSTYLE& hatch) { return NewHandle(OBJ_HATCH, hatch); }

// 10 points give 1000 / 28.453 = 35.15, stored as 35. The sign is kept, so negative sizes give
// negative heights.
int32_t FontHeightFromPoints(double points) { return int32_t(RoundAway(points * 100 / 28.453)); }
// Rounds to whole points, so a height of 35 gives 9.96 and reads as 10. Fractions are lost on the
// way back: 10.5 points are stored as 37 and read as 11.
double FontPointsFromHeight(int32_t height) { return RoundAway(height * 28.453 * 0.01); }

// The type passed here decides which struct the void pointer is cast to, so each callback must be
// registered only for its own type.
intptr_t ObjPenCallback(void* o, int msg, int id, Datum* a, ObjStatus* st) {
  return StyleCallback(OBJ_PEN, o, msg, id, a, st);
}
intptr_t ObjMarkerCallback(void* o, int msg, int id, Datum* a, ObjStatus* st) {
  return StyleCallback(OBJ_MARKER, o, msg, id, a, st);
}
intptr_t ObjFontCallback(void* o, int msg, int id, Datum* a, ObjStatus* st) {
  return StyleCallback(OBJ_FONT, o, msg, id, a, st);
}
intptr_t ObjHatchCallback(void* o, int msg, int id, Datum* a, ObjStatus* st) {
  return StyleCallback(OBJ_HATCH, o, msg, id, a, st);
}

int RegisterStyleObjectTypes() {
  int ok = objreg_register_type(OBJ_PEN, "OBJ_PEN", ObjPenCallback);
  // The &= does not short-circuit, so the remaining types are registered even when an earlier one
  // fails.
  ok &= objreg_register_type(OBJ_MARKER, "OBJ_MARKER", ObjMarkerCallback);
  ok &= objreg_register_type(OBJ_FONT, "OBJ_FONT", ObjFontCallback);
  ok &= objreg_register_type(OBJ_HATCH, "OBJ_HATCH", ObjHatchCallback);
  return ok;
}
