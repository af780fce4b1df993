// String-keyed hash maps with chained buckets. Each entry remembers its
// hash, so a walk can find the next bucket from the entry alone and survive
// the removal of the entry it has just handed out.
#include "xlib/x_map.h"
#include "xlib/x_mem.h"

#include <cstring>
#include <string_view>

// Stores the caller's pointers under copied string keys; the map never frees those values. Lookup,
// install and removal all hash the key and go through find_slot, whose returned link lets them
// read, append or unlink without a second search. An install may trigger grow, which relinks the
// same entries into a larger bucket array: their addresses stay put while their order can change.
// Nothing here locks, so threads sharing a map that changes must do so themselves.
struct x_map_entry {
  x_map_entry* next;
  size_t hash;
  void* value;
  size_t key_len;
  char key[1];  // key_len bytes and a terminator follow
};

struct x_map {
  x_map_entry** buckets;
  size_t nbuckets;
  size_t count;
};

namespace {
size_t hash_key(const char* key, size_t len) {  // FNV-1a
  size_t h = 1469598103934665603ull;
  for (size_t i = 0; i < len; ++i) {
    h ^= static_cast<unsigned char>(key[i]);
    h *= 1099511628211ull;
  }
  return h;
}

// Returns the link that points at the match, or the null link that ends the chain. Writing through
// it inserts or unlinks, with no special case for the bucket head.
x_map_entry** find_slot(const x_map* m, const char* key, size_t len, size_t h) {
  x_map_entry** slot = &m->buckets[h % m->nbuckets];
  for (; *slot; slot = &(*slot)->next)
    if ((*slot)->hash == h && (*slot)->key_len == len && std::memcmp((*slot)->key, key, len) == 0)
      return slot;
  return slot;
}

// Doubles the bucket array; on failure the map simply stays as it is.
void grow(x_map* m) {
  if (m->nbuckets > (size_t(-1) >> 2) / sizeof(x_map_entry*)) return;
  size_t n = m->nbuckets * 2 + 1;
  auto* b = static_cast<x_map_entry**>(x_malloc_0(n * sizeof(x_map_entry*)));
  if (!b) return;
  for (size_t i = 0; i < m->nbuckets; ++i) {
    for (x_map_entry* e = m->buckets[i]; e;) {
      x_map_entry* next = e->next;
      // The stored hash picks the new bucket without reading the key. This overwrites e->next,
      // hence the copy taken above.
      e->next = b[e->hash % n];
      b[e->hash % n] = e;
      e = next;
    }
  }
  x_free(m->buckets);
  m->buckets = b;
  m->nbuckets = n;
}
}  // namespace

x_map* x_map_create(int buckets) {
  // find_slot takes the hash modulo nbuckets, so there must be at least one bucket.
  size_t n = buckets > 0 ? size_t(buckets) : 1;
  auto* m = static_cast<x_map*>(x_malloc(sizeof(x_map)));
  if (!m) return nullptr;
  m->buckets = static_cast<x_map_entry**>(x_malloc_0(n * sizeof(x_map_entry*)));
  if (!m->buckets) {
    x_free(m);
    return nullptr;
  }
  m->nbuckets = n;
  m->count = 0;
  return m;
}

void x_map_destroy(x_map* m) {
  if (!m) return;
  for (size_t i = 0; i < m->nbuckets; ++i) {
    for (x_map_entry* e = m->buckets[i]; e;) {
      x_map_entry* next = e->next;
      x_free(e);
      e = next;
    }
  }
  x_free(m->buckets);
  x_free(m);
}

int x_map_install(x_map* m, const char* key, void* value) {
  if (!m || !key) return 0;
  size_t len = std::strlen(key);
  size_t h = hash_key(key, len);
  x_map_entry** slot = find_slot(m, key, len, h);
  if (*slot) {
    (*slot)->value = value;
    return 1;
  }
  // sizeof already covers key[1], so adding len leaves room for the terminator.
  auto* e = static_cast<x_map_entry*>(x_malloc(sizeof(x_map_entry) + len));
  if (!e) return 0;
  e->hash = h;
  e->value = value;
  e->key_len = len;
  std::memcpy(e->key, key, len + 1);
  e->next = nullptr;
  *slot = e;
  ++m->count;
  // Comes after the last use of slot, which may point into the array grow frees. With one bucket
  // the third entry triggers it (3 > 2) and leaves 3 buckets.
  if (m->count > 2 * m->nbuckets) grow(m);
  return 1;
}

void* x_map_lookup_len(const x_map* m, const char* key, size_t len) {
  if (!m || !key) return nullptr;
  x_map_entry* e = *find_slot(m, key, len, hash_key(key, len));
  return e ? e->value : nullptr;
}

void* x_map_lookup(const x_map* m, const char* key) {
  return key ? x_map_lookup_len(m, key, std::strlen(key)) : nullptr;
}

// Tells a stored null from a missing key, which x_map_lookup cannot; a missing key leaves *value
// untouched.
int x_map_lookup_ex(const x_map* m, const char* key, void** value) {
  if (!m || !key) return 0;
  size_t len = std::strlen(key);
  x_map_entry* e = *find_slot(m, key, len, hash_key(key, len));
  if (!e) return 0;
  if (value) *value = e->value;
  return 1;
}

int x_map_remove_key(x_map* m, const char* key, void** old_value) {
  if (!m || !key) return 0;
  size_t len = std::strlen(key);
  x_map_entry** slot = find_slot(m, key, len, hash_key(key, len));
  x_map_entry* e = *slot;
  if (!e) return 0;
  if (old_value) *old_value = e->value;
  *slot = e->next;
  x_free(e);
  --m->count;
  return 1;
}

size_t x_map_get_count(const x_map* m) { return m ? m->count : 0; }

static x_map_entry* first_from(const x_map* m, size_t bucket) {
  for (; bucket < m->nbuckets; ++bucket)
    if (m->buckets[bucket]) return m->buckets[bucket];
  return nullptr;
}

x_map_pos x_map_get_start_pos(const x_map* m) { return m ? first_from(m, 0) : nullptr; }

// Moves *pos on before returning, so the caller may remove the entry just handed out, but not the
// one *pos now names. An install that grows the map in mid-walk can make the walk skip or repeat
// entries.
int x_map_get_next(const x_map* m, x_map_pos* pos, const char** key, void** value) {
  if (!m || !pos || !*pos) return 0;
  x_map_entry* e = *pos;
  if (key) *key = e->key;
  if (value) *value = e->value;
  *pos = e->next ? e->next : first_from(m, e->hash % m->nbuckets + 1);
  return 1;
}
