// Token codes of the lexer. Identifiers of values and functions use the
// DatumType codes; the grammar declares the same numbers.
#pragma once

namespace ql {
enum Token {
  T_END = 0,
  T_NL = 10,
  T_CLASS = 265, T_BREAK = 266, T_CONTINUE = 267, T_QUIT = 268, T_IF = 271, T_RETURN = 272,
  T_ELSE = 273, T_WHILE = 274, T_FOR = 275, T_IN = 276, T_GLOBAL = 277, T_PRINT = 278,
  T_PARAM = 282, T_OUTPUT = 283, T_LOCAL = 284, T_TRY = 285, T_EXCEPT = 286, T_DEF = 291,
  T_OPERATOR = 293, T_SETPROP = 294, T_GETPROP = 295, T_VAR = 296,
  T_STRING = 301, T_NUMBER = 302, T_IMAG = 303, T_OROR = 304, T_ANDAND = 305, T_EQ = 306,
  T_NE = 307, T_LE = 308, T_GE = 309, T_SHL = 310, T_SHR = 311, T_EMUL = 312, T_EDIV = 313,
  T_NOT = 314, T_EPOW = 317, T_ETRANS = 318, T_MEMBER_NAME = 319
};
}
