// Stand-in of the diagram layer as the page blocks use it: its page, its
// rectangle, a plain list of blocks, the x and y extents with their scale
// flags and the graphics context set up for that data window. The full layer
// (axes, datasets, storage, script object) comes with the diagram subsystem.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>

#include "gdi/gdi.h"
#include "handles/handl.h"

class CBlock;
class CBlockList;
class CDocPage;
class CLayerList;

class CLayer {
 public:
  CLayer();
  ~CLayer();
  CLayer(const CLayer&) = delete;
  CLayer& operator=(const CLayer&) = delete;

  CDocPage* GetPage() const { return m_page; }
  // Attaches the layer and its blocks to a page (their map lists too).
  void SetPage(CDocPage* page);
  CLayerList* GetLayerList() const { return m_layerList; }
  void SetLayerList(CLayerList* list) { m_layerList = list; }
  CBlockList& GetBlockList() { return *m_list; }
  int GetHandle() const { return m_handle; }
  GdiRect GetRect() const { return m_rect; }
  void SetRect(const GdiRect& r) { m_rect = r; }

  // Puts a block in front without undo (building pages; takes over the
  // caller's reference).
  void AddBlock(CBlock* block);
  // Removes the block from the block list with undo kind 20 (it lives on in
  // the undo records, marked deleted). 1 when it was there.
  int RemoveBlock(CBlock* block);
  // The blocks, front-most first.
  const std::deque<CBlock*>& Blocks() const;
  // 0: the block sits directly in this layer (no group blocks yet).
  int GetGroupHandle(const CBlock* block) const;

  // Data extents and the axis range flags (for the scale types).
  double xMin = 0, xMax = 10, yMin = 0, yMax = 10;
  uint16_t xFlags = 0, yFlags = 0;
  int XScaleType() const;
  int YScaleType() const;

  // Prepares the graphics context on the device (window from the extents
  // through ScaleTransform, viewport from the rectangle) and returns it; 0
  // without a page. A later call on another device makes a new context.
  HANDL SetupGraphics(GdiDC* dc);
  HANDL GetGraphics() const { return m_gc; }
  // Destroys the context; call before its device goes away.
  void ReleaseGraphics();

  // Draws the blocks from the back-most to the front-most, with the
  // selection marks on screen devices.
  void Draw(GdiDC* dc);

 private:
  CDocPage* m_page = nullptr;
  int m_handle = 0;
  GdiRect m_rect{200, -1200, 1800, -300};
  std::unique_ptr<CBlockList> m_list;
  CLayerList* m_layerList = nullptr;
  HANDL m_gc = 0;
  GdiDC* m_gcDevice = nullptr;
};
