// Any bytes as the comma-separated text of `kvbiff write`; a workbook that
// is written must read back.
#include "fuzz/tool_fuzz.h"

int kvbiff_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ToolScratch s("kvbiff");
  if (!s.ok()) return 0;
  const std::string in = s.write("in.csv", data, size);
  const std::string book = s.path("out.xls");
  if (s.run(kvbiff_main, {"kvbiff", "write", book, in}) == 0 &&
      s.run(kvbiff_main, {"kvbiff", "read", book, "--kinds"}) != 0)
    __builtin_trap();  // written but unreadable
  s.clear();
  return 0;
}
