// Collected objects of the Quillet interpreter: the object record, the
// operation table of a kind of object, the collector's entry points and the
// map-object functions that native code uses.
//
// A script value of type DT_GC_OBJECT points at a GcObject and does not own
// it; the object lives until a collection finds it unreachable. Native code
// that keeps an object across calls into the interpreter registers it with
// ql_gc_add_ptr for that time.
//
// Layout on 64-bit Linux: the kind-specific words are pointer-sized so that
// a word can hold a pointer; no file format depends on the layout.
#pragma once
#include <stdint.h>
#include "lm_sl/ql_value.h"

X_BEGIN_DECLS

typedef struct ObjectType ObjectType;
typedef struct MapData MapData;

// Sets the mark of the object and of everything it keeps alive; nonzero on
// success, 0 when marking ran out of memory.
typedef int (*GcMarkFunction)(GcObject* obj);
// Slot 0 of an ObjectType: phase 0 may look at other dying objects, phase 1
// releases the object's own data.
typedef void (*GcDestructor)(ScriptContext* ctx, GcObject* obj, int phase);
// Slot 2: the object value on the value stack at `obj` with the new value
// above it. Returns an error code or 0.
typedef int (*GcSetProperty)(ScriptContext* ctx, Datum* obj, const char* name);
// Slot 3: the object value at `obj` followed by the call's arguments; n
// counts the values from the object to the top. Returns an error code or 0.
typedef int (*GcMethodCall)(ScriptContext* ctx, Datum* obj, const char* name, int n);

struct GcObject {
  int32_t mark;            // 1 while marked in the running collection
  int32_t flags;           // collector's own bits
  GcMarkFunction mark_fn;
  const ObjectType* type;
  uintptr_t data[5];       // kind-specific words
  GcObject* gc_next;       // the collector's list of every live object
  GcObject* gc_prev;
};

#define QL_OBJECT_SLOTS 62

struct ObjectType {
  const char* name;        // "obj" for maps, "error" for error objects
  int32_t number;          // 20 for maps, 28 for error objects
  // Slot 0 destructor, 1 print, 2 set property, 3 method call, 4 indexed
  // assignment, 5 indexed read, 6 format, 7..61 operators. Slots 0, 2 and 3
  // have the shapes above (stored as void pointers of those types); the
  // others are BuiltinFunction. A null slot is an unsupported operation.
  void* slots[QL_OBJECT_SLOTS];
};

// --- collector ---
// A new object linked into the object list (may collect first); the caller
// fills mark_fn, type and data. Null when out of memory.
X_API GcObject* ql_malloc_obj(ScriptContext* ctx);
// A value record (1-based: the value is at [1]) referring to the object.
X_API Datum* ql_create_object(GcObject* obj);
// Extra roots: a handle (> 0), or 0 when out of memory.
X_API int ql_gc_add_ptr(GcObject* obj);
X_API void ql_gc_remove_ptr(int handle);
// Collects; the number of objects freed.
X_API int gc_collect(ScriptContext* ctx);
// Number of objects alive in the object list.
X_API int ql_gc_object_count(void);

// --- map objects ---
X_API GcObject* obj_create(ScriptContext* ctx);
X_API int obj_is_map(const GcObject* obj);
X_API MapData* obj_map_data(const GcObject* obj);  // null for other kinds
X_API int map_set_at_str_double(MapData* map, const char* key, double value);
X_API Datum* map_lookup_ptr_str(MapData* map, const char* key);
X_API Datum* map_lookup_ptr_num(MapData* map, double key);
X_API int map_getcount_str(MapData* map);
X_API int map_getcount_num(MapData* map);
X_API char** map_getkeys_str_count(MapData* map, int n);
X_API int* map_getkeys_num_count(MapData* map, int n, int* count);

X_END_DECLS
