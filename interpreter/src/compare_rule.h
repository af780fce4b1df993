// The comparisons of two numbers, as every path of the interpreter makes
// them (the operators, their scalar fast paths, the fused statements).
// A NaN, a gap in measured data, compares as equal to anything and below
// anything: with a NaN operand ==, <= and < answer 1, and !=, > and >=
// answer 0. Scripts written for the system compare gaps so (a gap equals
// itself; `isnan` tells a gap from a number).
#pragma once
#include <cmath>

namespace ql {

inline double cmp_eq(double a, double b) { return (a == b || std::isunordered(a, b)) ? 1 : 0; }
inline double cmp_ne(double a, double b) { return (a == b || std::isunordered(a, b)) ? 0 : 1; }
inline double cmp_lt(double a, double b) { return (a < b || std::isunordered(a, b)) ? 1 : 0; }
inline double cmp_le(double a, double b) { return (a <= b || std::isunordered(a, b)) ? 1 : 0; }
inline double cmp_gt(double a, double b) { return a > b ? 1 : 0; }
inline double cmp_ge(double a, double b) { return a >= b ? 1 : 0; }

}  // namespace ql
