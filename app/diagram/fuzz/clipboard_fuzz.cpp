// Fuzz target of the clipboard reader: any bytes offered as "Brenvik2" data
// must paste cleanly or end in an archive or file exception, never crash,
// and leave the target list as it was on failure.
#include <cstddef>
#include <cstdint>

#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "fc/fc_except.h"
#include "model/block_script.h"
#include "diagram/clipboard.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "zd_doc/zd_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZdxDoc doc;
  CDocPage page;
  page.SetDocument(&doc);
  doc.SetCurrentPage(&page);
  CLayerList layers(&page);
  auto* layer = new CLayer();
  layers.AddLayer(layer);
  size_t before = layer->Blocks().size();
  try {
    PasteData(layer->GetBlockList(), &doc, nullptr, nullptr, data, size);
  } catch (const fc::CException&) {
    if (layer->Blocks().size() != before) __builtin_trap();
  }
  return 0;
}
