// Lists the built-ins a script can call once the named libraries are
// loaded: the interpreter's own and those every library registers, one name
// a line, for the walk over every built-in that takes a name.
#include <cstdio>
#include <string>
#include <vector>

#include "lm_sl/quillet.h"

int main(int argc, char** argv) {
  ScriptContext* ctx = ql_create();
  if (!ctx) return 2;
  // A library that does not load lists none of its functions, which the
  // walk then misses against its table.
  for (int k = 1; k < argc; ++k) {
    const std::string load = std::string("loadlib(\"") + argv[k] + "\");\n";
    ql_load_text(ctx, load.c_str());
    ql_run(ctx);
  }
  std::vector<SymbolInfo> info(size_t(vn_GetSymbolNames(ctx, nullptr, 1)));
  const int n = vn_GetSymbolNames(ctx, info.data(), 0);
  for (int k = 0; k < n; ++k)
    if (info[size_t(k)].kind == 16 || info[size_t(k)].kind == 32) std::printf("%s\n", info[size_t(k)].name);
  ql_destroy(ctx);
  return 0;
}
