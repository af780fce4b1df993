// Fuzz target of the signal-file reader behind ReadSignalAscii: the first
// bytes choose the request (header pattern, values to skip, values per
// record, a maximum, decimal comma, delimiters, and the callback answer
// that stops the reading), the rest is the file. The calls the script's
// callback would receive must keep their order and their limits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lib_signal.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "signal reader: %s\n", what);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  static const char* const kDelims[] = {" \n\t;", ",;\n", "\n", "", " \t\r\n,;:|/xyz0123456789"};
  lmlib::SignalRequest r;
  r.skip = data[0] % 17;
  r.per_record = data[1] % 5;  // 0 counts as 1
  r.max_values = data[2] < 128 ? 0 : (data[2] - 127) * 9;
  r.comma_decimal = data[3] & 1;
  const size_t pattern = (data[3] >> 1) & 3;
  const char* delims = kDelims[(data[3] >> 3) % 5];
  const int stop_after = data[4] < 200 ? -1 : data[4] - 200;  // the call that answers false
  size_t at = 5;
  if (size <= at + pattern) return 0;
  r.pattern.assign(reinterpret_cast<const char*>(data + at), pattern);
  if (r.pattern.find('\0') != std::string::npos) r.pattern.clear();
  at += pattern;
  r.file = "fuzz.txt";
  FILE* f = fmemopen(const_cast<uint8_t*>(data + at), size - at, "rb");
  if (!f) return 0;
  lmlib::SignalReader reader(f, delims);

  int calls = 0, stage = 0;  // 0 before -1, 1 values, 2 after the end
  bool stopped = false;
  int64_t kept = 0;
  lmlib::read_signal(reader, r, [&](double code, const double* values, int n, const char* text) {
    if (stage == 2) broken("a call after the end");
    if (code == -2) {
      stage = 2;
      return true;
    }
    if (code == -3 || code == -4) {
      if (stage != 0) broken("a header or skip report after the values began");
      if (code == -3 && (!text || r.pattern != text)) broken("the missing header is not named");
    } else if (code == -1) {
      if (stage != 0 || !text || r.file != text) broken("the start of the values");
      stage = 1;
    } else {
      if (stage != 1) broken("values before their start");
      if (stopped) broken("values after the callback stopped");
      if (n < 1 || n > lmlib::kSignalBlock || code != n || !values) broken("a block of a wrong size");
      kept += n;
      if (r.max_values > 0 && kept > r.max_values) broken("more values than the maximum");
    }
    const bool go = calls++ != stop_after;
    if (!go) stopped = true;
    return go;
  });
  if (stage != 2) broken("no end");
  return 0;
}
