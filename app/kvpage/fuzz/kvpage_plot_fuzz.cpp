// Any bytes as the data text of `kvpage plot`; the first byte picks the
// axis options. The page goes to SVG (cheapest to draw).
#include "fuzz/tool_fuzz.h"

int kvpage_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ToolScratch s("kvpage");
  if (!s.ok() || size < 1) return 0;
  const std::string in = s.write("in.txt", data + 1, size - 1);
  const std::string out = s.path("out.svg");
  switch (data[0] % 3) {
    case 0:
      s.run(kvpage_main, {"kvpage", "plot", out, in});
      break;
    case 1:
      s.run(kvpage_main, {"kvpage", "plot", out, in, "--log", "x,y"});
      break;
    default:
      s.run(kvpage_main, {"kvpage", "plot", out, in, in, "--diagrams", "2", "--reverse", "y"});
      break;
  }
  s.clear();
  return 0;
}
