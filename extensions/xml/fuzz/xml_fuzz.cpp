// Parsing any bytes with every event function set, through the library's
// trampolines and a real interpreter: no crash, no leak, and the parser
// and its content models are freed whatever the document held.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "xlib/x_mem.h"

namespace {

std::string g_doc;

// Script output (errors included) shows with LMXML_FUZZ_VERBOSE set.
void quiet(ScriptContext*, const char* text, int n) {
  if (std::getenv("LMXML_FUZZ_VERBOSE")) std::fwrite(text, 1, size_t(n), stderr);
}

Datum* doc(Datum*, CallInfo* ci) {
  Datum* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r || !ql_String(&r[1], g_doc.c_str())) {
    x_free(r);
    ci->error = int32_t(QL_E_NOMEM);
    return nullptr;
  }
  return r;
}

const char kSetup[] = R"(
def f0(h) { global n; n = n + 1; }
def f1(h, a) { global n; n = n + 1; }
def f2(h, a, b) { global n; n = n + 1; }
def f3(h, a, b, c) { global n; n = n + 1; }
def f4(h, a, b, c, d) { global n; n = n + 1; return 1; }
def f5(h, a, b, c, d, e) { global n; n = n + 1; }
def model(h, name, m) { global n; ObjGet(m, 5, 1); ObjGet(m, 3); ObjGet(m, 5, 0); if (n > 2) { ObjDestroy(m); }; }
def parser() {
  p = ObjCreate("OBJ_XML", "UTF-8", "|");
  ObjSet(p, 1, "f2", "f1"); ObjSet(p, 4, "f2"); ObjSet(p, 5, "f1"); ObjSet(p, 6, "f0", "f0");
  ObjSet(p, 11, "f3", "f0"); ObjSet(p, 14, "f5"); ObjSet(p, 15, "f4"); ObjSet(p, 16, "f2", "f1");
  ObjSet(p, 19, "f0"); ObjSet(p, 20, "f4"); ObjSet(p, 21, "f1"); ObjSet(p, 22, "model"); ObjSet(p, 23, "f3");
  return p;
}
n = 0;
)";

ScriptContext* context() {
  static ScriptContext* ctx = [] {
    ScriptContext* c = ql_create();
    ql_set_output_callback(c, quiet);
    ql_set_abortable(c, 1);
    ql_register_builtin(c, "doc", doc, 0, 1, 0);
    std::string setup = std::string("loadlib(\"") + LMXML_PATH + "\");" + kSetup;
    ql_load_text(c, setup.c_str());
    ql_run(c);
    return c;
  }();
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptContext* ctx = context();
  g_doc.assign(reinterpret_cast<const char*>(data), size);
  // The document in one piece, then in two.
  ql_load_text(ctx, "p = parser(); ObjGet(p, 1, doc(), 1); ObjDestroy(p);");
  ql_run(ctx);
  ql_load_text(ctx, "p = parser(); ObjGet(p, 1, doc(), 0); ObjGet(p, 1, \"\", 1); ObjDestroy(p);");
  ql_run(ctx);
  if (std::getenv("LMXML_FUZZ_VERBOSE")) {
    ql_load_text(ctx, "print n;");
    ql_run(ctx);
  }
  ql_run(ctx);
  return 0;
}
