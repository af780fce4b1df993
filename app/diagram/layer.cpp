// Stand-in of the diagram layer: page, rectangle, plain block list, extents
// and the graphics context of the data window.
#include "layer.h"

#include <algorithm>

#include "duv2a/duv2a.h"
#include "axis_list.h"
#include "layer_list.h"
#include "model/block.h"
#include "model/doc_page.h"
#include "model/axes.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/item_list.h"
#include "obj/objreg.h"
#include "scale.h"
#include "../shell/shell_services.h"
#include "../blocks/group_block.h"

CLayer::CLayer() : m_list(new CBlockList()) {
  m_handle = objreg_create_handle(OBJ_LAYER, this, nullptr);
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
  m_axes = std::make_unique<CAxisList>();
  m_axes->SetOwner(this);
  m_axes->InsertFront(new CYAxis(this));
  m_axes->InsertFront(new CXAxis(this));
}

CXAxis* CLayer::GetXAxis() const { return m_axes->FindXAxis(); }
CYAxis* CLayer::GetYAxis() const { return m_axes->FindYAxis(); }

void CLayer::SetAxisData(int axis, CAxisData* data) {
  data->AddRef();
  m_data[axis]->Release();
  m_data[axis] = data;
}

CLayer::~CLayer() {
  // Undo steps of the page name this layer's list and blocks: they go
  // first, while everything they hold is alive.
  if (m_page) m_page->GetUndoStack().Clear();
  m_list.reset();
  m_axes.reset();
  for (CAxisData* d : m_data) {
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

int CLayer::GetGroupHandle(const CBlock*) const { return 0; }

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
  G_SetTransformation(m_gc, 1);
  return m_gc;
}

void CLayer::Draw(GdiDC* dc) {
  HANDL gc = SetupGraphics(dc);
  if (!gc) return;
  m_axes->Draw(dc, gc);
  m_list->Draw(dc, gc);
}

GdiRectL CLayer::RecalcLayout() {
  GdiRectL r{m_rect.left, m_rect.top, m_rect.right, m_rect.bottom};
  auto unite = [&](const GdiRectL& a) {
    if (a.left == a.right && a.top == a.bottom) return;
    r = {std::min(r.left, a.left), std::min(r.top, a.top), std::max(r.right, a.right), std::max(r.bottom, a.bottom)};
  };
  // In the layer's order: x axis, x labels, x title, y axis, y labels, y title.
  const GdiRectL lr{m_rect.left, m_rect.top, m_rect.right, m_rect.bottom};
  if (CXAxis* x = GetXAxis()) unite(x->CalcBoundingRect(lr));
  if (CYAxis* y = GetYAxis()) unite(y->CalcBoundingRect(lr));
  unite(m_list->GetBoundingRect());
  return r;
}

void CLayer::AutoScaleAxes() {
  CUndoStack* stack = m_page ? &m_page->GetUndoStack() : nullptr;
  const bool group = stack && stack->Nesting() == 0;
  if (group) stack->AppendStart(LoadResString(10044).c_str());
  for (int i = 0; i < 2; ++i) {
    if (!(m_data[i]->range.flags & 0x1000)) continue;
    m_data[i]->SaveUndoState(4, 0);
    m_data[i]->AutoScale();
  }
  if (group) stack->AppendEnd();
}
