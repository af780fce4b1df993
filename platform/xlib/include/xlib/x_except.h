// Structured errors of the runtime: a 32-bit code (0xE00000nn for the
// interpreter's errors) and a message of up to 256 characters.
#pragma once
#include "xlib/x_export.h"

#ifdef __cplusplus
#include <cstdint>
#include <exception>

// Thrown where the original raised a structured exception.
struct x_exception : std::exception {
  uint32_t code;
  char message[257];
  x_exception(uint32_t c, const char* msg);
  const char* what() const noexcept override { return message; }
};
#endif

X_BEGIN_DECLS

#define X_ERR_OUT_OF_MEMORY 0xE0000002u

// Raises an x_exception with the code and message (message may be null).
X_API void x_raise(unsigned int code, const char* message) __attribute__((noreturn));

X_END_DECLS
