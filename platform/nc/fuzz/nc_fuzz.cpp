// Fuzz target of the netCDF access layer: any bytes as a file opened for
// reading. The header's data extents must parse or refuse without reading
// outside the bytes; every variable the file holds whole reads (small ones
// only), every other one is refused, and so is no attribute overrun.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "nc/lm_nc.h"
#include "nc_extent.h"

namespace {

const int kTypeSize[] = {0, 1, 1, 2, 4, 4, 8};

std::string ScratchPath() {
  char tmpl[] = "/tmp/nc_fuzz.XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd >= 0) close(fd);
  return tmpl;
}

struct Scratch {
  std::string path = ScratchPath();
  ~Scratch() { unlink(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint64_t> ends;
  lm_nc::ClassicDataEnds(data, size, &ends);

  static const Scratch scratch;
  FILE* f = std::fopen(scratch.path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const int id = lm_nc::ncopen(scratch.path.c_str(), 0);
  if (id < 0) return 0;
  int ndims = 0, nvars = 0, ngatts = 0, recdim = -1;
  if (lm_nc::ncinquire(id, &ndims, &nvars, &ngatts, &recdim) == -1) {
    lm_nc::ncclose(id);
    return 0;
  }
  for (int var = -1; var < nvars && var < 64; ++var) {
    char name[lm_nc::kNameSize];
    int type = 0, nd = 0, natts = ngatts, dims[lm_nc::kMaxVarDims];
    if (var >= 0 && lm_nc::ncvarinq(id, var, name, &type, &nd, dims, &natts) == -1) continue;
    for (int a = 0; a < natts && a < 64; ++a) {
      int atype = 0, len = 0;
      if (lm_nc::ncattname(id, var, a, name) == -1 || lm_nc::ncattinq(id, var, name, &atype, &len) == -1) continue;
      if (atype < 1 || atype > 6 || len < 0 || len > (1 << 20)) continue;
      std::vector<uint8_t> value(size_t(len) * size_t(kTypeSize[atype]) + 8);
      lm_nc::ncattget(id, var, name, value.data());
    }
    if (var < 0 || type < 1 || type > 6) continue;
    std::vector<long> start(size_t(nd), 0), count(size_t(nd), 0);
    uint64_t n = 1;
    for (int k = 0; k < nd; ++k) {
      long len = 0;
      if (lm_nc::ncdiminq(id, dims[k], nullptr, &len) == -1 || len < 0) n = 0;
      count[size_t(k)] = len;
      n = len > 0 && n <= (uint64_t(1) << 20) ? n * uint64_t(len) : 0;
    }
    const bool complete = lm_nc::ncvarcomplete(id, var) == 0;
    if (n == 0 || n > (uint64_t(1) << 20)) continue;
    std::vector<uint8_t> values(size_t(n) * size_t(kTypeSize[type]));
    const int r = lm_nc::ncvarget(id, var, start.data(), count.data(), values.data());
    if (!complete && r != -1) __builtin_trap();
  }
  lm_nc::ncclose(id);
  return 0;
}
