// Fuzz target: loadvnlib of arbitrary bytes must load in full or refuse,
// never crash.
#include "fuzz/script_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::Scratch scratch("vnlib_fuzz");
  return fuzz::run_on_file(scratch, data, size, [](const std::string& path) {
    return "loadvnlib(\"" + path + "\");";
  });
}
