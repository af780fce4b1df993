// Script access to page blocks: common get and set, the ellipse callback and
// the registration of the page-model types.
#include "model/block_script.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/block_factory.h"
#include "model/brenvik_settings.h"
#include "model/shell_services.h"
#include "duv2a/duv2a.h"
#include "model/block.h"
#include "kvstore/container.h"
#include "kvstore/kv_map.h"
#include "model/maplist.h"
#include "model/app_services.h"
#include "model/owner_layer.h"
#include "model/ellipse.h"
#include "model/text_block.h"
#include "model/set_marks.h"
#include "kvstore/script_values.h"
#include "xlib/x_mem.h"
#include "zd_doc/zd_doc.h"

namespace {

// The callbacks return an integer, so the value travels as its address. A null from a failed
// allocation becomes 0, the failure result.
intptr_t AsResult(Datum* d) { return reinterpret_cast<intptr_t>(d); }

// A value in centimetres as page units (x 100, truncated); false beyond int.
bool Scaled(double cm, double* units) {
  // 12.345 cm gives 1234. Only NaN and infinities are refused here, so a caller has to check the
  // range with InRange before it casts to an integer type.
  double v = std::trunc(cm * 100);
  if (!std::isfinite(v)) return false;
  *units = v;
  return true;
}

bool InRange(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

namespace {

// Takes a single string: anything else than a string is a type error, and more or fewer than one
// is a format error. Elements count from 1, and a null element reads as an empty string.
bool OneString(Datum* args, int k, ObjStatus* st, std::string* out) {
  if (!SvIsString(args[k])) return st->error = int32_t(QL_E_ARGTYPE), false;
  if (args[k].u.m.count != 1) return st->error = int32_t(QL_E_ARGFORMAT), false;
  *out = args[k].u.m.str[1] ? args[k].u.m.str[1] : "";
  return true;
}

// Builds a row of strings, with elements counted from 1. An empty list becomes one empty string,
// not a matrix without columns.
Datum* NamesValue(const std::vector<std::string>& names, int32_t* err) {
  int n = int(names.size());
  Datum* r = CreateStringMatrix(1, n ? n : 1);
  if (!r) return *err = int32_t(QL_E_NOMEM), nullptr;
  for (int k = 0; k < (n ? n : 1); ++k) {
    const std::string s = n ? names[size_t(k)] : std::string();
    char* c = static_cast<char*>(x_malloc(s.size() + 1));
    if (c) std::memcpy(c, s.c_str(), s.size() + 1);
    r[1].u.m.str[k + 1] = c;
  }
  return r;
}

}  // namespace

// Id 300 reads the value for a name, id 301 lists the names. Another id gives 0 without setting an
// error.
intptr_t BlockMapGet(CBlock* b, int id, Datum* args, ObjStatus* st) {
  CMapList* maps = b->GetMapList();
  if (id == 300) {
    if (st->nargs != 1) return st->error = int32_t(QL_E_NARGS), 0;
    std::string name;
    if (!OneString(args, 1, st, &name)) return 0;
    return AsResult(SvNumber(maps->Get(name, b), &st->error));
  }
  if (id == 301) {
    if (st->nargs != 0) return st->error = int32_t(QL_E_NARGS), 0;
    return AsResult(NamesValue(maps->Names(), &st->error));
  }
  return 0;
}

// Id 300 takes the number first and then the name, id 301 removes by name. The arguments are
// checked before the map list is touched.
intptr_t BlockMapSet(CBlock* b, int id, Datum* args, ObjStatus* st) {
  CMapList* maps = b->GetMapList();
  std::string name;
  if (id == 300) {
    if (st->nargs != 2) return st->error = int32_t(QL_E_NARGS), 0;
    if (!SvCheckReal(args[1], 1, &st->error)) return 0;
    if (!OneString(args, 2, st, &name)) return 0;
    return maps->Attach(name, SvInt(args[1]), b);
  }
  if (id == 301) {
    if (st->nargs != 1) return st->error = int32_t(QL_E_NARGS), 0;
    if (!OneString(args, 1, st, &name)) return 0;
    // A block on no page has no document, and the call ends with 0 and no error.
    if (!b->GetDocument()) return 0;
    return maps->Remove(name);
  }
  return 0;
}

intptr_t BlockCommonGet(CBlock* b, int id, Datum* args, ObjStatus* st) {
  // 13 is left out of the common ids, so it goes to the map calls like other unknown ids. 1001 and
  // 1002 can be read but not set.
  const bool known = (id >= 1 && id <= 18 && id != 13) || id == 1001 || id == 1002;
  if (!known) return BlockMapGet(b, id, args, st);
  if (st->nargs != 0) {
    st->error = int32_t(QL_E_NARGS);
    return 0;
  }
  int32_t err = 0;
  Datum* r = nullptr;
  const BLOCKSTYLE& s = b->m_style;
  GdiRectL rc = b->GetRect();
  switch (id) {
    case 1: r = SvNumber(b->m_state & 1, &err); break;
    case 2:
    case 3:
      // Id 2 gives the edges, id 3 the position and size, both in centimetres. For left 100 and
      // right 400 the first value is 1 in both, and the third is 4 for id 2 and 3 for id 3.
      if ((r = SvMatrix(1, 4, &err))) {
        double* e = r[1].u.m.re;
        e[1] = rc.left * 0.01;
        e[2] = rc.top * 0.01;
        e[3] = (id == 2 ? rc.right : rc.right - rc.left) * 0.01;
        e[4] = (id == 2 ? rc.bottom : rc.bottom - rc.top) * 0.01;
      }
      break;
    // Bit 4 has the opposite sense for scripts: set reads as 0. The set call turns it round in the
    // same way.
    case 4: r = SvNumber((s.styleFlags & 4) ? 0 : 1, &err); break;
    case 5: r = SvNumber((s.styleFlags >> 1) & 1, &err); break;
    case 6: {
      // The script gets a handle to a copy of the pen, so changing that pen leaves the block alone
      // until it is set again with id 6. If no handle can be made, the copy is freed here.
      auto* pen = static_cast<G_LINESTYLE*>(x_malloc(sizeof(G_LINESTYLE)));
      if (!pen) {
        err = int32_t(QL_E_NOMEM);
        break;
      }
      *pen = s.pen;
      int h = objreg_create_handle(OBJ_PEN, pen, nullptr);
      if (!h) {
        x_free(pen);
        err = int32_t(QL_E_NOMEM);
        break;
      }
      r = SvNumber(h, &err);
      break;
    }
    case 7: r = SvNumber(s.styleFlags & 1, &err); break;
    case 8: r = SvColor(s.fillColor, &err); break;
    case 9:
      if ((r = SvMatrix(2, 3, &err))) {
        double* e = r[1].u.m.re;  // column-major: row 1 at 1, 3, 5
        // Each colour is split into its bytes, lowest first, with the start colour in row 1 and
        // the end colour in row 2. 0x332211 gives 17, 34, 51.
        for (int c = 0; c < 3; ++c) {
          e[1 + 2 * c] = double((s.gradientStart >> (8 * c)) & 0xFF);
          e[2 + 2 * c] = double((s.gradientEnd >> (8 * c)) & 0xFF);
        }
      }
      break;
    case 10: r = SvNumber((s.styleFlags >> 3) & 1, &err); break;
    case 11: r = SvNumber((s.styleFlags >> 4) & 1, &err); break;
    case 12: r = SvNumber(s.cornerSize * 0.01, &err); break;
    case 14: r = SvNumber(b->m_attributes, &err); break;
    case 15: r = SvNumber(s.shadowOffset, &err); break;
    case 16:
      if ((r = SvMatrix(1, 2, &err))) {
        r[1].u.m.re[1] = b->m_worldX;
        r[1].u.m.re[2] = b->m_worldY;
      }
      break;
    case 17: r = SvNumber(b->m_anchor, &err); break;
    case 18: r = SvNumber((b->m_state >> 2) & 1, &err); break;
    // A block without an owner reports 0 for its layer, and in the next case for its group.
    case 1001: r = SvNumber(b->GetOwner() ? b->GetOwner()->GetHandle() : 0, &err); break;
    case 1002: r = SvNumber(b->GetOwner() ? b->GetOwner()->GetGroupHandle(b) : 0, &err); break;
    default: break;
  }
  st->error = err;
  return AsResult(r);
}

// A set checks its arguments, records the undo state and then changes the block, in that order.
// The result is 0 on refusal; wrong counts and types also set an error, while values out of range
// are refused without one.
intptr_t BlockCommonSet(CBlock* b, int id, Datum* args, ObjStatus* st) {
  const bool known = (id >= 1 && id <= 18 && id != 13);
  if (!known) return BlockMapSet(b, id, args, st);
  auto fail = [&](uint32_t code) {
    st->error = int32_t(code);
    return intptr_t(0);
  };
  const int want = id == 9 ? 2 : 1;
  if (st->nargs != want) return fail(QL_E_NARGS);
  const Datum& a = args[1];
  if (!SvIsReal(a) || (id == 9 && !SvIsReal(args[2]))) return fail(QL_E_ARGTYPE);
  int count = SvCount(a);
  // Ids taking arrays check their counts themselves.
  if (id != 2 && id != 3 && id != 8 && id != 9 && id != 16 && count != 1) return fail(QL_E_ARGFORMAT);
  // Call this after the last check and before the first change: earlier, a refused value would
  // leave an undo step that changes nothing; later, the record would hold the new values.
  auto edit = [&] { b->SaveUndoState(UNDO_BLOCK_EDIT, 0); };
  BLOCKSTYLE& s = b->m_style;
  auto setBit = [&](uint32_t bit, bool on) {
    if (on)
      s.styleFlags |= bit;
    else
      s.styleFlags &= ~bit;
  };
  switch (id) {
    // An opened page starts with no block selected: nothing to save.
    case 1:
      b->Select(SvInt(a));
      SetStoredNothing();
      return 1;
    case 2:
    case 3: {
      if (count != 4) return fail(QL_E_ARGTYPE);
      double v[4];
      for (int i = 0; i < 4; ++i)
        if (!Scaled(SvElem(a, i + 1), &v[i])) return 0;
      // Turns width and height into edges, so that the checks below serve both ids. 1, 2, 3, 4 cm
      // becomes 100, 200, 400, 600.
      if (id == 3) {
        v[2] += v[0];
        v[3] += v[1];
      }
      // The limit is 42 cm for edges and 82 cm for position and size, where it also applies to the
      // sums. Everything stays in double until it has passed, so the casts to int below cannot
      // overflow.
      const double lim = id == 2 ? 4200 : 8200;
      for (double x : v)
        if (!InRange(x, -lim, lim)) return 0;
      // Reversed edges are refused, but equal ones pass, so a block may have no width or height.
      if (v[2] < v[0] || v[3] < v[1]) return 0;
      b->SaveUndoState(UNDO_BLOCK_MOVE, 0);
      return b->SetRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
    }
    case 4: edit(); setBit(4, SvInt(a) != 1); return 1;
    case 5: edit(); setBit(2, SvInt(a) != 0); return 1;
    case 6: {
      // The lookup is by type, so a handle to something else is refused before an undo step is
      // made. The pen is copied and the block does not depend on the handle afterwards.
      auto* pen = static_cast<G_LINESTYLE*>(objreg_lookup_typed(SvInt(a), "OBJ_PEN"));
      if (!pen) return 0;
      edit();
      s.pen = *pen;
      return 1;
    }
    case 7: edit(); setBit(1, SvInt(a) == 1); return 1;
    case 8: {
      uint32_t c;
      if (!SvReadColor(a, &c)) return 0;
      edit();
      s.fillColor = c;
      return 1;
    }
    case 9: {
      uint32_t c1, c2;
      if (!SvReadColor(a, &c1) || !SvReadColor(args[2], &c2)) return 0;
      edit();
      s.gradientStart = c1;
      s.gradientEnd = c2;
      return 1;
    }
    case 10: edit(); setBit(8, SvInt(a) != 0); return 1;
    case 11: edit(); setBit(16, SvInt(a) != 0); return 1;
    case 12: {
      double v;
      // The limit is in page units, so 500 means 5 cm; 0.25 cm is stored as 25.
      if (!Scaled(SvElem(a, 1), &v) || !InRange(v, 0, 500)) return 0;
      edit();
      s.cornerSize = uint16_t(v);
      return 1;
    }
    case 14:
      // Cleared before the undo state is taken, because the record includes the state word.
      // Otherwise undoing the change would set the selection bit again.
      b->SetSelected(0);
      edit();
      b->m_attributes = uint16_t(SvInt(a));
      return 1;
    case 15: {
      double v;
      // The upper limit also keeps the value within the 8 bits it is stored in.
      if (!Scaled(SvElem(a, 1), &v) || !InRange(v, 0, 101)) return 0;
      edit();
      s.shadowOffset = uint8_t(v);
      return 1;
    }
    case 16:
      if (count != 2) return fail(QL_E_ARGTYPE);
      edit();
      b->m_worldX = SvElem(a, 1);
      b->m_worldY = SvElem(a, 2);
      // Has to be set before WorldToLogical. Without the bit that call would overwrite the point
      // just stored with one computed from the rectangle.
      b->m_state |= BLOCK_ANCHORED;
      b->WorldToLogical();
      return 1;
    case 17:
      edit();
      b->m_anchor = uint16_t(SvInt(a));
      b->m_state |= BLOCK_ANCHORED;
      b->WorldToLogical();
      return 1;
    case 18:
      edit();
      // Only the low 16 bits count, so 65536 clears the anchor. Setting it moves the block to its
      // stored world point; clearing it leaves the block in place and recomputes the point.
      if (SvInt(a) & 0xFFFF)
        b->m_state |= BLOCK_ANCHORED;
      else
        b->m_state = uint16_t(b->m_state & ~BLOCK_ANCHORED);
      b->WorldToLogical();
      return 1;
    default: return 0;
  }
}

intptr_t ObjEllipseCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* b = static_cast<CElipBlock*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: {
      // With one number that is the handle of an ellipse, the new one is a copy of that. Other
      // arguments, or a handle of another type, fall back to the default ellipse in the settings.
      CBlock* source = nullptr;
      if (st->nargs == 1 && SvIsReal(args[1]) && SvCount(args[1]) == 1)
        source = static_cast<CElipBlock*>(objreg_lookup_typed(SvInt(args[1]), "OBJ_ELLIPSE"));
      if (!source) source = GetBrenvikSettings().defaultEllipse;
      auto* e = new CElipBlock(*source);
      e->SetOwner(nullptr);  // nobody holds it until a layer or group takes it
      return e->GetHandle();
    }
    case OBJ_MSG_DESTROY: return BlockScriptDestroy(b);
    case OBJ_MSG_GET: return BlockCommonGet(b, method, args, st);
    case OBJ_MSG_SET:
      return OutlineAfterSet(b, MarkedSet(b->GetOwner() ? b->GetPage() : nullptr, st,
                                           [&] { return BlockCommonSet(b, method, args, st); }),
                             st);
    case OBJ_MSG_NAME_CHANGED: return BlockScriptNameChanged(b);
    default: return 0;
  }
}

intptr_t BlockScriptDestroy(CBlock* b) {
  // Whoever keeps the block lets it go: its group or layer, with an undo
  // step, or the script, whose reference is the one released. A free
  // block that an undo step still lists goes into that step, deleted, so
  // that the step brings it back as its own. (A copy of a placed block
  // names the layer of the original as its owner without being in it.)
  if (!b->m_holder) {
    // The block is marked before the reference is dropped, since Release may delete it and it must
    // not be touched afterwards.
    if (b->HeldByScript()) {
      b->LeaveForUndo();
      b->Release();
    }
    return 1;
  }
  // Taking a block off a page changes the document, as a set does.
  if (b->GetOwner()) b->SetModifiedFlag(1);
  // A group member leaves its group, which holds it, also a group no layer
  // holds; it is never released behind the group's back.
  if (LeaveGroup(b)) return 1;
  // Reached only when LeaveGroup gave 0, so the layer is the one to let the block go.
  if (b->GetOwner()) b->GetOwner()->RemoveBlock(b);
  return 1;
}

// The registry already has the new name when this runs, but the undo record reads the name through
// GetName. So the old name is put back for the moment of recording. For a change from A to B the
// calls set A, record A and set B, which also brings LastName up to date.
intptr_t BlockScriptNameChanged(CBlock* b) {
  b->SetModifiedFlag(1);
  std::string now = b->GetName();
  b->SetName(b->LastName().c_str());
  b->SaveUndoState(UNDO_BLOCK_NAME, 0);
  b->SetName(now.c_str());
  return 0;
}

extern "C" int kv_register_page_model(void) {
  // A host without a language library of its own gets the environment's:
  // the page model's texts come from one.
  UseDefaultResourceLanguage();
  // In the application's order: containers come before the blocks.
  int ok = objreg_register_type(OBJ_CONTAINER, "OBJ_CONTAINER", ObjContainerCallback);
  // Combining with &= still makes each call, so one type that fails does not keep the later ones
  // from being registered. The result is then 0.
  ok &= objreg_register_type(OBJ_MAP, "OBJ_MAP", ObjMapCallback);
  ok &= objreg_register_type(OBJ_ELLIPSE, "OBJ_ELLIPSE", ObjEllipseCallback);
  ok &= objreg_register_type(OBJ_TEXT, "OBJ_TEXT", ObjTextCallback);
  if (ObjClassCallback document = DocumentScriptCallback())
    ok &= objreg_register_type(OBJ_DOCUMENT, "OBJ_DOCUMENT", document);
  if (ObjClassCallback page = PageScriptCallback()) ok &= objreg_register_type(OBJ_PAGE, "OBJ_PAGE", page);
  // Then the blocks' and the diagram's, which their libraries registered.
  ok &= RunRegisteredScriptTypes();
  return ok;
}

extern "C" int kv_close_page_model(void) {
  // A copy: each document leaves the list as it goes.
  const std::vector<CZdxDoc*> open = zdxapp::Documents();
  for (CZdxDoc* doc : open) {
    // Each document is closed before it is deleted. The function returns how many there were.
    doc->OnCloseDocument();
    delete doc;
  }
  return int(open.size());
}
