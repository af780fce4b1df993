// Stand-in of the layer list.
#include "layer_list.h"

#include <cstring>

#include "../shell/shell_services.h"
#include "layer.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "xlib/x_mem.h"

CLayerList::~CLayerList() {
  if (m_page) m_page->GetUndoStack().Clear();
  for (CLayer* l : m_owned) delete l;
}

int CLayerList::SaveUndoState(int kind, int noStackEntry) {
  if (kind != 10 || !m_page) return 0;
  if (!noStackEntry) m_page->GetUndoStack().AppendObject(LoadResString(10005).c_str(), this);
  size_t n = m_layers.size();
  auto* d = static_cast<CLayer**>(x_malloc(sizeof(CLayer*) * (n ? n : 1)));
  if (!d) return 0;
  for (size_t i = 0; i < n; ++i) d[i] = m_layers[i];
  if (!AddUndoRecord(kind, d, int(sizeof(CLayer*) * n))) {
    x_free(d);
    return 0;
  }
  return 1;
}

void CLayerList::RestoreUndoState(UNDORECORD* r) {
  if (r->kind != 10) return;
  auto* d = static_cast<CLayer**>(r->data);
  m_layers.assign(d, d + size_t(r->size) / sizeof(CLayer*));
  bool currentThere = false;
  for (CLayer* l : m_layers) currentThere |= l == m_current;
  if (!currentThere) m_current = m_layers.empty() ? nullptr : m_layers.back();
}

int CLayerList::AddLayer(CLayer* layer) {
  SaveUndoState(10, 0);
  m_owned.push_back(layer);
  m_layers.push_back(layer);
  layer->SetLayerList(this);
  layer->SetPage(m_page);
  m_current = layer;
  return 1;
}

void CLayerList::Select(CLayer* layer, GdiDC*) { m_current = layer; }

void CLayerList::DeselectAll(GdiDC* dc) {
  for (CLayer* l : m_layers) l->GetBlockList().DeselectAll(dc);
}

void CLayerList::Draw(GdiDC* dc) {
  for (CLayer* l : m_layers) l->Draw(dc);
}
