// Where the machine meets collected objects: operators handed to an
// object's slots, print, member calls (invoke), property assignment
// (setprop), indexed access, and the object built-ins' installation.
#include <cstring>
#include <string>

#include "error_object.h"
#include "map.h"
#include "map_slots.h"
#include "opcodes.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"

namespace ql {
namespace {


struct SlotPair {
  int base, fwd, rev;
};
// Opcode slot-group base -> the object slot for the object on the left and
// the one for the object on the right.
const SlotPair kBinarySlots[] = {
    {0, QL_SLOT_ADD, QL_SLOT_ADD2},        {131, QL_SLOT_SUB, QL_SLOT_SUB2},
    {31, QL_SLOT_DIV, QL_SLOT_DIV2},       {36, QL_SLOT_EDIV, QL_SLOT_EDIV2},
    {73, QL_SLOT_LDIV, QL_SLOT_LDIV2},     {98, QL_SLOT_MUL, QL_SLOT_MUL},
    {93, QL_SLOT_MOD, QL_SLOT_MOD2},       {41, QL_SLOT_EMUL, QL_SLOT_EMUL2},
    {116, QL_SLOT_POWER, QL_SLOT_POWER2},  {46, QL_SLOT_EPOWER, QL_SLOT_EPOWER2},
    {78, QL_SLOT_LT, QL_SLOT_LT2},         {68, QL_SLOT_LE, QL_SLOT_LE2},
    {52, QL_SLOT_EQ, QL_SLOT_EQ},          {103, QL_SLOT_NE, QL_SLOT_NE},
    {58, QL_SLOT_GE, QL_SLOT_GE2},         {63, QL_SLOT_GT, QL_SLOT_GT2},
    {5, QL_SLOT_AND, QL_SLOT_AND2},        {110, QL_SLOT_OR, QL_SLOT_OR},
    {157, QL_SLOT_XOR, QL_SLOT_XOR},       {15, QL_SLOT_BITAND, QL_SLOT_BITAND2},
    {21, QL_SLOT_BITOR, QL_SLOT_BITOR},    {121, QL_SLOT_SHL, QL_SLOT_SHL2},
    {126, QL_SLOT_SHR, QL_SLOT_SHR2},      {-1, QL_SLOT_CATCOL, QL_SLOT_CATCOL2},
    {26, QL_SLOT_CATROW, QL_SLOT_CATROW2},
};

BuiltinFunction slot_fn(const Datum& d, int slot) {
  if (d.type != DT_GC_OBJECT || !d.u.gc || !d.u.gc->type) return nullptr;
  return reinterpret_cast<BuiltinFunction>(d.u.gc->type->slots[slot]);
}

// Raises a code an object slot reported, keeping the message of the error
// that a script method raised.
[[noreturn]] void raise_slot_error(ScriptContext*, uint32_t code) {
  std::string msg = take_method_error(code);
  if (!msg.empty()) throw x_exception(code, msg.c_str());
  raise_error(code);
}

// Calls a slot on the two values just pushed; the reported code.
uint32_t call_slot2(ScriptContext* ctx, BuiltinFunction fn, const Datum& a1, const Datum& a2) {
  Datum args[3];
  args[0] = Datum{};
  args[1] = a1;
  args[2] = a2;
  CallInfo ci{0, 2, 1, ctx};
  Datum* r = fn(args, &ci);
  if (r) {
    free_datum_data(&r[1]);
    x_free(r);
  }
  return uint32_t(ci.error);
}

void push_owned(ScriptContext* ctx, Datum& d, bool& own) {
  d.ops = ops_for_type(d.type);
  push_value(ctx, d);
  own = false;
}

// eq and ne: an object without a comparison method compares by identity.
bool object_equality(ScriptContext* ctx, Datum& l, Datum& r, bool& own_l, bool& own_r, int slot, bool eq) {
  for (int side = 0; side < 2; ++side) {
    Datum& obj = side == 0 ? l : r;
    Datum& other = side == 0 ? r : l;
    bool& own_obj = side == 0 ? own_l : own_r;
    bool& own_other = side == 0 ? own_r : own_l;
    BuiltinFunction fn = slot_fn(obj, slot);
    if (!fn) continue;
    if (ctx->top >= ctx->stack + (kStackSlots - 2)) stack_overflow();
    Datum* base = ctx->top;
    Frame* frame = ctx->frame;
    push_owned(ctx, obj, own_obj);
    push_owned(ctx, other, own_other);
    uint32_t code = call_slot2(ctx, fn, obj, other);
    if (code == 0) return true;
    if (code != QL_E_MEMBER || ctx->top != base + 2 || ctx->frame != frame) raise_slot_error(ctx, code);
    other = *ctx->top--;
    obj = *ctx->top--;
    own_obj = own_other = true;
  }
  bool lg = l.type == DT_GC_OBJECT, rg = r.type == DT_GC_OBJECT;
  auto number_like = [](const Datum& d) {
    return d.type == DT_REAL_SCALAR || (d.type == DT_REAL_MATRIX && d.u.m.count == 1);
  };
  bool same;
  if (lg && rg) same = l.u.gc == r.u.gc;               // identity is the full address
  else if ((lg && number_like(r)) || (rg && number_like(l))) same = false;  // never a number
  else return false;
  if (own_l) free_datum_data(&l);
  if (own_r) free_datum_data(&r);
  own_l = own_r = false;
  push_value(ctx, real_scalar(same == eq ? 1 : 0));
  return true;
}

}  // namespace

bool object_binary(ScriptContext* ctx, Datum& l, Datum& r, bool& own_l, bool& own_r, int group_base) {
  const SlotPair* sp = nullptr;
  for (const SlotPair& p : kBinarySlots)
    if (p.base == group_base) sp = &p;
  if (!sp) return false;
  if (group_base == 52 || group_base == 103)
    return object_equality(ctx, l, r, own_l, own_r, sp->fwd, group_base == 52);
  bool left = true;
  BuiltinFunction fn = slot_fn(l, sp->fwd);
  if (!fn) {
    fn = slot_fn(r, sp->rev);
    left = false;
  }
  if (!fn) return false;
  if (ctx->top >= ctx->stack + (kStackSlots - 2)) stack_overflow();
  Datum& first = left ? l : r;
  Datum& second = left ? r : l;
  push_owned(ctx, first, left ? own_l : own_r);
  push_owned(ctx, second, left ? own_r : own_l);
  if (uint32_t code = call_slot2(ctx, fn, first, second)) raise_slot_error(ctx, code);
  return true;
}

bool object_unary(ScriptContext* ctx, int group_base) {
  int slot;
  switch (group_base) {
    case 108: slot = QL_SLOT_UMINUS; break;  // negate
    case 136: slot = QL_SLOT_TRANS; break;  // transpose
    case 51: slot = QL_SLOT_ETRANS; break;   // etranspose
    case 109: slot = QL_SLOT_NOT; break;  // not
    case 20: slot = QL_SLOT_BITCMPL; break;   // bit_cmpl
    default: return false;
  }
  Datum* top = ctx->top;
  Frame* frame = ctx->frame;
  BuiltinFunction fn = slot_fn(*top, slot);
  if (!fn) return false;
  Datum args[2];
  args[0] = Datum{};
  args[1] = *top;
  CallInfo ci{0, 1, 1, ctx};
  Datum* r = fn(args, &ci);
  if (r) {
    free_datum_data(&r[1]);
    x_free(r);
  }
  if (ci.error) {
    // an object without a "__not__" method is simply true, so its negation is 0
    if (slot == QL_SLOT_NOT && uint32_t(ci.error) == QL_E_MEMBER && ctx->top == top && ctx->frame == frame) {
      *top = real_scalar(0);
      return true;
    }
    raise_slot_error(ctx, uint32_t(ci.error));
  }
  return true;
}

void print_object(ScriptContext* ctx, Datum* v) {
  BuiltinFunction fn = slot_fn(*v, QL_SLOT_PRINT);
  if (!fn) return;
  Datum args[2];
  args[0] = Datum{};
  args[1] = *v;
  CallInfo ci{0, 1, 1, ctx};
  Datum* r;
  {
    // the printed value lives only here while __print__ may allocate
    GcValueRoots roots(args, 1);
    r = fn(args, &ci);
  }
  if (r) {
    free_datum_data(&r[1]);
    x_free(r);
  }
  if (ci.error) raise_slot_error(ctx, uint32_t(ci.error));
}

// object, member name, n arguments -> result
void op_invoke(ScriptContext* ctx) {
  int n = *ctx->pc++;
  need_values(ctx, n + 2);
  Datum* name_rec = ctx->top - n;
  Datum* obj = name_rec - 1;
  if (name_rec->type != DT_STRING_MATRIX && name_rec->type != DT_MEMBER_NAME)
    raise_error_text(QL_E_INTERNAL, "method call type error");
  if (obj->type != DT_GC_OBJECT || !obj->u.gc || !obj->u.gc->type)
    raise_error_text(QL_E_INTERNAL, obj->type == DT_OBJECT_MATRIX ? "method calls not supported by this object"
                                                                 : "method call type error");
  auto call = reinterpret_cast<GcMethodCall>(obj->u.gc->type->slots[QL_SLOT_METHOD_CALL]);
  if (!call) raise_error_text(QL_E_INTERNAL, "method calls not supported by this object");
  std::string copy;
  const char* name = static_cast<const char*>(name_rec->u.ptr);  // interned: lives with the context
  if (name_rec->type == DT_STRING_MATRIX) {
    copy = name_rec->u.m.count >= 1 && name_rec->u.m.str[1] ? name_rec->u.m.str[1] : "";
    name = copy.c_str();
    free_datum_data(name_rec);
  }
  *name_rec = *obj;
  if (int code = call(ctx, name_rec, name, n + 1)) raise_slot_error(ctx, uint32_t(code));
  // the result stands where the object copy was; the object below goes
  need_values(ctx, 2);
  Datum result = *ctx->top--;
  Datum below = *ctx->top--;
  free_datum_data(&below);
  push_value(ctx, result);
}

// object, property name, value -> value
void setprop_number(ScriptContext* ctx, const char* name, double x) {
  push_scalar(ctx, x);
  auto set = reinterpret_cast<GcSetProperty>(ctx->top[-1].u.gc->type->slots[QL_SLOT_SET_PROPERTY]);
  if (int code = set(ctx, ctx->top - 1, name)) raise_slot_error(ctx, uint32_t(code));
}

void op_setprop(ScriptContext* ctx) {
  need_values(ctx, 3);
  Datum val = *ctx->top--;
  Datum name = *ctx->top--;
  Datum obj = *ctx->top--;
  if (obj.type == DT_GC_OBJECT && obj.u.gc && obj.u.gc->type) {
    push_value(ctx, obj);
    push_value(ctx, val);
    std::string copy;
    const char* text = "";
    if (name.type == DT_MEMBER_NAME) {
      text = static_cast<const char*>(name.u.ptr);  // interned: lives with the context
    } else {
      if (name.type == DT_STRING_MATRIX && name.u.m.count >= 1 && name.u.m.str[1]) copy = name.u.m.str[1];
      text = copy.c_str();
      free_datum_data(&name);
    }
    auto set = reinterpret_cast<GcSetProperty>(obj.u.gc->type->slots[QL_SLOT_SET_PROPERTY]);
    if (!set) raise_error(QL_E_PROPERTY);
    if (int code = set(ctx, ctx->top - 1, text)) raise_slot_error(ctx, uint32_t(code));
    return;
  }
  free_datum_data(&val);
  free_datum_data(&name);
  free_datum_data(&obj);
  raise_error_text(QL_E_INTERNAL, "invalid object");
}

namespace {
// Indexed access of a collected object through its slot (QL_SLOT_INDEX_ASSIGN
// or QL_SLOT_INDEX_READ);
// the n values stay on the stack for it (a reference stands for its variable).
bool object_index_call(ScriptContext* ctx, int slot, int n) {
  Datum* first = ctx->top - (n - 1);
  if (first <= ctx->frame->stack_base) return false;
  const Datum& target = first->type == DT_REFERENCE && first->u.ref ? *first->u.ref : *first;
  if (target.type != DT_GC_OBJECT) return false;  // (matrices: the handlers installed before)
  // a plain map's entries need no slot call
  if (int code = slot == QL_SLOT_INDEX_READ ? plain_map_index_read(ctx) : plain_map_index_store(ctx); code >= 0) {
    if (code) raise_slot_error(ctx, uint32_t(code));
    return true;
  }
  Datum args[4];
  args[0] = Datum{};
  for (int k = 1; k <= n; ++k) {
    const Datum& d = first[k - 1];
    args[k] = d.type == DT_REFERENCE && d.u.ref ? *d.u.ref : d;
  }
  if (args[1].type != DT_GC_OBJECT || !args[1].u.gc || !args[1].u.gc->type) return false;
  auto fn = reinterpret_cast<BuiltinFunction>(args[1].u.gc->type->slots[slot]);
  if (!fn) raise_error_text(QL_E_INTERNAL, x_get_text("lm_sl", "not supported"));
  CallInfo ci{0, n, 1, ctx};
  Datum* r;
  {
    GcValueRoots roots(args, n);
    r = fn(args, &ci);
  }
  if (r) {
    free_datum_data(&r[1]);
    x_free(r);
  }
  if (ci.error) raise_slot_error(ctx, uint32_t(ci.error));
  return true;
}

OpHandler g_prev_vec_eval_1, g_prev_vec_eval_2, g_prev_vec_assign, g_prev_vec_assign2;

void vec_eval_1_objects(ScriptContext* ctx) {
  if (!object_index_call(ctx, QL_SLOT_INDEX_READ, 2)) g_prev_vec_eval_1(ctx);
}
void vec_eval_2_objects(ScriptContext* ctx) {
  if (!object_index_call(ctx, QL_SLOT_INDEX_READ, 2)) g_prev_vec_eval_2(ctx);
}
void vec_assign_objects(ScriptContext* ctx) {
  if (!object_index_call(ctx, QL_SLOT_INDEX_ASSIGN, 3)) g_prev_vec_assign(ctx);
}
void vec_assign2_objects(ScriptContext* ctx) {
  if (ctx->top - ctx->frame->stack_base >= 3 && ctx->top[-2].type == DT_GC_OBJECT) {
    if (!object_index_call(ctx, QL_SLOT_INDEX_ASSIGN, 3)) raise_error_text(QL_E_INTERNAL, x_get_text("lm_sl", "not supported"));
    return;
  }
  g_prev_vec_assign2(ctx);
}
}  // namespace

bool object_vec_eval(ScriptContext* ctx) { return object_index_call(ctx, QL_SLOT_INDEX_READ, 2); }
bool object_vec_assign(ScriptContext* ctx) { return object_index_call(ctx, QL_SLOT_INDEX_ASSIGN, 3); }

// Member calls, property assignment and indexed access of collected
// objects; indexing of other values goes on to the handlers installed before.
void install_object_handlers(OpHandler* table) {
  table[OP_INVOKE] = op_invoke;
  table[OP_SETPROP] = op_setprop;
  g_prev_vec_eval_1 = table[OP_VEC_EVAL_1];
  g_prev_vec_eval_2 = table[OP_VEC_EVAL_2];
  g_prev_vec_assign = table[OP_VEC_ASSIGN];
  g_prev_vec_assign2 = table[OP_VEC_ASSIGN2];
  table[OP_VEC_EVAL_1] = vec_eval_1_objects;
  table[OP_VEC_EVAL_2] = vec_eval_2_objects;
  table[OP_VEC_ASSIGN] = vec_assign_objects;
  table[OP_VEC_ASSIGN2] = vec_assign2_objects;
}

void install_object_builtins(ScriptContext* ctx) {
  if (!ql_register_builtin(ctx, "gc", bi_gc, 0, 1, 0)) raise_error(QL_E_NOMEM);
  install_map_builtins(ctx);
  install_error_builtins(ctx);
}

}  // namespace ql
