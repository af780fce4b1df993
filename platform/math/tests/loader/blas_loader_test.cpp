// What the BLAS/LAPACK loader says when its libraries cannot be loaded or
// lack a routine, and that the routines it does find stay usable. Built
// twice with other library lists (KV_NUMERICS_LIBS, see CMakeLists.txt),
// from the loader's own sources, since the list is fixed when the library
// is built: KV_LOADER_CASE 1 lists a loadable library and then a missing
// one, 2 a loadable one that lacks the routines.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <thread>
#include <vector>

#include "la_internal.h"
#include "xlib/x_except.h"

namespace {

// The message the look-up raised, or "" when it found the routine.
std::string raised(const char* name) {
  try {
    kvm::numerics_symbol(name);
  } catch (const x_exception& e) {
    return e.message;
  }
  return "";
}

#if KV_LOADER_CASE == 1

TEST(BlasLoader, AMissingLibraryIsNamedOnEveryCallAndWhatLoadedStaysUsable) {
  // everything is loaded at once, in list order, stopping at the failure
  kvm::load_numerics();
  const std::string why = "BLAS/LAPACK: libkv-no-such-lapack.so.3: cannot open shared object file";
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(raised("dgetrf_").substr(0, why.size()), why) << again;
    EXPECT_EQ(raised("kv_no_such_routine_").substr(0, why.size()), why) << again;
  }
  // the library before the missing one was loaded and is looked in
  void* libm = dlopen("libm.so.6", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(libm, nullptr);
  EXPECT_EQ(kvm::numerics_symbol("cos"), dlsym(libm, "cos"));
  dlclose(libm);
}

#elif KV_LOADER_CASE == 2

TEST(BlasLoader, ARoutineNoLibraryHasIsNamedAndTheOthersAreFound) {
  // the first look-ups, from several threads at once, load the list once
  // and all find the same routine
  std::vector<void*> found(8);
  std::vector<std::thread> threads;
  for (auto& f : found) threads.emplace_back([&f] { f = kvm::numerics_symbol("cos"); });
  for (auto& t : threads) t.join();
  for (void* f : found) EXPECT_EQ(f, found[0]);
  ASSERT_NE(found[0], nullptr);

  for (int again = 0; again < 2; ++again)
    EXPECT_EQ(raised("kv_no_such_routine_"), "BLAS/LAPACK: kv_no_such_routine_ not found") << again;
  // a missing routine leaves the others usable
  EXPECT_EQ(kvm::numerics_symbol("sin"), dlsym(RTLD_DEFAULT, "sin"));
}

#endif

}  // namespace
