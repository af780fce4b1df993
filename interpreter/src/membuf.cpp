// Registered memory buffers: ids for real-matrix storage, dropped when the
// storage is freed or moved.
#include "lm_sl/ql_membuf.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace {

struct Buffer {
  const void* storage;  // the allocation (element 0)
  char* first;          // element 1
  size_t bytes;         // bytes from element 1 on
};

// Ids stay below 2^21 so that id x 2^32 + offset is a whole double.
constexpr uint32_t kMaxId = (1u << 21) - 1;

struct Registry {
  std::mutex lock;
  std::unordered_map<uint32_t, Buffer> by_id;
  std::unordered_map<const void*, uint32_t> by_storage;
  uint32_t next = 1;
};

// Kept to the process's end: a stopped read's leftovers may still be freed on
// a thread of their own while static objects are destroyed.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}
std::atomic<size_t> g_live{0};  // fast path for frees while nothing is registered

}  // namespace

double ql_mem_address(const Datum* value) {
  if (!value || value->type != DT_REAL_MATRIX || !value->u.m.elems) return -1;
  const MatrixDesc& m = value->u.m;
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.by_storage.find(m.elems);
  uint32_t id;
  if (it != r.by_storage.end()) {
    id = it->second;
    r.by_id[id].bytes = sizeof(double) * size_t(m.count);  // the count may have changed in place
  } else {
    if (r.by_id.size() >= kMaxId) return -1;
    do {
      id = r.next;
      r.next = r.next >= kMaxId ? 1 : r.next + 1;
    } while (r.by_id.count(id));
    r.by_id[id] = Buffer{m.elems, reinterpret_cast<char*>(&m.re[1]), sizeof(double) * size_t(m.count)};
    r.by_storage[m.elems] = id;
    g_live.store(r.by_id.size(), std::memory_order_relaxed);
  }
  return double(id) * 4294967296.0;
}

void* ql_mem_resolve(double address, size_t width) {
  if (!std::isfinite(address) || address < 0 || address != std::floor(address)) return nullptr;
  if (address >= double(kMaxId + 1) * 4294967296.0) return nullptr;
  auto id = uint32_t(address / 4294967296.0);
  double offset = address - double(id) * 4294967296.0;
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.by_id.find(id);
  if (it == r.by_id.end()) return nullptr;
  if (offset + double(width) > double(it->second.bytes)) return nullptr;
  return it->second.first + size_t(offset);
}

void ql_mem_forget(const void* storage) {
  if (!storage || g_live.load(std::memory_order_relaxed) == 0) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.by_storage.find(storage);
  if (it == r.by_storage.end()) return;
  r.by_id.erase(it->second);
  r.by_storage.erase(it);
  g_live.store(r.by_id.size(), std::memory_order_relaxed);
}
