/*
 * Resolves function names in shared libraries that are opened one by one, on demand. A binder
 * first calls start_loading and then lazy_symbol for a name, which searches the open handles and
 * lets load_next open further list entries until the name turns up. The list position, the handles
 * and the error text live in the LazyLibrary, so a failure stays recorded and later lookups return
 * null at once.
 */
#include "kvmath/lazy_library.h"

#include <dlfcn.h>

#include "xlib/x_except.h"

namespace kvmath {

void start_loading(LazyLibrary& lib) {
  std::lock_guard<std::mutex> lock(lib.names_lock);
  // load_next reads sonames without the lock; that holds because a rename either finished before
  // this line or is refused after it.
  lib.started = true;
}

bool rename_library(LazyLibrary& lib, const char* sonames) {
  std::lock_guard<std::mutex> lock(lib.names_lock);
  if (lib.started || !sonames) return false;
  lib.sonames = sonames;
  return true;
}

bool load_next(LazyLibrary& lib) {
  while (lib.unloadable.empty() && lib.next < lib.sonames.size()) {
    size_t end = lib.sonames.find(':', lib.next);
    if (end == std::string::npos) end = lib.sonames.size();
    std::string soname = lib.sonames.substr(lib.next, end - lib.next);
    // Steps past the colon: for "a:b" the ends are 1 and 3, so next becomes 2 and then 4, which is
    // beyond the size and ends the loop.
    lib.next = end + 1;
    if (soname.empty()) continue;
    void* h = dlopen(soname.c_str(), RTLD_LAZY | (lib.scope == LibraryScope::global ? RTLD_GLOBAL : RTLD_LOCAL));
    if (!h) {
      const char* e = dlerror();
      lib.unloadable = soname;
      lib.reason = e ? e : "";
      return false;
    }
    lib.handles.push_back(h);
    return true;
  }
  return false;
}

bool load_all(LazyLibrary& lib) {
  while (load_next(lib)) {
  }
  return lib.unloadable.empty();
}

void* loaded_symbol(const LazyLibrary& lib, const char* name) {
  for (void* h : lib.handles)
    if (void* p = dlsym(h, name)) return p;
  return nullptr;
}

void* lazy_symbol(LazyLibrary& lib, const char* name) {
  if (!lib.why.empty()) return nullptr;
  for (;;) {
    if (void* p = loaded_symbol(lib, name)) return p;
    if (!load_next(lib)) break;
  }
  if (!lib.unloadable.empty()) {
    lib.why = std::string(lib.what) + " cannot be loaded: " + (lib.reason.empty() ? lib.unloadable : lib.reason);
    return nullptr;
  }
  // not a shared library of its own (linked in), or the list was empty
  if (void* p = dlsym(RTLD_DEFAULT, name)) return p;
  lib.why = std::string(lib.what) + ": " + name + " not found in " +
            (lib.sonames.empty() ? std::string("the process") : lib.sonames);
  return nullptr;
}

void raise_unloaded(const LazyLibrary& lib) { x_raise(X_ERR_GENERIC, lib.why.c_str()); }

}  // namespace kvmath
