// Fourier transforms over FFTW, with plans cached per size and direction.
#include "kvmath/fft.h"

#include "fft_internal.h"

#include "fftw_calls.h"

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace {


struct Plans {
  std::map<std::tuple<int, int, int>, fftw_plan> cache;
  ~Plans() {
    if (cache.empty()) return;
    const kvmath::FftwCalls& F = kvmath::fftw();
    for (auto& [key, plan] : cache) F.fftw_destroy_plan(plan);
  }
};

// A plan made on scratch buffers of the same size; executed later with the
// new-array interface on buffers from fftw_malloc (same alignment): the real
// plans out of place, the complex ones in place.
fftw_plan GetPlan(int kind, int n, int dir) {
  static Plans plans;
  const kvmath::FftwCalls& F = kvmath::fftw();
  std::lock_guard<std::mutex> lock(kvmath::fftw_planner_lock());
  auto key = std::make_tuple(kind, n, dir);
  auto it = plans.cache.find(key);
  if (it != plans.cache.end()) return it->second;
  fftw_plan p = nullptr;
  size_t count = kind == 0 ? (size_t)n : 2 * (size_t)n;
  double* a = F.fftw_alloc_real(count);
  double* b = F.fftw_alloc_real(count);
  if (a && b) {
    if (kind == 0)
      p = F.fftw_plan_r2r_1d(n, a, b, dir == 1 ? FFTW_R2HC : FFTW_HC2R, FFTW_ESTIMATE);
    else
      p = F.fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(a),
                             reinterpret_cast<fftw_complex*>(a),  // in place
                             dir == 1 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
  }
  F.fftw_free(a);
  F.fftw_free(b);
  if (p) plans.cache[key] = p;
  return p;
}

}  // namespace

std::mutex& kvmath::fftw_planner_lock() {
  static std::mutex lock;  // FFTW's planner is not thread-safe
  return lock;
}

int kv_fft_real_packed(double* data, int n, int isign) {
  if (!data || n < 2 || n % 2 != 0 || (isign != 1 && isign != -1)) return -1;
  const kvmath::FftwCalls& F = kvmath::fftw();
  fftw_plan plan = GetPlan(0, n, isign);
  double* in = F.fftw_alloc_real(n);
  double* out = F.fftw_alloc_real(n);
  if (!plan || !in || !out) {
    F.fftw_free(in);
    F.fftw_free(out);
    return -3;
  }
  const int h = n / 2;
  if (isign == 1) {
    std::memcpy(in, data, sizeof(double) * n);
    F.fftw_execute_r2r(plan, in, out);
    // FFTW's half-complex order uses exp(-...): the imaginary parts change sign.
    data[0] = out[0];
    data[1] = out[h];
    for (int k = 1; k < h; k++) {
      data[2 * k] = out[k];
      data[2 * k + 1] = -out[n - k];
    }
  } else {
    in[0] = data[0];
    in[h] = data[1];
    for (int k = 1; k < h; k++) {
      in[k] = data[2 * k];
      in[n - k] = -data[2 * k + 1];
    }
    F.fftw_execute_r2r(plan, in, out);
    for (int j = 0; j < n; j++) data[j] = out[j] * 0.5;
  }
  F.fftw_free(in);
  F.fftw_free(out);
  return 0;
}

int kv_fft_complex(double* data, int n, int isign) {
  if (!data || n < 1 || (isign != 1 && isign != -1)) return -1;
  const kvmath::FftwCalls& F = kvmath::fftw();
  fftw_plan plan = GetPlan(1, n, isign);
  auto* buf = reinterpret_cast<fftw_complex*>(F.fftw_alloc_complex(n));
  if (!plan || !buf) {
    F.fftw_free(buf);
    return -3;
  }
  std::memcpy(buf, data, sizeof(double) * 2 * n);
  F.fftw_execute_dft(plan, buf, buf);
  std::memcpy(data, buf, sizeof(double) * 2 * n);
  F.fftw_free(buf);
  return 0;
}
