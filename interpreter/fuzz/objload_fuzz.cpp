// Fuzz target: obj_load of arbitrary bytes (XML or a binary named-map file)
// gives a result or an error object, never a crash.
#include "fuzz/script_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::Scratch scratch("objload_fuzz");
  return fuzz::run_on_file(scratch, data, size, [](const std::string& path) {
    return "t = obj_create(); r = obj_load(t, \"" + path + "\");";
  });
}
