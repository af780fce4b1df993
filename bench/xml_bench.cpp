// Times lm_xml on one XML file from a script: Parse without handlers, and
// with an empty script start-element function. Prints "name seconds events"
// lines, best of REPS.
//   xml_bench FILE [REPS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "xlib/x_mem.h"

namespace {
// The file's text, filled by main before the setup script calls doc().
std::string g_doc;
std::string g_out;
// Takes exactly n characters, so the text needs no terminating zero.
void capture(ScriptContext*, const char* t, int n) { g_out.append(t, size_t(n)); }
// Script function that returns the file as a string in slot 1 of a new block. The text goes
// through c_str(), so it ends at the first zero byte. On failure the block is freed and the error
// is set in ci.
Datum* doc(Datum*, CallInfo* ci) {
  Datum* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r || !ql_String(&r[1], g_doc.c_str())) {
    x_free(r);
    ci->error = int32_t(0xE0000002);
    return nullptr;
  }
  return r;
}
// Loading the script text stays outside the timing. Creating and destroying the parser object are
// part of the script and so are counted.
double timed(ScriptContext* ctx, const char* text) {
  ql_load_text(ctx, text);
  auto t0 = std::chrono::steady_clock::now();
  ql_run(ctx);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xml_bench FILE [REPS]\n");
    return 2;
  }
  int reps = argc > 2 ? std::atoi(argv[2]) : 3;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  g_doc = ss.str();
  std::string lib = std::string(argv[0]);
  // Looks for the library beside the program: build/xml_bench gives build/liblm_xml.so. Without a
  // slash rfind returns npos, npos + 1 wraps to 0, and the bare file name remains.
  lib = lib.substr(0, lib.rfind('/') + 1) + "liblm_xml.so";
  ScriptContext* ctx = ql_create();
  ql_set_output_callback(ctx, capture);
  ql_set_abortable(ctx, 1);
  ql_register_builtin(ctx, "doc", doc, 0, 1, 0);
  // Runs once, after doc is registered. The variable d and the function st stay in the context, so
  // the timed scripts neither load the library nor fetch the text again.
  std::string setup = "loadlib(\"" + lib + "\"); d = doc(); def st(h, name, at) { }";
  ql_load_text(ctx, setup.c_str());
  ql_run(ctx);
  double plain = 1e30, handler = 1e30;
  for (int r = 0; r < reps; ++r) {
    plain = std::min(plain, timed(ctx, "p = ObjCreate(\"OBJ_XML\"); ok = ObjGet(p, 1, d, 1); ObjDestroy(p);"));
    handler = std::min(handler, timed(ctx, "p = ObjCreate(\"OBJ_XML\"); ObjSet(p, 2, \"st\"); ok = ObjGet(p, 1, d, 1); ObjDestroy(p);"));
  }
  // Drops earlier output so that the search below sees only the value of ok, which comes from the
  // last timed script, the one with the handler.
  g_out.clear();
  ql_load_text(ctx, "print ok;");
  ql_run(ctx);
  if (g_out.find("1.0000") == std::string::npos) {
    std::fprintf(stderr, "parse failed: %s\n", g_out.c_str());
    return 1;
  }
  std::printf("parse %.3f\nparse_start %.3f\n", plain, handler);
  ql_destroy(ctx);
  return 0;
}
