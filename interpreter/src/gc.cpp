// The collector of collected objects: the object list, the extra-root table,
// allocation with its threshold, mark and sweep over the roots of every live
// context, and the built-in gc().
#include <algorithm>
#include <vector>

#include "error_object.h"
#include "gc.h"
#include "map.h"
#include "xlib/x_handle.h"
#include "xlib/x_mem.h"

namespace ql {
namespace {

// Every live object, newest at the head, linked through the objects
// themselves; `exists` once the first allocation made the list.
struct ObjectList {
  GcObject* head = nullptr;
  size_t count = 0;
  bool exists = false;
} g_list;

void link_head(GcObject* o) {
  o->gc_prev = nullptr;
  o->gc_next = g_list.head;
  if (g_list.head) g_list.head->gc_prev = o;
  g_list.head = o;
  ++g_list.count;
}
void unlink(GcObject* o) {
  if (o->gc_prev) o->gc_prev->gc_next = o->gc_next;
  else g_list.head = o->gc_next;
  if (o->gc_next) o->gc_next->gc_prev = o->gc_prev;
  --g_list.count;
}
x_handle_table* g_roots = nullptr;    // extra roots registered by native code
std::vector<ScriptContext*> g_contexts;
std::vector<GcObject*> g_pins;
GcValueRoots* g_value_roots = nullptr;
GcPinList* g_pin_lists = nullptr;
bool g_collecting = false;

bool ensure_tables() {
  if (!g_roots) g_roots = x_handle_table_create(32, 4);
  if (g_roots) g_list.exists = true;
  return g_roots != nullptr;
}

// Types that can keep a collected object alive: one test of a bit, since
// every collection looks at every global that may hold one.
static_assert(DT_VARIANT_MATRIX == 262 && DT_GC_OBJECT == 263 && DT_REFERENCE == 287);
constexpr uint32_t kHoldingTypes = 1u << 0 | 1u << 1 | 1u << 25;  // bit k: type 262 + k
inline bool may_hold_object(const Datum& d) {
  uint32_t k = uint32_t(d.type) - uint32_t(DT_VARIANT_MATRIX);
  return k < 32 && (kHoldingTypes >> k & 1u);
}

// A value slot that may be a reference to a variable: marked only when what
// it stands for may hold an object (most locals hold numbers).
inline bool mark_slot(const Datum& d) {
  const Datum* v = &d;
  if (d.type == DT_REFERENCE) {
    if (!d.u.ref || d.u.ref->type == DT_REFERENCE) return true;
    v = d.u.ref;
  }
  return !may_hold_object(*v) || gc_mark_value(v);
}

bool mark_context(ScriptContext* ctx) {
  // (the globals left off this list are keywords and built-ins nobody wrote)
  for (Symbol* s = ctx->gc_roots; s; s = s->gc_next)
    if (may_hold_object(s->d) && !gc_mark_value(&s->d)) return false;
  for (Datum* d = ctx->stack + 1; d <= ctx->top; ++d)
    if (may_hold_object(*d) && !gc_mark_value(d)) return false;
  for (Frame* f = ctx->frame; f > ctx->frames; --f) {
    for (int32_t k = 0; f->locals && k < f->nlocals; ++k)
      if (!mark_slot(f->locals[k])) return false;
    for (int32_t k = 0; f->argrecs && k < f->nargrecs; ++k)
      if (!mark_slot(f->argrecs[k])) return false;
  }
  return true;
}

bool mark_roots() {
  for (ScriptContext* c : g_contexts)
    if (!mark_context(c)) return false;
  for (int h = x_handle_next(g_roots, 0); h; h = x_handle_next(g_roots, h))
    if (!gc_mark_object(static_cast<GcObject*>(x_handle_get_ptr(g_roots, h)))) return false;
  for (GcObject* o : g_pins)
    if (!gc_mark_object(o)) return false;
  return gc_mark_native_roots();
}

GcDestructor destructor_of(const GcObject* o) {
  return o->type ? reinterpret_cast<GcDestructor>(o->type->slots[QL_SLOT_DESTROY]) : nullptr;
}

void clear_marks() {
  for (GcObject* o = g_list.head; o; o = o->gc_next) o->mark = 0;
}

// Puts the objects of a chain (linked through gc_next) back on the list.
void relink_chain(GcObject* o) {
  for (GcObject* next; o; o = next) {
    next = o->gc_next;
    link_head(o);
  }
}

// One collection; -1 when marking failed (nothing freed).
//
// Between collections every listed object is unmarked: the walk after the
// marking clears the survivors' marks as it takes the dead off the list,
// and objects born during a collection are born unmarked. So a collection
// walks the list once, however many objects live.
int collect(ScriptContext* ctx) {
  if (!g_list.exists) return 0;
  if (g_collecting) return 0;  // a collection asked for inside a sweep waits for the next allocation
  g_collecting = true;
  struct Reset {
    ~Reset() { g_collecting = false; }
  } reset;
  if (!mark_roots()) {
    clear_marks();
    return -1;
  }
  // The dead leave the list in list order, onto a chain of their own.
  GcObject* dead = nullptr;
  GcObject** dead_end = &dead;
  for (GcObject* o = g_list.head, *next; o; o = next) {
    next = o->gc_next;
    if (o->mark) {
      o->mark = 0;
      continue;
    }
    unlink(o);
    o->gc_next = nullptr;
    *dead_end = o;
    dead_end = &o->gc_next;
  }
  // Phase 0: every dying object still exists. Script code run here may
  // allocate (new objects go onto the list in front of `older`, so this
  // collection never frees them) or store a dying object again.
  GcObject* const older = g_list.head;
  bool ran = false;
  for (GcObject* o = dead; o; o = o->gc_next) {
    GcDestructor d = destructor_of(o);
    if (!d || (o->flags & GC_FINALIZED)) continue;
    o->flags |= GC_FINALIZED;
    // a map without a methods object has no destructor method: its first
    // phase has nothing to do (most dying objects)
    if (o->type == &map_type && (!map_of(o) || !map_of(o)->methods)) continue;
    // a map without a destructor method runs no script here (most dying
    // objects), nor does an error object, so nothing can become reachable
    // through them
    bool quiet = is_error_object(o) ||
                 (o->type == &map_type && (!ctx || !map_of(o) || !own_method(map_of(o), "__destructor__")));
    d(ctx, o, 0);
    if (!quiet) ran = true;
  }
  if (ran) {
    // What the destructors made reachable again survives this collection:
    // a second marking (from unmarked survivors, so it walks all that
    // lives) finds it on the dead chain. The objects they made count as
    // roots here, so that nothing they refer to is freed under them.
    bool ok = mark_roots();
    for (GcObject* o = g_list.head; ok && o != older; o = o->gc_next) ok = gc_mark_object(o);
    if (!ok) {
      relink_chain(dead);
      clear_marks();
      return -1;
    }
    GcObject** link = &dead;
    for (GcObject* o = dead, *next; o; o = next) {
      next = o->gc_next;
      if (!o->mark) {
        link = &o->gc_next;
        continue;
      }
      *link = next;
      link_head(o);
    }
    clear_marks();
  }
  int freed = 0;
  for (GcObject* o = dead, *next; o; o = next) {
    next = o->gc_next;
    if (GcDestructor d = destructor_of(o)) d(ctx, o, 1);
    x_free(o);
    ++freed;
  }
  if (ctx) {
    size_t left = g_list.count;
    ctx->gc_threshold = int32_t(std::min<size_t>(std::max<size_t>(2 * left, 1), 0x7fffffff));
  }
  return freed;
}

}  // namespace

bool gc_mark_object(GcObject* o) {
  if (!o || o->mark) return true;
  if (!o->mark_fn) {
    o->mark = 1;
    return true;
  }
  return o->mark_fn(o) != 0;
}

bool gc_mark_value(const Datum* v) {
  switch (v->type) {
    case DT_GC_OBJECT: return gc_mark_object(v->u.gc);
    case DT_REFERENCE:
      if (v->u.ref && v->u.ref->type != DT_REFERENCE) return gc_mark_value(v->u.ref);
      return true;
    case DT_VARIANT_MATRIX:
      if (!v->u.m.var) return true;
      for (int32_t k = 1; k <= v->u.m.count; ++k)
        if (v->u.m.var[k].type == DT_GC_OBJECT && !gc_mark_object(v->u.m.var[k].v.gc)) return false;
      return true;
    default: return true;
  }
}

bool gc_mark_native_roots() {
  for (GcValueRoots* r = g_value_roots; r; r = r->prev_)
    for (int k = 1; k <= r->n_; ++k)
      if (!gc_mark_value(&r->vals_[k])) return false;
  for (GcPinList* l = g_pin_lists; l; l = l->prev_)
    for (GcObject* o : l->objs_)
      if (!gc_mark_object(o)) return false;
  return true;
}

GcValueRoots::GcValueRoots(const Datum* vals, int n) : vals_(vals), n_(n), prev_(g_value_roots) {
  g_value_roots = this;
}
GcValueRoots::~GcValueRoots() {
  // guards end in reverse order of their start, exceptions included
  g_value_roots = prev_;
}

GcPinList::GcPinList() : prev_(g_pin_lists) { g_pin_lists = this; }
GcPinList::~GcPinList() { g_pin_lists = prev_; }

GcPin::GcPin(GcObject* obj) { g_pins.push_back(obj); }
GcPin::~GcPin() { g_pins.pop_back(); }

bool gc_running() { return g_collecting; }

void gc_context_created(ScriptContext* ctx) { g_contexts.push_back(ctx); }

void gc_context_destroyed(ScriptContext* ctx) {
  g_contexts.erase(std::remove(g_contexts.begin(), g_contexts.end(), ctx), g_contexts.end());
  if (!g_contexts.empty() || !g_list.exists || g_collecting) return;
  // The last context is gone: only registered roots keep objects now. No
  // script can run, so destructors only release.
  collect(nullptr);
  if (g_list.count == 0 && x_handle_count(g_roots) == 0) {
    x_handle_table_destroy(g_roots);
    g_list.exists = false;
    g_roots = nullptr;
  }
}

Datum* bi_gc(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) {
    ci->error = int32_t(QL_E_NARGS);
    return nullptr;
  }
  int n = collect(ci->ctx);
  Datum* r = ql_number(n < 0 ? 0 : n);
  if (!r) ci->error = int32_t(QL_E_NOMEM);
  return r;
}

}  // namespace ql

using namespace ql;

GcObject* ql_malloc_obj(ScriptContext* ctx) { return gc_alloc(ctx, 0); }

GcObject* ql::gc_alloc(ScriptContext* ctx, size_t extra) {
  if (!ensure_tables()) return nullptr;
  if (!ctx) ctx = current_context();
  if (ctx && !g_collecting) {
    // a failed marking leaves the threshold as it was: allocate without
    // collecting rather than trying again
    while (int64_t(g_list.count) > ctx->gc_threshold)
      if (collect(ctx) < 0) break;
  }
  auto* o = static_cast<GcObject*>(x_malloc_0(sizeof(GcObject) + extra));
  if (!o) return nullptr;
  link_head(o);
  // (born inside a collection, by a destructor's script, it is on the list
  // and so never among the dead that collection frees)
  o->mark = 0;
  return o;
}

Datum* ql_create_object(GcObject* obj) {
  auto* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r) return nullptr;
  r[1].type = DT_GC_OBJECT;
  r[1].u.gc = obj;
  r[1].ops = &object_ops;
  return r;
}

int ql_gc_add_ptr(GcObject* obj) {
  if (!ensure_tables()) return 0;
  return x_handle_alloc(g_roots, obj);
}

void ql_gc_remove_ptr(int handle) {
  if (g_roots) x_handle_free(g_roots, handle);
}

int gc_collect(ScriptContext* ctx) {
  int n = collect(ctx);
  return n < 0 ? 0 : n;
}

int ql_gc_object_count(void) { return int(g_list.count); }
