// Stand-in of the diagram layer as the page blocks use it: its page, its
// rectangle, a plain list of blocks, the x and y extents with their scale
// flags and the graphics context set up for that data window. The full layer
// (axes, datasets, storage, script object) comes with the diagram subsystem.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>

#include "gdi/gdi.h"
#include "model/block.h"
#include "handles/handl.h"

class CAxisConfig;
class CAxisList;
class CAxisData;
class CBlock;
class CBlockList;
class CItemList;
class CXAxis;
class CYAxis;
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

  // The axis data of x, y and z (0, 1, 2): 0 to 10 in steps of 1 on a new
  // layer. Layers may share one (SetAxisData takes a reference).
  CAxisData* AxisData(int axis) const { return m_data[axis]; }
  void SetAxisData(int axis, CAxisData* data);
  CAxisConfig& Config(int axis) { return *m_config[axis]; }
  int XScaleType() const;
  int YScaleType() const;
  // Axis positions (0 none, 1 lower or left edge, 2 upper or right edge),
  // the layer kind (3 polar) and the polar options.
  int xAxisPos = 1, yAxisPos = 1;
  int kind = 0;
  bool tangentialLabels = false, opaqueLabels = false;
  int polarInnerOffset = 0;
  // The layer whose y grid this one follows: none in this stand-in.
  CLayer* GetYAxisMaster() const { return nullptr; }
  // The axis list: the x and y axis blocks (labels and titles come later).
  CXAxis* GetXAxis() const;
  CYAxis* GetYAxis() const;
  CAxisList& GetAxisList() { return *m_axes; }
  // The axes' rectangles, united with the layer rectangle and the blocks.
  GdiRectL RecalcLayout();
  // Scales the axes with flag 0x1000 from the extents the caller set, as
  // one undo group "Edit Axis Scaling" outside a group.
  void AutoScaleAxes();

  // Prepares the graphics context on the device (window from the extents
  // through ScaleTransform, viewport from the rectangle) and returns it; 0
  // without a page. A later call on another device makes a new context.
  HANDL SetupGraphics(GdiDC* dc);
  HANDL GetGraphics() const { return m_gc; }
  // Destroys the context; call before its device goes away.
  void ReleaseGraphics();

  // Draws the axes, then the blocks from the back-most to the front-most,
  // with the selection marks on screen devices.
  void Draw(GdiDC* dc);

 private:
  CDocPage* m_page = nullptr;
  int m_handle = 0;
  GdiRect m_rect{200, -1200, 1800, -300};
  std::unique_ptr<CBlockList> m_list;
  CAxisData* m_data[3] = {nullptr, nullptr, nullptr};
  std::unique_ptr<CAxisConfig> m_config[3];
  std::unique_ptr<CAxisList> m_axes;
  CLayerList* m_layerList = nullptr;
  HANDL m_gc = 0;
  GdiDC* m_gcDevice = nullptr;
};
