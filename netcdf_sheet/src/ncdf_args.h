// Argument checks and result values shared by every script function of
// lm_ncdf: the count first, then each argument in order; the first failure
// writes its code into the call record and the function returns no value.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_value.h"

// Registered functions are exported under the script name followed by "_".
#define NCDF_EXPORT extern "C" __attribute__((visibility("default")))

namespace ncdf {


// Writes the code and returns null (the interpreter raises it).
Datum* fail(CallInfo* ci, uint32_t code);
// True when the count is one of `counts`, else sets QL_E_NARGS.
bool count_is(CallInfo* ci, std::initializer_list<int> counts);

// A number argument: a real matrix with one element, truncated toward zero
// (NaN and values beyond the int range become INT_MIN, which names nothing).
bool number_arg(Datum* a, int k, CallInfo* ci, int* out);
bool real_arg(Datum* a, int k, CallInfo* ci, double* out);
// A text argument: a string matrix with one element; *out is null when the
// element holds no text.
bool text_arg(Datum* a, int k, CallInfo* ci, const char** out);
// A vector argument: a real matrix of any shape.
bool vector_arg(Datum* a, int k, CallInfo* ci, const MatrixDesc** out);
// Type checks alone (QL_E_ARGTYPE).
bool is_real(const Datum& d);
bool is_string(const Datum& d);

// A double truncated toward zero into int (see number_arg).
int to_int(double x);
// A double truncated toward zero into 64 bits, NaN as 0, saturating; the
// low bits of the result are what byte, short and long data keep.
int64_t to_int64(double x);

// True when the text is missing or empty (name arguments then give -1).
inline bool no_text(const char* s) { return !s || !*s; }

// Results: a real scalar, a text, a row vector; QL_E_NOMEM when out of memory.
Datum* number_result(CallInfo* ci, double x);
Datum* text_result(CallInfo* ci, const char* text);
// A new real-matrix value of rows x cols (not cleared); null when out of memory.
Datum* new_real_matrix(int rows, int cols);

}  // namespace ncdf
