// Runs script functions on behalf of collected objects (methods, operator
// methods, destructors).
#include <cstring>

#include "gc.h"

namespace ql {

void run_script_method(ScriptContext* ctx, const char* name, int n) {
  Symbol* s = name ? lookup_global(ctx, name, std::strlen(name)) : nullptr;
  if (!s || s->d.type != DT_SCRIPT_FUNCTION || !s->fn.code) raise_error_text(QL_E_MEMBER, name ? name : "");
  call_script(ctx, s, n, 0);
}

}  // namespace ql
