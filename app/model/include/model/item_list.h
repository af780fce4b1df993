// Item lists: the undoable, ordered lists of page items (a layer's free
// blocks, and the bases of the layer and axis lists). They own their items
// by reference, keep a selection whose first element is the current item,
// turn the page view's mouse and key input into creating, selecting,
// moving, resizing, z-order changes and deletion, each one undo step, and
// store their items with class tags.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "fc/fc_archive.h"
#include "gdi/gdi.h"
#include "handles/handl.h"
#include "model/block.h"
#include "model/undo.h"
#include "model/model_export.h"

class COwnerLayer;
class CZdxView;
class CRectBlock;
struct CHARFORMAT;

// Undo kinds of item lists.
enum { UNDO_LIST_FRONT = 5, UNDO_LIST_BACK = 6, UNDO_LIST_GROUP = 7, UNDO_LIST_UNGROUP = 8,
       UNDO_LIST_CREATE = 10, UNDO_LIST_DELETE = 20, UNDO_LIST_UP = 30, UNDO_LIST_DOWN = 31 };

// Class tags of stored items.
enum : uint16_t { TAG_LAYER = 112, TAG_ITEMCOUNT = 116, TAG_RECT = 115, TAG_LINE = 117, TAG_TEXT = 118,
                  TAG_ELLIPSE = 119, TAG_PICTURE = 120, TAG_GROUP = 121, TAG_XAXIS = 122,
                  TAG_XLABEL = 123, TAG_XTITLE = 124, TAG_YAXIS = 125, TAG_YLABEL = 126,
                  TAG_YTITLE = 127, TAG_ZTITLE = 128, TAG_TABLE = 296 };

// Makes an item of a stored class tag; null for a class this program does
// not build yet (*className names it) or a tag outside the table.
CBlock* CreateItemForTag(uint16_t tag, std::string* className);
// Reads one stored item: its record header with the class tag, then the
// item's stored form. An item of a class this program cannot read cannot
// be skipped: the bad-schema exception names the class.
MODEL_API CBlock* ReadStoredItem(fc::CArchive& ar);
// The class tag of an item (0 for a class outside the table).
MODEL_API uint16_t ItemClassTag(const CBlock* item);

class MODEL_API CItemList : public CUndoObject, public CBlockHolder {
 public:
  CItemList();
  ~CItemList() override;
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }

  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  void FreeUndoRecord(UNDORECORD* record) override;
  int Release() override { return --m_refCount; }  // deleted by the owner
  CDocPage* GetPage() const override;
  void LetGo(CBlock* block) override;

  // ---- items and selection
  virtual CBlock* HitItem(GdiDC* dc, GdiPoint logical);
  virtual void SetOwner(COwnerLayer* layer);
  COwnerLayer* GetOwner() const { return m_owner; }
  virtual int Draw(GdiDC* dc, HANDL gc);
  // Records kind 10, gives the item the owner and state bit 1, puts it in
  // front and makes it current (takes over the caller's reference).
  virtual void AddItem(CBlock* item);
  // Puts an item in front without undo (loading, building pages); takes
  // over the caller's reference.
  void InsertFront(CBlock* item);
  virtual void Deselect(CBlock* item, GdiDC* dc);
  virtual void Select(CBlock* item, GdiDC* dc);
  CBlock* GetCurrent() const { return m_selection.empty() ? nullptr : m_selection.front(); }
  virtual bool HasCurrent() const { return !m_selection.empty(); }
  const std::deque<CBlock*>& GetSelection() const { return m_selection; }
  const std::deque<CBlock*>& Items() const { return m_items; }
  virtual void DeselectAll(GdiDC* dc);
  void DeselectAllOnPage(GdiDC* dc);
  virtual GdiRectL GetBoundingRect() const;
  GdiRectL OffsetItems(int dx, int dy);
  void SelectInRect(GdiDC* dc, const GdiRectL& r);
  // Removes an item with undo kind 20 (scripts' destroy); 1 when it was there.
  int RemoveItem(CBlock* item);
  // Takes an item out of the list and the selection without undo and
  // without releasing it (the caller gets the list's reference); 1 when it
  // was there.
  int DetachItem(CBlock* item);
  // Puts an item just in front of another one (or in front of all when that
  // is not in the list), without undo; takes over the caller's reference.
  void InsertInFrontOf(CBlock* other, CBlock* item);

  // ---- mouse and keys (points in device units)
  virtual int SetTool(CZdxView* view, GdiDC* dc, int tool);
  int GetTool() const { return m_tool; }
  // 1 when the press was the list's: it hit one of its items (selecting,
  // deselecting or arming a move or resize) or began drawing a new one.
  virtual int OnButtonDown(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt);
  virtual void OnMouseMove(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt);
  virtual void OnButtonUp(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt);
  virtual int OnDoubleClick(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt, int* result);
  virtual void OnKeyDown(CZdxView* view, GdiDC* dc, int key, int keys);
  virtual void OnKeyUp(CZdxView* view, GdiDC* dc, int keys);
  // Timer 5 of the view: the drag delay ran out.
  void OnTimer5(CZdxView* view, GdiDC* dc) { StartPendingTrack(view, dc, 0, false); }
  void CancelPending(CZdxView* view);
  void EndTracking(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt);
  void StartPendingTrack(CZdxView* view, GdiDC* dc, int keys, bool warp);
  virtual void PrepareTrack();
  void SetDragOrigin(int x, int y);
  int SetCursorForPoint(CZdxView* view, GdiDC* dc, GdiPoint logical);

  // ---- commands
  virtual int DeleteSelection(CZdxView* view, GdiDC* dc);
  virtual int BringToFront(CZdxView* view, GdiDC* dc);
  virtual int SendToBack(CZdxView* view, GdiDC* dc);
  virtual int OneLayerUp(CZdxView* view, GdiDC* dc);
  virtual int OneLayerDown(CZdxView* view, GdiDC* dc);
  virtual bool CanBringForward() const;
  virtual bool CanSendBackward() const;
  void InvalidateSelection(CZdxView* view, GdiDC* dc);
  virtual void ReleaseCache();
  virtual void LoadCache();

  // ---- state (read by tests and the page tool)
  int m_keyMoving = 0;
  int m_tracking = 0;
  uint16_t m_trackFlags = 0;
  uint16_t m_tool = 0;
  int m_handleKind = 0;
  GdiRectL m_selectionRect{0, 0, 0, 0};
  uint16_t m_dragMode = 0;
  GdiPoint m_downPoint{0, 0};

 protected:
  CBlock* ButtonDownSelect(CZdxView* view, GdiDC* dc, int keys, GdiPoint logical);
  CBlock* ButtonDownOnHandle(CZdxView* view, GdiDC* dc, int keys, GdiPoint logical, GdiPoint device);
  CBlock* ButtonDownOnItem(CZdxView* view, GdiDC* dc, int keys, GdiPoint logical, GdiPoint device);
  void StartPending(CZdxView* view, uint16_t flags, GdiPoint device);
  // Records the move of the selected items, one step: a group "Move
  // Objects" for several. `alongOthers`: the selected blocks of the page's
  // other selected diagrams that a mouse drag takes along are in it too.
  void RecordMove(bool alongOthers = false);
  GdiPoint ToLogical(GdiDC* dc, GdiPoint device) const;
  GdiPoint Snap(GdiPoint p, int keys) const;
  void MarkModified();
  void Invalidate(CZdxView* view, GdiDC* dc, const GdiRectL& r);
  bool Hidden(const CBlock* b) const { return (b->m_attributes & 0x400) != 0; }
  void RemoveFromSelection(CBlock* b);
  GdiRectL UnionAreas(const std::deque<CBlock*>& list) const;

  COwnerLayer* m_owner = nullptr;
  std::deque<CBlock*> m_items;      // front-most first
  std::deque<CBlock*> m_selection;  // current first
  CBlock* m_tracker = nullptr;
  bool m_groupOpen = false;
};

// A layer's list of free blocks: storage and the character-format passes.
class MODEL_API CBlockList : public CItemList {
 public:
  // Record 116 with the count, then per item (back to front) its class tag
  // and its records. Loading puts each item in front of those read before.
  // A tag of a class this program does not read raises the bad-schema
  // exception naming it.
  virtual void NewSerialize(fc::CArchive& ar);
  // The character-format passes over the selected items: the first fills
  // the format (pass it with mask 0), each later one clears the mask bits
  // of the fields it differs in; the setter gives every selected item the
  // masked fields and answers the union of the areas to repaint.
  int GetCharFormat(CHARFORMAT* cf) const;
  GdiRectL SetCharFormat(const CHARFORMAT& cf);
  int GetAlignment() const;
  GdiRectL SetAlignment(int value);
  // Empties the list without releasing (the clipboard's temporary list).
  void Detach() {
    m_items.clear();
    m_selection.clear();
  }
};
