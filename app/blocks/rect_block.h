// CRectBlock: the plain rectangle of a page, a block with nothing beyond the
// common block data, drawn by DrawFrameRect in the block's style (fill,
// gradient, rounded corners, shadow, border, millimetre grid and a grid of
// its own spacing). Stored as the name, then the block records (class tag
// 115). Script type OBJ_RECT.
#pragma once
#include "model/block.h"
#include "obj/objreg.h"
#include "blocks/blocks_export.h"

class BLOCKS_API CRectBlock : public CBlock {
  FC_DECLARE_SERIAL(CRectBlock)

 public:
  CRectBlock();
  explicit CRectBlock(const CBlock& other);
  CRectBlock(const CRectBlock& other) : CRectBlock(static_cast<const CBlock&>(other)) {}
  int AddRef() override { return CountedAddRef(); }
  int Release() override { return CountedRelease(); }
  void Serialize(fc::CArchive& ar) override;
  int SaveUndoState(int kind, int noStackEntry) override;
  int OnShowMenu(int x, int y, int reserved) override;
  int GetHandleOfType(const char* typeName) const override;
  void NewSerialize(fc::CArchive& ar) override;
};

// OBJ_RECT: create (a copy of a given rectangle, else of the options'
// default), destroy, the common getter, sets 20 (millimetre grid) and 21
// (grid of its own spacing), name changes.
intptr_t ObjRectCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
