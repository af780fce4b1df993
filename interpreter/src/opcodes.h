// The instruction set: one row per opcode with its name, operand layout and
// stack effect. The machine, the compiler's stack estimate and the listing
// all read this table.
//
// Instruction layout: one opcode byte, then its operands, little-endian and
// unaligned. A name reference (REF) is a signed byte L, four cache bytes and
// the name: L < 1 means unresolved (name length -L-4, cache zero); after the
// first execution L is the name length + 4 and the cache holds the 32-bit
// index of the symbol in the context's symbol list (0xFFFFFFFF: not found).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "xlib/x_le.h"

namespace ql {

enum OperandKind : uint8_t {
  K_NONE,     // no operands
  K_U8,       // one unsigned byte
  K_REF,      // name reference
  K_REF_U8,   // name reference, one count byte
  K_REF_U8U8, // name reference, input count, output count
  K_F64,      // 8-byte double
  K_STR8,     // length byte and bytes
  K_STR32,    // 32-bit length and bytes
  K_I16,      // signed 16-bit
  K_P16x3, K_P16x4, K_P32x3, K_P32x4,  // structured positions
  K_LOCALINFO // length byte, name, index byte, kind byte
};

// The opcodes, one row each, in the order of their values (saved code and
// the listing depend on the values, so a new opcode takes the next free one):
//   X(NAME, value, listing name, operands, stack effect, values taken,
//     values pushed, handler, dispatch label)
// The stack effect is the depth change or one of the SE_ codes (the
// compiler's estimate and the listing); taken and pushed are exact (the
// loader's check; kOperands: see stack_effect). The handler runs the
// instruction off the fast path; in_flow, in_index and in_library mean the
// part of the machine of that name installs it (the object part wraps some
// handlers afterwards). The dispatch label is the inline code of the fast
// path, or slow for the handler.
#define QL_OPCODES(X) \
  X(STOP, 0, "stop", K_NONE, SE_RESET, 0, 0, not_available, op_stop)                       /* ends the block or the part of a structured instruction */ \
  X(ADD, 1, "add", K_NONE, -1, 2, 1, op_binary<OPS_ADD>, op_add)                           /* a + b */ \
  X(AND, 2, "and", K_NONE, -1, 2, 1, op_binary<OPS_AND>, slow)                             /* a && b */ \
  X(ARG, 3, "arg", K_U8, 1, 0, 1, in_flow, op_arg)                                         /* pushes the parameter whose number the operand gives */ \
  X(ARG1, 4, "arg", K_NONE, 1, 0, 1, in_flow, op_argk)                                     /* pushes parameter 1 */ \
  X(ARG2, 5, "arg", K_NONE, 1, 0, 1, in_flow, op_argk)                                     /* pushes parameter 2 */ \
  X(ARG3, 6, "arg", K_NONE, 1, 0, 1, in_flow, op_argk)                                     /* pushes parameter 3 */ \
  X(ARG4, 7, "arg", K_NONE, 1, 0, 1, in_flow, op_argk)                                     /* pushes parameter 4 */ \
  X(ARG5, 8, "arg", K_NONE, 1, 0, 1, in_flow, op_argk)                                     /* pushes parameter 5 */ \
  X(ARG6, 9, "arg", K_NONE, 1, 0, 1, in_flow, op_argk)                                     /* pushes parameter 6 */ \
  X(ASSIGN, 10, "assign", K_NONE, -1, 2, 1, op_assign, op_assign)                          /* stores b in the variable a, leaves the value */ \
  X(BIT_AND, 11, "bit_and", K_NONE, -1, 2, 1, op_binary<OPS_BIT_AND>, slow)                /* bitwise and */ \
  X(BIT_CMPL, 12, "bit_cmpl", K_NONE, 0, 1, 1, op_unary<OPS_BIT_CMPL>, slow)               /* bitwise complement */ \
  X(BIT_OR, 13, "bit_or", K_NONE, -1, 2, 1, op_binary<OPS_BIT_OR>, slow)                   /* bitwise or */ \
  X(BUILDIN, 14, "buildin", K_REF_U8U8, SE_BUILDIN, kOperands, kOperands, op_buildin, slow) /* calls a library function: name, inputs, outputs */ \
  X(BREAK, 15, "break", K_NONE, 0, 0, 0, in_flow, slow)                                    /* leaves the innermost loop */ \
  X(CALL, 16, "call", K_REF_U8U8, SE_CALL, kOperands, kOperands, op_call, op_call)         /* calls a script function: name, inputs, outputs */ \
  X(CAT_COL, 17, "cat_col", K_NONE, -1, 2, 1, cat_col, slow)                               /* [a; b], one below the other */ \
  X(CAT_ROW, 18, "cat_row", K_NONE, -1, 2, 1, op_binary<OPS_CAT_ROW>, slow)                /* [a, b], side by side */ \
  X(COMPLEXPUSH, 19, "complexpush", K_F64, 1, 0, 1, op_complexpush, slow)                  /* pushes an imaginary number */ \
  X(CONSTPUSH, 20, "constpush", K_F64, 1, 0, 1, op_constpush, op_constpush)                /* pushes a real number */ \
  X(CONSTPUSH_0, 21, "constpush_0", K_NONE, 1, 0, 1, op_const0, op_const)                  /* pushes 0 */ \
  X(CONSTPUSH_1, 22, "constpush_1", K_NONE, 1, 0, 1, op_const1, op_const)                  /* pushes 1 */ \
  X(CONSTPUSH_2, 23, "constpush_2", K_NONE, 1, 0, 1, op_const2, op_const)                  /* pushes 2 */ \
  X(CONTINUE, 24, "continue", K_NONE, 0, 0, 0, in_flow, slow)                              /* starts the next turn of the innermost loop */ \
  X(CREATE_VECTOR_2, 25, "create_vector", K_NONE, -1, 2, 1, in_flow, slow)                 /* the range a:b */ \
  X(CREATE_VECTOR_3, 26, "create_vector", K_NONE, -2, 3, 1, in_flow, slow)                 /* the range a:b:c */ \
  X(DEFAULT_RETURN, 27, "default_return", K_NONE, 0, 0, 0, in_flow, slow)                  /* returns from a function without a value */ \
  X(DIV, 28, "div", K_NONE, -1, 2, 1, op_binary<OPS_DIV>, op_div)                          /* a / b */ \
  X(ELEMENT_DIV, 29, "element_div", K_NONE, -1, 2, 1, op_binary<OPS_ELEMENT_DIV>, op_div)  /* a ./ b */ \
  X(EMUL, 30, "emul", K_NONE, -1, 2, 1, op_binary<OPS_EMUL>, op_mul)                       /* a .* b */ \
  X(EPOWER, 31, "epower", K_NONE, -1, 2, 1, op_binary<OPS_EPOWER>, slow)                   /* a .^ b */ \
  X(EQ, 32, "eq", K_NONE, -1, 2, 1, op_binary<OPS_EQ>, op_eq)                              /* a == b */ \
  X(ETRANSPOSE, 33, "etranspose", K_NONE, 0, 1, 1, op_unary<OPS_ETRANSPOSE>, slow)         /* a.' */ \
  X(EVAL, 34, "eval", K_NONE, 0, 1, 1, op_eval, op_eval)                                   /* replaces a variable by its value */ \
  X(FILENAME, 35, "filename", K_STR8, 0, 0, 0, op_filename, slow)                          /* names the file the code came from */ \
  X(FOR, 36, "for", K_P16x3, 0, 0, 0, in_flow, slow)                                       /* for over a range or a matrix, 16-bit positions */ \
  X(FOR_ASSIGN, 37, "for_assign", K_NONE, 0, 2, 2, in_flow, slow)                          /* gives the loop variable its next value */ \
  X(FUNCPUSH, 38, "funcpush", K_REF, 1, 0, 1, op_funcpush, slow)                           /* pushes a function by name */ \
  X(GE, 39, "ge", K_NONE, -1, 2, 1, op_binary<OPS_GE>, op_ge)                              /* a >= b */ \
  X(GT, 40, "gt", K_NONE, -1, 2, 1, op_binary<OPS_GT>, op_gt)                              /* a > b */ \
  X(IF, 41, "if", K_P16x4, 0, 0, 0, in_flow, slow)                                         /* if with an else part, 16-bit positions */ \
  X(LE, 42, "le", K_NONE, -1, 2, 1, op_binary<OPS_LE>, op_le)                              /* a <= b */ \
  X(LEFT_DIV, 43, "left_div", K_NONE, -1, 2, 1, op_binary<OPS_LEFT_DIV>, slow)             /* a \\ b */ \
  X(LINE, 44, "line", K_I16, 0, 0, 0, op_line, op_line)                                    /* the source line that follows; a debugger stops here */ \
  X(LOCAL, 45, "local", K_U8, 1, 0, 1, in_flow, slow)                                      /* pushes the local whose number the operand gives */ \
  X(LOCAL1, 46, "local", K_NONE, 1, 0, 1, in_flow, op_localk)                              /* pushes local 1 */ \
  X(LOCAL2, 47, "local", K_NONE, 1, 0, 1, in_flow, op_localk)                              /* pushes local 2 */ \
  X(LOCAL3, 48, "local", K_NONE, 1, 0, 1, in_flow, op_localk)                              /* pushes local 3 */ \
  X(LOCAL4, 49, "local", K_NONE, 1, 0, 1, in_flow, op_localk)                              /* pushes local 4 */ \
  X(LOCAL5, 50, "local", K_NONE, 1, 0, 1, in_flow, op_localk)                              /* pushes local 5 */ \
  X(LOCAL6, 51, "local", K_NONE, 1, 0, 1, in_flow, op_localk)                              /* pushes local 6 */ \
  X(LT, 52, "lt", K_NONE, -1, 2, 1, op_binary<OPS_LT>, op_lt)                              /* a < b */ \
  X(MAT_ASSIGN, 53, "mat_assign", K_NONE, -3, 4, 1, in_index, slow)                        /* m[i, j] = v */ \
  X(MAT_EVAL_1, 54, "mat_eval_1", K_NONE, -2, 3, 1, in_index, slow)                        /* m[i, j] of a variable */ \
  X(MAT_EVAL_2, 55, "mat_eval_2", K_NONE, -2, 3, 1, in_index, slow)                        /* m[i, j] of a computed value */ \
  X(MOD, 56, "mod", K_NONE, -1, 2, 1, op_binary<OPS_MOD>, slow)                            /* a % b */ \
  X(MUL, 57, "mul", K_NONE, -1, 2, 1, op_binary<OPS_MUL>, op_mul)                          /* a * b */ \
  X(MULTI_ASSIGN, 58, "multi_assign", K_U8, 0, kOperands, kOperands, in_flow, slow)        /* [a, b, ...] = the outputs of a call */ \
  X(NE, 59, "ne", K_NONE, -1, 2, 1, op_binary<OPS_NE>, op_ne)                              /* a != b */ \
  X(NEGATE, 60, "negate", K_NONE, 0, 1, 1, op_unary<OPS_NEGATE>, slow)                     /* -a */ \
  X(NOT, 61, "not", K_NONE, 0, 1, 1, op_unary<OPS_NOT>, slow)                              /* !a */ \
  X(OR, 62, "or", K_NONE, -1, 2, 1, op_binary<OPS_OR>, slow)                               /* a || b */ \
  X(POP, 63, "pop", K_NONE, -1, 1, 0, op_pop, op_pop)                                      /* drops the top value */ \
  X(POWER, 64, "power", K_NONE, -1, 2, 1, op_binary<OPS_POWER>, slow)                      /* a ^ b */ \
  X(PRINT, 65, "print", K_NONE, -1, 1, 0, op_print, slow)                                  /* prints the top value */ \
  X(REF_MAT2, 66, "ref_mat2", K_NONE, 1, 1, 2, in_index, slow)                             /* puts a whole-range index (:) below the top value */ \
  X(REF_MAT3, 67, "ref_mat3", K_NONE, 1, 0, 1, in_index, slow)                             /* pushes a whole-range index (:) */ \
  X(REF_MAT4, 68, "ref_mat4", K_NONE, 2, 0, 2, in_index, slow)                             /* pushes two whole-range indices (:, :) */ \
  X(RETURN, 69, "return", K_NONE, 0, 1, 0, in_flow, op_return)                             /* returns the top value from a function */ \
  X(SHL, 70, "shl", K_NONE, -1, 2, 1, op_binary<OPS_SHL>, slow)                            /* a << b */ \
  X(SHR, 71, "shr", K_NONE, -1, 2, 1, op_binary<OPS_SHR>, slow)                            /* a >> b */ \
  X(STRINGPUSH, 72, "stringpush", K_STR8, 1, 0, 1, op_stringpush, slow)                    /* pushes a short string */ \
  X(SUB, 73, "sub", K_NONE, -1, 2, 1, op_binary<OPS_SUB>, op_sub)                          /* a - b */ \
  X(TRANSPOSE, 74, "transpose", K_NONE, 0, 1, 1, op_unary<OPS_TRANSPOSE>, slow)            /* a' */ \
  X(TRY, 75, "try", K_P16x4, 0, 0, 0, in_flow, slow)                                       /* try and catch parts, 16-bit positions */ \
  X(VARARG, 76, "vararg", K_U8, 1, 0, 1, in_flow, slow)                                    /* pushes the rest of the parameters */ \
  X(VARPUSH, 77, "varpush", K_REF, 1, 0, 1, op_varpush, op_varpush)                        /* pushes a variable by name */ \
  X(VEC_ASSIGN, 78, "vec_assign", K_NONE, -2, 3, 1, in_index, slow)                        /* v[i] = x */ \
  X(VEC_EVAL_1, 79, "vec_eval_1", K_NONE, -1, 2, 1, in_index, slow)                        /* v[i] of a variable */ \
  X(VEC_EVAL_2, 80, "vec_eval_2", K_NONE, -1, 2, 1, in_index, slow)                        /* v[i] of a computed value */ \
  X(WHILE, 81, "while", K_P16x3, 0, 0, 0, in_flow, slow)                                   /* while, 16-bit positions */ \
  X(XOR, 82, "xor", K_NONE, -1, 2, 1, op_binary<OPS_XOR>, slow)                            /* a xor b */ \
  X(EXTERN_CALL, 83, "extern_call", K_REF_U8, SE_EXTERN, kOperands, kOperands, in_library, slow) /* calls a function of a loaded library */ \
  X(INVOKE, 84, "invoke", K_U8, -2, kOperands, kOperands, op_invoke, slow)                 /* calls a method of an object */ \
  X(SETPROP, 85, "setprop", K_NONE, -2, 3, 1, op_setprop, slow)                            /* sets a property of an object */ \
  X(LOCAL_INFO, 86, "local_info", K_LOCALINFO, 0, 0, 0, op_local_info, slow)               /* names a local for the debugger */ \
  X(STRINGPUSH_LONG, 87, "stringpush_long", K_STR32, 1, 0, 1, op_stringpush_long, slow)    /* pushes a string of any length */ \
  X(WHILE_LONG, 88, "while_long", K_P32x3, 0, 0, 0, in_flow, op_while_long)                /* while, 32-bit positions */ \
  X(FOR_LONG, 89, "for_long", K_P32x3, 0, 0, 0, in_flow, op_for_long)                      /* for, 32-bit positions */ \
  X(TRY_LONG, 90, "try_long", K_P32x4, 0, 0, 0, in_flow, slow)                             /* try and catch, 32-bit positions */ \
  X(IF_LONG, 91, "if_long", K_P32x4, 0, 0, 0, in_flow, op_if_long)                         /* if with an else part, 32-bit positions */ \
  X(VEC_ASSIGN2, 92, "vec_assign2", K_NONE, -2, 3, 1, in_index, slow)                      /* v[i] = x where v is an object */ \
  X(DUP, 93, "dup", K_NONE, 1, 1, 2, op_dup, op_dup)                                       /* pushes the top value again */ \
  X(SWAP, 94, "swap", K_NONE, 0, 2, 2, op_swap, slow)                                      /* swaps the top two values */

enum Op : uint8_t {
#define QL_OP_ENUM(name, value, ...) OP_##name = value,
  QL_OPCODES(QL_OP_ENUM)
#undef QL_OP_ENUM
  OP_COUNT,
  OP_LAST = OP_COUNT - 1
};

// Every value from 0 to OP_LAST has exactly one row, in order.
namespace detail {
constexpr uint8_t kOpValues[] = {
#define QL_OP_VALUE(name, value, ...) value,
    QL_OPCODES(QL_OP_VALUE)
#undef QL_OP_VALUE
};
constexpr bool op_rows_in_order() {
  for (size_t i = 0; i < sizeof kOpValues; ++i)
    if (kOpValues[i] != i) return false;
  return sizeof kOpValues == OP_COUNT;
}
}  // namespace detail
static_assert(detail::op_rows_in_order(), "opcode rows must run 0, 1, 2, ... without gaps or repeats");

// Quick forms. The machine rewrites the opcode byte of an instruction that it
// has found to start a common statement (in place, once its names are
// resolved) to a quick form, whose handler runs the whole statement at once
// and otherwise does what the instruction it stands for does. A quick form
// keeps the operands and size of that instruction; everything that reads
// code sees the instruction through base_op, and saved code never holds one.
//   OP_Q_SCALAR_STMT  varpush X; A; B; op; assign; pop, where A and B push
//                     a real number (a resolved global with eval, a
//                     parameter or local with eval, or a constant) and op is
//                     one of the scalar operators
//   OP_Q_IF_SCALAR    if_long whose condition is A; B; op; stop, with A and
//                     B as above
//   OP_Q_LOCAL_STMT1 to OP_Q_LOCAL_STMT6
//                     local1 to local6 X; A; B; op; assign; pop, with A, B
//                     and op as above
//   OP_Q_EXPR_STMT    varpush X; E; assign; pop, where E is a longer
//                     expression of such operands and operators in the
//                     order of its instructions (y = x*x + 1 is x; x; mul;
//                     1; add), at most nine of them
//   OP_Q_LOCAL_EXPR1 to OP_Q_LOCAL_EXPR6
//                     local1 to local6 X; E; assign; pop, with E as above
//   X(NAME, value, dispatch label)
#define QL_QUICK_OPCODES(X)                             \
  X(Q_SCALAR_STMT, 0xC0, op_q_scalar_stmt)   /* varpush X; A; B; op; assign; pop */ \
  X(Q_IF_SCALAR, 0xC1, op_q_if_scalar)       /* if_long on A; B; op */ \
  X(Q_LOCAL_STMT1, 0xC2, op_q_local_stmt)    /* local1 X; A; B; op; assign; pop */ \
  X(Q_LOCAL_STMT2, 0xC3, op_q_local_stmt)    /* local2 X; the same */ \
  X(Q_LOCAL_STMT3, 0xC4, op_q_local_stmt)    /* local3 X; the same */ \
  X(Q_LOCAL_STMT4, 0xC5, op_q_local_stmt)    /* local4 X; the same */ \
  X(Q_LOCAL_STMT5, 0xC6, op_q_local_stmt)    /* local5 X; the same */ \
  X(Q_LOCAL_STMT6, 0xC7, op_q_local_stmt)    /* local6 X; the same */ \
  X(Q_EXPR_STMT, 0xC8, op_q_expr_stmt)       /* varpush X; E; assign; pop */ \
  X(Q_LOCAL_EXPR1, 0xC9, op_q_local_expr)    /* local1 X; E; assign; pop */ \
  X(Q_LOCAL_EXPR2, 0xCA, op_q_local_expr)    /* local2 X; the same */ \
  X(Q_LOCAL_EXPR3, 0xCB, op_q_local_expr)    /* local3 X; the same */ \
  X(Q_LOCAL_EXPR4, 0xCC, op_q_local_expr)    /* local4 X; the same */ \
  X(Q_LOCAL_EXPR5, 0xCD, op_q_local_expr)    /* local5 X; the same */ \
  X(Q_LOCAL_EXPR6, 0xCE, op_q_local_expr)    /* local6 X; the same */
#define QL_QUICK_CONST(name, value, label) constexpr uint8_t OP_##name = value;
QL_QUICK_OPCODES(QL_QUICK_CONST)
#undef QL_QUICK_CONST
namespace detail {
constexpr uint8_t kQuickValues[] = {
#define QL_QUICK_VALUE(name, value, label) value,
    QL_QUICK_OPCODES(QL_QUICK_VALUE)
#undef QL_QUICK_VALUE
};
constexpr bool quick_rows_in_order() {
  for (size_t i = 0; i < sizeof kQuickValues; ++i)
    if (kQuickValues[i] <= (i ? int(kQuickValues[i - 1]) : int(OP_LAST))) return false;
  return true;
}
}  // namespace detail
static_assert(detail::quick_rows_in_order(), "quick forms lie above every opcode, in order, without repeats");
inline uint8_t base_op(uint8_t b) {
  if (b < OP_Q_SCALAR_STMT) return b;
  if (b >= OP_Q_LOCAL_STMT1 && b <= OP_Q_LOCAL_STMT6) return uint8_t(OP_LOCAL1 + (b - OP_Q_LOCAL_STMT1));
  if (b >= OP_Q_LOCAL_EXPR1 && b <= OP_Q_LOCAL_EXPR6) return uint8_t(OP_LOCAL1 + (b - OP_Q_LOCAL_EXPR1));
  return b == OP_Q_SCALAR_STMT || b == OP_Q_EXPR_STMT ? uint8_t(OP_VARPUSH)
         : b == OP_Q_IF_SCALAR                        ? uint8_t(OP_IF_LONG)
                                                      : b;
}

// Stack effect codes beyond plain deltas.
constexpr int8_t SE_BUILDIN = 100, SE_CALL = 101, SE_EXTERN = 102, SE_RESET = 103;

// Values taken or pushed that the operands give (see stack_effect).
constexpr int8_t kOperands = -1;

struct OpInfo {
  const char* name;
  OperandKind kind;
  int8_t stack;   // depth change, or one of the SE_ codes
  int8_t pops;    // values the handler takes from the stack, or kOperands
  int8_t pushes;  // values it leaves there, or kOperands
};

extern const OpInfo kOpTable[OP_LAST + 1];

// Operands are little-endian (the base runtime's readers and writers).
inline uint16_t rd16(const uint8_t* p) { return x_le16(p); }
inline int16_t rdi16(const uint8_t* p) { return int16_t(rd16(p)); }
inline uint32_t rd32(const uint8_t* p) { return x_le32(p); }
inline double rdf64(const uint8_t* p) { return x_le_f64(p); }
inline void wr16(uint8_t* p, uint16_t v) { x_put_le16(p, v); }
inline void wr32(uint8_t* p, uint32_t v) { x_put_le32(p, v); }

// Length in bytes of a name reference starting at p.
inline int ref_len(const uint8_t* p) {
  int l = int8_t(p[0]);
  return 1 + (l < 1 ? -l : l);
}
inline int ref_name_len(const uint8_t* p) {
  int l = int8_t(p[0]);
  return (l < 1 ? -l : l) - 4;
}

// Size of the operands of the instruction at p (opcode included); 0 for an
// invalid opcode.
inline int instr_size(const uint8_t* p) {
  uint8_t op = base_op(p[0]);
  if (op > OP_LAST) return 0;
  switch (kOpTable[op].kind) {
    case K_NONE: return 1;
    case K_U8: return 2;
    case K_REF: return 1 + ref_len(p + 1);
    case K_REF_U8: return 2 + ref_len(p + 1);
    case K_REF_U8U8: return 3 + ref_len(p + 1);
    case K_F64: return 9;
    case K_STR8: return 2 + p[1];
    case K_STR32: return 5 + int(rd32(p + 1));
    case K_I16: return 3;
    case K_P16x3: return 7;
    case K_P16x4: return 9;
    case K_P32x3: return 13;
    case K_P32x4: return 17;
    case K_LOCALINFO: return 4 + p[1];
  }
  return 0;
}

// Exact values the instruction at p takes from the stack and pushes (the
// structured instructions and stop count 0 here: their blocks carry the
// values). A call takes its n arguments and m output slots and leaves the
// result; buildin leaves max(1, m) results for multi_assign to take.
struct StackEffect {
  int pops, pushes;
};
inline StackEffect stack_effect(const uint8_t* p) {
  uint8_t op = base_op(p[0]);
  const OpInfo& info = kOpTable[op];
  if (info.pops != kOperands) return {info.pops, info.pushes};
  int r = info.kind == K_REF || info.kind == K_REF_U8 || info.kind == K_REF_U8U8 ? ref_len(p + 1) : 0;
  switch (op) {
    case OP_BUILDIN: return {p[1 + r], p[2 + r] > 1 ? p[2 + r] : 1};
    case OP_CALL: return {p[1 + r] + p[2 + r], 1};
    case OP_EXTERN_CALL: return {p[1 + r], 1};
    case OP_MULTI_ASSIGN: return {2 * p[1], 1};
    case OP_INVOKE: return {p[1] + 2, 1};
    default: return {0, 0};
  }
}

}  // namespace ql
