// Stand-in of the diagram layer: page, rectangle, plain block list, extents
// and the graphics context of the data window.
#include "layer.h"

#include <algorithm>

#include "duv2a/duv2a.h"
#include "layer_list.h"
#include "model/block.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "obj/objreg.h"
#include "scale.h"

CLayer::CLayer() : m_list(new CBlockList()) {
  m_handle = objreg_create_handle(OBJ_LAYER, this, nullptr);
  m_list->SetOwner(this);
}

CLayer::~CLayer() {
  // Undo steps of the page name this layer's list and blocks: they go
  // first, while everything they hold is alive.
  if (m_page) m_page->GetUndoStack().Clear();
  m_list.reset();
  if (m_gc) G_Destroy(m_gc);
  if (m_handle) objreg_destroy_handle(m_handle);
}

void CLayer::SetPage(CDocPage* page) {
  m_page = page;
  m_list->SetOwner(this);
}

void CLayer::AddBlock(CBlock* block) { m_list->InsertFront(block); }

int CLayer::RemoveBlock(CBlock* block) { return m_list->RemoveItem(block); }

const std::deque<CBlock*>& CLayer::Blocks() const { return m_list->Items(); }

void CLayer::ReleaseGraphics() {
  if (m_gc) G_Destroy(m_gc);
  m_gc = 0;
  m_gcDevice = nullptr;
}

int CLayer::GetGroupHandle(const CBlock*) const { return 0; }

int CLayer::XScaleType() const { return GetScaleType(xFlags); }
int CLayer::YScaleType() const { return GetScaleType(yFlags); }

HANDL CLayer::SetupGraphics(GdiDC* dc) {
  if (!m_page) return 0;
  if (!m_gc || m_gcDevice != dc) {
    if (m_gc) G_Destroy(m_gc);
    m_gc = G_Create(dc, 0, m_page->Width(), m_page->Height());
    m_gcDevice = dc;
    if (!m_gc) return 0;
  }
  const int xt = XScaleType(), yt = YScaleType();
  G_SetWindow(m_gc, ScaleTransform(xt, xMin), ScaleTransform(xt, xMax), ScaleTransform(yt, yMin),
              ScaleTransform(yt, yMax));
  const double h = m_page->Height();
  G_SetViewport(m_gc, m_rect.left / 100.0, m_rect.right / 100.0, (m_rect.top + h) / 100.0,
                (m_rect.bottom + h) / 100.0);
  G_SetTransformation(m_gc, 1);
  return m_gc;
}

void CLayer::Draw(GdiDC* dc) { m_list->Draw(dc, SetupGraphics(dc)); }
