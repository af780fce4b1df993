// Times lm_lib's FileToField (one result) and FileToField2 (three results)
// on a file, best of a few runs, in seconds (wall, then the process's CPU
// time, which means more on a loaded machine), with the peak resident memory.
//   import_bench FILE [SEPARATORS] [REPS] [ONLY]   prints "NAME SECONDS CPU"
// lines; ONLY 1 or 2 runs just FileToField or FileToField2.
#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lm_sl/ql_value.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

extern "C" Datum* FileToField_(Datum*, CallInfo*);
extern "C" Datum* FileToField2_(Datum*, CallInfo*);

namespace {

Datum text(const char* s) {
  Datum d{};
  d.type = DT_STRING_MATRIX;
  vn_AllocStringMatrix(&d.u.m, 1, 1);
  d.u.m.str[1] = x_str_dup(s);
  return d;
}

double cpu_now() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Times {
  double wall = 1e300, cpu = 1e300;
};

Times run(Datum* (*fn)(Datum*, CallInfo*), std::vector<Datum>& args, int results, int reps, long* cells) {
  Times best;
  for (int r = 0; r < reps; ++r) {
    CallInfo ci{0, int(args.size()) - 1, results, nullptr};
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpu_now();
    Datum* res = fn(args.data(), &ci);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double c = cpu_now() - c0;
    if (!res || res[1].type != DT_REAL_MATRIX) {
      std::fprintf(stderr, "import_bench: import failed (%x)\n", unsigned(ci.error));
      std::exit(1);
    }
    *cells = res[1].u.m.count;
    for (int k = 1; k <= results; ++k) vn_FreeMatrix(&res[k]);
    x_free(res);
    if (s < best.wall) best.wall = s;
    if (c < best.cpu) best.cpu = c;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* seps = argc > 2 ? argv[2] : " ";
  int reps = argc > 3 ? std::atoi(argv[3]) : 3;
  std::vector<Datum> args(3);
  args[1] = text(argv[1]);
  args[2] = text(seps);
  int only = argc > 4 ? std::atoi(argv[4]) : 0;
  long cells = 0;
  if (only != 2) {
    Times t = run(FileToField_, args, 1, reps, &cells);
    std::printf("FileToField %.6f %.6f\n", t.wall, t.cpu);
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    std::printf("FileToField_peak_MB %.1f result_MB %.1f\n", ru.ru_maxrss / 1024.0, cells * 8.0 / 1e6);
  }
  if (only != 1) {
    Times t = run(FileToField2_, args, 3, reps, &cells);
    std::printf("FileToField2 %.6f %.6f\n", t.wall, t.cpu);
  }
  return 0;
}
