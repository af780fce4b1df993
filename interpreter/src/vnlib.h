// Compiled script libraries, the debugger's code edits and DLL functions
// declared by signature: the interpreter-internal entry points.
#pragma once
#include <string>

#include "ql_internal.h"

namespace ql {

// Writes the script functions (all, or those whose source base name is an
// element of the string matrix `names`) to a library file; 1 or 0.
int write_vnlib(ScriptContext* ctx, const char* path, const MatrixDesc* names);
// Reads a library, checks all of it, installs its functions and runs its
// LibMain; 1, or 0 (nothing installed when the file itself is at fault).
int read_vnlib(ScriptContext* ctx, const char* path);
// Checks a function's code block as a library delivers it: known opcodes,
// operands inside the block, positions on instruction starts, properly nested
// blocks, indexes within the function's counts. Gives the offset of the first
// body instruction and the recomputed stack need.
bool verify_function_code(const uint8_t* code, uint32_t len, int max_in, int max_out, int nlocals,
                          uint32_t* body_offset, uint16_t* stack_need, std::string* why);
// Calls a script function without arguments, dropping its result; 0 when it
// raised an error.
int run_function_quietly(ScriptContext* ctx, Symbol* s);

// Built-ins of libraries, debugging, profiling and DLL functions.
void install_library_builtins(ScriptContext* ctx);
// obj_save and obj_load.
void install_objxml_builtins(ScriptContext* ctx);

// A call of a DLL function symbol with the n arguments on top of the stack;
// pushes exactly one result.
void call_dll_function(ScriptContext* ctx, Symbol* s, int n);

// Debug events from the running code: a line instruction (with its operand,
// negative for a breakpoint), a function entered, a function left (at its
// return, or removed by unwinding).
void debug_line(ScriptContext* ctx, int16_t operand);
void debug_enter(ScriptContext* ctx, Symbol* s);
void debug_leave(ScriptContext* ctx, bool at_return);

// The letter of a C type name of a DLL signature, 0 when unknown.
char dll_type_letter(const char* name);
int register_dll_function(ScriptContext* ctx, const char* dll, const char* exp, const char* rtype,
                          const char* name, const MatrixDesc* argtypes);
void install_library_handlers(void (**table)(ScriptContext*));

}  // namespace ql
