// Fuzz target of the layer reader: any bytes offered as a stored layer list
// must read cleanly or end in an archive or file exception, never crash,
// and add no layer on failure. What reads is written and read once more.
#include <cstddef>
#include <cstdint>

#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "zd_doc/zd_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int registered = kv_register_page_model();
  (void)registered;
  CZdxDoc doc;
  CDocPage page;
  page.SetDocument(&doc);
  CLayerList layers(&page);
  try {
    fc::CMemFile in(data, size);
    fc::CArchive ar(&in, fc::CArchive::load);
    layers.NewSerialize(ar);
  } catch (const fc::CException&) {
    if (!layers.Layers().empty()) __builtin_trap();
    return 0;
  }
  fc::CMemFile out;
  {
    fc::CArchive ar(&out, fc::CArchive::store);
    layers.NewSerialize(ar);
    ar.Close();
  }
  std::vector<uint8_t> bytes = out.Data();
  CDocPage page2;
  page2.SetDocument(&doc);
  CLayerList again(&page2);
  fc::CMemFile in(bytes.data(), bytes.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  again.NewSerialize(ar);  // what was written must read
  if (again.Layers().size() != layers.Layers().size()) __builtin_trap();
  return 0;
}
