// BLAS and LAPACK come into the process with the first operation that needs
// them. Binding the optimised BLAS costs more than ten million instructions
// (it carries thousands of symbol relocations), which every run of a script
// without matrix algebra would otherwise pay at start-up.
//
// Unlike the families of lazy_numerics.cpp, the whole list is loaded at
// once, into the global scope, on the first look-up: each LAPACK and BLAS
// routine is looked up where it is first called, and the library's own
// look-ups (its error hook) and the thread control find what they look for.
#include <dlfcn.h>

#include <string>

#include "la_internal.h"
#include "kvmath/lazy_library.h"
#include "xlib/x_except.h"

#ifndef KV_NUMERICS_LIBS
#define KV_NUMERICS_LIBS ""
#endif

namespace kvm {
namespace {

// Kept to the process's end, like the libraries.
kvmath::LazyLibrary& numerics() {
  static kvmath::LazyLibrary* lib =
      new kvmath::LazyLibrary("BLAS/LAPACK", KV_NUMERICS_LIBS, kvmath::LibraryScope::global);
  std::call_once(lib->once, [] {
    kvmath::start_loading(*lib);
    if (kvmath::load_all(*lib)) blas_loaded();
  });
  return *lib;
}

}  // namespace

void load_numerics() { (void)numerics(); }

void* numerics_symbol(const char* name) {
  const kvmath::LazyLibrary& lib = numerics();
  // the libraries loaded before one failed stay usable
  void* p = kvmath::loaded_symbol(lib, name);
  const bool failed = !lib.unloadable.empty();
  if (!p && !failed) p = dlsym(RTLD_DEFAULT, name);
  if (!p) {
    const std::string why = lib.reason.empty() ? lib.unloadable + ": cannot be loaded" : lib.reason;
    const std::string msg = std::string(lib.what) + ": " + (failed ? why : std::string(name) + " not found");
    x_raise(X_ERR_GENERIC, msg.c_str());
  }
  return p;
}

}  // namespace kvm
