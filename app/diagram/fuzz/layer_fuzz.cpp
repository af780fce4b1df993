// Fuzz target of the layer reader: any bytes offered as a stored layer list
// must read cleanly or end in an archive or file exception, never crash,
// and add no layer on failure. What reads is written and read once more.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "storage/cfb.h"
#include "zd_doc/zd_doc.h"

namespace {

// One scratch compound file for the whole run: stored datasets bind to it,
// inline ones create their streams in it, so that the reader gets past the
// point where a document without storage refuses them.
stg::StoragePtr ScratchStorage() {
  static std::string path;
  static stg::StoragePtr root;
  if (!root) {
    const char* dir = getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/kv_layer_fuzz_" + std::to_string(getpid()) + ".cfb";
    if (!stg::succeeded(stg::create_file(path, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE,
                                         512, &root)))
      root.reset();
    atexit([] {
      root.reset();
      std::remove(path.c_str());
    });
  }
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int registered = kv_register_page_model();
  (void)registered;
  CZdxDoc doc;
  doc.SetRootStorage(ScratchStorage());
  CDocPage page;
  page.SetDocument(&doc);
  CLayerList layers(&page);
  try {
    fc::CMemFile in(data, size);
    fc::CArchive ar(&in, fc::CArchive::load);
    ar.m_pDocument = &doc;
    layers.NewSerialize(ar);
  } catch (const fc::CException&) {
    if (!layers.Layers().empty()) __builtin_trap();
    return 0;
  }
  fc::CMemFile out;
  {
    fc::CArchive ar(&out, fc::CArchive::store);
    ar.m_pDocument = &doc;
    layers.NewSerialize(ar);
    ar.Close();
  }
  std::vector<uint8_t> bytes = out.Data();
  CDocPage page2;
  page2.SetDocument(&doc);
  CLayerList again(&page2);
  fc::CMemFile in(bytes.data(), bytes.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  ar.m_pDocument = &doc;
  again.NewSerialize(ar);  // what was written must read
  if (again.Layers().size() != layers.Layers().size()) __builtin_trap();
  return 0;
}
