// OpenBLAS runs small operations on one thread and starts no idle threads
// of its own; large ones still get every thread and the same results.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kvmath/linalg.h"

namespace {

int Tasks() {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  if (!d) return -1;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

TEST(BlasThreads, SmallOperationsStayOnOneThread) {
  // (the library comes with the first matrix operation)
  double a[4] = {1, 3, 2, 4}, c[4];
  ASSERT_EQ(kvm_matmul(a, 2, 2, a, 2, c), KVM_OK);
  EXPECT_EQ(c[0], 7);
  auto get = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  if (!get) GTEST_SKIP() << "the BLAS is not OpenBLAS";
  // The threads OpenBLAS started when it was loaded are gone.
  EXPECT_EQ(get(), 1);
  EXPECT_EQ(Tasks(), 1);
  ASSERT_EQ(kvm_matmul(a, 2, 2, a, 2, c), KVM_OK);
  EXPECT_EQ(Tasks(), 1);
  EXPECT_EQ(get(), 1);
  // A large product may share its work, and agrees with a small one's sums.
  const size_t n = 300;
  std::vector<double> A(n * n), B(n * n), C(n * n);
  for (size_t i = 0; i < n * n; ++i) {
    A[i] = double(i % 7) - 3;
    B[i] = double(i % 5) - 2;
  }
  ASSERT_EQ(kvm_matmul(A.data(), n, n, B.data(), n, C.data()), KVM_OK);
  for (size_t j : {size_t(0), n / 2, n - 1})
    for (size_t i : {size_t(0), n / 3, n - 1}) {
      double s = 0;
      for (size_t k = 0; k < n; ++k) s += A[i + k * n] * B[k + j * n];
      EXPECT_EQ(C[i + j * n], s);  // small integers: exact on any kernel
    }
  EXPECT_EQ(get(), 1);  // back to one thread afterwards
}

// One spinning process per core for its lifetime: a machine whose cores
// other work holds.
class BusyCores {
 public:
  BusyCores() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // Spawned, not forked: OpenBLAS starts its threads again after a fork.
    char sh[] = "/bin/sh", c[] = "-c", loop[] = "while :; do :; done";
    char* argv[] = {sh, c, loop, nullptr};
    for (long i = 0; i < n; ++i) {
      pid_t p;
      if (posix_spawn(&p, sh, nullptr, nullptr, argv, environ) == 0) kids_.push_back(p);
    }
    usleep(200000);  // until the kernel runs them all
  }
  ~BusyCores() {
    for (pid_t p : kids_) kill(p, SIGKILL);
    for (pid_t p : kids_) waitpid(p, nullptr, 0);
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

 private:
  std::vector<pid_t> kids_;
};

struct Solved {
  std::vector<double> x, inv, ls;
};

// A square solve, an inverse and a least-squares fit large enough to be
// shared among threads when cores are free.
Solved SolveAll(const std::vector<double>& a, const std::vector<double>& b, size_t n) {
  Solved s{std::vector<double>(n), a, std::vector<double>(n / 2)};
  EXPECT_EQ(kvm_solve(a.data(), n, n, b.data(), 1, s.x.data()), KVM_OK);
  EXPECT_EQ(kvm_inverse(s.inv.data(), n, nullptr), KVM_OK);
  EXPECT_EQ(kvm_lstsq(a.data(), n, n / 2, b.data(), 1, s.ls.data(), nullptr, nullptr), KVM_OK);
  return s;
}

}  // namespace

TEST(BlasThreads, FactorisationsOnBusyCoresStayOnOneThreadWithTheSameResults) {
  const size_t n = 400;
  std::mt19937_64 g(3);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> a(n * n), b(n);
  for (auto& v : a) v = u(g);
  for (auto& v : b) v = u(g);
  for (size_t i = 0; i < n; ++i) a[i + i * n] += 4;  // well conditioned
  const Solved free_run = SolveAll(a, b, n);
  auto get = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  int tasks = Tasks();
  Solved busy_run;
  {
    BusyCores busy;
    busy_run = SolveAll(a, b, n);
    // With no core free no thread is started for them.
    if (get) {
      EXPECT_EQ(Tasks(), tasks);
    }
  }
  auto near = [](const std::vector<double>& p, const std::vector<double>& q) {
    double worst = 0, scale = 0;
    for (size_t i = 0; i < p.size(); ++i)
      worst = std::max(worst, std::fabs(p[i] - q[i])), scale = std::max(scale, std::fabs(q[i]));
    return worst <= 1e-12 * std::max(1.0, scale);
  };
  EXPECT_TRUE(near(busy_run.x, free_run.x));
  EXPECT_TRUE(near(busy_run.inv, free_run.inv));
  EXPECT_TRUE(near(busy_run.ls, free_run.ls));
  if (get) {
    EXPECT_EQ(get(), 1);
  }
}

// A matrix times a vector, or times a few columns, reads each element of
// the matrix once or a few times: memory, not arithmetic, sets its pace, so
// it stays on one thread however large (threads only added hand-offs, and
// many times the time on busy cores). Its results are those of the sums.
TEST(BlasThreads, MatrixVectorProductsStayOnOneThread) {
  const size_t n = 2000;
  std::vector<double> A(n * n), v(n * 4), y(n * 4);
  for (size_t i = 0; i < n * n; ++i) A[i] = double(i % 7) - 3;
  for (size_t i = 0; i < n * 4; ++i) v[i] = double(i % 5) - 2;
  auto get = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  double a[4] = {1, 3, 2, 4}, c[4];
  ASSERT_EQ(kvm_matmul(a, 2, 2, a, 2, c), KVM_OK);  // the library in, its threads ended
  // (no thread more than before: in a process of its own, none at all)
  const int tasks = Tasks();
  ASSERT_EQ(kvm_matmul(A.data(), n, n, v.data(), 1, y.data()), KVM_OK);  // A*v
  ASSERT_EQ(kvm_matmul(v.data(), 1, n, A.data(), n, y.data() + n), KVM_OK);  // v'*A
  ASSERT_EQ(kvm_matmul(A.data(), n, n, v.data(), 4, y.data()), KVM_OK);  // four columns
  if (get) {
    EXPECT_EQ(Tasks(), tasks);
  }
  for (size_t c = 0; c < 4; ++c)
    for (size_t i : {size_t(0), n / 3, n - 1}) {
      double s = 0;
      for (size_t k = 0; k < n; ++k) s += A[i + k * n] * v[k + c * n];
      EXPECT_EQ(y[i + c * n], s);
    }
}

// On busy cores a product shares its work only when each thread's part is
// large enough to gain from the cores' turns; a 300 x 300 product stays on
// one thread (threaded it took some 40 times one thread's time there).
TEST(BlasThreads, SmallProductsOnBusyCoresStayOnOneThread) {
  const size_t n = 300;
  std::vector<double> A(n * n), B(n * n), C(n * n);
  for (size_t i = 0; i < n * n; ++i) {
    A[i] = double(i % 7) - 3;
    B[i] = double(i % 5) - 2;
  }
  double a[4] = {1, 3, 2, 4}, c[4];
  ASSERT_EQ(kvm_matmul(a, 2, 2, a, 2, c), KVM_OK);  // the library in, its threads ended
  auto get = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  const int tasks = Tasks();
  {
    BusyCores busy;
    ASSERT_EQ(kvm_matmul(A.data(), n, n, B.data(), n, C.data()), KVM_OK);
    if (get) {
      EXPECT_EQ(Tasks(), tasks);
    }
  }
  for (size_t j : {size_t(0), n - 1})
    for (size_t i : {size_t(0), n / 3, n - 1}) {
      double s = 0;
      for (size_t k = 0; k < n; ++k) s += A[i + k * n] * B[k + j * n];
      EXPECT_EQ(C[i + j * n], s);
    }
}
