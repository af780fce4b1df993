// Any bytes as kvgrid's "x y z" input; the first byte picks the method.
#include "fuzz/tool_fuzz.h"

int kvgrid_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ToolScratch s("kvgrid");
  if (!s.ok() || size < 1) return 0;
  static const char* const kMethods[] = {"linear", "akima", "tps"};
  const std::string in = s.write("in.txt", data + 1, size - 1);
  s.run(kvgrid_main, {"kvgrid", "--method", kMethods[data[0] % 3], "--size", "9x7", in, s.path("out.txt")});
  s.clear();
  return 0;
}
