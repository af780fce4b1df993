// Any bytes as Quillet source text: the lexer, the parser and the code
// generator must end in byte code or a syntax or compile error, never a
// crash. The context lists what it compiles instead of running it, so no
// fuzzed statement ever touches the machine, and the listing code is
// exercised on whatever the compiler made.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lm_sl/quillet.h"
#include "xlib/x_msgbox.h"

namespace {
int quiet_box(void*, int, int, const char*) { return 0; }
void quiet_out(ScriptContext*, const char*, int) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool boxes = (x_message_box_set_handler(quiet_box), true);
  (void)boxes;
  // The text ends at its first zero byte, as a script file's line would.
  const std::string text(reinterpret_cast<const char*>(data), size);
  ScriptContext* ctx = ql_create();
  ql_set_output_callback(ctx, quiet_out);
  ql_set_listing(ctx, 1);
  ql_load_text(ctx, text.c_str());
  ql_run(ctx);
  ql_destroy(ctx);
  return 0;
}
