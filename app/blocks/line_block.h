// CLineBlock: the page block that draws one straight line between two
// points, with an optional filled arrow head at either end. Its end points
// can be anchored to the owner diagram's data coordinates so that they
// follow the axes when these are rescaled. Script type OBJ_LINE.
#pragma once
#include "duv2a/duv2a.h"
#include "model/block.h"
#include "obj/objreg.h"
#include "blocks/blocks_export.h"

// Undo kinds of the line block (those of CBlock: 3 move, 4 edit, 7 name).
class BLOCKS_API CLineBlock : public CBlock {
  FC_DECLARE_SERIAL(CLineBlock)

 public:
  // Both take the first reference and register a new OBJ_LINE handle.
  CLineBlock();
  CLineBlock(const CLineBlock& other);

  int AddRef() override { return CountedAddRef(); }
  int Release() override { return CountedRelease(); }
  // Old form of documents 202/203: the block, the name, record 103 and the
  // pen with 16-bit tags (read only).
  void Serialize(fc::CArchive& ar) override;
  // Name, block records, record 269 (anchored) or 103, then the pen (100).
  void NewSerialize(fc::CArchive& ar) override;
  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  int OnShowMenu(int x, int y, int reserved) override;
  int GetHandleOfType(const char* typeName) const override;
  int EditProperties(GdiRectL* invalid, int, int, void* parent) override;
  void Draw(GdiDC* dc, HANDL gc) override;
  int BeginTrack(GdiDC* dc, int x, int y, int flags) override;
  int Track(GdiDC* dc, int x, int y, int flags) override;
  GdiRectL EndTrack(GdiRectL* out, GdiDC* dc, int x, int y, int flags) override;
  void DrawTrackFrame(GdiDC* dc) override;
  // 1 the start handle, 7 the end handle, 0 none.
  int HitTestHandles(GdiDC* dc, GdiPoint pt) override;
  int HitTest(GdiDC* dc, GdiPoint pt) override;
  void DrawSelection(GdiDC* dc, int show) override;
  void WorldToLogical() override;
  void LogicalToWorld() override;
  // Sets the end points; the block rectangle is their normalised rectangle,
  // one unit wide (tall) for a vertical (horizontal) line.
  int SetRect(int x1, int y1, int x2, int y2) override;
  GdiRectL GetInvalidRect() const override;
  void FlipByHandle(int handle) override;
  GdiRectL OffsetRect(int dx, int dy) override;

  // Recomputes both arrow triangles from the end points and sizes.
  void CalcArrows();
  // Fits the line into the rectangle from (x, y) with the extent (w, h);
  // a horizontal or vertical line keeps scale 1 along its zero extent.
  void FitInto(int x, int y, int w, int h);
  GdiRectL EndPointRect() const;

  G_LINESTYLE m_pen{0, 1, 0};
  uint16_t m_arrows = 0;  // bit 0 start arrow, bit 1 end arrow
  GdiPoint m_startArrow[3]{{0, 0}, {0, 0}, {0, 0}};
  GdiPoint m_endArrow[3]{{0, 0}, {0, 0}, {0, 0}};
  int32_t m_arrowLength = 50, m_arrowWidth = 25;
  int32_t m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
  double m_endX = 0, m_endY = 0;  // diagram coordinates of the end point
};

// The triangle of an arrow head with its tip at (tx, ty), pointing along
// the angle a (radians), of length L and base width W.
BLOCKS_API void ArrowTriangle(int tx, int ty, double a, int L, int W, GdiPoint out[3]);

intptr_t ObjLineCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
