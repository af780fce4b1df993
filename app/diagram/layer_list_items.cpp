// The layer list's operations as an item list of the page: hits on the
// selected layers, the joint track of the selected layers' blocks, the
// clipboard and drag entry points handed to the current layer's block list,
// the pictures of all layers, the page and the rubber-band line.
#include <algorithm>
#include <memory>

#include "blocks/line_block.h"
#include "dataset.h"
#include "layer.h"
#include "layer_list.h"
#include "layer_page_store.h"
#include "layer_tools.h"
#include "diagram/clipboard.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "duv2a/duv2a.h"
#include "model/axis_data.h"
#include "model/scale.h"

// Connects the page's generic item interface to the layers. To the page a layer stands as its
// block part, so a hit on a dataset or on the layer itself is reported as that part, and
// LayerOfPart turns it back into a layer when an item is selected or deselected. Mouse, key and
// timer events pass through Tools(), which makes the tool object on first use and keeps it until
// DropTools. The overloads taking a GdiPoint only adapt their arguments to the x, y forms.
void CLayerList::CreateBandLine() {
  // The isoline-label tool draws it; scripts never see it.
  bandLine = new CLineBlock();
  bandLine->DropHandle();
  bandLine->m_rect = {0, 0, 0, 0};
  bandLine->SetSelected(0);
}

void CLayerList::DestroyBandLine() {
  // The pointer is cleared after the release, so a second call does nothing.
  if (bandLine) bandLine->Release();
  bandLine = nullptr;
}

namespace {
// The pick size around the point, in page units (0.1 mm).
constexpr int kHitPick = 20;
}  // namespace

CLayer::Hit CLayerList::HitItem(CZdxView*, GdiDC* dc, int flags, int x, int y) {
  GdiPoint p{x, y};
  // Without a dc the point is taken as already being in page units.
  if (dc) dc->DPtoLP(&p, 1);
  for (CLayer* l : m_selected) {
    CLayer::Hit h = l->HitObject(dc, p, flags, kHitPick);
    // The first selected layer that reports anything wins; later ones are not asked.
    if (h.block || h.dataSet || h.layer) return h;
  }
  return {};
}

namespace {
// A layer whose drawing objects are protected (0x10) takes no part in a
// joint move of blocks: the mouse never moves its blocks, so the release
// must not either.
bool BlocksProtected(const CLayer* l) { return (GetLayerAttributes(*l) & 0x10) != 0; }
}  // namespace

std::vector<CBlock*> CLayerList::BlocksMovingAlong(CLayer* except) const {
  std::vector<CBlock*> moving;
  for (CLayer* l : m_selected) {
    if (l == except || BlocksProtected(l)) continue;
    for (CBlock* b : l->GetBlockList().GetSelection()) moving.push_back(b);
  }
  return moving;
}

void CLayerList::BeginTrackAll(CLayer* except, int handle, int x, int y, int mode) {
  for (CLayer* l : m_selected) {
    // A protected layer is skipped here unless it is `except`, which still gets its tracking state
    // and drag origin below.
    if (l != except && BlocksProtected(l)) continue;
    CBlockList& bl = l->GetBlockList();
    bl.m_tracking = 1;
    bl.m_dragMode = 2;
    bl.SetDragOrigin(x, y);
    // `except` keeps its own handle kind and track flags, and its PrepareTrack is not run from
    // here.
    if (l == except) continue;
    bl.m_handleKind = handle;
    bl.m_trackFlags = uint16_t(mode);
    bl.PrepareTrack();
  }
}

int CLayerList::HasCurrentBlock() const {
  CLayer* cur = GetCurrent();
  return cur && cur->GetBlockList().HasCurrent() ? 1 : 0;
}

int CLayerList::Paste(CZdxDoc* doc, CZdxView* view, GdiDC* dc) {
  if (!GetCurrent()) {
    if (m_layers.empty()) return 0;
    // Pasting needs a target, so the front layer is selected first. Select must leave it current,
    // because GetCurrent() is dereferenced right after.
    Select(m_layers.front(), dc);
  }
  return PasteFromClipboard(GetCurrent()->GetBlockList(), doc, view, dc);
}

int CLayerList::CopyToClipboard() {
  CLayer* cur = GetCurrent();
  // The leading :: is needed: inside the class the plain name finds this member, which takes no
  // arguments.
  return cur ? ::CopyToClipboard(cur->GetBlockList()) : 0;
}

std::vector<uint8_t> CLayerList::DragData() {
  CLayer* cur = GetCurrent();
  if (!cur || !cur->GetBlockList().HasCurrent()) return {};
  return CopySelectionData(cur->GetBlockList());
}

void CLayerList::ReleasePictures() {
  // Runs from the back of m_layers, which is the top of the z-order.
  for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) (*it)->ReleasePictures();
}

void CLayerList::ReloadPictures() {
  for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) (*it)->ReloadPictures();
}

void CLayerList::SetPage(CDocPage* page) {
  m_page = page;
  for (CLayer* l : m_layers) l->SetPage(page);
}

void CLayer::ReleasePictures() { m_list->ReleaseCache(); }

void CLayer::ReloadPictures() { m_list->LoadCache(); }

void CLayer::SetDeleted(int flag) {
  for (diagram::CDataSet* ds : m_dataSets->Items()) ds->SetDeleted(flag);
  for (CBlock* b : m_list->Items()) b->SetDeleted(flag);
  BlockPart().SetDeleted(flag);
}

HANDL CLayer::CreateGraphicsContext(GdiDC* dc, int metafile) {
  if (!m_page || !dc) return 0;
  const int xt = XScaleType(), yt = YScaleType();
  const AXISRANGE& x = m_data[0]->range;
  const AXISRANGE& y = m_data[1]->range;
  double x0 = ScaleTransform(xt, x.minimum), x1 = ScaleTransform(xt, x.maximum);
  double y0 = ScaleTransform(yt, y.minimum), y1 = ScaleTransform(yt, y.maximum);
  // Swapped after the transform: a range of 0 to 10 on a scale that leaves values unchanged gives
  // x0 = 10 and x1 = 0.
  if (x.flags & 0x0008) std::swap(x0, x1);
  if (y.flags & 0x0008) std::swap(y0, y1);
  double w = m_page->Width(), h = m_page->Height();
  if (dc->Kind() == GdiKind::Printer) {
    // The printable area of the paper in logical units.
    GdiPoint p{dc->DeviceWidth(), -dc->DeviceHeight()};
    // Where logical y points up, a positive device y maps to a negative one; the negated height
    // makes h come out positive.
    dc->DPtoLP(&p, 1);
    w = p.x;
    h = p.y;
    metafile = 0;
  }
  HANDL gc = G_Create(dc, metafile, w, h);
  if (!gc) return 0;
  // Kind 3 sets its own window from gc and h; the ends computed above go unused.
  if (kind == 3) {
    SetupPolarWindow(gc, h);
  } else {
    G_SetWindow(gc, x0, x1, y0, y1);
    // Adding h shifts the y origin by the page height, and 0.01 turns 0.1 mm into cm: with h =
    // 2970, a rectangle edge at -500 lands at 24.7.
    G_SetViewport(gc, m_rect.left * 0.01, m_rect.right * 0.01, (h + m_rect.top) * 0.01, (h + m_rect.bottom) * 0.01);
  }
  G_SetTransformation(gc, 1);
  return gc;
}

CBlock* CLayerList::HitItem(GdiDC* dc, GdiPoint logical) {
  for (CLayer* l : m_selected) {
    CLayer::Hit h = l->HitObject(dc, logical, 0, kHitPick);
    // A drawing object is returned as itself. LayerOfPart does not match it, so passing it to
    // Select changes nothing.
    if (h.block) return h.block;
    if (h.dataSet || h.layer) return &l->BlockPart();
  }
  return nullptr;
}

CLayer* CLayerList::LayerOfPart(const CBlock* part) const {
  for (CLayer* l : m_layers)
    if (&l->BlockPart() == part) return l;
  return nullptr;
}

void CLayerList::Select(CBlock* item, GdiDC* dc) {
  // The cast picks the layer overload, as a bare nullptr would fit both pointer forms. Null is
  // passed on, while an item that is no layer's part is ignored.
  if (!item) return Select(static_cast<CLayer*>(nullptr), dc);
  if (CLayer* l = LayerOfPart(item)) Select(l, dc);
}

void CLayerList::Deselect(CBlock* item, GdiDC* dc) {
  if (CLayer* l = LayerOfPart(item)) Deselect(l, dc);
}

// ---- mouse, keys and timers: the diagram tools ---------------------------------------

CLayerTools& CLayerList::Tools() {
  if (!m_tools) m_tools = std::make_unique<CLayerTools>(this);
  return *m_tools;
}

// References obtained from Tools() end here; the next event starts with a new tool object.
void CLayerList::DropTools() { m_tools.reset(); }

int CLayerList::OnMouseDown(CZdxView* view, GdiDC* dc, int keys, int x, int y) {
  return Tools().OnLButtonDown(view, dc, keys, x, y);
}

int CLayerList::OnMouseMove(CZdxView* view, GdiDC* dc, int keys, int x, int y) {
  return Tools().OnMouseMove(view, dc, keys, x, y);
}

int CLayerList::OnMouseUp(CZdxView* view, GdiDC* dc, int keys, int x, int y) {
  return Tools().OnLButtonUp(view, dc, keys, x, y);
}

int CLayerList::OnDoubleClick(CZdxView* view, GdiDC* dc, int keys, int x, int y, int* changed) {
  return Tools().OnLButtonDblClk(view, dc, keys, x, y, changed);
}

int CLayerList::OnKeyDown(CZdxView* view, GdiDC* dc, int key, int repeat, int flags) {
  return Tools().OnKeyDown(view, dc, key, repeat, flags);
}

int CLayerList::OnKeyUp(CZdxView* view, GdiDC* dc, int key, int repeat, int flags) {
  return Tools().OnKeyUp(view, dc, key, repeat, flags);
}

int CLayerList::OnTimer(CZdxView* view, GdiDC* dc, int timerId, int keys, int fromTimer) {
  return Tools().OnTimer(view, dc, timerId, keys, fromTimer);
}

int CLayerList::SetTool(CZdxView* view, GdiDC* dc, int t) { return Tools().SetTool(view, dc, t); }

int CLayerList::CanShowToolTip(CZdxView* view, std::string& text) { return Tools().CanShowToolTip(view, text); }

int CLayerList::OnButtonDown(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt) {
  return OnMouseDown(view, dc, keys, pt.x, pt.y);
}

void CLayerList::OnMouseMove(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt) {
  OnMouseMove(view, dc, keys, pt.x, pt.y);
}

void CLayerList::OnButtonUp(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt) {
  OnMouseUp(view, dc, keys, pt.x, pt.y);
}

int CLayerList::OnDoubleClick(CZdxView* view, GdiDC* dc, int keys, GdiPoint pt, int* result) {
  return OnDoubleClick(view, dc, keys, pt.x, pt.y, result);
}

// This form carries no repeat count, so 1 is passed, and `keys` goes in as the flags.
void CLayerList::OnKeyDown(CZdxView* view, GdiDC* dc, int key, int keys) { OnKeyDown(view, dc, key, 1, keys); }

// No key code arrives here, so the tools get key 0.
void CLayerList::OnKeyUp(CZdxView* view, GdiDC* dc, int keys) { OnKeyUp(view, dc, 0, 1, keys); }

// Goes to the tools, unlike BeginTrackAll, which prepares the layers' block lists directly.
void CLayerList::PrepareTrack() { Tools().PrepareTrack(); }
