// Handle tables: small positive integers standing for pointers, so that a
// pointer can be held where only an integer fits and a stale or made-up
// number resolves to nothing instead of to freed memory.
#pragma once
#include <stddef.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

typedef struct x_handle_table x_handle_table;

// A new table with room for `initial` handles, growing by at least `grow`.
// Null when memory runs out.
X_API x_handle_table* x_handle_table_create(int initial, int grow);
X_API void x_handle_table_destroy(x_handle_table* table);  // null is ignored
// A new handle (> 0) for ptr (null is allowed), or 0 when memory runs out.
// Freed handles are used again, lowest first.
X_API int x_handle_alloc(x_handle_table* table, void* ptr);
// The pointer of a live handle, or null for 0, negative, freed or unknown handles.
X_API void* x_handle_get_ptr(const x_handle_table* table, int handle);
// Nonzero when the handle is live.
X_API int x_handle_is_valid(const x_handle_table* table, int handle);
// Frees a live handle: 1, or 0 for a handle that is not live.
X_API int x_handle_free(x_handle_table* table, int handle);
// Iteration: the smallest live handle greater than `after` (pass 0 to
// start), or 0 at the end. Freeing the handle just returned is allowed.
X_API int x_handle_next(const x_handle_table* table, int after);
X_API size_t x_handle_count(const x_handle_table* table);

X_END_DECLS
