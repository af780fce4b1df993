// Lending large real matrices to element-wise operators (see borrow.h).
#include "borrow.h"

#include "opcodes.h"

namespace ql {

thread_local Loans g_loans;

namespace {

// Below this a copy costs less than looking ahead.
constexpr int32_t kLendMin = 4096;

bool takes_loans(uint8_t op) {
  return op == OP_ADD || op == OP_SUB || op == OP_EMUL || op == OP_ELEMENT_DIV || op == OP_MUL;
}

bool real_value(const Datum& d) { return d.type == DT_REAL_SCALAR || d.type == DT_REAL_MATRIX; }

// The instruction after a push of a real value that starts at p, or null
// when p does not push one without side effects.
const uint8_t* after_real_push(ScriptContext* ctx, const uint8_t* p) {
  switch (base_op(p[0])) {
    case OP_CONSTPUSH_0: case OP_CONSTPUSH_1: case OP_CONSTPUSH_2: return p + 1;
    case OP_CONSTPUSH: return p + 9;
    case OP_VARPUSH: {
      int l = int8_t(p[1]);
      const Symbol* s;
      if (l < 1) {
        // not run yet (a statement's first run, as at the prompt): the name
        // is looked up here, which installs nothing, and stays unresolved
        l = -l;
        s = lookup_global(ctx, reinterpret_cast<const char*>(p + 6), size_t(l - 4));
      } else {
        uint32_t idx = uint32_t(p[2]) | uint32_t(p[3]) << 8 | uint32_t(p[4]) << 16 |
                       uint32_t(p[5]) << 24;
        s = idx < ctx->symbols.size() ? ctx->symbols[idx] : nullptr;
      }
      if (!s || !real_value(s->d) || p[2 + l] != OP_EVAL) return nullptr;
      return p + 3 + l;
    }
    case OP_ARG: case OP_ARG1: case OP_ARG2: case OP_ARG3: case OP_ARG4: case OP_ARG5: case OP_ARG6: {
      const Frame* f = ctx->frame;
      int len = p[0] == OP_ARG ? 2 : 1;
      int n = p[0] == OP_ARG ? p[1] : p[0] - OP_ARG1 + 1;
      if (f == ctx->frames || n > f->nargs || p[len] != OP_EVAL) return nullptr;
      const Datum* a = &f->stack_base[n - f->nargs];
      if (!real_value(a->type == DT_REFERENCE ? *a->u.ref : *a)) return nullptr;
      return p + len + 1;
    }
    case OP_LOCAL1: case OP_LOCAL2: case OP_LOCAL3: case OP_LOCAL4: case OP_LOCAL5: case OP_LOCAL6: {
      const Frame* f = ctx->frame;
      int n = p[0] - OP_LOCAL1;
      if (f == ctx->frames || n >= f->nlocals || p[1] != OP_EVAL || !real_value(*f->locals[n].u.ref)) return nullptr;
      return p + 2;
    }
    default: return nullptr;
  }
}

}  // namespace

bool lend_for_operator(ScriptContext* ctx, Datum* slot, const Datum* v) {
  if (v->type != DT_REAL_MATRIX || v->u.m.count < kLendMin || !ctx->pc) return false;
  Loans& l = g_loans;
  if (l.count == 2) return false;
  const uint8_t* p = ctx->pc;
  if (takes_loans(p[0])) {
    // the right operand: the left one is already a value below it
    if (slot - 1 <= ctx->stack || !real_value(slot[-1])) return false;
  } else {
    const uint8_t* q = after_real_push(ctx, p);
    if (!q || !takes_loans(*q)) return false;
  }
  Datum d{};
  d.type = DT_REAL_MATRIX;
  d.u.m = v->u.m;
  d.ops = &real_matrix_ops;
  *slot = d;
  for (auto& e : l.elems)
    if (!e) {
      e = v->u.m.elems;
      break;
    }
  ++l.count;
  return true;
}

void settle_loans(ScriptContext* ctx, int base) {
  Datum* r = ctx->top;
  if (base == kLoanAdd || base == kLoanSub || base == kLoanEmul || base == kLoanEdiv || base == kLoanMul) {
    if (real_value(r[0]) && real_value(r[-1])) return;
  }
  for (Datum* d : {r - 1, r}) {
    if (d->type != DT_REAL_MATRIX || !end_loan(d->u.m.elems)) continue;
    Datum lent = *d;
    Datum copy;
    try {
      make_value_copy(&copy, &lent);
    } catch (...) {
      d->type = DT_REAL_SCALAR;  // nothing of the lender's is freed on unwinding
      d->u.num = 0;
      d->ops = &real_scalar_ops;
      throw;
    }
    copy.ops = &real_matrix_ops;
    *d = copy;
  }
}

}  // namespace ql
