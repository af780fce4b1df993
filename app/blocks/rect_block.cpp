// The rectangle block and its script object.
#include "rect_block.h"

#include <cmath>
#include <strings.h>

#include "model/block_factory.h"
#include "model/owner_layer.h"
#include "model/brenvik_settings.h"
#include "model/shell_services.h"
#include "fc/fc_tagged.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/set_marks.h"
#include "kvstore/script_values.h"
#include "obj/objreg.h"
#include "xlib/x_ascii.h"

// Connects the page rectangle to its script object. Each rectangle registers a handle when it is
// constructed, and ObjRectCallback receives the script's messages for it. Create copies a block,
// detaches the copy and returns its handle. A set passes through MarkedSet into RectSet, which
// handles the two grid ids itself and leaves the rest to BlockCommonSet, and OutlineAfterSet then
// gets the result. Both grid settings save an undo state before they touch the style, and
// SaveUndoState records nothing for a rectangle without a page.
FC_IMPLEMENT_SERIAL(CRectBlock, nullptr, 0)

CRectBlock::CRectBlock() {
  AddRef();
  m_handle = objreg_create_handle(OBJ_RECT, this, nullptr);
}

// The block data comes from the other block, but the handle is newly made for this object, so
// source and copy answer to different handles.
CRectBlock::CRectBlock(const CBlock& other) : CBlock(other) {
  AddRef();
  m_handle = objreg_create_handle(OBJ_RECT, this, nullptr);
}

void CRectBlock::Serialize(fc::CArchive& ar) { SerializeWithName(ar); }

void CRectBlock::NewSerialize(fc::CArchive& ar) { NewSerializeWithName(ar); }

int CRectBlock::SaveUndoState(int kind, int noStackEntry) {
  CDocPage* page = GetPage();
  if (!page) return 0;
  int id = kind == UNDO_BLOCK_MOVE ? 10016 : kind == UNDO_BLOCK_EDIT ? 10015
         : kind == UNDO_BLOCK_NAME ? 10056 : 0;
  // A kind other than move, edit or name has no menu text and is refused before anything is
  // recorded.
  if (!id) return 0;
  if (!noStackEntry) page->GetUndoStack().AppendObject(LoadResString(id).c_str(), this);
  // The 1 asks the base for no stack entry, since the entry with the rectangle's own text was
  // appended above or the caller wanted none.
  return CBlock::SaveUndoState(kind, 1);
}

int CRectBlock::OnShowMenu(int x, int y, int) { return ShowScriptMenu("RBOnShowMenu", GetHandle(), x, y); }

int CRectBlock::GetHandleOfType(const char* typeName) const {
  return typeName && x_ascii_casecmp(typeName, "OBJ_RECT") == 0 ? m_handle : 0;
}

namespace {

intptr_t Fail(ObjStatus* st, uint32_t code) {
  st->error = int32_t(code);
  return 0;
}

intptr_t RectSet(CRectBlock* b, int id, Datum* args, ObjStatus* st) {
  if (id != 20 && id != 21) return BlockCommonSet(b, id, args, st);
  const int want = id == 20 ? 1 : 4;
  if (st->nargs != want) return Fail(st, QL_E_NARGS);
  for (int k = 1; k <= want; ++k)
    if (!SvCheckReal(args[k], 1, &st->error)) return 0;
  BLOCKSTYLE& s = b->m_style;
  if (id == 20) {
    // Saved after the argument checks, so a refused call leaves no undo step, and before the flag
    // changes, so the old style is what gets kept.
    b->SaveUndoState(UNDO_BLOCK_MOVE, 0);
    if (SvElem(args[1], 1) != 0)
      s.styleFlags |= 0x20;
    else
      s.styleFlags &= ~0x20u;
    return 1;
  }
  // The spacings are whole millimetres: 1 ... 65535 in x and 1 ... 255 in
  // y (the y spacing lives in a byte); a spacing of 0 would never advance.
  const double sx = std::trunc(SvElem(args[3], 1)), sy = std::trunc(SvElem(args[4], 1));
  // Written as negated ranges so that NaN is refused too. After truncation 0.9 becomes 0 and
  // fails, while a y spacing of 255.7 becomes 255 and passes. The refusal returns 0 without an
  // error code.
  if (!(sx >= 1 && sx <= 65535) || !(sy >= 1 && sy <= 255)) return 0;
  b->SaveUndoState(UNDO_BLOCK_MOVE, 0);
  if (SvElem(args[1], 1) != 0)
    s.styleFlags |= 0x40;
  else
    s.styleFlags &= ~0x40u;
  if (SvElem(args[2], 1) != 0)
    s.styleFlags |= 0x80;
  else
    s.styleFlags &= ~0x80u;
  s.cornerSize = uint16_t(sx);
  s.shadowOffset = uint8_t(sy);
  return 1;
}

}  // namespace

intptr_t ObjRectCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* b = static_cast<CRectBlock*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: {
      CBlock* source = nullptr;
      // Only a single real scalar is looked up as a handle. Other arguments, or a handle that
      // finds no rectangle, fall back to the default rectangle without an error.
      if (st->nargs == 1 && SvIsReal(args[1]) && SvCount(args[1]) == 1)
        source = static_cast<CRectBlock*>(objreg_lookup_typed(SvInt(args[1]), "OBJ_RECT"));
      if (!source) source = GetBrenvikSettings().defaultRect;
      auto* r = new CRectBlock(*source);
      // The new rectangle starts without an owner, whatever block it was copied from.
      r->SetOwner(nullptr);
      return r->GetHandle();
    }
    case OBJ_MSG_DESTROY: return BlockScriptDestroy(b);
    case OBJ_MSG_GET: return BlockCommonGet(b, method, args, st);
    case OBJ_MSG_SET:
      // The page is asked for only when the block has an owner; a detached rectangle passes null.
      return OutlineAfterSet(b, MarkedSet(b->GetOwner() ? b->GetPage() : nullptr, st,
                                           [&] { return RectSet(b, method, args, st); }),
                             st);
    case OBJ_MSG_NAME_CHANGED: return BlockScriptNameChanged(b);
    default: return 0;
  }
}
