// CElipBlock: the page block that draws an ellipse inscribed in its
// rectangle with the frame style of every block; script type OBJ_ELLIPSE.
#pragma once
#include "model/block.h"
#include "model/model_export.h"

class MODEL_API CElipBlock : public CBlock {
  FC_DECLARE_SERIAL(CElipBlock)

 public:
  // Both take one reference (the holder's) and create the script handle.
  CElipBlock();
  explicit CElipBlock(const CBlock& other);
  CElipBlock(const CElipBlock& other) : CElipBlock(static_cast<const CBlock&>(other)) {}

  int AddRef() override { return CountedAddRef(); }
  int Release() override { return CountedRelease(); }
  // The block's old format, then the name as a framework string.
  void Serialize(fc::CArchive& ar) override;
  // Kinds 3 "Move Ellipse", 4 "Edit Ellipse", 7 "Edit Name".
  int SaveUndoState(int kind, int noStackEntry) override;
  int OnShowMenu(int x, int y, int reserved) override;
  int GetHandleOfType(const char* typeName) const override;
  // The name as a string record, then the block's records.
  void NewSerialize(fc::CArchive& ar) override;
  void Draw(GdiDC* dc, HANDL gc) override;
  int Track(GdiDC* dc, int x, int y, int flags) override;
  void DrawTrackFrame(GdiDC* dc) override;
  int HitTest(GdiDC* dc, GdiPoint pt) override;
};

// Whether the point lies inside the ellipse of the rectangle (integer
// centre and half-axes).
MODEL_API bool PointInEllipse(const GdiRectL& r, GdiPoint pt);
