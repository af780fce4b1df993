// Fuzz target of the block readers: the first byte picks the reader (a
// line, rectangle or picture block by its class tag, or a page's block
// list); the rest is the stored records. Reading must end in the block or
// an archive exception, never crash; a picture's stream content is read
// from memory as a document without storage reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "blocks/line_block.h"
#include "blocks/picture_block.h"
#include "blocks/picture_files.h"
#include "blocks/rect_block.h"
#include "diagram/layer.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "model/shell_services.h"
#include "zd_doc/zd_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kv_register_page_model();
  CZdxDoc doc;
  doc.SetInlineMaps(true);
  SetLoaderDocument(&doc);
  const uint8_t which = data[0] % 5;
  fc::CMemFile f(data + 1, size - 1);
  try {
    fc::CArchive ar(&f, fc::CArchive::load);
    if (which == 4) {
      CLayer layer;
      layer.GetBlockList().NewSerialize(ar);
    } else if (which == 3) {
      int32_t format = 0;
      std::string bytes;
      std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
      if (ParsePictureStream(content, &format, &bytes)) {
        CMetaBlock b;
        b.m_kind = uint16_t(format == 0 ? PICTURE_VECTOR : PICTURE_RASTER);
        b.DecodeBytes(bytes, format);
      }
    } else {
      CBlock* b = which == 0 ? static_cast<CBlock*>(new CLineBlock())
                : which == 1 ? static_cast<CBlock*>(new CRectBlock())
                             : static_cast<CBlock*>(new CMetaBlock());
      try {
        b->NewSerialize(ar);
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
