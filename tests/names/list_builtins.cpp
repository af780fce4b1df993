// Lists the built-ins a script can call once the named libraries are
// loaded: the interpreter's own and those every library registers, one name
// a line, for the walk over every built-in that takes a name.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kv_version.h"
#include "lm_sl/quillet.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("kv_list_builtins (Korvane) %s\n", KV_VERSION), 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: kv_list_builtins [LIBRARY ...]\n"
                "Lists the built-ins of the interpreter and of the named script libraries, one a line.\n");
    return 0;
  }
  for (int k = 1; k < argc; ++k)
    if (argv[k][0] == '-') {
      std::fprintf(stderr, "kv_list_builtins: unknown option %s\nusage: kv_list_builtins [LIBRARY ...]\n", argv[k]);
      return 2;
    }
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
