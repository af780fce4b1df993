// Debugger interface of the Quillet interpreter: the debug flag, breakpoints
// by source file and line, the variables of the running function and the
// prototypes of functions. A host's script editor and variable window call
// these, usually from inside its debug callback.
#pragma once
#include "lm_sl/quillet.h"

X_BEGIN_DECLS

// Debug flags: 0 off; QL_DEBUG_BREAKPOINTS stops only at breakpoints and
// sends no entry or exit events; QL_DEBUG_STEP stops at every line; any other
// non-zero value sends entry and exit events and stops nowhere.
#define QL_DEBUG_BREAKPOINTS 5
#define QL_DEBUG_STEP 10

// Events of the debug callback.
enum {
  QL_EVENT_STATEMENT = 0,   // also 99: before each statement is parsed (data null)
  QL_EVENT_ENTER = 1,       // a script function is entered (data: DebugEventData, its first line)
  QL_EVENT_STOP = 2,        // stopped at a line or at return (data: DebugEventData)
  QL_EVENT_LEAVE = 3,       // a script function is left (data: DebugEventData, zeros)
  QL_EVENT_CODE_CHANGED = 5 // a library was saved, or a function with breakpoints compiled again
};

// Data of the events 1 to 3: the line, and the source base name of the
// running function (null when not known) held in `buffer`.
typedef struct DebugEventData {
  int32_t line;
  const char* source;
  char buffer[256];
} DebugEventData;

// Sets the flag; returns the previous one.
X_API int ql_set_debug_flag(ScriptContext* ctx, int flag);
// Sets (set non-zero) or removes a breakpoint on the first line instruction
// of `line` in every script function compiled from the source base name
// (case-insensitive). The line when a function held it, else -1.
X_API int ql_set_breakpoint(ScriptContext* ctx, const char* source, int line, int set);
// For a line without code between lines of a function's code (a blank
// line, a comment, the middle of a statement): that function's next line
// with code (the first of them when functions of several files of that
// name span the line); -1 when no function of the source spans the line.
X_API int ql_next_code_line(ScriptContext* ctx, const char* source, int line);
// The absolute path of the script file read last (start-up file, load,
// eval_file) whose base name is `name` (case-insensitive), into out; 1, or
// 0 when no such file was read or the path does not fit.
X_API int ql_find_source_file(ScriptContext* ctx, const char* name, char* out, int size);
// Removes every breakpoint; 0.
X_API int ql_clear_breakpoints(ScriptContext* ctx);
// Entry i (from 0) of the running function's parameters, outputs and locals:
// its name and its value (type and payload, shared with the variable;
// undefined, type 279, for a parameter not passed or an output not wanted).
// 1, or 0 past the last entry or when no script function runs.
X_API int ql_get_local(ScriptContext* ctx, int i, char* name, int name_size, Datum* value);
X_API int ql_get_local_var(ScriptContext* ctx, const char* name, Datum* value);
// A global value (matrices, collected objects, real scalars); 1 or 0.
X_API int ql_get_global(ScriptContext* ctx, const char* name, Datum* value);
X_API int ql_get_global_scalar(ScriptContext* ctx, const char* name, double* value);
// The type code of a global (0 when not defined); ctx null: the current context.
X_API int ql_get_type(ScriptContext* ctx, const char* name, int name_len);
// 1 when the name is a script, built-in or DLL function.
X_API int ql_is_defined(ScriptContext* ctx, const char* name, int name_len);
// Inputs and outputs of a function; 1 when the name is defined.
X_API int ql_get_max_args(ScriptContext* ctx, const char* name, int* inputs, int* outputs);
// The prototype text ("<a, b> = f(x);"), cut to size; 1, or 0 for names that
// are no functions.
X_API int ql_get_prototype(ScriptContext* ctx, const char* name, char* buffer, int size);

// The text the format operation of a collected object's type gives (for a
// map its "__format__" method): 1 with a new text in *text (x_free), 0 when
// the operation gave no string or failed (the value stack and the frames
// as before, the error forgotten; no debug event is sent while it runs),
// -1 when the value is no object or its type has no format operation.
X_API int ql_format_object(ScriptContext* ctx, const Datum* value, char** text);

X_END_DECLS
