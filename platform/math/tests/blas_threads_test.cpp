// Programs start OpenBLAS with one thread and get their environment back
// untouched; large operations still run (and give the same results).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kvmath/linalg.h"

namespace {

// OpenBLAS's count, or 1 where the BLAS is another one.
int blas_threads() {
  using Get = int (*)();
  auto get = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  return get ? get() : 1;
}

std::vector<std::string> environment_given() {
  std::ifstream in("/proc/self/environ", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == '\0') {
      out.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

TEST(BlasThreads, EnvironmentIsTheOneTheProgramWasGiven) {
  // the start-up needs one entry to lend (PATH is one of them); an empty
  // environment keeps OpenBLAS's own count
  bool user_set = false, lendable = false;
  for (const std::string& e : environment_given()) {
    size_t eq = e.find('=');
    if (eq == std::string::npos) continue;
    std::string name = e.substr(0, eq);
    if (name == "OPENBLAS_NUM_THREADS") user_set = true;
    if (name == "PATH" || name == "_") lendable = true;
    const char* now = std::getenv(name.c_str());
    ASSERT_NE(now, nullptr) << name;
    EXPECT_EQ(e.substr(eq + 1), now) << name;
  }
  if (!user_set) {
    EXPECT_EQ(std::getenv("OPENBLAS_NUM_THREADS"), nullptr);
    if (lendable) {
      EXPECT_EQ(blas_threads(), 1);
    }
  }
}

TEST(BlasThreads, LargeProductMatchesSmallOnes) {
  // 300 x 300 runs with more threads; each column is checked against a
  // product of one column, which stays on one thread
  const size_t n = 300;
  std::vector<double> A(n * n), B(n * n), C(n * n), c(n);
  for (size_t i = 0; i < n * n; ++i) {
    A[i] = double((i * 7919) % 101) / 50.0 - 1.0;
    B[i] = double((i * 104729) % 97) / 48.0 - 1.0;
  }
  ASSERT_EQ(kvm_matmul(A.data(), n, n, B.data(), n, C.data()), KVM_OK);
  if (std::getenv("OPENBLAS_NUM_THREADS") == nullptr && std::getenv("PATH")) {
    EXPECT_EQ(blas_threads(), 1);  // back to one after the large product
  }
  for (size_t j = 0; j < n; j += 37) {
    ASSERT_EQ(kvm_matmul(A.data(), n, n, B.data() + j * n, 1, c.data()), KVM_OK);
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(C[j * n + i], c[i], 1e-9);
  }
}

}  // namespace
