// Item lists: selection, mouse and key tracking, z-order, deletion, undo
// snapshots of the item order, and storage with class tags.
#include "model/item_list.h"

#include <algorithm>
#include <cstring>

#include "model/block_factory.h"
#include "model/owner_layer.h"
#include "model/brenvik_settings.h"
#include "model/page_view.h"
#include "model/shell_services.h"
#include "fc/fc_tagged.h"
#include "lm_sl/ql_extension.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"
#include "model/ellipse.h"
#include "model/text_block.h"
#include "xlib/x_mem.h"


namespace {

// Keeps items in z-order, front-most first, beside a list of the selected ones, of which the most
// recently selected is the current item. A press picks an item or handle and waits in drag mode 4;
// motion past a threshold turns that into a real drag, mode 2, while a drawing tool starts in mode
// 1, and releasing the button ends either. The list owns one reference to each item, the selection
// none. Commands that delete or reorder first save a snapshot holding references of its own, so
// undo can bring blocks back.
int DescriptionId(int kind) {
  switch (kind) {
    case UNDO_LIST_FRONT: return 10030;
    case UNDO_LIST_BACK: return 10031;
    case UNDO_LIST_GROUP: return 10032;
    case UNDO_LIST_UNGROUP: return 10033;
    case UNDO_LIST_CREATE: return 10005;
    case UNDO_LIST_DELETE: return 10006;
    case UNDO_LIST_UP: return 10060;
    case UNDO_LIST_DOWN: return 10061;
    default: return 0;
  }
}

// Snapshot: a 32-bit count, then the items from the back-most to the
// front-most as 64-bit pointers (in memory only).
template <class F>
void WalkItems(const UNDORECORD* r, F f) {
  const auto* p = static_cast<const uint8_t*>(r->data);
  if (!p || r->size < 4) return;
  uint32_t n = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  // The record size limits the walk as well as the stored count: 20 bytes hold the count and two
  // pointers, whatever the count says.
  for (uint32_t i = 0; i < n && 4 + 8 * (i + 1) <= uint32_t(r->size); ++i) {
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v |= uint64_t(p[4 + 8 * i + k]) << (8 * k);
    f(reinterpret_cast<CBlock*>(uintptr_t(v)));
  }
}

GdiRectL Union(const GdiRectL& a, const GdiRectL& b) {
  // A rectangle with neither width nor height counts as empty and does not pull the union towards
  // its position. That lets the callers start from {0, 0, 0, 0}; a line with just one side of 0
  // still takes part.
  if (a.left == a.right && a.top == a.bottom) return b;
  if (b.left == b.right && b.top == b.bottom) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

bool Contains(const std::deque<CBlock*>& l, const CBlock* b) {
  return std::find(l.begin(), l.end(), b) != l.end();
}

bool IsScreen(GdiDC* dc) { return dc && (dc->Kind() == GdiKind::Image || dc->Kind() == GdiKind::Widget); }

struct TagName {
  uint16_t tag;
  const char* name;
};
// Serves the error text for a tag that has no item kind; creation itself goes through
// FindItemKind.
const TagName kTags[] = {{TAG_LAYER, "CLayer"},   {TAG_RECT, "CRectBlock"},   {TAG_LINE, "CLineBlock"},
                         {TAG_TEXT, "CTextBlock"}, {TAG_ELLIPSE, "CElipBlock"}, {TAG_PICTURE, "CMetaBlock"},
                         {TAG_GROUP, "CLinkBlock"}, {TAG_XAXIS, "CXAxis"},     {TAG_XLABEL, "CXLabel"},
                         {TAG_XTITLE, "CXTitle"},  {TAG_YAXIS, "CYAxis"},      {TAG_YLABEL, "CYLabel"},
                         {TAG_YTITLE, "CYTitle"},  {TAG_ZTITLE, "CZTitle"},    {TAG_TABLE, "CTableBlock"}};

}  // namespace

// The caller takes over the new item's reference. An unknown tag has to throw: CBlockList writes
// item headers with a size of 0, so there is no length by which to skip the record.
CBlock* ReadStoredItem(fc::CArchive& ar) {
  uint16_t tag = 0;
  uint32_t size = 0;
  fc::ReadRecordHeader(ar, &tag, &size);
  std::string cls;
  CBlock* b = CreateItemForTag(tag, &cls);
  if (!b) throw fc::CArchiveException(fc::CArchiveException::badSchema, cls);
  try {
    b->NewSerialize(ar);
  } catch (...) {
    // Nobody else holds the half-read item yet, so it is given up here before the exception
    // travels on.
    b->Release();
    throw;
  }
  return b;
}

CBlock* CreateItemForTag(uint16_t tag, std::string* className) {
  // className is filled just on failure, with the number of the tag or its name from kTags.
  if (const ItemKind* kind = FindItemKind(tag)) return kind->make();
  *className = "tag " + std::to_string(tag);
  for (const TagName& t : kTags)
    if (t.tag == tag) *className = t.name;
  return nullptr;
}

uint16_t ItemClassTag(const CBlock* item) { return ItemKindTag(item); }

namespace {
// The rubber band of a selection drag: a rectangle block.
CBlock* MakeTracker() {
  std::string unused;
  // The tracker is null when no rectangle kind is found, which is why its users test m_tracker.
  CBlock* tracker = CreateItemForTag(TAG_RECT, &unused);
  if (tracker) tracker->DropHandle();
  return tracker;
}
}  // namespace

// ---- construction and undo -------------------------------------------------------------

CItemList::CItemList() {
  m_tracker = MakeTracker();
}

CItemList::~CItemList() {
  // This list's own undo records hold references too. They go first, so that a count above 1 below
  // means some other holder.
  FreeAllRecords();
  for (CBlock* b : m_items) {
    // One that outlives the list (an undo step of another holder keeps it)
    // is no longer on a page. (A list that only borrowed blocks, to write
    // them, leaves them to their holder.)
    if (b->m_holder == this) b->m_holder = nullptr;
    if (!b->m_holder && b->RefCount() > 1) {
      b->SetDeleted(1);
      b->SetOwner(nullptr);
    }
    b->Release();
  }
  if (m_tracker) m_tracker->Release();
}

CDocPage* CItemList::GetPage() const { return m_owner ? m_owner->GetPage() : nullptr; }

int CItemList::SaveUndoState(int kind, int noStackEntry) {
  int id = DescriptionId(kind);
  CDocPage* page = GetPage();
  // Needs a page, since the undo stack belongs to it; a list without one saves nothing and returns
  // 0.
  if (!id || !page) return 0;
  if (!noStackEntry) page->GetUndoStack().AppendObject(LoadResString(id).c_str(), this);
  size_t n = m_items.size();
  auto* d = static_cast<uint8_t*>(x_malloc(4 + 8 * n));
  if (!d) return 0;
  for (int k = 0; k < 4; ++k) d[k] = uint8_t(n >> (8 * k));
  size_t at = 4;
  // Back-most first, so RestoreUndoState can push each item to the front and end up with the old
  // order. Three items take 4 + 3 * 8 = 28 bytes.
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it, at += 8) {
    uint64_t v = reinterpret_cast<uintptr_t>(*it);
    for (int k = 0; k < 8; ++k) d[at + size_t(k)] = uint8_t(v >> (8 * k));
  }
  // The snapshot holds one reference per item, given back in FreeUndoRecord. It keeps a deleted
  // block alive while undo may still need it.
  for (CBlock* b : m_items) b->AddRef();
  // If the record is refused, the references just taken and the buffer must both be given back
  // here.
  if (!AddUndoRecord(kind, d, int(4 + 8 * n))) {
    for (CBlock* b : m_items) b->Release();
    x_free(d);
    return 0;
  }
  return 1;
}

void CItemList::RestoreUndoState(UNDORECORD* r) {
  if (!DescriptionId(r->kind)) return;
  m_selection.clear();
  // The list gives up its present items first; those named in the snapshot survive through the
  // record's references.
  for (CBlock* b : m_items) {
    b->LeaveForUndo();
    b->Release();
  }
  m_items.clear();
  WalkItems(r, [&](CBlock* b) {
    b->ReturnTo(this);
    b->SetOwner(m_owner);
    b->m_state |= BLOCK_INSERTED;
    m_items.push_front(b);
    // The selection is rebuilt from the blocks' own state bits, so the front-most selected block
    // ends up as the current one.
    if (b->m_state & BLOCK_SELECTED) m_selection.push_front(b);
  });
}

void CItemList::FreeUndoRecord(UNDORECORD* r) {
  // The references go before the base class disposes of the record, because the pointers are read
  // from its data.
  if (r && DescriptionId(r->kind)) WalkItems(r, [](CBlock* b) { b->Release(); });
  CUndoObject::FreeUndoRecord(r);
}

// ---- items and selection --------------------------------------------------------------------

void CItemList::SetOwner(COwnerLayer* layer) {
  m_owner = layer;
  for (CBlock* b : m_items) b->SetOwner(layer);
}

// Drops a block without an undo step and gives up the list's reference, so the block may be gone
// on return. DetachItem, by contrast, leaves that reference to its caller.
void CItemList::LetGo(CBlock* block) {
  auto it = std::find(m_items.begin(), m_items.end(), block);
  if (it == m_items.end()) return;
  m_items.erase(it);
  RemoveFromSelection(block);
  block->m_holder = nullptr;
  block->Release();
}

// Takes over the caller's reference and records no undo step, which makes it fit for loading as
// well as for AddItem.
void CItemList::InsertFront(CBlock* item) {
  item->m_holder = this;
  item->m_takenOutOf = nullptr;
  item->SetOwner(m_owner);
  item->m_state |= BLOCK_INSERTED;
  m_items.push_front(item);
}

void CItemList::AddItem(CBlock* item) {
  // Saved before the insertion, so that undoing returns to a list without the new item.
  SaveUndoState(UNDO_LIST_CREATE, 0);
  InsertFront(item);
  RemoveFromSelection(item);
  m_selection.push_front(item);
  item->SetSelected(1);
}

void CItemList::RemoveFromSelection(CBlock* b) {
  auto it = std::find(m_selection.begin(), m_selection.end(), b);
  if (it != m_selection.end()) m_selection.erase(it);
}

void CItemList::Select(CBlock* item, GdiDC* dc) {
  if (!item) {
    m_selection.clear();
    return;
  }
  if (GetCurrent() == item) return;
  bool was = Contains(m_selection, item);
  // Marks are drawn by inverting. An item that was selected but not current shows the plain marks,
  // and drawing those again wipes them before the current-item marks go on.
  if (dc && was) item->DrawSelection(dc, 0);
  if (dc && GetCurrent()) {
    GetCurrent()->DrawSelection(dc, 1);  // inverting twice takes the filled marks away
    GetCurrent()->DrawSelection(dc, 0);
  }
  item->SetSelected(1);
  RemoveFromSelection(item);
  m_selection.push_front(item);
  if (dc) item->DrawSelection(dc, 1);
}

void CItemList::Deselect(CBlock* item, GdiDC* dc) {
  if (!item) return;
  item->SetSelected(0);
  if (!Contains(m_selection, item)) return;
  // Read before the removal, since afterwards the next item in the selection becomes current.
  bool current = GetCurrent() == item;
  if (dc) item->DrawSelection(dc, current ? 1 : 0);
  RemoveFromSelection(item);
  if (current && dc && GetCurrent()) {
    // The next item takes over as current: its plain marks are wiped, then the current-item marks
    // drawn.
    GetCurrent()->DrawSelection(dc, 0);
    GetCurrent()->DrawSelection(dc, 1);
  }
}

void CItemList::DeselectAll(GdiDC* dc) {
  for (CBlock* b : m_selection) {
    // The marks must be erased in the form in which they were drawn, so the selection is emptied
    // after the loop, while GetCurrent still gives the right item.
    if (dc) b->DrawSelection(dc, b == GetCurrent() ? 1 : 0);
    b->SetSelected(0);
  }
  m_selection.clear();
}

void CItemList::DeselectAllOnPage(GdiDC* dc) {
  // The layer may clear the selection for the whole page; without a layer, or when it returns 0,
  // this list clears its own.
  if (!m_owner || !m_owner->SelectOnlyOnPage(dc)) DeselectAll(dc);
}

CBlock* CItemList::HitItem(GdiDC* dc, GdiPoint p) {
  // Looks at selected items alone, and tests the handles of all of them before their bodies, so a
  // handle wins even where another selected item covers it.
  for (CBlock* b : m_selection)
    if (!Hidden(b) && b->HitTestHandles(dc, p)) return b;
  for (CBlock* b : m_selection)
    if (!Hidden(b) && b->HitTest(dc, p)) return b;
  return nullptr;
}

GdiRectL CItemList::UnionAreas(const std::deque<CBlock*>& list) const {
  GdiRectL u{0, 0, 0, 0};
  for (CBlock* b : list)
    if (!Hidden(b)) u = Union(u, b->GetInvalidRect());
  return u;
}

GdiRectL CItemList::GetBoundingRect() const { return UnionAreas(m_items); }

GdiRectL CItemList::OffsetItems(int dx, int dy) {
  GdiRectL before = GetBoundingRect();
  for (CBlock* b : m_items)
    if (!Hidden(b)) b->OffsetRect(dx, dy);
  for (CBlock* b : m_items) b->WorldToLogical();
  // The result covers the old and the new place, so that one repaint serves for both. Hidden items
  // are neither moved nor counted.
  return Union(before, GetBoundingRect());
}

void CItemList::SelectInRect(GdiDC* dc, const GdiRectL& r) {
  for (CBlock* b : m_items) {
    GdiRectL x = b->GetRect();
    // An item must lie wholly inside, with touching edges allowed, so r needs left <= right and
    // top <= bottom. Each Select makes its item current, which leaves the back-most match as the
    // current one.
    if (x.left >= r.left && x.right <= r.right && x.top >= r.top && x.bottom <= r.bottom) Select(b, dc);
  }
  m_tool = 0;
  m_dragMode = 0;
  m_tracking = 0;
}

int CItemList::RemoveItem(CBlock* item) {
  auto it = std::find(m_items.begin(), m_items.end(), item);
  if (it == m_items.end()) return 0;
  // The snapshot has to see the item still in the list; its reference then keeps the block alive
  // past the Release below.
  SaveUndoState(UNDO_LIST_DELETE, 0);
  m_items.erase(std::find(m_items.begin(), m_items.end(), item));
  RemoveFromSelection(item);
  item->LeaveForUndo();
  item->Release();
  return 1;
}

// The list's reference passes to the caller instead of being released, and no undo step is saved.
int CItemList::DetachItem(CBlock* item) {
  auto it = std::find(m_items.begin(), m_items.end(), item);
  if (it == m_items.end()) return 0;
  m_items.erase(it);
  RemoveFromSelection(item);
  item->m_holder = nullptr;  // the caller hands it on
  return 1;
}

void CItemList::InsertInFrontOf(CBlock* other, CBlock* item) {
  auto it = std::find(m_items.begin(), m_items.end(), other);
  if (it == m_items.end()) {
    InsertFront(item);
    return;
  }
  // InsertFront is called for the holder, owner and state it sets; the item is then taken off the
  // front and put before `other`. The position is searched again because a deque's iterators do
  // not survive the insertion.
  InsertFront(item);
  m_items.pop_front();
  m_items.insert(std::find(m_items.begin(), m_items.end(), other), item);
}

int CItemList::Draw(GdiDC* dc, HANDL gc) {
  if (m_items.empty()) return 0;
  const bool printing = dc->Kind() == GdiKind::Printer;
  // From back to front, so that items nearer the front cover those behind them.
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
    CBlock* b = *it;
    if (Hidden(b) || (printing && (b->m_attributes & 0x40))) continue;
    b->Draw(dc, gc);
    // Escape abandons the drawing, and the 0 returned is the same as for an empty list.
    if (gdi_escape_down()) return 0;
  }
  // Selection marks come last, over the items, and are kept off printers and document output.
  if (IsScreen(dc))
    for (CBlock* b : m_selection) b->DrawSelection(dc, b == GetCurrent() ? 1 : 0);
  return 1;
}

void CItemList::ReleaseCache() {
  for (CBlock* b : m_items) b->ReleaseCache();
}
void CItemList::LoadCache() {
  for (CBlock* b : m_items) b->LoadCache();
}

// ---- helpers of the mouse ------------------------------------------------------------------------

GdiPoint CItemList::ToLogical(GdiDC* dc, GdiPoint d) const {
  if (dc) dc->DPtoLP(&d, 1);
  return d;
}

GdiPoint CItemList::Snap(GdiPoint p, int keys) const {
  // Holding Control turns the grid off for this point.
  if (!(keys & MK_CONTROL)) SnapToGrid(&p);
  return p;
}

void CItemList::MarkModified() {
  if (CDocPage* page = GetPage()) page->SetModifiedFlag(1);
}

void CItemList::Invalidate(CZdxView* view, GdiDC* dc, const GdiRectL& r) {
  if (!view || (r.left == r.right && r.top == r.bottom)) return;
  int hw, hh;
  CBlock::HandleHalf(dc, &hw, &hh);
  // Selection marks reach beyond the item, so the area grows by half a handle and 2 more units to
  // each side.
  GdiPoint p[2] = {{r.left - hw - 2, r.top - hh - 2}, {r.right + hw + 2, r.bottom + hh + 2}};
  if (dc) dc->LPtoDP(p, 2);
  // The mapping to device units may swap top and bottom, so the corners are put in order again.
  view->InvalidateDeviceRect({std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
                              std::max(p[0].y, p[1].y)});
}

void CItemList::InvalidateSelection(CZdxView* view, GdiDC* dc) { Invalidate(view, dc, m_selectionRect); }

void CItemList::StartPending(CZdxView* view, uint16_t flags, GdiPoint device) {
  m_trackFlags = flags;
  m_dragMode = 4;
  // Kept in device units, because OnMouseMove compares it with the raw mouse position.
  m_downPoint = device;
  if (!view) return;
  view->SetCursor(CURSOR_MOVE);
  view->StartTimer5(GetBrenvikSettings().general.dragDelay);
}

void CItemList::RecordMove(bool alongOthers) {
  std::vector<CBlock*> others;
  if (alongOthers && m_owner) others = m_owner->BlocksMovingAlong();
  // One block alone needs just its own undo step; several are bracketed into a group so that a
  // single undo moves them back together.
  if (m_selection.size() == 1 && others.empty()) {
    GetCurrent()->SaveUndoState(UNDO_BLOCK_MOVE, 0);
    return;
  }
  CDocPage* page = GetPage();
  if (!page) return;
  page->GetUndoStack().AppendStart(LoadResString(10028).c_str());
  // Tells EndTracking and OnKeyUp that the group still needs its closing entry.
  m_groupOpen = true;
  for (CBlock* b : m_selection) b->SaveUndoState(UNDO_BLOCK_MOVE, 0);
  for (CBlock* b : others) b->SaveUndoState(UNDO_BLOCK_MOVE, 0);
}

// ---- tools and buttons -----------------------------------------------------------------------------

int CItemList::SetTool(CZdxView* view, GdiDC* dc, int tool) {
  if (tool == 0) {
    m_tool = 0;
    return 1;
  }
  // These are drawing tools: they are remembered until the next press. The numbers from 10 to 15
  // are commands, carried out at once, and leave no tool set.
  if (tool >= 2 && tool <= 9) {
    m_tool = uint16_t(tool);
    return 1;
  }
  int r = 0;
  m_tool = 0;
  switch (tool) {
    case 10: r = CanBringForward() ? OneLayerUp(view, dc) : 0; break;
    case 12: r = CanBringForward() ? BringToFront(view, dc) : 0; break;
    case 11: r = CanSendBackward() ? OneLayerDown(view, dc) : 0; break;
    case 13: r = CanSendBackward() ? SendToBack(view, dc) : 0; break;
    case 14:
    case 15: {
      // Grouping works on block lists; for another kind of list the result stays 0.
      auto* blocks = dynamic_cast<CBlockList*>(this);
      if (!blocks) break;
      r = GroupSelectionOf(*blocks, dc, tool == 15);
      if (r) {
        MarkModified();
        m_selectionRect = UnionAreas(m_selection);
        Invalidate(view, dc, m_selectionRect);
      }
      break;
    }
    default: break;
  }
  return r;
}

int CItemList::OnButtonDown(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt) {
  // A move by the arrow keys is still open and uses the same tracking fields, so the mouse is
  // ignored until the key is released.
  if (m_keyMoving) return 0;
  m_trackFlags = 0;
  GdiPoint lp = ToLogical(dc, pt);
  if (m_tool == 0) return ButtonDownSelect(view, dc, keys, lp) ? 1 : 0;
  if (m_tool < 2 || m_tool > 9) return 0;
  DeselectAllOnPage(dc);
  CBlock* b = MakeToolItem(m_tool);
  if (!b) return 0;
  // Tools 6 to 9 come in filled and unfilled forms: 7 and 9 set the fill bit of the style, 6 and 8
  // clear it.
  if (m_tool >= 6) {
    if (m_tool == 7 || m_tool == 9)
      b->m_style.styleFlags |= 4;
    else
      b->m_style.styleFlags &= ~4u;
  }
  if (m_tool == 2 || m_tool == 7 || m_tool == 9) m_trackFlags |= 1;
  // Adding also selects the item, and mouse motion tracks the selection, so from here on the drag
  // sizes the new block.
  AddItem(b);
  b->SetRect(0, 0, 0, 0);
  GdiPoint p = Snap(lp, keys);
  m_tracking = 1;
  m_dragMode = 1;
  b->BeginTrack(dc, p.x, p.y, m_trackFlags | 0x4000);
  MarkModified();
  return 1;
}

CBlock* CItemList::ButtonDownSelect(CZdxView* view, GdiDC* dc, int keys, GdiPoint lp) {
  if (m_items.empty()) return nullptr;
  if (m_tracker) m_tracker->SetSelected(0);
  GdiPoint dp = lp;
  if (dc) dc->LPtoDP(&dp, 1);
  // Handles are tried before bodies, since they stick out of their item and may lie over a
  // neighbour.
  if (CBlock* b = ButtonDownOnHandle(view, dc, keys, lp, dp)) return b;
  return ButtonDownOnItem(view, dc, keys, lp, dp);
}

namespace {
uint16_t ResizeFlags(int handle) {
  // Handles 2 and 6 change the height alone, 4 and 8 the width alone. 11 gets the flags with which
  // ButtonDownOnItem moves a whole block; the others size in both directions.
  if (handle == 2 || handle == 6) return 0x500;
  if (handle == 4 || handle == 8) return 0x300;
  if (handle == 11) return 0x900;
  return 0x100;
}
}  // namespace

CBlock* CItemList::ButtonDownOnHandle(CZdxView* view, GdiDC* dc, int keys, GdiPoint lp, GdiPoint dp) {
  const bool shift = keys & MK_SHIFT;
  auto pendingResize = [&](CBlock* b, int k) {
    // Attribute bit 2 bars resizing, so such a block gets no pending drag.
    if (b->m_attributes & 2) return;
    Select(b, dc);
    m_handleKind = k;
    StartPending(view, ResizeFlags(k), dp);
  };
  // Walks a copy, because Select and Deselect change the selection itself.
  for (CBlock* b : std::deque<CBlock*>(m_selection)) {
    if (Hidden(b)) continue;
    int k = b->HitTestHandles(dc, lp);
    if (!k) continue;
    // Shift on a handle of a selected item takes it out of the selection; with the right button it
    // stays selected.
    if (shift && !(keys & MK_RBUTTON)) {
      Deselect(b, dc);
      return b;
    }
    if (!shift) pendingResize(b, k);
    return b;
  }
  for (CBlock* b : m_items) {
    // Bit 1 bars editing, bit 2 resizing and bit 4 moving. A block with all three set cannot be
    // picked with the mouse here.
    if (Hidden(b) || (b->m_attributes & 7) == 7) continue;
    int k = b->HitTestHandles(dc, lp);
    if (!k) continue;
    bool selected = Contains(m_selection, b);
    if (!shift) {
      if (!selected) {
        DeselectAllOnPage(dc);
        Select(b, dc);
      }
      pendingResize(b, k);
    } else if (selected) {
      Deselect(b, dc);
    } else {
      Select(b, dc);
    }
    return b;
  }
  return nullptr;
}

CBlock* CItemList::ButtonDownOnItem(CZdxView* view, GdiDC* dc, int keys, GdiPoint lp, GdiPoint dp) {
  CBlock* hit = nullptr;
  // The list starts with the front-most item, so the first hit is the one the user sees on top.
  for (CBlock* b : m_items) {
    if (Hidden(b) || (b->m_attributes & 7) == 7) continue;
    if (b->HitTest(dc, lp)) {
      hit = b;
      break;
    }
  }
  if (!hit) return nullptr;
  // Must be noted before the selection changes; the click inside the item further down depends on
  // it.
  const bool was = Contains(m_selection, hit);
  if (keys & MK_SHIFT) {
    if (was) {
      if (!(keys & MK_RBUTTON)) Deselect(hit, dc);
      return hit;
    }
    Select(hit, dc);
  } else if (!was) {
    // A plain press on an unselected item replaces the page's selection. On a selected one the
    // selection stays as it is, so that several items can be dragged together.
    DeselectAllOnPage(dc);
    Select(hit, dc);
  } else if (keys & MK_RBUTTON) {
    Select(hit, dc);
  }
  // The first click just selects; a click on an item that was selected already is passed on to its
  // content.
  if (was) hit->ClickInside(dc, keys, lp);
  // Attribute bit 4 bars moving: the item can be selected, but no drag is prepared.
  if (!(hit->m_attributes & 4)) {
    m_handleKind = 0;
    StartPending(view, 0x900, dp);
  }
  return hit;
}

void CItemList::CancelPending(CZdxView* view) {
  if (view) {
    view->StopTimer5();
    view->SetCursor(CURSOR_DEFAULT);
  }
  m_dragMode = 0;
}

void CItemList::SetDragOrigin(int x, int y) {
  for (CBlock* b : m_selection) b->m_trackOrigin = {x, y};
}

void CItemList::PrepareTrack() {
  // The area before the drag is kept, so that EndTracking can repaint the place the items have
  // left.
  m_selectionRect = UnionAreas(m_selection);
  // Brings the dragged handle to the right and bottom edges, the ones a resize moves in Track.
  for (CBlock* b : m_selection) b->FlipByHandle(m_handleKind);
}

void CItemList::StartPendingTrack(CZdxView* view, GdiDC* dc, int keys, bool warp) {
  if (view) view->StopTimer5();
  // The press may have been cancelled or the selection emptied in the meantime; just a pending
  // drag goes on.
  if (!GetCurrent() || m_dragMode != 4) return;
  if (warp && view) view->WarpCursor(m_downPoint);
  m_tracking = 1;
  // The undo step must hold the rectangles as they were before PrepareTrack flips them.
  RecordMove(true);
  PrepareTrack();
  // The start point: the dragged handle (right and bottom values after the
  // flip) for a resize, the press point for a move.
  GdiPoint start = ToLogical(dc, m_downPoint);
  if ((m_trackFlags & 0x100) && !(m_trackFlags & 0x800)) {
    GdiRectL r = GetCurrent()->GetRect();
    // A resize of the height alone keeps the pressed x, and one of the width alone keeps the
    // pressed y; the other coordinate jumps to the edge being dragged.
    if (!(m_trackFlags & 0x400)) start.x = r.right;
    if (!(m_trackFlags & 0x200)) start.y = r.bottom;
    GdiPoint d = start;
    if (dc) dc->LPtoDP(&d, 1);
    if (view) view->WarpCursor(d);
  }
  start = Snap(start, keys);
  m_dragMode = 2;
  SetDragOrigin(start.x, start.y);
  // The blocks selected in the page's other selected diagrams move along.
  if (m_owner) m_owner->BeginTrackAlong(m_handleKind, start.x, start.y, m_trackFlags);
  GetCurrent()->BeginTrack(dc, start.x, start.y, m_trackFlags);
}

void CItemList::OnMouseMove(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt) {
  if (m_dragMode == 4) {
    const GENERALOPTIONS& g = GetBrenvikSettings().general;
    if (std::abs(pt.x - m_downPoint.x) > g.dragWidth || std::abs(pt.y - m_downPoint.y) > g.dragHeight)
      StartPendingTrack(view, dc, keys, false);
    // Still within the threshold: nothing moves until StartPendingTrack has set mode 2.
    if (m_dragMode != 2) return;
  }
  GdiPoint lp = ToLogical(dc, pt);
  if (m_dragMode == 0) {
    if (view) {
      view->ShowCursorPosition(lp);
      if (m_tool >= 2 && m_tool <= 9)
        view->SetCursor(CURSOR_CROSS);
      else
        SetCursorForPoint(view, dc, lp);
    }
    return;
  }
  GdiPoint p = Snap(lp, keys);
  if (!m_tracking) return;
  // 0x4000 is added while a new item is being drawn, as in the BeginTrack call of OnButtonDown.
  for (CBlock* b : m_selection) b->Track(dc, p.x, p.y, m_trackFlags | (m_dragMode == 1 ? 0x4000 : 0));
  if (view && GetCurrent()) {
    // The point with the size of the current item.
    const GdiRectL r = GetCurrent()->GetRect();
    const GdiRect size{int(r.left), int(r.top), int(r.right), int(r.bottom)};
    view->ShowCursorPosition(p, &size);
  }
}

int CItemList::SetCursorForPoint(CZdxView* view, GdiDC* dc, GdiPoint lp) {
  if (m_tool) return 0;
  for (CBlock* b : m_selection) {
    if (Hidden(b) || (b->m_attributes & 2)) continue;
    int k = b->HitTestHandles(dc, lp);
    if (!k) continue;
    m_handleKind = k;
    ViewCursor c = CURSOR_MOVE;
    // Opposite corners share a cursor: 1 with 7 and 3 with 5. A handle not named here keeps the
    // move cursor.
    if (k == 1 || k == 7) c = CURSOR_SIZE_NWSE;
    if (k == 3 || k == 5) c = CURSOR_SIZE_NESW;
    if (k == 4 || k == 8) c = CURSOR_SIZE_WE;
    if (k == 2 || k == 6) c = CURSOR_SIZE_NS;
    if (view) view->SetCursor(c);
    return 1;
  }
  for (CBlock* b : m_items) {
    // An item barred from moving is passed over, so an item behind it can still set the cursor.
    if (Hidden(b) || (b->m_attributes & 4) || !b->HitTest(dc, lp)) continue;
    if (view) view->SetCursor(CURSOR_MOVE);
    return 1;
  }
  return 0;
}

void CItemList::OnButtonUp(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt) {
  if (m_keyMoving) return;
  if (m_dragMode == 1 || m_dragMode == 2) EndTracking(view, dc, keys, pt);
  // A press that never became a drag just stops the timer and leaves the selection made by the
  // press.
  if (m_dragMode == 4) CancelPending(view);
}

void CItemList::EndTracking(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt) {
  GdiPoint p = Snap(ToLogical(dc, pt), keys);
  if (m_tracking) {
    for (CBlock* b : m_selection) {
      b->DrawTrackFrame(dc);  // erase the rubber band
      b->EndTrack(nullptr, dc, p.x, p.y, m_trackFlags | (m_dragMode == 1 ? 0x4000 : 0));
    }
    if (m_groupOpen) {
      // Closes the group that RecordMove opened; left open, later steps would fall into the same
      // group.
      if (CDocPage* page = GetPage()) page->GetUndoStack().AppendEnd();
      m_groupOpen = false;
    }
    MarkModified();
  }
  m_tracking = 0;
  m_tool = 0;
  // First the place the items have left, then, after the area is measured again, the place where
  // they are now.
  Invalidate(view, dc, m_selectionRect);
  m_selectionRect = UnionAreas(m_selection);
  Invalidate(view, dc, m_selectionRect);
  m_dragMode = 0;
  if (view) view->SetCursor(CURSOR_DEFAULT);
}

int CItemList::OnDoubleClick(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt, int* result) {
  if (m_keyMoving) return 0;
  CBlock* b = ButtonDownSelect(view, dc, keys, ToLogical(dc, pt));
  // The press handling above has prepared a drag; it is called off, as a double click edits
  // instead.
  if (view) view->StopTimer5();
  m_dragMode = 0;
  if (!b) return 0;
  // Bit 1 bars editing, yet the click counts as handled.
  if (b->m_attributes & 1) return 1;
  // The script's object mouse callback, registered through the
  // Application object, is offered the click first: the view owns it.
  GdiPoint lp = ToLogical(dc, pt);
  const bool handled = view && view->CallObjectMouseCallback(b->GetHandle(), 1, keys, lp.x, lp.y) != 0;
  if (!handled) {
    GdiRectL inv{};
    // The logical point: a group edits the member under it.
    int r = b->EditProperties(&inv, lp.x, lp.y, nullptr);
    if (result) *result = r;
    // Just a result of 1 leads on to the repaint; with another result the caller still learns that
    // the click was taken.
    if (r != 1) return 1;
  }
  m_selectionRect = b->GetInvalidRect();
  Invalidate(view, dc, m_selectionRect);
  return 1;
}

// ---- keys ------------------------------------------------------------------------------------------------

void CItemList::OnKeyDown(CZdxView* view, GdiDC* dc, int key, int keys) {
  // Keys 37 to 40 are left, up, right and down.
  if (!GetCurrent() || key < 37 || key > 40) return;
  if (!m_keyMoving) {
    // Saved once per key hold: m_keyMoving stays set until OnKeyUp, so repeats add no further undo
    // steps.
    RecordMove();
    m_keyMoving = 1;
  }
  const bool repeat = keys & 0x4000;
  // With Shift the arrows size the block by its handle 7; without it they move the block.
  if (keys & MK_SHIFT) {
    m_trackFlags = 0x100;
    m_handleKind = 7;
  } else {
    m_trackFlags = 0x900;
    m_handleKind = 0;
  }
  if (!repeat) {
    m_tracking = 1;
    m_dragMode = 2;
    // Just differences count for Track, so a fresh key press can start from 0,0 wherever the
    // blocks lie.
    SetDragOrigin(0, 0);
    PrepareTrack();
  }
  int step = GetBrenvikSettings().general.diagramGrid;
  if (keys & MK_CONTROL) {
    // With Control the step is the width of one device pixel in logical units, and at least 1.
    GdiPoint p[2] = {{0, 0}, {1, 0}};
    if (dc) dc->DPtoLP(p, 2);
    step = std::max(1, std::abs(p[1].x - p[0].x));
  }
  // A repeat goes on from the point of the previous step. With a step of 10 the right arrow passes
  // x = 10, then 20, and each call moves the blocks by 10.
  GdiPoint p = repeat ? GetCurrent()->m_trackOrigin : GdiPoint{0, 0};
  if (key == 37) p.x -= step;
  if (key == 39) p.x += step;
  // Logical y grows upwards, so the up key adds.
  if (key == 38) p.y += step;
  if (key == 40) p.y -= step;
  for (CBlock* b : m_selection)
    if (!(b->m_attributes & 2)) b->Track(dc, p.x, p.y, m_trackFlags);
  if (view) {
    const GdiRectL r = GetCurrent()->GetRect();
    view->ShowCursorPosition(GdiPoint{int(r.left), int(r.top)});
  }
}

void CItemList::OnKeyUp(CZdxView* view, GdiDC* dc, int) {
  if (!m_keyMoving) return;
  // Ends at the point last tracked, so that releasing the key brings no further move.
  for (CBlock* b : m_selection) b->EndTrack(nullptr, dc, b->m_trackOrigin.x, b->m_trackOrigin.y, m_trackFlags);
  if (m_groupOpen) {
    if (CDocPage* page = GetPage()) page->GetUndoStack().AppendEnd();
    m_groupOpen = false;
  }
  m_selectionRect = UnionAreas(m_selection);
  Invalidate(view, dc, m_selectionRect);
  MarkModified();
  m_keyMoving = 0;
  m_tracking = 0;
  m_dragMode = 0;
}

// ---- commands --------------------------------------------------------------------------------------------

int CItemList::DeleteSelection(CZdxView* view, GdiDC* dc) {
  // A drag still uses the selected blocks, so nothing is deleted, but the key counts as handled.
  if (m_tracking) return 1;
  if (m_selection.empty()) return 0;
  for (CBlock* b : m_selection) {
    // An item with selected content of its own loses that content first, and the item itself
    // stays.
    if (b->ClearSelectedContent()) {
      Invalidate(view, dc, b->GetInvalidRect());
      MarkModified();
      return 1;
    }
  }
  SaveUndoState(UNDO_LIST_DELETE, 0);
  // Measured while the blocks are still there; the repaint follows at the end.
  GdiRectL area = UnionAreas(m_selection);
  // A copy is needed, because the loop takes the blocks out of m_selection one by one.
  std::deque<CBlock*> gone = m_selection;
  for (CBlock* b : gone) {
    if (dc) b->DrawSelection(dc, b == GetCurrent() ? 1 : 0);
    RemoveFromSelection(b);
    m_items.erase(std::find(m_items.begin(), m_items.end(), b));
    b->LeaveForUndo();
    b->Release();
  }
  MarkModified();
  Invalidate(view, dc, area);
  return 1;
}

namespace {
// The selected items in list order, taken out of the list.
std::deque<CBlock*> TakeSelected(std::deque<CBlock*>& items, const std::deque<CBlock*>& selection) {
  // The taken items keep their order from the list, whatever the order in which they were
  // selected.
  std::deque<CBlock*> taken;
  for (auto it = items.begin(); it != items.end();) {
    if (Contains(selection, *it)) {
      taken.push_back(*it);
      it = items.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}
}  // namespace

int CItemList::BringToFront(CZdxView* view, GdiDC* dc) {
  if (m_selection.empty()) return 0;
  SaveUndoState(UNDO_LIST_FRONT, 0);
  std::deque<CBlock*> taken = TakeSelected(m_items, m_selection);
  // With items 1 2 3 4 and 2 and 4 selected, the list becomes 2 4 1 3.
  m_items.insert(m_items.begin(), taken.begin(), taken.end());
  m_selectionRect = UnionAreas(taken);
  Invalidate(view, dc, m_selectionRect);
  return 1;
}

int CItemList::SendToBack(CZdxView* view, GdiDC* dc) {
  if (m_selection.empty()) return 0;
  SaveUndoState(UNDO_LIST_BACK, 0);
  std::deque<CBlock*> taken = TakeSelected(m_items, m_selection);
  // The same example gives 1 3 2 4 here.
  m_items.insert(m_items.end(), taken.begin(), taken.end());
  m_selectionRect = UnionAreas(taken);
  Invalidate(view, dc, m_selectionRect);
  return 1;
}

int CItemList::OneLayerUp(CZdxView* view, GdiDC* dc) {
  size_t front = 0;
  while (front < m_items.size() && !Contains(m_selection, m_items[front])) ++front;
  // Nothing to do without a selected item, or when the front-most selected one already leads the
  // list, even if others lie further back.
  if (front == 0 || front >= m_items.size()) return 0;
  // The neighbour is kept as a pointer, because TakeSelected shifts the positions. With 1 2 3 4 5
  // and 3 and 5 selected the target is 2, and the result is 1 3 5 2 4.
  CBlock* target = m_items[front - 1];
  SaveUndoState(UNDO_LIST_UP, 0);
  std::deque<CBlock*> taken = TakeSelected(m_items, m_selection);
  auto at = std::find(m_items.begin(), m_items.end(), target);
  m_items.insert(at, taken.begin(), taken.end());
  m_selectionRect = UnionAreas(taken);
  Invalidate(view, dc, m_selectionRect);
  return 1;
}

int CItemList::OneLayerDown(CZdxView* view, GdiDC* dc) {
  if (m_items.empty()) return 0;
  size_t back = m_items.size();
  while (back > 0 && !Contains(m_selection, m_items[back - 1])) --back;
  if (back == 0 || back >= m_items.size()) return 0;
  // The item just behind the back-most selected one. With 1 2 3 4 5 and 1 and 3 selected it is 4,
  // and the result is 2 4 1 3 5.
  CBlock* target = m_items[back];
  SaveUndoState(UNDO_LIST_DOWN, 0);
  std::deque<CBlock*> taken = TakeSelected(m_items, m_selection);
  auto at = std::find(m_items.begin(), m_items.end(), target);
  m_items.insert(at + 1, taken.begin(), taken.end());
  m_selectionRect = UnionAreas(taken);
  Invalidate(view, dc, m_selectionRect);
  return 1;
}

bool CItemList::CanBringForward() const {
  if (m_selection.empty() || m_items.size() < 2) return false;
  // True as soon as a selected item turns up behind an unselected one; a selection that already
  // fills the front has nowhere to go.
  bool unselected = false;
  for (CBlock* b : m_items) {
    if (!Contains(m_selection, b))
      unselected = true;
    else if (unselected)
      return true;
  }
  return false;
}

bool CItemList::CanSendBackward() const {
  if (m_selection.empty() || m_items.size() < 2) return false;
  // The same test from the back: some selected item must have an unselected one behind it.
  bool unselected = false;
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
    if (!Contains(m_selection, *it))
      unselected = true;
    else if (unselected)
      return true;
  }
  return false;
}

// ---- block lists ------------------------------------------------------------------------------------------

void CBlockList::NewSerialize(fc::CArchive& ar) {
  if (ar.IsStoring()) {
    std::deque<CBlock*> stored;
    // Items without a class tag cannot be read back. They are left out before counting, so that
    // the stored count matches the records that follow.
    for (CBlock* b : m_items)
      if (ItemClassTag(b)) stored.push_back(b);
    fc::WriteRecordHeader(ar, TAG_ITEMCOUNT, 2);
    ar << uint16_t(stored.size());
    // Back-most first, because loading pushes each item to the front and so rebuilds the same
    // order.
    for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
      fc::WriteRecordHeader(ar, ItemClassTag(*it), 0);
      (*it)->NewSerialize(ar);
    }
    return;
  }
  fc::ExpectRecordHeader(ar, TAG_ITEMCOUNT, 2);
  uint16_t count = 0;
  ar >> count;
  for (uint16_t i = 0; i < count; ++i) {
    // InsertFront takes over the reference from ReadStoredItem, and unlike AddItem it neither
    // saves an undo step nor selects.
    InsertFront(ReadStoredItem(ar));
  }
}

int CBlockList::GetCharFormat(CHARFORMAT* cf) const {
  for (CBlock* b : m_selection) b->GetCharFormat(cf);
  return 1;
}

GdiRectL CBlockList::SetCharFormat(const CHARFORMAT& cf) {
  GdiRectL u{0, 0, 0, 0};
  // The areas reported by the blocks are joined, so the caller can repaint them in one go.
  for (CBlock* b : m_selection) u = Union(u, b->SetCharFormat(&cf));
  return u;
}

int CBlockList::GetAlignment() const {
  int a = 0;
  // The values are combined bit by bit, so blocks aligned differently can leave several bits set
  // at once.
  for (CBlock* b : m_selection) a |= b->GetAlignment();
  return a;
}

GdiRectL CBlockList::SetAlignment(int value) {
  GdiRectL u{0, 0, 0, 0};
  for (CBlock* b : m_selection) u = Union(u, b->SetAlignment(value));
  return u;
}
