// The group block: members, fitting, tracking, storage, undo, the group
// commands of item lists and the OBJ_LINK object.
#include "group_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>
#include <strings.h>

#include "model/block_factory.h"
#include "model/owner_layer.h"
#include "model/shell_services.h"
#include "fc/fc_except.h"
#include "fc/fc_tagged.h"
#include "group_pictures.h"
#include "line_block.h"
#include "model/text_block.h"
#include "picture_block.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"
#include "model/item_list.h"
#include "model/set_marks.h"
#include "kvstore/script_values.h"
#include "xlib/x_ascii.h"
#include "xlib/x_mem.h"

FC_IMPLEMENT_SERIAL(CLinkBlock, nullptr, 0)

namespace {

// The group pointer of blocks (the block base has no field for it).
std::map<const CBlock*, CLinkBlock*>& Groups() {
  static std::map<const CBlock*, CLinkBlock*> g;
  return g;
}
void SetGroup(const CBlock* b, CLinkBlock* g) {
  if (g)
    Groups()[b] = g;
  else
    Groups().erase(b);
}

GdiRectL Norm(GdiRectL r) {
  NormalizeRect(&r);
  return r;
}

// A member leaves its group for the script, as a free block off the page:
// the reference the group held is the script's now, and an undo of the step
// takes it back from the script.
void HandToScript(CLinkBlock* g, CBlock* b) {
  b->SetSelected(0);
  b->m_state = uint16_t(b->m_state & ~BLOCK_INSERTED);
  b->m_attributes = 0;
  SetGroup(b, nullptr);
  b->SetOwner(nullptr);
  b->m_holder = nullptr;
  b->m_takenOutOf = g;
}

// A take-out by the script: the script frees the block at its end, also one
// it did not make (a block of an opened document). (A redo hands back only
// blocks a take-out handed over.)
void TakeOut(CLinkBlock* g, CBlock* b) {
  HandToScript(g, b);
  objreg_hand_over(b->GetHandle());
}

// A members record: the members from the bottom-most up, then the blocks
// the group had handed to the script by then (for a redo of that take-out
// to hand them back), each with a reference (in memory only).
struct MembersRecord {
  std::vector<CBlock*> members, given;
};

MembersRecord ReadMembers(const UNDORECORD* r) {
  MembersRecord out;
  const auto* p = static_cast<const uint8_t*>(r->data);
  if (!p) return out;
  const uint64_t size = uint64_t(r->size);
  uint64_t at = 0;
  auto list = [&](std::vector<CBlock*>& into) {
    if (at + 4 > size) return;
    uint32_t n = uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
    at += 4;
    for (uint32_t i = 0; i < n && at + 8 <= size; ++i, at += 8) {
      uint64_t v = 0;
      for (int k = 0; k < 8; ++k) v |= uint64_t(p[at + k]) << (8 * k);
      into.push_back(reinterpret_cast<CBlock*>(uintptr_t(v)));
    }
  };
  list(out.members);
  list(out.given);
  return out;
}

bool Holds(const std::vector<CBlock*>& v, const CBlock* b) { return std::find(v.begin(), v.end(), b) != v.end(); }

bool Empty(const GdiRectL& r) { return r.left == r.right && r.top == r.bottom && r.left == 0 && r.top == 0; }

GdiRectL Unite(const GdiRectL& a, const GdiRectL& b) {
  if (Empty(a)) return b;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The rectangle a member is fitted by: a line's end points, else its own.
GdiRectL FitRect(CBlock* b) {
  if (auto* l = dynamic_cast<CLineBlock*>(b)) return {l->m_x1, l->m_y1, l->m_x2, l->m_y2};
  return b->GetRect();
}

}  // namespace

CLinkBlock* GroupOf(const CBlock* block) {
  auto it = Groups().find(block);
  return it == Groups().end() ? nullptr : it->second;
}

// ---- construction ----------------------------------------------------------------

CLinkBlock::CLinkBlock() {
  m_handle = objreg_create_handle(OBJ_LINK, this, nullptr);
  AddRef();
}

CLinkBlock::~CLinkBlock() {
  FreeAllRecords();
  for (CBlock* b : m_members) {
    SetGroup(b, nullptr);
    // One that outlives the group (an undo step keeps it) is no longer on
    // a page.
    b->m_holder = nullptr;
    b->m_takenOutOf = nullptr;
    if (b->RefCount() > 1) {
      b->SetDeleted(1);
      b->SetOwner(nullptr);
    }
    b->Release();
  }
  m_members.clear();
  SetGroup(this, nullptr);
}

void CLinkBlock::AddMember(CBlock* b) {
  m_members.push_front(b);
  b->m_holder = this;
  b->m_takenOutOf = nullptr;
  SetGroup(b, this);
  b->m_state |= BLOCK_INSERTED;
  b->SetOwner(m_owner);
}

void CLinkBlock::LetGo(CBlock* block) {
  auto it = std::find(m_members.begin(), m_members.end(), block);
  if (it == m_members.end()) return;
  m_members.erase(it);
  SetGroup(block, nullptr);
  block->m_holder = nullptr;
  block->Release();
}

bool CLinkBlock::Contains(const CBlock* block) const {
  for (CBlock* b : m_members) {
    if (b == block) return true;
    if (auto* g = dynamic_cast<CLinkBlock*>(b); g && g->Contains(block)) return true;
  }
  return false;
}

// ---- geometry --------------------------------------------------------------------

void CLinkBlock::OutlineMembers() {
  if (m_members.empty()) return;
  const GdiRectL u = UnionOfMembers(false);
  SetRect(u.left, u.top, u.right, u.bottom);
  m_ref = u;
}

void CLinkBlock::OutlineOutward() {
  for (CLinkBlock* g = this; g; g = GroupOf(g)) g->OutlineMembers();
}

GdiRectL CLinkBlock::UnionOfMembers(bool visibleOnly) const {
  GdiRectL u{0, 0, 0, 0};
  for (CBlock* b : m_members) {
    if (visibleOnly && (b->m_attributes & 0x400)) continue;
    u = Unite(u, Norm(b->GetRect()));
  }
  return u;
}

void CLinkBlock::SaveReferenceRect() {
  m_ref = Norm(GetRect());
  for (CBlock* b : m_members)
    if (auto* g = dynamic_cast<CLinkBlock*>(b)) g->SaveReferenceRect();
}

void CLinkBlock::FitMembers(GdiRectL target) {
  target = Norm(target);
  m_ref = Norm(m_ref);
  const double rw = m_ref.right - m_ref.left, rh = m_ref.bottom - m_ref.top;
  // A reference without width or height keeps scale 1 along that axis.
  const double sx = rw ? (target.right - target.left) / rw : 1;
  const double sy = rh ? (target.bottom - target.top) / rh : 1;
  const int dx = target.left - m_ref.left, dy = target.top - m_ref.top;
  for (CBlock* b : m_members) {
    GdiRectL r = FitRect(b);
    auto mx = [&](int x) { return int((x - m_ref.left) * sx) + m_ref.left + dx; };
    auto my = [&](int y) { return int((y - m_ref.top) * sy) + m_ref.top + dy; };
    r = {mx(r.left), my(r.top), mx(r.right), my(r.bottom)};
    auto* g = dynamic_cast<CLinkBlock*>(b);
    if (g) g->FitMembers(r);
    if (!dynamic_cast<CLineBlock*>(b)) NormalizeRect(&r);
    b->SetRect(r.left, r.top, r.right, r.bottom);
    if (g) g->m_ref = Norm(r);
    b->LogicalToWorld();
  }
}

GdiRectL CLinkBlock::EndTrack(GdiRectL* out, GdiDC*, int x, int y, int flags) {
  int dx = x - m_trackOrigin.x, dy = y - m_trackOrigin.y;
  if (flags & TRACK_HORIZONTAL)
    dy = 0;
  else if (flags & TRACK_VERTICAL)
    dx = 0;
  GdiRectL r = GetRect();
  if (flags & TRACK_MOVE) {
    r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  } else {
    r.right += dx;
    r.bottom += dy;
  }
  FitMembers(r);
  r = Norm(r);
  SetRect(r.left, r.top, r.right, r.bottom);
  m_ref = r;
  m_trackOrigin = {x, y};
  GdiRectL inv = GetInvalidRect();
  if (out) *out = inv;
  return inv;
}

void CLinkBlock::FlipByHandle(int handle) {
  GdiRectL r = GetRect();
  switch (handle) {
    case 2:
    case 3: std::swap(r.top, r.bottom); break;
    case 5:
    case 6: std::swap(r.left, r.right); break;
    case 1:
    case 8:
      std::swap(r.top, r.bottom);
      std::swap(r.left, r.right);
      break;
    default: break;
  }
  SetRect(r.left, r.top, r.right, r.bottom);
  m_ref = r;
  for (CBlock* b : m_members) b->FlipByHandle(handle);
}

GdiRectL CLinkBlock::OffsetRect(int dx, int dy) {
  GdiRectL before = GetRect();
  for (auto it = m_members.rbegin(); it != m_members.rend(); ++it) (*it)->OffsetRect(dx, dy);
  SetRect(before.left + dx, before.top + dy, before.right + dx, before.bottom + dy);
  return Unite(Norm(before), Norm(GetRect()));
}

void CLinkBlock::WorldToLogical() {
  for (auto it = m_members.rbegin(); it != m_members.rend(); ++it) (*it)->WorldToLogical();
  if (m_members.empty()) return;
  GdiRectL u = UnionOfMembers(false);
  SetRect(u.left, u.top, u.right, u.bottom);
  m_ref = u;
}

// ---- drawing and hit tests ------------------------------------------------------------

void CLinkBlock::Draw(GdiDC* dc, HANDL gc) {
  for (auto it = m_members.rbegin(); it != m_members.rend(); ++it)
    if (!((*it)->m_attributes & 0x400)) (*it)->Draw(dc, gc);
}

int CLinkBlock::HitTest(GdiDC* dc, GdiPoint pt) {
  for (CBlock* b : m_members)
    if (!(b->m_attributes & 0x400) && b->HitTest(dc, pt)) return 1;
  return 0;
}

void CLinkBlock::ReleaseCache() {
  for (CBlock* b : m_members) b->ReleaseCache();
}

void CLinkBlock::LoadCache() {
  for (CBlock* b : m_members) b->LoadCache();
}

// ---- owner and deletion ------------------------------------------------------------------

void CLinkBlock::SetOwner(COwnerLayer* layer) {
  CBlock::SetOwner(layer);
  for (CBlock* b : m_members) {
    SetGroup(b, this);
    b->SetOwner(layer);
  }
}

intptr_t CLinkBlock::SetDeleted(intptr_t mark) {
  for (CBlock* b : m_members) b->SetDeleted(mark);
  return CBlock::SetDeleted(mark);
}

int CLinkBlock::OnShowMenu(int x, int y, int) { return ShowScriptMenu("CBOnShowMenu", GetHandle(), x, y); }

int CLinkBlock::GetHandleOfType(const char* typeName) const {
  return typeName && x_ascii_casecmp(typeName, "OBJ_LINK") == 0 ? m_handle : 0;
}

int CLinkBlock::EditProperties(GdiRectL* invalid, int x, int y, void*) {
  // The point comes as logical coordinates; the device context is the
  // owner's graphics device when there is one.
  if (m_attributes & 0x10) return 0;
  const GdiPoint pt{x, y};
  GdiMeasureDC dc;
  for (CBlock* b : m_members) {
    if (!b->HitTest(&dc, pt)) continue;
    if (b->m_attributes & 0x1) return 0;
    CDocPage* page = GetPage();
    if (page) page->GetUndoStack().AppendStart(LoadResString(10027).c_str());
    b->EditProperties(invalid, x, y, nullptr);
    SaveUndoState(UNDO_GROUP_RECT, 0);
    if (page) page->GetUndoStack().AppendEnd();
    WorldToLogical();
    if (invalid) *invalid = GetInvalidRect();
    return 1;
  }
  return 0;
}

// ---- storage -----------------------------------------------------------------------------

void CLinkBlock::NewSerialize(fc::CArchive& ar) {
  NewSerializeWithName(ar);
  if (ar.IsStoring()) {
    std::vector<CBlock*> stored;
    for (auto it = m_members.rbegin(); it != m_members.rend(); ++it)
      if (ItemClassTag(*it)) stored.push_back(*it);
    fc::WriteRecordHeader(ar, 129, 2);
    ar << uint16_t(stored.size());
    for (CBlock* b : stored) {
      // A picture goes as its placeholder text block (only its file name).
      if (auto* pic = dynamic_cast<CMetaBlock*>(b)) {
        CTextBlock* t = MakePicturePlaceholder(*pic);
        fc::WriteRecordHeader(ar, TAG_TEXT, 0);
        try {
          t->NewSerialize(ar);
        } catch (...) {
          t->Release();
          throw;
        }
        t->Release();
        continue;
      }
      fc::WriteRecordHeader(ar, ItemClassTag(b), 0);
      b->NewSerialize(ar);
    }
    return;
  }
  fc::ExpectRecordHeader(ar, 129, 2);
  uint16_t count = 0;
  ar >> count;
  for (uint16_t i = 0; i < count; ++i) {
    CBlock* b = ReadStoredItem(ar);
    if (auto* t = dynamic_cast<CTextBlock*>(b); t && IsPicturePlaceholderName(t->GetName())) {
      auto* pic = new CMetaBlock();
      if (RestorePictureFromPlaceholder(*t, pic, GetLoaderDocument())) {
        t->Release();
        b = pic;
      } else {
        pic->Release();
      }
    }
    AddMember(b);
  }
  m_ref = Norm(GetRect());
}

void CLinkBlock::Serialize(fc::CArchive& ar) {
  SerializeWithName(ar);
  if (ar.IsStoring()) return;
  // The framework's object list: a 16-bit count (0xFFFF: a 32-bit one
  // follows), then each object.
  uint16_t n16 = 0;
  ar >> n16;
  uint32_t n = n16;
  if (n16 == 0xFFFF) ar >> n;
  std::vector<CBlock*> read;
  try {
    for (uint32_t i = 0; i < n; ++i) {
      fc::CObject* o = ar.ReadObject(nullptr);
      auto* b = dynamic_cast<CBlock*>(o);
      if (!b) throw fc::CArchiveException(fc::CArchiveException::badClass);
      read.push_back(b);
    }
  } catch (...) {
    for (CBlock* b : read) b->Release();
    throw;
  }
  // The list holds the top-most first.
  for (auto it = read.rbegin(); it != read.rend(); ++it) AddMember(*it);
  m_ref = Norm(GetRect());
}

// ---- undo --------------------------------------------------------------------------------

int CLinkBlock::SaveUndoState(int kind, int noStackEntry) {
  CDocPage* page = GetPage();
  if (!page) return 0;
  int id = (kind == UNDO_BLOCK_MOVE || kind == UNDO_GROUP_RECT) ? 10008 : kind == UNDO_BLOCK_EDIT ? 10007
         : kind == UNDO_GROUP_MEMBERS ? 10032 : kind == UNDO_BLOCK_NAME ? 10056 : 0;
  if (!id) return 0;
  if (!noStackEntry) page->GetUndoStack().AppendObject(LoadResString(id).c_str(), this);
  if (kind == UNDO_BLOCK_MOVE || kind == UNDO_BLOCK_EDIT || kind == UNDO_BLOCK_NAME)
    return CBlock::SaveUndoState(kind, 1);
  std::vector<uint8_t> d;
  std::vector<CBlock*> taken;
  auto put = [&](uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) d.push_back(uint8_t(v >> (8 * k)));
  };
  if (kind == UNDO_GROUP_RECT) {
    GdiRectL r = GetRect();
    for (int32_t v : {r.left, r.top, r.right, r.bottom}) put(uint32_t(v), 4);
  } else {
    // The members, then the free blocks the script has from this group's
    // take-outs (each was a member in an earlier record).
    std::vector<CBlock*> given;
    for (const auto* records : {&UndoRecords(), &RedoRecords()})
      for (const UNDORECORD* r : *records)
        for (; r; r = r->link)
          if (r->kind == UNDO_GROUP_MEMBERS)
            for (CBlock* b : ReadMembers(r).members)
              if (b->m_takenOutOf == this && b->HeldByScript() && !Holds(given, b)) given.push_back(b);
    put(m_members.size(), 4);
    for (auto it = m_members.rbegin(); it != m_members.rend(); ++it) {
      (*it)->AddRef();
      put(reinterpret_cast<uintptr_t>(*it), 8);
    }
    put(given.size(), 4);
    for (CBlock* b : given) {
      b->AddRef();
      put(reinterpret_cast<uintptr_t>(b), 8);
    }
    taken = std::move(given);
  }
  void* data = x_malloc(d.size());
  if (!data || !AddUndoRecord(kind, data, int(d.size()))) {
    if (kind == UNDO_GROUP_MEMBERS) {
      for (CBlock* b : m_members) b->Release();
      for (CBlock* b : taken) b->Release();
    }
    x_free(data);
    return 0;
  }
  std::memcpy(data, d.data(), d.size());
  return 1;
}

void CLinkBlock::FreeUndoRecord(UNDORECORD* record) {
  if (record && record->kind == UNDO_GROUP_MEMBERS) {
    const MembersRecord rec = ReadMembers(record);
    for (CBlock* b : rec.members) b->Release();
    for (CBlock* b : rec.given) b->Release();
  }
  CBlock::FreeUndoRecord(record);
}

void CLinkBlock::RestoreUndoState(UNDORECORD* record) {
  if (!record || !record->data) return;
  const auto* p = static_cast<const uint8_t*>(record->data);
  auto i32 = [&](int k) {
    return int32_t(uint32_t(p[4 * k]) | uint32_t(p[4 * k + 1]) << 8 | uint32_t(p[4 * k + 2]) << 16 |
                   uint32_t(p[4 * k + 3]) << 24);
  };
  switch (record->kind) {
    case UNDO_BLOCK_MOVE: {
      SaveReferenceRect();
      CBlock::RestoreUndoState(record);
      GdiRectL r = Norm(GetRect());
      FitMembers(r);
      SetRect(r.left, r.top, r.right, r.bottom);
      SaveReferenceRect();
      break;
    }
    case UNDO_GROUP_RECT:
      if (record->size >= 16) SetRect(i32(0), i32(1), i32(2), i32(3));
      break;
    case UNDO_GROUP_MEMBERS: {
      const MembersRecord rec = ReadMembers(record);
      for (CBlock* b : m_members) {
        // A redo of a take-out hands the block to the script again; other
        // members that leave go into the undo steps.
        if (!Holds(rec.members, b) && Holds(rec.given, b)) {
          HandToScript(this, b);
          continue;
        }
        b->LeaveForUndo();
        SetGroup(b, nullptr);
        b->Release();
      }
      m_members.clear();
      for (CBlock* b : rec.members) {
        b->ReturnTo(this);
        AddMember(b);
      }
      // The members' own steps put their rectangles back; the group's
      // follows whichever members it holds now.
      OutlineMembers();
      break;
    }
    default: CBlock::RestoreUndoState(record); break;
  }
}

// ---- group commands ------------------------------------------------------------------------

void CLinkBlock::RecalcRect(GdiDC* dc, CBlockList& list) {
  GdiRectL u{0, 0, 0, 0};
  std::deque<CBlock*> chosen;
  for (CBlock* b : list.Items())
    if (b->m_state & BLOCK_SELECTED) chosen.push_back(b);
  // Kept in their order: the list's front is its top-most block.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    CBlock* b = *it;
    list.Deselect(b, dc);
    list.DetachItem(b);
    AddMember(b);
    u = Unite(u, Norm(b->GetRect()));
  }
  SetRect(u.left, u.top, u.right, u.bottom);
  m_ref = u;
}

std::deque<CBlock*> CLinkBlock::Ungroup(GdiDC* dc, CBlockList& list) {
  list.Deselect(this, dc);
  std::deque<CBlock*> out;
  out.swap(m_members);
  for (CBlock* b : out) SetGroup(b, nullptr);
  return out;
}

int CLinkBlock::RemoveMember(CBlock* block) {
  block->SetDeleted(1);
  auto it = std::find(m_members.begin(), m_members.end(), block);
  if (it == m_members.end()) return 0;
  SaveUndoState(UNDO_GROUP_MEMBERS, 0);
  m_members.erase(std::find(m_members.begin(), m_members.end(), block));
  SetGroup(block, nullptr);
  block->LeaveForUndo();
  block->Release();
  OutlineOutward();
  SetModifiedFlag(1);
  return 1;
}

int GroupSelection(CBlockList& list, GdiDC* dc) {
  int selected = 0;
  for (CBlock* b : list.Items()) selected += (b->m_state & BLOCK_SELECTED) ? 1 : 0;
  if (selected < 2) return 0;
  // One step: the list that gives the blocks up is recorded first, the
  // group that takes them after, so that an undo empties the group before
  // the list takes them back and a redo lets the list give them up before
  // the group takes them again (each keeps what it held, both ways). The
  // new group takes the list's references of its members.
  CDocPage* page = list.GetPage();
  if (page) page->GetUndoStack().AppendStart(LoadResString(10032).c_str());
  list.SaveUndoState(UNDO_LIST_GROUP, 0);
  auto* g = new CLinkBlock();
  g->SetOwner(list.GetOwner());
  g->SaveUndoState(UNDO_GROUP_MEMBERS, 0);
  g->m_style.styleFlags |= 0x04;
  g->RecalcRect(dc, list);
  g->m_state |= BLOCK_INSERTED;
  list.InsertFront(g);
  list.Select(g, dc);
  if (page) page->GetUndoStack().AppendEnd();
  return 1;
}

int UngroupSelection(CBlockList& list, GdiDC* dc) {
  std::vector<CLinkBlock*> groups;
  for (CBlock* b : list.GetSelection())
    if (auto* g = dynamic_cast<CLinkBlock*>(b)) groups.push_back(g);
  if (groups.empty()) return 0;
  // One step: each group's members, then the list's order. The groups
  // give their members up and the list takes them, so the groups are
  // recorded first: an undo takes them out of the list before the groups
  // take them back, and a redo empties the groups before the list takes
  // them again.
  CDocPage* page = list.GetPage();
  if (page) page->GetUndoStack().AppendStart(LoadResString(10033).c_str());
  for (CLinkBlock* g : groups) g->SaveUndoState(UNDO_GROUP_MEMBERS, 0);
  list.SaveUndoState(UNDO_LIST_UNGROUP, 0);
  for (CLinkBlock* g : groups) {
    std::deque<CBlock*> members = g->Ungroup(dc, list);
    // In the group's place, the top-most member in front: each goes just
    // in front of the group, the top-most first.
    for (CBlock* b : members) {
      b->SetOwner(list.GetOwner());
      b->AddRef();
      list.InsertInFrontOf(g, b);
      list.Select(b, dc);
    }
    for (CBlock* b : members) b->Release();  // the group's references
    list.DetachItem(g);
    g->SetDeleted(1);
    g->Release();
  }
  if (page) page->GetUndoStack().AppendEnd();
  return 1;
}

// ---- the script object ----------------------------------------------------------------------

const char* const kGroupMemberTypes[7] = {"OBJ_TEXT", "OBJ_TABLE", "OBJ_RECT", "OBJ_ELLIPSE",
                                          "OBJ_LINE", "OBJ_LINK",  "OBJ_OLEITEM"};

namespace {

intptr_t Fail(ObjStatus* st, uint32_t code) {
  st->error = int32_t(code);
  return 0;
}

bool IsMemberType(const char* type) {
  for (const char* t : kGroupMemberTypes)
    if (std::strcmp(type, t) == 0) return true;
  return false;
}

intptr_t LinkGet(CLinkBlock* g, int id, Datum* args, ObjStatus* st) {
  int32_t err = 0;
  Datum* r = nullptr;
  switch (id) {
    case 1:
    case 2:
    case 3:
      return BlockCommonGet(g, id, args, st);
    case 20: {
      if (st->nargs != 0) return Fail(st, QL_E_NARGS);
      if (g->m_members.empty()) return 0;
      if ((r = SvMatrix(1, int(g->m_members.size()), &err))) {
        int k = 1;
        for (auto it = g->m_members.rbegin(); it != g->m_members.rend(); ++it) r[1].u.m.re[k++] = (*it)->GetHandle();
      }
      break;
    }
    // Gets 21 and 22 take members out, as a set would: the group's page
    // and its document are marked when one left, so that a save keeps it
    // and closing asks.
    case 21: {
      // An empty group gives nothing: no step, and the redo steps stay.
      if (!g->m_members.empty()) g->SaveUndoState(UNDO_GROUP_MEMBERS, 0);
      // Every member goes to the script, as get 22 hands the ones it names.
      std::deque<CBlock*> members;
      members.swap(g->m_members);
      for (CBlock* b : members) TakeOut(g, b);
      if (!members.empty() && g->GetOwner()) g->SetModifiedFlag(1);
      r = SvNumber(1, &err);
      break;
    }
    case 22: {
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      if (!SvIsReal(args[1])) return Fail(st, QL_E_ARGTYPE);
      // The step is recorded with the first member that leaves: a call
      // that takes none out records nothing and keeps the redo steps.
      bool recorded = false;
      for (int k = 1; k <= SvCount(args[1]); ++k) {
        auto* b = static_cast<CBlock*>(objreg_lookup(SvHandle(args[1], k)));
        if (!b) {
          g->OutlineOutward();
          return 0;
        }
        if (GroupOf(b) != g) continue;
        if (!recorded) {
          g->SaveUndoState(UNDO_GROUP_MEMBERS, 0);
          recorded = true;
        }
        if (g->GetOwner()) g->SetModifiedFlag(1);
        g->m_members.erase(std::find(g->m_members.begin(), g->m_members.end(), b));
        TakeOut(g, b);
      }
      g->OutlineOutward();
      r = SvNumber(1, &err);
      break;
    }
    default: return BlockCommonGet(g, id, args, st);
  }
  st->error = err;
  return reinterpret_cast<intptr_t>(r);
}

// Taking blocks in is one undo step of the group's page: the members before,
// and where a block leaves a layer or another group, that list's state.
struct OneUndoStep {
  CUndoStack* stack;
  explicit OneUndoStep(CDocPage* page) : stack(page ? &page->GetUndoStack() : nullptr) {
    if (stack) stack->AppendStart(LoadResString(10032).c_str());
  }
  ~OneUndoStep() {
    if (stack) stack->AppendEnd();
  }
  OneUndoStep(const OneUndoStep&) = delete;
  OneUndoStep& operator=(const OneUndoStep&) = delete;
};

intptr_t AddByHandle(CLinkBlock* g, const Datum& a) {
  // The blocks to take in, in order, up to the first one refused.
  std::vector<CBlock*> take;
  bool refused = false;
  for (int k = 1; k <= SvCount(a) && !refused; ++k) {
    const int h = SvHandle(a, k);
    char type[80] = {0};
    objreg_get_type_name(h, type, sizeof type);
    auto* b = static_cast<CBlock*>(objreg_lookup(h));
    // A deleted block belongs to the undo steps that can bring it back; the
    // group itself, or a group that holds it, would hold itself. A block of
    // a page leaves its layer or group through that page's undo steps,
    // which keep it for an undo: only a group of the same page takes it
    // (that undo then gives it back to where it was and takes it out of the
    // group in one step); a group elsewhere would hold it beside those
    // steps, and the two would free it twice.
    if (!IsMemberType(type) || !b || b->IsDeleted() || b == g) {
      refused = true;
    } else if (auto* bg = dynamic_cast<CLinkBlock*>(b); bg && bg->Contains(g)) {
      refused = true;
    } else if (g->Contains(b) || Holds(take, b)) {
      continue;
    } else if (b->GetPage() && b->GetPage() != g->GetPage()) {
      refused = true;
    } else {
      take.push_back(b);
    }
  }
  // A block that lies in a group taken in before it comes along with that
  // group (one named first leaves that group on its own).
  std::vector<CBlock*> own;
  for (size_t i = 0; i < take.size(); ++i) {
    bool inner = false;
    for (size_t j = 0; j < i; ++j)
      if (auto* og = dynamic_cast<CLinkBlock*>(take[j]); og && og->Contains(take[i])) inner = true;
    if (!inner) own.push_back(take[i]);
  }
  // Nothing taken in: no undo step, so that the redo steps stay.
  if (own.empty()) {
    if (refused) return 0;
    // Every block named is a member already: selected, and nothing a save
    // writes changed.
    g->SetSelected(1);
    SetStoredNothing();
    return 1;
  }
  const OneUndoStep step(g->GetPage());
  // The blocks leave their layers and groups first, each with that place's
  // undo, and the members are recorded after: an undo gives the group its
  // members back before the places take theirs, and a redo lets the places
  // give them up before the group takes them again.
  for (CBlock* b : own) {
    if (CLinkBlock* other = GroupOf(b)) {
      b->AddRef();
      other->RemoveMember(b);
      b->SetDeleted(0);
    } else if ((b->m_state & BLOCK_INSERTED) && b->GetOwner()) {
      b->AddRef();
      b->GetOwner()->RemoveBlock(b);
      b->SetDeleted(0);
    }
  }
  g->SaveUndoState(UNDO_GROUP_MEMBERS, 0);
  // An empty group's rectangle outlines nothing (a layer that took it
  // before it was filled put it in its corner): the outline of the blocks
  // taken in starts afresh.
  GdiRectL u = g->m_members.empty() ? GdiRectL{0, 0, 0, 0} : g->GetRect();
  for (CBlock* b : own) {
    GdiRectL r = b->GetRect();
    if (r.left == r.right && r.top == r.bottom) b->SetRect(300, -400, 400, -300);
    u = Unite(u, Norm(b->GetRect()));
    b->SetSelected(0);
    b->m_attributes = 6;
    g->AddMember(b);
  }
  g->SetRect(u.left, u.top, u.right, u.bottom);
  g->m_ref = Norm(u);
  g->SetSelected(1);
  // The groups around this one outline it again; a refused set runs no
  // outlining after it, though the blocks taken in before stay.
  if (CLinkBlock* around = GroupOf(g)) around->OutlineOutward();
  // Blocks taken in before one is refused stay members: a change to save.
  if (refused) {
    SetChangedBeforeRefusal();
    return 0;
  }
  return 1;
}

intptr_t LinkSet(CLinkBlock* g, int id, Datum* args, ObjStatus* st) {
  switch (id) {
    case 2:
    case 3: {
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      if (!SvIsReal(args[1]) || SvCount(args[1]) != 4) return Fail(st, QL_E_ARGTYPE);
      int v[4];
      for (int i = 0; i < 4; ++i) {
        double x = std::trunc(SvElem(args[1], i + 1) * 100);
        if (!(x >= -2147483648.0 && x <= 2147483647.0)) return 0;
        v[i] = int(x);
      }
      if (id == 2) {
        for (int x : v)
          if (x < -4200 || x > 4200) return 0;
        if (v[0] > v[2] || v[1] > v[3]) return 0;
      } else {
        v[2] += v[0];
        v[3] += v[1];
      }
      g->SaveUndoState(UNDO_BLOCK_MOVE, 0);
      g->SetRect(v[0], v[1], v[2], v[3]);
      g->FitMembers({v[0], v[1], v[2], v[3]});
      g->m_ref = Norm({v[0], v[1], v[2], v[3]});
      return 1;
    }
    case 20:
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      if (!SvIsReal(args[1])) return Fail(st, QL_E_ARGTYPE);
      return AddByHandle(g, args[1]);
    case 21: {
      if (st->nargs != 0) return Fail(st, QL_E_NARGS);
      GdiRectL u = g->UnionOfMembers(true);
      g->SetRect(u.left, u.top, u.right, u.bottom);
      g->m_ref = u;
      return 1;
    }
    default: return BlockCommonSet(g, id, args, st);
  }
}

}  // namespace

intptr_t ObjLinkCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* g = static_cast<CLinkBlock*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: return (new CLinkBlock())->GetHandle();
    case OBJ_MSG_DESTROY: return BlockScriptDestroy(g);
    case OBJ_MSG_GET: return LinkGet(g, method, args, st);
    case OBJ_MSG_SET:
      return OutlineAfterSet(g, MarkedSet(g->GetOwner() ? g->GetPage() : nullptr, st,
                                           [&] { return LinkSet(g, method, args, st); }),
                             st);
    case OBJ_MSG_NAME_CHANGED: return BlockScriptNameChanged(g);
    default: return 0;
  }
}
