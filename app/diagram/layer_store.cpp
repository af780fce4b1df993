// Layer and layer-list storage for page streams (see the header).
#include "layer_store.h"

#include <map>

#include "fc/fc_except.h"
#include "fc/fc_tagged.h"
#include "layer.h"
#include "layer_list.h"
#include "model/doc_page.h"
#include "model/item_list.h"

namespace {

std::map<const CLayer*, uint16_t>& Attributes() {
  static std::map<const CLayer*, uint16_t> m;
  return m;
}

constexpr uint16_t kLayerRecord = 289;  // rectangle and attributes of a layer
constexpr int kMaxLayers = 1000;

}  // namespace

uint16_t GetLayerAttributes(const CLayer& layer) {
  auto it = Attributes().find(&layer);
  return it == Attributes().end() ? 0 : it->second;
}

void SetLayerAttributes(CLayer& layer, uint16_t attributes) { Attributes()[&layer] = attributes; }

void ForgetLayer(const CLayer& layer) { Attributes().erase(&layer); }

void CreateDefaultContents(CLayer&) {}

void NewSerializeLayer(fc::CArchive& ar, CLayer& layer) {
  if (ar.IsStoring()) {
    GdiRect r = layer.GetRect();
    fc::WriteRecordHeader(ar, kLayerRecord, 18);
    ar << int32_t(r.left) << int32_t(r.top) << int32_t(r.right) << int32_t(r.bottom)
       << GetLayerAttributes(layer);
    layer.GetBlockList().NewSerialize(ar);
    fc::NewSerializeEndMark(ar);
    return;
  }
  fc::ExpectRecordHeader(ar, kLayerRecord, 18);
  int32_t l = 0, t = 0, rr = 0, b = 0;
  uint16_t attributes = 0;
  ar >> l >> t >> rr >> b >> attributes;
  layer.SetRect({l, t, rr, b});
  SetLayerAttributes(layer, attributes);
  layer.GetBlockList().NewSerialize(ar);
  fc::NewSerializeEndMark(ar);
}

void NewSerializeLayerList(fc::CArchive& ar, CLayerList& list) {
  if (ar.IsStoring()) {
    int32_t count = int32_t(list.Layers().size());
    fc::NewSerializeIntArray(ar, 1, &count);
    for (CLayer* l : list.Layers()) NewSerializeLayer(ar, *l);
    fc::NewSerializeEndMark(ar);
    return;
  }
  int32_t count = 0;
  fc::NewSerializeIntArray(ar, 1, &count);
  if (count < 0 || count > kMaxLayers) throw fc::CArchiveException(fc::CArchiveException::badSchema, "layer list");
  for (int32_t i = 0; i < count; ++i) {
    auto* layer = new CLayer();
    layer->SetPage(list.GetPage());
    try {
      NewSerializeLayer(ar, *layer);
    } catch (...) {
      ForgetLayer(*layer);
      delete layer;
      throw;
    }
    list.AddLayer(layer);
  }
  fc::NewSerializeEndMark(ar);
  if (CDocPage* page = list.GetPage()) page->GetUndoStack().Clear();
}
