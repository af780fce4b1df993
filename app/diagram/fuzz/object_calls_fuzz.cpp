// Fuzz target: sequences of object calls a script can make, read from the
// input bytes and run as a script in an interpreter context of its own.
// Documents, pages, layers, datasets, blocks and groups are made, copied
// from one another, put into and taken out of one another, moved, grouped,
// destroyed with their parents before or after their children, undone and
// redone, saved and opened again; the script ends normally or on an error,
// then the context frees what is left. Whoever owns what, nothing may be
// freed twice or used after it is gone.
//
// Documents go through what replaces or frees their storage while datasets
// read points from it: datasets made in a document's streams, save as, save,
// the move into a temporary file (set 19), reopening a saved file, a page
// copied, the document destroyed; then the points are read and changed.
//
// After every save that answers 1 the script checks the file (the builtin
// _named_streams): a stream no object of it names, or a data stream longer
// than its points, ends the run as a finding.
//
// Each statement is one input byte choosing the call, followed by bytes
// choosing its slots (four variables of each kind). KV_OBJECT_CALLS_PRINT=1
// prints the script of an input to stderr, so that a finding can be run
// through quillet as it stands.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "named_streams.h"

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "model/block_script.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"

namespace {

int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }
void QuietLog(int, const char*, const char*) {}
void QuietOutput(ScriptContext*, const char*, int) {}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool More() const { return m_at < m_size; }
  unsigned Next() { return m_at < m_size ? m_data[m_at++] : 0; }
  std::string Slot(char kind) { return std::string(1, kind) + std::to_string(Next() % 4); }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

const char* const kBlockKinds[] = {"OBJ_TEXT", "OBJ_RECT", "OBJ_ELLIPSE", "OBJ_LINE", "OBJ_TABLE"};
// The kinds of variable a statement may destroy or copy, by letter.
const char kHolders[] = {'d', 'p', 'l', 'a', 'b', 'g'};

// One statement from the next bytes. Statements that fail stop only
// themselves (each runs in a try), except the deliberate error, which ends
// the script as a failing line does.
std::string Statement(Reader& r) {
  const unsigned op = r.Next() % 34;
  std::string s, t;
  switch (op) {
    case 0: return r.Slot('d') + " = ObjCreate(\"OBJ_DOCUMENT\");";
    case 1: return r.Slot('p') + " = ObjCreate(\"OBJ_PAGE\");";
    case 2: return r.Slot('l') + " = ObjCreate(\"OBJ_LAYER\");";
    case 3: s = r.Slot('l'); return s + " = ObjCreate(\"OBJ_LAYER\", " + r.Slot('l') + ");";
    case 4: return r.Slot('a') + " = ObjCreate(\"OBJ_XYDATASET\", \"a\", [1, 2, 3], [4, 5, 6]);";
    case 5: s = r.Slot('b'); return s + " = ObjCreate(\"" + kBlockKinds[r.Next() % 5] + "\");";
    case 6: {
      s = r.Slot('b');
      const char* kind = kBlockKinds[r.Next() % 5];
      return s + " = ObjCreate(\"" + kind + "\", " + r.Slot('b') + ");";
    }
    case 7: return r.Slot('g') + " = ObjCreate(\"OBJ_LINK\");";
    case 8: s = r.Slot('d'); return "ObjSet(" + s + ", 1, " + r.Slot('p') + ");";
    case 9: s = r.Slot('p'); return "ObjSet(" + s + ", 1, " + r.Slot('l') + ");";
    case 10: s = r.Slot('l'); return "ObjSet(" + s + ", 20, " + r.Slot('a') + ");";
    case 11: s = r.Slot('l'); return "ObjSet(" + s + ", 21, " + r.Slot(r.Next() % 2 ? 'b' : 'g') + ");";
    case 12: s = r.Slot('g'); return "ObjSet(" + s + ", 20, " + r.Slot(r.Next() % 2 ? 'b' : 'g') + ");";
    case 13: s = r.Slot('l'); return "ObjSet(" + s + ", 100, " + r.Slot('a') + ", " + std::to_string(r.Next() % 2) + ");";
    case 14: return "ObjDestroy(" + r.Slot(kHolders[r.Next() % 6]) + ");";
    case 15: return "ObjSet(" + r.Slot('p') + ", 26);";  // undo
    case 16: return "ObjSet(" + r.Slot('p') + ", 27);";  // redo
    case 17: return "ObjSet(" + r.Slot('p') + ", " + (r.Next() % 2 ? "24, \"step\");" : "25);");
    case 18: {
      // Saved, then opened again as another document.
      s = r.Slot('d');
      return "if (ObjSet(" + s + ", 18, \"fz.zdx\")) _named_streams(\"fz.zdx\"); " + r.Slot('d') +
             " = ObjCreate(\"OBJ_DOCUMENT\", \"fz.zdx\", 1);";
    }
    case 19: s = r.Slot('d'); return "ObjSet(" + s + ", 2, 1, " + r.Slot('d') + ");";  // page copied over
    case 20: {
      static const char* const kGets[] = {", 65);", ", 22);", ", 23);", ", 64);", ", 24);"};
      return "ObjGet(" + r.Slot('l') + kGets[r.Next() % 5];
    }
    case 21: return "ObjGet(" + r.Slot('a') + (r.Next() % 2 ? ", 11);" : ", 1);");
    case 22: return "ObjSet(" + r.Slot('l') + ", 22);";
    case 23: s = r.Slot('g'); return "ObjGet(" + s + ", 22, " + r.Slot('b') + ");";  // a member out
    case 24: return "ObjGet(" + r.Slot('g') + ", 21);";  // ungrouped
    // Document-level steps. Each byte is read in its own statement: the
    // order in which the operands of one expression are evaluated is not
    // fixed, and a seed must give the same script under every compiler.
    case 25:  // points straight into a document's streams, on no diagram
      s = r.Slot('a');
      t = r.Slot('d');
      return s + " = ObjCreate(\"OBJ_XYDATASET\", \"s\", 0:20, (0:20) .^ 2, " + t + ");";
    case 26:  // into a temporary file, unnamed or named
      s = r.Slot('d');
      return "ObjSet(" + s + (r.Next() % 2 ? ", 19, \"fzm.zdx\");" : ", 19, \"\");");
    case 27: {  // save as
      s = r.Slot('d');
      const std::string file = "\"fz" + std::to_string(1 + r.Next() % 2) + ".zdx\"";
      return "if (ObjSet(" + s + ", 18, " + file + ")) _named_streams(" + file + ");";
    }
    case 28:  // save
      s = r.Slot('d');
      return "if (ObjSet(" + s + ", 16)) _named_streams(ObjGet(" + s + ", 9));";
    case 29:  // a saved file opened again
      s = r.Slot('d');
      return s + " = ObjCreate(\"OBJ_DOCUMENT\", \"fz" + std::to_string(1 + r.Next() % 2) + ".zdx\", 1);";
    case 30:  // new points, or points added, in the dataset's document
      s = r.Slot('a');
      return "ObjSet(" + s + (r.Next() % 2 ? ", 25, 6:8, (6:8) * 2, 0, 0);" : ", 1, 0:5, (0:5) * 2, 0, 0);");
    case 31:  // every page, as the document counts them
      s = r.Slot('d');
      return "c = ObjGetFirst(" + s + "); while (c) { ObjGet(c, 11); c = ObjGetNext(" + s + "); } ObjGet(" + s +
             ", 13);";
    case 32:  // a dataset onto the current diagram of a document's page
      s = r.Slot('d');
      t = r.Slot('a');
      return "ObjSet(ObjGet(ObjGet(" + s + ", 14), 2), 20, " + t + ");";
    default: return {};
  }
}

std::string Script(const uint8_t* data, size_t size) {
  Reader r(data, size);
  std::string text;
  for (char k : kHolders)
    for (int i = 0; i < 4; ++i) text += std::string(1, k) + std::to_string(i) + " = 0; ";
  text += "\n";
  for (int n = 0; r.More() && n < 64; ++n) {
    const std::string s = Statement(r);
    // The deliberate error: a failing line ends the script there.
    if (s.empty()) text += "x = [1, 2] * [3, 4];\n";
    else text += "try { " + s + " } except (1) { }\n";
  }
  return text;
}

// _named_streams(path): the file a save just wrote holds no stream that no
// object of it names, and no data stream past its points; a copy is
// checked, since the saving document holds the file. A document without a
// file (an empty path) has nothing to check.
Datum* NamedStreamsBuiltin(Datum* args, CallInfo* ci) {
  std::string path;
  if (ci->nargs == 1 && args[1].type == DT_STRING_MATRIX && args[1].u.m.count == 1 && args[1].u.m.str[1])
    path = args[1].u.m.str[1];
  if (!path.empty()) {
    {
      std::ifstream in(path, std::ios::binary);
      std::ofstream out("fzcheck.zdx", std::ios::binary | std::ios::trunc);
      out << in.rdbuf();
    }
    std::vector<std::string> unnamed;
    std::string error;
    // A file that does not open says so in its own tests; here only what
    // an open file holds counts.
    if (named_streams::Unnamed("fzcheck.zdx", &unnamed, &error) && !unnamed.empty()) {
      for (const std::string& u : unnamed) std::fprintf(stderr, "%s: \"%s\" is named by no object\n", path.c_str(), u.c_str());
      std::abort();
    }
    unlink("fzcheck.zdx");
  }
  return ql_number(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    x_message_box_set_handler(QuietBox);
    x_log_set_handler(QuietLog);
    // The documents it saves go into a folder of its own.
    char tmpl[] = "/tmp/kvobjfuzzXXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d || chdir(d) != 0) return false;
    return kv_register_page_model() != 0;
  }();
  if (!ready) return 0;
  const std::string text = Script(data, size);
  // Printed for quillet, which has no _named_streams: the files are left to
  // the named_streams program there.
  if (std::getenv("KV_OBJECT_CALLS_PRINT"))
    std::fprintf(stderr, "def _named_streams(f) { return 1 }\n%s\n", text.c_str());
  ScriptContext* ctx = ql_create();
  if (!ctx) return 0;
  ql_set_output_callback(ctx, QuietOutput);
  ql_register_builtin(ctx, "_named_streams", NamedStreamsBuiltin, 1, 1, 0);
  if (ql_load_text(ctx, text.c_str())) ql_run(ctx);
  // As quillet ends: the documents left open are closed, then the context
  // frees the objects its script made.
  kv_close_page_model();
  ql_destroy(ctx);
  for (const char* name : {"fz.zdx", "fz1.zdx", "fz2.zdx", "fzm.zdx", "fzcheck.zdx"}) unlink(name);
  return 0;
}
