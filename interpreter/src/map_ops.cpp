// Operator overloading of map objects: the map kind's slot table, whose
// operator slots run the script function named under a fixed method name.
#include "map.h"
#include "map_slots.h"

namespace ql {
namespace {


// Fills the slot table that makes a value a map object. Each operator slot is an instance of one
// template, which uses its slot number to pick a row here, looks that method name up on the left
// operand and runs the script function found. The rows are matched to slots by position alone, so
// row order is part of the contract.
struct OpSlot {
  const char* method;
  bool unary;
};

// The operator slots QL_SLOT_ADD to QL_SLOT_CATROW2, in table order.
const OpSlot kOps[] = {
    {"__add__", false},    {"__add2__", false},    {"__sub__", false},    {"__sub2__", false},
    {"__div__", false},    {"__div2__", false},    {"__ediv__", false},   {"__ediv2__", false},
    {"__ldiv__", false},   {"__ldiv2__", false},   {"__mul__", false},    {"__mul2__", false},
    {"__mod__", false},    {"__mod2__", false},    {"__emul__", false},   {"__emul2__", false},
    {"__uminus__", true},  {"__power__", false},   {"__power2__", false}, {"__epower__", false},
    {"__epower2__", false}, {"__trans__", true},   {"__etrans__", true},  {"__lt__", false},
    {"__lt2__", false},    {"__le__", false},      {"__le2__", false},    {"__eq__", false},
    {"__eq2__", false},    {"__ne__", false},      {"__ne2__", false},    {"__ge__", false},
    {"__ge2__", false},    {"__gt__", false},      {"__gt2__", false},    {"__and__", false},
    {"__and2__", false},   {"__or__", false},      {"__or2__", false},    {"__xor__", false},
    {"__xor2__", false},   {"__not__", true},      {"__bitand__", false}, {"__bitand2__", false},
    {"__bitor__", false},  {"__bitor2__", false},  {"__bitcmpl__", true}, {"__shl__", false},
    {"__shl2__", false},   {"__shr__", false},     {"__shr2__", false},   {"__catcol__", false},
    {"__catcol2__", false}, {"__catrow__", false}, {"__catrow2__", false},
};
// Catches a missing or extra row, but not two swapped rows, which would silently run the wrong
// method.
static_assert(sizeof kOps / sizeof kOps[0] == QL_OBJECT_SLOTS - QL_SLOT_ADD, "one entry per operator slot");
static_assert(QL_SLOT_CATROW2 == QL_OBJECT_SLOTS - 1, "the operator slots end the table");

// Every operator slot: checks, finds the method along the parent chain and
// runs it on the operands the handler has pushed; the result replaces them.
template <int Slot>
Datum* op_slot(Datum* a, CallInfo* ci) {
  // Row 0 belongs to QL_SLOT_ADD, so QL_SLOT_ADD + 2 picks "__sub__".
  const OpSlot& s = kOps[Slot - QL_SLOT_ADD];
  if (ci->nargs != (s.unary ? 1 : 2)) {
    ci->error = int32_t(QL_E_NARGS);
    return nullptr;
  }
  // Only the left operand selects the method; a map on the right of a non-map ends here with an
  // error.
  if (!is_map_value(a[1])) {
    ci->error = int32_t(QL_E_ARGTYPE);
    return nullptr;
  }
  if (!s.unary) {
    const Datum& o = a[2];
    // The range test relies on the numeric order of the DT_ constants. Function references and
    // objects other than maps are refused even inside it.
    if (o.type < DT_REAL_MATRIX || o.type > DT_REAL_SCALAR || o.type == DT_FUNCTION_REF ||
        (o.type == DT_GC_OBJECT && !is_map_value(o))) {
      ci->error = int32_t(QL_E_ARGTYPE);
      return nullptr;
    }
  }
  const char* f = find_method(map_of(a[1].u.gc), s.method);
  if (!f) {
    // Only a missing "__add__" reports QL_E_OPTYPE; "__add2__" and the rest report QL_E_MEMBER.
    ci->error = int32_t(Slot == QL_SLOT_ADD ? QL_E_OPTYPE : QL_E_MEMBER);
    return nullptr;
  }
  ScriptContext* ctx = ci->ctx ? ci->ctx : current_context();
  // Null is returned on success too, so ci->error alone tells the outcome. Without swallow, a
  // failed method's frames stay for the raise that follows.
  ci->error = int32_t(run_method_guarded(ctx, f, s.unary ? 1 : 2));
  return nullptr;
}

template <int... S>
struct SlotList {};

template <int... S>
auto op_slot_table(SlotList<S...>) {
  // The struct wrapper lets the array be returned by value.
  struct T {
    void* p[sizeof...(S)];
  } t{{reinterpret_cast<void*>(&op_slot<S>)...}};
  return t;
}

// Counts down from an exclusive end, prepending each number: Range<QL_SLOT_ADD + 2> ends as
// SlotList<QL_SLOT_ADD, QL_SLOT_ADD + 1>.
template <int From, int... S>
struct Range : Range<From - 1, From - 1, S...> {};
template <int... S>
struct Range<QL_SLOT_ADD, S...> {
  using type = SlotList<S...>;
};

ObjectType make_map_type() {
  // Zeroed first, so a slot not assigned below stays null.
  ObjectType t{};
  t.name = "obj";
  t.number = 20;
  t.slots[QL_SLOT_DESTROY] = reinterpret_cast<void*>(&map_destructor);
  t.slots[QL_SLOT_PRINT] = reinterpret_cast<void*>(&map_print);
  t.slots[QL_SLOT_SET_PROPERTY] = reinterpret_cast<void*>(&map_set_prop);
  t.slots[QL_SLOT_METHOD_CALL] = reinterpret_cast<void*>(&map_method_call);
  t.slots[QL_SLOT_INDEX_ASSIGN] = reinterpret_cast<void*>(&map_vec_assign);
  t.slots[QL_SLOT_INDEX_READ] = reinterpret_cast<void*>(&map_vec_eval_right);
  t.slots[QL_SLOT_FORMAT] = reinterpret_cast<void*>(&map_format);
  auto ops = op_slot_table(Range<QL_OBJECT_SLOTS>::type{});
  for (int k = QL_SLOT_ADD; k < QL_OBJECT_SLOTS; ++k) t.slots[k] = ops.p[k - QL_SLOT_ADD];
  return t;
}

}  // namespace

// The extern declaration in map.h gives this const external linkage; is_map_value compares its
// address, so there must be just one.
const ObjectType map_type = make_map_type();

}  // namespace ql
