// Times the dense linear algebra of the numerics layer: matrix product,
// square solve and inverse, best of a few runs, in seconds.
//   linalg_bench N [REPS]   prints "matmul|solve|inverse N SECONDS" lines
//   linalg_bench factor N [REPS]
//                           the factorisations: "lu|solve|inverse|lstsq N SECONDS"
//   linalg_bench product N [REPS]
//                           products, each repeated to some 0.1 s of work:
//                           "matvec|vecmat|thin|matmul N SECONDS" (A*v, v'*A,
//                           A times an N x 4 matrix, A*B; seconds per product)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "kvmath/linalg.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F> double best_of(int reps, F&& f) {
  double best = 1e300;
  for (int r = 0; r < reps; ++r) {
    auto t0 = Clock::now();
    if (f() != KVM_OK) {
      std::fprintf(stderr, "linalg_bench: operation failed\n");
      std::exit(1);
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

}  // namespace

// LU, square solve, inverse and least squares (n x n/2), each on a fresh copy.
int factorisations(size_t n, int reps) {
  std::mt19937_64 g(42);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(n * n), tall(n * (n / 2)), rhs(n), x(n), work(n * n), sv(n);
  std::vector<int32_t> piv(n);
  for (auto& v : a) v = u(g);
  for (auto& v : tall) v = u(g);
  for (auto& v : rhs) v = u(g);
  double t = best_of(reps, [&] {
    std::memcpy(work.data(), a.data(), n * n * sizeof(double));
    return kvm_lu(work.data(), n, n, piv.data());
  });
  std::printf("lu %zu %.6f\n", n, t);
  t = best_of(reps, [&] { return kvm_solve(a.data(), n, n, rhs.data(), 1, x.data()); });
  std::printf("solve %zu %.6f\n", n, t);
  t = best_of(reps, [&] {
    std::memcpy(work.data(), a.data(), n * n * sizeof(double));
    return kvm_inverse(work.data(), n, nullptr);
  });
  std::printf("inverse %zu %.6f\n", n, t);
  int32_t rank = 0;
  t = best_of(reps, [&] { return kvm_lstsq(tall.data(), n, n / 2, rhs.data(), 1, x.data(), sv.data(), &rank); });
  std::printf("lstsq %zu %.6f\n", n, t);
  return 0;
}

// Products whose operands stream through memory once (a matrix times a
// vector, a vector times a matrix, a matrix times four columns) beside the
// square product, which reuses every element n times.
int products(size_t n, int reps) {
  std::mt19937_64 g(42);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(n * n), b(n * n), c(n * n), v(n), y(n);
  for (auto& x : a) x = u(g);
  for (auto& x : b) x = u(g);
  for (auto& x : v) x = u(g);
  // enough products for some 0.1 s of one core's work (2 Gflop/s)
  auto times = [&](double flops) { return std::max(1, int(2.0e8 / flops)); };
  auto per = [&](const char* name, double flops, auto&& one) {
    const int k = times(flops);
    double t = best_of(reps, [&] {
      for (int i = 0; i < k; ++i)
        if (kvm_status st = one()) return st;
      return kvm_status(KVM_OK);
    });
    std::printf("%s %zu %.7f\n", name, n, t / k);
  };
  const double nn = double(n) * double(n);
  per("matvec", 2 * nn, [&] { return kvm_matmul(a.data(), n, n, v.data(), 1, y.data()); });
  per("vecmat", 2 * nn, [&] { return kvm_matmul(v.data(), 1, n, a.data(), n, y.data()); });
  per("thin", 8 * nn, [&] { return kvm_matmul(a.data(), n, n, b.data(), 4, c.data()); });
  per("matmul", 2 * nn * double(n), [&] { return kvm_matmul(a.data(), n, n, b.data(), n, c.data()); });
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 2 && !std::strcmp(argv[1], "product"))
    return products(std::strtoul(argv[2], nullptr, 10), argc > 3 ? std::atoi(argv[3]) : 3);
  if (argc > 2 && !std::strcmp(argv[1], "factor"))
    return factorisations(std::strtoul(argv[2], nullptr, 10), argc > 3 ? std::atoi(argv[3]) : 3);
  const size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
  const int reps = argc > 2 ? std::atoi(argv[2]) : 5;
  std::mt19937_64 g(42);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(n * n), b(n * n), c(n * n), rhs(n), x(n), work(n * n);
  for (auto& v : a) v = u(g);
  for (auto& v : b) v = u(g);
  for (auto& v : rhs) v = u(g);

  double t = best_of(reps, [&] { return kvm_matmul(a.data(), n, n, b.data(), n, c.data()); });
  std::printf("matmul %zu %.6f\n", n, t);
  // A \ b: kvm_solve keeps its inputs, so its time includes the copy of A
  // that the factorisation overwrites, as a caller keeping A would pay.
  t = best_of(reps, [&] { return kvm_solve(a.data(), n, n, rhs.data(), 1, x.data()); });
  std::printf("solve %zu %.6f\n", n, t);
  // The inverse works in place: the copy of A is part of the work.
  t = best_of(reps, [&] {
    std::memcpy(work.data(), a.data(), n * n * sizeof(double));
    return kvm_inverse(work.data(), n, nullptr);
  });
  std::printf("inverse %zu %.6f\n", n, t);
  return 0;
}
