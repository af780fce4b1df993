// Stacks of pointers, used where deep recursion would exhaust the machine stack.
#pragma once
#include <stddef.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

typedef struct x_stack x_stack;

X_API x_stack* x_stack_new(void);         // null when out of memory
X_API void x_stack_destroy(x_stack* st);  // null is ignored; items are the caller's
// Pushes an item: 1, or 0 (stack unchanged) when memory runs out.
X_API int x_stack_push(x_stack* st, void* item);
// The top item, removed; null when the stack is empty.
X_API void* x_stack_pop(x_stack* st);
X_API void* x_stack_peek(const x_stack* st);  // null when empty
X_API size_t x_stack_count(const x_stack* st);

X_END_DECLS
