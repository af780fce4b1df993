// A page's use of the layer and layer-list stored forms (see the header).
#include "layer_page_store.h"

#include "layer.h"
#include "layer_list.h"
#include "dataset.h"
#include "lm_data/xy.h"
#include "model/doc_page.h"

uint16_t GetLayerAttributes(const CLayer& layer) { return const_cast<CLayer&>(layer).BlockPart().m_attributes; }

void SetLayerAttributes(CLayer& layer, uint16_t attributes) { layer.BlockPart().m_attributes = attributes; }

// The attributes live in the layer's block part: nothing is kept beside it.
void ForgetLayer(const CLayer&) {}

// A new layer's axes, labels and titles come from its constructor.
void CreateDefaultContents(CLayer&) {}

void NewSerializeLayer(fc::CArchive& ar, CLayer& layer) { layer.NewSerialize(ar); }

void NewSerializeLayerList(fc::CArchive& ar, CLayerList& list) {
  list.NewSerialize(ar);
  if (!ar.IsStoring())
    if (CDocPage* page = list.GetPage()) page->GetUndoStack().Clear();
}

void BindLayerDataToStorage(CLayerList& list, stg::Storage* root) {
  if (!root) return;
  for (CLayer* l : list.AllLayers())
    for (diagram::CDataSet* ds : l->DataSets().Items())
      if (DATASETHANDLE h = ds->LibraryHandle(); h && XY_IsLinked(h) && dynamic_cast<diagram::CXYDataSet*>(ds))
        XY_SetNewStorage(h, root);
}
