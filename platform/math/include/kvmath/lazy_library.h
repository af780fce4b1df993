// Shared libraries of the numerics that come into the process with their
// first use rather than at start-up, opened by the names they give
// themselves (sonames). Binding FFTW and SUNDIALS costs more than a
// thousand symbol relocations, and the optimised BLAS more than ten million
// instructions, which every script would pay at start-up whether it uses
// them or not. The interpreter loads libffi and Expat the same way.
//
// One family (FFTW, SUNDIALS, cminpack, BLAS/LAPACK) is one LazyLibrary.
// The family loads inside its own std::call_once (the `once` member); what
// is loaded and why loading failed are written there only and read after
// it, so the look-ups need no lock of their own.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "xlib/x_export.h"

namespace kvmath {

// Where the symbols of a loaded library go.
enum class LibraryScope {
  // kept to the family: its names do not meet another copy that a plug-in
  // may bring
  local,
  // the process's global scope: for a library whose own look-ups (error
  // hooks, thread control) search it by name
  global,
};

struct LazyLibrary {
  const char* what;     // the family's name in messages ("FFTW")
  std::string sonames;  // ':'-separated, tried in order; empty: already in the process
  LibraryScope scope;
  std::once_flag once;
  std::mutex names_lock;  // guards sonames and started
  bool started = false;
  std::vector<void*> handles;  // loaded so far, in list order
  size_t next = 0;             // where in sonames the next library to load starts
  std::string unloadable;      // the name that could not be loaded; empty when none failed
  std::string reason;          // the system loader's reason for it (may be empty)
  std::string why;             // the message a failure raises; empty when there was none
  LazyLibrary(const char* family, const char* list, LibraryScope where = LibraryScope::local)
      : what(family), sonames(list), scope(where) {}
};

// Only inside the family's std::call_once: loads the next library of the
// list. False when none is left, or when it cannot be loaded: then
// lib.unloadable and lib.reason say which and why, and nothing more loads.
X_API bool load_next(LazyLibrary& lib);

// Only inside the family's std::call_once: loads every library of the list
// now, in order, stopping at the first that cannot be loaded. True when
// none failed.
X_API bool load_all(LazyLibrary& lib);

// The address of `name` in the libraries loaded so far, or null.
X_API void* loaded_symbol(const LazyLibrary& lib, const char* name);

// Only inside the family's std::call_once: the address of `name`, looked up
// in the libraries loaded so far and then in the next ones of the list,
// loaded one at a time as an earlier one turns out to lack it (the way the
// linker drops a library nothing needs). On failure records why in
// lib.why ("FFTW cannot be loaded: ..." or "FFTW: fn not found in ...") and
// returns null.
X_API void* lazy_symbol(LazyLibrary& lib, const char* name);

// Raises the runtime error that says which library could not be loaded.
[[noreturn]] X_API void raise_unloaded(const LazyLibrary& lib);

// Marks the start of loading; the names cannot change after it.
X_API void start_loading(LazyLibrary& lib);

// Another list of library names before the first use; false once loading
// has started.
X_API bool rename_library(LazyLibrary& lib, const char* sonames);

}  // namespace kvmath

// Fills the member of `api` named like the function from `lib`.
#define KV_LAZY_BIND(lib, api, fn) \
  (api).fn = reinterpret_cast<decltype((api).fn)>(::kvmath::lazy_symbol(lib, #fn))
