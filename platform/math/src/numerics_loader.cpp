// BLAS and LAPACK come into the process with the first operation that needs
// them. Binding the optimised BLAS costs more than ten million instructions
// (it carries thousands of symbol relocations), which every run of a script
// without matrix algebra would otherwise pay at start-up.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "la_internal.h"
#include "xlib/x_except.h"

namespace kvm {
namespace {

struct Numerics {
  std::vector<void*> handles;  // in load order: BLAS before LAPACK
  std::string why;             // why loading failed; empty when it did not
};

const Numerics& numerics() {
  static const Numerics* n = [] {
    auto* r = new Numerics;  // kept to the process's end, like the libraries
#ifdef KV_NUMERICS_LIBS
    std::string list = KV_NUMERICS_LIBS;
    for (size_t at = 0; at <= list.size();) {
      size_t end = list.find(':', at);
      if (end == std::string::npos) end = list.size();
      std::string name = list.substr(at, end - at);
      at = end + 1;
      if (name.empty()) continue;
      // global, so that the library's own look-ups (its error hook) and the
      // thread control find what they look for
      void* h = dlopen(name.c_str(), RTLD_LAZY | RTLD_GLOBAL);
      if (!h) {
        const char* e = dlerror();
        r->why = e ? e : name + ": cannot be loaded";
        return r;
      }
      r->handles.push_back(h);
    }
#endif
    blas_loaded();
    return r;
  }();
  return *n;
}

}  // namespace

void load_numerics() { (void)numerics(); }

void* numerics_symbol(const char* name) {
  const Numerics& n = numerics();
  void* p = nullptr;
  for (void* h : n.handles)
    if ((p = dlsym(h, name))) break;
  if (!p && n.why.empty()) p = dlsym(RTLD_DEFAULT, name);
  if (!p) {
    std::string msg = "BLAS/LAPACK: " + (n.why.empty() ? std::string(name) + " not found" : n.why);
    x_raise(X_ERR_GENERIC, msg.c_str());
  }
  return p;
}

}  // namespace kvm
