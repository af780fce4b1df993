// Error objects: errors carried as values.
#pragma once
#include "gc.h"

namespace ql {

// A new error object with copies of the texts; null when out of memory.
GcObject* new_error_object(ScriptContext* ctx, const char* domain, int32_t code, const char* message);
bool is_error_object(const GcObject* o);

}  // namespace ql
