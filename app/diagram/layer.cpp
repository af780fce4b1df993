// The diagram layer's core: page, rectangle, plain block list, axes with
// labels and titles, layout and the graphics context of the data window
// (drawing, storage, links, script and undo in the other layer_*.cpp files).
#include "layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "duv2a/duv2a.h"
#include "axis_list.h"
#include "data_cursor.h"
#include "dataset.h"
#include "zd_doc/zd_doc.h"
#include "layer_list.h"
#include "layer_undo.h"
#include "model/block.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"
#include "diagram/axes.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "diagram/axis_labels.h"
#include "diagram/axis_titles.h"
#include "fc/fc_tagged.h"
#include "model/item_list.h"
#include "obj/objreg.h"
#include "model/scale.h"
#include "model/shell_services.h"
#include "blocks/group_block.h"
#include "model/frame_draw.h"

CLayer::CLayer() : m_list(new CBlockList()), m_part(new CLayerPart()), m_dataSets(new diagram::CDataSetList()) {
  m_dataSets->SetOwner(this);
  m_handle = objreg_create_handle(OBJ_LAYER, this, nullptr);
  m_part->m_handle = m_handle;
  m_part->m_state = 0;
  m_part->m_style.styleFlags &= ~uint32_t(2 | 4);
  m_list->SetOwner(this);
  for (int i = 0; i < 3; ++i) {
    m_data[i] = new CAxisData();
    m_data[i]->owner = this;
    m_data[i]->axisIndex = int16_t(i + 1);
    m_data[i]->range.minimum = m_data[i]->range.tickMinimum = 0;
    m_data[i]->range.maximum = m_data[i]->range.tickMaximum = 10;
    m_data[i]->range.step = 1;
    m_data[i]->range.precision = 0;
    m_data[i]->CalcTicks();
    m_config[i] = std::make_unique<CAxisConfig>();
  }
  CreateAxisBlocks();
}

CLayer::CLayer(const CLayer& o)
    : xAxisPos(o.xAxisPos), yAxisPos(o.yAxisPos), kind(o.kind), polarInnerOffset(o.polarInnerOffset), clipSides(o.clipSides),
      zAxisPos(o.zAxisPos), view(o.view), box(o.box), waterfallFlags(o.waterfallFlags),
      waterfallWidth(o.waterfallWidth), waterfallHeight(o.waterfallHeight), polar(o.polar),
      m_rect(o.m_rect), m_list(new CBlockList()), m_part(new CLayerPart()),
      m_dataSets(new diagram::CDataSetList()) {
  layoutOrigin = {m_rect.left, m_rect.top};
  m_dataSets->SetOwner(this);
  m_handle = objreg_create_handle(OBJ_LAYER, this, nullptr);
  m_part->CopyFrom(*o.m_part);
  m_part->m_handle = m_handle;
  m_list->SetOwner(this);
  for (int i = 0; i < 3; ++i) {
    m_data[i] = new CAxisData(*o.m_data[i]);
    m_data[i]->owner = this;
    m_data[i]->axisIndex = int16_t(i + 1);
    m_config[i] = std::make_unique<CAxisConfig>(*o.m_config[i]);
  }
  CreateAxisBlocks();
  CAxisList& from = *o.m_axes;
  CTextBlock* mine[3] = {m_axes->GetXTitle(), m_axes->GetYTitle(), m_axes->GetZTitle()};
  const CTextBlock* theirs[3] = {from.GetXTitle(), from.GetYTitle(), from.GetZTitle()};
  for (int i = 0; i < 3; ++i) {
    if (!mine[i] || !theirs[i]) continue;
    mine[i]->CopyFrom(*theirs[i]);
    mine[i]->SetText(theirs[i]->GetText());
    mine[i]->m_attributes = 0x100;
  }
}

void CLayer::CreateAxisBlocks() {
  m_axes = std::make_unique<CAxisList>();
  m_axes->SetOwner(this);
  CBlock* blocks[6] = {new CXAxis(this), new CXLabel(this), new CXTitle(this),
                       new CYAxis(this), new CYLabel(this), new CYTitle(this)};
  // InsertFront: the last one goes in first, so that the x axis is the head.
  for (int i = 5; i >= 0; --i) {
    CBlock* b = blocks[i];
    b->SetSelected(0);
    b->m_attributes = 0x100;
    if (dynamic_cast<CTextBlock*>(b)) b->DropHandle();
    m_axes->InsertFront(b);
  }
  auto* z = new CZTitle(this);
  z->SetSelected(0);
  z->m_attributes = 0x100;
  z->DropHandle();
  m_axes->SetZTitle(z);
}

CXAxis* CLayer::GetXAxis() const { return m_axes->GetXAxis(); }
CYAxis* CLayer::GetYAxis() const { return m_axes->GetYAxis(); }

CBlock& CLayer::BlockPart() {
  m_part->m_rect = {m_rect.left, m_rect.top, m_rect.right, m_rect.bottom};
  return *m_part;
}

std::string CLayer::GetName() const { return m_part->GetName(); }
void CLayer::SetName(const char* name) { m_part->SetName(name); }

void CLayer::SetAxisData(int axis, CAxisData* data) {
  data->AddRef();
  m_data[axis]->Release();
  m_data[axis] = data;
}

CLayer::~CLayer() {
  ForgetDataCursor(this);
  // Undo steps of the page name this layer's list and blocks: they go
  // first, while everything they hold is alive.
  if (m_page) m_page->GetUndoStack().Clear();
  m_dataSets.reset();
  m_list.reset();
  m_axes.reset();
  m_part->m_handle = 0;  // the layer's own handle, destroyed below
  m_part.reset();
  m_undo.reset();
  for (int i = 0; i < 3; ++i) {
    CAxisData* d = m_data[i];
    if ((i == 0 && xLinkLayer) || (i == 1 && yLinkLayer)) --d->shareCount;
    if (d->owner == this) d->owner = nullptr;
    d->Release();
  }
  if (m_gc) G_Destroy(m_gc);
  if (m_handle) objreg_destroy_handle(m_handle);
}

void CLayer::SetPage(CDocPage* page) {
  m_page = page;
  m_list->SetOwner(this);
  m_axes->SetOwner(this);
  m_dataSets->SetOwner(this);
  if (page && page->GetDocument()) m_dataSets->MoveDataToStorage(page->GetDocument());
}

void CLayer::AddBlock(CBlock* block) { m_list->InsertFront(block); }

int CLayer::RemoveBlock(CBlock* block) {
  // A block inside a group leaves its group.
  if (CLinkBlock* g = GroupOf(block)) return g->RemoveMember(block);
  return m_list->RemoveItem(block);
}

const std::deque<CBlock*>& CLayer::Blocks() const { return m_list->Items(); }

void CLayer::ReleaseGraphics() {
  if (m_gc) G_Destroy(m_gc);
  m_gc = 0;
  m_gcDevice = nullptr;
}

int CLayer::GetGroupHandle(const CBlock* block) const {
  // The group whose member list holds the block (the innermost, where
  // groups nest); a block of the layer's own list lies in none.
  const CLinkBlock* g = block ? GroupOf(block) : nullptr;
  return g ? g->GetHandle() : 0;
}

void CLayer::SelectOnPage(GdiDC* dc) {
  if (m_layerList) m_layerList->Select(this, dc);
}

bool CLayer::SelectOnlyOnPage(GdiDC* dc) {
  if (!m_layerList) return false;
  m_layerList->DeselectAll(dc);
  m_layerList->Select(this, dc);
  return true;
}

std::vector<CBlock*> CLayer::BlocksMovingAlong() {
  return m_layerList ? m_layerList->BlocksMovingAlong(this) : std::vector<CBlock*>{};
}

void CLayer::BeginTrackAlong(int handleKind, int x, int y, int flags) {
  if (m_layerList) m_layerList->BeginTrackAll(this, handleKind, x, y, flags);
}

int CLayer::XScaleType() const { return GetScaleType(m_data[0]->range.flags); }
int CLayer::YScaleType() const { return GetScaleType(m_data[1]->range.flags); }

HANDL CLayer::SetupGraphics(GdiDC* dc) {
  if (!m_page) return 0;
  if (!m_gc || m_gcDevice != dc) {
    if (m_gc) G_Destroy(m_gc);
    m_gc = G_Create(dc, 0, m_page->Width(), m_page->Height());
    m_gcDevice = dc;
    if (!m_gc) return 0;
  }
  const int xt = XScaleType(), yt = YScaleType();
  const AXISRANGE& x = m_data[0]->range;
  const AXISRANGE& y = m_data[1]->range;
  // Descending axes run their window from maximum to minimum.
  double x0 = ScaleTransform(xt, x.minimum), x1 = ScaleTransform(xt, x.maximum);
  double y0 = ScaleTransform(yt, y.minimum), y1 = ScaleTransform(yt, y.maximum);
  if (x.flags & 0x0008) std::swap(x0, x1);
  if (y.flags & 0x0008) std::swap(y0, y1);
  G_SetWindow(m_gc, x0, x1, y0, y1);
  const double h = m_page->Height();
  G_SetViewport(m_gc, m_rect.left / 100.0, m_rect.right / 100.0, (m_rect.top + h) / 100.0,
                (m_rect.bottom + h) / 100.0);
  if (kind == 3) SetupPolarWindow(m_gc, h);
  G_SetTransformation(m_gc, 1);
  return m_gc;
}

void CLayer::Draw(GdiDC* dc) { Draw(dc, 1); }

int CLayer::Draw(GdiDC* dc, int status) {
  HANDL gc = SetupGraphics(dc);
  if (!gc) return status;
  if (dc->Kind() == GdiKind::Printer) G_SetPrinting(gc, 1);
  // Frame and background by the block style (a new layer has neither).
  if (m_part->m_style.styleFlags & (2 | 4))
    DrawFrameRect(dc, gc, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, m_part->m_style);
  if (kind == 1 || kind == 2) {
    status = Draw2D(dc, gc, status);
  } else if (kind == 3) {
    status = DrawPolar(dc, gc, status);
  } else {
    // The coordinate box draws the axes and titles of 3D diagrams.
    status = DrawBox3D(dc, gc, status);
  }
  m_list->Draw(dc, gc);
  return status;
}

int CLayer::Draw2D(GdiDC* dc, HANDL gc, int status) {
  if (kind == 2) return DrawWaterfall(dc, gc, status);
  const int flags = GetPlotFlags();
  CZdxDoc* doc = m_page ? m_page->GetDocument() : nullptr;
  stg::Storage* root = doc ? doc->GetRootStorage() : nullptr;
  auto pass = [&](int passFlags) {
    SetDataClip(gc);
    for (diagram::CDataSet* ds : m_dataSets->Items()) {
      if (ds->flags & diagram::DS_HIDDEN) continue;
      G_SetTransformation(gc, 1);
      if (status) status = ds->Draw(gc, passFlags, root);
    }
    ResetDataClip(gc);
  };
  pass(flags | 1);
  DrawGrid2D(dc, gc);
  m_axes->Draw(dc, gc);
  pass(flags);
  if (dc->Kind() == GdiKind::Printer || G_IsMetaFile(gc)) return status;
  if (dc->Kind() != GdiKind::Image && dc->Kind() != GdiKind::Widget && dc->Kind() != GdiKind::Record) return status;
  SetDataClip(gc);
  const GdiRectL e = GetHandleExtent(dc);
  const GdiRect r{int(e.left), int(e.top), int(e.right), int(e.bottom)};
  const diagram::CDataSet* current = m_dataSets->GetSelected();
  for (diagram::CDataSet* ds : m_dataSets->Items()) {
    if ((ds->flags & diagram::DS_HIDDEN) || !(ds->flags & diagram::DS_SELECTED)) continue;
    G_SetTransformation(gc, 1);
    ds->DrawHandles(dc, gc, r, ds == current ? flags | 0x40 : flags);
  }
  ResetDataClip(gc);
  return status;
}

GdiRectL CLayer::RecalcLayout() {
  // The context kept from the last draw still maps the rectangle and ranges
  // of that draw; after a resize by the handles or a move the layout has to
  // measure with the current ones.
  if (m_gc && m_gcDevice) SetupGraphics(m_gcDevice);
  GdiRectL r{m_rect.left, m_rect.top, m_rect.right, m_rect.bottom};
  auto unite = [&](const GdiRectL& a) {
    if (a.left == a.right && a.top == a.bottom) return;
    r = {std::min(r.left, a.left), std::min(r.top, a.top), std::max(r.right, a.right), std::max(r.bottom, a.bottom)};
  };
  // In the layer's order: x axis, x labels, x title, y axis, y labels, y title.
  const GdiRectL lr{m_rect.left, m_rect.top, m_rect.right, m_rect.bottom};
  const GdiRectL none{0, 0, 0, 0};
  GdiRectL axis = none, labels = none;
  if (CXAxis* x = GetXAxis()) unite(axis = x->CalcBoundingRect(lr));
  if (CXLabel* l = m_axes->GetXLabel()) unite(labels = l->CalcBoundingRect(axis));
  if (CXTitle* t = m_axes->GetXTitle()) unite(t->CalcBoundingRect(labels));
  axis = labels = none;
  if (CYAxis* y = GetYAxis()) unite(axis = y->CalcBoundingRect(lr));
  if (CYLabel* l = m_axes->GetYLabel()) unite(labels = l->CalcBoundingRect(axis));
  if (CYTitle* t = m_axes->GetYTitle()) unite(t->CalcBoundingRect(labels));
  // Slices behind a waterfall and the labels and titles of a 3D box lie
  // outside the rectangle too.
  m_drawnExtent = DrawnExtent();
  unite(m_drawnExtent);
  // The blocks follow a move of the layer since the last layout.
  if (m_page && (m_rect.left != layoutOrigin.x || m_rect.top != layoutOrigin.y))
    unite(m_list->OffsetItems(m_rect.left - layoutOrigin.x, m_rect.top - layoutOrigin.y));
  layoutOrigin = {m_rect.left, m_rect.top};
  unite(m_list->GetBoundingRect());
  return r;
}

GdiRectL CLayer::GetArea() const {
  GdiRectL r{m_rect.left, m_rect.top, m_rect.right, m_rect.bottom};
  if (kind != 1 && kind != 3) {
    const GdiRectL& a = m_drawnExtent;
    if (a.left != a.right || a.top != a.bottom)
      r = {std::min(r.left, a.left), std::min(r.top, a.top), std::max(r.right, a.right), std::max(r.bottom, a.bottom)};
  }
  for (CBlock* b : m_axes->Items()) {
    GdiRectL a = b->GetRect();
    if (a.left == a.right && a.top == a.bottom) continue;
    r = {std::min(r.left, a.left), std::min(r.top, a.top), std::max(r.right, a.right), std::max(r.bottom, a.bottom)};
  }
  return r;
}

int CLayer::GetCharFormat(CHARFORMAT* cf) {
  for (auto& c : m_config) FontToCharFormat(*c, cf);
  return m_axes->GetCharFormat(cf);
}

GdiRectL CLayer::SetCharFormat(const CHARFORMAT& cf) {
  GdiRectL before = GetArea();
  for (auto& c : m_config) CharFormatToFont(cf, c.get());
  m_axes->SetCharFormat(cf);
  GdiRectL after = RecalcLayout();
  return {std::min(before.left, after.left), std::min(before.top, after.top), std::max(before.right, after.right),
          std::max(before.bottom, after.bottom)};
}

void CLayer::AutoScaleAxes() {
  bool any = false;
  for (CAxisData* d : m_data) any |= (d->range.flags & 0x1000) != 0;
  if (!any) return;
  // The range of one axis over every layer of the page that shares its
  // data (without a page: this layer's datasets only).
  auto range = [&](int i, double* lo, double* hi) {
    CLayerList* list = m_page ? (m_layerList ? m_layerList : m_page->GetLayerList()) : nullptr;
    if (list && i < 2) return i == 0 ? list->CalcXDataRange(this, *lo, *hi) : list->CalcYDataRange(this, *lo, *hi);
    std::vector<CLayer*> layers;
    if (list)
      for (CLayer* l : list->Layers())
        if (l->m_data[i] == m_data[i]) layers.push_back(l);
    if (std::find(layers.begin(), layers.end(), this) == layers.end()) layers.push_back(this);
    int found = 0;
    *lo = HUGE_VAL;
    *hi = -HUGE_VAL;
    for (CLayer* l : layers) {
      double a = 0, b = 0;
      diagram::CDataSetList& d = *l->m_dataSets;
      if (!(i == 0 ? d.GetXRange(&a, &b) : i == 1 ? d.GetYRange(&a, &b) : d.GetZRange(&a, &b))) continue;
      *lo = std::min(*lo, a);
      *hi = std::max(*hi, b);
      found = 1;
    }
    return found;
  };
  CUndoStack* stack = m_page ? &m_page->GetUndoStack() : nullptr;
  if (stack) stack->AppendStart(LoadResString(10044).c_str());
  for (int i = 0; i < 3; ++i) {
    if (!(m_data[i]->range.flags & 0x1000)) continue;
    double lo, hi;
    // An axis no dataset gives a range for stays as it is.
    if (!range(i, &lo, &hi)) continue;
    if (stack) m_data[i]->SaveUndoState(4, 0);
    m_data[i]->range.minimum = lo;
    m_data[i]->range.maximum = hi;
    m_data[i]->AutoScale();
  }
  if (stack) {
    stack->AppendEnd();
    RecalcLayout();
  }
}
