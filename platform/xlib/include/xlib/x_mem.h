// Memory of the base runtime. Every library allocates values and texts it
// hands across library boundaries through these, so whoever receives them
// can free them with x_free.
#pragma once
#include <stddef.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

// A block of n bytes, or null when memory runs out.
X_API void* x_malloc(size_t n);
// A zero-filled block of n bytes, or null.
X_API void* x_malloc_0(size_t n);
// Never null: raises the out-of-memory error 0xE0000002 (as a C++ exception
// of type x_exception, see x_except.h) when memory runs out.
X_API void* x_malloc_check_intern(size_t n);
// Resizes a block from x_malloc; null (and the old block untouched) on failure.
X_API void* x_realloc(void* p, size_t n);
// Frees a block of this runtime; null is ignored.
X_API void x_free(void* p);
// Bytes currently allocated through this runtime.
X_API size_t x_malloc_used_mem(void);

// Test hook: after `n` more successful allocations every allocation fails
// until the hook is reset with a negative n. Used to prove that out-of-memory
// paths give their documented failure results.
X_API void x_malloc_fail_after(long n);

X_END_DECLS
