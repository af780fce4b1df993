// Fuzz target of the XY dataset reader: any bytes offered as a stored
// dataset (the first byte picks the class tag, with or without maps) must
// read cleanly or end in an archive exception with no library data, never
// crash. What reads is written and read once more. An empty input stores
// and reads a made dataset, so the writer is covered too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "diagram/dataset.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "model/block_script.h"

namespace {

std::vector<uint8_t> Store(diagram::CXYDataSet* ds, int tag) {
  fc::CMemFile out;
  fc::CArchive ar(&out, fc::CArchive::store);
  ds->NewSerialize(ar, tag);
  ar.Close();
  return out.Data();
}

// 1 when the bytes read as a dataset.
int Load(const uint8_t* data, size_t size, int tag, diagram::CXYDataSet* ds) {
  try {
    fc::CMemFile in(data, size);
    fc::CArchive ar(&in, fc::CArchive::load);
    ds->NewSerialize(ar, tag);
    return 1;
  } catch (const fc::CException&) {
    if (ds->LibraryHandle()) __builtin_trap();
    return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int registered = kv_register_page_model();
  (void)registered;
  if (size == 0) {
    auto* made = new diagram::CXYDataSet();
    const double y[4] = {0, 1, -2, 3};
    made->CreateData("made", nullptr, y, 3, 9);
    made->SetObjectName("Data1");
    std::vector<uint8_t> bytes = Store(made, 284);
    made->Release();
    auto* back = new diagram::CXYDataSet();
    if (!Load(bytes.data(), bytes.size(), 284, back)) __builtin_trap();
    back->Release();
    return 0;
  }
  const int tag = (data[0] & 1) ? 284 : 283;
  auto* ds = new diagram::CXYDataSet();
  if (Load(data + 1, size - 1, tag, ds) && ds->LibraryHandle()) {
    std::vector<uint8_t> bytes;
    try {
      bytes = Store(ds, tag);
    } catch (const fc::CException&) {
      ds->Release();
      return 0;
    }
    auto* again = new diagram::CXYDataSet();
    if (!Load(bytes.data(), bytes.size(), tag, again)) __builtin_trap();
    again->Release();
  }
  ds->Release();
  return 0;
}
