// Collector internals shared by the object kinds, the built-in call and the
// context: extra roots for values that live only in C code for a while.
#pragma once
#include "lm_sl/ql_object.h"
#include "ql_internal.h"

#include <vector>

namespace ql {

// Bits of GcObject::flags.
enum : int32_t { GC_FINALIZED = 1 };

// Every live context is a source of roots: ql_create and ql_destroy call
// these; a context made any other way (an evaluation context) must too.
void gc_context_created(ScriptContext* ctx);
void gc_context_destroyed(ScriptContext* ctx);

// Marks what a value keeps alive (a collected object, the target of a
// reference, the objects inside a variant matrix); false when marking ran
// out of memory.
bool gc_mark_value(const Datum* v);
bool gc_mark_object(GcObject* obj);
bool gc_mark_native_roots();

// The values vals[1..n] are roots while the guard lives (argument arrays of
// native calls in flight, result arrays held across further calls).
class GcValueRoots {
 public:
  GcValueRoots(const Datum* vals, int n);
  ~GcValueRoots();
  GcValueRoots(const GcValueRoots&) = delete;
  GcValueRoots& operator=(const GcValueRoots&) = delete;
  void set_count(int n) { n_ = n; }

 private:
  friend bool gc_mark_native_roots();
  const Datum* vals_;
  int n_;
  GcValueRoots* prev_;
};

// Keeps one object alive while C code builds it up (null is allowed).
class GcPin {
 public:
  explicit GcPin(GcObject* obj);
  ~GcPin();
  GcPin(const GcPin&) = delete;
  GcPin& operator=(const GcPin&) = delete;
};

// Keeps a growing set of objects alive while C code works through them.
class GcPinList {
 public:
  GcPinList();
  ~GcPinList();
  GcPinList(const GcPinList&) = delete;
  GcPinList& operator=(const GcPinList&) = delete;
  void add(GcObject* obj) { objs_.push_back(obj); }

 private:
  friend bool gc_mark_native_roots();
  std::vector<GcObject*> objs_;
  GcPinList* prev_;
};

// ql_malloc_obj with `extra` zeroed bytes of the kind's own right after the
// record, freed with it.
GcObject* gc_alloc(ScriptContext* ctx, size_t extra);

// True while a collection runs (allocations then never collect).
bool gc_running();

// The built-in gc().
Datum* bi_gc(Datum* args, CallInfo* ci);

// Built-in rows of the object kinds, installed with the other built-ins.
void install_object_builtins(ScriptContext* ctx);

// Runs the script function `name` on the n values on top of the value stack
// and leaves its result in their place.
void run_script_method(ScriptContext* ctx, const char* name, int n);

// Slot calls: the collected object's operation for a binary operator whose
// slot group starts at `group_base` (cat_col: -1). The operands are the
// handler's; once pushed for a slot call the own flags are cleared. False
// when no slot applies (nothing pushed).
bool object_binary(ScriptContext* ctx, Datum& l, Datum& r, bool& own_l, bool& own_r, int group_base);
// Unary operators on the top value (slot group base of the opcode); false
// when the object has no such slot.
bool object_unary(ScriptContext* ctx, int group_base);

// print of a collected object value (the record is the caller's).
void print_object(ScriptContext* ctx, Datum* v);

// invoke and setprop.
void op_invoke(ScriptContext* ctx);
void op_setprop(ScriptContext* ctx);
// setprop of the number x under `name` on the collected object on top of
// the stack (whose kind has a property setter), the name never made a
// value; ctx->pc past the setprop instruction.
void setprop_number(ScriptContext* ctx, const char* name, double x);
// Installs invoke, setprop and the collected-object cases of the one-index
// reading and storing instructions into the instruction table.
void install_object_handlers(OpHandler* table);

// Indexed read and assignment of collected objects: the object, the index
// (and the value) on top of the stack; true when the object's slot ran.
bool object_vec_eval(ScriptContext* ctx);
bool object_vec_assign(ScriptContext* ctx);

}  // namespace ql
