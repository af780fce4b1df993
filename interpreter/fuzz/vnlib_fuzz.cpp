// Fuzz target: loadvnlib of arbitrary bytes must load in full or refuse,
// never crash.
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
// One scratch file per run, removed at exit.
struct Scratch {
  std::string path;
  Scratch() {
    char tmpl[] = "/tmp/vnlib_fuzz.XXXXXX";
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
  std::string text = "loadvnlib(\"" + path + "\");";
  ql_load_text(ctx, text.c_str());
  ql_run(ctx);
  ql_destroy(ctx);
  return 0;
}
