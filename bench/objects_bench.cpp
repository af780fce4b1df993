// Collected objects: times (in seconds, best of REPS) creating N small maps
// from a script and collecting them, setting and looking up N string keys in
// one map through the native map functions, and one full collection while N
// maps are alive.
//   objects_bench N REPS
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "lm_sl/ql_object.h"
#include "lm_sl/quillet.h"

namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

template <typename F>
double best(int reps, F f) {
  double t = 1e300;
  for (int r = 0; r < reps; ++r) {
    double t0 = now();
    f();
    double dt = now() - t0;
    if (dt < t) t = dt;
  }
  return t;
}

void run(ScriptContext* ctx, const char* text) {
  ql_load_text(ctx, text);
  ql_run(ctx);
}

}  // namespace

int main(int argc, char** argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  int reps = argc > 2 ? std::atoi(argv[2]) : 3;
  ScriptContext* ctx = ql_create();
  if (!ctx) return 1;
  char text[256];

  std::snprintf(text, sizeof text, "for (i in 1:%ld) { m = [. a = i]; }\nm = 0; gc();\n", n);
  std::printf("create %ld %.6f\n", n, best(reps, [&] { run(ctx, text); }));

  double strkeys = best(reps, [&] {
    GcObject* o = obj_create(ctx);
    int h = ql_gc_add_ptr(o);
    MapData* m = obj_map_data(o);
    char key[32];
    for (long i = 1; i <= n; ++i) {
      std::snprintf(key, sizeof key, "k%ld", i);
      map_set_at_str_double(m, key, double(i));
    }
    double sum = 0;
    for (long i = 1; i <= n; ++i) {
      std::snprintf(key, sizeof key, "k%ld", i);
      if (Datum* v = map_lookup_ptr_str(m, key)) sum += v->u.num;
    }
    if (sum != double(n) * double(n + 1) / 2) std::fprintf(stderr, "wrong sum %g\n", sum);
    ql_gc_remove_ptr(h);
    gc_collect(ctx);
  });
  std::printf("strkeys %ld %.6f\n", n, strkeys);

  std::snprintf(text, sizeof text, "keep = obj_create(); for (i in 1:%ld) keep[i] = obj_create();\n", n);
  run(ctx, text);
  std::printf("collect_live %ld %.6f\n", n, best(reps, [&] { gc_collect(ctx); }));
  std::printf("live_objects %d\n", ql_gc_object_count());
  run(ctx, "keep = 0; gc();");
  ql_destroy(ctx);
  return 0;
}
