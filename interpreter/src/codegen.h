// Code generation helpers called by the grammar's actions.
#pragma once
#include "ql_internal.h"
#include "opcodes.h"

namespace ql {

inline int32_t code_pos(ScriptContext* ctx) { return int32_t(ctx->code.size()); }
void emit_byte(ScriptContext* ctx, int b);
void emit_i16(ScriptContext* ctx, int v);
void emit_u32(ScriptContext* ctx, uint32_t v);
void emit_f64(ScriptContext* ctx, double v);
void emit_zeros(ScriptContext* ctx, int n);
void patch_u32(ScriptContext* ctx, int32_t at, uint32_t v);
void emit_string_literal(ScriptContext* ctx, const std::string& s);
void emit_name_ref(ScriptContext* ctx, const char* name);
void emit_line(ScriptContext* ctx, int line);
void update_line_instruction(ScriptContext* ctx);
void emit_number(ScriptContext* ctx, double v);

// A variable token as a reference (varpush, arg, local, vararg).
void emit_var_ref(ScriptContext* ctx, int tok, Symbol* sym);
// Follows a reference with eval; warns when the variable was never assigned.
void emit_eval(ScriptContext* ctx, int tok, Symbol* sym);
// Logs the undefined-variable warning for a variable read before any assignment.
void warn_unassigned(ScriptContext* ctx, int tok, Symbol* sym);
// After a typed statement ran (or stopped at an error naming `reported`):
// the warnings of its reads that never ran, as a file would have had them.
void tell_unassigned_reads(ScriptContext* ctx, const std::string& reported);
void mark_assigned(ScriptContext* ctx, int tok, Symbol* sym);
void emit_call(ScriptContext* ctx, int op, const char* name, int n, int m);
// A call through a parameter: its name reference is written as already
// resolved to no symbol, so a global of the parameter's name is never called.
void emit_param_call(ScriptContext* ctx, const char* name, int n);

const std::string& token_text(ScriptContext* ctx, int index);

void begin_function(ScriptContext* ctx, Symbol* sym);
void finish_function(ScriptContext* ctx);
void mark_declared_global(ScriptContext* ctx, Symbol* sym);
void drop_unused_local(ScriptContext* ctx, int tok, Symbol* sym);
void forward_reference(ScriptContext* ctx, YySem& v);

}  // namespace ql
