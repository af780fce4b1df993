// The map kind's slot functions 0 to 6 (the operator slots live with the
// kind's table in map_ops.cpp).
#pragma once
#include "map.h"

namespace ql {

void map_destructor(ScriptContext* ctx, GcObject* o, int phase);
Datum* map_print(Datum* a, CallInfo* ci);
int map_set_prop(ScriptContext* ctx, Datum* obj, const char* name);
int map_method_call(ScriptContext* ctx, Datum* obj, const char* name, int n);
Datum* map_vec_assign(Datum* a, CallInfo* ci);
Datum* map_vec_eval_right(Datum* a, CallInfo* ci);
Datum* map_format(Datum* a, CallInfo* ci);

void install_map_builtins(ScriptContext* ctx);
void install_error_builtins(ScriptContext* ctx);

}  // namespace ql
