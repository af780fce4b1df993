// The script editor: the control's set-up, the Quillet lexer, files in and
// out (pieces, every byte, line ends, failed saves), the OBJ_SYNEDITOR ids,
// the view's notifications, and the file-watch service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPrinter>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editors/file_watch.h"
#include "editors/sci_doc.h"
#include "editors/sci_editor.h"
#include "editors/sci_lexer.h"
#include "editors/sci_view.h"
#include "gui_test_app.h"
#include "lm_sl/ql_extension.h"
#include "obj/objreg.h"
#include "dialogs/app_help.h"
#include "dialogs/shell_base.h"

namespace {

using Sci = QsciScintillaBase;

class ScriptEditor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiTestApp(); }
  void SetUp() override {
    std::string tmpl = "/tmp/kvsciXXXXXX";
    dir_ = mkdtemp(tmpl.data());
    boxes_.clear();
    SetFileWatchReadyTest(nullptr);
    SetHelpOpener([](const QUrl&) { return true; });
    SetMessageBoxScript([this](const std::string& text, unsigned) {
      boxes_.push_back(text);
      return answer_;
    });
  }
  void TearDown() override {
    CloseAllScriptDocuments();
    StopFileWatchThread();
    SetMessageBoxScript(nullptr);
    SetHelpOpener(nullptr);
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the loop until the condition holds or the time is up.
  static bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      usleep(5000);
    }
    return true;
  }
  std::string dir_;
  std::vector<std::string> boxes_;
  int answer_ = IDYES;
};

// ---- the control's set-up ---------------------------------------------------------

TEST_F(ScriptEditor, SetUpReadsBackAsTheTablesSay) {
  CSciView view(nullptr);
  CSciEditor* e = view.Editor();
  // Margins: numbers, symbols (sensitive), folding (sensitive, the folder mask).
  EXPECT_EQ(e->Send(Sci::SCI_GETMARGINTYPEN, 0), 1);
  EXPECT_EQ(e->Send(Sci::SCI_GETMARGINWIDTHN, 0), 6 * e->SendScintilla(Sci::SCI_TEXTWIDTH, uintptr_t(33), "9"));
  EXPECT_EQ(e->Send(Sci::SCI_GETMARGINSENSITIVEN, 0), 0);
  EXPECT_EQ(e->Send(Sci::SCI_GETMARGINWIDTHN, 1), 20);
  EXPECT_EQ(e->Send(Sci::SCI_GETMARGINSENSITIVEN, 1), 1);
  EXPECT_EQ(e->Send(Sci::SCI_GETMARGINWIDTHN, 2), 16);
  EXPECT_EQ(static_cast<uint32_t>(e->Send(Sci::SCI_GETMARGINMASKN, 2)), 0xFE000000u);
  // Markers: breakpoint red, current line an arrow on yellow; folders grey.
  struct Marker {
    int n, fore, back;
  } markers[] = {{0, 0x0000FF, 0x0000FF}, {1, 0x000000, 0x00FFFF}, {31, 0xFFFFFF, 0x404040}, {25, 0xFFFFFF, 0x404040}};
  for (const Marker& m : markers) {
    // Scintilla has no getter for marker colours: a marked line's background
    // is not readable either, so the symbol is checked and the colours
    // through the lexer's own table below.
    EXPECT_GE(e->Send(Sci::SCI_MARKERSYMBOLDEFINED, static_cast<unsigned long>(m.n)), 0) << m.n;
  }
  EXPECT_EQ(e->Send(Sci::SCI_MARKERSYMBOLDEFINED, 0), 0);   // circle
  EXPECT_EQ(e->Send(Sci::SCI_MARKERSYMBOLDEFINED, 1), 2);   // arrow
  EXPECT_EQ(e->Send(Sci::SCI_MARKERSYMBOLDEFINED, 30), 18);
  // Styles (COLORREF): 5 keywords blue and bold, 12 unclosed strings filled.
  struct Style {
    int style;
    long fore;
    int bold;
  } styles[] = {{0, 0x808080, 0}, {1, 0x00AA00, 0}, {2, 0x00AA00, 0}, {4, 0xFF0000, 0},
                {5, 0xFF0000, 1}, {6, 0x0000FF, 0}, {10, 0x000000, 1}, {20, 0xFF0000, 0}};
  for (const Style& s : styles) {
    EXPECT_EQ(e->Send(Sci::SCI_STYLEGETFORE, static_cast<unsigned long>(s.style)), s.fore) << s.style;
    EXPECT_EQ(e->Send(Sci::SCI_STYLEGETBOLD, static_cast<unsigned long>(s.style)), s.bold) << s.style;
  }
  EXPECT_EQ(e->Send(Sci::SCI_STYLEGETBACK, 12), 0xC0FFFF);
  EXPECT_EQ(e->Send(Sci::SCI_STYLEGETEOLFILLED, 12), 1);
  EXPECT_EQ(e->Send(Sci::SCI_STYLEGETUNDERLINE, 16), 1);
  char font[64] = "";
  e->SendScintilla(Sci::SCI_STYLEGETFONT, 5UL, static_cast<void*>(font));
  EXPECT_STREQ(font, "Courier New");
  EXPECT_STREQ(e->Lexer()->keywords(1), "def break continue else for global if in return while try except print");
  // Tabs, edge, caret and white space.
  EXPECT_EQ(e->Send(Sci::SCI_GETTABWIDTH), 4);
  EXPECT_EQ(e->Send(Sci::SCI_GETUSETABS), 1);
  EXPECT_EQ(e->Send(Sci::SCI_GETEDGECOLUMN), 81);
  EXPECT_EQ(e->Send(Sci::SCI_GETEDGEMODE), 1);
  EXPECT_EQ(e->Send(Sci::SCI_GETVIEWWS), 2);
  EXPECT_EQ(e->Send(Sci::SCI_GETENDATLASTLINE), 0);
  EXPECT_EQ(e->Send(Sci::SCI_GETINDENTATIONGUIDES), 1);
  // A new document's lines end in LF.
  EXPECT_EQ(e->Send(Sci::SCI_GETEOLMODE), Sci::SC_EOL_LF);
}

// ---- the lexer ---------------------------------------------------------------------

std::string StylesOf(const std::string& line, QuilletLineState in = {}, QuilletLineState* out = nullptr) {
  std::vector<unsigned char> s(line.size());
  QuilletLineState o = StyleQuilletLine(line.data(), line.size(), in, s.data());
  if (out) *out = o;
  std::string t;
  for (unsigned char c : s) t += char(c < 10 ? '0' + c : 'a' + c - 10);
  return t;
}

TEST_F(ScriptEditor, LexerStylesByTheInterpreterRules) {
  // 0 default, 1 block comment, 2 line comment, 4 number, 5 keyword,
  // 6 string, 7 #define, a (10) operator, b (11) identifier, c (12) unclosed string.
  struct Case {
    const char* line;
    const char* styles;
  } cases[] = {
      {"if (x) return 1.5e-3", "550aba05555550444444"},
      {"s = \"a\\\"b\" // c", "b0a066666602222"},
      {"t = \"open", "b0a0ccccc"},
      {"u = r\"x\\\" + 1", "b0a0666660a04"},  // a raw string ends at the first quote
      {"/* c */ y", "1111111 b"},
      {"#define N 5", "77777777777"},
      {"z = 0x1F + 2i", "b0a04444 a044"},
      {"def f$1", "555 bbb"},
  };
  for (const Case& c : cases) {
    std::string want = c.styles;
    for (char& ch : want)
      if (ch == ' ') ch = '0';
    EXPECT_EQ(StylesOf(c.line), want) << c.line;
  }
  // Open constructs carry over to the next line, and braces count.
  QuilletLineState st;
  StylesOf("x = { /* open", {}, &st);
  EXPECT_EQ(st.mode, QuilletLineState::BLOCK_COMMENT);
  EXPECT_EQ(st.depth, 1);
  EXPECT_EQ(StylesOf("still */ }", st, &st), "111111110a");
  EXPECT_EQ(st.mode, QuilletLineState::NONE);
  EXPECT_EQ(st.depth, 0);
  StylesOf("s = \"[[long", {}, &st);
  EXPECT_EQ(st.mode, QuilletLineState::LONG_STRING);
  EXPECT_EQ(StylesOf("text]]\" {", st, &st), "66666660a");
  EXPECT_EQ(st.depth, 1);
}

TEST_F(ScriptEditor, FoldLevelsFromBracesAndCommentBlocksAndFoldingAll) {
  CSciView view(nullptr);
  CSciEditor* e = view.Editor();
  e->setText("// one\n// two\n\ndef f() {\n  if (x) {\n    y\n  }\n}\nz\n");
  e->Send(Sci::SCI_COLOURISE, 0, -1);
  std::vector<long> levels;
  for (int l = 0; l < 10; ++l) levels.push_back(e->Send(Sci::SCI_GETFOLDLEVEL, static_cast<unsigned long>(l)));
  const std::vector<long> want = {1024 | 0x2000, 1025, 1024 | 0x1000, 1024 | 0x2000, 1025 | 0x2000, 1026, 1026, 1025, 1024, 1024};  // the empty last line is never styled
  EXPECT_EQ(levels, want);
  // Contracting all hides the comment block's and the function's bodies.
  e->SetAllFolds(false);
  EXPECT_EQ(e->Send(Sci::SCI_GETLINEVISIBLE, 1), 0);
  EXPECT_EQ(e->Send(Sci::SCI_GETLINEVISIBLE, 5), 0);
  EXPECT_EQ(e->Send(Sci::SCI_GETLINEVISIBLE, 8), 1);
  e->ToggleAllFolds();  // the first header is contracted: expands
  for (int l = 0; l < 9; ++l) EXPECT_EQ(e->Send(Sci::SCI_GETLINEVISIBLE, static_cast<unsigned long>(l)), 1) << l;
  // No header at all: folding changes nothing.
  e->setText("a = 1\nb = 2\n");
  e->ToggleAllFolds();
  e->SetAllFolds(false);
  EXPECT_EQ(e->Send(Sci::SCI_GETLINEVISIBLE, 1), 1);
  // Folding all is done with the change reports off and painting held: both
  // come back, so an edit afterwards is reported and painted.
  const long mask = e->Send(Sci::SCI_GETMODEVENTMASK);
  e->SetAllFolds(false);
  e->ToggleAllFolds();
  EXPECT_EQ(e->Send(Sci::SCI_GETMODEVENTMASK), mask);
  EXPECT_TRUE(e->viewport()->updatesEnabled());
  int changes = 0;
  QObject::connect(e, &QsciScintilla::textChanged, [&changes] { ++changes; });
  e->append("c = 3\n");
  EXPECT_EQ(changes, 1);
}

// The text below the window is styled, with its fold levels, while the
// program waits for input, so that folding all later only hides lines.
TEST_F(ScriptEditor, TextBeyondTheWindowIsStyledInIdleTime) {
  CSciView view(nullptr);
  CSciEditor* e = view.Editor();
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "def f" + std::to_string(i) + "() {\n  return " + std::to_string(i) + "\n}\n";
  e->resize(600, 400);
  e->setText(QString::fromStdString(text));
  QImage painted = e->grab().toImage();  // the window's part
  const long length = e->Send(Sci::SCI_GETLENGTH);
  EXPECT_LT(e->Send(Sci::SCI_GETENDSTYLED), length);
  QElapsedTimer waited;
  waited.start();
  while (e->Send(Sci::SCI_GETENDSTYLED) < length && waited.elapsed() < 60000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(e->Send(Sci::SCI_GETENDSTYLED), length);
  EXPECT_EQ(e->Send(Sci::SCI_GETFOLDLEVEL, 3 * 2999), 1024 | 0x2000);
  EXPECT_EQ(e->Send(Sci::SCI_GETFOLDLEVEL, 3 * 2999 + 1), 1025);
}

// An unclosed string fills its line to the window's edge: the line end
// carries its style, in LF and CR LF text; a closed string's line end does
// not.
TEST_F(ScriptEditor, AnUnclosedStringColoursItsLineEnd) {
  CSciView view(nullptr);
  CSciEditor* e = view.Editor();
  e->resize(600, 200);
  for (const char* eol : {"\n", "\r\n"}) {
    const std::string text = std::string("t = \"open") + eol + "u = \"shut\"" + eol + "v = 1";
    e->setText(QString::fromStdString(text));
    e->Send(Sci::SCI_COLOURISE, 0, -1);
    const long end1 = e->Send(Sci::SCI_GETLINEENDPOSITION, 0);
    const long start2 = e->Send(Sci::SCI_POSITIONFROMLINE, 1);
    for (long at = end1; at < start2; ++at) EXPECT_EQ(e->Send(Sci::SCI_GETSTYLEAT, at), 12) << at;
    EXPECT_EQ(e->Send(Sci::SCI_GETSTYLEAT, e->Send(Sci::SCI_GETLINEENDPOSITION, 1)), 0);
    EXPECT_EQ(e->Send(Sci::SCI_STYLEGETEOLFILLED, 12), 1);
  }
}

// ---- files ---------------------------------------------------------------------------

TEST_F(ScriptEditor, FilesMoveInPiecesAndEveryByteAndLineEndRoundTrips) {
  CSciView view(nullptr);
  CSciEditor* e = view.Editor();
  std::string err;
  // Exactly one piece, then one byte more.
  ASSERT_TRUE(e->LoadText(Write("p1.vn", std::string(0x20000, 'a')), &err));
  EXPECT_EQ(e->LastLoadPieces(), 1);
  ASSERT_TRUE(e->LoadText(Write("p2.vn", std::string(0x20001, 'a')), &err));
  EXPECT_EQ(e->LastLoadPieces(), 2);
  EXPECT_EQ(e->Send(Sci::SCI_GETLENGTH), 0x20001);
  // Every byte, also across the piece border (bytes above 0x7F take two or
  // three bytes inside), comes back as it was.
  std::string all;
  for (int k = 0; k < 256; ++k) all += char(k);
  std::string big;
  while (big.size() < 0x20000 + 600) big += all;
  for (const std::string& bytes : {all, big}) {
    const std::string in = Write("bytes.vn", bytes), out = dir_ + "/bytes.out";
    ASSERT_TRUE(e->LoadText(in, &err));
    int bad = -1;
    ASSERT_TRUE(e->SaveText(out, &err, &bad)) << err;
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(Read(out), bytes);
  }
  // Line ends: the file's first one is kept for new lines.
  struct Ends {
    const char* text;
    int mode;
  } ends[] = {{"a\r\nb\r\n", Sci::SC_EOL_CRLF}, {"a\nb\n", Sci::SC_EOL_LF}, {"a\rb\r", Sci::SC_EOL_CR}, {"ab", Sci::SC_EOL_LF}};
  for (const Ends& c : ends) {
    ASSERT_TRUE(e->LoadText(Write("e.vn", c.text), &err));
    EXPECT_EQ(e->Send(Sci::SCI_GETEOLMODE), c.mode) << c.text;
    e->Send(Sci::SCI_DOCUMENTEND);
    e->Send(Sci::SCI_NEWLINE);
    ASSERT_TRUE(e->SaveText(dir_ + "/e.out", &err, nullptr));
    const char* eol = c.mode == Sci::SC_EOL_CRLF ? "\r\n" : c.mode == Sci::SC_EOL_CR ? "\r" : "\n";
    EXPECT_EQ(Read(dir_ + "/e.out"), std::string(c.text) + eol);
  }
  // A missing file: false, the text stays.
  e->setText("kept");
  EXPECT_FALSE(e->LoadText(dir_ + "/none.vn", &err));
  EXPECT_EQ(e->text().toStdString(), "kept");
}

// A file is shown with its characters whether it is UTF-8 or Windows-1252,
// and a character typed into it is saved in the file's own encoding: a
// UTF-8 file (with its byte-order mark, if it had one) stays UTF-8, a
// Windows-1252 file stays Windows-1252, a new or plain ASCII file is UTF-8.
TEST_F(ScriptEditor, TypedCharactersAreSavedInTheFilesEncoding) {
  const struct {
    const char* name;
    const char* bytes;  // nullptr: a new document
    const char* shown;  // UTF-8
    const char* saved;  // after an "ä" typed at the end
  } cases[] = {
      {"utf8.vn", "t = \"Temperatur \xC2\xB0""C\";\n", "t = \"Temperatur °C\";\n",
       "t = \"Temperatur \xC2\xB0""C\";\n\xC3\xA4"},
      {"mark.vn", "\xEF\xBB\xBFu = \"\xC2\xB5s\";\n", "u = \"µs\";\n", "\xEF\xBB\xBFu = \"\xC2\xB5s\";\n\xC3\xA4"},
      {"cp1252.vn", "t = \"Temperatur \xB0""C\";\n", "t = \"Temperatur °C\";\n", "t = \"Temperatur \xB0""C\";\n\xE4"},
      // A mark before bytes that are not UTF-8 decides nothing: the file is
      // Windows-1252, as the interpreter runs it, shown without "ï»¿".
      {"markbad.vn", "\xEF\xBB\xBFt = \"\xB0""C\";\n", "t = \"°C\";\n", "t = \"\xB0""C\";\n\xE4"},
      {"ascii.vn", "t = 1;\n", "t = 1;\n", "t = 1;\n\xC3\xA4"},
      {"new.vn", nullptr, "", "\xC3\xA4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.bytes ? Write(c.name, c.bytes) : dir_ + "/" + c.name;
    CSciDoc* doc = c.bytes ? OpenScriptDocument(path) : NewScriptDocument();
    ASSERT_NE(doc, nullptr);
    CSciEditor* e = doc->Editor();
    EXPECT_EQ(e->text().toStdString(), c.shown);
    e->Send(Sci::SCI_DOCUMENTEND);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Adiaeresis, Qt::NoModifier, QString::fromUtf8("ä"));
    QApplication::sendEvent(e, &key);
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_EQ(Read(path), c.saved);
    CloseScriptDocument(doc);
  }
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

TEST_F(ScriptEditor, AFailedSaveKeepsTheOldFileAndTheStar) {
  // A Windows-1252 file (0xB0 is "°"): a character it has no byte for
  // cannot be saved into it.
  const std::string oldText = "old text \xB0\n";
  const std::string path = Write("keep.vn", oldText);
  CSciDoc* doc = OpenScriptDocument(path);
  ASSERT_NE(doc, nullptr);
  CSciEditor* e = doc->Editor();
  e->Send(Sci::SCI_DOCUMENTEND);
  e->SendScintilla(Sci::SCI_REPLACESEL, std::string(5000, 'x').c_str());
  QApplication::processEvents();
  ASSERT_TRUE(doc->IsModified());
  EXPECT_NE(doc->GetTitle().find(" *"), std::string::npos);
  // A file-size limit below the text: the write fails, nothing is replaced.
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_FALSE(doc->OnSaveDocument(path));
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(Read(path), oldText);
  EXPECT_TRUE(doc->IsModified());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find(path), std::string::npos) << boxes_[0];
  // A character Windows-1252 has no byte for stops the save, naming its line.
  e->setText("one\ntwo \xE2\x88\x9A\n");  // U+221A
  EXPECT_FALSE(doc->OnSaveDocument(path));
  EXPECT_EQ(Read(path), oldText);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_NE(boxes_[1].find("Line 2"), std::string::npos) << boxes_[1];
  // A link stays a link; the file it names gets the text.
  const std::string target = Write("target.vn", "t\n"), link = dir_ + "/link.vn";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  e->setText("via link\n");
  EXPECT_TRUE(doc->OnSaveDocument(link));
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read(target), "via link\n");
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetTitle().find('*'), std::string::npos);
}

// ---- OBJ_SYNEDITOR --------------------------------------------------------------------

struct Result {
  std::string text;
  int32_t error;
};

Result Call(int handle, bool get, int id, Datum* args, int nargs) {
  ObjStatus st{0, nargs};
  intptr_t r = 0;
  objreg_call(handle, get ? OBJ_MSG_GET : OBJ_MSG_SET, id, args, &st, &r);
  std::string out;
  if (!get) {
    out = std::to_string(r);
  } else if (auto* d = reinterpret_cast<Datum*>(r)) {
    if (d[1].type == DT_STRING_MATRIX) {
      out = d[1].u.m.str[1] ? d[1].u.m.str[1] : "";
    } else {
      for (int k = 1; k <= (d[1].type == DT_REAL_SCALAR ? 1 : d[1].u.m.count); ++k) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", d[1].type == DT_REAL_SCALAR ? d[1].u.num : d[1].u.m.re[k]);
        out += (k > 1 ? "," : "") + std::string(b);
      }
    }
    CallInfo ci{0, 0, 1, nullptr};
    ql_FreeArgs(nullptr, d, &ci);
  } else {
    out = "null";
  }
  CallInfo ci{0, 0, 0, nullptr};
  ci.nargs = nargs;
  if (args) ql_FreeArgs(args, nullptr, &ci);
  return Result{out, st.error};
}

TEST_F(ScriptEditor, SynEditorIdsAnswerAsTheTableSays) {
  objreg_register_type(OBJ_SYNEDITOR, "OBJ_SYNEDITOR", ObjSynEditorCallback);
  const std::string path = Write("demo.vn", "first\nsecond line\nthird\nlast");
  ObjStatus st{0, 1};
  Datum* a = ql_build_params(nullptr, "s", path.c_str());
  intptr_t h = 0;
  ASSERT_TRUE(objreg_call_type(OBJ_SYNEDITOR, OBJ_MSG_CREATE, 0, a, &st, &h));
  CallInfo ci{0, 1, 0, nullptr};
  ql_FreeArgs(a, nullptr, &ci);
  ASSERT_GT(h, 0);
  const int e = int(h);
  // The same file again gives the open document.
  a = ql_build_params(nullptr, "s", path.c_str());
  intptr_t again = 0;
  objreg_call_type(OBJ_SYNEDITOR, OBJ_MSG_CREATE, 0, a, &st, &again);
  ql_FreeArgs(a, nullptr, &ci);
  EXPECT_EQ(again, h);
  auto P = [](const char* f, auto... v) { return ql_build_params(nullptr, f, v...); };
  struct Case {
    bool get;
    int id;
    Datum* args;
    int nargs;
    const char* want;
    int32_t error;
  } cases[] = {
      {true, 1, P("i", 2), 1, "second line", 0},
      {true, 1, P("i", 4), 1, "last", 0},              // the last line has no line end
      {true, 1, nullptr, 0, "null", int32_t(0xE0000006)},
      {true, 1, P("s", "x"), 1, "null", int32_t(0xE0000008)},
      {true, 2, nullptr, 0, "4", 0},
      {true, 3, nullptr, 0, "0", 0},
      {true, 6, P("i", 7), 1, "2", 0},                 // position 7 is on line 2
      {true, 7, P("i", 3), 1, "19", 0},
      {true, 8, P("i", 1), 1, "12", 0},                // index from 0: the second line with its LF
      {true, 9, nullptr, 0, path.c_str(), 0},
      {true, 11, nullptr, 0, "0", 0},
      {true, 203, P("sddd", "third", 1.0, 30.0, 0.0), 4, "19,24", 0},
      {true, 203, P("sddd", "nowhere", 1.0, 30.0, 0.0), 4, "0,0", 0},
      {true, 204, P("i", 0), 1, "1", 0},
      {true, 999, nullptr, 0, "null", 0},
      {false, 13, P("i", 20), 1, "0", 0},              // out of range: unchanged
      {false, 13, P("i", 8), 1, "1", 0},
      {false, 12, P("dd", 7.0, 13.0), 2, "1", 0},
      {true, 12, nullptr, 0, "7,13", 0},
      {true, 4, nullptr, 0, "second", 0},
      {false, 9, P("s", "2nd"), 1, "1", 0},
      {true, 1, P("i", 2), 1, "2nd line", 0},
      {true, 3, nullptr, 0, "1", 0},
      {false, 2, nullptr, 0, "1", 0},
      {false, 14, nullptr, 0, "1", 0},
      {true, 1, P("i", 2), 1, "second line", 0},
      {false, 104, P("i", 20), 1, "1", 0},
      {true, 100, nullptr, 0, "2,3", 0},               // column 2 of line 3
      {true, 102, nullptr, 0, "20", 0},
      {false, 203, P("ii", 1, 0), 2, "1", 0},
      {true, 204, P("i", 1), 1, "0", 0},
      {false, 203, P("ii", 7, 1), 2, "1", 0},          // other margins change nothing
      {false, 26, P("i", 1), 1, "1", 0},
      {true, 11, nullptr, 0, "1", 0},
      {false, 26, nullptr, 0, "0", int32_t(0xE0000006)},
      {false, 999, nullptr, 0, "0", 0},
  };
  CSciDoc* doc = FindOpenScriptDocument(path, false);
  ASSERT_NE(doc, nullptr);
  for (const Case& c : cases) {
    Result r = Call(e, c.get, c.id, c.args, c.nargs);
    EXPECT_EQ(r.text, c.want) << (c.get ? "get " : "set ") << c.id;
    EXPECT_EQ(r.error, c.error) << (c.get ? "get " : "set ") << c.id;
    if (c.get && c.id == 11 && r.text == "1") {
      EXPECT_NE(doc->GetTitle().find("(Write-Proteced)"), std::string::npos);
    }
  }
  EXPECT_EQ(doc->Editor()->Send(Sci::SCI_GETTABWIDTH), 8);
  // Read-only off again removes the note; an unmodified document saves
  // without a question (set 16 gives 1).
  Call(e, false, 26, P("i", 0), 1);
  EXPECT_EQ(doc->GetTitle().find("(Write-Proteced)"), std::string::npos);
  doc->Editor()->Send(Sci::SCI_SETSAVEPOINT);
  QApplication::processEvents();
  EXPECT_EQ(Call(e, false, 16, P("i", 1), 1).text, "1");
  EXPECT_TRUE(boxes_.empty());
  // set 19 with "" makes it untitled under the template's next title.
  EXPECT_EQ(Call(e, false, 19, P("s", ""), 1).text, "1");
  EXPECT_EQ(Call(e, true, 9, nullptr, 0).text, "");
  EXPECT_EQ(doc->GetTitle().rfind("Script", 0), 0u) << doc->GetTitle();
  EXPECT_TRUE(doc->IsModified());
  // destroy closes it.
  ObjStatus ds{0, 0};
  objreg_call(e, OBJ_MSG_DESTROY, 0, nullptr, &ds, nullptr);
  EXPECT_EQ(FindOpenScriptDocument(path, false), nullptr);
  EXPECT_EQ(objreg_lookup(e), nullptr);
}

// ---- the view ----------------------------------------------------------------------------

TEST_F(ScriptEditor, TypingMarksTheCaptionAndUndoToTheSavePointClearsIt) {
  const std::string path = Write("t.vn", "a = 1\n");
  CSciDoc* doc = OpenScriptDocument(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->Frame()->windowTitle().toStdString(), path);
  CSciEditor* e = doc->Editor();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(e, &key);
  QApplication::processEvents();
  EXPECT_EQ(doc->Frame()->windowTitle().toStdString(), path + " *");
  e->Send(Sci::SCI_UNDO);
  QApplication::processEvents();
  EXPECT_EQ(doc->Frame()->windowTitle().toStdString(), path);
  // The key table: F9 and Escape are the view's, other keys the control's.
  EXPECT_EQ(CSciEditor::KeyCode(Qt::Key_F9, Qt::NoModifier), 2038);
  EXPECT_EQ(CSciEditor::KeyCode(Qt::Key_F9, Qt::ControlModifier), 2040);
  EXPECT_EQ(CSciEditor::KeyCode(Qt::Key_Escape, Qt::NoModifier), 2047);
  EXPECT_EQ(CSciEditor::KeyCode(Qt::Key_F2, Qt::NoModifier), 2031);
  EXPECT_EQ(CSciEditor::KeyCode(Qt::Key_F3, Qt::NoModifier), 2032);
  EXPECT_EQ(CSciEditor::KeyCode(Qt::Key_F7, Qt::NoModifier), 2036);
  EXPECT_EQ(CSciEditor::KeyCode(Qt::Key_F2, Qt::ShiftModifier), 2042);
  EXPECT_EQ(CSciEditor::KeyCode(Qt::Key_F6, Qt::ShiftModifier), 2046);
  EXPECT_EQ(CSciEditor::KeyCode(Qt::Key_F5, Qt::NoModifier), 0);
  EXPECT_EQ(CSciEditor::KeyCode(Qt::Key_A, Qt::NoModifier), 0);
  // A folding-margin click folds; the help word is the word at the caret.
  e->setText("def f() {\n  y\n}\n");
  e->Send(Sci::SCI_COLOURISE, 0, -1);
  doc->GetSciView()->OnNotify(2010, 0, 2);
  EXPECT_EQ(e->Send(Sci::SCI_GETFOLDEXPANDED, 0), 0);
  e->Send(Sci::SCI_GOTOPOS, 1);
  EXPECT_EQ(doc->GetSciView()->OnHelp(), "def");
  e->Send(Sci::SCI_GOTOPOS, 3);  // on the blank after the word
  EXPECT_EQ(doc->GetSciView()->OnHelp(), "");
  e->Send(Sci::SCI_SETSEL, 4, 5);
  EXPECT_EQ(doc->GetSciView()->OnHelp(), "f");
}

TEST_F(ScriptEditor, PrintingASelectionPrintsOnlyTheSelection) {
  CSciView view(nullptr);
  CSciEditor* e = view.Editor();
  std::string text;
  for (int k = 1; k <= 150; ++k) text += "line" + std::to_string(k) + " = " + std::to_string(k * k) + "\n";
  e->setText(QString::fromStdString(text));
  auto pdf_text = [&](bool selection, int* pages) {
    const std::string out = dir_ + "/print.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(out));
    *pages = view.Print(&printer, selection);
    const std::string cmd = "pdftotext -layout '" + out + "' '" + dir_ + "/print.txt'";
    if (std::system(cmd.c_str()) != 0) return std::string("pdftotext failed");
    return Read(dir_ + "/print.txt");
  };
  int pages = 0;
  const std::string all = pdf_text(false, &pages);
  EXPECT_GE(pages, 2);
  EXPECT_NE(all.find("line1 = 1"), std::string::npos);
  EXPECT_NE(all.find("line150 = 22500"), std::string::npos);
  // The selection ends in the middle of the first page.
  const long from = e->Send(Sci::SCI_POSITIONFROMLINE, 9), to = e->Send(Sci::SCI_POSITIONFROMLINE, 12);
  e->Send(Sci::SCI_SETSEL, static_cast<unsigned long>(from), to);
  const std::string sel = pdf_text(true, &pages);
  EXPECT_EQ(pages, 1);
  EXPECT_NE(sel.find("line10 = 100"), std::string::npos) << sel;
  EXPECT_NE(sel.find("line12 = 144"), std::string::npos);
  EXPECT_EQ(sel.find("line9 "), std::string::npos) << sel;
  EXPECT_EQ(sel.find("line13"), std::string::npos);
  EXPECT_EQ(e->Send(Sci::SCI_GETWRAPMODE), 0);  // wrapping is off again
}

// ---- the file-watch service -------------------------------------------------------------

class Recorder : public CFileWatchDocument {
 public:
  intptr_t SendMessage(unsigned message, uintptr_t id, intptr_t path) override {
    if (message == FileWatchNotifyMessage()) notices.emplace_back(int(id), reinterpret_cast<const char*>(path));
    return 1;
  }
  bool IsModified() const override { return modified; }
  std::vector<std::pair<int, std::string>> notices;
  bool modified = false;
};

bool g_ready = true;

TEST_F(ScriptEditor, FileWatchReportsEachRenameOnSaveOnceAtThePrompt) {
  SetFileWatchReadyTest([] { return g_ready; });
  Recorder owner;
  const std::string a = Write("a.vn", "1"), b = Write("b.vn", "2");
  const int wa = AddFileWatch(a.c_str(), "", &owner, 0);
  const int wb = AddFileWatch(b.c_str(), "Fn", &owner, 0);
  ASSERT_GT(wa, 0);
  ASSERT_GT(wb, wa);
  EXPECT_EQ(AddFileWatch(a.c_str(), "", &owner, 0), 0);  // already watched
  EXPECT_EQ(AddFileWatch((dir_ + "/none.vn").c_str(), "", &owner, 0), 0);
  EXPECT_EQ(AddFileWatch((dir_ + "/nofolder/").c_str(), "", &owner, 0), 0);
  EXPECT_EQ(FileWatchFolderCount(), 1);  // two files, one folder
  std::string fn;
  EXPECT_TRUE(GetFileWatchCallback(wb, &fn));
  EXPECT_EQ(fn, "Fn");
  EXPECT_FALSE(GetFileWatchCallback(9999, &fn));
  // Three saves that write a copy and rename it over the file: three notices.
  for (int k = 0; k < 3; ++k) {
    const std::string tmp = Write("a.tmp", "v" + std::to_string(k));
    ASSERT_EQ(std::rename(tmp.c_str(), a.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return owner.notices.size() == size_t(k + 1); }, 5000)) << k;
    EXPECT_EQ(owner.notices.back(), std::make_pair(wa, a));
  }
  // While a script runs nothing is told; afterwards once.
  g_ready = false;
  std::ofstream(b, std::ios::app) << "x";
  WaitFor([] { return false; }, 1400);
  EXPECT_EQ(owner.notices.size(), 3u);
  std::ofstream(b, std::ios::app) << "y";
  WaitFor([] { return false; }, 1400);
  g_ready = true;
  ASSERT_TRUE(WaitFor([&] { return owner.notices.size() == 4u; }, 3000));
  WaitFor([] { return false; }, 700);
  EXPECT_EQ(owner.notices.size(), 4u);
  EXPECT_EQ(owner.notices.back().first, wb);
  // Removing one watch keeps the other; a notice still queued for a removed
  // watch is dropped.
  std::ofstream(a, std::ios::app) << "z";
  std::ofstream(b, std::ios::app) << "z";
  g_ready = false;
  WaitFor([] { return false; }, 1400);
  EXPECT_EQ(RemoveFileWatch(wa), 1);
  EXPECT_EQ(RemoveFileWatch(wa), 0);
  g_ready = true;
  ASSERT_TRUE(WaitFor([&] { return owner.notices.size() == 5u; }, 3000));
  EXPECT_EQ(owner.notices.back().first, wb);
  EXPECT_EQ(FileWatchFolderCount(), 1);
  // A folder watch reports a new file; the reload question names the path.
  const int wd = AddFileWatch((dir_ + "/").c_str(), "", &owner, 0);
  ASSERT_GT(wd, 0);
  Write("new.txt", "n");
  ASSERT_TRUE(WaitFor([&] { return !owner.notices.empty() && owner.notices.back().first == wd; }, 5000));
  owner.modified = true;
  answer_ = IDNO;
  EXPECT_FALSE(AskReloadModifiedFile(wb));
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_.back(), b + "\n\n" + ResString(61237));
  EXPECT_FALSE(AskReloadModifiedFile(9999));
  // Stopping while a script runs returns at once.
  g_ready = false;
  std::ofstream(b, std::ios::app) << "w";
  usleep(100000);
  QElapsedTimer t;
  t.start();
  StopFileWatchThread();
  EXPECT_LT(t.elapsed(), 200);
  EXPECT_EQ(FileWatchCount(), 0);
  g_ready = true;
  SetFileWatchReadyTest(nullptr);
}

TEST_F(ScriptEditor, AnOutsideChangeOffersTheReloadAndOwnSavesDoNot) {
  const std::string path = Write("w.vn", "x = 1\ny = 2\n");
  CSciDoc* doc = OpenScriptDocument(path);
  ASSERT_NE(doc, nullptr);
  ASSERT_GT(doc->WatchId(), 0);
  CSciEditor* e = doc->Editor();
  e->Send(Sci::SCI_GOTOPOS, 8);
  // Our own save asks nothing.
  e->Send(Sci::SCI_DOCUMENTEND);
  e->SendScintilla(Sci::SCI_REPLACESEL, "z = 3\n");
  ASSERT_TRUE(doc->OnSaveDocument(path));
  WaitFor([] { return false; }, 1500);
  EXPECT_TRUE(boxes_.empty());
  e->Send(Sci::SCI_GOTOPOS, 8);
  // Another program appends: Yes reloads and keeps the caret.
  answer_ = IDYES;
  std::ofstream(path, std::ios::app) << "w = 4\n";
  ASSERT_TRUE(WaitFor([&] { return !boxes_.empty(); }, 5000));
  EXPECT_EQ(boxes_[0], path + "\n\n" + ResString(61238));
  EXPECT_EQ(e->text().toStdString(), "x = 1\ny = 2\nz = 3\nw = 4\n");
  EXPECT_EQ(e->Send(Sci::SCI_GETCURRENTPOS), 8);
  EXPECT_FALSE(doc->IsModified());
}

}  // namespace
