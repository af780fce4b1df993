// C++ only: an allocator that draws standard containers' memory from
// x_malloc, so that the out-of-memory test hook reaches them and
// x_malloc_used_mem counts them. Exhaustion throws std::bad_alloc, which a
// library's exported functions catch and turn into their failure results.
#pragma once
#include <cstddef>
#include <new>

#include "xlib/x_mem.h"

namespace xlib {

template <class T>
struct XAlloc {
  using value_type = T;
  XAlloc() noexcept = default;
  template <class U>
  XAlloc(const XAlloc<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = x_malloc(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { x_free(p); }
  template <class U>
  bool operator==(const XAlloc<U>&) const noexcept { return true; }
};

// A new T built in x_malloc memory, or null when memory runs out.
template <class T, class... Args>
T* x_new(Args&&... args) {
  void* p = x_malloc(sizeof(T));
  if (!p) return nullptr;
  try {
    return new (p) T(static_cast<Args&&>(args)...);
  } catch (...) {
    // The constructor failed: null, as for no memory.
    x_free(p);
    return nullptr;
  }
}

template <class T>
void x_delete(T* p) {
  if (!p) return;
  p->~T();
  x_free(p);
}

}  // namespace xlib
