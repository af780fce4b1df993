// Map objects: data, the member walks and the helpers shared by the map
// slots, the operator slots and the built-ins.
#pragma once
#include <string>

#include "gc.h"
#include "xlib/x_tree.h"

struct x_hash;

namespace ql {

struct StrEntry;

// One pair of entry tables. A map normally uses its own pair; after
// obj_parent the parent uses the child's pair as well, so the pair counts
// its users and lives until the last one lets go.
// A map's first pair lives in the map's own block (one allocation less per
// map); it moves to a block of its own before a second map shares it.
// String entries are found through a hash of their keys; their key order
// (listing, saving) comes from a tree that takes in the entries added since
// the last ordered walk only when the next one asks for it, so a map that
// is only stored into and read never pays for ordering its keys.
struct MapTable {
  x_tree* str;         // string key -> Datum*, the entries in key order (see pending)
  x_dtree* num;        // number key -> Datum* (owned)
  StrEntry** slots;    // the string entries (owned) by key hash, open addressing; null while none
  uint32_t mask;       // slot count - 1
  uint32_t nstr;       // string entries
  StrEntry* pending;   // string entries not yet in str, a doubly linked list
  int32_t refs;
  int32_t inside;  // 1: in its map's block, freed with it
};

// The tree of a table's string entries in key order (x_tree_node_key is the
// key, x_tree_node_value the Datum*), brought up to date first; null when
// out of memory. Valid until the table next changes.
const x_tree* ordered_str(const MapTable* t);
// The number of string entries.
inline size_t str_count(const MapTable* t) { return t->nstr; }

}  // namespace ql

struct MapData {
  ql::MapTable* active;   // the tables reads and writes go to
  ql::MapTable* own;      // the tables the map was created with
  int32_t str_return;     // missing keys read as "" instead of 0
  GcObject* methods;
  GcObject* parent;
  GcObject* self;
};

namespace ql {

extern const ObjectType map_type;

inline MapData* map_of(const GcObject* o) { return reinterpret_cast<MapData*>(o->data[1]); }
inline bool is_map_value(const Datum& d) {
  return d.type == DT_GC_OBJECT && d.u.gc && d.u.gc->type == &map_type;
}

// The script function a map's methods object names for `member` (own
// methods only), or null.
const char* own_method(const MapData* m, const char* member);
// The first hit along the parent chain (not the map itself); cycles end the walk.
const char* parent_method(const MapData* m, const char* member);
// Own methods, then the parent chain.
const char* find_method(const MapData* m, const char* member);

// Checks a value for storing: 0 or an error code.
uint32_t check_storable(const Datum& v);
// Stores a copy of v under the key value k (a one-element string or a real
// number): 0 or an error code.
uint32_t map_store(MapData* m, const Datum& key, const Datum& v);
uint32_t map_store_str(MapData* m, const char* key, const Datum& v);
// The stored value for the key, or null (missing or not a key).
const Datum* map_find(const MapData* m, const Datum& key);
// Checks a key value: 0 or an error code.
uint32_t check_key(const Datum& key);
// A copy of the stored value (or of the missing-key value) for the stack.
Datum value_for_stack(const MapData* m, const Datum* stored);

// A map whose properties are its entries and nothing else: no methods
// object and no parent, so no getter, setter or method can answer for a
// name. Null for any other value.
inline MapData* plain_map(const Datum& d) {
  if (!is_map_value(d)) return nullptr;
  MapData* m = map_of(d.u.gc);
  return m && !m->methods && !m->parent ? m : nullptr;
}
// Whether obj.name on a plain map is its entry: no native method has the
// name, and it is not "__parent__".
bool plain_member_name(const char* name);
// Whether fn is the built-in obj_create (which the machine may run itself).
bool is_obj_create(BuiltinFunction fn);
// The entry under a string key of the map's active tables, or null.
const Datum* map_find_str(const MapData* m, const char* key);

// `m[key]` and `m[key] = v` of a plain map by a number or a one-element
// text, done on the stack as the index slots do them (object, key and, for
// the store, value on top; a reference stands for its variable) without
// the slot call: -1 when the values are not of that kind (nothing done),
// otherwise 0 or the error code the slot would report.
int plain_map_index_read(ScriptContext* ctx);
int plain_map_index_store(ScriptContext* ctx);

// Pops n values, calls fn with them as a 1-based array and pushes its
// result; the callee's error code (0 on success).
uint32_t call_native_method(ScriptContext* ctx, BuiltinFunction fn, int n);

// Runs a script method on the n values on top of the stack; 0 on success.
// On an error the context's exception record is filled and the code
// returned; with `swallow` the method's frames and values are also cleaned
// away (the caller goes on), otherwise they wait for the raise that follows.
uint32_t run_method_guarded(ScriptContext* ctx, const char* fname, int n, bool swallow = false);
// The message of the last error a method raised, when its code is `code`
// (empty otherwise); forgets it.
std::string take_method_error(uint32_t code);

}  // namespace ql
