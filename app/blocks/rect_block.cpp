// Stand-in of the rectangle block.
#include "rect_block.h"

#include <strings.h>

#include "../shell/shell_services.h"
#include "fc/fc_tagged.h"
#include "model/doc_page.h"
#include "obj/objreg.h"

FC_IMPLEMENT_SERIAL(CRectBlock, nullptr, 0)

CRectBlock::CRectBlock() {
  AddRef();
  m_handle = objreg_create_handle(OBJ_RECT, this, nullptr);
}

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
  if (!id) return 0;
  if (!noStackEntry) page->GetUndoStack().AppendObject(LoadResString(id).c_str(), this);
  return CBlock::SaveUndoState(kind, 1);
}

int CRectBlock::OnShowMenu(int x, int y, int) { return ShowScriptMenu("RBOnShowMenu", GetHandle(), x, y); }

int CRectBlock::GetHandleOfType(const char* typeName) const {
  return typeName && strcasecmp(typeName, "OBJ_RECT") == 0 ? m_handle : 0;
}
