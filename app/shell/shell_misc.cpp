// A system library's version query and the ruler's measuring units.
#include "shell_misc.h"

#include <dlfcn.h>

#include <cstring>

bool QueryDllVersion(const char* library, DLLVERSIONINFO* info) {
  if (!library || !info) return false;
  void* h = dlopen(library, RTLD_NOW | RTLD_LOCAL);  // kept loaded, as the version may be asked again
  if (!h) return false;
  using Fn = int32_t (*)(DLLVERSIONINFO*);
  auto fn = reinterpret_cast<Fn>(dlsym(h, "DllGetVersion"));
  if (!fn) return false;
  DLLVERSIONINFO v;
  std::memset(&v, 0, sizeof v);
  v.cbSize = sizeof v;
  if (fn(&v) < 0) return false;
  *info = v;
  return true;
}

const CRulerUnit* RulerUnits() {
  static const CRulerUnit units[RULER_UNIT_COUNT] = {
      {1440, 180, 720, 1440, 90, 7850, 0}, {568, 142, 284, 568, 142, 7854, 1}, {20, 120, 720, 720, 100, 7855, 1},
      {240, 240, 1440, 1440, 120, 7856, 1}, {1440, 180, 720, 1440, 90, 7851, 0}, {1440, 180, 720, 1440, 90, 7852, 0},
      {1440, 180, 720, 1440, 90, 7853, 0},
  };
  return units;
}
