// The script debugger's costs, one line each ("name value unit"):
//   loop_plain       a 10^6-iteration loop in a script function, no debugger
//   loop_breakpoint  the same with the debug hook set, breakpoint mode on and
//                    a breakpoint on a line the run never reaches
//   stops_50_locals  1000 stops in a function with 50 locals, each stop
//                    filling the variable window with their rows
//   tip_1x1000000    the data tip of a global 1 x 10^6 row (mean of 1000)
//   tip_1000x1000    the tip text of a 1000 x 1000 matrix (mean of 1000)
//   debugger_bench REPS
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "debug_var_window.h"
#include "lm_sl/ql_debug.h"
#include "lm_sl/quillet.h"
#include "value_format.h"
#include "xlib/x_mem.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void quiet(ScriptContext*, const char*, int) {}

CDebugVarWindow* g_window = nullptr;
int g_stops = 0;

int on_debug(ScriptContext* ctx, int event, void*) {
  if (event != QL_EVENT_STOP) return 0;
  ++g_stops;
  g_window->DeleteAllItems();
  char name[256];
  Datum value{};
  for (int i = 0; ql_get_local(ctx, i, name, sizeof name, &value); ++i)
    g_window->AddVariableText(FormatScriptValue(&value, name, true, 1, 160));
  return 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QApplication app(argc, argv);
  ScriptContext* ctx = ql_create();
  ql_set_output_callback(ctx, quiet);
  const char* path = "/tmp/kv_debugger_bench.vn";
  std::FILE* f = std::fopen(path, "w");
  if (!f) return 1;
  std::fputs(
      "def loop(n) {\n"                    // 1
      "  s = 0\n"                          // 2
      "  for (i in 1:n) { s = s + i; }\n"  // 3
      "  if (n < 0) {\n"                   // 4
      "    s = -1\n"                       // 5: never reached
      "  }\n"
      "  return s\n"
      "}\n",
      f);
  std::fputs("def locals50(k) {\n", f);  // line 9
  for (int i = 1; i <= 50; ++i) std::fprintf(f, "  v%02d = k + %d\n", i, i);
  std::fputs("  return v01\n}\n", f);  // the stop line: 60
  std::fclose(f);
  ql_load(ctx, path);
  ql_run(ctx);
  ql_set_debug_callback(ctx, on_debug);

  auto run = [&](const char* text) {
    ql_load_text(ctx, text);
    double t0 = now();
    ql_run(ctx);
    return now() - t0;
  };
  std::vector<double> plain, held;
  for (int r = 0; r < reps; ++r) {
    ql_set_debug_flag(ctx, 0);
    plain.push_back(run("loop(1000000);"));
    ql_set_breakpoint(ctx, "kv_debugger_bench", 5, 1);
    ql_set_debug_flag(ctx, QL_DEBUG_BREAKPOINTS);
    held.push_back(run("loop(1000000);"));
    ql_clear_breakpoints(ctx);
  }
  std::printf("loop_plain %.4f s\n", median(plain));
  std::printf("loop_breakpoint %.4f s\n", median(held));

  CDebugVarWindow window(nullptr);
  g_window = &window;
  window.show();
  ql_set_breakpoint(ctx, "kv_debugger_bench", 60, 1);
  ql_set_debug_flag(ctx, QL_DEBUG_BREAKPOINTS);
  g_stops = 0;
  double stops = run("for (k in 1:1000) { locals50(k); }");
  std::printf("stops_50_locals %.4f s (%d stops, %d rows)\n", stops, g_stops, window.List() ? 50 : 0);
  ql_clear_breakpoints(ctx);
  ql_set_debug_flag(ctx, 0);

  run("row = 1:1000000;");
  double r0 = now();
  size_t rowChars = 0;
  for (int i = 0; i < 1000; ++i) rowChars += GetVariableTipText(ctx, "row", 0).size();
  std::printf("tip_1x1000000 %.6f s (%zu characters)\n", (now() - r0) / 1000, rowChars / 1000);
  Datum* m = CreateRealMatrix(1000, 1000);
  for (int k = 1; k <= 1000000; ++k) m[1].u.m.re[k] = k * 0.5;
  double t0 = now();
  size_t total = 0;
  for (int i = 0; i < 1000; ++i) total += FormatScriptValue(&m[1], "big", false, 40, 80).size();
  double tip = (now() - t0) / 1000;
  std::printf("tip_1000x1000 %.6f s (%zu characters)\n", tip, total / 1000);
  vn_FreeMatrix(&m[1]);
  x_free(m);
  ql_destroy(ctx);
  std::remove(path);
  return 0;
}
