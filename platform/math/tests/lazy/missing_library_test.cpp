// When FFTW or SUNDIALS cannot be loaded, the call that needs it raises the
// runtime error naming the library, every later call says the same, and
// nothing crashes. A program of its own: the libraries must not have been
// loaded before the names are changed.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <string>
#include <vector>

#include "kvmath/fft.h"
#include "kvmath/math_fft.h"
#include "kvmath/math_libraries.h"
#include "kvmath/math_ode.h"
#include "xlib/x_except.h"

namespace {

// The message the call raised, or "" when it raised nothing.
template <class F> std::string raised(F&& call) {
  try {
    call();
  } catch (const x_exception& e) {
    return e.message;
  }
  return "";
}

int decay(const int32_t*, const double*, const double* y, double* ydot, void*) {
  ydot[0] = -y[0];
  return 0;
}

// One step of math_ode for y' = -y from y(0) = 1 to t = 1.
int32_t integrate(void** memory) {
  int32_t neq = 1, itol = 1, itask = 1, istate = 1, iopt = 0, jt = 2, lrw = 22 + 16, liw = 21;
  double y = 1, t = 0, tout = 1, rtol = 1e-6, atol = 1e-9;
  std::vector<double> rwork(static_cast<size_t>(lrw));
  std::vector<int32_t> iwork(static_cast<size_t>(liw));
  math_ode(decay, &neq, &y, &t, &tout, &itol, &rtol, &atol, &itask, &istate, &iopt, rwork.data(), &lrw,
           iwork.data(), &liw, &jt, nullptr, memory);
  return istate;
}

TEST(MissingLibrary, TheCallThatNeedsItRaisesTheErrorNamingIt) {
  ASSERT_EQ(math_library_names("FFTW", "libkv-no-such-fftw.so.3"), 0);
  ASSERT_EQ(math_library_names("SUNDIALS", "libkv-no-such-cvode.so.6"), 0);
  EXPECT_EQ(math_library_names("LAPACK", "x"), -1);  // not a family loaded this way
  EXPECT_EQ(math_library_names("FFTW", nullptr), -1);

  // arguments that are wrong are said so without loading anything
  double one[2] = {1, 0};
  EXPECT_EQ(kv_fft_real_packed(one, 3, 1), -1);
  EXPECT_EQ(math_fft_init(0, 1), nullptr);

  double data[8] = {1, 0, 2, 0, 3, 0, 4, 0};
  const std::string fftw = "FFTW cannot be loaded: libkv-no-such-fftw.so.3";
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"kv_fft_complex", [&] { kv_fft_complex(data, 4, 1); }},
      {"kv_fft_real_packed", [&] { kv_fft_real_packed(data, 8, 1); }},
      {"math_fft_init", [&] { math_fft_init(4, 1); }},
      {"the same again", [&] { kv_fft_complex(data, 4, 1); }},  // no second attempt, the same word
  };
  for (auto& c : cases) EXPECT_EQ(raised(c.call).substr(0, fftw.size()), fftw) << c.what;
  EXPECT_EQ(data[2], 2);  // nothing written

  void* memory = nullptr;
  const std::string sundials = "SUNDIALS cannot be loaded: libkv-no-such-cvode.so.6";
  EXPECT_EQ(raised([&] { integrate(&memory); }).substr(0, sundials.size()), sundials);
  EXPECT_EQ(memory, nullptr);
  math_ode_end(&memory);

  // once loading has started the names stay
  EXPECT_EQ(math_library_names("FFTW", "libfftw3.so.3"), -1);
  EXPECT_EQ(math_library_names("SUNDIALS", "libsundials_cvode.so.6"), -1);
}

TEST(MissingLibrary, ALibraryWithoutTheFunctionIsSaidSo) {
  // libm loads but has none of FFTW's functions; FFTW was not linked in
  ASSERT_EQ(math_library_names("FFTW", "libm.so.6"), 0);
  ASSERT_EQ(dlsym(RTLD_DEFAULT, "fftw_plan_dft_1d"), nullptr);
  double data[8] = {};
  EXPECT_EQ(raised([&] { kv_fft_complex(data, 4, 1); }), "FFTW: fftw_plan_dft_1d not found in libm.so.6");
}

TEST(MissingLibrary, TheFoundLibrariesLoadOnFirstUse) {
  ASSERT_EQ(dlsym(RTLD_DEFAULT, "CVodeCreate"), nullptr);
  void* memory = nullptr;
  EXPECT_EQ(integrate(&memory), 2);
  math_ode_end(&memory);
  // loaded privately: its names stay out of the process's global scope
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "CVodeCreate"), nullptr);
}

}  // namespace
