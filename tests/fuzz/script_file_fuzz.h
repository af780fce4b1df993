// Shared body of the fuzz targets that hand arbitrary bytes to a script
// built-in as a file: the bytes go to one scratch file per run, and a fresh
// context runs the script text made for that file's path. Loading must end
// in a result or an error, never a crash.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "lm_sl/quillet.h"
#include "xlib/x_msgbox.h"

namespace fuzz {
inline int quiet_box(void*, int, int, const char*) { return 0; }
inline void quiet_out(ScriptContext*, const char*, int) {}
// Loaded code may loop for ever, as any script may: the host interrupts it.
inline std::chrono::steady_clock::time_point g_started;
inline int interrupt_late(ScriptContext*) {
  return std::chrono::steady_clock::now() - g_started > std::chrono::seconds(1);
}
// One scratch file per run, removed at exit.
struct Scratch {
  std::string path;
  explicit Scratch(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + ".XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd >= 0) close(fd);
    path = tmpl;
  }
  ~Scratch() { unlink(path.c_str()); }
};

// Writes the bytes to the scratch file and runs script(path) on them.
template <class MakeScript>
int run_on_file(const Scratch& scratch, const uint8_t* data, size_t size, MakeScript script) {
  static const bool boxes = (x_message_box_set_handler(quiet_box), true);
  (void)boxes;
  FILE* f = std::fopen(scratch.path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ScriptContext* ctx = ql_create();
  ql_set_output_callback(ctx, quiet_out);
  ql_set_abort_callback(ctx, interrupt_late);
  ql_set_abortable(ctx, 1);
  g_started = std::chrono::steady_clock::now();
  std::string text = script(scratch.path);
  ql_load_text(ctx, text.c_str());
  ql_run(ctx);
  ql_destroy(ctx);
  return 0;
}
}  // namespace fuzz
