// Stand-in of the page's layer list as the item lists use it: the current
// layer, deselecting the whole page, adding layers with undo kind 10. Drags
// go to the current layer only (the full list hands them to every selected
// layer). The diagram subsystem replaces it with its item list of layers.
#pragma once
#include <string>
#include <vector>

#include "fc/fc_archive.h"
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

  // The layers as an item list: record 116 with the count, then per layer,
  // back-most first, class tag 112 and the layer's stored form. Loading
  // appends the layers read (without undo); a damaged list adds none.
  void NewSerialize(fc::CArchive& ar);
  // Reads the layers of a stored list for this list's page without adding
  // them (the caller owns them); a damaged list gives none and passes the
  // exception on.
  std::vector<CLayer*> ReadLayers(fc::CArchive& ar);
  // Writes the given layers in the same form.
  static void WriteLayers(fc::CArchive& ar, const std::vector<CLayer*>& layers);
  // A name no layer other than `except` bears: the name itself when free,
  // else its base (trailing blanks and, after a non-digit, digits cut;
  // "Diagram1" when nothing is left) followed by 1, 2, ...
  std::string MakeUniqueName(const char* name, CLayer* except) const;
  // Deletes a layer that was read but never joined the page.
  static void DiscardLayer(CLayer* layer);
  // Takes a layer over without undo (loading).
  void AppendLayer(CLayer* layer);
  // Takes a layer out of the list with undo kind 10; the list keeps it for
  // undo and frees it with itself. 1 when it was there.
  int RemoveLayer(CLayer* layer);
  // Whether the list holds the layer (in the list or for undo).
  bool Owns(const CLayer* layer) const;

 private:
  CDocPage* m_page;
  std::vector<CLayer*> m_layers;
  std::vector<CLayer*> m_owned;  // every layer ever added; undo can bring any back
  CLayer* m_current = nullptr;
};
