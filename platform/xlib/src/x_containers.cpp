// Hash tables, lists, stacks and handle tables of the runtime.
#include "xlib/x_handle.h"
#include "xlib/x_hash.h"
#include "xlib/x_list.h"
#include "xlib/x_stack.h"

#include <climits>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

#include "xlib/x_alloc.h"

using xlib::XAlloc;

// ---- hash tables

namespace {
// Without a hash function the key's address is hashed, so two equal strings in different places
// are different keys. Keys that Equal takes as equal must hash alike, so a table given a compare
// function needs a hash function that agrees with it.
struct Hasher {
  x_hash_func fn;
  size_t operator()(const void* k) const {
    return fn ? size_t(fn(k)) : std::hash<const void*>()(k);
  }
};
// The compare function follows strcmp: 0 means equal.
struct Equal {
  x_compare_func fn;
  bool operator()(const void* a, const void* b) const { return fn ? fn(a, b) == 0 : a == b; }
};
using HashMap = std::unordered_map<const void*, void*, Hasher, Equal,
                                   XAlloc<std::pair<const void* const, void*>>>;
}  // namespace

struct x_hash {
  HashMap map;
  x_hash(size_t buckets, x_hash_func h, x_compare_func c) : map(buckets, Hasher{h}, Equal{c}) {}
};

// Each step shifts the hash by four bits and adds the next byte; "ab" gives 97, then 97 * 16 + 98
// = 1650. Bytes from 0x80 up are added as negative numbers, so reading them as unsigned would
// change the hash of such keys. A null key hashes to 0, like the empty string.
unsigned long x_hash_elf_string(const void* key) {
  if (!key) return 0;
  uint32_t h = 0;
  for (auto* p = static_cast<const signed char*>(key); *p; ++p) {
    h = (h << 4) + uint32_t(int32_t(*p));
    uint32_t g = h & 0xF0000000u;
    // The top four bits are folded into bits 4 to 7 and then cleared, so the result stays below
    // 2^28 and the next shift loses nothing.
    if (g) {
      h ^= g >> 24;
      h &= ~g;
    }
  }
  return h;
}

x_hash* x_hash_create(size_t buckets, x_hash_func hash, x_compare_func cmp) {
  return xlib::x_new<x_hash>(buckets ? buckets : 1, hash, cmp);
}

void x_hash_destroy(x_hash* t) { xlib::x_delete(t); }

int x_hash_alloc_insert(x_hash* t, const void* key, void* value) {
  if (!t) return 0;
  try {
    // The table keeps the key pointer itself, so the key's memory must outlive the entry. For a
    // key already there only the value changes; the first key pointer stays.
    t->map.insert_or_assign(key, value);  // strong guarantee: unchanged on failure
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Null means either that the key is missing or that a null value was stored under it.
void* x_hash_lookup(const x_hash* t, const void* key) {
  if (!t) return nullptr;
  auto it = t->map.find(key);
  return it == t->map.end() ? nullptr : it->second;
}

// Only the entry goes; the key and the value remain the caller's to release.
int x_hash_remove(x_hash* t, const void* key) { return t && t->map.erase(key) ? 1 : 0; }
size_t x_hash_count(const x_hash* t) { return t ? t->map.size() : 0; }

// ---- lists

struct x_list_node {
  x_list_node* prev;
  x_list_node* next;
  void* item;
};

// In an empty list head and tail are both null; otherwise head->prev and tail->next are null.
struct x_list {
  x_list_node* head;
  x_list_node* tail;
  size_t count;
};

x_list* x_list_create(void) {
  auto* l = static_cast<x_list*>(x_malloc(sizeof(x_list)));
  if (l) *l = x_list{nullptr, nullptr, 0};
  return l;
}

// Frees the nodes but not the items they point to. The next pointer is read before its node is
// freed.
void x_list_destroy(x_list* l) {
  if (!l) return;
  for (x_list_node* n = l->head; n;) {
    x_list_node* next = n->next;
    x_free(n);
    n = next;
  }
  x_free(l);
}

x_list_pos x_list_add_head(x_list* l, void* item) {
  if (!l) return nullptr;
  auto* n = static_cast<x_list_node*>(x_malloc(sizeof(x_list_node)));
  if (!n) return nullptr;
  *n = x_list_node{nullptr, l->head, item};
  // In an empty list the new node becomes the tail as well.
  if (l->head) l->head->prev = n;
  else l->tail = n;
  l->head = n;
  ++l->count;
  return n;
}

x_list_pos x_list_add_tail(x_list* l, void* item) {
  if (!l) return nullptr;
  auto* n = static_cast<x_list_node*>(x_malloc(sizeof(x_list_node)));
  if (!n) return nullptr;
  *n = x_list_node{l->tail, nullptr, item};
  if (l->tail) l->tail->next = n;
  else l->head = n;
  l->tail = n;
  ++l->count;
  return n;
}

x_list_pos x_list_get_head_position(const x_list* l) { return l ? l->head : nullptr; }

// Moves the position on before returning the item, so the caller may remove the node just visited
// and go on. The position turns null after the last node; test it rather than the item, which may
// itself be null.
void* x_list_get_next(const x_list*, x_list_pos* pos) {
  if (!pos || !*pos) return nullptr;
  x_list_node* n = *pos;
  *pos = n->next;
  return n->item;
}

void* x_list_get_at(const x_list*, x_list_pos pos) { return pos ? pos->item : nullptr; }

// The position must belong to this list, whose ends and count are changed here. The node is freed,
// so the position is dead afterwards, while the item goes back to the caller.
void* x_list_remove_at(x_list* l, x_list_pos n) {
  if (!l || !n) return nullptr;
  if (n->prev) n->prev->next = n->next;
  else l->head = n->next;
  if (n->next) n->next->prev = n->prev;
  else l->tail = n->prev;
  --l->count;
  void* item = n->item;
  x_free(n);
  return item;
}

void* x_list_remove_head(x_list* l) { return l && l->head ? x_list_remove_at(l, l->head) : nullptr; }
size_t x_list_get_count(const x_list* l) { return l ? l->count : 0; }

// ---- stacks

struct x_stack {
  std::vector<void*, XAlloc<void*>> items;
};

x_stack* x_stack_new(void) { return xlib::x_new<x_stack>(); }
void x_stack_destroy(x_stack* st) { xlib::x_delete(st); }

int x_stack_push(x_stack* st, void* item) {
  if (!st) return 0;
  // The exception is turned into 0 here, and the stack is left as it was.
  try {
    st->items.push_back(item);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Null comes from an empty stack and from a pushed null alike; x_stack_count tells them apart.
void* x_stack_pop(x_stack* st) {
  if (!st || st->items.empty()) return nullptr;
  void* item = st->items.back();
  st->items.pop_back();
  return item;
}

void* x_stack_peek(const x_stack* st) { return st && !st->items.empty() ? st->items.back() : nullptr; }
size_t x_stack_count(const x_stack* st) { return st ? st->items.size() : 0; }

// ---- handle tables

namespace {
// The flag is kept apart from the pointer so that a null pointer can hold a valid handle.
struct Slot {
  void* ptr;
  bool live;
};
}  // namespace

// Handles start at 1, which leaves 0 free to mean failure or the end of a walk. The live field
// equals the number of slots whose flag is set.
struct x_handle_table {
  std::vector<Slot, XAlloc<Slot>> slots;  // handle h is slots[h - 1]
  size_t live = 0;
  size_t grow = 1;
};

x_handle_table* x_handle_table_create(int initial, int grow) {
  auto* t = xlib::x_new<x_handle_table>();
  if (!t) return nullptr;
  t->grow = grow > 0 ? size_t(grow) : 1;
  try {
    // This only sets memory aside; the table still has no slots, so no handle is valid yet.
    if (initial > 0) t->slots.reserve(size_t(initial));
  } catch (const std::bad_alloc&) {
    xlib::x_delete(t);
    return nullptr;
  }
  return t;
}

void x_handle_table_destroy(x_handle_table* t) { xlib::x_delete(t); }

// The sign is tested before the conversion to size_t, where a negative handle would become a huge
// number.
static Slot* live_slot(const x_handle_table* t, int h) {
  if (!t || h <= 0 || size_t(h) > t->slots.size()) return nullptr;
  auto* s = const_cast<Slot*>(&t->slots[size_t(h) - 1]);
  return s->live ? s : nullptr;
}

int x_handle_alloc(x_handle_table* t, void* ptr) {
  if (!t) return 0;
  // The scan runs only when some slot is free and takes the lowest one. Numbers are therefore
  // reused, and a handle kept after its release may come to name another pointer.
  if (t->live < t->slots.size()) {
    for (size_t i = 0; i < t->slots.size(); ++i) {
      if (t->slots[i].live) continue;
      t->slots[i] = Slot{ptr, true};
      ++t->live;
      return int(i + 1);
    }
  }
  // Keeps the new handle, which is the new size, within an int.
  if (t->slots.size() >= size_t(INT_MAX)) return 0;
  try {
    if (t->slots.size() == t->slots.capacity()) {
      // Grows by the table's step or by its present size, whichever is larger: with a step of 4, a
      // full table of 4 asks for 8 and a full table of 8 for 16.
      size_t step = t->slots.size() > t->grow ? t->slots.size() : t->grow;
      t->slots.reserve(t->slots.size() + step);
    }
    t->slots.push_back(Slot{ptr, true});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  ++t->live;
  return int(t->slots.size());
}

void* x_handle_get_ptr(const x_handle_table* t, int h) {
  Slot* s = live_slot(t, h);
  return s ? s->ptr : nullptr;
}

int x_handle_is_valid(const x_handle_table* t, int h) { return live_slot(t, h) != nullptr; }

// A second release of the same handle finds the slot not live and returns 0, so the count is not
// lowered twice.
int x_handle_free(x_handle_table* t, int h) {
  Slot* s = live_slot(t, h);
  if (!s) return 0;
  *s = Slot{nullptr, false};
  --t->live;
  return 1;
}

// Start with 0 and pass each result back in until 0 returns. With handles 1 and 3 live, the calls
// give 1, 3, 0. The handle passed in need not be live any more, so a walk may free as it goes.
int x_handle_next(const x_handle_table* t, int after) {
  if (!t) return 0;
  size_t i = after > 0 ? size_t(after) : 0;  // slots[i] is handle i + 1
  for (; i < t->slots.size(); ++i)
    if (t->slots[i].live) return int(i + 1);
  return 0;
}

size_t x_handle_count(const x_handle_table* t) { return t ? t->live : 0; }
