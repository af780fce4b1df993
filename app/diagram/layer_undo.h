// The undo object of a diagram layer: the states of the layer's own kinds
// (rectangle, configurations, view, box, kind, placements, waterfall and
// polar settings, name), kept as snapshots in the records it adds to its
// undo list and applied back to the layer.
#pragma once
#include "model/undo.h"

class CLayer;

class CLayerUndo : public CUndoObject {
 public:
  explicit CLayerUndo(CLayer* layer) : m_layer(layer) {}
  ~CLayerUndo() override;
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
  int Release() override { return --m_refCount; }
  CDocPage* GetPage() const override;
  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  void FreeUndoRecord(UNDORECORD* record) override;

 private:
  CLayer* m_layer;
};
