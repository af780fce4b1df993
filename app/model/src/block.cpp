// CBlock: geometry, undo kinds, tracking, hit tests, selection handles,
// anchoring, storage and the property sheet shared by every page block.
#include "model/block.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/frame_draw.h"
#include "model/owner_layer.h"
#include "model/item_list.h"
#include "model/scale.h"
#include "model/obj_property_sheet.h"
#include "model/brenvik_settings.h"
#include "model/shell_services.h"
#include "duv2a/duv2a.h"
#include "fc/fc_tagged.h"
#include "model/doc_page.h"
#include "model/maplist.h"
#include "model/snapshot_bytes.h"
#include "obj/objreg.h"
#include "zd_doc/zd_doc.h"
#include "xlib/x_mem.h"

namespace {

using snapshot::Packer;
using snapshot::Unpacker;

// Edges travel as unsigned 32-bit words in the order left, top, right, bottom, and UnpackRect must
// read them in that order. A negative edge such as -5 goes out as its bit pattern and comes back
// through the int32_t cast there.
void PackRect(Packer& k, const GdiRectL& r) {
  k.u32(uint32_t(r.left));
  k.u32(uint32_t(r.top));
  k.u32(uint32_t(r.right));
  k.u32(uint32_t(r.bottom));
}

// Does not test for a short record itself: the caller has to look at u.ok before it uses the
// result, as RestoreUndoState does.
GdiRectL UnpackRect(Unpacker& u) {
  GdiRectL r;
  r.left = int32_t(u.u32());
  r.top = int32_t(u.u32());
  r.right = int32_t(u.u32());
  r.bottom = int32_t(u.u32());
  return r;
}

// Nothing in the packed bytes names a field, so UnpackStyle depends on this exact order and on
// these widths. A field added, dropped or widened here has to change there in the same place, or
// the values after it shift.
void PackStyle(Packer& k, const BLOCKSTYLE& s) {
  k.u32(s.fillColor);
  k.u32(s.gradientStart);
  k.u32(s.gradientEnd);
  k.u32(uint32_t(s.pen.style));
  k.u32(uint32_t(s.pen.width));
  k.u32(s.pen.color);
  k.u8(s.reserved);
  k.u16(s.cornerSize);
  k.u8(s.shadowOffset);
  k.u32(s.styleFlags);
}

BLOCKSTYLE UnpackStyle(Unpacker& u) {
  BLOCKSTYLE s;
  s.fillColor = u.u32();
  s.gradientStart = u.u32();
  s.gradientEnd = u.u32();
  s.pen.style = int32_t(u.u32());
  s.pen.width = int32_t(u.u32());
  s.pen.color = u.u32();
  s.reserved = u.u8();
  s.cornerSize = u.u16();
  s.shadowOffset = u.u8();
  s.styleFlags = u.u32();
  return s;
}

// Both ends count as inside. With l > r or t > b no point passes, and HitTest relies on that for
// small blocks.
bool Inside(const GdiPoint& p, int l, int t, int r, int b) {
  return p.x >= l && p.x <= r && p.y >= t && p.y <= b;
}

bool IsScreen(GdiDC* dc) {
  GdiKind k = dc->Kind();
  return k == GdiKind::Image || k == GdiKind::Widget;
}

}  // namespace

// Packs the whole editable state for an undo record. RestoreUndoState reads the fields back in
// this order in its UNDO_BLOCK_EDIT case, so the two change together. The map list is not part of
// it, and the state word goes in whole, selection bit included.
std::string PackBlockEdit(const CBlock& b) {
  Packer k;
  k.u16(b.m_state);
  PackRect(k, b.GetRect());
  k.u16(b.m_attributes);
  PackStyle(k, b.m_style);
  k.u16(b.m_anchor);
  k.f64(b.m_worldX);
  k.f64(b.m_worldY);
  k.str(b.GetName());
  return k.out;
}

// ---- construction ----------------------------------------------------------------

CBlock::CBlock() = default;

// The owner pointer is taken over directly and not through SetOwner, so the copy names a layer
// that does not list it and its map list is not told of a page. The inserted bit is cleared for
// the same reason, while the other state bits, such as anchored, carry over.
CBlock::CBlock(const CBlock& other) : CUndoObject2() {
  CopyFrom(other);
  m_state = uint16_t(m_state & ~BLOCK_INSERTED);
  m_owner = other.m_owner;
}

CBlock::~CBlock() {
  if (m_handle) objreg_destroy_handle(m_handle);
}

// Zeroing the handle keeps the destructor from destroying it a second time. From then on GetName
// returns an empty string.
void CBlock::DropHandle() {
  if (m_handle) objreg_destroy_handle(m_handle);
  m_handle = 0;
}

// Leaves out the name, handle, maps, owner and holder, which belong to one block. The state word
// is copied whole, so a caller that needs a bit cleared does so afterwards, as the copy
// constructor does.
void CBlock::CopyFrom(const CBlock& other) {
  m_state = other.m_state;
  m_style = other.m_style;
  m_rect = other.GetRect();
  m_attributes = other.m_attributes;
  m_anchor = other.m_anchor;
  m_worldX = other.m_worldX;
  m_worldY = other.m_worldY;
}

// The new count is kept in a local because the member is gone after the delete. A result of 0
// tells the caller that the block no longer exists.
int CBlock::CountedRelease() {
  int n = --m_refCount;
  if (n <= 0) delete this;
  return n;
}

// m_lastName is a second copy beside the registry's name. When a script renames the block, the
// registry already holds the new name, and BlockScriptNameChanged finds the old one here for its
// undo record. Without a handle just this copy changes.
void CBlock::SetName(const char* name) {
  if (m_handle) objreg_set_name(m_handle, name);
  m_lastName = name ? name : "";
}

// The buffer starts empty, so a block without a handle has the name "". It also bounds the name at
// 511 characters and the terminator.
std::string CBlock::GetName() const {
  char buf[512];
  buf[0] = 0;
  if (m_handle) objreg_get_name(m_handle, buf, sizeof buf);
  return buf;
}

// ---- undo --------------------------------------------------------------------------

bool CBlock::AppendStackEntry(const char* description) {
  // A block without an owner has no page and so no undo stack: nothing is appended.
  CDocPage* page = GetPage();
  if (!page) return false;
  page->GetUndoStack().AppendObject(description, this);
  return true;
}

// Packs the present state in the layout of the kind, so it has to run before the change it should
// undo. A move stores four 32-bit edges, a rename just the name, an edit everything PackBlockEdit
// writes. An unknown kind records nothing and gives 0.
int CBlock::RecordState(int kind) {
  Packer k;
  switch (kind) {
    case UNDO_BLOCK_MOVE: PackRect(k, GetRect()); break;
    case UNDO_BLOCK_EDIT: k.out = PackBlockEdit(*this); break;
    case UNDO_BLOCK_NAME: k.str(GetName()); break;
    default: return 0;
  }
  void* data = x_malloc(k.out.size());
  if (!data) return 0;
  std::memcpy(data, k.out.data(), k.out.size());
  // On success the buffer belongs to the undo record. If the record is refused, it is still ours
  // and is freed here.
  if (!AddUndoRecord(kind, data, int(k.out.size()))) {
    x_free(data);
    return 0;
  }
  return 1;
}

// Call this before changing the block. It gives 0 and records nothing for an unknown kind or for a
// block on no page, so edits to a free block cannot be undone. A nonzero noStackEntry stores the
// state without adding a stack entry of its own.
int CBlock::SaveUndoState(int kind, int noStackEntry) {
  if (!GetPage()) return 0;
  int id = kind == UNDO_BLOCK_MOVE ? 10008 : kind == UNDO_BLOCK_EDIT ? 10007
         : kind == UNDO_BLOCK_NAME ? 10056 : 0;
  if (!id) return 0;
  if (!noStackEntry) AppendStackEntry(LoadResString(id).c_str());
  return RecordState(kind);
}

// Applies a record written by RecordState and leaves the record's memory alone. The Unpacker is
// bounded by the record's size, and each case checks u.ok before it touches the block.
void CBlock::RestoreUndoState(UNDORECORD* record) {
  if (!record || !record->data) return;
  Unpacker u{static_cast<const uint8_t*>(record->data), size_t(record->size)};
  switch (record->kind) {
    case UNDO_BLOCK_MOVE: {
      GdiRectL r = UnpackRect(u);
      if (u.ok) SetRect(r.left, r.top, r.right, r.bottom);
      break;
    }
    case UNDO_BLOCK_EDIT: {
      uint16_t state = u.u16();
      GdiRectL r = UnpackRect(u);
      uint16_t attributes = u.u16();
      BLOCKSTYLE style = UnpackStyle(u);
      uint16_t anchor = u.u16();
      double wx = u.f64(), wy = u.f64();
      std::string name = u.str();
      // Everything was read into locals first, so a record that is too short leaves the block as
      // it was instead of half restored.
      if (!u.ok) return;
      m_state = state;
      SetRect(r.left, r.top, r.right, r.bottom);
      m_attributes = attributes;
      m_style = style;
      m_anchor = anchor;
      m_worldX = wx;
      m_worldY = wy;
      SetName(name.c_str());
      break;
    }
    case UNDO_BLOCK_NAME: {
      std::string name = u.str();
      if (u.ok) SetName(name.c_str());
      break;
    }
    default: break;
  }
}

void CBlock::SetModifiedFlag(int modified) {
  if (CDocPage* page = GetPage()) page->SetModifiedFlag(modified);
}

// The owner layer is the one way to the page. For a block without an owner this gives null, which
// turns undo recording and SetModifiedFlag into no-ops.
CDocPage* CBlock::GetPage() const { return m_owner ? m_owner->GetPage() : nullptr; }

CZdxDoc* CBlock::GetDocument() const {
  CDocPage* page = GetPage();
  return page ? page->GetDocument() : nullptr;
}

// The handle is marked detached but not destroyed, so a block that an undo step brings back still
// has the same handle. A mark of 0 attaches it again.
intptr_t CBlock::SetDeleted(intptr_t mark) {
  CUndoObject2::SetDeleted(mark);
  if (m_handle) objreg_set_detached(m_handle, mark ? 1 : 0);
  return mark;
}

// Ends with the new holder owning one reference. A block coming from another holder, one already
// listed by this holder and one marked deleted get a new reference; a free block hands over the
// script's. IsDeleted has to be asked before SetDeleted(0) at the end clears the mark.
void CBlock::ReturnTo(CBlockHolder* holder) {
  if (m_holder && m_holder != holder) {
    // Still in another holder (a later step moved it there): it gives the
    // block up, so that two holders never list it.
    AddRef();
    // The reference was added first, so the count cannot reach zero if the old holder drops its
    // own here.
    m_holder->LetGo(this);
  } else if (m_holder || IsDeleted()) {
    // Kept by undo steps: the holder takes a reference of its own.
    AddRef();
  }
  // Else a free block: the script's reference becomes the holder's, and
  // the script no longer frees it.
  m_holder = holder;
  m_takenOutOf = nullptr;
  SetDeleted(0);
}

// Releases nothing: BlockScriptDestroy drops the script's reference itself afterwards. The deleted
// mark matters later, because it makes ReturnTo add a reference for the holder instead of taking
// over one that the script has already given up.
void CBlock::LeaveForUndo() {
  m_holder = nullptr;
  m_takenOutOf = nullptr;
  SetDeleted(1);
}

// Also passes the page and document on to the map list, with null for both when the owner is taken
// away. The block is not entered in the layer's list here.
void CBlock::SetOwner(COwnerLayer* layer) {
  m_owner = layer;
  CDocPage* page = layer ? layer->GetPage() : nullptr;
  m_maps->SetPage(page, page ? page->GetDocument() : nullptr);
}

// ---- selection -----------------------------------------------------------------------

void CBlock::Select(int flag) {
  // Selection is kept by the layer's list, so a block without an owner cannot be selected.
  if (!m_owner) return;
  if (!flag) {
    m_owner->GetBlockList().Deselect(this, nullptr);
    return;
  }
  m_owner->SelectOnPage(nullptr);
  m_owner->GetBlockList().Select(this, nullptr);
}

// Changes the state bit alone: no list is told and nothing is drawn. Use Select to change the
// selection itself.
int CBlock::SetSelected(int flag) {
  if (flag)
    m_state |= BLOCK_SELECTED;
  else
    m_state = uint16_t(m_state & ~BLOCK_SELECTED);
  return flag;
}

// Gives half the width and height of a handle in logical units. The settings rectangle is
// converted through the context, the absolute value covers axes that run backwards, and the
// division by 40 truncates: a converted span of 200 gives 5, one below 40 gives 0. Without a
// context the settings numbers are used unconverted.
void CBlock::HandleHalf(GdiDC* dc, int* hw, int* hh) {
  const int32_t* r = GetBrenvikSettings().general.handleRect;
  GdiPoint p[2] = {{r[0], r[1]}, {r[2], r[3]}};
  if (dc) dc->DPtoLP(p, 2);
  *hw = std::abs(p[1].x - p[0].x) / 40;
  *hh = std::abs(p[1].y - p[0].y) / 40;
}

namespace {
// The centre of handle k (1..8) of the rectangle.
GdiPoint HandleCentre(const GdiRectL& r, int k) {
  // Handles 1, 2, 3 run along the top edge and 5, 6, 7 along the bottom edge, from left to right;
  // 4 is the middle of the right edge and 8 that of the left. HitTestHandles, DrawSelection and
  // FlipByHandle share this numbering.
  int dx = (r.right - r.left) / 2, dy = (r.bottom - r.top) / 2;
  int cx = r.left + dx, cy = r.top + dy;
  switch (k) {
    case 1: return {r.left, r.top};
    case 2: return {cx, r.top};
    case 3: return {r.right, r.top};
    case 4: return {r.right, cy};
    case 5: return {r.left, r.bottom};
    case 6: return {cx, r.bottom};
    case 7: return {r.right, r.bottom};
    default: return {r.left, cy};
  }
}
}  // namespace

// Returns the number of the handle at the point, or 0. On a small block the handles overlap and
// the first match wins, so the order of the loop decides: 1 comes before the others and 2 is last.
int CBlock::HitTestHandles(GdiDC* dc, GdiPoint pt) {
  int hw, hh;
  HandleHalf(dc, &hw, &hh);
  GdiRectL r = GetRect();
  int dx = (r.right - r.left) / 2, dy = (r.bottom - r.top) / 2;
  for (int k : {1, 8, 5, 6, 7, 4, 3, 2}) {
    // Middle handles count only where there is room, by the same test as in DrawSelection, so one
    // that is not drawn cannot be grabbed. With hh = 5 the half height must be at least 16, since
    // 15 < 15 fails.
    if ((k == 8 || k == 4) && !(3 * hh < dy)) continue;
    if ((k == 6 || k == 2) && !(3 * hw < dx)) continue;
    GdiPoint c = HandleCentre(r, k);
    if (Inside(pt, c.x - hw, c.y - hh, c.x + hw, c.y + hh)) return k;
  }
  return 0;
}

// Draws by inverting the screen, so a second call with the same arguments takes the marks away
// again. The value of show picks filled or hollow squares. Nothing is drawn on a printer or with
// attribute bit 0x100 set.
void CBlock::DrawSelection(GdiDC* dc, int show) {
  if (!dc || dc->Kind() == GdiKind::Printer || (m_attributes & 0x100)) return;
  int hw, hh;
  HandleHalf(dc, &hw, &hh);
  GdiRectL r = GetRect();
  int dx = (r.right - r.left) / 2, dy = (r.bottom - r.top) / 2;
  int oldRop = dc->SetROP2(GDI_R2_NOT);
  GdiPen oldPen = dc->SelectPen(GdiPen{GDI_PS_SOLID, 1, 0});
  GdiBrush oldBrush = dc->SelectBrush(show ? GdiBrush{GDI_BS_SOLID, 0, 0} : GdiBrush{GDI_BS_NULL, 0, 0});
  auto mark = [&](int k) {
    GdiPoint c = HandleCentre(r, k);
    dc->Rectangle(c.x - hw, c.y - hh, c.x + hw, c.y + hh);
  };
  mark(1);
  if (3 * hh < dy) {
    mark(8);
    mark(4);
  }
  // Squares that overlapped would invert the same pixels twice and rub each other out. With hh = 5
  // and a half height of 6, the square at the top covers -5 to 5 and the one at the bottom 7 to
  // 17, so they stay apart; at 5 they would touch.
  if (hh < dy) {
    mark(5);
    mark(3);
  }
  if (3 * hw < dx) {
    mark(6);
    mark(2);
  }
  if (hw < dx) mark(7);
  dc->SelectBrush(oldBrush);
  dc->SelectPen(oldPen);
  dc->SetROP2(oldRop);
}

// ---- hit tests ---------------------------------------------------------------------------

int CBlock::HitTest(GdiDC* dc, GdiPoint pt) {
  // With style bit 1 or 4 set the whole block can be hit, otherwise only a band along its frame.
  // With hw = 4 and the left edge at 100, the band there runs from x = 95 to 109. If the block is
  // too small for the inner rectangle, that one is empty and the whole block counts again.
  int hw, hh;
  HandleHalf(dc, &hw, &hh);
  GdiRectL r = GetRect();
  int gx = hw + 1, gy = hh + 1;
  bool outer = Inside(pt, r.left - gx, r.top - gy, r.right + gx, r.bottom + gy);
  if (m_style.styleFlags & 5) return outer ? 1 : 0;
  bool inner = Inside(pt, r.left + 2 * gx, r.top + 2 * gy, r.right - 2 * gx, r.bottom - 2 * gy);
  return outer && !inner ? 1 : 0;
}

// Uses the outer margin of HitTest but ignores the style, so the interior of a hollow block counts
// too.
int CBlock::HitTestInflated(GdiDC* dc, GdiPoint pt) {
  int hw, hh;
  HandleHalf(dc, &hw, &hh);
  GdiRectL r = GetRect();
  return Inside(pt, r.left - hw - 1, r.top - hh - 1, r.right + hw + 1, r.bottom + hh + 1) ? 1 : 0;
}

// The right and bottom edges are excluded, so two blocks that share an edge do not both contain a
// point on it. No handle margin is added, and a reversed rectangle contains nothing.
int CBlock::PtInBlock(GdiPoint pt) const {
  GdiRectL r = GetRect();
  return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom ? 1 : 0;
}

// ---- drawing and tracking --------------------------------------------------------------

void CBlock::Draw(GdiDC* dc, HANDL gc) {
  GdiRectL r = GetRect();
  DrawFrameRect(dc, gc, r.left, r.top, r.right, r.bottom, m_style);
}

// The name follows the block's own data here, whereas NewSerializeWithName puts it first. The
// order is part of each stored layout. The qualified call runs this class's Serialize, whatever a
// derived class overrides.
void CBlock::SerializeWithName(fc::CArchive& ar) {
  CBlock::Serialize(ar);
  std::string name = GetName();
  if (ar.IsStoring()) {
    ar << name;
    return;
  }
  ar >> name;
  SetName(name.c_str());
}

// The string call serves both directions: when storing it writes the name fetched above, when
// loading it replaces it, and only then is the name set on the block.
void CBlock::NewSerializeWithName(fc::CArchive& ar) {
  std::string name = GetName();
  fc::NewSerializeString(ar, &name);
  if (ar.IsLoading()) SetName(name.c_str());
  CBlock::NewSerialize(ar);
}

// The block's frame, dotted and inverting, so that drawing it twice
// restores the screen.
void CBlock::DrawInvertedFrame(GdiDC* dc, int penWidth) {
  // The result of this mode is NOT (screen XOR pen). With the pen colour 0 below that is a plain
  // inversion; a white pen would leave the screen as it was.
  int oldRop = dc->SetROP2(GDI_R2_NOTXORPEN);
  GdiPen oldPen = dc->SelectPen(GdiPen{GDI_PS_DOT, penWidth, 0});
  GdiBrush oldBrush = dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  GdiRectL r = GetRect();
  if (m_style.styleFlags & 0x10)
    dc->RoundRect(r.left, r.top, r.right, r.bottom, m_style.cornerSize, m_style.cornerSize);
  else
    dc->Rectangle(r.left, r.top, r.right, r.bottom);
  dc->SelectBrush(oldBrush);
  dc->SelectPen(oldPen);
  dc->SetROP2(oldRop);
}

// A null context is allowed, so tracking also works without drawing.
void CBlock::DrawTrackFrame(GdiDC* dc) {
  if (dc) DrawInvertedFrame(dc, 1);
}

// Pen width 0 gives a line one pixel wide at whatever scale the context has. Contexts other than
// images and widgets get no outline.
void CBlock::DrawOutline(GdiDC* dc) {
  if (!dc || !IsScreen(dc) || (m_attributes & 0x100)) return;
  DrawInvertedFrame(dc, 0);
}

// Starts a drag by storing the origin from which Track measures. A resize puts the right and
// bottom edges, or one of them, at the pointer at once, a move leaves the rectangle alone, and
// with no flags a new rectangle starts as a single point.
int CBlock::BeginTrack(GdiDC* dc, int x, int y, int flags) {
  m_trackOrigin = {x, y};
  GdiRectL r = GetRect();
  // A rectangle that is still a single point has no frame to invert.
  if (r.left != r.right || r.top != r.bottom) DrawTrackFrame(dc);
  bool changed = true;
  if ((flags & TRACK_RESIZE) && (flags & TRACK_MOVE)) {
    changed = false;
  } else if (flags & TRACK_HORIZONTAL) {
    r.right = x;
  } else if (flags & TRACK_VERTICAL) {
    r.bottom = y;
  } else if (flags & TRACK_RESIZE) {
    r.right = x;
    r.bottom = y;
  } else if (!(flags & TRACK_MOVE)) {
    r = {x, y, x, y};  // creating: the rectangle starts at the point
    changed = false;
  } else {
    changed = false;
  }
  SetRect(r.left, r.top, r.right, r.bottom);
  if (changed) DrawTrackFrame(dc);
  return 1;
}

// Without TRACK_MOVE just the right and bottom edges follow the pointer. FlipByHandle must
// therefore first bring the grabbed edges there. The rectangle may turn inside out during the
// drag; EndTrack puts it in order.
void CBlock::ApplyTrack(int dx, int dy, int flags) {
  GdiRectL r = GetRect();
  if (flags & TRACK_MOVE) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  } else {
    r.right += dx;
    r.bottom += dy;
  }
  SetRect(r.left, r.top, r.right, r.bottom);
}

// Works in steps: the distance is taken from the last position, not from the start of the drag.
// From (100, 100) to (130, 90) is 30 and -10, and TRACK_HORIZONTAL drops the -10.
int CBlock::Track(GdiDC* dc, int x, int y, int flags) {
  int dx = x - m_trackOrigin.x, dy = y - m_trackOrigin.y;
  if (flags & TRACK_HORIZONTAL) dy = 0;
  if (flags & TRACK_VERTICAL) dx = 0;
  if (dx == 0 && dy == 0) return 1;
  // Inverting the frame a second time at the old rectangle wipes it. This has to come before
  // ApplyTrack, since the frame is drawn from the current rectangle.
  DrawTrackFrame(dc);
  ApplyTrack(dx, dy, flags);
  DrawTrackFrame(dc);
  m_trackOrigin = {x, y};
  return 1;
}

// Finishes the drag without drawing; the context is ignored. The caller gets the area to repaint,
// as the result and through out if that is given.
GdiRectL CBlock::EndTrack(GdiRectL* out, GdiDC*, int x, int y, int flags) {
  int dx = x - m_trackOrigin.x, dy = y - m_trackOrigin.y;
  if (flags & TRACK_HORIZONTAL) dy = 0;
  if (flags & TRACK_VERTICAL) dx = 0;
  ApplyTrack(dx, dy, flags);
  GdiRectL r = GetRect();
  // The drag may have crossed the opposite edge, so the edges are put in order first. An empty
  // side then grows by one unit: a click without a drag at (50, -20) becomes 50 to 51 and -21 to
  // -20.
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  if (r.top == r.bottom) r.top = r.bottom - 1;
  if (r.left == r.right) r.right = r.left + 1;
  SetRect(r.left, r.top, r.right, r.bottom);
  m_trackOrigin = {x, y};
  // The world point is recomputed from the final rectangle. If it kept its old value, the next
  // WorldToLogical would move an anchored block back to where the drag began.
  LogicalToWorld();
  GdiRectL inv = GetInvalidRect();
  if (out) *out = inv;
  return inv;
}

// Prepares a resize: ApplyTrack moves only right and bottom, so the edges of the grabbed handle
// are swapped into those fields. For handle 5 on a block from x = 10 to 60, left becomes 60 and
// right 10, and the drag then moves the edge at 10. Handles 4 and 7 lie there already.
void CBlock::FlipByHandle(int handle) {
  GdiRectL r = GetRect();
  switch (handle) {
    case 1:
    case 8:
      std::swap(r.left, r.right);
      std::swap(r.top, r.bottom);
      break;
    case 2:
    case 3: std::swap(r.top, r.bottom); break;
    case 5:
    case 6: std::swap(r.left, r.right); break;
    default: break;
  }
  SetRect(r.left, r.top, r.right, r.bottom);
}

// Accepts reversed edges, which FlipByHandle and ApplyTrack depend on.
int CBlock::SetRect(int left, int top, int right, int bottom) {
  m_rect = {left, top, right, bottom};
  return 1;
}

// Adds 10 units on each side, and more towards the shadow when style bit 8 is set. With a
// shadowOffset of 20, shift is 10 and grow 20: left moves out by 10, top by 30, right by 30 and
// bottom by 10.
GdiRectL CBlock::GetInvalidRect() const {
  GdiRectL r = GetRect();
  int grow = 10, shift = 0;
  if (m_style.styleFlags & 8) {
    shift = m_style.shadowOffset / 2;
    grow += shift;
  }
  // The shadow lies to the right and down (y decreasing).
  return {r.left - grow + shift, r.top - grow - shift, r.right + grow + shift, r.bottom + grow - shift};
}

GdiRectL CBlock::OffsetRect(int dx, int dy) {
  GdiRectL r = GetRect();
  SetRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
  return GetRect();
}

// ---- anchoring -------------------------------------------------------------------------------

void CBlock::WorldToLogical() {
  // Works in both directions. An anchored block keeps its world point and its rectangle is moved
  // there; for one that is not anchored the rectangle stays and the world point is taken from it.
  // Without an owner or its graphics nothing changes.
  if (!m_owner) return;
  HANDL gc = m_owner->GetGraphics();
  if (!gc) return;
  GdiRectL r = GetRect();
  if (m_state & BLOCK_ANCHORED) {
    double x = ScaleTransform(m_owner->XScaleType(), m_worldX);
    double y = ScaleTransform(m_owner->YScaleType(), m_worldY);
    GdiPoint p{0, 0};
    if (!G_WCtoLC(gc, x, y, &p)) return;
    int pageW = 3000, pageH = 2000;
    if (CDocPage* page = GetPage()) {
      pageW = page->Width();
      pageH = page->Height();
    }
    // Keeps the anchor point on the page, or at most 100 units past the left and top edges. Since
    // y decreases down the page, its range is -pageH to 100: with a height of 2000, -2500 becomes
    // -2000.
    p.x = std::clamp(p.x, -100, pageW);
    p.y = std::clamp(p.y, -pageH, 100);
    int w = r.right - r.left, h = r.bottom - r.top;
    // The size stays and the anchor bits say which edge sits on the point. Left wins over centre,
    // and with neither bit set it is the right edge.
    if (m_anchor & ANCHOR_LEFT) {
      r.left = p.x;
      r.right = p.x + w;
    } else if (m_anchor & ANCHOR_HCENTER) {
      r.left = p.x - w / 2;
      r.right = p.x + w / 2;
    } else {
      r.right = p.x;
      r.left = p.x - w;
    }
    // As y decreases down the page, the field bottom holds the larger y of an ordered rectangle
    // and h is positive. With neither bit set, top goes to the point.
    if (m_anchor & ANCHOR_BOTTOM) {
      r.bottom = p.y;
      r.top = p.y - h;
    } else if (m_anchor & ANCHOR_VCENTER) {
      r.top = p.y - h / 2;
      r.bottom = p.y + h / 2;
    } else {
      r.top = p.y;
      r.bottom = p.y + h;
    }
    SetRect(r.left, r.top, r.right, r.bottom);
    return;
  }
  double x0, y0, x1, y1;
  G_LCtoWC(gc, r.left, r.bottom, &x0, &y0);
  G_LCtoWC(gc, r.right, r.top, &x1, &y1);
  m_worldX = (m_anchor & ANCHOR_LEFT) ? x0 : (m_anchor & ANCHOR_HCENTER) ? (x0 + x1) / 2 : x1;
  m_worldY = (m_anchor & ANCHOR_BOTTOM) ? y0 : (m_anchor & ANCHOR_VCENTER) ? (y0 + y1) / 2 : y1;
}

// ScaleInverse undoes the ScaleTransform that WorldToLogical applies to an anchored block. A
// centre is averaged before the inverse: on a base-10 logarithmic axis a block from 1 to 100 has
// its centre at 10, not at 50.5.
void CBlock::LogicalToWorld() {
  if (!m_owner) return;
  HANDL gc = m_owner->GetGraphics();
  if (!gc) return;
  GdiRectL r = GetRect();
  double x0, y0, x1, y1;
  G_LCtoWC(gc, r.left, r.bottom, &x0, &y0);
  G_LCtoWC(gc, r.right, r.top, &x1, &y1);
  double x = (m_anchor & ANCHOR_LEFT) ? x0 : (m_anchor & ANCHOR_HCENTER) ? (x0 + x1) / 2 : x1;
  double y = (m_anchor & ANCHOR_BOTTOM) ? y0 : (m_anchor & ANCHOR_VCENTER) ? (y0 + y1) / 2 : y1;
  m_worldX = ScaleInverse(m_owner->XScaleType(), x);
  m_worldY = ScaleInverse(m_owner->YScaleType(), y);
}

// ---- storage -----------------------------------------------------------------------------------

void CBlock::Serialize(fc::CArchive& ar) {
  // This layout holds no state, anchor or world point. A loaded block therefore starts with its
  // state cleared: not anchored, not selected and not inserted.
  if (ar.IsStoring()) {
    GdiRectL r = GetRect();
    ar << r.left << r.top << r.right << r.bottom << m_attributes;
  } else {
    int32_t l, t, rr, b;
    ar >> l >> t >> rr >> b >> m_attributes;
    SetRect(l, t, rr, b);
    m_state = 0;
  }
  SerializeBlockStyle(ar, &m_style);
}

void CBlock::NewSerialize(fc::CArchive& ar) {
  if (ar.IsStoring()) {
    GdiRectL r = GetRect();
    // The size counts the fixed fields up to the attributes: state 2, two floats 8, anchor 2, four
    // edges 8 and attributes 2 make 22. The maps and the style come after it and are not counted.
    fc::WriteRecordHeader(ar, 301, 22);
    // The selection is the view's, not the document's: every reader clears
    // it, so it is stored clear, and a page read and written again keeps
    // its bytes (a block selected when saved would lose the bit then).
    ar << uint16_t(m_state & ~BLOCK_SELECTED) << float(m_worldX) << float(m_worldY) << m_anchor;
    // Bottom is stored before right, and readRect16 reads in that order. Edges are cut to 16 bits,
    // so they must lie within -32768 to 32767.
    ar << int16_t(r.left) << int16_t(r.top) << int16_t(r.bottom) << int16_t(r.right);
    ar << m_attributes;
    m_maps->NewSerialize(ar, this);
    NewSerializeBlockStyle(ar, &m_style);
    return;
  }
  uint16_t tag = 0;
  uint32_t size = 0;
  fc::ReadRecordHeader(ar, &tag, &size);
  // The file holds 4-byte floats, so they are read into floats and then widened; reading straight
  // into the double members would take too many bytes.
  auto readWorld = [&] {
    float wx, wy;
    ar >> m_state >> wx >> wy >> m_anchor;
    m_worldX = wx;
    m_worldY = wy;
  };
  auto readRect16 = [&] {
    int16_t l, t, b, r;
    ar >> l >> t >> b >> r >> m_attributes;
    SetRect(l, t, r, b);
  };
  // Tag and size together choose the layout. 301 is the one written above, 283 has the maps before
  // the rectangle, 267 has no maps, and 268 has just state and rectangle (2 + 8 + 2 = 12), so
  // world point and anchor keep their values. 110 has 32-bit edges (16 + 2 = 18). Any other pair
  // throws.
  if (tag == 301 && size == 22) {
    readWorld();
    readRect16();
    m_maps->NewSerialize(ar, this);
  } else if (tag == 283 && size == 22) {
    readWorld();
    m_maps->NewSerialize(ar, this);
    readRect16();
  } else if (tag == 267 && size == 22) {
    readWorld();
    readRect16();
  } else if (tag == 268 && size == 12) {
    ar >> m_state;
    readRect16();
  } else if (tag == 110 && size == 18) {
    int32_t l, t, b, r;
    ar >> l >> t >> b >> r >> m_attributes;
    SetRect(l, t, r, b);
    m_state = 0;
  } else {
    throw fc::CArchiveException(fc::CArchiveException::badSchema);
  }
  // The state word came from the file, but the block just read is in no layer yet and not
  // selected. The anchored bit stays. For tag 110 the state is 0 already.
  if (tag != 110) {
    m_state = uint16_t(m_state & ~BLOCK_INSERTED);
    SetSelected(0);
  }
  NewSerializeBlockStyle(ar, &m_style);
}

// ---- property sheet ------------------------------------------------------------------------------

int CBlock::EditProperties(GdiRectL* invalid, int, int, void*) {
  // A block without an owner may still be edited, with gc 0. One whose owner has no graphics may
  // not.
  HANDL gc = m_owner ? m_owner->GetGraphics() : 0;
  if (m_owner && !gc) return 0;
  CObjPropertySheet sheet(LoadResString(43018));
  ObjPropertyPages& p = sheet.Pages();
  p.gradientStart = m_style.gradientStart;
  p.gradientEnd = m_style.gradientEnd;
  p.gradientSteps = GetBrenvikSettings().general.gradientSteps;
  p.style = m_style;
  GdiRectL r = GetRect();
  p.left = r.left;
  p.top = r.top;
  p.right = r.right;
  p.bottom = r.bottom;
  p.gc = gc;
  p.worldX = m_worldX;
  p.worldY = m_worldY;
  p.anchor = m_anchor;
  p.anchored = (m_state & BLOCK_ANCHORED) != 0;
  p.hasProtection = m_owner != nullptr;
  p.attributes = m_attributes;
  p.name = GetName();
  if (sheet.DoModal() != IDOK) return 0;
  // Has to come after the dialog is accepted, so that a cancel leaves no undo step, and before the
  // first assignment, so that the record holds the old values.
  SaveUndoState(UNDO_BLOCK_EDIT, 0);
  m_worldX = p.worldX;
  m_worldY = p.worldY;
  m_anchor = p.anchor;
  if (p.anchored)
    m_state |= BLOCK_ANCHORED;
  else
    m_state = uint16_t(m_state & ~BLOCK_ANCHORED);
  m_style = p.style;
  m_style.gradientStart = p.gradientStart;
  m_style.gradientEnd = p.gradientEnd;
  // Attributes and name are taken over for a placed block only; for a free one what the sheet
  // returns for them is dropped.
  if (m_owner) {
    m_attributes = p.attributes;
    SetName(p.name.c_str());
    SetModifiedFlag(1);
  }
  // The edges come back as entered, perhaps reversed, and are put in order before they are stored.
  GdiRectL n{p.left, p.top, p.right, p.bottom};
  if (n.right < n.left) std::swap(n.left, n.right);
  if (n.bottom < n.top) std::swap(n.top, n.bottom);
  SetRect(n.left, n.top, n.right, n.bottom);
  // Runs last because it needs the new size, anchor and anchored bit. An anchored block moves to
  // its world point and so keeps only the size entered; for the others the world point is computed
  // from the new rectangle and replaces the one entered.
  WorldToLogical();
  if (invalid) *invalid = GetInvalidRect();
  SetModifiedFlag(1);
  return 1;
}
