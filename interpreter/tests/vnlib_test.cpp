// Compiled script libraries: round trips, the byte layout, refused and
// damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "lm_sl/ql_debug.h"
#include "lm_sl/quillet.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"

namespace {

std::string g_out, g_boxes;
void capture(ScriptContext*, const char* text, int n) { g_out.append(text, size_t(n)); }
int box(void*, int, int, const char* text) {
  g_boxes += text;
  g_boxes += "|";
  return 0;
}

using Bytes = std::vector<uint8_t>;

struct Library : ::testing::Test {
  ScriptContext* ctx = nullptr;
  std::string dir;
  x_message_box_handler old_box = nullptr;

  void SetUp() override {
    char tmpl[] = "/tmp/vnlib_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    old_box = x_message_box_set_handler(box);
    fresh();
  }
  void TearDown() override {
    ql_destroy(ctx);
    x_message_box_set_handler(old_box);
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void fresh() {
    if (ctx) ql_destroy(ctx);
    ctx = ql_create();
    ql_set_output_callback(ctx, capture);
    ql_set_abortable(ctx, 1);
    g_out.clear();
    g_boxes.clear();
  }
  std::string run(const std::string& text) {
    g_out.clear();
    ql_load_text(ctx, text.c_str());
    ql_run(ctx);
    return g_out;
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  void write_file(const std::string& p, const std::string& text) const {
    std::ofstream(p, std::ios::binary) << text;
  }
  void write_bytes(const std::string& p, const Bytes& b) const {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  Bytes read_bytes(const std::string& p) const {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // compiles a script file (so that its functions carry its base name)
  void compile_file(const char* name, const std::string& text) {
    write_file(path(name), text);
    ASSERT_EQ(ql_load(ctx, path(name).c_str()), 1);
    g_out.clear();
    ql_run(ctx);
  }
  bool defined(const char* name) { return ql_is_defined(ctx, name, int(strlen(name))) == 1; }
  // the function names of a library file, in order
  std::vector<std::string> names_in(const Bytes& b) {
    std::vector<std::string> names;
    size_t i = 0;
    while (i + 4 <= b.size()) {
      unsigned tag = b[i] | b[i + 1] << 8, len = b[i + 2] | b[i + 3] << 8;
      i += 4;
      if (len == 0xFFFF) {
        len = b[i] | b[i + 1] << 8 | b[i + 2] << 16 | unsigned(b[i + 3]) << 24;
        i += 4;
      }
      if (tag == 1) names.emplace_back(reinterpret_cast<const char*>(&b[i + 1]), b[i]);
      i += len;
    }
    return names;
  }
};

const char* kSource =
    "def <a, b> = two(x) { a = x + 1; b = x * 2; return a }\n"
    "def sq(x) {\n"
    "  if (x > 2) { y = x * x } else { y = 0 }\n"
    "  while (y > 100) { y = y - 100 }\n"
    "  for (k in 1:3) { y = y + k }\n"
    "  try { y = y + [1, 2] } except (1) { y = y + 1000 }\n"
    "  return y\n"
    "}\n"
    "def greet(s) { return \"hello \" + s }\n";

TEST_F(Library, RoundTripRunsTheSameAndCallsLibMainOnce) {
  compile_file("funcs.vn", std::string(kSource) + "def LibMain() { print \"LibMain ran\" }\n");
  std::string calls = "sq(5)\nsq(1)\ngreet(\"you\")\n";
  std::string before = run(calls);
  std::string lib = path("funcs.vnl");
  EXPECT_EQ(run("savevnlib(\"" + lib + "\")"), "    1.0000 \n");
  fresh();
  EXPECT_FALSE(defined("sq"));
  EXPECT_EQ(run("loadvnlib(\"" + lib + "\")"), "LibMain ran\n    1.0000 \n");
  EXPECT_EQ(run(calls), before);
  EXPECT_FALSE(defined("LibMain"));  // run once, then cleared
  int in = -1, out = -1;
  ASSERT_EQ(ql_get_max_args(ctx, "two", &in, &out), 1);
  EXPECT_EQ(in, 1);
  EXPECT_EQ(out, 2);
  // the loaded code saves to the same records again (LibMain is gone)
  std::string again = path("again.vnl");
  run("savevnlib(\"" + again + "\")");
  EXPECT_EQ(names_in(read_bytes(lib)), (std::vector<std::string>{"two", "sq", "greet", "LibMain"}));
  EXPECT_EQ(names_in(read_bytes(again)), (std::vector<std::string>{"two", "sq", "greet"}));
  Bytes a = read_bytes(again), b = read_bytes(lib);
  ASSERT_LT(a.size(), b.size());
  EXPECT_TRUE(std::equal(a.begin(), a.end() - 4, b.begin()));
}

// Scripts write file names in Windows-1252; the files are named in UTF-8.
TEST_F(Library, FileNamesAreTheSystemsNames) {
  compile_file("funcs.vn", kSource);
  EXPECT_EQ(run("savevnlib(\"" + path("lib_\xE4.vnl") + "\")"), "    1.0000 \n");
  EXPECT_EQ(access(path("lib_\xC3\xA4.vnl").c_str(), F_OK), 0);
  EXPECT_EQ(access(path("lib_\xE4.vnl").c_str(), F_OK), -1);
  run("_check(\"\", \"" + path("check_\xB0.log") + "\")");
  EXPECT_EQ(access(path("check_\xC2\xB0.log").c_str(), F_OK), 0);
  fresh();
  EXPECT_EQ(run("loadvnlib(\"" + path("lib_\xE4.vnl") + "\")"), "    1.0000 \n");
  EXPECT_TRUE(defined("sq"));
}

// Code the machine has run (and rewritten into its quick forms) saves to
// the bytes it was compiled to.
TEST_F(Library, RunCodeSavesAsCompiled) {
  run("def f(n) { global g; if (n < 2) { return n }; g = g + 1; g = n * 2; return g }\ng = 0;\n");
  std::string first = path("first.vnl"), second = path("second.vnl");
  run("savevnlib(\"" + first + "\")");
  EXPECT_EQ(run("print f(1), f(3), f(4), f(5), g\n"), "    1.0000 \n    6.0000 \n    8.0000 \n   10.0000 \n   10.0000 \n");
  run("savevnlib(\"" + second + "\")");
  EXPECT_EQ(read_bytes(first), read_bytes(second));
  fresh();
  run("loadvnlib(\"" + second + "\")\ng = 0;\n");
  EXPECT_EQ(run("print f(1), f(3), f(4), f(5), g\n"), "    1.0000 \n    6.0000 \n    8.0000 \n   10.0000 \n   10.0000 \n");
}

// The exact bytes of a library of one small function compiled from text.
TEST_F(Library, GoldenBytesOfASmallLibrary) {
  run("def f(x) { return x + 1 }\n");
  std::string lib = path("f.vnl");
  run("savevnlib(\"" + lib + "\")");
  Bytes expected = {
      0x31, 0x23, 0x02, 0x00, 0x05, 0x00,  // version record: 9009, length 2, version 5
      0x01, 0x00, 0x02, 0x00, 0x01, 'f',   // name record
      0x08, 0x00,                          // code record, then its length (code + 8)
  };
  Bytes got = read_bytes(lib);
  ASSERT_GT(got.size(), expected.size() + 2);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
  unsigned rec_len = got[14] | got[15] << 8;
  // inputs 1, outputs 0, locals 0, stack need, 32-bit code length
  EXPECT_EQ(got[16], 1);
  EXPECT_EQ(got[17], 0);
  EXPECT_EQ(got[18], 0);
  unsigned code_len = got[20] | got[21] << 8 | got[22] << 16 | unsigned(got[23]) << 24;
  EXPECT_EQ(rec_len, code_len + 8);
  // the code starts with an empty filename record and a local_info record of x
  Bytes head = {35, 0, 86, 1, 'x', 0, 2};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), got.begin() + 24));
  // end of the function, end of the library
  Bytes tail = {0x03, 0x00, 0x00, 0x00, 0x1A, 0x00, 0x00, 0x00};
  ASSERT_EQ(got.size(), 24 + code_len + tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), got.end() - 8));
}

TEST_F(Library, NamesSelectSourcesInTheirOrderAndTheBigLengthForm) {
  compile_file("first.vn", "def a1() { return 1 }\ndef a2() { return 2 }\n");
  compile_file("second.vn", "def b1() { return 3 }\n");
  std::string lib = path("sel.vnl");
  run("savevnlib(\"" + lib + "\", [\"SECOND\", \"first\", \"second\"])");
  EXPECT_EQ(names_in(read_bytes(lib)), (std::vector<std::string>{"b1", "a1", "a2", "b1"}));
  // a code block of more than 65535 bytes: length 0xFFFF, then 32 bits
  std::string big = "def big() {\ny = 0\n";
  for (int k = 0; k < 7000; ++k) big += "y = y + 1.5\n";
  big += "return y\n}\n";
  compile_file("big.vn", big);
  std::string biglib = path("big.vnl");
  run("savevnlib(\"" + biglib + "\", \"big\")");
  Bytes b = read_bytes(biglib);
  ASSERT_GT(b.size(), 70000u);
  EXPECT_EQ(b[14] | b[15] << 8, 8);  // code record
  EXPECT_EQ(b[16] | b[17] << 8, 0xFFFF);
  unsigned len32 = b[18] | b[19] << 8 | b[20] << 16 | unsigned(b[21]) << 24;
  EXPECT_EQ(len32 + 30u, b.size());
  fresh();
  EXPECT_EQ(run("loadvnlib(\"" + biglib + "\")\nbig()"), "    1.0000 \n10500.0000 \n");
}

// A source named as the file it was loaded from ("alib.vn") is that
// source; a name no function comes from refuses the whole list, said once
// and naming it, and leaves the file as it was: never an empty library.
TEST_F(Library, SourceNamesWithTheirExtensionOrRefusedByName) {
  compile_file("alib.vn", "def a1() { return 1 }\n");
  compile_file("other.vn", "def o1() { return 2 }\n");
  static std::vector<std::string> said;
  x_set_report_handler([](int kind, const char* t) {
    if (kind == X_REPORT_ERROR) said.push_back(t);
  });
  const std::string lib = path("a.vnl");
  struct Case {
    std::string list;
    std::string answer;
    std::vector<std::string> names;  // written; empty: refused, the old file kept
    std::string said;
  };
  const std::vector<Case> cases = {
      {"[\"alib.vn\"]", "1", {"a1"}, ""},
      {"[\"ALIB.VN\", \"other\"]", "1", {"a1", "o1"}, ""},
      {"\"alib\"", "1", {"a1"}, ""},
      {"[\"other\", \"blib.vn\"]", "0", {}, "savevnlib: " + lib + ": no script function comes from a source named \"blib.vn\""},
      {"\"alib.vnl\"", "0", {}, "savevnlib: " + lib + ": no script function comes from a source named \"alib.vnl\""},
      {"\"dir/alib.vn\"", "0", {}, "savevnlib: " + lib + ": no script function comes from a source named \"dir/alib.vn\""},
      {"\"b_\\xE4.vn\"", "0", {}, "savevnlib: " + lib + ": no script function comes from a source named \"b_\xC3\xA4.vn\""},
  };
  for (const Case& c : cases) {
    write_file(lib, "old");
    said.clear();
    EXPECT_EQ(run("print savevnlib(\"" + lib + "\", " + c.list + ")"), "    " + c.answer + ".0000 \n") << c.list;
    if (c.names.empty()) {
      EXPECT_EQ(read_bytes(lib), Bytes({'o', 'l', 'd'})) << c.list;
      ASSERT_EQ(said.size(), 1u) << c.list;
      EXPECT_EQ(said[0], c.said);
    } else {
      EXPECT_EQ(names_in(read_bytes(lib)), c.names) << c.list;
      EXPECT_TRUE(said.empty()) << c.list << ": " << said[0];
    }
  }
  x_set_report_handler(nullptr);
}

TEST_F(Library, VersionsAndMissingFilesAreRefused) {
  Bytes v4 = {0x31, 0x23, 0x02, 0x00, 0x04, 0x00, 0x1A, 0x00, 0x00, 0x00};
  Bytes v7 = v4;
  v7[4] = 7;
  Bytes v3 = v4;
  v3[4] = 3;
  write_bytes(path("v4.vnl"), v4);
  write_bytes(path("v7.vnl"), v7);
  write_bytes(path("v3.vnl"), v3);
  EXPECT_EQ(run("loadvnlib(\"" + path("v4.vnl") + "\")"), "    0.0000 \n");
  EXPECT_NE(g_boxes.find("please recompile"), std::string::npos) << g_boxes;
  EXPECT_NE(g_boxes.find("version 4). I need version 5"), std::string::npos) << g_boxes;
  g_boxes.clear();
  EXPECT_EQ(run("loadvnlib(\"" + path("v7.vnl") + "\")"), "    0.0000 \n");
  EXPECT_NE(g_boxes.find("Incorrect version number 7"), std::string::npos) << g_boxes;
  EXPECT_EQ(run("loadvnlib(\"" + path("v3.vnl") + "\")"), "    1.0000 \n");  // older, empty
  EXPECT_EQ(run("loadvnlib(\"" + path("none.vnl") + "\")"), "    0.0000 \n");
}

TEST_F(Library, LibMainErrorKeepsTheFunctionsAndReturnsZero) {
  compile_file("bad.vn", "def keep() { return 7 }\ndef LibMain() { y = [1, 2] + [1, 2, 3] }\n");
  std::string lib = path("bad.vnl");
  run("savevnlib(\"" + lib + "\")");
  fresh();
  std::string out = run("loadvnlib(\"" + lib + "\")");
  EXPECT_NE(out.find("    0.0000 \n"), std::string::npos) << out;
  EXPECT_NE(g_boxes.find("Error in call of LibMain() in file"), std::string::npos) << g_boxes;
  EXPECT_EQ(run("keep()"), "    7.0000 \n");
  EXPECT_FALSE(defined("LibMain"));
}

// Every truncation and every single-byte change of a library either loads
// in full or installs nothing, and never crashes.
TEST_F(Library, DamagedLibrariesInstallNothing) {
  compile_file("funcs.vn", kSource);
  std::string lib = path("funcs.vnl");
  run("savevnlib(\"" + lib + "\")");
  Bytes good = read_bytes(lib);
  std::string damaged = path("damaged.vnl");
  std::string load = "loadvnlib(\"" + damaged + "\")";
  for (size_t n = 0; n < good.size(); ++n) {
    fresh();
    write_bytes(damaged, Bytes(good.begin(), good.begin() + long(n)));
    ASSERT_EQ(run(load), "    0.0000 \n") << "cut at " << n;
    ASSERT_FALSE(defined("two") || defined("sq") || defined("greet")) << "cut at " << n;
  }
  EXPECT_NE(g_boxes.find(damaged), std::string::npos);  // the message names the file
  for (size_t i = 0; i < good.size(); ++i) {
    for (uint8_t x : {uint8_t(0x01), uint8_t(0xFF)}) {
      fresh();
      Bytes b = good;
      b[i] ^= x;
      write_bytes(damaged, b);
      std::string out = run(load);
      bool none = !defined("two") && !defined("sq") && !defined("greet");
      if (out != "    1.0000 \n") {
        ASSERT_TRUE(none) << "byte " << i << " ^ " << int(x) << ": " << out;
      }
    }
  }
}

// Hand-made code blocks that the checks must refuse.
// A library of one function g() with the given code.
Bytes library(const Bytes& code, uint8_t max_in, uint8_t nlocals) {
  Bytes b = {0x31, 0x23, 0x02, 0x00, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 'g', 0x08, 0x00};
  uint32_t len = uint32_t(code.size());
  b.push_back(uint8_t(len + 8));
  b.push_back(uint8_t((len + 8) >> 8));
  b.insert(b.end(), {max_in, 1, nlocals, 4, uint8_t(len), uint8_t(len >> 8), 0, 0});
  b.insert(b.end(), code.begin(), code.end());
  b.insert(b.end(), {0x03, 0x00, 0x00, 0x00, 0x1A, 0x00, 0x00, 0x00});
  return b;
}

TEST_F(Library, VerificationRefusesBadCode) {
  // filename "", line 1, constpush_1, return, stop
  Bytes ok = {35, 0, 44, 1, 0, 22, 69, 0};
  const struct {
    const char* what;
    Bytes code;
    uint8_t max_in, nlocals;
  } cases[] = {
      {"unknown opcode", {35, 0, 200, 0}, 0, 0},
      {"no filename record", {22, 69, 0}, 0, 0},
      {"operand past the end", {35, 0, 20, 0, 0}, 0, 0},
      {"string past the end", {35, 0, 72, 9, 'a', 69, 0}, 0, 0},
      {"local index", {35, 0, 46, 69, 0}, 0, 0},
      {"local index (long form)", {35, 0, 45, 7, 69, 0}, 0, 2},
      {"argument index", {35, 0, 5, 69, 0}, 1, 0},
      {"name of length zero", {35, 0, 76, 0xFC, 0, 0, 0, 0, 69, 0}, 0, 0},
      // if with its then-block position in the middle of an instruction
      {"position inside an instruction",
       {35, 0, 41, 2, 0, 14, 0, 0, 0, 23, 0, 22, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 69, 0}, 0, 0},
      // while whose body points back at itself
      {"backward position", {35, 0, 81, 2, 0, 2, 0, 9, 0, 22, 0, 69, 0}, 0, 0},
      // a for loop whose header leaves two numbers instead of for_assign's checked pair
      {"loop header", {35, 0, 36, 2, 0, 12, 0, 13, 0, 22, 22, 0, 0, 22, 69, 0}, 0, 0},
      // mat_eval_2 takes three values; the block pushed one
      {"stack underflow", {35, 0, 22, 55, 69, 0}, 0, 0},
      // a then-block that leaves a value behind
      {"unbalanced block", {35, 0, 41, 2, 0, 13, 0, 0, 0, 15, 0, 22, 0, 22, 0, 22, 69, 0}, 0, 0},
      {"local description out of range", {35, 0, 86, 1, 'x', 3, 2, 22, 69, 0}, 1, 0},
      // A run off the end (or to a stop outside every block) leaves the
      // frame in place and no result: the caller would then work below the
      // callee's base.
      {"empty body", {35, 0}, 0, 0},
      {"no return at the end", {35, 0, 22, 63}, 0, 0},
      {"stop outside every block", {35, 0, 0, 22, 69}, 0, 0},
      // a return inside an if's condition: the if would then take its
      // value in the caller's frame
      {"return inside a condition",
       {35, 0, 41, 2, 0, 14, 0, 0, 0, 15, 0, 22, 69, 0, 0, 27}, 0, 0},
      // ref_mat2 takes the index below the colon it pushes
      {"ref_mat2 at the frame's base", {35, 0, 66, 63, 27}, 0, 0},
      // a call through parameter f takes the function value below its
      // arguments as well
      {"call through a parameter at the frame's base",
       {35, 0, 86, 1, 'f', 0, 2, 16, 0xFB, 0, 0, 0, 0, 'f', 0, 0, 63, 27}, 1, 0},
  };
  std::string p = path("hand.vnl");
  write_bytes(p, library(ok, 0, 0));
  EXPECT_EQ(run("loadvnlib(\"" + p + "\")\ng()"), "    1.0000 \n    1.0000 \n");
  for (const auto& c : cases) {
    fresh();
    write_bytes(p, library(c.code, c.max_in, c.nlocals));
    EXPECT_EQ(run("loadvnlib(\"" + p + "\")"), "    0.0000 \n") << c.what;
    EXPECT_FALSE(defined("g")) << c.what;
    EXPECT_NE(g_boxes.find(p), std::string::npos) << c.what;
  }
}

// A library found by fuzzing: a function without a body returned to its
// caller with the frame still in place, and a binary operator then popped
// the caller's values from below that frame's base; the error path freed
// them and unwinding freed them again. The loader refuses it now.
TEST_F(Library, ACraftedLibraryThatWorkedBelowTheFrameBaseIsRefused) {
  std::string lib = VNLIB_CORPUS "/crafted-library.vnl";
  EXPECT_EQ(run("r = loadvnlib(\"" + lib + "\"); r"), "    0.0000 \n");
  EXPECT_NE(g_boxes.find("function may end without return"), std::string::npos) << g_boxes;
  EXPECT_FALSE(defined("two"));
}

// Compiled code duplicates only new objects, which own nothing; code from
// outside may duplicate a matrix or a text, and each copy then owns its
// storage (found by fuzzing: both copies left at the return were freed).
TEST_F(Library, DuplicatedValuesOwnTheirStorage) {
  const struct {
    const char* what;
    Bytes code;
    const char* out;
  } cases[] = {
      // filename "", constpush_1, constpush_2, create_vector_2, dup, default_return
      {"matrix left twice", {35, 0, 22, 23, 25, 93, 27, 0}, "    0.0000 \n"},
      // stringpush "ab", dup, default_return
      {"text left twice", {35, 0, 72, 2, 'a', 'b', 93, 27, 0}, "    0.0000 \n"},
      // stringpush "ab", dup, return: one copy returned, the other dropped
      {"text returned and left", {35, 0, 72, 2, 'a', 'b', 93, 69, 0}, "ab\n"},
  };
  std::string p = path("dup.vnl");
  for (const auto& c : cases) {
    fresh();
    write_bytes(p, library(c.code, 0, 0));
    EXPECT_EQ(run("loadvnlib(\"" + p + "\");\ng()\ng()"), std::string(c.out) + c.out) << c.what << g_boxes;
  }
}

TEST_F(Library, ARunningFunctionIsNotReplaced) {
  compile_file("self.vn", "def me() { return 1 }\n");
  std::string lib = path("self.vnl");
  run("savevnlib(\"" + lib + "\")");
  run("def me() { r = loadvnlib(\"" + lib + "\"); return r + 10 }\n");
  EXPECT_EQ(run("me()"), "   10.0000 \n");
  EXPECT_EQ(run("me()"), "   10.0000 \n");  // still the running definition
}

TEST_F(Library, SavingClearsBreakpointsAndSendsEvent5) {
  compile_file("bp.vn", "def h(x) {\n  y = x + 1\n  return y\n}\n");
  EXPECT_EQ(ql_set_breakpoint(ctx, "BP", 2, 1), 2);
  static std::vector<int> events;
  events.clear();
  ql_set_debug_callback(ctx, [](ScriptContext*, int e, void*) {
    if (e != 0 && e != 99) events.push_back(e);
    return 0;
  });
  ql_set_debug_flag(ctx, QL_DEBUG_BREAKPOINTS);
  run("h(1);");
  EXPECT_EQ(events, (std::vector<int>{2}));
  events.clear();
  run("savevnlib(\"" + path("bp.vnl") + "\");");
  EXPECT_EQ(events, (std::vector<int>{5}));
  events.clear();
  run("h(1);");
  EXPECT_TRUE(events.empty());
  // the function still knows it had breakpoints: compiling it again says so
  compile_file("bp.vn", "def h(x) {\n  return x\n}\n");
  EXPECT_EQ(events, (std::vector<int>{5}));
}

}  // namespace
