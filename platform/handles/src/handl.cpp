// Handles are indexes into one table plus a generation counter in the high
// bits, so a freed handle that is reused never resolves for its old holder.
#include "handles/handl.h"

#include <mutex>
#include <vector>

namespace {
struct Slot {
  int type = 0;  // 0: free
  uint32_t generation = 1;
  void* record = nullptr;
};
constexpr int kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMask = 0x7ff;  // keeps handles positive

std::mutex g_lock;
std::vector<Slot> g_slots(1);  // slot 0 is never used: 0 is no handle
std::vector<uint32_t> g_free;

HANDL make_handle(uint32_t index, uint32_t gen) {
  return static_cast<HANDL>(((gen & kGenerationMask) << kIndexBits) | index);
}

Slot* find(HANDL h, int type) {
  if (h <= 0) return nullptr;
  uint32_t index = uint32_t(h) & kIndexMask;
  uint32_t gen = uint32_t(h) >> kIndexBits;
  if (index == 0 || index >= g_slots.size()) return nullptr;
  Slot& s = g_slots[index];
  if (s.type == 0 || s.type != type || (s.generation & kGenerationMask) != gen) return nullptr;
  return &s;
}
}  // namespace

HANDL handl_alloc(int type) {
  if (type <= 0) return 0;
  std::lock_guard<std::mutex> g(g_lock);
  uint32_t index;
  if (!g_free.empty()) {
    index = g_free.back();
    g_free.pop_back();
  } else {
    if (g_slots.size() > kIndexMask) return 0;
    try {
      g_slots.emplace_back();
    } catch (...) {
      // Out of memory: no handle (0), which every caller checks.
      return 0;
    }
    index = uint32_t(g_slots.size() - 1);
  }
  Slot& s = g_slots[index];
  s.type = type;
  s.record = nullptr;
  if ((s.generation & kGenerationMask) == 0) s.generation = 1;
  return make_handle(index, s.generation);
}

int handl_attach(HANDL h, int type, void* record) {
  std::lock_guard<std::mutex> g(g_lock);
  Slot* s = find(h, type);
  if (!s) return 0;
  s->record = record;
  return 1;
}

void* handl_get(HANDL h, int type) {
  std::lock_guard<std::mutex> g(g_lock);
  Slot* s = find(h, type);
  return s ? s->record : nullptr;
}

int handl_free(HANDL h, int type) {
  std::lock_guard<std::mutex> g(g_lock);
  Slot* s = find(h, type);
  if (!s) return 0;
  s->type = 0;
  s->record = nullptr;
  s->generation = (s->generation + 1) & kGenerationMask;
  if (s->generation == 0) s->generation = 1;
  try {
    g_free.push_back(uint32_t(h) & kIndexMask);
  } catch (...) {
    // the slot is lost for reuse, which is harmless
  }
  return 1;
}

HANDL handl_next(int type, HANDL after) {
  std::lock_guard<std::mutex> g(g_lock);
  uint32_t start = after > 0 ? (uint32_t(after) & kIndexMask) + 1 : 1;
  for (uint32_t i = start; i < g_slots.size(); ++i)
    if (g_slots[i].type == type) return make_handle(i, g_slots[i].generation);
  return 0;
}
