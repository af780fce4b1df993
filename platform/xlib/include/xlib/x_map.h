// String-keyed maps (hash tables). The map keeps its own copy of each key;
// values are the caller's pointers and are never freed by the map.
#pragma once
#include <stddef.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

typedef struct x_map x_map;
// A walk position: null when the walk is over.
typedef struct x_map_entry* x_map_pos;

// A new empty map with about `buckets` buckets (at least 1; the table grows
// when it fills up). Null when memory runs out.
X_API x_map* x_map_create(int buckets);
// Frees the map and its key copies (not the values); null is ignored.
X_API void x_map_destroy(x_map* map);
// Stores value under key, replacing the value of an existing key.
// 1, or 0 (map unchanged) when memory runs out or key is null.
X_API int x_map_install(x_map* map, const char* key, void* value);
// The value under key, or null (also for a null key).
X_API void* x_map_lookup(const x_map* map, const char* key);
// The same for a key given as `len` bytes that need not be terminated.
X_API void* x_map_lookup_len(const x_map* map, const char* key, size_t len);
// Nonzero when key is present; its value goes to *value when value is not null.
X_API int x_map_lookup_ex(const x_map* map, const char* key, void** value);
// Removes key. 1 when it was present (its value goes to *old_value when that
// is not null), else 0.
X_API int x_map_remove_key(x_map* map, const char* key, void** old_value);
// Number of keys.
X_API size_t x_map_get_count(const x_map* map);

// Walk in table order:
//   for (x_map_pos pos = x_map_get_start_pos(m); pos;) {
//     x_map_get_next(m, &pos, &key, &value); ... }
// Removing the key just returned is allowed during a walk; installing a new
// key or removing another one ends the walk's validity.
X_API x_map_pos x_map_get_start_pos(const x_map* map);
// Gives the entry at *pos (key and value may be null) and moves *pos on.
// 1, or 0 when *pos is null.
X_API int x_map_get_next(const x_map* map, x_map_pos* pos, const char** key, void** value);

X_END_DECLS
