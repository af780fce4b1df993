// FFTW's functions as lm_math calls them, from libfftw3 loaded with the
// first transform (private to lm_math).
#pragma once
#include <fftw3.h>

namespace kvmath {

struct FftwCalls {
  decltype(&::fftw_plan_dft_1d) fftw_plan_dft_1d;
  decltype(&::fftw_plan_r2r_1d) fftw_plan_r2r_1d;
  decltype(&::fftw_plan_many_dft) fftw_plan_many_dft;
  decltype(&::fftw_plan_many_dft_r2c) fftw_plan_many_dft_r2c;
  decltype(&::fftw_execute_dft) fftw_execute_dft;
  decltype(&::fftw_execute_r2r) fftw_execute_r2r;
  decltype(&::fftw_execute_dft_r2c) fftw_execute_dft_r2c;
  decltype(&::fftw_destroy_plan) fftw_destroy_plan;
  decltype(&::fftw_malloc) fftw_malloc;
  decltype(&::fftw_free) fftw_free;
  decltype(&::fftw_alloc_real) fftw_alloc_real;
  decltype(&::fftw_alloc_complex) fftw_alloc_complex;
  decltype(&::fftw_alignment_of) fftw_alignment_of;
};

// The functions, FFTW loaded on the first call (thread-safe); raises the
// runtime error naming the library when it cannot be loaded.
const FftwCalls& fftw();

}  // namespace kvmath
