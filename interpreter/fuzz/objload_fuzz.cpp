// Fuzz target: obj_load of arbitrary bytes (XML or a binary named-map file)
// gives a result or an error object, never a crash.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "lm_sl/quillet.h"
#include "xlib/x_msgbox.h"

namespace {
int quiet_box(void*, int, int, const char*) { return 0; }
void quiet_out(ScriptContext*, const char*, int) {}
// Loaded code may loop for ever, as any script may: the host interrupts it.
std::chrono::steady_clock::time_point g_started;
int interrupt_late(ScriptContext*) { return std::chrono::steady_clock::now() - g_started > std::chrono::seconds(1); }
// One scratch file per run, removed at exit.
struct Scratch {
  std::string path;
  Scratch() {
    char tmpl[] = "/tmp/objload_fuzz.XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    path = tmpl;
  }
  ~Scratch() { unlink(path.c_str()); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Scratch scratch;
  const std::string& path = scratch.path;
  static const bool boxes = (x_message_box_set_handler(quiet_box), true);
  (void)boxes;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ScriptContext* ctx = ql_create();
  ql_set_output_callback(ctx, quiet_out);
  ql_set_abort_callback(ctx, interrupt_late);
  ql_set_abortable(ctx, 1);
  g_started = std::chrono::steady_clock::now();
  std::string text = "t = obj_create(); r = obj_load(t, \"" + path + "\");";
  ql_load_text(ctx, text.c_str());
  ql_run(ctx);
  ql_destroy(ctx);
  return 0;
}
