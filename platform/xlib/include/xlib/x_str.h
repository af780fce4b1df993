// C strings of the runtime. Texts returned here are new blocks freed with x_free.
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

X_API char* x_str_dup(const char* s);              // null for null
X_API size_t x_str_len(const char* s);             // 0 for null
// Copies at most size - 1 characters and always terminates (size > 0).
X_API char* x_str_ncpy(char* dst, const char* src, size_t size);
X_API int x_str_cmp(const char* a, const char* b);         // null sorts first
X_API int x_str_cmp_nocase(const char* a, const char* b);  // as x_ascii_casecmp (xlib/x_ascii.h)
X_API char* x_str_reverse(char* s);                         // in place
X_API char* x_str_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
X_API char* x_str_vprintf(const char* fmt, va_list ap);
X_API char* x_str_trim_front(char* s);   // in place: leading blanks removed
X_API char* x_str_trim_all(char* s);     // in place: leading and trailing blanks removed

// A new text with every occurrence of `find` in `s` replaced by `replace`
// (null counts as empty), scanning left to right without overlaps. An empty
// `find` gives a plain copy. Null when `s` is null or memory runs out.
X_API char* x_str_find_replace(const char* s, const char* find, const char* replace);
// A new text with & < > " ' written as XML entities, so it can stand in
// element text and in attribute values of either quote. Null for null or
// when memory runs out.
X_API char* x_str_xml_escape(const char* s);
// A new text for showing a value on one line: backslash, double quote and
// the control characters become C escapes (\n, \t, \r, \b, \f, \v, \\, \",
// others as \ooo octal); bytes from 128 up stay as they are. Null for null
// or when memory runs out.
X_API char* x_str_escape(const char* s);
// Nonzero when `s` is null or holds nothing but blanks (space, tab, line
// feed, carriage return, vertical tab, form feed).
X_API int x_str_isspace(const char* s);
// Frees a null-terminated array of texts and the array itself; null is ignored.
X_API void x_str_free_a(char** array);

X_END_DECLS
