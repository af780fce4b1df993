// Fuzz target of the dataset readers: any bytes offered as a stored dataset
// (the first byte picks the kind, bit 1 XYZ else XY, and the class tag,
// bit 0 with maps or the older tag without) must read cleanly or end in an
// archive exception with no library data, never crash. What reads is
// written and read once more. An empty input stores and reads made
// datasets of both kinds, so the writers are covered too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "diagram/dataset.h"
#include "diagram/dataset_xyz.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "model/block_script.h"

namespace {

std::vector<uint8_t> Store(diagram::CDataSet* ds, int tag) {
  fc::CMemFile out;
  fc::CArchive ar(&out, fc::CArchive::store);
  ds->NewSerialize(ar, tag);
  ar.Close();
  return out.Data();
}

// 1 when the bytes read as a dataset.
int Load(const uint8_t* data, size_t size, int tag, diagram::CDataSet* ds) {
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
    auto* field = new diagram::CXYZDataSet();
    const double z[5] = {0, 1, 2, 3, 5};
    field->CreateMatrix("made", z, 2, 2, 0, 1, 0, 1);
    field->ApplyCreationDefaults(0);
    bytes = Store(field, 285);
    field->Release();
    auto* backZ = new diagram::CXYZDataSet();
    if (!Load(bytes.data(), bytes.size(), 285, backZ)) __builtin_trap();
    backZ->Release();
    return 0;
  }
  const bool xyz = (data[0] & 2) != 0;
  const int tag = xyz ? ((data[0] & 1) ? 285 : 132) : ((data[0] & 1) ? 284 : 283);
  auto make = [xyz]() -> diagram::CDataSet* {
    if (xyz) return new diagram::CXYZDataSet();
    return new diagram::CXYDataSet();
  };
  diagram::CDataSet* ds = make();
  if (Load(data + 1, size - 1, tag, ds) && ds->LibraryHandle()) {
    std::vector<uint8_t> bytes;
    try {
      bytes = Store(ds, tag);
    } catch (const fc::CException&) {
      ds->Release();
      return 0;
    }
    diagram::CDataSet* again = make();
    if (!Load(bytes.data(), bytes.size(), tag, again)) __builtin_trap();
    again->Release();
  }
  ds->Release();
  return 0;
}
