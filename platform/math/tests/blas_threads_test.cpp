// OpenBLAS runs small operations on one thread and starts no idle threads
// of its own; large ones still get every thread and the same results.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <cmath>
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

}  // namespace
