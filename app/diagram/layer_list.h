// The page's layer list: its diagram layers in z-order (first = bottom,
// drawn first), with the page's blocks-only "Background" layer normally at
// the bottom. It keeps the selection of layers (in the order they were
// selected), adds and removes layers, moves them in the z-order, keeps layer
// and dataset names unique, re-links shared axes and y-grid groups after a
// load, unites the rectangles and data ranges of layers sharing an axis, and
// records its own undo states (kinds 5 to front, 6 to back, 7 axis links, 8
// geometry, 10 create, 20 delete, 30 one up, 31 one down).
//
// Layers are owned by the list from the moment they join it until the list
// goes: a layer that leaves lives on for the undo records (marked deleted).
//
// The list is the page's item list: the tracker rectangle, the mouse state
// (tool, mode, tracking, track flags, handle, drag origin, key move) and the
// repaint rectangle are its item-list members, under the names the layer
// list uses for them; its mouse, key and timer operations run the diagram
// tools (layer_tools.cpp). Its items are diagram layers rather than blocks,
// so it keeps them, and its selection, in lists of layers of its own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fc/fc_archive.h"
#include "gdi/gdi.h"
#include "model/axis_config.h"
#include "model/block.h"
#include "model/item_list.h"
#include "model/undo.h"
#include "layer.h"
#include "point_edit_state.h"
#include "diagram/diagram_export.h"

class CLayer;
class CDocPage;
class CLayerTools;
class CLineBlock;
class CZdxDoc;
class CZdxView;
namespace diagram {
class CDataSet;
}

class DIAGRAM_API CLayerList : public CItemList {
 public:
  explicit CLayerList(CDocPage* page);
  CLayerList() : CLayerList(nullptr) {}
  ~CLayerList() override;
  CLayerList(const CLayerList&) = delete;
  CLayerList& operator=(const CLayerList&) = delete;
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  void FreeUndoRecord(UNDORECORD* record) override;
  int Release() override { return --m_refCount; }
  CDocPage* GetPage() const override { return m_page; }

  // ---- layers
  // Adds a heap layer on top with undo kind 10, selected alone; its
  // datasets get names unique on the page. The list owns it from now on.
  int AddLayer(CLayer* layer);
  // Command "Draw New Diagram": prepares the name of the diagram the mouse
  // is about to draw; mode 1, tool 20.
  int BeginAddLayer();
  // Takes a layer out with undo kind 20 (followers of its axes get axes of
  // their own, its y-grid group dissolves); the list keeps it for undo and
  // frees it with itself. A layer not in the list changes nothing (0).
  // Without `record` no undo state is kept: the caller's own step (kind 8
  // of the diagram settings) brings the layer and its links back.
  int RemoveLayer(CLayer* layer, GdiDC* dc = nullptr, bool record = true);
  // Puts the layer at the 1-based position counted from the bottom (below
  // 1 counts as 1, beyond the top puts it on top) with undo kind 30. 0 when
  // the layer is not in the list. Nothing is repainted or marked.
  int MoveLayerTo(CLayer* layer, int position);
  // The layer follows the master's y grid (null: the layer leaves its
  // group, or a master releases its followers). 0 for chains, a layer
  // following itself or a master that would follow.
  int SetYAxisMaster(CLayer* layer, CLayer* master);
  // Puts the layers of the list into the given order (back-most first)
  // without undo, for a caller that recorded its own; layers the order
  // does not name keep their places at the bottom, names of layers not in
  // the list are ignored.
  void SetOrder(const std::vector<CLayer*>& order);
  void UnlinkXFollowers(CLayer* layer);
  void UnlinkYFollowers(CLayer* layer);
  // Takes a layer over without undo (loading).
  void AppendLayer(CLayer* layer);
  // Deletes a layer that was read but never joined the page.
  static void DiscardLayer(CLayer* layer);

  // ---- names (exact, case-sensitive)
  CLayer* FindLayerByName(const std::string& name) const;
  // Despite its name, 1 means the name is FREE: no layer other than `except`
  // bears it; 0 means it is taken.
  int IsLayerNameUsed(const std::string& name, const CLayer* except) const;
  // The name itself when free, else its base (trailing blanks and, after a
  // non-digit, digits cut; "Diagram1" when nothing is left) followed by 1,
  // 2, ...
  std::string MakeUniqueName(const char* name, const CLayer* except) const;
  // Despite its name, 1 means the name is FREE: no dataset of any layer other
  // than `except` bears it; 0 means it is taken.
  int FindDataSetName(const std::string& name, const diagram::CDataSet* except) const;
  // The name itself when free, else its base (as for layers, "Data1" when
  // nothing is left) followed by 1, 2, ...
  std::string MakeUniqueDataSetName(const std::string& name, const diagram::CDataSet* except) const;

  // ---- selection and the "Activate diagram" combo box
  // Adds the layer to the selection and makes it current; null clears the
  // selection.
  void Select(CLayer* layer, GdiDC* dc);
  void Deselect(CLayer* layer, GdiDC* dc);
  // The item list's forms: a layer's block part stands for the layer (what
  // the item-list HitItem answers); null clears the selection, any other
  // block is not the list's and changes nothing.
  void Select(CBlock* item, GdiDC* dc) override;
  void Deselect(CBlock* item, GdiDC* dc) override;
  // The layer of the list whose block part this is; null for none.
  CLayer* LayerOfPart(const CBlock* part) const;
  void DeselectAll(GdiDC* dc) override;
  // Deselects everything and selects the diagram of an "Activate diagram"
  // entry: with an entry index (the box lists the shown diagrams from the
  // bottom up), the diagram listed there when it bears the name, so that
  // diagrams without a name or with the same name are told apart; else the
  // topmost diagram of that name. 1 when one was selected.
  int ActivateLayerByName(GdiDC* dc, const std::string& name, int entry = -1);
  void UpdateLayerCombo();
  // The "Activate diagram" entry that stands for the layer; -1 for none.
  int ComboEntry(const CLayer* layer) const;
  CLayer* GetCurrent() const { return m_selected.empty() ? nullptr : m_selected.front(); }
  const std::vector<CLayer*>& GetSelection() const { return m_selected; }
  bool IsSelected(const CLayer* layer) const;

  // ---- z-order: 1 when something moved
  int BringToFront(CZdxView* view, GdiDC* dc) override;
  int SendToBack(CZdxView* view, GdiDC* dc) override;
  int OneLayerUp(CZdxView* view, GdiDC* dc) override;
  int OneLayerDown(CZdxView* view, GdiDC* dc) override;
  bool CanBringForward() const override;
  bool CanSendBackward() const override;

  // ---- commands
  // "Diagram Settings": the layer dialog over the list. A dialog that
  // changed something is one undo step of kind 8 ("Edit Diagrams"), also
  // when cancelled; after OK the layers are laid out again and 1 comes
  // back. Without a change nothing is recorded and the answer is 0.
  int EditLayers(CZdxView* view, GdiDC* dc);
  // The axis commands 32942 to 32950 of the current layer: 32950 the cycle
  // length dialog, the others the layer's axis range and scroll commands.
  // 0 without a current layer, else 1.
  int EditCycleLength(CZdxView* view, GdiDC* dc, int command);
  // The Delete command: selected blocks, then selected datasets, then the
  // selected diagrams.
  int DeleteSelection(CZdxView* view, GdiDC* dc) override;

  // ---- character formats of the selection (the format bar)
  // The selected blocks' common format when some selected layer has a
  // current block, else the selected diagrams' (labels and titles).
  const CHARFORMAT* GetSelectionStyle();
  // Applies the format to the same objects as one undo group ("Edit Text"
  // or "Edit Diagrams"); 0 with nothing selected.
  int SetSelectionStyle(CHARFORMAT format);
  uint16_t GetSelectionStyleBits();
  int SetSelectionStyleBits(int bits);

  // ---- geometry and data ranges
  GdiRectL GetBoundingRect() const override;
  GdiRectL GetXAxisGroupRect(CLayer* layer) const;
  GdiRectL GetYAxisGroupRect(CLayer* layer) const;
  GdiRectL GetAxisGroupRect(CLayer* layer) const;
  // "Zoom Out": every selected layer's axes scaled to the data of all
  // layers sharing them; the area to repaint.
  GdiRectL GetContentsRect();
  // The union of the x (y) data ranges of all layers sharing the layer's x
  // (y) axis data. 0 when none has a range (min and max untouched).
  int CalcXDataRange(CLayer* layer, double& min, double& max) const;
  int CalcYDataRange(CLayer* layer, double& min, double& max) const;

  // ---- loading
  // The tagged-field form: record 116 with the count, then per layer,
  // back-most first, class tag 112 and the layer's stored form. Loading
  // appends the layers read (without undo; a damaged list adds none) and
  // re-links them (ResolveLinks).
  void NewSerialize(fc::CArchive& ar);
  // After a load: shared axes by their masters' names, own axes for the
  // others, the page, and "name::master" names into y-grid groups.
  void ResolveLinks();
  // Reads the layers of a stored list for this list's page without adding
  // them (the caller owns them); a damaged list gives none and passes the
  // exception on.
  std::vector<CLayer*> ReadLayers(fc::CArchive& ar);
  static void WriteLayers(fc::CArchive& ar, const std::vector<CLayer*>& layers);

  const std::vector<CLayer*>& Layers() const { return m_layers; }
  // The layers every drawing of the page shows, from the back: all but
  // those hidden (block flag 0x400). Whatever measures or draws the page
  // (window, picture, document, printer, container) goes by these.
  std::vector<CLayer*> ShownLayers() const;
  // Every layer the list ever held, also those that left it.
  const std::vector<CLayer*>& AllLayers() const { return m_owned; }
  // The one drawing of the page's layers, for the window and for every
  // other device: the shown layers from the back, the datasets' status
  // handed on, then the data cursors. On the window (`exportFlag` 0)
  // selected layers are left out while they are moved or resized (mode 2
  // while tracking: their track frames show them) and selection marks are
  // drawn; an export, print, container or linked page (`exportFlag` 1)
  // draws every shown layer, no marks, and a cursor only where it is to be
  // printed. 1. (The item list's drawing slot: its second argument is the
  // export flag here.)
  int Draw(GdiDC* dc, int exportFlag = 0) override;

  // The item-list members under the layer list's names (mouse tools: tool
  // 11 waterfall depth, 12 y axis; mode 1 with tool 20 draws a new diagram,
  // 2 moves or resizes, 4 waits for the drag delay).
  uint16_t& tool = m_tool;
  uint16_t& mode = m_dragMode;
  uint16_t& trackMode = m_trackFlags;
  int& hitHandle = m_handleKind;
  int& tracking = m_tracking;
  int& keyMoveActive = m_keyMoving;
  GdiPoint& dragOrigin = m_downPoint;
  GdiRectL& invalidRect = m_selectionRect;
  CBlock*& trackerRect = m_tracker;
  std::string newLayerName;
  // Point editing (tool 22).
  POINTEDIT pointEdit;

  // Whether the list holds the layer (in the list or for undo).
  bool Owns(const CLayer* layer) const;

  // ---- the list as an item list (layer_list_items.cpp)
  // The object under the device point: each selected layer, in selection
  // order, is asked (CLayer::HitObject); the first answer. None: all null.
  CLayer::Hit HitItem(CZdxView* view, GdiDC* dc, int flags, int x, int y);
  // The item list's form (a logical point): the block hit, or the block
  // part of the layer whose dataset or frame was hit; null for none.
  CBlock* HitItem(GdiDC* dc, GdiPoint logical) override;
  // Prepares the block lists of all selected layers for a joint move of
  // their blocks; the list of `except` (the one that got the press) keeps
  // its own handle, flags and track.
  void BeginTrackAll(CLayer* except, int handle, int x, int y, int mode);
  // The selected blocks that such a joint move takes along: those of the
  // selected layers other than `except`.
  std::vector<CBlock*> BlocksMovingAlong(CLayer* except) const;
  // The current layer's block list answers; 0 without a current layer.
  int HasCurrentBlock() const;
  // The item list's "has current": the same question.
  bool HasCurrent() const override { return HasCurrentBlock() != 0; }
  // Pastes the clipboard into the current layer's block list; without a
  // current layer the bottom layer is selected first. 0 without layers.
  int Paste(CZdxDoc* doc, CZdxView* view, GdiDC* dc);
  // Copies the current layer's selected blocks; 0 without a current layer.
  int CopyToClipboard();
  // The bytes a drag carries: the current layer's selected blocks; empty
  // without a current layer.
  std::vector<uint8_t> DragData();
  // Pictures of every layer's blocks, top down, dropped and loaded again.
  void ReleasePictures();
  void ReloadPictures();
  void ReleaseCache() override { ReleasePictures(); }
  void LoadCache() override { ReloadPictures(); }
  // The page of the list and of every layer in it.
  void SetPage(CDocPage* page);
  // The rubber-band line of the isoline-label tool: no script handle,
  // empty, not selected; owned by the list.
  CLineBlock* bandLine = nullptr;
  // The view's tracking tooltip, written by the data cursor and point
  // editing.
  std::string toolTipText;

  // ---- mouse, keys and timers of the page view (points in device units;
  // the diagram tools of layer_tools.cpp run them)
  // 1 when the tool's gesture is finished (OnMouseUp), else as the tools.
  int OnMouseDown(CZdxView* view, GdiDC* dc, int keys, int x, int y);
  int OnMouseMove(CZdxView* view, GdiDC* dc, int keys, int x, int y);
  int OnMouseUp(CZdxView* view, GdiDC* dc, int keys, int x, int y);
  // *changed comes back set when the page changed.
  int OnDoubleClick(CZdxView* view, GdiDC* dc, int keys, int x, int y, int* changed);
  int OnKeyDown(CZdxView* view, GdiDC* dc, int key, int repeat, int flags);
  int OnKeyUp(CZdxView* view, GdiDC* dc, int key, int repeat, int flags);
  int OnTimer(CZdxView* view, GdiDC* dc, int timerId, int keys, int fromTimer);
  int SetTool(CZdxView* view, GdiDC* dc, int tool) override;
  // 1 with the text of the tracking tooltip (data cursor, point editing).
  int CanShowToolTip(CZdxView* view, std::string& text);
  // The item list's slots of the same operations.
  int OnButtonDown(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt) override;
  void OnMouseMove(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt) override;
  void OnButtonUp(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt) override;
  int OnDoubleClick(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt, int* result) override;
  void OnKeyDown(CZdxView* view, GdiDC* dc, int key, int keys) override;
  void OnKeyUp(CZdxView* view, GdiDC* dc, int keys) override;
  void PrepareTrack() override;
  // The names of the page's datasets, kept between additions so that
  // naming the n-th dataset does not walk the n - 1 before it again
  // (CDataSetList::MakeUniqueName). It holds while the stamps agree: no
  // dataset list changed (CDataSetList::Changes), no kept name changed
  // (objreg_name_changes) and the layers are the same.
  struct DataSetNameIndex {
    unsigned long long listChanges = ~0ull, nameChanges = ~0ull;
    std::vector<CLayer*> layers;
    std::unordered_map<std::string, int> count;
    std::unordered_set<const diagram::CDataSet*> members;
    // Per base name: no smaller number after it is free.
    std::unordered_map<std::string, size_t> next;
  };
  DataSetNameIndex& DataSetNames() const { return m_dataSetNames; }

  // The tools object (made on first use) and its end.
  CLayerTools& Tools();
  CLayerTools* FindTools() const { return m_tools.get(); }
  void DropTools();

 private:
  friend class CLayerTools;
  // Puts a new z-order in place (after its undo step) and repaints where
  // the moved diagrams lie; 1.
  int TakeOrder(std::vector<CLayer*> order, const std::vector<CLayer*>& moved, CZdxView* view, GdiDC* dc);
  void CreateBandLine();
  void DestroyBandLine();
  void Invalidate(CZdxView* view, GdiDC* dc, const GdiRectL& r);
  void SetModified();
  // Whether the layer is in the list now (not only kept for undo).
  bool Contains(const CLayer* layer) const;
  // How many datasets of the page bear each name, `except` left out.
  using DataSetNameCounts = std::unordered_map<std::string, int>;
  DataSetNameCounts CountDataSetNames(const diagram::CDataSet* except) const;
  CDocPage* m_page;
  std::vector<CLayer*> m_layers;
  std::vector<CLayer*> m_owned;
  // The selected layers, current first.
  std::vector<CLayer*> m_selected;
  CHARFORMAT m_charFormat;
  std::unique_ptr<CLayerTools> m_tools;
  mutable DataSetNameIndex m_dataSetNames;
};

// The z range of the layer's own datasets.
DIAGRAM_API int LayerCalcZDataRange(CLayer* layer, double& min, double& max);
