// Fuzz target of the signal-file reader over memory: every token is read
// and tried as a number both ways.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lib_signal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  lmlib::SignalReader reader(f, " \n\t;");
  std::string tok;
  double v;
  while (reader.Next(&tok)) {
    if (tok.size() > 1023) __builtin_trap();
    lmlib::signal_number(tok, true, &v);
    lmlib::signal_number(tok, false, &v);
  }
  return 0;
}
