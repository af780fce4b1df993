// Error records that functions hand back instead of raising, and atoms:
// process-wide numbers for texts (error domains) that compare as integers.
#pragma once
#include "xlib/x_export.h"

X_BEGIN_DECLS

typedef unsigned int x_atom;

// The atom of a text: the same nonzero number for equal texts for the life
// of the process; 0 for null or when memory runs out.
X_API x_atom x_atom_from_string(const char* text);
// The text of an atom (lives as long as the process), or null for an unknown atom.
X_API const char* x_atom_to_string(x_atom atom);

typedef struct x_error x_error;

// Domain of file errors of the runtime; their codes are the system's errno values.
#define X_FILE_ERROR_DOMAIN "x-file-error"

// A new error record; the message is formatted like printf. Null when memory
// runs out (callers treat that as an error without details).
X_API x_error* x_error_new(const char* domain, int code, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
X_API void x_error_free(x_error* error);  // null is ignored
// Frees *error (when set) and sets it to null.
X_API void x_error_clear(x_error** error);
// Parts of a record; a null record gives 0, "" and "".
X_API int x_error_get_code(const x_error* error);
X_API const char* x_error_get_domain(const x_error* error);
X_API x_atom x_error_get_domain_atom(const x_error* error);
X_API const char* x_error_get_message(const x_error* error);

X_END_DECLS
