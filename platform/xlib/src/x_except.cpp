/*
 * Throws errors as x_exception objects whose message is copied in, null becoming empty.
 */
#include "xlib/x_except.h"
#include "xlib/x_str.h"

x_exception::x_exception(uint32_t c, const char* msg) : code(c) {
  x_str_ncpy(message, msg ? msg : "", sizeof message);
}

void x_raise(unsigned int code, const char* message) { throw x_exception(code, message); }
