// Every built-in the script libraries register, walked from their function
// tables (the interpreter's symbol list after loading each library), given
// a folder, a FIFO no one writes and a device that never ends as its first
// argument, followed by texts or by numbers for every other argument it
// takes: each call answers at once, with a result or an error. A call that
// waits for the FIFO's writer or reads the device without end hangs the
// test, and the name written before each call says which one it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lm_sl/ql_debug.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "xlib/x_text.h"

namespace {

void quiet_output(ScriptContext*, const char*, int) {}
void quiet_report(int, const char*) {}

// The libraries a script loads with loadlib, as the program ships them.
const char* const kLibraries[] = {"lm_lib", "lm_lib2", "lm_biff", "lm_mdf", "lm_fevis", "lm_ncdf", "lm_xml", "lm_date"};

TEST(SpecialPaths, EveryBuiltinAnswersAtOnce) {
  // No screen: boxes and dialogs answer on their own instead of waiting.
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  char tmpl[] = "/tmp/special-paths-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_EQ(mkdir("folder", 0700), 0);
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  x_set_report_handler(quiet_report);
  ScriptContext* ctx = ql_create();
  ASSERT_NE(ctx, nullptr);
  ql_set_output_callback(ctx, quiet_output);
  for (const char* lib : kLibraries)
    EXPECT_EQ(ql_eval(ctx, ("loadlib(\"" + std::string(lib) + "\");").c_str(), nullptr), 0u) << lib;

  const int n = vn_GetSymbolNames(ctx, nullptr, 1);
  std::vector<SymbolInfo> symbols(size_t(n > 0 ? n : 0));
  ASSERT_EQ(vn_GetSymbolNames(ctx, symbols.data(), 0), n);
  std::vector<std::pair<std::string, int>> builtins;
  for (const SymbolInfo& s : symbols) {
    int in = 0, out = 0;
    if (s.kind == 16 && ql_get_max_args(ctx, s.name, &in, &out) && in > 0) builtins.emplace_back(s.name, in);
  }
  // The tables of the libraries are there: the walk is not empty.
  ASSERT_GT(builtins.size(), 150u);
  int calls = 0;
  for (const char* path : {"folder", "fifo", "/dev/zero"}) {
    for (const auto& [name, most] : builtins) {
      for (int count = 1; count <= std::min(most, 4); ++count) {
        for (const char* filler : {"\"s\"", "0"}) {
          std::string call = name + "(\"" + path + "\"";
          for (int k = 2; k <= count; ++k) call += std::string(", ") + filler;
          call += ");";
          std::fprintf(stderr, "%s\n", call.c_str());
          ExceptionInfo* info = nullptr;
          ql_eval(ctx, call.c_str(), &info);
          free_exception_info(info);
          ++calls;
        }
      }
    }
  }
  EXPECT_GT(calls, 0);
  ql_destroy(ctx);
  x_set_report_handler(nullptr);
  ASSERT_EQ(chdir("/"), 0);
  [[maybe_unused]] int rc = std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
