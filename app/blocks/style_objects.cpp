// Stand-in of OBJ_PEN: a line style held by a script handle.
#include "style_objects.h"

#include <cmath>
#include <new>

#include "duv2a/duv2a.h"
#include "model/script_values.h"
#include "xlib/x_mem.h"

namespace {

// Colour arguments of style objects take red up to 256 (stored as 0).
bool ReadPenColor(const Datum& d, uint32_t* color) {
  if (!SvIsReal(d) || SvCount(d) != 3) return false;
  double c[3];
  for (int i = 0; i < 3; ++i) c[i] = std::trunc(SvElem(d, i + 1));
  if (!(c[0] >= 0 && c[0] <= 256) || !(c[1] >= 0 && c[1] <= 255) || !(c[2] >= 0 && c[2] <= 255))
    return false;
  *color = (uint32_t(c[0]) & 0xFF) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
  return true;
}

intptr_t CreatePen(Datum* args, ObjStatus* st) {
  G_LINESTYLE pen{0, 1, 0};
  if (st->nargs == 3) {
    int32_t err = 0;
    if (!SvCheckReal(args[1], 1, &err) || !SvCheckReal(args[2], 1, &err) || !SvIsReal(args[3])) {
      st->error = err ? err : int32_t(SV_E_TYPE);
      return 0;
    }
    pen.style = SvInt(args[1]);
    pen.width = SvInt(args[2]);
    if (!ReadPenColor(args[3], &pen.color)) return 0;
  } else if (st->nargs != 0) {
    return 0;  // the dialog forms have no stand-in
  }
  auto* rec = static_cast<G_LINESTYLE*>(x_malloc(sizeof(G_LINESTYLE)));
  if (!rec) {
    st->error = int32_t(SV_E_NOMEM);
    return 0;
  }
  *rec = pen;
  int h = objreg_create_handle(OBJ_PEN, rec, nullptr);
  if (!h) x_free(rec);
  return h;
}

}  // namespace

intptr_t ObjPenCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* pen = static_cast<G_LINESTYLE*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: return CreatePen(args, st);
    case OBJ_MSG_DESTROY: {
      int h = objreg_find_handle(object);
      if (h) objreg_destroy_handle(h);
      x_free(pen);
      return 1;
    }
    case OBJ_MSG_GET: {
      if (st->nargs != 0) {
        st->error = int32_t(SV_E_NARGS);
        return 0;
      }
      int32_t err = 0;
      Datum* r = nullptr;
      if (method == 1) r = SvNumber(pen->style, &err);
      if (method == 2) r = SvNumber(pen->width, &err);
      if (method == 3) r = SvColor(pen->color, &err);
      st->error = err;
      return reinterpret_cast<intptr_t>(r);
    }
    case OBJ_MSG_SET: {
      if (method < 1 || method > 3) return 0;
      if (st->nargs != 1) {
        st->error = int32_t(SV_E_NARGS);
        return 0;
      }
      if (method == 3) {
        if (!SvIsReal(args[1])) {
          st->error = int32_t(SV_E_TYPE);
          return 0;
        }
        return ReadPenColor(args[1], &pen->color) ? 1 : 0;
      }
      int32_t err = 0;
      if (!SvCheckReal(args[1], 1, &err)) {
        st->error = err;
        return 0;
      }
      (method == 1 ? pen->style : pen->width) = SvInt(args[1]);
      return 1;
    }
    default: return 0;
  }
}
