// Fuzz target of the compound-file reader: open the bytes, walk the whole
// tree and read every stream. Any input must give a result code, never a
// crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/cfb.h"

namespace {

void walk(stg::Storage& s, int depth) {
  if (depth > 64) return;
  std::vector<stg::StatStg> elems;
  if (s.enum_elements(&elems) != stg::S_OK) return;
  for (auto& e : elems) {
    if (e.type == stg::STGTY_STORAGE) {
      stg::StoragePtr sub;
      if (s.open_storage(e.name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &sub) == stg::S_OK)
        walk(*sub, depth + 1);
      continue;
    }
    stg::StreamPtr st;
    if (s.open_stream(e.name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &st) != stg::S_OK) continue;
    uint8_t buf[4096];
    uint32_t got = 0;
    while (st->read(buf, sizeof buf, &got) == stg::S_OK && got > 0) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stg::StoragePtr root;
  if (stg::open_memory(data, size, &root) == stg::S_OK) walk(*root, 0);
  return 0;
}
