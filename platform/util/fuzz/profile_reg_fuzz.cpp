// Fuzz target of the settings store's registry form: any bytes as the value
// of one entry of registry.reg. Reading it as a number and as a text never
// fails unsoundly, and a text that is written reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "util/util_profile.h"

namespace {

// A private configuration folder for the whole run.
const std::string& ConfigDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/profile_reg_fuzz.XXXXXX";
    std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
    setenv("XDG_CONFIG_HOME", d.c_str(), 1);
    std::string korvane = d + "/korvane";
    mkdir(korvane.c_str(), 0700);
    util_set_registry_key("Halvek");
    util_set_profile_location(nullptr, nullptr);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ConfigDir() + "/korvane/registry.reg";
  std::string value(reinterpret_cast<const char*>(data), size);
  for (char& c : value)
    if (c == '\n' || c == '\r' || c == '\0') c = ' ';
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Halvek\\Korvane\\S]\n\"k\"="
        << value << "\n";
  }
  (void)util_get_profile_int("S", "k", 7);
  char buf[4096];
  util_get_profile_string("S", "k", "", buf, sizeof buf);
  const std::string text = buf;
  if (util_write_profile_string("S", "t", text.c_str())) {
    char back[4096];
    util_get_profile_string("S", "t", "", back, sizeof back);
    if (text != back) __builtin_trap();
  }
  return 0;
}
