// Large real matrices lent to the element-wise operator that reads them.
//
// Reading a variable into an expression copies its value, so that the
// operator can work in place on its operands. For `a .* b + c` on large
// matrices those copies cost more than the arithmetic. When the instruction
// stream shows that a variable's value goes straight into +, -, .*, ./ or
// the product * together with another real value, its storage is lent
// instead: the stack record shares the variable's elements, and the operator
// writes its result into fresh storage (or into an operand it owns). Nothing
// a script can see changes: the loan ends at that operator, and every other
// path (an error unwinding the stack, an operator that is not one of the
// five) either frees nothing of a loan or gets a private copy first.
#pragma once
#include <cstdint>

#include "ql_internal.h"

namespace ql {

struct Loans {
  const void* elems[2] = {nullptr, nullptr};
  int count = 0;
};
extern thread_local Loans g_loans;

// True when elems is on loan; the loan is then forgotten (its stack record
// is being dropped or consumed).
inline bool end_loan(const void* elems) {
  Loans& l = g_loans;
  if (l.count == 0 || !elems) return false;
  for (auto& e : l.elems)
    if (e == elems) {
      e = nullptr;
      --l.count;
      return true;
    }
  return false;
}

// Called by eval for a variable's value record v about to be copied into
// the stack record slot: lends it instead when the next instructions feed
// it to an element-wise operator. True when lent (slot is then filled).
bool lend_for_operator(ScriptContext* ctx, Datum* slot, const Datum* v);

// Called before a binary operator runs: operators that cannot take a loan
// get private copies of lent operands.
void settle_loans(ScriptContext* ctx, int base);

// Base slot of the operators that take loans.
constexpr int kLoanAdd = OPS_ADD, kLoanSub = OPS_SUB, kLoanEmul = OPS_EMUL, kLoanEdiv = OPS_ELEMENT_DIV;
// The matrix product reads its operands into fresh storage, as does a
// product by one number.
constexpr int kLoanMul = OPS_MUL;

}  // namespace ql
