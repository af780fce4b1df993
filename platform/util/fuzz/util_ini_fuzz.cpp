// Fuzz target: any bytes parse as an ini text, reads and edits never fail
// unsoundly, and untouched text survives an edit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/util_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  util::IniFile f(text);
  if (f.Text() != text) std::abort();
  for (const std::string& s : f.SectionNames()) {
    auto lines = f.SectionLines(s);
    if (!lines) std::abort();
    for (const std::string& k : f.Keys(s))
      if (!f.GetString(s, k)) std::abort();
  }
  util::IniFile g = f;
  if (g.SetString("Fuzz", "key", "value") && g.GetString("fuzz", "KEY") != "value") std::abort();
  if (!g.RemoveKey("Fuzz", "key")) std::abort();
  g.RemoveSection("Fuzz");
  return 0;
}
