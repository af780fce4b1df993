// Allocation with a small header so that the runtime can tell how much
// memory it holds (x_malloc_used_mem) and so that any library can free
// what another allocated.
#include "xlib/x_mem.h"
#include "xlib/x_except.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
// 16 bytes keep the user block aligned for doubles and long doubles.
struct alignas(16) Header {
  size_t size;
  size_t magic;
};
constexpr size_t kMagic = 0x4b564d454d424c4bull;
std::atomic<size_t> g_used{0};
std::atomic<long> g_fail_after{-1};

bool injected_failure() {
  long n = g_fail_after.load();
  if (n < 0) return false;
  if (n == 0) return true;
  g_fail_after.store(n - 1);
  return false;
}

Header* header_of(void* p) { return static_cast<Header*>(p) - 1; }
}  // namespace

void* x_malloc(size_t n) {
  if (injected_failure() || n > (size_t(-1) >> 2)) return nullptr;
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + n));
  if (!h) return nullptr;
  h->size = n;
  h->magic = kMagic;
  g_used += n;
  return h + 1;
}

void* x_malloc_0(size_t n) {
  void* p = x_malloc(n);
  if (p) std::memset(p, 0, n);
  return p;
}

void* x_malloc_check_intern(size_t n) {
  void* p = x_malloc(n);
  if (!p) x_raise(X_ERR_OUT_OF_MEMORY, "not enough (virtuell) memory");
  return p;
}

void* x_realloc(void* p, size_t n) {
  if (!p) return x_malloc(n);
  if (injected_failure() || n > (size_t(-1) >> 2)) return nullptr;
  Header* old = header_of(p);
  size_t old_size = old->size;
  auto* h = static_cast<Header*>(std::realloc(old, sizeof(Header) + n));
  if (!h) return nullptr;
  h->size = n;
  g_used += n;
  g_used -= old_size;
  return h + 1;
}

void x_free(void* p) {
  if (!p) return;
  Header* h = header_of(p);
  if (h->magic != kMagic) std::abort();  // not ours: freeing it would corrupt the heap
  g_used -= h->size;
  h->magic = 0;
  std::free(h);
}

size_t x_malloc_used_mem(void) { return g_used.load(); }

void x_malloc_fail_after(long n) { g_fail_after.store(n); }
