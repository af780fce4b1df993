// libffi and Expat come into the process with the first native call and the
// first object file read, not with the interpreter. A program of its own:
// no other test may have loaded them first.
#include <gtest/gtest.h>

#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lm_sl/quillet.h"

namespace {

std::string g_out;
void capture(ScriptContext*, const char* text, int n) { g_out.append(text, size_t(n)); }

// Whether a library whose file name starts with `prefix` is in the process.
bool in_process(const char* prefix) {
  struct Seek {
    const char* prefix;
    bool found;
  } seek{prefix, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Seek*>(data);
        const char* base = std::strrchr(info->dlpi_name, '/');
        base = base ? base + 1 : info->dlpi_name;
        if (std::strncmp(base, s->prefix, std::strlen(s->prefix)) == 0) s->found = true;
        return 0;
      },
      &seek);
  return seek.found;
}

std::string run(ScriptContext* ctx, const std::string& text) {
  g_out.clear();
  ql_load_text(ctx, text.c_str());
  ql_run(ctx);
  return g_out;
}

TEST(LazyLibraries, EachComesWithItsFirstUse) {
  ScriptContext* ctx = ql_create();
  ASSERT_NE(ctx, nullptr);
  ql_set_output_callback(ctx, capture);
  ql_set_abortable(ctx, 1);
  // Sanitizer builds keep every library named on a link line, and lm_xlib
  // names Expat for its callers: there it is in the process from the start,
  // and only libffi can be watched coming.
  const bool expat_at_start = in_process("libexpat.");
  std::string file = testing::TempDir() + "lazy_" + std::to_string(getpid()) + ".xml";
  // writing an object file needs neither
  EXPECT_EQ(run(ctx, "m = obj_create(); m.a = 2; obj_save(m, \"" + file + "\")"), "    1.0000 \n");
  if (!expat_at_start) {
    EXPECT_FALSE(in_process("libexpat."));
  }
  EXPECT_FALSE(in_process("libffi."));
  // reading one brings Expat, and only it
  EXPECT_EQ(run(ctx, "n = obj_create(); obj_load(n, \"" + file + "\")\nn.a"), "    0.0000 \n    2.0000 \n");
  EXPECT_TRUE(in_process("libexpat."));
  EXPECT_FALSE(in_process("libffi."));
  // declaring a native function does not call it; the first call brings libffi
  EXPECT_EQ(run(ctx, "RegisterFunction(\"libm.so.6\", \"cos\", \"double\", \"ccos\", [\"double\"]);"), "");
  EXPECT_FALSE(in_process("libffi."));
  EXPECT_EQ(run(ctx, "ccos(0)\nccos(0)"), "    1.0000 \n    1.0000 \n");
  EXPECT_TRUE(in_process("libffi."));
  ql_destroy(ctx);
  std::remove(file.c_str());
}

}  // namespace
