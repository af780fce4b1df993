// Structured errors of the runtime: a 32-bit code (0xE00000nn for the
// interpreter's errors) and a message of up to 256 characters.
#pragma once
#include "xlib/x_export.h"

#ifdef __cplusplus
#include <cstdint>
#include <exception>

// Thrown where the original raised a structured exception.
struct X_API x_exception : std::exception {
  uint32_t code;
  char message[257];
  uint32_t domain = 0;  // atom of the error domain (x_atom_from_string), 0 when none
  x_exception(uint32_t c, const char* msg);
  x_exception(uint32_t c, const char* msg, uint32_t domain_atom) : x_exception(c, msg) {
    domain = domain_atom;
  }
  const char* what() const noexcept override { return message; }
};
#endif

X_BEGIN_DECLS

#define X_ERR_OUT_OF_MEMORY 0xE0000002u
#define X_ERR_GENERIC 0xE0000001u   // "error occured"
#define X_ERR_INTERNAL 0xE0000004u  // "*** internal error ***"

// What a caught exception carried: its code, its domain atom (0 when none)
// and its message of up to 256 characters.
typedef struct x_exception_info {
  unsigned int code;
  unsigned int domain;
  char message[257];
} x_exception_info;

// Prepares the calling thread for raising and catching runtime errors and
// clears its record of the last one. Exceptions of this runtime are C++
// exceptions and need no further set-up, so this only resets state; it may
// be called any number of times.
X_API void x_exception_init(void);
// Raises an x_exception with code, message and domain atom.
X_API void x_raise_domain(unsigned int code, const char* message, unsigned int domain)
    __attribute__((noreturn));

// Raises an x_exception with the code and message (message may be null).
X_API void x_raise(unsigned int code, const char* message) __attribute__((noreturn));

#ifdef __cplusplus
// Only inside a catch block: fills `info` from the exception being handled
// and returns its code. An x_exception gives its own code, domain and
// message; std::bad_alloc gives 0xE0000002 with the out-of-memory message;
// another std::exception 0xE0000001 with its what() text; anything else
// 0xE0000004 "*** internal error ***". Outside a catch block the result is 0
// with an empty message. `info` may be null.
X_API unsigned int _x_get_exception_code(x_exception_info* info);
#endif

X_END_DECLS
