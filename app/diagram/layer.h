// The diagram layer: its page, its rectangle, a plain list of blocks, its
// datasets, the axes with their tick labels and titles (shareable with other
// layers), the layout, the character format of labels and titles, the
// graphics context set up for the data window, 2D, waterfall, polar and 3D
// drawing, its script object and undo, and the tagged-field stored form.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "fc/fc_archive.h"

#include "gdi/gdi.h"
#include "model/block.h"
#include "model/owner_layer.h"
#include "handles/handl.h"
#include "diagram/diagram_export.h"

struct G3DVIEW;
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
struct CHARFORMAT;
namespace diagram {
class CDataSet;
class CDataSetList;
}

// A plain block: the layer's block part, and a holder of map lists that
// travel without an object of their own.
class CLayerPart : public CBlock {
 public:
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
};

// The 3D view handed to the 3D library: projection 0 orthographic or 1
// perspective, distance, elevation and rotation in degrees.
struct LAYERVIEW {
  uint16_t projection = 0;
  double distance = 1.0, elevation = 30.0, rotation = 55.0;
};

class DIAGRAM_API CLayer : public COwnerLayer {
 public:
  CLayer();
  ~CLayer() override;
  // A new layer with the other's layout and settings: its rectangle and
  // block style, private copies of the three axis data (no shared axes),
  // the configurations, kind, axis placements, view, box, waterfall and
  // polar settings (waterfall label mode and step back to 1), fresh axis
  // blocks whose titles take the other's title texts and block data; no
  // blocks of the other, a script handle of its own. It belongs to no page
  // until a layer list takes it: a copy that kept the other's page would
  // outlive that page yet clear its undo steps and mark it modified.
  CLayer(const CLayer& other);
  CLayer& operator=(const CLayer&) = delete;

  CDocPage* GetPage() const override { return m_page; }
  // Attaches the layer and its blocks to a page (their map lists too).
  void SetPage(CDocPage* page);
  CLayerList* GetLayerList() const { return m_layerList; }
  // The layer's datasets (never shared with a copy).
  diagram::CDataSetList& DataSets() { return *m_dataSets; }
  const diagram::CDataSetList& DataSets() const { return *m_dataSets; }
  void SetLayerList(CLayerList* list) { m_layerList = list; }
  CBlockList& GetBlockList() override { return *m_list; }
  int GetHandle() const override { return m_handle; }
  // Gives the script handle up (default objects carry none).
  void DropHandle();
  // The context-menu hook "LayerOnShowMenu" with the layer's handle and
  // the screen point; nonzero when the script ran.
  int OnShowMenu(int x, int y, void* view);
  GdiRect GetRect() const { return m_rect; }
  // Sets the rectangle with no displacement of the blocks pending.
  void SetRect(const GdiRect& r) {
    m_rect = r;
    layoutOrigin = {r.left, r.top};
  }
  // Sets the rectangle of a move: the next RecalcLayout carries the blocks
  // along.
  void MoveRect(const GdiRect& r) { m_rect = r; }
  // Left and top of the rectangle at the last layout.
  GdiPoint layoutOrigin{200, -1200};
  // Marks the layer, its datasets and its blocks deleted (1: it lives only
  // in undo records, its script handles detached) or back on the page (0).
  void SetDeleted(int flag);
  // The pictures of the layer's blocks dropped from memory and loaded again.
  void ReleasePictures();
  void ReloadPictures();

  // Puts a block in front without undo (building pages; takes over the
  // caller's reference).
  void AddBlock(CBlock* block);
  // Removes the block from the block list with undo kind 20 (it lives on in
  // the undo records, marked deleted). 1 when it was there.
  int RemoveBlock(CBlock* block) override;
  // The blocks, front-most first.
  const std::deque<CBlock*>& Blocks() const;
  // 0: the block sits directly in this layer (no group blocks yet).
  int GetGroupHandle(const CBlock* block) const override;

  // The axis data of x, y and z (0, 1, 2): 0 to 10 in steps of 1 on a new
  // layer. Layers may share one (SetAxisData takes a reference).
  CAxisData* AxisData(int axis) const { return m_data[axis]; }
  void SetAxisData(int axis, CAxisData* data);
  CAxisConfig& Config(int axis) { return *m_config[axis]; }
  int XScaleType() const override;
  int YScaleType() const override;
  // Axis positions (0 none, 1 lower or left edge, 2 upper or right edge)
  // and the layer kind (3 polar).
  int xAxisPos = 1, yAxisPos = 1;
  int kind = 1;
  int polarInnerOffset = 0;
  // The master of the layer's y-grid group: yGridMaster when it follows
  // one, the layer itself when some layer of its page follows it, else
  // null (layer_ygrid.cpp).
  CLayer* GetYAxisMaster() const;
  // The axis list: axis, tick-label and title blocks.
  CXAxis* GetXAxis() const;
  CYAxis* GetYAxis() const;
  CAxisList& GetAxisList() { return *m_axes; }
  // Recomputes, in this order, the rectangles of the x axis, x labels, x
  // title, y axis, y labels and y title, and returns their union with the
  // layer rectangle and the blocks' extent.
  GdiRectL RecalcLayout() override;
  // The layer rectangle united with the axis, label and title rectangles of
  // the last layout (nothing recomputed).
  GdiRectL GetArea() const override;
  // What a waterfall (slices' depth, slice labels) or 3D layer (box, its
  // labels and titles) draws, measured without data (0.1 mm); empty for
  // other kinds. Part of the layer's area.
  GdiRectL DrawnExtent();
  // Measures DrawnExtent as a layout does: the area of a layer read from a
  // file (which keeps no extent) is then what it was when saved.
  void MeasureDrawnExtent() { m_drawnExtent = DrawnExtent(); }
  // Makes the six axis blocks (in list order) and the z title; the titles
  // carry no script handles.
  void CreateAxisBlocks();
  // The tick-label fonts and the titles as one character format: merge
  // (1) and apply (the union of the areas before and after the relayout).
  int GetCharFormat(CHARFORMAT* cf);
  GdiRectL SetCharFormat(const CHARFORMAT& cf);
  // The layer's name (its script object's).
  std::string GetName() const;
  void SetName(const char* name);
  // The block part of the layer (rectangle, style, attributes, state), kept
  // in step with GetRect.
  CBlock& BlockPart();

  // Stored form in the tagged-field records, by the archive's direction:
  // block part, the three configurations, record 102, the name, the block
  // list, the axis list, the dataset list (empty here: a stored list that is
  // not empty is refused with the bad-schema exception naming datasets),
  // x and y link records 139 with their axis data, the z axis data, record
  // 300 (older 138, 274, 278 read too) and record 279.
  void NewSerialize(fc::CArchive& ar);
  // Reads the old archive form of documents of versions 202 and 203 (never
  // written): block part, configurations, box, name, clip sides, the block,
  // axis and dataset lists as archive objects, the x and y links, the z axis
  // data, axis placements, view and kind. Waterfall and polar settings keep
  // the new layer's values. Taken over only when read whole.
  void Serialize(fc::CArchive& ar);

  // Settings kept and stored whole, read by the 3D, waterfall and polar
  // drawing (layer_draw_waterfall.cpp, layer_draw_polar.cpp, Draw3D).
  uint16_t clipSides = 15;
  uint16_t reserved202 = 0;
  int zAxisPos = 1;
  LAYERVIEW view;
  REC102 box{3, {10000, 10000, 10000}};
  uint16_t waterfallFlags = 1;
  double waterfallWidth = 3.0, waterfallHeight = 2.0;
  int32_t waterfallLabelStep = 1;
  uint16_t waterfallLabelMode = 1;
  REC279 polar{{0, 2, 1, 2, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
  // Names of the layers whose x and y axis data a loaded layer shares; the
  // layer list links them once every layer is read (until then the layer
  // keeps data of its own).
  std::string xLinkName, yLinkName;
  // ---- shared axes, y-grid groups, geometry, hit tests and tracking
  // (layer_links.cpp, layer_ygrid.cpp, layer_geometry.cpp)
  // The layers whose x and y axis data this one shares (null: its own).
  CLayer* xLinkLayer = nullptr;
  CLayer* yLinkLayer = nullptr;
  // Shares the master's x (y) axis data (counted in the data's share
  // count); null, or a master without data, gives the layer a private copy
  // of what it shows (its own data stay). 0, changing nothing, when either
  // layer has no page, they lie on different pages or the master is the
  // layer itself.
  int LinkXAxis(CLayer* master);
  int LinkYAxis(CLayer* master);
  // Puts the axis data and the layer it is shared with back as an undo
  // record or a load holds them, keeping the share counts.
  void RestoreAxisLink(int axis, CAxisData* data, CLayer* link);
  // The layer whose y-axis label grid this one follows (null: none).
  CLayer* yGridMaster = nullptr;
  int SetYGridMaster(CLayer* master) { yGridMaster = master; return 1; }
  // The rectangle a move or resize started from; the y-grid alignment
  // compares with it and stores the aligned rectangle there.
  GdiRect prevRect{0, 0, 0, 0};
  // Lines the followers of the layer's group up with the master's y grid.
  void AlignYAxisToMaster(int force);
  // Carries the followers along after the master moved from prevRect to r.
  void MoveYGridFollowers(const GdiRect& r);
  int IsBlocksOnly() const;
  // A new name from the user or a script: one holding "::" is refused (0),
  // since stored names use it to name the y-grid master.
  int Rename(const std::string& name);
  // Whether the layer list has the layer selected (kept beside the stored
  // block part, which a load deselects).
  bool IsSelectedLayer() const { return m_selectedLayer; }
  void SetSelectedLayer(bool on) { m_selectedLayer = on; }
  // Part 0 the layer with its waterfall extension and blocks inflated by
  // 10 with all axis blocks, 1 with the x axis blocks, 2 with the y ones,
  // 3 with all six.
  GdiRectL GetBoundingRect(int part);
  GdiRectL GetInvalidRect();
  int HitTest(GdiDC* dc, GdiPoint pt);
  // 1 to 8 the frame handles (a y-grid follower only 2 and 6), 11 the
  // waterfall depth, 12 the y axis; 0 none.
  int HitTestHandles(GdiDC* dc, GdiPoint pt);
  int HitTestWaterfallHandle(GdiDC* dc, GdiPoint pt);
  int HitTestFrame(GdiDC* dc, GdiPoint pt);
  // The object under the point: a block, a selected dataset or the layer.
  struct Hit {
    CBlock* block = nullptr;
    diagram::CDataSet* dataSet = nullptr;
    CLayer* layer = nullptr;
  };
  Hit HitObject(GdiDC* dc, GdiPoint pt, int flags, int pick);
  // The drags of the layer list's mouse tools (tool 11 waterfall depth,
  // 12 y axis, else move or resize by the track flags); EndTrack answers
  // the area to repaint.
  int BeginTrack(GdiDC* dc, int x, int y, int flags, int extra);
  int Track(GdiDC* dc, int x, int y, int flags, int extra);
  GdiRectL EndTrack(int x, int y, int flags, int extra);
  GdiPoint trackStart{0, 0};
  // Erases the frame a move or resize shows on the device (call before
  // EndTrack, which has no device; the depth handle of a waterfall is part
  // of the selection marks, which the repaint after EndTrack draws).
  void DrawTrackFrame(GdiDC* dc);
  // Where the waterfall depth handle sits.
  GdiPoint WaterfallHandlePoint() const;

  // Scales the x and y axes that have flag 0x1000 to the datasets' ranges
  // (an axis no dataset gives a range for keeps its own, rounded); on a page
  // as one undo group "Edit Axis Scaling" outside a group, with a relayout.
  void AutoScaleAxes();

  // Undo states of the layer, recorded on the page's stack (nothing
  // without a page; 0 then): 3 rectangle ("Move Diagram"), 4 rectangle and
  // block style, 5 the three configurations, 6 view, 7 box, 8 kind and the
  // axes' scale types ("Switch 2D / 3D"), 9 x, 10 y configuration with the
  // y-axis placement, 11 z configuration, 12 clip sides and placements, 13
  // waterfall, 14 polar settings, 700 the name; the dataset kinds (101 to
  // 104, 130, 131) go to the dataset list. 1 when recorded.
  int SaveUndoState(int kind, int noStackEntry);
  // Kinds above 3 change nothing (0); otherwise undo kind 8, the polar
  // scale bits of x and y go when leaving a polar layer, and the kind is
  // set. 1.
  int SetKind(int kind);
  CLayer* GetXLinkLayer() const { return xLinkLayer; }
  // The page's selection through the layer list (COwnerLayer).
  void SelectOnPage(GdiDC* dc) override;
  bool SelectOnlyOnPage(GdiDC* dc) override;
  std::vector<CBlock*> BlocksMovingAlong() override;
  void BeginTrackAlong(int handleKind, int x, int y, int flags) override;
  CLayer* GetYLinkLayer() const { return yLinkLayer; }

  // Prepares the graphics context on the device (window from the extents
  // through ScaleTransform, viewport from the rectangle) and returns it; 0
  // without a page. A later call on another device makes a new context.
  HANDL SetupGraphics(GdiDC* dc);
  HANDL GetGraphics() const override { return m_gc; }
  // A new context of its own for drawing the layer on the device (metafile
  // 1 for an export; a printer gets its printable area); the caller
  // destroys it with G_Destroy. 0 without a page or when none can be made.
  HANDL CreateGraphicsContext(GdiDC* dc, int metafile);
  // Destroys the context; call before its device goes away.
  void ReleaseGraphics();

  // Draws the grid of a 2D or waterfall layer, the axes, the z title of a
  // 3D layer, then the blocks from the back-most to the front-most, with
  // the selection marks on screen devices.
  void Draw(GdiDC* dc);
  // The same with the page draw's status word, which it answers.
  int Draw(GdiDC* dc, int status);
  // The two dataset passes around grid and axes, then the handles of the
  // selected datasets on screen devices. Status 0 (an interrupted drawing)
  // draws no further dataset; the grid and axes are drawn all the same.
  int Draw2D(GdiDC* dc, HANDL gc, int status);
  // The plot-flag word datasets are drawn and hit with: 0x2/0x4 x/y
  // logarithmic, 0x80/0x100 x/y signed square, 0x200 polar, 0x10/0x20
  // clipped at x minimum/maximum.
  int GetPlotFlags() const;
  // The clip of the data area (the layer's clip sides, world coordinates
  // selected) and back to the whole device; 1.
  int SetDataClip(HANDL gc);
  int ResetDataClip(HANDL gc);
  // The major and minor grid lines of both axes (by scale type; a step that
  // is not positive and finite draws none, at most 10 000 lines per axis
  // and kind, logarithmic lines only at positive values) and the lines at
  // the minimum and maximum, by the configurations' grid flags and pens; 1.
  int DrawGrid2D(GdiDC* dc, HANDL gc);
  // The selection marks on screen devices (none when printing, for a hidden
  // layer or one whose flag word is 0x100): handles at the corners and, where
  // they fit, the edge midpoints, filled for the current layer, the depth
  // handle of a waterfall, the outlines of the y axis, labels and title.
  void DrawSelection(GdiDC* dc, int isCurrent);

  // ---- waterfall, polar and 3D diagrams (layer_draw_waterfall.cpp,
  // layer_draw_polar.cpp, c3d_system.cpp) ----
  // Frame and background: the rectangle by the block style, or for a
  // waterfall the back plane, the floor and the side wall.
  void DrawBackground(GdiDC* dc, HANDL gc);
  int DrawWaterfall(GdiDC* dc, HANDL gc, int status);
  // The depth offset (cm) of slice `index`: (w, h) x index / (n - 1) over
  // the n datasets (hidden ones counted), reversed by waterfall flag 4; 0
  // (offset 0, 0) with fewer than two datasets.
  int GetWaterfallOffset(int index, double* dx, double* dy) const;
  int DrawWaterfallFrame(GdiDC* dc, HANDL gc, int back);
  int DrawWaterfallGrid(GdiDC* dc, HANDL gc);
  void DrawWaterfallLabels(GdiDC* dc, HANDL gc);
  // The labels' area in rectangle units; empty without labels.
  GdiRectL GetWaterfallLabelRect();
  // The label step as drawing uses it (a stored step below 1 counts as 1).
  int WaterfallLabelStep() const { return waterfallLabelStep < 1 ? 1 : waterfallLabelStep; }
  int DrawPolar(GdiDC* dc, HANDL gc, int status);
  // The annular sector's outline in logical units (arcs as short chords).
  std::vector<GdiPoint> PolarOutline() const;
  int DrawPolarGrid(GdiDC* dc, HANDL gc);
  // The polar window and value at the pole on a context whose viewport
  // becomes the square around the rectangle's centre.
  void SetupPolarWindow(HANDL gc, double pageHeight);
  // The datasets of a 3D layer through the view; 1.
  int Draw3D(GdiDC* dc, HANDL gc, G3DVIEW* view, int viewOctant);
  // Box, datasets and front edges of a 3D layer.
  int DrawBox3D(GdiDC* dc, HANDL gc, int status);
  // The polar label options: radius labels opaque (1), angle labels opaque
  // (2), angle labels turned with their angle instead of horizontal (4).
  enum : uint16_t { POLAR_RADIUS_OPAQUE = 1, POLAR_ANGLE_OPAQUE = 2, POLAR_ANGLE_TURNED = 4 };
  uint16_t& polarFlags() { return polar.value16[0]; }
  uint16_t polarFlags() const { return polar.value16[0]; }
  uint16_t& polarInnerRadius() { return polar.value16[4]; }
  int polarSpokeCycle() const { return int16_t(polar.value16[1]); }
  int polarMajorSpokeStart() const { return int16_t(polar.value16[2]); }
  int polarMinorSpokeStart() const { return int16_t(polar.value16[3]); }

 private:
  // What a reader of either stored form has read; the layer takes it over
  // only once the whole layer has been read.
  struct StoredLayer;
  void TakeOverStored(StoredLayer& s, std::unique_ptr<CBlockList> list, std::unique_ptr<CAxisList> axes);

  GdiRect m_trackRect{0, 0, 0, 0};
  int m_trackShown = 0;  // 1 while the frame of a move or resize shows
  CDocPage* m_page = nullptr;
  int m_handle = 0;
  GdiRect m_rect{200, -1200, 1800, -300};
  // What DrawnExtent measured at the last layout.
  GdiRectL m_drawnExtent{0, 0, 0, 0};
  std::unique_ptr<CBlockList> m_list;
  CAxisData* m_data[3] = {nullptr, nullptr, nullptr};
  std::unique_ptr<CAxisConfig> m_config[3];
  std::unique_ptr<CAxisList> m_axes;
  CLayerList* m_layerList = nullptr;
  std::unique_ptr<CBlock> m_part;
  HANDL m_gc = 0;
  GdiDC* m_gcDevice = nullptr;
  std::unique_ptr<diagram::CDataSetList> m_dataSets;
  std::unique_ptr<class CLayerUndo> m_undo;
  friend class CLayerUndo;
  bool m_selectedLayer = false;
};

// The diagram layer behind a block's or a block list's owner: every owner
// is a layer.
inline CLayer* AsLayer(COwnerLayer* owner) { return static_cast<CLayer*>(owner); }
inline const CLayer* AsLayer(const COwnerLayer* owner) { return static_cast<const CLayer*>(owner); }
