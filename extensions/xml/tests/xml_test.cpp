// lm_xml inside an interpreter of its own: event logs of whole documents
// against the same documents fed in two pieces at every split point, the
// text conversions over every byte and over malformed UTF-8.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "xlib/x_mem.h"

namespace {

std::string g_out;
std::string g_doc;

void capture(ScriptContext*, const char* text, int n) { g_out.append(text, size_t(n)); }

// piece(a, b): bytes a .. b-1 (0-based) of the document under test.
Datum* piece(Datum* args, CallInfo* ci) {
  auto num = [&](int k) { return args[k].type == DT_REAL_SCALAR ? args[k].u.num : args[k].u.m.re[1]; };
  size_t a = size_t(num(1)), b = size_t(num(2));
  std::string s = g_doc.substr(a, b - a);
  Datum* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r || !ql_String(&r[1], s.c_str())) {
    ci->error = int32_t(0xE0000002);
    return nullptr;
  }
  return r;
}

// nrows(m): the rows of a matrix (the bare interpreter has no such function).
Datum* nrows(Datum* args, CallInfo* ci) {
  Datum* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r || !ql_Number(&r[1], args[1].type == DT_REAL_SCALAR ? 1 : args[1].u.m.rows)) {
    ci->error = int32_t(0xE0000002);
    return nullptr;
  }
  return r;
}

// Event functions that write one log (an element without attributes
// logs one empty pair, " ="); character data goes in unmarked, so
// that data delivered in several pieces logs the same as in one.
const char kHandlers[] = R"(
loadlib(LIB);
def st(h, name, at) { global L; L = L + "<" + name; for (k in 1:nrows(at)) { L = L + " " + at[k; 1] + "=" + at[k; 2]; }; L = L + ">"; }
def en(h, name) { global L; L = L + "</" + name + ">"; }
def tx(h, s) { global L; L = L + s; }
def pi(h, t, d) { global L; L = L + "{pi " + t + " " + d + "}"; }
def cm(h, s) { global L; L = L + "{comment " + s + "}"; }
def cs(h) { global L; L = L + "{cdata"; }
def ce(h) { global L; L = L + "}"; }
def fresh() {
  p = ObjCreate("OBJ_XML");
  ObjSet(p, 1, "st", "en"); ObjSet(p, 21, "tx"); ObjSet(p, 4, "pi"); ObjSet(p, 5, "cm"); ObjSet(p, 6, "cs", "ce");
  return p;
}
)";

class XmlHost : public ::testing::Test {
 protected:
  ScriptContext* ctx = nullptr;
  void SetUp() override {
    ctx = ql_create();
    ASSERT_NE(ctx, nullptr);
    ql_set_output_callback(ctx, capture);
    ql_set_abortable(ctx, 1);
    ASSERT_EQ(ql_register_builtin(ctx, "piece", piece, 2, 1, 0), 1);
    ASSERT_EQ(ql_register_builtin(ctx, "nrows", nrows, 1, 1, 0), 1);
    std::string h = kHandlers;
    h.replace(h.find("LIB"), 3, std::string("\"") + LMXML_PATH + "\"");
    ASSERT_EQ(run(h), "");
  }
  void TearDown() override { ql_destroy(ctx); }
  std::string run(const std::string& text) {
    g_out.clear();
    ql_load_text(ctx, text.c_str());
    ql_run(ctx);
    return g_out;
  }
};

struct Doc {
  const char* text;
  const char* log;
};

const Doc kDocs[] = {
    {"<a/>", "<a =></a>"},
    {"<a x=\"1\" y='two'>hi<b/>there</a>", "<a x=1 y=two>hi<b =></b>there</a>"},
    {"<?xml version=\"1.0\"?><!-- c --><r><?go now?>&lt;&amp;<![CDATA[<x>]]></r>",
     "{comment  c }<r =>{pi go now}<&{cdata<x>}</r>"},
    {"<r>\xc3\xa4&#x20AC;</r>", "<r =>\xc3\xa4\xe2\x82\xac</r>"},
    {"<!DOCTYPE r [<!ENTITY e \"ent\">]><r a=\"&e;\">&e;</r>", "<r a=ent>ent</r>"},
};

TEST_F(XmlHost, EveryDocumentIsWellFormedForXmlwf) {
  if (std::system("command -v xmlwf >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmlwf is not installed";
  for (const Doc& d : kDocs) {
    char name[] = "/tmp/lmxml_docXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    std::fputs(d.text, f);
    std::fclose(f);
    std::string cmd = std::string("xmlwf ") + name;
    FILE* p = popen(cmd.c_str(), "r");
    std::string said;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) said += buf;
    pclose(p);
    std::remove(name);
    EXPECT_EQ(said, "") << d.text;
  }
}

TEST_F(XmlHost, EverySplitPointGivesTheEventsOfOneCall) {
  for (const Doc& d : kDocs) {
    g_doc = d.text;
    std::string n = std::to_string(g_doc.size());
    EXPECT_EQ(run("L = \"\"; p = fresh(); r = ObjGet(p, 1, piece(0, " + n + "), 1); ObjDestroy(p); print r; print L;"),
              "    1.0000 \n" + std::string(d.log) + "\n")
        << d.text;
    for (size_t i = 1; i < g_doc.size(); ++i) {
      std::string k = std::to_string(i);
      EXPECT_EQ(run("L = \"\"; p = fresh(); r = [ObjGet(p, 1, piece(0, " + k + "), 0), ObjGet(p, 1, piece(" + k +
                    ", " + n + "), 1)]; ObjDestroy(p); print r; print L;"),
                "    1.0000     1.0000 \n" + std::string(d.log) + "\n")
          << d.text << " split at " << i;
    }
  }
}

TEST_F(XmlHost, AFailingHandlerSuspendsAndNoMoreEventsRun) {
  g_doc = "<a><b/><c/></a>";
  EXPECT_EQ(run("def boom(h, name, at) { global L; L = L + name; if (name == \"b\") { x = 1 + \"s\"; }; }\n"
                "L = \"\"; p = fresh(); ObjSet(p, 2, \"boom\"); print ObjGet(p, 1, piece(0, 15), 1); print L;"
                "print ObjGet(p, 8) != 0; ObjDestroy(p);"),
            "    2.0000 \nab\n    1.0000 \n");
}

// The exported text functions, called as the interpreter calls them.
using Fn = Datum* (*)(Datum*, CallInfo*);

struct Lib {
  void* h = dlopen(LMXML_PATH, RTLD_NOW);
  ~Lib() {
    if (h) dlclose(h);
  }
  Fn fn(const char* name) { return reinterpret_cast<Fn>(dlsym(h, name)); }
};

std::vector<std::string> convert(Fn f, const std::vector<std::string>& in) {
  Datum a[2]{};
  a[1].type = DT_STRING_MATRIX;
  vn_AllocStringMatrix(&a[1].u.m, int(in.size()), 1);
  for (size_t k = 0; k < in.size(); ++k) a[1].u.m.str[k + 1] = ql_StrDup(in[k].c_str());
  CallInfo ci{0, 1, 1, nullptr};
  Datum* r = f(a, &ci);
  std::vector<std::string> out;
  if (r) {
    for (int k = 1; k <= r[1].u.m.count; ++k) out.emplace_back(r[1].u.m.str[k] ? r[1].u.m.str[k] : "<null>");
    vn_FreeMatrix(&r[1]);
    x_free(r);
  }
  vn_FreeMatrix(&a[1]);
  return out;
}

TEST(XmlText, EveryByteRoundTripsThroughUtf8) {
  Lib lib;
  ASSERT_NE(lib.h, nullptr);
  std::vector<std::string> bytes;
  for (int b = 1; b < 256; ++b) bytes.emplace_back(1, char(b));
  std::vector<std::string> utf8 = convert(lib.fn("utf8_encode_"), bytes);
  ASSERT_EQ(utf8.size(), bytes.size());
  EXPECT_EQ(utf8[0x41 - 1], "A");
  EXPECT_EQ(utf8[0x80 - 1], "\xe2\x82\xac");  // the euro sign
  EXPECT_EQ(utf8[0x81 - 1], "\xc2\x81");      // an unassigned byte keeps its C1 control
  EXPECT_EQ(utf8[0x9d - 1], "\xc2\x9d");
  EXPECT_EQ(utf8[0xe4 - 1], "\xc3\xa4");
  // 0x1A marks a character a script could not hold: it goes out as the '?'
  // it is shown as, and so comes back as '?'.
  EXPECT_EQ(utf8[0x1a - 1], "?");
  bytes[0x1a - 1] = "?";
  EXPECT_EQ(convert(lib.fn("utf8_decode_"), utf8), bytes);
}

TEST(XmlText, DecodingMarksWhatTheCodePageLacks) {
  Lib lib;
  ASSERT_NE(lib.h, nullptr);
  const std::vector<std::string> in = {"a\xe4\xb8\x80z", "\xff", "x\xc3", "\xc0\xaf", "\xed\xa0\x80", "ok\xe2\x82\xac"};
  const std::vector<std::string> want = {"a?z", "?", "x?", "??", "???", "ok\x80"};
  EXPECT_EQ(convert(lib.fn("utf8_decode_"), in), want);
}

}  // namespace
