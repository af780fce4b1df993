// BLAS and LAPACK are not part of the process until the first matrix
// operation needs them; then every kind of call finds its routine. A
// program of its own, so that no earlier test has loaded them.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "kvmath/linalg.h"

namespace {

bool bound(const char* name) { return dlsym(RTLD_DEFAULT, name) != nullptr; }

TEST(NumericsLoading, TheLibrariesComeWithTheFirstMatrixOperation) {
  EXPECT_FALSE(bound("dgemm_"));
  EXPECT_FALSE(bound("dgetrf_"));
  double a[4] = {1, 3, 2, 4}, c[4];  // column-major [1 2; 3 4]
  ASSERT_EQ(kvm_matmul(a, 2, 2, a, 2, c), KVM_OK);
  EXPECT_EQ(c[0], 7);
  EXPECT_EQ(c[3], 22);
  EXPECT_TRUE(bound("dgemm_"));
  // a LAPACK routine (LU) through the same loader
  double b[2] = {5, 11}, x[2];
  ASSERT_EQ(kvm_solve(a, 2, 2, b, 1, x), KVM_OK);
  EXPECT_NEAR(x[0], 1, 1e-12);
  EXPECT_NEAR(x[1], 2, 1e-12);
}

}  // namespace
