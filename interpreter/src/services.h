// Internal entry points of the interpreter's services: evaluation contexts,
// extension libraries, calls from C by name and the service built-ins.
#pragma once
#include <string>

#include "lm_sl/ql_extension.h"
#include "ql_internal.h"

namespace ql {

// Shared argument checks and result makers of the built-ins: each sets
// ci->error and gives false or null on failure.
Datum* fail_with(CallInfo* ci, uint32_t code);
bool check_string(Datum* a, int k, CallInfo* ci);   // a 1 x 1 string
bool check_real(Datum* a, int k, CallInfo* ci);     // a real 1 x 1
double real_of(const Datum& d);
const char* string_of(const Datum& d);              // "" for a null element
Datum* make_number(CallInfo* ci, double x);
Datum* make_text(CallInfo* ci, const char* s);

// --- evaluation (builtins_eval.cpp) ---
// The result of running text or a file in an evaluation context: the code
// (0 on success) and the child's record of the error.
struct EvalOutcome {
  uint32_t code = 0;
  ExceptionRecord exc;
  // A file that is no regular file (a folder, FIFO or device): what it is.
  // Such a file is refused before it is opened, never read without end.
  const char* refused = nullptr;
};
EvalOutcome eval_text(ScriptContext* ctx, const char* text);
// open_failed is set when the file could not be opened (code 0xE0000001).
EvalOutcome eval_file(ScriptContext* ctx, const char* path, bool* open_failed);

// --- extension libraries (extlib.cpp) ---
// The cached module of a library name (loaded and cached on first use);
// null when it cannot be loaded (*err then holds the loader's message).
void* load_dll_cached(ScriptContext* ctx, const char* name, std::string* err);
// Unloads every module the context loaded; called last when it is destroyed.
void unload_dll_modules(const std::vector<void*>& modules);
std::vector<void*> dll_modules_of(ScriptContext* ctx);

// --- calls from C (exec_api.cpp) ---
// vn_ExecuteFunction_2 with the message of an error the callee raised in
// *raised (empty when it failed without raising).
int execute_function(ScriptContext* ctx, const char* name, Datum* args, Datum** results,
                     CallInfo* ci, std::string* raised);

// --- object registry (builtins_obj.cpp) ---
// Runs the host's deferred type registration (ql_set_object_types_loader) once.
void ensure_object_types();

// --- reports (errors.cpp) ---
// Reports the context's last exception as the statement loop does; the
// line it is placed at.
int report_last_exception(ScriptContext* ctx);
// Reports an error record (another context's) as this context reports its
// own: console and message box as its error output says, with file and line.
void report_exception_record(ScriptContext* ctx, const ExceptionRecord& r);

// --- built-in rows (builtins_eval.cpp, builtins_config.cpp, builtins_obj.cpp, extlib.cpp) ---
// At the end of a root context: frees the objects its scripts made with
// ObjCreate that are still there (see builtins_obj.cpp).
void free_made_objects(ScriptContext* ctx);
// At the end of a root context: calls `ql_autounload` of each library it
// loaded that exports one (see extlib.cpp).
void call_autounload(ScriptContext* ctx);

void install_service_builtins(ScriptContext* ctx);
void install_config_builtins(ScriptContext* ctx);
void install_obj_builtins(ScriptContext* ctx);
void install_extlib_builtins(ScriptContext* ctx);

}  // namespace ql
