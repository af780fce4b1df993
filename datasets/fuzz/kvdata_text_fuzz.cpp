// Any bytes as the text files kvdata reads: points for an XY dataset, a Z
// matrix for contours, scattered points to grid, a north line. The first
// byte picks the command; the rest is the file.
#include "fuzz/tool_fuzz.h"

int kvdata_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ToolScratch s("kvdata");
  if (!s.ok() || size < 1) return 0;
  const std::string in = s.write("in.txt", data + 1, size - 1);
  const std::string doc = s.path("doc.zdx"), pic = s.path("out.svg");
  switch (data[0] % 5) {
    case 0:
      if (s.run(kvdata_main, {"kvdata", "xy", "put", doc, in}) == 0) {
        s.run(kvdata_main, {"kvdata", "xy", "info", doc});
        s.run(kvdata_main, {"kvdata", "xy", "get", doc});
        s.run(kvdata_main, {"kvdata", "xy", "add", doc, in});
      }
      break;
    case 1:
      s.run(kvdata_main, {"kvdata", "xy", "put", doc, in, "--float32", "--y-only"});
      break;
    case 2:
      s.run(kvdata_main, {"kvdata", "contour", in, pic, "--nlevels", "4"});
      break;
    case 3:
      if (s.run(kvdata_main, {"kvdata", "xyz", "grid", in, doc}) == 0) s.run(kvdata_main, {"kvdata", "xyz", "info", doc});
      break;
    default:
      s.run(kvdata_main, {"kvdata", "northline", in});
      break;
  }
  s.clear();
  return 0;
}
