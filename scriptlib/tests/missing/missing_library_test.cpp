// A script whose fft, ode or nonlin needs a library that cannot be loaded gets the
// runtime error naming it, which try/except catches like any other, and runs
// on. A program of its own: the names must change before any first use.
#include <gtest/gtest.h>

#include <string>

#include "kvmath/math_libraries.h"
#include "lm_sl/quillet.h"

namespace {

std::string g_out;
void capture(ScriptContext*, const char* text, int n) { g_out.append(text, size_t(n)); }

TEST(MissingLibrary, FftOdeAndNonlinRaiseTheRuntimeErrorNamingTheLibrary) {
  ASSERT_EQ(math_library_names("FFTW", "libkv-no-such-fftw.so.3"), 0);
  ASSERT_EQ(math_library_names("SUNDIALS", "libkv-no-such-cvode.so.6"), 0);
  ASSERT_EQ(math_library_names("cminpack", "libkv-no-such-cminpack.so.1"), 0);
  ScriptContext* ctx = ql_create();
  ASSERT_NE(ctx, nullptr);
  ql_set_output_callback(ctx, capture);
  ql_set_abortable(ctx, 1);
  ql_load_text(ctx,
               "loadlib(\"lm_lib\");\n"
               "def f(y, t) { return -y }\n"
               "try { x = fft([1, 2, 3, 4]); } except (1) { print GetExceptionInfo()[4] }\n"
               "try { y = ifft([1; 2]); } except (1) { print GetExceptionInfo()[4] }\n"
               "try { y = ode(f, 1, [0; 1]); } except (1) { print GetExceptionInfo()[4] }\n"
               "def line(x, p) { return p[1] * x + p[2]; }\n"
               "try { p = nonlin(line, [1; 3; 5], [0; 1; 2], [1, 0], 0); } except (1) {\n"
               "  print GetExceptionInfo()[4] }\n"
               "print \"still running\"\n");
  ql_run(ctx);
  EXPECT_EQ(ql_error_count(ctx), 0);
  ql_destroy(ctx);
  const std::string fftw = "FFTW cannot be loaded: libkv-no-such-fftw.so.3";
  const std::string sundials = "SUNDIALS cannot be loaded: libkv-no-such-cvode.so.6";
  size_t at = g_out.find(fftw);
  ASSERT_NE(at, std::string::npos) << g_out;
  EXPECT_NE(g_out.find(fftw, at + 1), std::string::npos) << g_out;  // said again by ifft
  EXPECT_NE(g_out.find(sundials), std::string::npos) << g_out;
  EXPECT_NE(g_out.find("cminpack cannot be loaded: libkv-no-such-cminpack.so.1"), std::string::npos) << g_out;
  EXPECT_NE(g_out.find("still running"), std::string::npos) << g_out;
}

}  // namespace
