// Allocation with a small header so that the runtime can tell how much
// memory it holds (x_malloc_used_mem) and so that any library can free
// what another allocated.
//
// Blocks of 32 MiB and more (large matrices) get mappings of their own that
// ask the kernel for transparent huge pages, and the last few released ones
// are kept for reuse: scripts release and allocate results of one size over
// and over, and a fresh mapping costs a page fault and a page of zeroing per
// 4 KiB touched, more than the arithmetic on it.
#include "xlib/x_mem.h"
#include "xlib/x_except.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {
// 16 bytes keep the user block aligned for doubles and long doubles.
struct alignas(16) Header {
  size_t size;
  size_t magic;
};
constexpr size_t kMagic = 0x4b564d454d424c4bull;

// Bytes in use, counted per thread: a shared counter would cost a locked
// instruction on every allocation and release, which small objects (script
// values, map entries) pay many times over. Each thread adds to its own
// counter with plain stores; the total is the sum of the live threads'
// counters and of what ended threads left behind. A block freed by another
// thread than the one that allocated it makes one counter negative and the
// other positive; the sum stays exact.
//
// Small blocks released by a thread are kept for its next allocations of
// the same size class (a few dozen per class): scripts make and drop small
// values (numbers turned into 1 x 1 matrices, strings, map entries) at a
// high rate, and the C library's own path costs several times more than
// taking a block off a list. Kept blocks do not count as used. Builds with
// a sanitizer keep none, so that it sees every release.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define X_MEM_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(X_MEM_SANITIZED)
constexpr bool kKeepSmall = false;
#else
constexpr bool kKeepSmall = true;
#endif
// Class k holds blocks of 16k - 8 user bytes: with the header and the C
// library's own 8 bytes that fills its 16-byte steps, so rounding a request
// up to its class costs no memory.
constexpr size_t kSmallMax = 248;                      // user sizes kept
constexpr size_t kSmallClasses = (kSmallMax + 8) / 16 + 1;  // classes 1 to 16
constexpr int kSmallKeep = 32;                         // kept per class and thread
constexpr size_t kMagicKept = 0x4b564d454d4b5054ull;
inline size_t small_class(size_t n) { return (n + 8 + 15) >> 4; }
// A small block is allocated with its class's full size, so that any block
// of the class can serve any request of it (under a sanitizer with the size
// asked for, so that it sees every overrun).
inline size_t capacity(size_t n) { return kKeepSmall && n <= kSmallMax ? 16 * small_class(n) - 8 : n; }

struct ThreadCount {
  std::atomic<long long> bytes{0};  // written by its own thread only
  ThreadCount* prev = nullptr;
  ThreadCount* next = nullptr;
  void* kept[kSmallClasses] = {};   // headers of kept blocks, linked through their user bytes
  int kept_n[kSmallClasses] = {};
};
struct Counts {
  std::mutex lock;
  ThreadCount* head = nullptr;
  long long retired = 0;  // what ended threads counted
  pthread_key_t key;
  bool key_ok = false;
};
Counts& counts();
__attribute__((tls_model("initial-exec"))) thread_local ThreadCount* t_count = nullptr;

// A thread's counter leaves the list when the thread ends.
void retire_count(void* p) {
  auto* t = static_cast<ThreadCount*>(p);
  Counts& c = counts();
  {
    std::lock_guard<std::mutex> g(c.lock);
    c.retired += t->bytes.load(std::memory_order_relaxed);
    if (t->prev) t->prev->next = t->next;
    else c.head = t->next;
    if (t->next) t->next->prev = t->prev;
  }
  if (t_count == t) t_count = nullptr;  // a later release in this thread starts a new one
  for (void* h : t->kept)
    while (h) {
      void* next = *reinterpret_cast<void**>(static_cast<Header*>(h) + 1);
      std::free(h);
      h = next;
    }
  delete t;
}

Counts& counts() {
  // kept to the process's end: threads may still end after static destruction
  static Counts* c = [] {
    auto* n = new Counts;
    n->key_ok = pthread_key_create(&n->key, retire_count) == 0;
    return n;
  }();
  return *c;
}

__attribute__((noinline)) ThreadCount* new_count() {
  Counts& c = counts();
  auto* t = new (std::nothrow) ThreadCount;
  if (!t) return nullptr;
  {
    std::lock_guard<std::mutex> g(c.lock);
    t->next = c.head;
    if (c.head) c.head->prev = t;
    c.head = t;
  }
  if (c.key_ok) pthread_setspecific(c.key, t);
  t_count = t;
  return t;
}

// Adds n (which may be negative) to the calling thread's counter.
__attribute__((noinline)) void count_bytes_first(long long n) {
  ThreadCount* t = new_count();
  if (!t) {  // no memory for a counter: the total still has to add up
    Counts& c = counts();
    std::lock_guard<std::mutex> g(c.lock);
    c.retired += n;
    return;
  }
  t->bytes.store(t->bytes.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

inline void count_bytes(long long n) {
  ThreadCount* t = t_count;
  if (__builtin_expect(!t, 0)) return count_bytes_first(n);
  t->bytes.store(t->bytes.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

long long used_bytes() {
  Counts& c = counts();
  std::lock_guard<std::mutex> g(c.lock);
  long long sum = c.retired;
  for (ThreadCount* t = c.head; t; t = t->next) sum += t->bytes.load(std::memory_order_relaxed);
  return sum;
}
std::atomic<long> g_fail_after{-1};

bool injected_failure() {
  long n = g_fail_after.load();
  if (n < 0) return false;
  if (n == 0) return true;
  g_fail_after.store(n - 1);
  return false;
}

Header* header_of(void* p) { return static_cast<Header*>(p) - 1; }

// A kept block of the class of n, made ready for n bytes; null when the
// thread keeps none.
inline void* take_kept(size_t n) {
  ThreadCount* t = t_count;
  size_t k = small_class(n);
  if (!t || !t->kept_n[k]) return nullptr;
  auto* h = static_cast<Header*>(t->kept[k]);
  t->kept[k] = *reinterpret_cast<void**>(h + 1);
  --t->kept_n[k];
  h->size = n;
  h->magic = kMagic;
  t->bytes.store(t->bytes.load(std::memory_order_relaxed) + (long long)n, std::memory_order_relaxed);
  return h + 1;
}

// Keeps a released small block (its bytes already uncounted); false when
// the class is full.
inline bool keep(Header* h) {
  ThreadCount* t = t_count;
  size_t k = small_class(h->size);
  if (!t || t->kept_n[k] >= kSmallKeep) return false;
  h->magic = kMagicKept;
  *reinterpret_cast<void**>(h + 1) = t->kept[k];
  t->kept[k] = h;
  ++t->kept_n[k];
  return true;
}

// ---- large blocks ----
constexpr size_t kMagicLarge = 0x4b564d454d4c5247ull;
constexpr size_t kLargeMin = size_t(32) << 20;
constexpr size_t kHugePage = size_t(2) << 20;
// The user block starts this far into its mapping; the mapping's length is
// kept at its start.
constexpr size_t kLargeLead = 64;
constexpr int kCacheSlots = 4;
constexpr size_t kCacheBytes = size_t(1) << 30;

struct LargeCache {
  std::mutex lock;
  void* base[kCacheSlots] = {};
  size_t length[kCacheSlots] = {};
  size_t total = 0;
};
LargeCache& large_cache() {
  static LargeCache c;
  return c;
}

size_t mapping_length(size_t n) {
  return (n + kLargeLead + kHugePage - 1) / kHugePage * kHugePage;
}

// A mapping aligned to the huge-page size, so that all of it can be backed
// by huge pages.
void* map_large(size_t length) {
  size_t extra = length + kHugePage;
  void* raw = mmap(nullptr, extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1);
  size_t head = start - reinterpret_cast<uintptr_t>(raw);
  if (head) munmap(raw, head);
  if (extra - head > length) munmap(reinterpret_cast<void*>(start + length), extra - head - length);
  void* base = reinterpret_cast<void*>(start);
  madvise(base, length, MADV_HUGEPAGE);
  return base;
}

// A kept mapping that fits n bytes without wasting more than half of it.
void* take_cached(size_t length, size_t* got) {
  LargeCache& c = large_cache();
  std::lock_guard<std::mutex> g(c.lock);
  int best = -1;
  for (int i = 0; i < kCacheSlots; ++i) {
    if (!c.base[i] || c.length[i] < length || c.length[i] / 2 > length) continue;
    if (best < 0 || c.length[i] < c.length[best]) best = i;
  }
  if (best < 0) return nullptr;
  void* b = c.base[best];
  *got = c.length[best];
  c.total -= c.length[best];
  c.base[best] = nullptr;
  return b;
}

void release_large(void* base, size_t length) {
  LargeCache& c = large_cache();
  {
    std::lock_guard<std::mutex> g(c.lock);
    if (length <= kCacheBytes) {
      // make room: the oldest entries go first
      for (int i = 0; i < kCacheSlots && c.total + length > kCacheBytes; ++i) {
        if (!c.base[i]) continue;
        munmap(c.base[i], c.length[i]);
        c.total -= c.length[i];
        c.base[i] = nullptr;
      }
      for (int i = 0; i < kCacheSlots; ++i) {
        if (c.base[i]) continue;
        c.base[i] = base;
        c.length[i] = length;
        c.total += length;
        return;
      }
      // all slots taken: the first one makes way
      munmap(c.base[0], c.length[0]);
      c.total -= c.length[0];
      for (int i = 1; i < kCacheSlots; ++i) {
        c.base[i - 1] = c.base[i];
        c.length[i - 1] = c.length[i];
      }
      c.base[kCacheSlots - 1] = base;
      c.length[kCacheSlots - 1] = length;
      c.total += length;
      return;
    }
  }
  munmap(base, length);
}

// The memory and swap space of the machine: a block larger than both can
// never be filled. The system hands out such a mapping all the same (it
// counts on pages never touched), and the block's owner would then fill
// it for minutes until the system ends the process.
size_t machine_bytes() {
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return size_t(-1);
  const unsigned long long unit = si.mem_unit ? si.mem_unit : 1;
  const unsigned long long total = (static_cast<unsigned long long>(si.totalram) + si.totalswap) * unit;
  return total > size_t(-1) ? size_t(-1) : size_t(total);
}

__attribute__((noinline)) void* alloc_large(size_t n) {
  size_t length = mapping_length(n);
  if (length > machine_bytes()) return nullptr;
  size_t got = length;
  void* base = take_cached(length, &got);
  if (!base) base = map_large(length);
  if (!base) return nullptr;
  *static_cast<size_t*>(base) = got;
  auto* h = reinterpret_cast<Header*>(static_cast<char*>(base) + kLargeLead) - 1;
  h->size = n;
  h->magic = kMagicLarge;
  count_bytes((long long)n);
  return h + 1;
}

void* base_of_large(Header* h) { return reinterpret_cast<char*>(h + 1) - kLargeLead; }

// (out of line: the release of small blocks stays short)
__attribute__((noinline)) void free_large(Header* h) {
  count_bytes(-(long long)h->size);
  h->magic = 0;
  void* base = base_of_large(h);
  release_large(base, *static_cast<size_t*>(base));
}
}  // namespace

void* x_malloc(size_t n) {
  if (injected_failure() || n > (size_t(-1) >> 2)) return nullptr;
  if (n >= kLargeMin) return alloc_large(n);
  if (kKeepSmall && n <= kSmallMax)
    if (void* p = take_kept(n)) return p;
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + capacity(n)));
  if (!h) return nullptr;
  h->size = n;
  h->magic = kMagic;
  count_bytes((long long)n);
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
  if (old->magic == kMagicLarge) {
    void* base = base_of_large(old);
    if (n + kLargeLead <= *static_cast<size_t*>(base) && n >= kLargeMin / 2) {
      old->size = n;
      count_bytes((long long)n - (long long)old_size);
      return p;
    }
    void* q = x_malloc(n);
    if (!q) return nullptr;
    std::memcpy(q, p, old_size < n ? old_size : n);
    x_free(p);
    return q;
  }
  auto* h = static_cast<Header*>(std::realloc(old, sizeof(Header) + capacity(n)));
  if (!h) return nullptr;
  h->size = n;
  count_bytes((long long)n - (long long)old_size);
  return h + 1;
}

void x_free(void* p) {
  if (!p) return;
  Header* h = header_of(p);
  if (h->magic == kMagicLarge) return free_large(h);
  if (h->magic != kMagic) std::abort();  // not ours: freeing it would corrupt the heap
  count_bytes(-(long long)h->size);
  h->magic = 0;
  if (kKeepSmall && h->size <= kSmallMax && keep(h)) return;
  std::free(h);
}

size_t x_malloc_used_mem(void) { return size_t(used_bytes()); }

void x_malloc_fail_after(long n) { g_fail_after.store(n); }
