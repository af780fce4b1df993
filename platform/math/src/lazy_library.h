// Shared libraries of the numerics that come into the process with their
// first use rather than at start-up. Binding FFTW and SUNDIALS costs more
// than a thousand symbol relocations, which every script would pay at
// start-up whether it transforms or integrates anything or not.
#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace kvmath {

struct LazyLibrary {
  const char* what;     // the family's name in messages ("FFTW")
  std::string sonames;  // ':'-separated, tried in order; empty: already in the process
  std::once_flag once;
  std::mutex names_lock;  // guards sonames and started
  bool started = false;
  std::vector<void*> handles;  // loaded so far, in list order
  size_t next = 0;             // where in sonames the next library to load starts
  std::string why;             // why loading failed; empty when it did not
  LazyLibrary(const char* family, const char* list) : what(family), sonames(list) {}
};

// Only inside the family's std::call_once: the address of `name`, looked up
// in the libraries loaded so far and then in the next ones of the list,
// loaded one at a time as an earlier one turns out to lack it (the way the
// linker drops a library nothing needs). On failure records why in
// lib.why and returns null.
void* lazy_symbol(LazyLibrary& lib, const char* name);

// Raises the runtime error that says which library could not be loaded.
[[noreturn]] void raise_unloaded(const LazyLibrary& lib);

// Marks the start of loading; the names cannot change after it.
void start_loading(LazyLibrary& lib);

// Another list of library names before the first use; false once loading
// has started.
bool rename_library(LazyLibrary& lib, const char* sonames);

}  // namespace kvmath

// Fills the member of `api` named like the function from `lib`.
#define KV_LAZY_BIND(lib, api, fn) \
  (api).fn = reinterpret_cast<decltype((api).fn)>(::kvmath::lazy_symbol(lib, #fn))
