// The .reg reader on any bytes: no crash, and what it writes reads back to
// the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "reg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lib2::RegFile f;
  if (!f.Parse(std::string(reinterpret_cast<const char*>(data), size))) return 0;
  for (const lib2::RegKey& k : f.keys)
    for (const lib2::RegValue& v : k.values) (void)lib2::RegFile::Decode(v.raw);
  std::string once = f.Serialize();
  lib2::RegFile g;
  if (!g.Parse(once) || g.Serialize() != once) __builtin_trap();
  return 0;
}
