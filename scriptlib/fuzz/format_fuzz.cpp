// Fuzz target of the format engine: the first line is the format, the rest
// fills one real and one string matrix that serve as the values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <string>

#include "lm_lib/lib_format.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t nl = in.find('\n');
  std::string fmt = in.substr(0, nl);
  std::string rest = nl == std::string::npos ? "" : in.substr(nl + 1);
  fmt = fmt.c_str();  // the format ends at its first NUL, as a C text does
  Datum v[3] = {};
  v[0].type = DT_REAL_MATRIX;
  vn_AllocRealMatrix(&v[0].u.m, 2, 2);
  for (int k = 1; k <= 4; ++k) {
    int64_t bits = 0;
    std::memcpy(&bits, rest.data() + std::min(rest.size(), size_t(8 * (k - 1))),
                std::min<size_t>(8, rest.size() - std::min(rest.size(), size_t(8 * (k - 1)))));
    double d;
    std::memcpy(&d, &bits, 8);
    v[0].u.m.re[k] = k == 2 ? double(int32_t(bits % 100000)) : d;  // widths stay small now and then
  }
  v[1].type = DT_STRING_MATRIX;
  vn_AllocStringMatrix(&v[1].u.m, 2, 1);
  v[1].u.m.str[1] = x_str_dup(rest.c_str());
  v[2] = v[0];
  std::string out;
  int n = fmt.size() % 4;
  // A small text limit: widths of millions (written or taken by "*") then
  // end as the engine's size error at once instead of seconds of copying
  // (its unit tests hold the real limit).
  (void)lmlib::format_values(fmt.c_str(), v, n, &out, size_t(1) << 20);
  vn_FreeStringMatrix(&v[1].u.m);
  vn_FreeRealMatrix(&v[0].u.m);
  return 0;
}
