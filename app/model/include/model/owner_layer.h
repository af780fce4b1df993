// COwnerLayer: what a block, a block list, an axis's data and the page
// model need of the diagram layer that owns them: its page, the graphics
// context set up for its data window and the scale types of its axes
// (anchors are stored in data coordinates), its block list, its script
// handle, its layout (area to redraw), and the page-wide selection and
// moves, which the page's layer list keeps. The diagram layer
// (CLayer, app/diagram) implements it.
#pragma once
#include <vector>

#include "gdi/gdi.h"
#include "handles/handl.h"
#include "model/block.h"
#include "model/model_export.h"

class CBlockList;
class CDocPage;

class MODEL_API COwnerLayer {
 public:
  virtual ~COwnerLayer() = default;

  // Null while the layer lies on no page.
  virtual CDocPage* GetPage() const = 0;
  // The context of the last SetupGraphics (0: none yet).
  virtual HANDL GetGraphics() const = 0;
  // The scale types (scale.h) of the x and y axes.
  virtual int XScaleType() const = 0;
  virtual int YScaleType() const = 0;
  virtual CBlockList& GetBlockList() = 0;
  virtual int GetHandle() const = 0;
  // The script handle of the group the block sits in (0: directly in the
  // layer).
  virtual int GetGroupHandle(const CBlock* block) const = 0;
  // Removes the block with undo; 1 when it was there.
  virtual int RemoveBlock(CBlock* block) = 0;
  // Lays the layer and its axis blocks out anew and answers the area they
  // take (the part to redraw); GetArea answers it without a new layout.
  virtual GdiRectL RecalcLayout() = 0;
  virtual GdiRectL GetArea() const = 0;

  // ---- the page's selection, through the page's layer list (nothing, or
  // false, while the layer belongs to none)
  // Makes the layer a selected one of its page.
  virtual void SelectOnPage(GdiDC* dc) = 0;
  // Deselects everything on the page, then selects the layer.
  virtual bool SelectOnlyOnPage(GdiDC* dc) = 0;
  // The selected blocks of the page's other selected layers, which a move
  // of this layer's selection carries along.
  virtual std::vector<CBlock*> BlocksMovingAlong() = 0;
  // Starts the drag of those blocks.
  virtual void BeginTrackAlong(int handleKind, int x, int y, int flags) = 0;
};
