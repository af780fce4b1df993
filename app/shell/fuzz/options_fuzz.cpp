// Fuzz target of the options-file reader: any bytes load or fall back to the
// complete defaults; what loads is written and loads again.
#include <cstddef>
#include <cstdint>

#include "fc/fc_file.h"
#include "model/block_script.h"
#include "model/options_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int registered = kv_register_page_model();
  (void)registered;
  CBrenvikSettings s;
  s.SetDefaults();
  if (!s.LoadBytes(data, size)) {
    if (!s.defaultLayer || !s.defaultRect || !s.defaultEllipse || !s.defaultLine || !s.defaultText)
      __builtin_trap();
    return 0;
  }
  fc::CMemFile out;
  {
    fc::CArchive ar(&out, fc::CArchive::store);
    s.Serialize(ar);
    ar.Close();
  }
  CBrenvikSettings again;
  again.SetDefaults();
  if (!again.LoadBytes(out.Data().data(), out.Data().size())) __builtin_trap();
  return 0;
}
