// Stand-in of the rectangle block of the page blocks subsystem: the stored
// form (name, then the block records; class tag 115) and the undo texts.
// Its grids draw through DrawFrameRect; its script ids come with subsystem 9.
#pragma once
#include "model/block.h"

class CRectBlock : public CBlock {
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
