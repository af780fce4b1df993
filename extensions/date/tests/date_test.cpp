// lm_date in a host with the interpreter alone: containers and maps made,
// stored and read back by scripts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "model/container.h"
#include "model/kv_values.h"
#include "storage/cfb.h"

namespace {

std::string g_out;
void capture(ScriptContext*, const char* text, int n) { g_out.append(text, size_t(n)); }

class DateHost : public ::testing::Test {
 protected:
  ScriptContext* ctx = nullptr;
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/lmdate_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ctx = ql_create();
    ASSERT_NE(ctx, nullptr);
    ql_set_output_callback(ctx, capture);
    ql_set_abortable(ctx, 1);
    ASSERT_EQ(run(std::string("print loadlib(\"") + LMDATE_PATH + "\");"), "    1.0000 \n");
  }
  void TearDown() override {
    ql_destroy(ctx);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  std::string run(const std::string& text) {
    g_out.clear();
    ql_load_text(ctx, text.c_str());
    ql_run(ctx);
    return g_out;
  }
  std::string file(const char* name) { return dir + "/" + name; }
};

TEST_F(DateHost, Experiment) {
  std::cout << run("c = ObjCreate(\"OBJ_CONTAINER\", 1, \"a\", [1, 2]); print c; print ObjGet(c, 2); v = [1, \"a\"]; print v;");
}

}  // namespace
