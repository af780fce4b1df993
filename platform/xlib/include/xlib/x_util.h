// Small services: a monotonic timer, character classes of the ASCII range,
// the MD5 digest and the runtime folder of GUI libraries.
#pragma once
#include <stddef.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

// Seconds on a monotonic clock (never goes back); differences measure run time.
X_API double x_get_timer(void);

// Character classes of the 256 byte values: bits of x_ascii_table[byte].
// Only the ASCII letters A-Z and a-z count as letters; bytes 128..255 are in
// no class.
enum { X_ASCII_ALPHA = 1, X_ASCII_ALNUM = 2, X_ASCII_DIGIT = 4 };
X_API extern const unsigned char x_ascii_table[256];
#define x_ascii_isalpha(c) (x_ascii_table[(unsigned char)(c)] & X_ASCII_ALPHA)
#define x_ascii_isalnum(c) (x_ascii_table[(unsigned char)(c)] & X_ASCII_ALNUM)
#define x_ascii_isdigit(c) (x_ascii_table[(unsigned char)(c)] & X_ASCII_DIGIT)

// The MD5 digest (RFC 1321) of n bytes as a new 16-byte block freed with
// x_free; null when memory runs out or data is null with n > 0.
X_API unsigned char* x_bf_md5(const void* data, size_t n);
// The same into a caller's 16-byte buffer.
X_API void x_md5_digest(const void* data, size_t n, unsigned char out[16]);

// Before a Qt application object is made: when XDG_RUNTIME_DIR is not set
// (root shells, containers, batch jobs), points it at a folder of this user
// alone (/tmp/runtime-UID, mode 0700, made if missing), so that headless runs
// stay quiet on standard error. An existing setting is left alone.
X_API void x_ensure_runtime_dir(void);

X_END_DECLS
