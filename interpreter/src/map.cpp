// Map objects: entry tables, the exports for native code, marking, deep
// copy, the member walks, the map slots 0 to 6 and the obj_* built-ins.
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lm_sl/ql_debug.h"
#include "map.h"
#include "map_slots.h"
#include "xlib/x_hash.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace ql {
namespace {


// ---- tables ----
// Empty trees shared by every table that has no entry of that kind yet; a
// table gets its own tree with its first entry of the kind. Never written,
// never freed.
x_tree* shared_str_tree() {
  static x_tree* t = x_tree_create(x_compare_str);
  return t;
}
x_dtree* shared_num_tree() {
  static x_dtree* t = x_dtree_create();
  return t;
}

MapTable* table_new() {
  if (!shared_str_tree() || !shared_num_tree()) return nullptr;
  auto* t = static_cast<MapTable*>(x_malloc_0(sizeof(MapTable)));
  if (!t) return nullptr;
  t->str = shared_str_tree();
  t->num = shared_num_tree();
  t->refs = 1;
  return t;
}

void free_stored(Datum* v) {
  if (!v) return;
  if (v->type != DT_GC_OBJECT) free_datum_data(v);
  x_free(v);
}

// The tables of every map that has never stored anything: shared, never
// written, never freed. A map gets tables of its own on its first store.
MapTable* empty_table() {
  static MapTable* t = table_new();
  return t;
}

// Emptied key-order trees kept for the next map whose text keys are listed
// or saved: short-lived maps with a key or two may be listed one after the
// other, and a tree made and freed for each costs more than one emptied and
// taken again. (Kept to the end of the process, as the shared empty trees
// are.)
struct SpareTrees {
  static constexpr int kMax = 16;
  x_tree* v[kMax];
  int n = 0;
} g_spare_trees;

x_tree* new_str_tree() {
  if (g_spare_trees.n) return g_spare_trees.v[--g_spare_trees.n];
  return x_tree_create(x_compare_str);
}

// Frees a table's own key-order tree (the entries are the hash's), or
// empties a small one and keeps it.
void drop_str_tree(x_tree* tree) {
  if (x_tree_count(tree) > 4 || g_spare_trees.n == SpareTrees::kMax) return x_tree_destroy(tree);
  while (x_tree_node* n = x_tree_first(tree)) x_tree_delete(tree, n);
  g_spare_trees.v[g_spare_trees.n++] = tree;
}

void table_release(MapTable* t) {
  if (!t || t == empty_table() || --t->refs > 0) return;
  // a string entry's key lives in the entry's own block; the hash owns them
  if (t->slots) {
    for (uint32_t k = 0; k <= t->mask; ++k)
      if (t->slots[k]) free_stored(reinterpret_cast<Datum*>(t->slots[k]));
    x_free(t->slots);
  }
  if (t->str != shared_str_tree()) drop_str_tree(t->str);
  if (t->num != shared_num_tree()) {
    for (x_dtree_node* n = x_dtree_first(t->num); n; n = x_dtree_next(t->num, n))
      free_stored(static_cast<Datum*>(x_dtree_node_value(n)));
    x_dtree_destroy(t->num);
  }
  if (!t->inside) x_free(t);
}

// A stored copy of a value: null when memory runs out.
Datum* copy_datum(const Datum& src) {
  auto* r = static_cast<Datum*>(x_malloc_0(sizeof(Datum)));
  if (!r) return nullptr;
  try {
    make_value_copy(r, &src);
  } catch (...) {
    // Out of memory: null, which callers raise as QL_E_NOMEM.
    x_free(r);
    return nullptr;
  }
  try {
    matrix_to_scalar(r);
  } catch (...) {
    // Out of memory: the copy keeps its one-element matrix form, which holds the same value.
  }
  r->ops = ops_for_type(r->type);
  r->name = nullptr;
  return r;
}

// ---- the native method table ----
x_hash* native_methods();
Datum* b_obj_create(Datum*, CallInfo* ci);

// ---- marking ----
// The objects still to look at; its storage comes with the first push.
struct MarkStack {
  GcObject** v = nullptr;
  size_t n = 0, cap = 0;
  MarkStack() = default;
  MarkStack(const MarkStack&) = delete;
  MarkStack& operator=(const MarkStack&) = delete;
  ~MarkStack() { x_free(v); }
  bool push(GcObject* o) {
    if (n == cap) {
      size_t c = cap ? 2 * cap : 64;
      auto* p = static_cast<GcObject**>(x_realloc(v, c * sizeof *v));
      if (!p) return false;
      v = p;
      cap = c;
    }
    v[n++] = o;
    return true;
  }
};

bool keeps_nothing(const MapData* m) {
  return m->active == empty_table() && m->own == m->active && !m->methods && !m->parent;
}

// Puts an unmarked object on the stack. A map is marked here, so that it
// goes on at most once, and one that keeps nothing alive (no entries, no
// methods, no parent) is done with at once.
bool push_child(MarkStack& st, GcObject* o) {
  if (!o || o->mark) return true;
  if (o->type == &map_type) {
    o->mark = 1;
    if (keeps_nothing(map_of(o))) return true;
  }
  return st.push(o);
}

bool push_value_children(MarkStack& st, const Datum* v) {
  if (!v) return true;
  if (v->type == DT_GC_OBJECT) return push_child(st, v->u.gc);
  if (v->type == DT_VARIANT_MATRIX && v->u.m.var)
    for (int32_t k = 1; k <= v->u.m.count; ++k)
      if (v->u.m.var[k].type == DT_GC_OBJECT && !push_child(st, v->u.m.var[k].v.gc)) return false;
  return true;
}

bool push_table_children(MarkStack& st, const MapTable* t) {
  if (t->num != shared_num_tree())
    for (x_dtree_node* n = x_dtree_first(t->num); n; n = x_dtree_next(t->num, n))
      if (!push_value_children(st, static_cast<Datum*>(x_dtree_node_value(n)))) return false;
  if (t->slots)
    for (uint32_t k = 0; k <= t->mask; ++k)
      if (t->slots[k] && !push_value_children(st, reinterpret_cast<const Datum*>(t->slots[k]))) return false;
  return true;
}

// What a marked map keeps alive goes on the stack.
bool push_map_children(MarkStack& st, const MapData* m) {
  return push_table_children(st, m->active) && (m->own == m->active || push_table_children(st, m->own)) &&
         push_child(st, m->methods) && push_child(st, m->parent);
}

// Marks the whole graph reachable from a map with an explicit stack, so deep
// or cyclic graphs never exhaust the machine stack.
int map_mark(GcObject* root) {
  if (root->mark) return 1;
  MarkStack st;
  bool ok;
  if (root->type == &map_type) {
    root->mark = 1;
    ok = push_map_children(st, map_of(root));
  } else {
    ok = push_child(st, root);
  }
  while (ok && st.n) {
    GcObject* o = st.v[--st.n];
    if (o->type == &map_type) ok = push_map_children(st, map_of(o));  // marked when pushed
    else if (!o->mark) ok = o->mark_fn ? o->mark_fn(o) != 0 : (o->mark = 1, true);
  }
  return ok ? 1 : 0;
}

// ---- keys ----
bool key_is_string(const Datum& k) { return k.type == DT_STRING_MATRIX; }
double key_number(const Datum& k) { return k.type == DT_REAL_SCALAR ? k.u.num : k.u.m.re[1]; }
const char* key_text(const Datum& k) { return k.u.m.str[1]; }

}  // namespace

// A string entry: the stored value followed by its key, in one block. The
// value comes first, so the entry's address is its Datum*, which is what
// the ordered tree holds and what free_stored frees.
struct StrEntry {
  Datum value;
  StrEntry* prev;  // the pending list (entries not yet in the ordered tree)
  StrEntry* next;
  uint32_t hash;
  uint32_t len;
  bool ordered;  // in the ordered tree
  char key[1];
};

namespace {

// FNV-1a over the key's bytes; the length comes with it.
inline uint32_t key_hash(const char* key, uint32_t* len) {
  uint32_t h = 2166136261u;
  const char* p = key;
  for (; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  *len = uint32_t(p - key);
  return h;
}

// The slot holding the entry with the key, or the empty slot where it would
// go; the table has slots.
inline uint32_t slot_of(const MapTable* t, const char* key, uint32_t h, uint32_t len) {
  uint32_t i = h & t->mask;
  while (const StrEntry* e = t->slots[i]) {
    if (e->hash == h && e->len == len && std::memcmp(e->key, key, len) == 0) return i;
    i = (i + 1) & t->mask;
  }
  return i;
}

StrEntry* find_entry(const MapTable* t, const char* key) {
  if (!t->slots) return nullptr;
  uint32_t len, h = key_hash(key, &len);
  return t->slots[slot_of(t, key, h, len)];
}

const Datum* find_str(const MapTable* t, const char* key) {
  if (!key) return nullptr;
  return reinterpret_cast<const Datum*>(find_entry(t, key));
}

// Room for one more string entry (the slots at most half full, which keeps
// the runs of linear probing short); false when out of memory.
bool str_room(MapTable* t) {
  uint32_t cap = t->slots ? t->mask + 1 : 0;
  if (uint64_t(t->nstr + 1) * 2 <= uint64_t(cap)) return true;
  uint32_t ncap = cap ? cap * 2 : 4;
  if (ncap < cap) return false;
  auto** ns = static_cast<StrEntry**>(x_malloc_0(size_t(ncap) * sizeof(StrEntry*)));
  if (!ns) return false;
  for (uint32_t k = 0; k < cap; ++k)
    if (StrEntry* e = t->slots[k]) {
      uint32_t i = e->hash & (ncap - 1);
      while (ns[i]) i = (i + 1) & (ncap - 1);
      ns[i] = e;
    }
  x_free(t->slots);
  t->slots = ns;
  t->mask = ncap - 1;
  return true;
}

// Takes the entry in slot i out of the hash, moving later entries of its
// run back so that every entry stays reachable from its home slot.
void hash_remove(MapTable* t, uint32_t i) {
  uint32_t j = i;
  for (;;) {
    j = (j + 1) & t->mask;
    StrEntry* e = t->slots[j];
    if (!e) break;
    uint32_t home = e->hash & t->mask;
    // e may move to i unless its home lies cyclically in (i, j]
    bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (stays) continue;
    t->slots[i] = e;
    i = j;
  }
  t->slots[i] = nullptr;
  --t->nstr;
}

void pending_unlink(MapTable* t, StrEntry* e) {
  if (e->prev) e->prev->next = e->next;
  else t->pending = e->next;
  if (e->next) e->next->prev = e->prev;
  e->prev = e->next = nullptr;
}
const Datum* find_num(const MapTable* t, double key) {
  x_dtree_node* n = x_dtree_lookup(t->num, key);
  return n ? static_cast<Datum*>(x_dtree_node_value(n)) : nullptr;
}

// The map's active tables, made its own first when they are the shared
// empty ones; null when out of memory.
MapTable* writable(MapData* m) {
  if (m->active != empty_table()) return m->active;
  // (a map reads the empty pair only while it never had one of its own)
  auto* t = reinterpret_cast<MapTable*>(m + 1);
  t->str = shared_str_tree();
  t->num = shared_num_tree();
  t->slots = nullptr;
  t->mask = 0;
  t->nstr = 0;
  t->pending = nullptr;
  t->refs = 2;  // own and active
  t->inside = 1;
  m->own = m->active = t;
  return t;
}

static_assert(sizeof(MapData) % alignof(MapTable) == 0 && sizeof(GcObject) % alignof(MapData) == 0);

// The map's tables, moved out of its block so that they can outlive it;
// false when out of memory.
bool tables_on_their_own(MapData* m) {
  MapTable* t = m->own;
  if (!t->inside || t != reinterpret_cast<MapTable*>(m + 1)) return true;
  auto* c = static_cast<MapTable*>(x_malloc(sizeof(MapTable)));
  if (!c) return false;
  *c = *t;
  c->inside = 0;
  if (m->active == t) m->active = c;
  m->own = c;
  return true;
}

uint32_t store_num(MapData* m, double key, const Datum& v) {
  MapTable* t = writable(m);
  if (!t) return QL_E_NOMEM;
  x_dtree_node* n = x_dtree_lookup(t->num, key);
  if (n) {
    auto* old = static_cast<Datum*>(x_dtree_node_value(n));
    if (old && old->type == DT_REAL_SCALAR && v.type == DT_REAL_SCALAR) {
      old->u.num = v.u.num;
      return 0;
    }
    Datum* c = copy_datum(v);
    if (!c) return QL_E_NOMEM;
    x_dtree_node_set_value(n, c);
    free_stored(old);
    return 0;
  }
  if (t->num == shared_num_tree() && !(t->num = x_dtree_create())) {
    t->num = shared_num_tree();
    return QL_E_NOMEM;
  }
  Datum* c = copy_datum(v);
  if (!c) return QL_E_NOMEM;
  if (x_dtree_insert(t->num, key, c) != X_TREE_INSERTED) {
    free_stored(c);
    return QL_E_NOMEM;
  }
  return 0;
}

bool is_map_obj(const GcObject* o) { return o && o->type == &map_type; }

// ---- built-in helpers ----
Datum* fail(CallInfo* ci, uint32_t code) {
  ci->error = int32_t(code);
  return nullptr;
}
Datum* number(CallInfo* ci, double x) {
  Datum* r = ql_number(x);
  return r ? r : fail(ci, QL_E_NOMEM);
}
Datum* object_result(CallInfo* ci, GcObject* o) {
  Datum* r = take_result_array(ci);
  if (!r) return fail(ci, QL_E_NOMEM);
  r[1].type = DT_GC_OBJECT;  // as ql_create_object makes it
  r[1].u.gc = o;
  r[1].ops = &object_ops;
  return r;
}
bool is_real_value(const Datum& d) { return d.type == DT_REAL_SCALAR || d.type == DT_REAL_MATRIX; }
bool is_real1(const Datum& d) {
  return d.type == DT_REAL_SCALAR || (d.type == DT_REAL_MATRIX && d.u.m.count == 1);
}
double real_first(const Datum& d) { return d.type == DT_REAL_SCALAR ? d.u.num : d.u.m.re[1]; }

// The map of argument 1; null with the type error set.
MapData* map_arg(Datum* a, CallInfo* ci) {
  if (ci->nargs < 1 || !is_map_value(a[1])) {
    fail(ci, QL_E_ARGTYPE);
    return nullptr;
  }
  return map_of(a[1].u.gc);
}

ScriptContext* ctx_of(CallInfo* ci) { return ci->ctx ? ci->ctx : current_context(); }

}  // namespace

// ---- member walks ----
namespace {
const Datum* methods_entry(const MapData* m, const char* key) {
  if (!m->methods || !is_map_obj(m->methods)) return nullptr;
  return find_str(map_of(m->methods)->active, key);
}
const char* function_name(const Datum* d) {
  if (!d || d->type != DT_STRING_MATRIX || d->u.m.count != 1 || !d->u.m.str[1]) return nullptr;
  const char* s = d->u.m.str[1];
  return std::strlen(s) <= 255 ? s : nullptr;
}

// Walks the parent chain of m (m itself excluded), calling f on each parent
// until it returns true; a map seen before ends the walk.
template <typename F>
bool walk_parents(const MapData* m, F f) {
  if (!m->parent) return false;  // (most maps: no list to make)
  std::vector<const GcObject*> seen;
  std::unordered_set<const GcObject*> seen_set;
  seen.push_back(m->self);
  const GcObject* p = m->parent;
  while (p && is_map_obj(p)) {
    bool visited;
    if (seen_set.empty() && seen.size() < 32) {
      visited = false;
      for (const GcObject* s : seen) visited = visited || s == p;
      if (!visited) seen.push_back(p);
      if (seen.size() == 32) seen_set.insert(seen.begin(), seen.end());
    } else {
      visited = !seen_set.insert(p).second;
    }
    if (visited) {
      // a map that is its own parent is still looked at once
      if (p == m->self && p == m->parent) return f(map_of(p));
      return false;
    }
    if (f(map_of(p))) return true;
    p = map_of(p)->parent;
  }
  return false;
}
}  // namespace

const char* own_method(const MapData* m, const char* member) {
  return function_name(methods_entry(m, member));
}

const char* parent_method(const MapData* m, const char* member) {
  const char* hit = nullptr;
  walk_parents(m, [&](const MapData* p) { return (hit = own_method(p, member)) != nullptr; });
  return hit;
}

const char* find_method(const MapData* m, const char* member) {
  const char* f = own_method(m, member);
  return f ? f : parent_method(m, member);
}

uint32_t check_storable(const Datum& v) {
  if (v.type < DT_REAL_MATRIX || v.type > DT_REAL_SCALAR || v.type == DT_FUNCTION_REF) return QL_E_ARGTYPE;
  if (v.type == DT_GC_OBJECT && !is_map_value(v)) return QL_E_ARGTYPE;
  return 0;
}

uint32_t check_key(const Datum& k) {
  if (k.type == DT_STRING_MATRIX) return k.u.m.count == 1 ? 0u : uint32_t(QL_E_ARGFORMAT);
  if (k.type == DT_REAL_SCALAR) return 0;
  if (k.type == DT_REAL_MATRIX) return k.u.m.count == 1 ? 0u : uint32_t(QL_E_ARGFORMAT);
  return QL_E_ARGTYPE;
}

uint32_t map_store_str(MapData* m, const char* key, const Datum& v) {
  if (!key) return 0;  // a null string key stores nothing
  MapTable* t = writable(m);
  if (!t) return QL_E_NOMEM;
  Datum c;
  if (v.type == DT_REAL_SCALAR) {  // (the commonest value: nothing to copy or convert)
    c = Datum{};
    c.type = DT_REAL_SCALAR;
    c.u.num = v.u.num;
    c.ops = &real_scalar_ops;
  } else {
    try {
      make_value_copy(&c, &v);
      matrix_to_scalar(&c);
    } catch (...) {
      // Out of memory: told to the caller, which raises it.
      return QL_E_NOMEM;
    }
    c.ops = ops_for_type(c.type);
    c.name = nullptr;
  }
  uint32_t len, h = key_hash(key, &len);
  uint32_t at = 0;
  if (t->slots) {
    at = slot_of(t, key, h, len);
    if (StrEntry* e = t->slots[at]) {
      // the entry keeps its block and key; only the value changes
      if (e->value.type != DT_GC_OBJECT) free_datum_data(&e->value);
      e->value = c;
      return 0;
    }
  }
  StrEntry** before = t->slots;
  auto* e = str_room(t) ? static_cast<StrEntry*>(x_malloc(offsetof(StrEntry, key) + len + 1)) : nullptr;
  if (!e) {
    if (c.type != DT_GC_OBJECT) free_datum_data(&c);
    return QL_E_NOMEM;
  }
  if (t->slots != before) at = slot_of(t, key, h, len);  // the slots grew
  std::memcpy(e->key, key, len + 1);
  e->value = c;
  e->hash = h;
  e->len = len;
  e->ordered = false;
  e->prev = nullptr;
  e->next = t->pending;
  if (t->pending) t->pending->prev = e;
  t->pending = e;
  t->slots[at] = e;
  ++t->nstr;
  return 0;
}

const x_tree* ordered_str(const MapTable* ct) {
  auto* t = const_cast<MapTable*>(ct);  // ordering changes no entry
  if (!t->pending) return t->str;
  if (t->str == shared_str_tree()) {
    x_tree* tree = new_str_tree();
    if (!tree) return nullptr;
    t->str = tree;
  }
  while (StrEntry* e = t->pending) {
    if (x_tree_insert(t->str, e->key, &e->value) != X_TREE_INSERTED) return nullptr;
    pending_unlink(t, e);
    e->ordered = true;
  }
  return t->str;
}

bool plain_member_name(const char* name) {
  return !x_hash_lookup(native_methods(), name) && std::strcmp(name, "__parent__") != 0;
}

const Datum* map_find_str(const MapData* m, const char* key) { return find_str(m->active, key); }

bool is_obj_create(BuiltinFunction fn) { return fn == b_obj_create; }

uint32_t map_store(MapData* m, const Datum& key, const Datum& v) {
  if (uint32_t e = check_key(key)) return e;
  if (uint32_t e = check_storable(v)) return e;
  if (key_is_string(key)) return map_store_str(m, key_text(key), v);
  return store_num(m, key_number(key), v);
}

const Datum* map_find(const MapData* m, const Datum& key) {
  if (check_key(key)) return nullptr;
  if (key_is_string(key)) return find_str(m->active, key_text(key));
  return find_num(m->active, key_number(key));
}

namespace {
const Datum& deref(const Datum& d) { return d.type == DT_REFERENCE && d.u.ref ? *d.u.ref : d; }
bool quick_key(const Datum& k) {
  return k.type == DT_REAL_SCALAR || (k.type == DT_STRING_MATRIX && k.u.m.count == 1);
}
}  // namespace

int plain_map_index_read(ScriptContext* ctx) {
  Datum* key = ctx->top;
  Datum* obj = key - 1;
  MapData* m = plain_map(deref(*obj));  // (no methods: no __veceval__ to run)
  const Datum& k = deref(*key);
  if (!m || !quick_key(k)) return -1;
  const Datum* e = key_is_string(k) ? find_str(m->active, key_text(k)) : find_num(m->active, k.u.num);
  Datum v;
  if (e && e->type == DT_REAL_SCALAR) {
    v = Datum{};
    v.type = DT_REAL_SCALAR;
    v.u.num = e->u.num;
    v.ops = &real_scalar_ops;
  } else {
    v = value_for_stack(m, e);
  }
  // the key leaves the stack, the value takes the object's place
  free_datum_data(key);
  --ctx->top;
  *obj = v;
  return 0;
}

int plain_map_index_store(ScriptContext* ctx) {
  Datum* val = ctx->top;
  Datum* key = val - 1;
  Datum* obj = key - 1;
  MapData* m = plain_map(deref(*obj));  // (no methods: no __vecassign__ to run)
  const Datum& k = deref(*key);
  if (!m || !quick_key(k)) return -1;
  const Datum& v = deref(*val);
  if (uint32_t e = check_storable(v)) return int(e);
  uint32_t e = key_is_string(k) ? map_store_str(m, key_text(k), v) : store_num(m, k.u.num, v);
  if (e) return int(e);
  // object and key leave the stack, the value stays as the result
  Datum kept = *val;
  free_datum_data(key);
  ctx->top -= 2;
  *obj = kept;
  return 0;
}

Datum value_for_stack(const MapData* m, const Datum* stored) {
  Datum v{};
  if (stored) {
    make_value_copy(&v, stored);
    matrix_to_scalar(&v);
    v.ops = ops_for_type(v.type);
    return v;
  }
  if (m->str_return) {
    v.type = DT_STRING_MATRIX;
    if (!vn_AllocStringMatrix(&v.u.m, 1, 1)) raise_error(QL_E_NOMEM);
    v.u.m.str[1] = x_str_dup("");
    if (!v.u.m.str[1]) {
      vn_FreeStringMatrix(&v.u.m);
      raise_error(QL_E_NOMEM);
    }
    v.ops = &string_ops;
    return v;
  }
  return real_scalar(0);
}

// ---- deep copy ----
namespace {
// Copies the entries of src into dst; shared sub-maps stay shared and
// cycles are reproduced. The source graph is taken down completely before
// anything is stored, so a destination that is itself part of the source
// graph (a map copied into its own child) gives the copy of the graph as it
// was, and the copy always ends. Works through a queue, so deep graphs need
// no machine stack. 0 or an error code.
uint32_t deep_copy_into(ScriptContext* ctx, GcObject* src, GcObject* dst) {
  struct Entry {
    bool is_num;
    double num;
    std::string str;
    Datum* value;   // an owned copy, or null for a map
    GcObject* map;
  };
  struct Snapshot {
    GcObject* from;
    std::vector<Entry> entries;
  };
  GcPinList pins;
  pins.add(src);
  pins.add(dst);
  std::vector<Snapshot> snaps;
  std::unordered_map<const GcObject*, GcObject*> memo;
  memo[src] = dst;
  struct Release {
    std::vector<Snapshot>& s;
    ~Release() {
      for (auto& sn : s)
        for (auto& e : sn.entries) free_stored(e.value);
    }
  } release{snaps};
  // 1. every map reachable from src, with its entries as they are now
  std::vector<GcObject*> queue{src};
  std::unordered_set<const GcObject*> seen{src};
  for (size_t q = 0; q < queue.size(); ++q) {
    Snapshot sn{queue[q], {}};
    const MapTable* t = map_of(queue[q])->active;
    auto take = [&](Entry e, const Datum* v) -> bool {
      if (!v || v->type == DT_FUNCTION_REF || v->type < DT_REAL_MATRIX || v->type > DT_REAL_SCALAR) return true;
      if (is_map_value(*v)) {
        e.map = v->u.gc;
        if (seen.insert(e.map).second) {
          queue.push_back(e.map);
          pins.add(e.map);
        }
      } else if (!(e.value = copy_datum(*v))) {
        return false;
      }
      sn.entries.push_back(std::move(e));
      return true;
    };
    for (x_dtree_node* n = x_dtree_first(t->num); n; n = x_dtree_next(t->num, n))
      if (!take(Entry{true, x_dtree_node_key(n), {}, nullptr, nullptr}, static_cast<Datum*>(x_dtree_node_value(n))))
        return QL_E_NOMEM;
    for (uint32_t k = 0; t->slots && k <= t->mask; ++k)
      if (const StrEntry* e = t->slots[k])
        if (!take(Entry{false, 0, e->key, nullptr, nullptr}, &e->value)) return QL_E_NOMEM;
    snaps.push_back(std::move(sn));
  }
  // 2. a new empty map (no methods, no parent) for every other source map
  for (size_t q = 1; q < queue.size(); ++q) {
    GcObject* c = obj_create(ctx);
    if (!c) return QL_E_NOMEM;
    pins.add(c);
    memo[queue[q]] = c;
  }
  // 3. the entries, map references redirected to the copies
  for (Snapshot& sn : snaps) {
    MapData* d = map_of(memo[sn.from]);
    for (Entry& e : sn.entries) {
      Datum ov{};
      if (e.map) {
        ov.type = DT_GC_OBJECT;
        ov.u.gc = memo[e.map];
      }
      const Datum& v = e.map ? ov : *e.value;
      uint32_t err = e.is_num ? store_num(d, e.num, v) : map_store_str(d, e.str.c_str(), v);
      if (err) return err;
    }
  }
  return 0;
}

void set_parent(MapData* m, GcObject* parent) { m->parent = parent; }
}  // namespace

// ---- running methods ----
namespace {
uint32_t g_method_code = 0;
std::string g_method_message;
}  // namespace

std::string take_method_error(uint32_t code) {
  std::string m;
  if (g_method_code == code) m.swap(g_method_message);
  g_method_code = 0;
  g_method_message.clear();
  return m;
}

uint32_t run_method_guarded(ScriptContext* ctx, const char* fname, int n, bool swallow) {
  Datum* base = ctx->top - n;
  Frame* frame = ctx->frame;
  uint32_t code = 0;
  std::string msg;
  try {
    run_script_method(ctx, fname, n);
    return 0;
  } catch (const x_exception& e) {
    code = e.code;
    msg = e.message;
  } catch (const std::bad_alloc&) {
    code = QL_E_NOMEM;
    msg = error_message(QL_E_NOMEM);
  }
  record_exception(ctx, code, msg.c_str());
  if (!code) code = QL_E_ERROR;
  if (!swallow) {
    // the caller raises the code; the usual unwinding cleans up
    g_method_code = code;
    g_method_message = msg;
    return code;
  }
  if (ctx->frame > frame) {
    int quiet = ctx->abortable;  // no unwinding report for an error nobody sees
    ctx->abortable = 0;
    try {
      unwind_frames(ctx, frame);
    } catch (...) {
      // The error is recorded above and swallowed on purpose; an interrupt raised while its frames
      // are unwound must not stop the clean-up.
    }
    ctx->abortable = quiet;
  }
  ctx->stop_flag = 0;
  while (ctx->top > base) {
    Datum v = *ctx->top--;
    free_datum_data(&v);
  }
  return code;
}

uint32_t call_native_method(ScriptContext* ctx, BuiltinFunction fn, int n) {
  if (n < 0 || ctx->top - ctx->stack < n) return QL_E_INTERNAL;
  Datum* base = ctx->top - n;
  std::vector<Datum> args(size_t(n) + 1);
  std::vector<char> byval(size_t(n) + 1, 0);
  // Names of function values: the callee may reuse the value stack.
  std::vector<char*> names(size_t(n) + 1, nullptr);
  for (int k = 1; k <= n; ++k) {
    Datum& a = base[k];
    switch (a.type) {
      case DT_REAL_SCALAR: case DT_GC_OBJECT: args[k] = a; break;
      case DT_REAL_MATRIX: case DT_STRING_MATRIX: case DT_COMPLEX_MATRIX: case DT_VARIANT_MATRIX:
      case DT_OBJECT_MATRIX:
        args[k] = a;
        byval[k] = 1;
        break;
      case DT_REFERENCE:
        args[k] = *a.u.ref;  // borrowed: the variable keeps its storage
        if (args[k].type == DT_FUNCTION_REF) args[k].u.ptr = nullptr;
        break;
      case DT_SCRIPT_FUNCTION: case DT_BUILTIN_FUNCTION: case DT_DLL_FUNCTION:
        args[k] = Datum{};
        args[k].type = DT_FUNCTION_REF;
        args[k].u.fname = a.u.fname;
        names[k] = a.u.fname;
        break;
      default: return QL_E_INTERNAL;
    }
  }
  ctx->top = base;  // the arguments now belong to the call
  auto release = [&] {
    for (int k = 1; k <= n; ++k) {
      if (byval[k]) free_datum_data(&args[k]);
      else if (names[k]) x_free(names[k]);
    }
  };
  CallInfo ci{0, n, 1, ctx};
  Datum* res = nullptr;
  {
    GcValueRoots roots(args.data(), n);
    try {
      res = fn(args.data(), &ci);
    } catch (...) {
      release();
      throw;
    }
  }
  release();
  if (ci.error || !res) {
    if (res) {
      free_datum_data(&res[1]);
      x_free(res);
    }
    return ci.error ? uint32_t(ci.error) : QL_E_ERROR;
  }
  Datum d = res[1];
  x_free(res);
  if (d.type == DT_REAL_MATRIX) matrix_to_scalar(&d);
  d.ops = ops_for_type(d.type);
  if (!d.ops) d = real_scalar(0);
  if (ctx->top >= ctx->stack + (kStackSlots - 1)) {
    free_datum_data(&d);
    return QL_E_STACKOVF;
  }
  push_value(ctx, d);
  return 0;
}

// ---- slots 0 to 6 ----
void map_destructor(ScriptContext* ctx, GcObject* o, int phase) {
  MapData* m = map_of(o);
  if (!m) return;
  if (phase == 0) {
    if (!ctx) return;
    const char* f = own_method(m, "__destructor__");
    if (!f || ctx->top >= ctx->stack + (kStackSlots - 2)) return;
    Datum v{};
    v.type = DT_GC_OBJECT;
    v.u.gc = o;
    v.ops = &object_ops;
    Datum* base = ctx->top;
    push_value(ctx, v);
    // an error inside the destructor is recorded and otherwise ignored
    if (run_method_guarded(ctx, f, 1, true) == 0)
      while (ctx->top > base) {
        Datum r = *ctx->top--;
        free_datum_data(&r);
      }
    return;
  }
  table_release(m->own);
  table_release(m->active);
  o->data[1] = 0;  // the data lives in the object's own block
}

namespace {
void push_object(ScriptContext* ctx, GcObject* o) {
  Datum v{};
  v.type = DT_GC_OBJECT;
  v.u.gc = o;
  v.ops = &object_ops;
  push_value(ctx, v);
}
void push_text(ScriptContext* ctx, const char* s) {
  if (ctx->top >= ctx->stack + (kStackSlots - 1)) stack_overflow();
  Datum d{};
  d.type = DT_STRING_MATRIX;
  d.ops = &string_ops;
  if (!vn_AllocStringMatrix(&d.u.m, 1, 1)) raise_error(QL_E_NOMEM);
  d.u.m.str[1] = x_str_dup(s);
  if (!d.u.m.str[1]) {
    vn_FreeStringMatrix(&d.u.m);
    raise_error(QL_E_NOMEM);
  }
  push_value(ctx, d);
}
}  // namespace

Datum* map_print(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (!is_map_value(a[1])) return fail(ci, QL_E_ARGTYPE);
  ScriptContext* ctx = ctx_of(ci);
  GcObject* o = a[1].u.gc;
  if (const char* f = find_method(map_of(o), "__print__")) {
    Datum* base = ctx->top;
    push_object(ctx, o);
    if (uint32_t e = run_method_guarded(ctx, f, 1)) return fail(ci, e);
    while (ctx->top > base) {
      Datum r = *ctx->top--;
      free_datum_data(&r);
    }
    return number(ci, 0);
  }
  char buf[80];
  std::snprintf(buf, sizeof buf, "object (%s at 0x%0lX)\n", map_type.name,
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(o)));
  ql_outstring_buffered(ctx, buf);
  ql_flush_buffer(ctx);
  return number(ci, 0);
}

Datum* map_format(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (!is_map_value(a[1])) return fail(ci, QL_E_ARGTYPE);
  ScriptContext* ctx = ctx_of(ci);
  GcObject* o = a[1].u.gc;
  if (const char* f = find_method(map_of(o), "__format__")) {
    if (uint32_t e = run_method_guarded(ctx, f, 1)) return fail(ci, e);
    return number(ci, 1);
  }
  char buf[80];
  std::snprintf(buf, sizeof buf, "object (%s at 0x%0lX)", map_type.name,
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(o)));
  Datum* r = CreateString(buf);
  if (!r) return fail(ci, QL_E_NOMEM);
  r[1].ops = &string_ops;
  if (ctx->top > ctx->stack && ctx->top->type == DT_GC_OBJECT && ctx->top->u.gc == o) {
    *ctx->top = r[1];
    x_free(r);
    return number(ci, 0);
  }
  free_datum_data(&r[1]);
  x_free(r);
  return number(ci, 0);
}

int map_method_call(ScriptContext* ctx, Datum* obj, const char* name, int n) {
  GcObject* o = obj->u.gc;
  MapData* m = map_of(o);
  if (const char* f = own_method(m, name)) return int(run_method_guarded(ctx, f, n));
  if (auto fn = reinterpret_cast<BuiltinFunction>(x_hash_lookup(native_methods(), name)))
    return int(call_native_method(ctx, fn, n));
  if (const char* f = parent_method(m, name)) return int(run_method_guarded(ctx, f, n));
  if (n != 1) return int(QL_E_MEMBER);
  // a property read: getters of the map, then of its parents
  auto getter = [&](const MapData* p) -> int {
    const Datum* g = methods_entry(p, "__getprop__");
    if (g && is_map_value(*g)) {
      if (const char* f = function_name(find_str(map_of(g->u.gc)->active, name)))
        return int(run_method_guarded(ctx, f, 1));
    }
    if (const char* f = function_name(methods_entry(p, "__getproperty__"))) {
      push_text(ctx, name);
      return int(run_method_guarded(ctx, f, 2));
    }
    return -1;
  };
  int r = getter(m);
  if (r >= 0 || r < -1) return r;
  walk_parents(m, [&](const MapData* p) { return (r = getter(p)) != -1; });
  if (r != -1) return r;
  Datum v = value_for_stack(m, find_str(m->active, name));
  *obj = v;
  return 0;
}

int map_set_prop(ScriptContext* ctx, Datum* obj, const char* name) {
  GcObject* o = obj->u.gc;
  MapData* m = map_of(o);
  auto setter = [&](const MapData* p) -> int {
    const Datum* s = methods_entry(p, "__setprop__");
    if (s && is_map_value(*s)) {
      if (const char* f = function_name(find_str(map_of(s->u.gc)->active, name)))
        return int(run_method_guarded(ctx, f, 2));
    }
    if (const char* f = function_name(methods_entry(p, "__setproperty__"))) {
      push_text(ctx, name);
      return int(run_method_guarded(ctx, f, 3));
    }
    return -1;
  };
  int r = setter(m);
  if (r != -1) return r;
  walk_parents(m, [&](const MapData* p) { return (r = setter(p)) != -1; });
  if (r != -1) return r;
  Datum* val = ctx->top;
  if (std::strcmp(name, "__parent__") == 0) {
    if (!is_map_value(*val)) return int(QL_E_ASSIGN);
    set_parent(m, val->u.gc);
    if (uint32_t e = deep_copy_into(ctx, val->u.gc, o)) return int(e);
    ql_pop_special(ctx);
    return 0;
  }
  uint32_t e = check_storable(*val);
  if (!e) e = map_store_str(m, name, *val);
  if (e) {
    Datum v = *ctx->top--;
    free_datum_data(&v);
    --ctx->top;  // the object value owns nothing
    return int(e);
  }
  ql_pop_special(ctx);
  return 0;
}

// Slot 4: object, key, value on top of the stack.
Datum* map_vec_assign(Datum* a, CallInfo* ci) {
  if (ci->nargs != 3) return fail(ci, QL_E_NARGS);
  if (!is_map_value(a[1])) return fail(ci, QL_E_ARGTYPE);
  ScriptContext* ctx = ctx_of(ci);
  MapData* m = map_of(a[1].u.gc);
  if (uint32_t e = check_key(a[2])) return fail(ci, e);
  if (uint32_t e = check_storable(a[3])) return fail(ci, e);
  if (const char* f = find_method(m, "__vecassign__")) {
    if (uint32_t e = run_method_guarded(ctx, f, 3)) return fail(ci, e);
    return number(ci, 0);
  }
  if (uint32_t e = map_store(m, a[2], a[3])) return fail(ci, e);
  // object and key leave the stack, the value stays as the result
  Datum val = *ctx->top--;
  Datum key = *ctx->top--;
  free_datum_data(&key);
  *ctx->top = val;
  return number(ci, 0);
}

// Slot 5: object and key on top of the stack.
Datum* map_vec_eval_right(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  if (!is_map_value(a[1])) return fail(ci, QL_E_ARGTYPE);
  ScriptContext* ctx = ctx_of(ci);
  MapData* m = map_of(a[1].u.gc);
  if (uint32_t e = check_key(a[2])) return fail(ci, e);
  if (const char* f = find_method(m, "__veceval__")) {
    if (uint32_t e = run_method_guarded(ctx, f, 2)) return fail(ci, e);
    return number(ci, 0);
  }
  Datum v = value_for_stack(m, map_find(m, a[2]));
  Datum key = *ctx->top--;
  free_datum_data(&key);
  *ctx->top = v;
  return number(ci, 0);
}

// ---- built-ins ----
namespace {

Datum* b_obj_create(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  GcObject* o = obj_create(ctx_of(ci));
  if (!o) return number(ci, 0);
  return object_result(ci, o);
}

Datum* b_obj_set_at(Datum* a, CallInfo* ci) {
  if (ci->nargs != 3) return fail(ci, QL_E_NARGS);
  MapData* m = map_arg(a, ci);
  if (!m) return nullptr;
  if (uint32_t e = check_key(a[2])) return fail(ci, e);
  if (uint32_t e = check_storable(a[3])) return fail(ci, e);
  uint32_t e = map_store(m, a[2], a[3]);
  return number(ci, e == QL_E_NOMEM ? double(QL_E_NOMEM) : 0);
}

Datum* b_obj_lookup(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  MapData* m = map_arg(a, ci);
  if (!m) return nullptr;
  if (uint32_t e = check_key(a[2])) return fail(ci, e);
  auto* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r) return fail(ci, QL_E_NOMEM);
  try {
    r[1] = value_for_stack(m, map_find(m, a[2]));
  } catch (...) {
    // Out of memory: told to the script as QL_E_NOMEM.
    x_free(r);
    return fail(ci, QL_E_NOMEM);
  }
  return r;
}

Datum* b_obj_remove(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  MapData* m = map_arg(a, ci);
  if (!m) return nullptr;
  if (uint32_t e = check_key(a[2])) return fail(ci, e);
  MapTable* t = m->active;
  if (key_is_string(a[2])) {
    const char* key = key_text(a[2]);
    if (!key || !t->slots) return number(ci, 0);
    uint32_t len, h = key_hash(key, &len);
    uint32_t i = slot_of(t, key, h, len);
    StrEntry* e = t->slots[i];
    if (!e) return number(ci, 0);
    if (e->ordered) x_tree_delete(t->str, x_tree_lookup(t->str, e->key));
    else pending_unlink(t, e);
    hash_remove(t, i);
    free_stored(&e->value);  // the key goes with it
    return number(ci, 1);
  }
  x_dtree_node* n = x_dtree_lookup(t->num, key_number(a[2]));
  if (!n) return number(ci, 0);
  auto* v = static_cast<Datum*>(x_dtree_node_value(n));
  x_dtree_delete(t->num, n);
  free_stored(v);
  return number(ci, 1);
}

Datum* b_obj_has_key(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  MapData* m = map_arg(a, ci);
  if (!m) return nullptr;
  if (uint32_t e = check_key(a[2])) return fail(ci, e);
  return number(ci, map_find(m, a[2]) ? 1 : 0);
}

Datum* b_obj_count(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  MapData* m = map_arg(a, ci);
  if (!m) return nullptr;
  return number(ci, double(str_count(m->active) + x_dtree_count(m->active->num)));
}
Datum* b_obj_count_num(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  MapData* m = map_arg(a, ci);
  if (!m) return nullptr;
  return number(ci, double(x_dtree_count(m->active->num)));
}
Datum* b_obj_count_str(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  MapData* m = map_arg(a, ci);
  if (!m) return nullptr;
  return number(ci, double(str_count(m->active)));
}

Datum* string_column(CallInfo* ci, const std::vector<const char*>& keys) {
  if (keys.empty()) {
    Datum* r = CreateString("");
    return r ? r : fail(ci, QL_E_NOMEM);
  }
  auto* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r) return fail(ci, QL_E_NOMEM);
  r[1].type = DT_STRING_MATRIX;
  if (keys.size() > 0x7fffffff || !vn_AllocStringMatrix(&r[1].u.m, int32_t(keys.size()), 1)) {
    x_free(r);
    return fail(ci, QL_E_NOMEM);
  }
  for (size_t k = 0; k < keys.size(); ++k) {
    r[1].u.m.str[k + 1] = x_str_dup(keys[k]);
    if (!r[1].u.m.str[k + 1]) {
      vn_FreeStringMatrix(&r[1].u.m);
      x_free(r);
      return fail(ci, QL_E_NOMEM);
    }
  }
  return r;
}

Datum* number_column(CallInfo* ci, const std::vector<double>& keys) {
  if (keys.empty()) return number(ci, 0);
  auto* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r) return fail(ci, QL_E_NOMEM);
  r[1].type = DT_REAL_MATRIX;
  if (keys.size() > 0x7fffffff || !vn_AllocRealMatrix(&r[1].u.m, int32_t(keys.size()), 1)) {
    x_free(r);
    return fail(ci, QL_E_NOMEM);
  }
  for (size_t k = 0; k < keys.size(); ++k) r[1].u.m.re[k + 1] = keys[k];
  return r;
}

Datum* b_obj_keys(Datum* a, CallInfo* ci) {
  if (ci->nargs < 1 || ci->nargs > 3) return fail(ci, QL_E_NARGS);
  MapData* m = map_arg(a, ci);
  if (!m) return nullptr;
  const MapTable* t = m->active;
  auto first_text = [](const Datum& d) -> const char* {
    return d.u.m.count >= 1 ? d.u.m.str[1] : nullptr;
  };
  auto first_num = [](const Datum& d) -> double {
    return d.type == DT_REAL_SCALAR ? d.u.num : d.u.m.count >= 1 ? d.u.m.re[1] : 0;
  };
  std::vector<const char*> sk;
  std::vector<double> nk;
  bool texts = ci->nargs == 1 || a[2].type == DT_STRING_MATRIX;
  const x_tree* st = texts ? ordered_str(t) : nullptr;  // (number listings leave the text order alone)
  if (texts && !st) return fail(ci, QL_E_NOMEM);
  if (ci->nargs == 1) {
    for (x_tree_node* n = x_tree_first(st); n; n = x_tree_next(st, n))
      sk.push_back(static_cast<const char*>(x_tree_node_key(n)));
    return string_column(ci, sk);
  }
  if (ci->nargs == 2) {
    if (a[2].type == DT_STRING_MATRIX) {
      const char* from = first_text(a[2]);
      for (x_tree_node* n = from ? x_tree_lower_bound(st, from) : x_tree_first(st); n; n = x_tree_next(st, n))
        sk.push_back(static_cast<const char*>(x_tree_node_key(n)));
      return string_column(ci, sk);
    }
    if (!is_real_value(a[2])) return fail(ci, QL_E_ARGTYPE);
    for (x_dtree_node* n = x_dtree_lower_bound(t->num, first_num(a[2])); n; n = x_dtree_next(t->num, n))
      nk.push_back(x_dtree_node_key(n));
    return number_column(ci, nk);
  }
  bool s2 = a[2].type == DT_STRING_MATRIX, s3 = a[3].type == DT_STRING_MATRIX;
  if (s2 && s3) {
    const char* from = first_text(a[2]);
    const char* to = first_text(a[3]);
    for (x_tree_node* n = from ? x_tree_lower_bound(st, from) : x_tree_first(st); n; n = x_tree_next(st, n)) {
      const char* k = static_cast<const char*>(x_tree_node_key(n));
      if (x_str_cmp(k, to) >= 0) break;
      sk.push_back(k);
    }
    return string_column(ci, sk);
  }
  if (is_real_value(a[2]) && is_real_value(a[3])) {
    double lo = first_num(a[2]), hi = first_num(a[3]);
    if (hi < lo) std::swap(lo, hi);
    bool unbounded = hi == 2147483647.0;
    for (x_dtree_node* n = x_dtree_lower_bound(t->num, lo); n; n = x_dtree_next(t->num, n)) {
      double k = x_dtree_node_key(n);
      if (!unbounded && !(k < hi)) break;
      nk.push_back(k);
    }
    return number_column(ci, nk);
  }
  if ((s2 && is_real_value(a[3])) || (s3 && is_real_value(a[2]))) {
    const Datum& s = s2 ? a[2] : a[3];
    return fail(ci, s.u.m.count > 1 ? QL_E_ARGFORMAT : QL_E_ARGTYPE);
  }
  return fail(ci, QL_E_ARGTYPE);
}

Datum* b_obj_set_str_return(Datum* a, CallInfo* ci) {
  if (ci->nargs < 1 || ci->nargs > 2) return fail(ci, QL_E_NARGS);
  MapData* m = map_arg(a, ci);
  if (!m) return nullptr;
  if (ci->nargs == 2) {
    if (!is_real_value(a[2])) return fail(ci, QL_E_ARGTYPE);
    if (!is_real1(a[2])) return fail(ci, QL_E_ARGFORMAT);
    double x = real_first(a[2]);
    m->str_return = (x >= -2147483648.0 && x < 2147483648.0) ? int32_t(x) : (x != x ? 0 : 1);
  }
  return number(ci, m->str_return);
}

Datum* b_obj_copy(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  MapData* m = map_arg(a, ci);
  if (!m) return nullptr;
  ScriptContext* ctx = ctx_of(ci);
  GcObject* c = obj_create(ctx);
  if (!c) return fail(ci, QL_E_NOMEM);
  MapData* d = map_of(c);
  d->methods = m->methods;
  d->parent = m->parent;
  GcPin pin(c);
  if (uint32_t e = deep_copy_into(ctx, a[1].u.gc, c)) return fail(ci, e);
  return object_result(ci, c);
}

Datum* b_obj_set_methods(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  MapData* m = map_arg(a, ci);
  if (!m) return nullptr;
  if (!is_map_value(a[2])) return fail(ci, QL_E_ARGTYPE);
  m->methods = a[2].u.gc;
  return number(ci, 1);
}

Datum* b_obj_methods(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  MapData* m = map_arg(a, ci);
  if (!m) return nullptr;
  return m->methods ? object_result(ci, m->methods) : number(ci, 0);
}

Datum* b_obj_set_parent(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  MapData* m = map_arg(a, ci);
  if (!m) return nullptr;
  if (!is_map_value(a[2])) return fail(ci, QL_E_ARGTYPE);
  set_parent(m, a[2].u.gc);
  if (uint32_t e = deep_copy_into(ctx_of(ci), a[2].u.gc, a[1].u.gc)) return fail(ci, e);
  return number(ci, 1);
}

Datum* b_obj_parent(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  MapData* m = map_arg(a, ci);
  if (!m) return nullptr;
  if (!m->parent || !is_map_obj(m->parent)) return number(ci, 0);
  // The parent's methods, called on the returned value, see the child's
  // entries: the parent works on the child's tables from now on. The
  // tables count their users, so they outlive the child if need be.
  MapData* p = map_of(m->parent);
  if (!writable(m) || !tables_on_their_own(m)) return fail(ci, QL_E_NOMEM);
  if (p->active != m->active) {
    ++m->active->refs;
    table_release(p->active);
    p->active = m->active;
  }
  return object_result(ci, m->parent);
}

Datum* b_obj_info(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (!map_arg(a, ci)) return nullptr;
  char buf[80];
  std::snprintf(buf, sizeof buf, "%s,0x%0lX", map_type.name,
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(a[1].u.gc)));
  Datum* r = CreateString(buf);
  return r ? r : fail(ci, QL_E_NOMEM);
}

struct NativeRow {
  const char* name;
  BuiltinFunction fn;
};
// Members every map answers, the map itself being the first argument.
const NativeRow kNative[] = {
    {"set_at", b_obj_set_at},       {"lookup", b_obj_lookup},
    {"count", b_obj_count},         {"count_num", b_obj_count_num},
    {"count_str", b_obj_count_str}, {"keys", b_obj_keys},
    {"remove", b_obj_remove},       {"has_key", b_obj_has_key},
    {"set_str_return", b_obj_set_str_return}, {"copy", b_obj_copy},
    {"set_methods", b_obj_set_methods},       {"methods", b_obj_methods},
    {"set_parent", b_obj_set_parent},         {"parent", b_obj_parent},
    {"info", b_obj_info},
};

unsigned long elf_hash(const void* key) { return x_hash_elf_string(key); }
int str_equal(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

x_hash* native_methods() {
  static x_hash* table = [] {
    x_hash* h = x_hash_create(31, elf_hash, str_equal);
    if (h)
      for (const NativeRow& r : kNative)
        if (!x_hash_alloc_insert(h, r.name, reinterpret_cast<void*>(r.fn))) break;
    return h;
  }();
  return table;
}

}  // namespace

void install_map_builtins(ScriptContext* ctx) {
  static const struct {
    const char* name;
    BuiltinFunction fn;
  } rows[] = {
      {"obj_create", b_obj_create},   {"obj_set_at", b_obj_set_at},
      {"obj_lookup", b_obj_lookup},   {"obj_count", b_obj_count},
      {"obj_count_num", b_obj_count_num}, {"obj_count_str", b_obj_count_str},
      {"obj_keys", b_obj_keys},       {"obj_remove", b_obj_remove},
      {"obj_has_key", b_obj_has_key}, {"obj_set_str_return", b_obj_set_str_return},
      {"obj_copy", b_obj_copy},       {"obj_set_methods", b_obj_set_methods},
      {"obj_methods", b_obj_methods}, {"obj_set_parent", b_obj_set_parent},
      {"obj_parent", b_obj_parent},   {"obj_info", b_obj_info},
  };
  for (const auto& r : rows)
    if (!ql_register_builtin(ctx, r.name, r.fn, 32, 1, 0)) raise_error(QL_E_NOMEM);
}

}  // namespace ql

using namespace ql;

GcObject* obj_create(ScriptContext* ctx) {
  MapTable* empty = empty_table();
  // the table of native methods comes with the first map
  if (!empty || !native_methods()) return nullptr;
  GcObject* o = gc_alloc(ctx, sizeof(MapData) + sizeof(MapTable));  // the first tables follow
  if (!o) return nullptr;
  auto* m = reinterpret_cast<MapData*>(o + 1);
  m->own = m->active = empty;
  m->self = o;
  o->mark_fn = map_mark;
  o->type = &map_type;
  o->data[0] = reinterpret_cast<uintptr_t>(native_methods());
  o->data[1] = reinterpret_cast<uintptr_t>(m);
  return o;
}

int obj_is_map(const GcObject* obj) { return is_map_obj(obj) ? 1 : 0; }
MapData* obj_map_data(const GcObject* obj) { return is_map_obj(obj) ? map_of(obj) : nullptr; }

int map_set_at_str_double(MapData* map, const char* key, double value) {
  if (!map || !key) return 0;
  return map_store_str(map, key, real_scalar(value)) == 0 ? 1 : 0;
}
Datum* map_lookup_ptr_str(MapData* map, const char* key) {
  return map ? const_cast<Datum*>(find_str(map->active, key)) : nullptr;
}
Datum* map_lookup_ptr_num(MapData* map, double key) {
  return map ? const_cast<Datum*>(find_num(map->active, key)) : nullptr;
}
int map_getcount_str(MapData* map) { return map ? int(str_count(map->active)) : 0; }
int map_getcount_num(MapData* map) { return map ? int(x_dtree_count(map->active->num)) : 0; }

char** map_getkeys_str_count(MapData* map, int n) {
  if (!map) return nullptr;
  const x_tree* tree = ordered_str(map->active);
  if (!tree) return nullptr;
  size_t count = str_count(map->active);
  size_t k = n < 0 ? 0 : std::min(size_t(n), count);
  auto** keys = static_cast<char**>(x_malloc_0((k + 1) * sizeof(char*)));
  if (!keys) return nullptr;
  size_t i = 0;
  for (x_tree_node* nd = x_tree_first(tree); nd && i < k; nd = x_tree_next(tree, nd), ++i) {
    keys[i] = x_str_dup(static_cast<const char*>(x_tree_node_key(nd)));
    if (!keys[i]) {
      for (size_t j = 0; j < i; ++j) x_free(keys[j]);
      x_free(keys);
      return nullptr;
    }
  }
  return keys;
}

int* map_getkeys_num_count(MapData* map, int n, int* count) {
  if (count) *count = 0;
  if (!map) return nullptr;
  size_t total = x_dtree_count(map->active->num);
  if (total == 0) return nullptr;
  size_t k = n < 0 ? 0 : std::min(size_t(n), total);
  auto* keys = static_cast<int*>(x_malloc_0((k + 1) * sizeof(int)));
  if (!keys) return nullptr;
  size_t i = 0;
  for (x_dtree_node* nd = x_dtree_first(map->active->num); nd && i < k; nd = x_dtree_next(map->active->num, nd), ++i) {
    double x = x_dtree_node_key(nd);
    keys[i] = (x >= -2147483648.0 && x < 2147483648.0) ? int(x) : 0;
  }
  if (count) *count = int(k);
  return keys;
}

int ql_format_object(ScriptContext* ctx, const Datum* value, char** text) {
  if (text) *text = nullptr;
  if (!ctx || !value || value->type != DT_GC_OBJECT || !value->u.gc || !value->u.gc->type) return -1;
  GcObject* o = value->u.gc;
  auto fn = reinterpret_cast<BuiltinFunction>(o->type->slots[QL_SLOT_FORMAT]);
  if (!fn) return -1;
  while (ctx->child) ctx = ctx->child;  // the context whose code runs now
  Datum* base = ctx->top;
  Frame* frame = ctx->frame;
  if (base >= ctx->stack + (kStackSlots - 2)) return 0;
  // The operation runs code of its own: no debug event may stop inside it,
  // and a failure reports nothing (a tip shows no text instead).
  const int debug = ctx->debug_flag;
  const int abortable = ctx->abortable;
  ctx->debug_flag = 0;
  ctx->abortable = 0;
  int result = 0;
  try {
    if (o->type == &map_type) {
      // A map's own text comes from its "__format__" method; an error in it
      // is forgotten here, with the method's frames and values.
      if (const char* f = find_method(map_of(o), "__format__")) {
        push_object(ctx, o);
        result = run_method_guarded(ctx, f, 1, true) == 0 && ctx->top > base ? 1 : 0;
      }
    } else {
      push_object(ctx, o);
      Datum args[2]{};
      args[1] = *value;
      CallInfo ci{0, 1, 1, ctx};
      Datum* r = fn(args, &ci);
      result = r && !ci.error && r[1].type == DT_REAL_MATRIX && r[1].u.m.count == 1 && r[1].u.m.re[1] == 1 ? 1 : 0;
      if (r) {
        free_datum_data(&r[1]);
        x_free(r);
      }
    }
  } catch (...) {
    // A failed format method gives no text (a tip shows none); nothing is reported, as said above.
    result = 0;
  }
  if (ctx->frame > frame) {
    try {
      unwind_frames(ctx, frame);
    } catch (...) {
      // Nothing of the failed method may stay on the stack; an interrupt raised while unwinding
      // goes with it.
    }
  }
  if (result && ctx->top > base && ctx->top->type == DT_STRING_MATRIX && ctx->top->u.m.count == 1 && text)
    *text = x_str_dup(ctx->top->u.m.str[1] ? ctx->top->u.m.str[1] : "");
  while (ctx->top > base) {
    Datum v = *ctx->top--;
    free_datum_data(&v);
  }
  ctx->debug_flag = debug;
  ctx->abortable = abortable;
  return text && *text ? 1 : 0;
}
