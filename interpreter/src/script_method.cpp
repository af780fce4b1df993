// Runs script functions on behalf of collected objects (methods, operator
// methods, destructors).
#include "gc.h"

namespace ql {

void run_script_method(ScriptContext*, const char* name, int) {
  // calls of script functions come with the call frames
  raise_error_text(E_INTERNAL, (std::string(name) + ": calls of script functions are not supported yet").c_str());
}

}  // namespace ql
