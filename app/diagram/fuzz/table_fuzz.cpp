// Fuzz target of the table and group readers: the first byte picks the
// reader (a table block, a group block, or a page's block list holding
// them); the rest is the stored records. Reading must end in the block or
// an archive exception, never crash, and a table read must draw.
#include <cstddef>
#include <cstdint>

#include "blocks/group_block.h"
#include "blocks/table_block.h"
#include "diagram/layer.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "model/block_script.h"
#include "model/item_list.h"
#include "model/shell_services.h"
#include "zd_doc/zd_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kv_register_page_model();
  CZdxDoc doc;
  doc.SetInlineMaps(true);
  SetLoaderDocument(&doc);
  const uint8_t which = data[0] % 3;
  fc::CMemFile f(data + 1, size - 1);
  try {
    fc::CArchive ar(&f, fc::CArchive::load);
    if (which == 2) {
      CLayer layer;
      layer.GetBlockList().NewSerialize(ar);
    } else {
      CBlock* b = which == 0 ? static_cast<CBlock*>(new CTableBlock()) : static_cast<CBlock*>(new CLinkBlock());
      try {
        b->NewSerialize(ar);
        if (auto* t = dynamic_cast<CTableBlock*>(b)) {
          GdiRecordDC rec;
          HANDL gc = G_Create(&rec, 0, 1000, 1000);
          t->RecalcLayout();
          t->Draw(&rec, gc);
          G_Destroy(gc);
        }
      } catch (...) {
        b->Release();
        throw;
      }
      b->Release();
    }
  } catch (const fc::CException&) {
  }
  SetLoaderDocument(nullptr);
  return 0;
}
