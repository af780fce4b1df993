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
//
// A factorisation shares its work in steps, each waiting for the slowest
// thread; when the other processes of the machine hold the cores, OpenBLAS's
// threads spin for cores they do not get and a threaded LU runs many times
// slower than one thread. So factorisations take only the cores free when
// they start (decided once per call: the kernel's count of runnable threads
// is one small read), and one thread below a larger size than products.
// Products take the free cores too, and more only for work large enough to
// gain from turns on busy cores; a matrix-vector product keeps one thread
// (la_internal.h).
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "la_internal.h"
#include "xlib/x_interrupt.h"

namespace kvm {
namespace {

struct Threads {
  void (*set)(int) = nullptr;
  int most = 1;  // what OpenBLAS would use: its own choice or OPENBLAS_NUM_THREADS
  int large = 0;  // large operations running now
  int count = 1;  // the thread count they set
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

namespace {

// The whole of a small file of /proc into `buf` (NUL-ended); false when it
// cannot be read.
bool read_small(const char* path, char* buf, size_t size) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = ::read(fd, buf, size - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  return true;
}

// Threads of this process that are running or ready to run.
int own_running() {
  DIR* d = opendir("/proc/self/task");
  if (!d) return 1;
  int n = 0;
  char path[64], buf[512];
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::snprintf(path, sizeof path, "/proc/self/task/%.20s/stat", e->d_name);
    if (!read_small(path, buf, sizeof buf)) continue;
    const char* close = std::strrchr(buf, ')');  // the name may hold anything but ends there
    if (close && close[1] == ' ' && close[2] == 'R') ++n;
  }
  closedir(d);
  return n < 1 ? 1 : n;
}

}  // namespace

int free_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(sysconf(_SC_NPROCESSORS_ONLN));
  if (cores < 1) cores = 1;
  // The fourth field of the load average: runnable threads / all threads.
  char buf[128];
  if (!read_small("/proc/loadavg", buf, sizeof buf)) return cores;
  const char* p = buf;
  for (int field = 0; field < 3 && p; ++field) {
    p = std::strchr(p, ' ');
    if (p) ++p;
  }
  if (!p) return cores;
  int running = std::atoi(p);
  int others = running - own_running();
  int free = cores - (others > 0 ? others : 0);
  return free < 1 ? 1 : free;
}

BlasThreads::BlasThreads(double flops, BlasWork work, bool stoppable) {
  load_numerics();  // (the thread control comes with the library)
  // What runs now is the library's computation alone: no file, no script
  // callback. A host that is asked to end may end the process meanwhile.
  if (!stoppable) {
    x_long_call_begin();
    marked_ = true;
  }
  if (work == BlasWork::stream) return;
  const bool factor = work == BlasWork::factor;
  if (!(flops >= (factor ? kFactorThreadedFlops : kBlasThreadedFlops))) return;
  Threads& t = threads();
  if (!t.set) return;
  int want = std::min(t.most, free_cores());
  if (!factor) want = std::max(want, int(std::min(flops / kBusyThreadFlops, double(t.most))));
  if (want <= 1) return;
  std::lock_guard<std::mutex> g(t.lock);
  if (t.large++ == 0) t.set(t.count = want);
  engaged_ = true;
}

BlasThreads::~BlasThreads() {
  if (marked_) x_long_call_end();
  if (!engaged_) return;
  Threads& t = threads();
  std::lock_guard<std::mutex> g(t.lock);
  if (--t.large == 0) t.set(1);
}

}  // namespace kvm
