// Stand-in of the layer list.
#include "layer_list.h"

#include <algorithm>
#include <cstring>

#include "../shell/shell_services.h"
#include "layer.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "xlib/x_mem.h"
#include "fc/fc_except.h"
#include "fc/fc_tagged.h"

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
  // A dataset that stops (an interrupted drawing) ends the datasets of
  // every later layer too; frames, grids and axes are still drawn.
  int status = 1;
  for (CLayer* l : m_layers) status = l->Draw(dc, status);
}

void CLayerList::DiscardLayer(CLayer* layer) {
  // It never joined the page: the page's undo steps do not name it.
  layer->SetPage(nullptr);
  delete layer;
}

void CLayerList::AppendLayer(CLayer* layer) {
  m_owned.push_back(layer);
  m_layers.push_back(layer);
  layer->SetLayerList(this);
  layer->SetPage(m_page);
  m_current = layer;
}

int CLayerList::RemoveLayer(CLayer* layer) {
  auto it = std::find(m_layers.begin(), m_layers.end(), layer);
  if (it == m_layers.end()) return 0;
  SaveUndoState(10, 0);
  m_layers.erase(std::find(m_layers.begin(), m_layers.end(), layer));
  if (m_current == layer) m_current = m_layers.empty() ? nullptr : m_layers.back();
  return 1;
}

bool CLayerList::Owns(const CLayer* layer) const {
  return std::find(m_owned.begin(), m_owned.end(), layer) != m_owned.end();
}

void CLayerList::WriteLayers(fc::CArchive& ar, const std::vector<CLayer*>& layers) {
  fc::WriteRecordHeader(ar, TAG_ITEMCOUNT, 2);
  ar << uint16_t(layers.size());
  for (CLayer* l : layers) {
    fc::WriteRecordHeader(ar, TAG_LAYER, 0);
    l->NewSerialize(ar);
  }
}

std::vector<CLayer*> CLayerList::ReadLayers(fc::CArchive& ar) {
  fc::ExpectRecordHeader(ar, TAG_ITEMCOUNT, 2);
  uint16_t count = 0;
  ar >> count;
  std::vector<CLayer*> read;
  try {
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t tag = 0;
      uint32_t size = 0;
      fc::ReadRecordHeader(ar, &tag, &size);
      if (tag != TAG_LAYER) throw fc::CArchiveException(fc::CArchiveException::badSchema, "CLayer");
      auto* l = new CLayer();
      read.push_back(l);
      l->SetLayerList(this);
      l->SetPage(m_page);
      l->NewSerialize(ar);
    }
  } catch (...) {
    for (CLayer* l : read) DiscardLayer(l);
    throw;
  }
  return read;
}

void CLayerList::NewSerialize(fc::CArchive& ar) {
  if (ar.IsStoring()) {
    WriteLayers(ar, m_layers);
    return;
  }
  for (CLayer* l : ReadLayers(ar)) AppendLayer(l);
}

std::string CLayerList::MakeUniqueName(const char* name, CLayer* except) const {
  auto used = [&](const std::string& n) {
    for (CLayer* l : m_layers)
      if (l != except && l->GetName() == n) return true;
    return false;
  };
  const std::string fallback = LoadResString(11098).empty() ? "Diagram1" : LoadResString(11098);
  std::string start = name && *name ? name : fallback;
  if (!used(start)) return start;
  std::string base = start;
  auto trimBlanks = [&] {
    while (!base.empty() && base.back() == ' ') base.pop_back();
  };
  trimBlanks();
  size_t end = base.size();
  while (end > 0 && base[end - 1] >= '0' && base[end - 1] <= '9') --end;
  if (end > 0) base.resize(end);
  trimBlanks();
  if (base.empty()) base = fallback;
  for (int i = 1;; ++i) {
    std::string n = base + std::to_string(i);
    if (!used(n)) return n;
  }
}
