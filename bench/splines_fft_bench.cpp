// Times lm_lib's fft, fspline and _akimaspline through their script
// interface (the copies into the result matrices included), best of a few
// runs, in seconds.
//   splines_fft_bench [REPS]   prints "NAME SECONDS" lines
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "lm_sl/ql_value.h"
#include "xlib/x_mem.h"

extern "C" Datum* fft_(Datum*, CallInfo*);
extern "C" Datum* fspline_(Datum*, CallInfo*);
extern "C" Datum* _akimaspline_(Datum*, CallInfo*);

namespace {

using Clock = std::chrono::steady_clock;

// Allocates a real matrix whose elements are used from index 1. The caller fills it and frees it
// with vn_FreeMatrix; a failed allocation ends the program with status 2.
Datum real(int rows, int cols) {
  Datum d{};
  d.type = DT_REAL_MATRIX;
  if (!vn_AllocRealMatrix(&d.u.m, rows, cols)) std::exit(2);
  return d;
}

// Arguments start at args[1], hence the count of size() - 1: the five entries for fspline_ pass
// four arguments. The CallInfo is made anew for each call, so an error can't carry over to the
// next.
double best_of(int reps, Datum* (*fn)(Datum*, CallInfo*), std::vector<Datum>& args) {
  double best = 1e300;
  for (int r = 0; r < reps; ++r) {
    CallInfo ci{0, int(args.size()) - 1, 1, nullptr};
    auto t0 = Clock::now();
    Datum* res = fn(args.data(), &ci);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    // The functions timed here return matrices, so a scalar result counts as a failure just as a
    // null one does.
    if (!res || res[1].type == DT_REAL_SCALAR) {
      std::fprintf(stderr, "splines_fft_bench: call failed (%x)\n", unsigned(ci.error));
      std::exit(1);
    }
    // The result sits in res[1]. Its elements must go first, because freeing the block loses the
    // pointer to them. The time was taken before this.
    vn_FreeMatrix(&res[1]);
    x_free(res);
    if (s < best) best = s;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? std::atoi(argv[1]) : 3;
  // The fixed seed gives the same input on every run, so timings can be compared.
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> u(-1, 1);
  std::normal_distribution<double> noise(0, 0.1);
  // Three kinds of size: a power of two, a prime length that can't be split into smaller factors,
  // and a 2-D matrix with as many elements as the first (4096 x 256 = 2^20).
  struct Shape {
    const char* name;
    int rows, cols;
  } ffts[] = {{"fft_2^20", 1, 1 << 20}, {"fft_1000003", 1, 1000003}, {"fft_4096x256", 4096, 256}};
  for (const Shape& s : ffts) {
    std::vector<Datum> args(2);
    args[1] = real(s.rows, s.cols);
    for (int k = 1; k <= args[1].u.m.count; ++k) args[1].u.m.re[k] = u(rng);
    std::printf("%s %.6f\n", s.name, best_of(reps, fft_, args));
    vn_FreeMatrix(&args[1]);
  }
  const int n = 100000;
  std::vector<Datum> sp(5);
  sp[1] = real(1, n);
  sp[2] = real(1, n);
  for (int k = 1; k <= n; ++k) {
    // Strictly rising abscissas from 0.001 to 100.
    sp[1].u.m.re[k] = k * 0.001;
    sp[2].u.m.re[k] = std::sin(k * 0.001) + noise(rng);
  }
  sp[3] = real(1, 1);
  sp[3].u.m.re[1] = 0.1 * n;  // smoothing: residuals of a tenth of the data's deviation
  sp[4] = real(1, 1);
  sp[4].u.m.re[1] = n;
  std::printf("fspline_1e5 %.6f\n", best_of(reps, fspline_, sp));
  std::vector<Datum> ak(4);
  // Copying a Datum copies the pointer to its elements, so ak and sp share these two arrays and
  // they must not be freed through both.
  ak[1] = sp[1];
  ak[2] = sp[2];
  ak[3] = real(1, 1000000);
  // A million evenly spaced points over the range of the data: k = 1 gives 0.001 and k = 1000000
  // gives 0.001 + 99.999 = 100, so the spline isn't extrapolated.
  for (int k = 1; k <= 1000000; ++k) ak[3].u.m.re[k] = 0.001 + (n - 1) * 0.001 * (k - 1) / 999999.0;
  std::printf("akima_1e5_1e6 %.6f\n", best_of(reps, _akimaspline_, ak));
  return 0;
}
