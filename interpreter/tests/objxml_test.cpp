// Map objects as XML (obj_save, obj_load) and the binary named-map files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "lm_sl/quillet.h"

namespace {

std::string g_out;
void capture(ScriptContext*, const char* text, int n) { g_out.append(text, size_t(n)); }

struct ObjXml : ::testing::Test {
  ScriptContext* ctx = nullptr;
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/objxml_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ctx = ql_create();
    ql_set_output_callback(ctx, capture);
    ql_set_abortable(ctx, 1);
  }
  void TearDown() override {
    ql_destroy(ctx);
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  std::string run(const std::string& text) {
    g_out.clear();
    ql_load_text(ctx, text.c_str());
    ql_run(ctx);
    return g_out;
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  std::string read(const std::string& p) const {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& p, const std::string& bytes) const {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // obj_load of a document: "0" or "domain code message"
  std::string load_doc(const std::string& doc) {
    write(path("doc.xml"), doc);
    run("t = obj_create(); r = obj_load(t, \"" + path("doc.xml") + "\");");
    std::string out = run("print r");
    if (out.find("0") == 0 || out == "    0.0000 \n") return "0";
    return run("print r.domain; print r.code; print r.message");
  }
};

TEST_F(ObjXml, GoldenTextOfTheExampleAndReferences) {
  run("m = obj_create(); m[7] = 1.5; m[\"name\"] = \"x\"; c = obj_create(); c[\"back\"] = m;"
      "m[\"child\"] = c; m[\"again\"] = c;");
  EXPECT_EQ(run("obj_save(m, \"" + path("a.xml") + "\")"), "    1.0000 \n");
  EXPECT_EQ(read(path("a.xml")),
            "<?xml version='1.0' encoding='UTF-8'?>\n"
            "<obj id='1'>\n"
            "<number ikey='7'>1.5</number>\n"
            "<obj id='2' key='again'>\n"
            "<obj key='back' ref='1'/>\n"
            "</obj>\n"
            "<obj key='child' ref='2'/>\n"
            "<string key='name'>x</string>\n"
            "</obj>\n");
  // loading keeps sharing and cycles: both keys refer to one map, whose
  // back entry is the new root
  run("n = obj_create(); r = obj_load(n, \"" + path("a.xml") + "\");");
  EXPECT_EQ(run("r"), "    0.0000 \n");
  EXPECT_EQ(run("n[\"again\"][\"marker\"] = 5; n[\"child\"][\"marker\"]"), "    5.0000 \n");
  EXPECT_EQ(run("n[\"child\"][\"back\"][\"name\"] = \"changed\"; n[\"name\"]"), "changed\n");
  EXPECT_EQ(run("n[7]"), "    1.5000 \n");
  // the number format: one floating conversion
  run("p = obj_create(); p[\"pi\"] = 3.14159;");
  EXPECT_EQ(run("obj_save(p, \"" + path("p.xml") + "\", \"%.3g\")"), "    1.0000 \n");
  EXPECT_NE(read(path("p.xml")).find("<number key='pi'>3.14</number>"), std::string::npos);
  for (const char* bad : {"%s", "%.3g%s", "%d", "x%g", "%g ", "%n", "%.g", "%99999f", "%%"}) {
    run(std::string("try { obj_save(p, \"") + path("bad.xml") + "\", \"" + bad + "\") } except (1) { c = GetExceptionCode() }");
    EXPECT_EQ(run("c == 0xE0000009"), "    1.0000 \n") << bad;
    run("c = 0;");
  }
  EXPECT_EQ(access(path("bad.xml").c_str(), F_OK), -1);
  EXPECT_EQ(run("obj_save(p, \"" + path("no/such/dir.xml") + "\")"), "    0.0000 \n");
}

// Another program's XML reader reads the texts a script meant: the file's
// bytes are what its declaration says (Windows-1252's € „ “ – are no
// ISO-8859-1 characters). Files declared ISO-8859-1 by earlier versions,
// which hold the script's bytes, still load as they were written.
TEST_F(ObjXml, OtherReadersReadTheTextsAndOlderFilesStillLoad) {
  // "Preis 5 €", „Zitat“ – "°C µ ä" as a script holds them (Windows-1252)
  run("m = obj_create(); m[\"Preis \xe4\"] = \"Preis 5 \x80\"; m[\"q\"] = \"\x84Zitat\x93 \x96 \xb0\x43 \xb5 \xe4\";");
  ASSERT_EQ(run("obj_save(m, \"" + path("t.xml") + "\")"), "    1.0000 \n");
  const std::string cmd = "PYTHONIOENCODING=utf-8 /usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E\n"
                          "for e in E.parse(sys.argv[1]).getroot(): print(e.get(\"key\") + \"=\" + e.text)' " +
                          path("t.xml") + " > " + path("py.txt") + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << read(path("py.txt"));
  EXPECT_EQ(read(path("py.txt")), "Preis \xC3\xA4=Preis 5 \xE2\x82\xAC\n"
                                  "q=\xE2\x80\x9EZitat\xE2\x80\x9C \xE2\x80\x93 \xC2\xB0""C \xC2\xB5 \xC3\xA4\n");
  EXPECT_EQ(run("n = obj_create(); obj_load(n, \"" + path("t.xml") + "\")"), "    0.0000 \n");
  EXPECT_EQ(run("n[\"q\"] == \"\x84Zitat\x93 \x96 \xb0\x43 \xb5 \xe4\""), "    1.0000 \n");
  EXPECT_EQ(run("n[\"Preis \xe4\"] == \"Preis 5 \x80\""), "    1.0000 \n");
  // an earlier version's file: declared ISO-8859-1, the script's bytes inside
  write(path("old.xml"), "<?xml version='1.0' encoding='iso-8859-1'?>\n<obj id='1'>\n"
                         "<string key='Preis \xE4'>Preis 5 \x80 \x84x\x93</string>\n</obj>\n");
  EXPECT_EQ(run("o = obj_create(); obj_load(o, \"" + path("old.xml") + "\")"), "    0.0000 \n");
  EXPECT_EQ(run("o[\"Preis \xe4\"] == \"Preis 5 \x80 \x84x\x93\""), "    1.0000 \n");
}

// Everything the writer writes reads back equal: saving the loaded map
// gives the same document again.
TEST_F(ObjXml, RoundTripOfEveryKindOfValueAndEveryText) {
  // every byte XML 1.0 can carry, built up in pieces
  run("all = \"\\t\\n\\r\";");
  char buf[16];
  for (int c = 0x20; c <= 0xFF; c += 16) {
    std::string piece;
    for (int k = c; k < c + 16; ++k) {
      std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(k) & 0xFFu);
      piece += buf;
    }
    run("all = all + \"" + piece + "\";");
  }
  run("m = obj_create(); m[all] = all; m[\"\"] = \"\"; m[\" lead\"] = \" \";"
      "m[-2.5] = [1, 2; 3, 4]; m[1e300] = -0; m[\"inf\"] = [1/0, -1/0, 0/0];"
      "m[\"small\"] = [5e-324, 1/3, -2^60]; m[\"cx\"] = [1 - 2i, -0.5 + 0.25i]; m[\"c1\"] = 3 - 4i;"
      "m[\"nanc\"] = (0/0) * 1i; m[\"strs\"] = [\"a\", \"\", all]; m[\"e\"] = 1:0;"
      "k = obj_create(); k[\"deep\"] = obj_create(); k[\"deep\"][\"self\"] = k; m[\"k\"] = k; m[\"k2\"] = k;");
  EXPECT_EQ(run("obj_save(m, \"" + path("a.xml") + "\")"), "    1.0000 \n");
  EXPECT_EQ(run("n = obj_create(); obj_load(n, \"" + path("a.xml") + "\")"), "    0.0000 \n");
  EXPECT_EQ(run("obj_save(n, \"" + path("b.xml") + "\")"), "    1.0000 \n");
  std::string a = read(path("a.xml"));
  EXPECT_EQ(read(path("b.xml")), a);
  EXPECT_NE(a.find("&#13;"), std::string::npos);
  EXPECT_NE(a.find("-2i</complex>"), std::string::npos);  // no "+-"
  EXPECT_EQ(run("n[all] == all"), "    1.0000 \n");
  EXPECT_EQ(run("n[\"c1\"]"), "    3.0000 - 4.0000i \n");
  // a text with another control byte is refused, says so, and writes nothing
  run("m[\"bell\"] = \"\\x07\"; try { obj_save(m, \"" + path("c.xml") + "\") } except (1) { c = GetExceptionCode(); i = GetExceptionInfo() }");
  EXPECT_EQ(run("c == 0xE0000009"), "    1.0000 \n");
  EXPECT_NE(run("print i").find("control character"), std::string::npos) << run("print i");
  EXPECT_EQ(access(path("c.xml").c_str(), F_OK), -1);
}

// A lost character (the byte 0x1A a script's text holds for it) is no
// control character to refuse: it leaves as the '?' it is shown as, in
// texts and keys, and reads back as '?'.
TEST_F(ObjXml, LostCharacterLeavesAsQuestionMark) {
  run("m = obj_create(); m[\"unit\"] = \"\\x1A m\"; m[\"\\x1A\"] = 1;");
  EXPECT_EQ(run("obj_save(m, \"" + path("lost.xml") + "\")"), "    1.0000 \n");
  const std::string file = read(path("lost.xml"));
  EXPECT_EQ(file.find('\x1A'), std::string::npos) << file;
  EXPECT_NE(file.find(">? m<"), std::string::npos) << file;
  EXPECT_NE(file.find("key='?'"), std::string::npos) << file;
  EXPECT_EQ(run("n = obj_create(); obj_load(n, \"" + path("lost.xml") + "\")"), "    0.0000 \n");
  EXPECT_EQ(run("print n[\"unit\"] == \"? m\", n[\"?\"]"), "    1.0000 \n    1.0000 \n");
}

// Nesting has no limit but memory: a linked list of 10 000 maps is written
// and read back whole.
TEST_F(ObjXml, LongLinkedListsSaveAndLoad) {
  run("h = obj_create(); p = h; for (k in 1:10000) { q = obj_create(); q[\"v\"] = k; p[\"next\"] = q; p = q }");
  EXPECT_EQ(run("obj_save(h, \"" + path("list.xml") + "\")"), "    1.0000 \n");
  EXPECT_EQ(run("n = obj_create(); obj_load(n, \"" + path("list.xml") + "\")"), "    0.0000 \n");
  EXPECT_EQ(run("s = 0; p = n; for (k in 1:10000) { p = p[\"next\"]; s = s + p[\"v\"] }; print s == 50005000"),
            "    1.0000 \n");
  EXPECT_EQ(run("obj_save(n, \"" + path("again.xml") + "\")"), "    1.0000 \n");
  EXPECT_EQ(read(path("again.xml")), read(path("list.xml")));
}

TEST_F(ObjXml, BadDocumentsGiveErrorObjects) {
  const std::string head = "<?xml version='1.0'?>\n<obj id='1'>\n";
  const struct {
    std::string doc, want;
  } cases[] = {
      {head + "<matrix key='a'/>\n</obj>\n", "obj-error\n    5.0000 \nunknown element (line=3, col=1)\n"},
      {head + "<number-matrix key='a' rows='1'>\n</number-matrix>\n</obj>\n",
       "obj-error\n    2.0000 \nmissing attribute (line=3, col=1)\n"},
      {head + "<number-matrix key='a' rows='-1' cols='1'>\n</number-matrix>\n</obj>\n",
       "obj-error\n    4.0000 \nerror (line=3, col=1)\n"},
      {head + "<string-matrix key='a' rows='1' cols='1'>\n<number-matrix rows='1' cols='1'>\n",
       "obj-error\n    3.0000 \nbad parent (line=4, col=1)\n"},
      {head + "<number key='a'>1.5x</number>\n</obj>\n", "obj-error\n    4.0000 \nerror (line=3, col=21)\n"},
      {head + "<number>1</number>\n</obj>\n", "obj-error\n    4.0000 \nerror (line=3, col=10)\n"},
      {head + "<string>x</string>\n</obj>\n", "obj-error\n    2.0000 \nmissing attribute (line=3, col=10)\n"},
      {head + "<complex key='z'>1+2</complex>\n</obj>\n", "obj-error\n    4.0000 \nerror (line=3, col=21)\n"},
      {head + "<number-matrix key='a' rows='1' cols='1'>\n<number>1</number>\n<number>2</number>\n",
       "obj-error\n    4.0000 \nerror (line=5, col=10)\n"},
      {head + "<obj key='a' ref='9'/>\n</obj>\n", "obj-error\n    4.0000 \nerror (line=3, col=1)\n"},
      {"<matrix/>", "obj-error\n    5.0000 \nunknown element (line=1, col=1)\n"},
      {head + "<number key='a'>1</nmber>\n</obj>\n",
       "xml-parser-error\n    7.0000 \nmismatched tag (line=3, col=20)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(load_doc(c.doc), c.want) << c.doc;
  // deep nesting that never closes is still a bad document
  std::string deep = head;
  for (int k = 0; k < 150; ++k) deep += "<obj key='a'>\n";
  EXPECT_EQ(load_doc(deep).rfind("xml-parser-error\n", 0), 0u) << load_doc(deep);
  // a file that cannot be read: the runtime's error
  run("t = obj_create(); r = obj_load(t, \"" + path("none.xml") + "\");");
  EXPECT_NE(run("print r.message").find("none.xml"), std::string::npos);
  // accepted forms: an empty string element, white space around numbers
  EXPECT_EQ(load_doc(head + "<string key='s'/>\n<number key='n'> 2 </number>\n</obj>\n"), "0");
  EXPECT_EQ(run("[t[\"n\"], t[\"s\"] == \"\"]"), "    2.0000     1.0000 \n");
}

// Scripts write file names in Windows-1252; the file system names them in
// UTF-8, and a message that names a file gives it back as the script wrote it.
TEST_F(ObjXml, FileNamesAreTheSystemsNames) {
  run("m = obj_create(); m[\"k\"] = 1;");
  EXPECT_EQ(run("obj_save(m, \"" + path("obj_\xE4.xml") + "\")"), "    1.0000 \n");
  EXPECT_EQ(access(path("obj_\xC3\xA4.xml").c_str(), F_OK), 0);
  EXPECT_EQ(access(path("obj_\xE4.xml").c_str(), F_OK), -1);
  run("n = obj_create(); r = obj_load(n, \"" + path("obj_\xE4.xml") + "\");");
  EXPECT_EQ(run("[r, n[\"k\"]]"), "    0.0000     1.0000 \n");
  run("t = obj_create(); r = obj_load(t, \"" + path("none_\xE4.xml") + "\");");
  const std::string message = run("print r.message");
  EXPECT_NE(message.find("none_\xE4.xml"), std::string::npos) << message;
}

// The binary named-map file: 9009 header, name records and value records.
TEST_F(ObjXml, BinaryNamedMapFiles) {
  auto u16 = [](std::string& s, unsigned v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
  };
  auto u32 = [&](std::string& s, unsigned v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  auto f64 = [](std::string& s, double d) { s.append(reinterpret_cast<const char*>(&d), 8); };
  std::string b;
  u16(b, 9009); u16(b, 2); u16(b, 1);
  u16(b, 114); u16(b, 2); b += char(1); b += 'r';
  u16(b, 4); u16(b, 0); u32(b, 1); u32(b, 2); f64(b, 1.5); f64(b, -2);
  u16(b, 114); u16(b, 0xFFFF); u32(b, 4); b += char(255); u16(b, 1); b += 's';
  u16(b, 5); u16(b, 0); u32(b, 2); u32(b, 1); u32(b, 2); b += "hi"; u32(b, 0);
  u16(b, 114); u16(b, 2); b += char(1); b += 'c';
  u16(b, 6); u16(b, 0); u32(b, 1); u32(b, 1); f64(b, 1); f64(b, -1);
  std::string good = b;
  u16(good, 26); u16(good, 0);
  write(path("m.map"), good);
  run("t = obj_create(); t[\"keep\"] = 1; r = obj_load(t, \"" + path("m.map") + "\");");
  EXPECT_EQ(run("r"), "    1.0000 \n");
  EXPECT_EQ(run("t[\"r\"]"), "    1.5000    -2.0000 \n");
  EXPECT_EQ(run("t[\"s\"]"), "hi\n\n");
  EXPECT_EQ(run("t[\"c\"]"), "    1.0000 - 1.0000i \n");
  EXPECT_EQ(run("t[\"keep\"]"), "    1.0000 \n");
  // every truncation fails with 0 and never crashes; version 2 too
  for (size_t n = 6; n < good.size(); ++n) {
    write(path("cut.map"), good.substr(0, n));
    EXPECT_EQ(run("obj_load(obj_create(), \"" + path("cut.map") + "\")"), "    0.0000 \n") << n;
  }
  std::string v2 = good;
  v2[4] = 2;
  write(path("v2.map"), v2);
  EXPECT_EQ(run("obj_load(obj_create(), \"" + path("v2.map") + "\")"), "    0.0000 \n");
  // a huge matrix size in a short file is refused, not allocated
  std::string huge;
  u16(huge, 9009); u16(huge, 2); u16(huge, 1);
  u16(huge, 114); u16(huge, 2); huge += char(1); huge += 'h';
  u16(huge, 4); u16(huge, 0); u32(huge, 0x7FFFFFFF); u32(huge, 0x7FFFFFFF);
  write(path("huge.map"), huge);
  EXPECT_EQ(run("obj_load(obj_create(), \"" + path("huge.map") + "\")"), "    0.0000 \n");
}

TEST_F(ObjXml, ArgumentErrors) {
  const struct {
    const char* call;
    const char* code;
  } cases[] = {
      {"obj_save(obj_create())", "0xE0000006"},
      {"obj_save(1, \"x\")", "0xE0000008"},
      {"obj_save(obj_create(), [\"a\", \"b\"])", "0xE0000009"},
      {"obj_load(obj_create(), \"x\", 1)", "0xE0000006"},
      {"obj_load(obj_create(), 5)", "0xE0000008"},
  };
  for (const auto& c : cases) {
    run(std::string("c = 0; try { ") + c.call + " } except (1) { c = GetExceptionCode() }");
    EXPECT_EQ(run(std::string("c == ") + c.code), "    1.0000 \n") << c.call;
  }
}

}  // namespace
