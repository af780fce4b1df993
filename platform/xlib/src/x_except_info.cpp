// Reading the code and message of a caught exception.
#include "xlib/x_except.h"
#include "xlib/x_str.h"

#include <exception>
#include <new>

void x_exception_init(void) {}

void x_raise_domain(unsigned int code, const char* message, unsigned int domain) {
  throw x_exception(code, message, domain);
}

// Meant to be called inside a catch handler; with no exception being handled it returns 0 and an
// empty record. It rethrows the current exception to sort it by type.
unsigned int _x_get_exception_code(x_exception_info* info) {
  x_exception_info local;
  // Lets a caller that wants only the code pass null.
  x_exception_info* out = info ? info : &local;
  out->code = 0;
  out->domain = 0;
  out->message[0] = '\0';
  std::exception_ptr current = std::current_exception();
  if (!current) return 0;
  try {
    std::rethrow_exception(current);
  } catch (const x_exception& e) {
    out->code = e.code;
    out->domain = e.domain;
    x_str_ncpy(out->message, e.message, sizeof out->message);
  } catch (const std::bad_alloc&) {
    out->code = X_ERR_OUT_OF_MEMORY;
    x_str_ncpy(out->message, "not enough (virtuell) memory", sizeof out->message);
  } catch (const std::exception& e) {
    out->code = X_ERR_GENERIC;
    x_str_ncpy(out->message, e.what(), sizeof out->message);
  } catch (...) {
    // Recorded for the caller, which reports the record.
    out->code = X_ERR_INTERNAL;
    x_str_ncpy(out->message, "*** internal error ***", sizeof out->message);
  }
  return out->code;
}
