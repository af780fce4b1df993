// Times Quillet operator statements: a set-up script makes random operands
// (through the built-in rnd(rows, cols, seed) that only this driver
// registers), then each timed statement runs REPS times and its best wall
// time is printed as "NAME N SECONDS".
//   ops_bench N_ELEMENTWISE N_MATRIX REPS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "lm_sl/quillet.h"
#include "xlib/x_mem.h"

namespace {

// Arguments count from 1: rows, columns, seed. The result is a block of two Datums with the matrix
// in element 1, element 0 staying zeroed. A given seed yields the same matrix in each run, so
// timings compare like with like.
Datum* bi_rnd(Datum* args, CallInfo* ci) {
  int rows = int(args[1].u.num), cols = int(args[2].u.num);
  std::mt19937_64 gen(uint64_t(args[3].u.num));
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto* r = static_cast<Datum*>(x_malloc(2 * sizeof(Datum)));
  if (!r) {
    ci->error = int32_t(0xE0000002);
    return nullptr;
  }
  std::memset(static_cast<void*>(r), 0, 2 * sizeof(Datum));
  r[1].type = DT_REAL_MATRIX;
  // When the matrix can't be allocated, the Datum block must be freed here, since returning null
  // leaves the caller no pointer to it.
  if (!vn_AllocRealMatrix(&r[1].u.m, rows, cols)) {
    x_free(r);
    ci->error = int32_t(0xE0000002);
    return nullptr;
  }
  // Matrix elements count from 1 too, so the last one is re[count].
  for (int k = 1; k <= r[1].u.m.count; ++k) r[1].u.m.re[k] = u(gen);
  return r;
}

// Script output goes to stderr, leaving stdout to the result lines.
void show(ScriptContext*, const char* text, int length) { fwrite(text, 1, size_t(length), stderr); }

// The time includes loading the statement's text as well as running it; the set-up call ignores
// it.
double run(ScriptContext* ctx, const std::string& text) {
  auto t0 = std::chrono::steady_clock::now();
  ql_load_text(ctx, text.c_str());
  ql_run(ctx);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: ops_bench N_ELEMENTWISE N_MATRIX REPS\n");
    return 2;
  }
  const long ne = atol(argv[1]), n = atol(argv[2]);
  const int reps = atoi(argv[3]);
  ScriptContext* ctx = ql_create();
  if (!ctx) return 1;
  ql_set_output_callback(ctx, show);
  ql_set_abortable(ctx, 1);
  ql_register_builtin(ctx, "rnd", bi_rnd, 3, 1, 1);
  const std::string N = std::to_string(n), NE = std::to_string(ne);
  run(ctx, "a = rnd(" + NE + ", 1, 1); b = rnd(" + NE + ", 1, 2); c = rnd(" + NE + ", 1, 3);"
           " A = rnd(" + N + ", " + N + ", 4); B = rnd(" + N + ", " + N + ", 5);"
           " v = rnd(" + N + ", 1, 6);");
  if (ql_error_count(ctx)) return 1;
  struct Op {
    const char* name;
    const char* text;
    long size;
  } ops[] = {{"ewise", "x = a .* b + c;", ne},
             {"matmul", "X = A * B;", n},
             {"solve", "x = A \\ v;", n},
             {"inverse", "X = A ^ -1;", n}};
  for (const Op& op : ops) {
    double best = 1e300;
    for (int r = 0; r < reps; ++r) {
      double t = run(ctx, op.text);
      if (t < best) best = t;
    }
    // Checked before printing, so a statement that failed early can't pass for a fast one.
    if (ql_error_count(ctx)) return 1;
    printf("%s %ld %.6f\n", op.name, op.size, best);
  }
  ql_destroy(ctx);
  return 0;
}
