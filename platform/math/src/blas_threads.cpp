// OpenBLAS starts one thread per core when it is loaded, and each of them
// spins for a while after every call; a script that does no matrix work
// would burn several times its own CPU time. Programs of this project start
// it with one thread (preinit/blas_preinit.c runs before any library is
// initialised); this file puts their environment back, and raises the count
// only around large operations.
#include "blas_threads.h"

#include <dlfcn.h>

#include <mutex>

namespace kvm {
namespace {

// Left by the program's pre-initialisation (absent in other hosts).
struct PreinitState {
  char** slot;
  char* original;
  long threads;
};

using SetThreads = void (*)(int);

struct BlasThreads {
  SetThreads set = nullptr;
  int wanted = 0;  // 0: leave the BLAS alone
};

BlasThreads read_setup() {
  BlasThreads b;
  auto* st = static_cast<PreinitState*>(dlsym(RTLD_DEFAULT, "kv_blas_preinit_state"));
  if (!st || !st->slot) return b;
  // OpenBLAS has started (it is initialised before us): the entry it read
  // goes back to what the program was given, for child processes too.
  *st->slot = st->original;
  st->slot = nullptr;
  b.set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
  if (b.set && st->threads > 1) b.wanted = int(st->threads > 256 ? 256 : st->threads);
  return b;
}
// Read at load, before any thread of ours can ask.
const BlasThreads g_blas = read_setup();
std::mutex g_lock;
int g_users = 0;  // scopes that hold the raised count

}  // namespace

BlasThreadScope::BlasThreadScope(double flops) {
  if (g_blas.wanted == 0 || !(flops >= kParallelFlops)) return;
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_users++ == 0) g_blas.set(g_blas.wanted);
  raised_ = true;
}

BlasThreadScope::~BlasThreadScope() {
  if (!raised_) return;
  std::lock_guard<std::mutex> lock(g_lock);
  if (--g_users == 0) g_blas.set(1);
}

}  // namespace kvm
