// How many threads OpenBLAS may use: one, except for operations large
// enough to pay for more.
//
// The pthreads build of OpenBLAS starts a thread per core when it is loaded
// (with the first matrix operation, numerics_loader.cpp);
// each spins for a while after starting and after every call it shares. A
// script without matrix work would burn several times its own CPU time, and
// small products and solves are faster on one thread anyway. So the library
// is held to one thread from load on, its idle threads are ended, and a
// large operation raises the count for its own duration (OpenBLAS starts
// the threads again when it first shares work). With another BLAS, or a
// count the user set to 1, nothing changes.
#include <dlfcn.h>

#include <mutex>

#include "la_internal.h"

namespace kvm {
namespace {

struct Threads {
  void (*set)(int) = nullptr;
  int most = 1;  // what OpenBLAS would use: its own choice or OPENBLAS_NUM_THREADS
  int large = 0;  // large operations running now
  std::mutex lock;
};

Threads& threads() {
  static Threads* t = new Threads;  // used up to the process's end
  return *t;
}

}  // namespace

// Once the library is in (numerics_loader.cpp): one thread from then on.
void blas_loaded() {
  Threads& t = threads();
  auto set = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
  auto get = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  auto shutdown = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "blas_thread_shutdown_"));
  if (!set || !get) return;
  t.most = get();
  if (t.most <= 1) return;
  t.set = set;
  set(1);
  if (shutdown) shutdown();
}

BlasThreads::BlasThreads(double flops) {
  load_numerics();  // (the thread control comes with the library)
  if (!(flops >= kBlasThreadedFlops)) return;
  Threads& t = threads();
  if (!t.set) return;
  std::lock_guard<std::mutex> g(t.lock);
  if (t.large++ == 0) t.set(t.most);
  engaged_ = true;
}

BlasThreads::~BlasThreads() {
  if (!engaged_) return;
  Threads& t = threads();
  std::lock_guard<std::mutex> g(t.lock);
  if (--t.large == 0) t.set(1);
}

}  // namespace kvm
