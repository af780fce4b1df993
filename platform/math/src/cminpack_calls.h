// cminpack's functions as lm_math calls them, from the library loaded with
// the first least-squares fit (private to lm_math).
#pragma once
#include <cminpack.h>

namespace kvmath {

struct CminpackCalls {
  decltype(&::lmdif) lmdif;
  decltype(&::covar) covar;
};

// The functions, cminpack loaded on the first call (thread-safe); raises the
// runtime error naming the library when it cannot be loaded.
const CminpackCalls& cminpack();

}  // namespace kvmath
