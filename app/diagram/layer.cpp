// Stand-in of the diagram layer: page, rectangle, plain block list, extents
// and the graphics context of the data window.
#include "layer.h"

#include <algorithm>

#include "duv2a/duv2a.h"
#include "model/block.h"
#include "model/doc_page.h"
#include "obj/objreg.h"
#include "scale.h"

CLayer::CLayer() { m_handle = objreg_create_handle(OBJ_LAYER, this, nullptr); }

CLayer::~CLayer() {
  for (CBlock* b : m_blocks) {
    b->SetOwner(nullptr);
    b->Release();
  }
  if (m_gc) G_Destroy(m_gc);
  if (m_handle) objreg_destroy_handle(m_handle);
}

void CLayer::AddBlock(CBlock* block) {
  m_blocks.push_back(block);
  block->SetOwner(this);
}

int CLayer::RemoveBlock(CBlock* block) {
  auto it = std::find(m_blocks.begin(), m_blocks.end(), block);
  if (it == m_blocks.end()) return 0;
  m_blocks.erase(it);
  block->SetSelected(0);
  block->SetDeleted(1);
  block->Release();
  return 1;
}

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

void CLayer::Draw(GdiDC* dc) {
  HANDL gc = SetupGraphics(dc);
  for (CBlock* b : m_blocks) b->Draw(dc, gc);
}
