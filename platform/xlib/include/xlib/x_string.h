// Growable byte strings. Callers read `data` and `len` directly; `data` is
// always terminated by a zero byte after `len` bytes (the bytes themselves
// may contain zeros). Only these functions change the record.
#pragma once
#include <stddef.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

typedef struct x_string {
  char* data;       // len bytes and a terminating zero
  size_t len;       // bytes in use
  size_t allocated; // bytes reserved for data, the terminator included
} x_string;

// A new empty string with room for `reserve` bytes; null when memory runs out.
X_API x_string* x_string_new_len(size_t reserve);
// A new string holding a copy of `text` (null counts as empty); null on failure.
X_API x_string* x_string_new(const char* text);
// Appends one byte. 1, or 0 (string unchanged) when memory runs out or s is null.
X_API int x_string_append_c(x_string* s, char c);
// Appends n bytes (may contain zeros). 1, or 0 (string unchanged) on failure.
X_API int x_string_append_len(x_string* s, const char* bytes, size_t n);
// Appends a zero-terminated text. 1, or 0 (string unchanged) on failure.
X_API int x_string_append(x_string* s, const char* text);
// Sets the length: a smaller n truncates; a larger n appends zero bytes.
// 1, or 0 (string unchanged) when memory runs out or s is null.
X_API int x_string_set_size(x_string* s, size_t n);
// Frees the record. With free_data zero the data block is handed to the
// caller (free it with x_free) and returned; otherwise it is freed and the
// result is null.
X_API char* x_string_free(x_string* s, int free_data);

X_END_DECLS
