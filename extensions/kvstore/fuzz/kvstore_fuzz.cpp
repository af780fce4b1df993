// Fuzz target of the map and container readers: the first byte chooses the
// reader (map stream, map file, container directory, container values in
// either header form); the rest is its input. Readers must refuse bad
// input without crashing and without allocating beyond the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kvstore/container.h"
#include "kvstore/kv_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* p = data + 1;
  size_t n = size - 1;
  switch (data[0] % 5) {
    case 0: {
      KvMap m;
      KvMapReadStream(&m, p, n);
      break;
    }
    case 1: {
      KvMap m;
      KvMapReadFileBytes(&m, p, n);
      break;
    }
    case 2: {
      std::vector<KvDirEntry> dir;
      ParseContainerDirectory(p, n, &dir);
      break;
    }
    case 3: {
      KvContainer c;
      ParseContainerValues(p, n, true, &c);
      break;
    }
    default: {
      KvContainer c;
      ParseContainerValues(p, n, false, &c);
      break;
    }
  }
  return 0;
}
