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

enum Op : uint8_t {
  OP_STOP = 0, OP_ADD, OP_AND, OP_ARG, OP_ARG1, OP_ARG2, OP_ARG3, OP_ARG4, OP_ARG5, OP_ARG6,
  OP_ASSIGN = 10, OP_BIT_AND, OP_BIT_CMPL, OP_BIT_OR, OP_BUILDIN, OP_BREAK, OP_CALL, OP_CAT_COL,
  OP_CAT_ROW, OP_COMPLEXPUSH, OP_CONSTPUSH = 20, OP_CONSTPUSH_0, OP_CONSTPUSH_1, OP_CONSTPUSH_2,
  OP_CONTINUE, OP_CREATE_VECTOR_2, OP_CREATE_VECTOR_3, OP_DEFAULT_RETURN, OP_DIV, OP_ELEMENT_DIV,
  OP_EMUL = 30, OP_EPOWER, OP_EQ, OP_ETRANSPOSE, OP_EVAL, OP_FILENAME, OP_FOR, OP_FOR_ASSIGN,
  OP_FUNCPUSH, OP_GE, OP_GT = 40, OP_IF, OP_LE, OP_LEFT_DIV, OP_LINE, OP_LOCAL, OP_LOCAL1,
  OP_LOCAL2, OP_LOCAL3, OP_LOCAL4, OP_LOCAL5, OP_LOCAL6 = 51, OP_LT, OP_MAT_ASSIGN, OP_MAT_EVAL_1,
  OP_MAT_EVAL_2, OP_MOD, OP_MUL, OP_MULTI_ASSIGN, OP_NE, OP_NEGATE = 60, OP_NOT, OP_OR, OP_POP,
  OP_POWER, OP_PRINT, OP_REF_MAT2, OP_REF_MAT3, OP_REF_MAT4, OP_RETURN, OP_SHL = 70, OP_SHR,
  OP_STRINGPUSH, OP_SUB, OP_TRANSPOSE, OP_TRY, OP_VARARG, OP_VARPUSH, OP_VEC_ASSIGN, OP_VEC_EVAL_1,
  OP_VEC_EVAL_2 = 80, OP_WHILE, OP_XOR, OP_EXTERN_CALL, OP_INVOKE, OP_SETPROP, OP_LOCAL_INFO,
  OP_STRINGPUSH_LONG, OP_WHILE_LONG, OP_FOR_LONG, OP_TRY_LONG = 90, OP_IF_LONG, OP_VEC_ASSIGN2,
  OP_DUP, OP_SWAP = 94,
  OP_LAST = 94
};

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
constexpr uint8_t OP_Q_SCALAR_STMT = 0xC0, OP_Q_IF_SCALAR = 0xC1, OP_Q_LOCAL_STMT1 = 0xC2, OP_Q_LOCAL_STMT6 = 0xC7;
constexpr uint8_t OP_Q_EXPR_STMT = 0xC8, OP_Q_LOCAL_EXPR1 = 0xC9, OP_Q_LOCAL_EXPR6 = 0xCE;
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
