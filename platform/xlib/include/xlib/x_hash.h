// Hash tables with caller-chosen hashing and equality over pointer keys.
// Keys and values belong to the caller.
#pragma once
#include <stddef.h>
#include "xlib/x_export.h"
#include "xlib/x_tree.h"

X_BEGIN_DECLS

typedef unsigned long (*x_hash_func)(const void* key);
typedef struct x_hash x_hash;

// The ELF string hash: for each character taken as a signed byte,
// h = h * 16 + c; when the top four bits g of h are set, h ^= g >> 24 and
// those bits are cleared. A null key hashes to 0.
X_API unsigned long x_hash_elf_string(const void* key);

// A new table with about `buckets` buckets, hashing with `hash` (null: the
// pointer value) and treating keys as equal when `cmp` gives 0 (null:
// pointer identity). Null when memory runs out.
X_API x_hash* x_hash_create(size_t buckets, x_hash_func hash, x_compare_func cmp);
X_API void x_hash_destroy(x_hash* table);  // null is ignored
// Enters key with value; an equal key already present gets the new value
// (and keeps its key pointer). 1, or 0 (table unchanged) when memory runs out.
X_API int x_hash_alloc_insert(x_hash* table, const void* key, void* value);
// The value under key, or null.
X_API void* x_hash_lookup(const x_hash* table, const void* key);
// Removes key; 1 when it was present.
X_API int x_hash_remove(x_hash* table, const void* key);
X_API size_t x_hash_count(const x_hash* table);

X_END_DECLS
