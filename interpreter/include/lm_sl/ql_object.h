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

// The slots of an ObjectType. The operator slots run the operator with the
// object as its left operand; their "2" twins with the object as the right
// operand (the other value on the left). The unary ones take one operand.
enum QlObjectSlot {
  QL_SLOT_DESTROY = 0,        // GcDestructor
  QL_SLOT_PRINT = 1,
  QL_SLOT_SET_PROPERTY = 2,   // GcSetProperty
  QL_SLOT_METHOD_CALL = 3,    // GcMethodCall
  QL_SLOT_INDEX_ASSIGN = 4,   // obj(i) = v
  QL_SLOT_INDEX_READ = 5,     // obj(i)
  QL_SLOT_FORMAT = 6,
  // operators, slots 7 to 61
  QL_SLOT_ADD = 7,
  QL_SLOT_ADD2 = 8,
  QL_SLOT_SUB = 9,
  QL_SLOT_SUB2 = 10,
  QL_SLOT_DIV = 11,
  QL_SLOT_DIV2 = 12,
  QL_SLOT_EDIV = 13,
  QL_SLOT_EDIV2 = 14,
  QL_SLOT_LDIV = 15,
  QL_SLOT_LDIV2 = 16,
  QL_SLOT_MUL = 17,
  QL_SLOT_MUL2 = 18,
  QL_SLOT_MOD = 19,
  QL_SLOT_MOD2 = 20,
  QL_SLOT_EMUL = 21,
  QL_SLOT_EMUL2 = 22,
  QL_SLOT_UMINUS = 23,
  QL_SLOT_POWER = 24,
  QL_SLOT_POWER2 = 25,
  QL_SLOT_EPOWER = 26,
  QL_SLOT_EPOWER2 = 27,
  QL_SLOT_TRANS = 28,
  QL_SLOT_ETRANS = 29,
  QL_SLOT_LT = 30,
  QL_SLOT_LT2 = 31,
  QL_SLOT_LE = 32,
  QL_SLOT_LE2 = 33,
  QL_SLOT_EQ = 34,
  QL_SLOT_EQ2 = 35,
  QL_SLOT_NE = 36,
  QL_SLOT_NE2 = 37,
  QL_SLOT_GE = 38,
  QL_SLOT_GE2 = 39,
  QL_SLOT_GT = 40,
  QL_SLOT_GT2 = 41,
  QL_SLOT_AND = 42,
  QL_SLOT_AND2 = 43,
  QL_SLOT_OR = 44,
  QL_SLOT_OR2 = 45,
  QL_SLOT_XOR = 46,
  QL_SLOT_XOR2 = 47,
  QL_SLOT_NOT = 48,
  QL_SLOT_BITAND = 49,
  QL_SLOT_BITAND2 = 50,
  QL_SLOT_BITOR = 51,
  QL_SLOT_BITOR2 = 52,
  QL_SLOT_BITCMPL = 53,
  QL_SLOT_SHL = 54,
  QL_SLOT_SHL2 = 55,
  QL_SLOT_SHR = 56,
  QL_SLOT_SHR2 = 57,
  QL_SLOT_CATCOL = 58,
  QL_SLOT_CATCOL2 = 59,
  QL_SLOT_CATROW = 60,
  QL_SLOT_CATROW2 = 61,
};

struct ObjectType {
  const char* name;        // "obj" for maps, "error" for error objects
  int32_t number;          // 20 for maps, 28 for error objects
  // Indexed by QlObjectSlot. The destructor, set-property and method-call
  // slots have the shapes above (stored as void pointers of those types);
  // the others are BuiltinFunction. A null slot is an unsupported operation.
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
