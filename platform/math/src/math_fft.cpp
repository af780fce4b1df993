// FFTPACK-style complex transforms over FFTW: one fftw_plan_many_dft for all
// columns, planned for the alignment of the data it will run on, so that it
// executes in place on the caller's storage without a copy.
#include "fftw_calls.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "fft_internal.h"
#include "kvmath/math_fft.h"

struct math_fft_plan {
  int n = 0, count = 0;
  // Per direction (0 forward, 1 backward, 2 real forward) and data
  // alignment(s), made on first use.
  std::map<std::tuple<int, int, int>, fftw_plan> plans;
  ~math_fft_plan() {
    if (plans.empty()) return;
    const kvmath::FftwCalls& F = kvmath::fftw();
    for (auto& [key, p] : plans) F.fftw_destroy_plan(p);
  }
};

namespace {

struct Cache {
  std::map<std::pair<int, int>, std::unique_ptr<math_fft_plan>> plans;
};

Cache& cache() {
  static Cache c;
  return c;
}

// FFTW plans assume the alignment of the arrays they were made on; a plan
// made on scratch storage of the data's own alignment runs on the data.
fftw_plan plan_for(math_fft_plan* p, int dir, const double* data) {
  const kvmath::FftwCalls& F = kvmath::fftw();
  int align = F.fftw_alignment_of(const_cast<double*>(data));
  std::lock_guard<std::mutex> lock(kvmath::fftw_planner_lock());
  auto key = std::make_tuple(dir, align, 0);
  auto it = p->plans.find(key);
  if (it != p->plans.end()) return it->second;
  size_t doubles = 2 * size_t(p->n) * size_t(p->count);
  // FFTW_ESTIMATE never touches the arrays, so the scratch holds nothing.
  auto* raw = static_cast<char*>(F.fftw_malloc(doubles * sizeof(double) + 64));
  if (!raw) return nullptr;
  char* base = raw;
  while (F.fftw_alignment_of(reinterpret_cast<double*>(base)) != align) base += sizeof(double);
  auto* buf = reinterpret_cast<fftw_complex*>(base);
  int n = p->n;
  fftw_plan plan = F.fftw_plan_many_dft(1, &n, p->count, buf, nullptr, 1, n, buf, nullptr, 1, n,
                                        dir == 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
  F.fftw_free(raw);
  if (plan) p->plans[key] = plan;
  return plan;
}

// Scratch storage of a given FFTW alignment, for planning only.
struct Scratch {
  char* raw = nullptr;
  double* at = nullptr;
  Scratch(size_t doubles, int align) {
    const kvmath::FftwCalls& F = kvmath::fftw();
    raw = static_cast<char*>(F.fftw_malloc(doubles * sizeof(double) + 64));
    if (!raw) return;
    char* base = raw;
    while (F.fftw_alignment_of(reinterpret_cast<double*>(base)) != align) base += sizeof(double);
    at = reinterpret_cast<double*>(base);
  }
  ~Scratch() {
    if (raw) kvmath::fftw().fftw_free(raw);
  }
};

fftw_plan real_plan_for(math_fft_plan* p, const double* in, const double* out) {
  const kvmath::FftwCalls& F = kvmath::fftw();
  int ai = F.fftw_alignment_of(const_cast<double*>(in)), ao = F.fftw_alignment_of(const_cast<double*>(out));
  std::lock_guard<std::mutex> lock(kvmath::fftw_planner_lock());
  auto key = std::make_tuple(2, ai, ao);
  auto it = p->plans.find(key);
  if (it != p->plans.end()) return it->second;
  size_t n = size_t(p->n), count = size_t(p->count);
  Scratch si(n * count, ai), so(2 * n * count, ao);
  if (!si.at || !so.at) return nullptr;
  int len = p->n;
  // Each column's n/2 + 1 results go to the start of its n output slots.
  fftw_plan plan = F.fftw_plan_many_dft_r2c(1, &len, p->count, si.at, nullptr, 1, len,
                                            reinterpret_cast<fftw_complex*>(so.at), nullptr, 1, len,
                                            FFTW_ESTIMATE);
  if (plan) p->plans[key] = plan;
  return plan;
}

int run(math_fft_plan* p, double* data, int dir) {
  if (!p || !data) return -1;
  fftw_plan plan = plan_for(p, dir, data);
  if (!plan) return -3;
  const kvmath::FftwCalls& F = kvmath::fftw();
  auto* c = reinterpret_cast<fftw_complex*>(data);
  F.fftw_execute_dft(plan, c, c);
  return 0;
}

}  // namespace

math_fft_plan* math_fft_init(int n, int count) {
  if (n < 1 || count < 1 || int64_t(n) * count > (int64_t(1) << 31)) return nullptr;
  // FFTW comes with the first plan: a caller hears before it makes anything
  // that the library cannot be loaded (the runtime error is raised)
  (void)kvmath::fftw();
  std::lock_guard<std::mutex> lock(kvmath::fftw_planner_lock());
  auto& slot = cache().plans[{n, count}];
  if (!slot) {
    slot = std::make_unique<math_fft_plan>();
    slot->n = n;
    slot->count = count;
  }
  return slot.get();
}

int math_fft_forward(math_fft_plan* plan, double* data) { return run(plan, data, 0); }

int math_fft_forward_real(math_fft_plan* p, const double* in, double* out) {
  if (!p || !in || !out) return -1;
  fftw_plan plan = real_plan_for(p, in, out);
  if (!plan) return -3;
  const kvmath::FftwCalls& F = kvmath::fftw();
  auto* c = reinterpret_cast<fftw_complex*>(out);
  F.fftw_execute_dft_r2c(plan, const_cast<double*>(in), c);
  // The rest of each column by conjugate symmetry: X(n - k) = conj(X(k)).
  int n = p->n;
  for (int col = 0; col < p->count; ++col) {
    fftw_complex* x = c + size_t(col) * size_t(n);
    for (int k = n / 2 + 1; k < n; ++k) {
      x[k][0] = x[n - k][0];
      x[k][1] = -x[n - k][1];
    }
  }
  return 0;
}
int math_fft_backward(math_fft_plan* plan, double* data) { return run(plan, data, 1); }
