// The axis list of a layer.
#include "axis_list.h"

#include "diagram/axes.h"
#include "model/axis_config.h"
#include "diagram/axis_labels.h"
#include "diagram/axis_titles.h"

namespace {

// Finds, draws, hits and stores the blocks of a layer's axes, telling them apart by their dynamic
// type. Drawing runs from the tail and hit testing from the head, so where blocks overlap the one
// painted last is hit first. The z title is held outside the items with a reference of its own, so
// ownership, release and storage each handle it separately.
template <class T>
T* FromHead(const std::deque<CBlock*>& items) {
  for (CBlock* b : items)
    if (auto* t = dynamic_cast<T*>(b)) return t;
  return nullptr;
}

// Gives the match nearest the tail, or null when no item has the type.
template <class T>
T* FromTail(const std::deque<CBlock*>& items) {
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (auto* t = dynamic_cast<T*>(*it)) return t;
  return nullptr;
}

bool IsTitle(const CBlock* b) {
  return dynamic_cast<const CXTitle*>(b) || dynamic_cast<const CYTitle*>(b) || dynamic_cast<const CZTitle*>(b);
}

}  // namespace

CAxisList::~CAxisList() {
  if (m_zTitle) m_zTitle->Release();
}

CXAxis* CAxisList::GetXAxis() const { return FromHead<CXAxis>(Items()); }
CXLabel* CAxisList::GetXLabel() const { return FromHead<CXLabel>(Items()); }
CXTitle* CAxisList::GetXTitle() const { return FromHead<CXTitle>(Items()); }
CYAxis* CAxisList::GetYAxis() const { return FromTail<CYAxis>(Items()); }
CYLabel* CAxisList::GetYLabel() const { return FromTail<CYLabel>(Items()); }
CYTitle* CAxisList::GetYTitle() const { return FromTail<CYTitle>(Items()); }

void CAxisList::SetZTitle(CZTitle* title) {
  if (m_zTitle) m_zTitle->Release();
  m_zTitle = title;
  // A title set before the list has an owner gets it later through SetOwner.
  if (m_zTitle) m_zTitle->SetOwner(GetOwner());
}

void CAxisList::SetOwner(COwnerLayer* layer) {
  CItemList::SetOwner(layer);
  if (m_zTitle) m_zTitle->SetOwner(layer);
}

int CAxisList::DrawItems(GdiDC* dc, HANDL gc) {
  for (auto it = Items().rbegin(); it != Items().rend(); ++it) (*it)->Draw(dc, gc);
  return 1;
}

CBlock* CAxisList::HitItems(GdiDC* dc, GdiPoint pt) {
  for (CBlock* b : Items()) {
    // A miss leaves the selection and the tracking state untouched; they are cleared only once a
    // block is hit.
    if (!b->PtInBlock(pt)) continue;
    DeselectAll(dc);
    m_tracking = 0;
    m_dragMode = 0;
    return b;
  }
  return nullptr;
}

CBlock* CAxisList::HitSelect(GdiDC* dc, GdiPoint pt) {
  if (Items().empty()) return nullptr;
  CBlock* b = HitItems(dc, pt);
  if (b) Select(b, nullptr);
  return b;
}

int CAxisList::GetCharFormat(CHARFORMAT* cf) const {
  for (CBlock* b : Items())
    if (IsTitle(b)) b->GetCharFormat(cf);
  return 1;
}

GdiRectL CAxisList::SetCharFormat(const CHARFORMAT& cf) {
  for (CBlock* b : Items())
    if (IsTitle(b)) b->SetCharFormat(&cf);
  return {0, 0, 0, 0};
}

int CAxisList::GetAlignment() const {
  int a = 0;
  for (CBlock* b : Items())
    if (IsTitle(b)) a |= b->GetAlignment();
  return a;
}

GdiRectL CAxisList::SetHorzAlignment(int bits) {
  for (CBlock* b : Items())
    if (IsTitle(b)) b->SetAlignment(bits);
  return {0, 0, 0, 0};
}

void CAxisList::NewSerialize(fc::CArchive& ar) {
  CBlockList::NewSerialize(ar);
  if (ar.IsStoring()) {
    if (m_zTitle) {
      m_zTitle->NewSerialize(ar);
    } else {
      // Loading reads a z title unconditionally, so an empty one is written to keep the records in
      // step.
      CZTitle empty;
      empty.DropHandle();
      empty.NewSerialize(ar);
    }
    return;
  }
  auto* z = new CZTitle();
  try {
    z->NewSerialize(ar);
  } catch (...) {
    // A failed read frees the new title, and the list keeps the one it had.
    z->Release();
    throw;
  }
  SetZTitle(z);
  // Axis blocks never carry script handles after a load.
  m_zTitle->DropHandle();
  for (CBlock* b : Items()) b->DropHandle();
}
