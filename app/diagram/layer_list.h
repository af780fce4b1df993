// Stand-in of the page's layer list as the item lists use it: the current
// layer, deselecting the whole page, adding layers with undo kind 10. Drags
// go to the current layer only (the full list hands them to every selected
// layer). The diagram subsystem replaces it with its item list of layers.
#pragma once
#include <vector>

#include "gdi/gdi.h"
#include "model/undo.h"

class CLayer;
class CDocPage;

class CLayerList : public CUndoObject {
 public:
  explicit CLayerList(CDocPage* page) : m_page(page) {}
  ~CLayerList() override;
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
  // Kind 10 "Create Object": the order of the layers.
  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  int Release() override { return --m_refCount; }
  CDocPage* GetPage() const override { return m_page; }

  // Adds a heap layer (the list owns it from now on) with undo kind 10 and
  // makes it current.
  int AddLayer(CLayer* layer);
  // Makes the layer current.
  void Select(CLayer* layer, GdiDC* dc);
  // Deselects every block of every layer.
  void DeselectAll(GdiDC* dc);
  CLayer* GetCurrent() const { return m_current; }
  const std::vector<CLayer*>& Layers() const { return m_layers; }
  void Draw(GdiDC* dc);

 private:
  CDocPage* m_page;
  std::vector<CLayer*> m_layers;
  std::vector<CLayer*> m_owned;  // every layer ever added; undo can bring any back
  CLayer* m_current = nullptr;
};
