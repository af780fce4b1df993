// The text editor offscreen: OBJ_EDITOR's ids, opening and saving (kinds,
// encodings, a failing save), the view's plain-text rules, the ruler at 96
// dpi, keyword help, and header and footer printed to PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QScrollBar>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>

#include "dialogs/frame_host.h"
#include "file_limit.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_value.h"
#include "obj/objreg.h"
#include "rich_doc.h"
#include "rich_frame.h"
#include "rich_view.h"
#include "ruler_bar.h"
#include "ruler_marks.h"
#include "fc/fc_resource.h"
#include "zd_doc/track_file.h"
#include "header_footer.h"
#include "util/util_profile.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"

namespace {

constexpr int32_t E6 = int32_t(QL_E_NARGS), E8 = int32_t(QL_E_ARGTYPE), E9 = int32_t(QL_E_ARGFORMAT);

QApplication* App() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "rich_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return app;
}

// One argument: a number, a real vector or a text.
struct Arg {
  std::vector<double> nums;
  std::string text;
  bool isText = false;
  Arg(double x) : nums{x} {}
  Arg(int x) : nums{double(x)} {}
  Arg(std::vector<double> v) : nums(std::move(v)) {}
  Arg(const char* t) : text(t), isText(true) {}
  Arg(std::string t) : text(std::move(t)), isText(true) {}
};

struct Args {
  std::vector<Datum> d;
  explicit Args(const std::vector<Arg>& values) : d(values.size() + 1) {
    size_t k = 1;
    for (const Arg& a : values) {
      if (a.isText) {
        d[k].type = DT_STRING_MATRIX;
        vn_AllocStringMatrix(&d[k].u.m, 1, 1);
        d[k].u.m.str[1] = ql_StrDup(a.text.c_str());
      } else {
        d[k].type = DT_REAL_MATRIX;
        vn_AllocRealMatrix(&d[k].u.m, 1, int(a.nums.size()));
        for (size_t i = 0; i < a.nums.size(); ++i) d[k].u.m.re[i + 1] = a.nums[i];
      }
      ++k;
    }
  }
  Args(const Args&) = delete;
  ~Args() {
    for (size_t k = 1; k < d.size(); ++k) vn_FreeMatrix(&d[k]);
  }
  Datum* ptr() { return d.data(); }
  int n() const { return int(d.size()) - 1; }
};

// A get result as text: "" no value, "n:3", "t:abc", "v:1,2".
struct GetResult {
  std::string value;
  int32_t code = 0;
};

GetResult Get(int h, int id, const std::vector<Arg>& values = {}) {
  Args a(values);
  ObjStatus st{0, a.n()};
  intptr_t r = 0;
  objreg_call(h, OBJ_MSG_GET, id, a.ptr(), &st, &r);
  GetResult out;
  out.code = st.error;
  if (auto* res = reinterpret_cast<Datum*>(r)) {
    if (res[1].type == DT_REAL_SCALAR) {
      out.value = "n:" + std::to_string(int(res[1].u.num));
    } else if (res[1].type == DT_REAL_MATRIX) {
      out.value = "v:";
      for (int i = 1; i <= res[1].u.m.count; ++i) out.value += (i > 1 ? "," : "") + std::to_string(int(res[1].u.m.re[i]));
      vn_FreeMatrix(&res[1]);
    } else if (res[1].type == DT_STRING_MATRIX) {
      out.value = std::string("t:") + (res[1].u.m.str[1] ? res[1].u.m.str[1] : "");
      vn_FreeMatrix(&res[1]);
    }
    x_free(res);
  }
  return out;
}

std::pair<intptr_t, int32_t> Set(int h, int id, const std::vector<Arg>& values = {}) {
  Args a(values);
  ObjStatus st{0, a.n()};
  intptr_t r = 0;
  objreg_call(h, OBJ_MSG_SET, id, a.ptr(), &st, &r);
  return {r, st.error};
}

int Create(const std::vector<Arg>& values = {}) {
  Args a(values);
  ObjStatus st{0, a.n()};
  intptr_t h = 0;
  objreg_call_type(OBJ_EDITOR, OBJ_MSG_CREATE, 0, a.ptr(), &st, &h);
  return int(h);
}

CRichDoc* DocOf(int h) { return static_cast<CRichDoc*>(objreg_lookup(h)); }

// The frame host of these tests: boxes and help recorded; the status
// panes, the format bar, the diagram box and the status window of file
// reads go where a test points them.
struct TestHost : FrameHost {
  std::vector<std::string>* boxes = nullptr;
  std::vector<std::string>* help = nullptr;
  std::function<void(const char*)> pane0;
  std::function<void(CRichView*, int)> setFormatBar;
  std::function<void(CRichView*)> releaseFormatBar;
  std::function<void()> emptyDiagramBox;
  CTrackFrame* track = nullptr;
  QPrinter* printer = nullptr;

  QPrinter* Printer() override { return printer; }
  bool WarningBox(const std::string& text) override {
    if (!boxes) return false;
    boxes->push_back(text);
    return true;
  }
  void ShowKeywordHelp(const std::string& word) override {
    if (help) help->push_back(word);
  }
  void SetStatusTexts(const char* text0, const char*, const char*) override {
    if (pane0 && text0) pane0(text0);
  }
  void SetFormatBarOwner(CRichView* owner, int mode) override {
    if (setFormatBar) setFormatBar(owner, mode);
  }
  void ReleaseFormatBar(CRichView* owner) override {
    if (releaseFormatBar) releaseFormatBar(owner);
  }
  void EmptyDiagramBox() override {
    if (emptyDiagramBox) emptyDiagramBox();
  }
  CTrackFrame* TrackFrame() override { return track; }
};

struct Editor : ::testing::Test {
  QTemporaryDir dir;
  std::vector<std::string> boxes;
  std::vector<std::string> help;
  TestHost host;
  Editor() {
    App();
    RegisterEditorObjectType();
    host.boxes = &boxes;
    host.help = &help;
    SetFrameHost(&host);
    util_set_profile_location((dir.path() + "/test.ini").toUtf8().constData(), nullptr);
  }
  ~Editor() override {
    CRichDocList::Get().CloseAll();
    SetFrameHost(nullptr);
  }
  std::string Path(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
  std::string Write(const char* name, const QByteArray& bytes) const {
    QFile f(QString::fromStdString(Path(name)));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return Path(name);
  }
  static QByteArray Read(const std::string& path) {
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
};

TEST_F(Editor, CreateMakesPlainAndRichDocuments) {
  CRichDocList::Get().m_untitled = 0;
  const int plain = Create();
  ASSERT_GT(plain, 0);
  CRichDoc* p = DocOf(plain);
  EXPECT_EQ(p->m_bRTF, 0);
  EXPECT_EQ(p->GetShownTitle(), "Text1");
  EXPECT_EQ(p->GetView()->Mode(), 1);
  EXPECT_FALSE(p->GetView()->WordWrap());
  EXPECT_EQ(p->GetView()->SelectionFormat().face, "Courier New");
  EXPECT_TRUE(p->GetFrame()->Ruler()->isHidden());
  char name[64];
  objreg_get_name(plain, name, sizeof name);
  EXPECT_STREQ(name, "Text1");
  const int rich = Create({1});
  CRichDoc* r = DocOf(rich);
  EXPECT_EQ(r->m_bRTF, 1);
  EXPECT_EQ(r->GetShownTitle(), "Text2");
  EXPECT_EQ(r->GetView()->SelectionFormat().face, "Times New Roman");
  EXPECT_TRUE(r->GetView()->WordWrap());
  EXPECT_FALSE(r->GetFrame()->Ruler()->isHidden());
  // Shapes that create does not take.
  EXPECT_EQ(Create({1, 2}), 0);
  EXPECT_EQ(Create({std::vector<double>{1, 2}}), 0);
  // destroy closes without asking.
  Set(plain, 1, {"changed"});
  ObjStatus st{0, 0};
  intptr_t res = 1;
  objreg_call(plain, OBJ_MSG_DESTROY, 0, nullptr, &st, &res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(objreg_lookup(plain), nullptr);
}

TEST_F(Editor, GetAndSetIds) {
  const int h = Create();
  // Get 5 of an empty text gives no value; get 12 at the start 1 and 1.
  EXPECT_EQ(Get(h, 5).value, "");
  EXPECT_EQ(Get(h, 12).value, "v:1,1");
  EXPECT_EQ(Set(h, 1, {"first line\r\nsecond\r\nthird"}).first, 1);
  const struct {
    int id;
    std::vector<Arg> args;
    std::string value;
    int32_t code;
  } gets[] = {
      {1, {1}, "t:second", 0},
      {1, {7}, "t:", 0},  // beyond the end: the empty text
      {1, {-1}, "t:", 0},
      {1, {}, "", E6},
      {1, {"x"}, "", E8},
      {1, {std::vector<double>{1, 2}}, "", E9},
      {2, {}, "n:3", 0},
      {3, {}, "n:1", 0},
      {5, {}, "t:first line\r\nsecond\r\nthird", 0},
      {6, {12}, "n:1", 0},  // "first line" is 10 characters and one paragraph end
      {7, {2}, "n:18", 0},
      {7, {9}, "n:-1", 0},
      {8, {12}, "n:6", 0},
      {9, {}, "t:", 0},
      {11, {}, "n:0", 0},
      {200, {1}, "", E6},
      {99, {}, "", 0},
  };
  for (const auto& c : gets) {
    const GetResult r = Get(h, c.id, c.args);
    EXPECT_EQ(r.value, c.value) << "get " << c.id;
    EXPECT_EQ(r.code, c.code) << "get " << c.id;
  }
  // Selection by set 12, read by get 4, get 12 and get 8.
  EXPECT_EQ(Set(h, 12, {11, 14}).first, 1);
  EXPECT_EQ(Get(h, 4).value, "t:sec");
  EXPECT_EQ(Get(h, 12).value, "v:12,15");
  EXPECT_EQ(Get(h, 8).value, "n:3");  // "ond" stays unselected on that line
  EXPECT_EQ(Set(h, 9, {"SEC"}).first, 1);
  EXPECT_EQ(Get(h, 1, {1}).value, "t:SECond");
  EXPECT_EQ(Set(h, 12, {0, 0}).first, 1);
  EXPECT_EQ(Get(h, 12).value, "v:1,1");
  // Tab widths outside 1 to 16 change nothing and give no code.
  for (double w : {0.0, 17.0}) {
    const auto r = Set(h, 13, {w});
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.second, 0);
  }
  EXPECT_EQ(DocOf(h)->GetView()->TabWidth(), 4);
  EXPECT_EQ(Set(h, 13, {8}).first, 1);
  // Colour: at least three elements, each modulo 256.
  EXPECT_EQ(Set(h, 24, {std::vector<double>{1, 2}}).second, E9);
  EXPECT_EQ(Set(h, 24, {"red"}).second, E8);
  Set(h, 12, {0, 5});
  EXPECT_EQ(Set(h, 24, {std::vector<double>{256 + 10, 20, -1}}).first, 1);
  EXPECT_EQ(DocOf(h)->GetView()->textCursor().charFormat().foreground().color(), QColor(10, 20, 255));
  // Read-only, modified flag, undo.
  EXPECT_EQ(Set(h, 26, {1}).first, 1);
  EXPECT_EQ(Get(h, 11).value, "n:1");
  Set(h, 26, {0});
  EXPECT_EQ(Set(h, 10, {0}).first, 1);
  EXPECT_EQ(Get(h, 3).value, "n:0");
  EXPECT_EQ(DocOf(h)->GetShownTitle().find('*'), std::string::npos);
  EXPECT_EQ(Set(h, 10).first, 1);
  EXPECT_NE(DocOf(h)->GetShownTitle().find(" *"), std::string::npos);
  EXPECT_EQ(Set(h, 2).first, 1);  // can undo
  EXPECT_EQ(Set(h, 6).first, 1);
  EXPECT_EQ(Set(h, 2).first, 0);
  // The longest text: typing beyond it beeps and adds nothing.
  Set(h, 1, {"abc"});
  EXPECT_EQ(Set(h, 7, {3}).first, 1);
  const int before = CRichView::s_beeps;
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, "d");
  QApplication::sendEvent(DocOf(h)->GetView(), &typed);
  EXPECT_EQ(Get(h, 5).value, "t:abc");
  EXPECT_EQ(CRichView::s_beeps, before + 1);
  Set(h, 7, {0});
  // Ids without meaning.
  EXPECT_EQ(Set(h, 11).first, 0);
  EXPECT_EQ(Set(h, 20).first, 0);
}

TEST_F(Editor, PathsSavesAndTitles) {
  const int h = Create();
  Set(h, 1, {"caf\xe9"});  // a Windows-1252 text from the script
  const std::string p = Path("note.txt");
  EXPECT_EQ(Set(h, 18, {p}).first, 1);
  EXPECT_EQ(Read(p), QByteArray("caf\xc3\xa9"));  // a new text is saved as UTF-8
  EXPECT_EQ(Get(h, 9).value, "t:" + p);
  CRichDoc* d = DocOf(h);
  EXPECT_EQ(d->GetShownTitle(), p);
  // Typing marks the title; saving clears it.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(d->GetView(), &key);
  EXPECT_EQ(d->GetShownTitle(), p + " *");
  EXPECT_EQ(Set(h, 16).first, 1);
  EXPECT_EQ(d->GetShownTitle(), p);
  // A character 1252 lacks turns the file into UTF-8.
  Set(h, 1, {"x"});
  d->GetView()->textCursor().insertText(QString::fromUtf8("Δ"));
  EXPECT_EQ(Set(h, 16).first, 1);
  EXPECT_EQ(Read(p), QByteArray("x\xce\x94"));
  // An empty path fails with the framework's report.
  EXPECT_EQ(Set(h, 18, {""}).first, 0);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Failed to save document.");
  // Set 19 with nothing: no path, the next default title, modified.
  EXPECT_EQ(Set(h, 19).first, 1);
  EXPECT_EQ(Get(h, 9).value, "t:");
  char name[64];
  objreg_get_name(h, name, sizeof name);
  EXPECT_EQ(std::string(name), d->GetTitle());
  EXPECT_EQ(d->GetShownTitle(), d->GetTitle() + " *");
  // A path of more than 259 characters works.
  std::string deep = dir.path().toStdString() + "/" + std::string(120, 'a');
  mkdir(deep.c_str(), 0700);
  deep += "/" + std::string(150, 'b') + ".txt";
  EXPECT_EQ(Set(h, 18, {deep}).first, 1);
  EXPECT_EQ(Read(deep), QByteArray("x\xce\x94"));
}

TEST_F(Editor, OpeningByKind) {
  // A program file: "Unexpected file format." and no document.
  const std::string exe = Write("prog.txt", QByteArray("MZ\x90\x00\x03", 5));
  const size_t before = CRichDocList::Get().Documents().size();
  EXPECT_EQ(Create({exe}), 0);
  EXPECT_EQ(CRichDocList::Get().Documents().size(), before);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Unexpected file format.");
  // A missing file: the not-found message with the path.
  EXPECT_EQ(Create({Path("gone.txt")}), 0);
  EXPECT_NE(boxes.back().find(Path("gone.txt")), std::string::npos) << boxes.back();
  // Unknown binary content opens as plain text.
  const std::string bin = Write("data.bin", QByteArray("\x01\x02\xff\xfe", 4));
  const int b = Create({bin});
  ASSERT_GT(b, 0);
  EXPECT_EQ(DocOf(b)->m_bRTF, 0);
  // A UTF-8 text reads as UTF-8 and saves as it was.
  const std::string u = Write("u.txt", "gr\xc3\xbc\xc3\x9f");
  const int hu = Create({u});
  EXPECT_EQ(DocOf(hu)->Document()->toPlainText(), QString::fromUtf8("grüß"));
  EXPECT_EQ(Get(hu, 5).value, "t:gr\xfc\xdf");  // scripts get 1252
  EXPECT_EQ(Set(hu, 16, {0}).first, 1);            // not modified: nothing to do
  DocOf(hu)->SetModifiedFlag(true);
  EXPECT_EQ(Set(hu, 16).first, 1);
  EXPECT_EQ(Read(u), QByteArray("gr\xc3\xbc\xc3\x9f"));
  // Creating for a path that is open gives the same handle.
  EXPECT_EQ(Create({u}), hu);
  // A Windows-1252 text stays Windows-1252.
  const std::string w = Write("w.txt", "gr\xfc\xdf");
  const int hw = Create({w});
  EXPECT_EQ(DocOf(hw)->Document()->toPlainText(), QString::fromUtf8("grüß"));
  DocOf(hw)->Document()->setPlainText(QString::fromUtf8("grüß °C"));
  DocOf(hw)->SetModifiedFlag(true);
  EXPECT_EQ(Set(hw, 16).first, 1);
  EXPECT_EQ(Read(w), QByteArray("gr\xfc\xdf \xb0""C"));
}

// Create with a path takes the script's mode (default 0, plain text) over
// the file's kind: a rich text is read as rich text, then shown and saved as
// plain text with its characters; a plain text asked for as rich text is
// saved as RTF. File Open (no script) keeps the file's kind.
TEST_F(Editor, CreateWithAPathTakesTheScriptsMode) {
  const QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs40\\b Big\\par}";
  const struct {
    const char* name;
    QByteArray bytes;
    int mode;  // -1: no mode argument
    int rich;
    const char* face;
    bool ruler;
    const char* savedStart;
  } cases[] = {
      {"a.rtf", rtf, -1, 0, "Courier New", false, "Big"},
      {"b.rtf", rtf, 0, 0, "Courier New", false, "Big"},
      {"c.rtf", rtf, 1, 1, "Arial", true, "{\\rtf1"},
      {"d.txt", "Big\n", -1, 0, "Courier New", false, "Big"},
      {"e.txt", "Big\n", 1, 1, "Courier New", true, "{\\rtf1"},
  };
  for (const auto& c : cases) {
    const std::string p = Write(c.name, c.bytes);
    const int h = c.mode < 0 ? Create({p}) : Create({p, c.mode});
    ASSERT_GT(h, 0) << c.name;
    CRichDoc* d = DocOf(h);
    EXPECT_EQ(d->m_bRTF, c.rich) << c.name;
    EXPECT_EQ(d->GetView()->Mode(), c.rich ? 2 : 1) << c.name;
    EXPECT_EQ(Get(h, 5).value.substr(0, 5), "t:Big") << c.name;
    EXPECT_EQ(d->GetView()->SelectionFormat().face, c.face) << c.name;
    EXPECT_EQ(d->GetFrame()->Ruler()->isHidden(), !c.ruler) << c.name;
    EXPECT_EQ(Get(h, 3).value, "n:0") << c.name;
    d->SetModifiedFlag(true);
    EXPECT_EQ(Set(h, 16).first, 1) << c.name;
    EXPECT_TRUE(Read(p).startsWith(c.savedStart)) << c.name << ": " << Read(p).left(40).toStdString();
  }
  // File Open: the file's kind.
  CRichDoc* opened = CRichDocList::Get().OpenDocumentFile(Write("f.rtf", rtf).c_str(), true);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->m_bRTF, 1);
}

// Reading and saving go through the progress-reporting file: the status
// window sees the percentages of a large text, then the path; a save shows
// the saving text.
TEST_F(Editor, ReadingAndSavingReportProgress) {
  struct Recorder : CTrackFrame {
    std::vector<std::string> texts;
    void SetMessageText(const std::string& text) override { texts.push_back(text); }
  } frame;
  const char* bin = std::getenv("KV_BIN_DIR");
  std::string why;
  auto library = fc::ResourceLibrary::Load(std::string(bin ? bin : ".") + "/liblm_res_e.so", &why);
  ASSERT_TRUE(library) << why;
  fc::AfxSetResourceLibrary(std::move(library));
  std::vector<std::string> pane0;
  host.track = &frame;
  host.pane0 = [&pane0](const char* a) { pane0.push_back(a); };
  std::string big;
  while (big.size() < (size_t(1) << 20)) big += "a line of a long text, and more\n";  // 32 bytes
  const std::string p = Write("big.txt", QByteArray::fromStdString(big));
  const int h = Create({p});
  ASSERT_GT(h, 0);
  EXPECT_EQ(Get(h, 1, {0}).value, "t:a line of a long text, and more");
  // 1 MiB in pieces of 256 KiB, each percentage once, then the idle text.
  EXPECT_EQ(frame.texts, (std::vector<std::string>{"25% complete", "50% complete", "75% complete",
                                                   "100% complete.       Formatting ... please wait", "Ready"}));
  ASSERT_FALSE(pane0.empty());
  EXPECT_EQ(pane0.back(), p);  // the path comes after the idle text
  frame.texts.clear();
  Set(h, 9, {"x"});
  EXPECT_EQ(Set(h, 16).first, 1);
  EXPECT_EQ(frame.texts, (std::vector<std::string>{"Saving File.  Please Wait.",
                                                   "100% complete.       Formatting ... please wait", "Ready"}));
  EXPECT_TRUE(Read(p).startsWith("xa line of a long text"));
  // An unreadable file says so, through the same reader.
  const std::string locked = Write("locked.txt", "secret");
  chmod(locked.c_str(), 0);
  if (access(locked.c_str(), R_OK) != 0) {
    EXPECT_EQ(Create({locked}), 0);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("Unable to read from"), std::string::npos) << boxes.back();
  }
}

// Activating an editor frame hands it the format bar in its mode and
// empties the diagram box; deactivating gives the bar back with mode 0,
// unless another window has taken it meanwhile.
TEST_F(Editor, ActivationClaimsAndReturnsTheFormatBar) {
  QMdiArea area;
  area.resize(800, 600);
  area.show();
  CRichDocList::Get().SetMdiArea(&area);
  CRichView* owner = nullptr;
  int mode = -1, emptied = 0;
  host.setFormatBar = [&](CRichView* v, int m) { owner = v, mode = m; };
  host.releaseFormatBar = [&](CRichView* v) {
    if (owner == v) owner = nullptr, mode = 0;
  };
  host.emptyDiagramBox = [&] { ++emptied; };
  CRichDoc* plain = DocOf(Create());
  CRichDoc* rich = DocOf(Create({1}));
  QApplication::processEvents();
  EXPECT_EQ(owner, rich->GetView());
  EXPECT_EQ(mode, 2);
  emptied = 0;
  area.setActiveSubWindow(plain->GetFrame());
  EXPECT_EQ(owner, plain->GetView());
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(emptied, 2);  // the rich frame's deactivation and the plain one's activation
  // The format bar's focus notices.
  plain->GetView()->SetFormatBarFocus(true);
  area.setActiveSubWindow(nullptr);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(mode, 0);
  EXPECT_FALSE(plain->GetView()->FormatBarFocus());
  // A view closed while another owns the bar leaves it alone.
  area.setActiveSubWindow(rich->GetFrame());
  CRichDocList::Get().CloseDocument(plain);
  EXPECT_EQ(owner, rich->GetView());
  CRichDocList::Get().CloseAll();
  CRichDocList::Get().SetMdiArea(nullptr);
}

// A save past the file-size limit keeps the old file and says why.
TEST_F(Editor, FailingSaveKeepsTheOldFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string p = Write("keep.txt", "old contents");
  EXPECT_EXIT(
      {
        App();
        RegisterEditorObjectType();
        std::vector<std::string> shown;
        TestHost boxHost;
        boxHost.boxes = &shown;
        SetFrameHost(&boxHost);
        const int h = Create({p});
        Set(h, 1, {std::string(100000, 'n')});
        kv_limit_file_size(4096);
        const bool failed = Set(h, 16).first == 0 && !shown.empty() && shown.back().find("larger than this system allows") != std::string::npos;
        kv_child_exit(failed);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Read(p), QByteArray("old contents"));
}

TEST_F(Editor, PlainTextRules) {
  const int h = Create();
  CRichView* v = DocOf(h)->GetView();
  Set(h, 1, {"one two"});
  // Ctrl+B beeps and changes nothing.
  const int beeps = CRichView::s_beeps;
  Set(h, 12, {0, 3});
  QKeyEvent bold(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier);
  QApplication::sendEvent(v, &bold);
  EXPECT_EQ(CRichView::s_beeps, beeps + 1);
  EXPECT_FALSE(v->SelectionFormat().bold);
  EXPECT_FALSE(v->CommandEnabled(32925));
  EXPECT_TRUE(v->CommandEnabled(1005));
  // A face from the format bar changes the whole text.
  RichCharFormat f;
  f.face = "DejaVu Sans Mono";
  f.twips = 240;
  v->SetFormatFromBar(f);
  QTextCursor end(v->document());
  end.setPosition(6);
  EXPECT_EQ(end.charFormat().fontFamilies().toStringList().value(0), "DejaVu Sans Mono");
  EXPECT_EQ(end.charFormat().fontPointSize(), 12);
  // Set Tab Stops with 8: 32 stops 20 mm apart everywhere, selection kept;
  // in plain text no edit of the text (nothing to undo, not modified).
  Set(h, 12, {1, 4});
  const int undoBefore = v->document()->availableUndoSteps();
  const bool modifiedBefore = v->document()->isModified();
  v->SetTabWidth(8);
  EXPECT_EQ(v->document()->availableUndoSteps(), undoBefore);
  EXPECT_EQ(v->document()->isModified(), modifiedBefore);
  const QTextBlockFormat first = v->document()->begin().blockFormat();
  const QList<QTextOption::Tab> tabs =
      first.hasProperty(QTextFormat::TabPositions) ? first.tabPositions() : v->document()->defaultTextOption().tabs();
  ASSERT_EQ(tabs.size(), 32);
  EXPECT_EQ(qRound(tabs[0].position * 15), 1134);
  EXPECT_EQ(qRound(tabs[31].position * 15), 32 * 1134);
  EXPECT_EQ(Get(h, 12).value, "v:2,5");
  // Page setup: 25, 25, 25 and 20 mm; 12.34 mm is stored as 12.3 mm.
  EXPECT_EQ(CRichView::MarginHmm(v->m_page.left), 2500);
  EXPECT_EQ(CRichView::MarginHmm(v->m_page.bottom), 2000);
  EXPECT_EQ(CRichView::MarginHmm(CRichView::MarginTwipsFromMm(12.34)), 1230);
  EXPECT_EQ(CRichView::MarginHmm(CRichView::MarginTwipsFromMm(12.35)), 1240);
}

TEST_F(Editor, LinesCountParagraphsWithoutWrap) {
  const int h = Create();
  Set(h, 1, {std::string(500, 'w') + "\r\nb"});
  CRichView* v = DocOf(h)->GetView();
  EXPECT_EQ(v->LineCount(), 2);
  v->SetWordWrap(true);
  EXPECT_GT(v->LineCount(), 2);  // the long paragraph wraps to the page
  EXPECT_EQ(v->LineFromChar(501), v->LineCount() - 1);
}

TEST_F(Editor, KeywordAtCaret) {
  const int h = Create();
  Set(h, 1, {"call ab_cd12 now"});
  CRichDoc* d = DocOf(h);
  const struct {
    int at;
    const char* word;
  } cases[] = {{6, "ab_cd"}, {5, "ab_cd"}, {4, ""}, {12, ""}, {0, "call"}};
  for (const auto& c : cases) {
    Set(h, 12, {double(c.at), double(c.at)});
    EXPECT_EQ(d->KeywordAtCaret(), c.word) << c.at;
  }
  Set(h, 12, {0, 7});
  EXPECT_EQ(d->KeywordAtCaret(), "callab");  // spaces go
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(d->GetView(), &f1);
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0], "callab");
}

// The ruler at 96 pixels per inch, text offset 20.
struct Ruler : Editor {
  CRulerBar ruler;
  Ruler() {
    // The application's first unit, as the desktop installs its table.
    static const CRulerUnit kInch[1] = {{1440, 180, 720, 1440, 90, 7850, 0}};
    CRulerBar::SetUnitTable(kInch);
    ruler.m_dpi = 96;
    ruler.m_textOffset = 20;
    ruler.m_paperWidth = 12240;
    ruler.m_left = 1440;
    ruler.m_right = 1440;
    ruler.m_rightIndent.SetPosition(ruler.PrintableWidth());
  }
  QPoint At(double inches, int y = 12) const { return QPoint(20 + int(inches * 96), y); }
};

TEST_F(Ruler, TabsComeAndGo) {
  ruler.ButtonDown(At(1.5));
  ruler.ButtonUp(At(1.5));
  EXPECT_EQ(ruler.MakePara().tabs, std::vector<int>{2160});
  // Dragged below the ruler and released, it goes.
  ruler.ButtonDown(At(1.5, 12));
  ruler.MouseMove(At(1.5, 60));
  ruler.ButtonUp(At(1.5, 60));
  EXPECT_TRUE(ruler.MakePara().tabs.empty());
  // Two tabs at the same place give one stop; snapping rounds halves up.
  ruler.ButtonDown(At(1.0));
  ruler.ButtonUp(At(1.0));
  ruler.ButtonDown(At(2.0));
  ruler.ButtonUp(At(2.0));
  ruler.ButtonDown(At(2.0));
  ruler.MouseMove(At(1.0));
  ruler.ButtonUp(At(1.0));
  EXPECT_EQ(ruler.MakePara().tabs, std::vector<int>{1440});
  // 45 twips (3 pixels) snaps up to 90; 30 twips (2 pixels) down to 0... kept by a tab at 1440.
  ruler.ButtonDown(QPoint(20 + 3, 12));
  ruler.ButtonUp(QPoint(20 + 3, 12));
  EXPECT_EQ(ruler.MakePara().tabs, (std::vector<int>{90, 1440}));
}

TEST_F(Ruler, FullRulerAddsNothing) {
  for (int i = 0; i < 32; ++i) ruler.m_tabs[i].SetPosition(90 * (i + 1));
  ruler.ButtonDown(At(5.0));
  EXPECT_FALSE(ruler.Dragging());
  EXPECT_EQ(ruler.MakePara().tabs.size(), 32u);
}

TEST_F(Ruler, IndentMarkers) {
  // The box of the left indent moves the first-line marker with it.
  ruler.m_leftIndent.SetPosition(720);
  ruler.m_firstLine.SetPosition(720);
  const QPoint box(20 + 48, 4 + 9 + 8 + 2);  // 720 twips are 48 pixels
  ruler.ButtonDown(box);
  ruler.MouseMove(QPoint(20 + 96, box.y()));
  ruler.ButtonUp(QPoint(20 + 96, box.y()));
  EXPECT_EQ(ruler.m_leftIndent.Position(), 1440);
  EXPECT_EQ(ruler.m_firstLine.Position(), 1440);
  // The pointer moves only the left indent: a hanging indent.
  const QPoint pointer(20 + 96, 4 + 9 + 3);
  ruler.ButtonDown(pointer);
  ruler.ButtonUp(QPoint(20 + 120, pointer.y()));
  EXPECT_EQ(ruler.m_leftIndent.Position(), 1800);
  EXPECT_EQ(ruler.m_firstLine.Position(), 1440);
  const CRulerBar::Para para = ruler.MakePara();
  EXPECT_EQ(para.left, 1800);
  EXPECT_EQ(para.firstLine, -360);
  // The first-line marker stops at the right indent.
  ruler.m_rightIndent.SetPosition(4320);
  ruler.ButtonDown(QPoint(20 + 96, 4 + 2));
  ruler.ButtonUp(At(7.0));
  EXPECT_EQ(ruler.m_firstLine.Position(), 4320);
}

// While a marker is dragged a dotted line runs down the view at its place,
// measured from where the text starts; none for position 0 or after the
// release.
TEST_F(Editor, RulerDragLine) {
  CRichDoc* d = DocOf(Create({1}));
  CRichView* v = d->GetView();
  CRulerBar* ruler = d->GetFrame()->Ruler();
  d->GetFrame()->resize(900, 500);
  QApplication::processEvents();
  ruler->Update(v);
  ruler->m_dpi = 96;
  const int textX = int(v->document()->documentMargin()) - v->horizontalScrollBar()->value();
  const auto rulerX = [&](double inches) { return ruler->m_textOffset - ruler->m_scroll + int(inches * 96); };
  EXPECT_EQ(ruler->DragLineX(), -1);
  const struct {
    const char* what;
    int x;      // ruler pixel
    int y;      // 12 on the ruler, 60 below it
    int lineX;  // -1: no line
  } steps[] = {
      {"press on an empty place: a new tab at 1.5 inches", rulerX(1.5), 12, textX + 144},
      {"dragged to 2 inches", rulerX(2.0), 12, textX + 192},
      {"below the ruler the tab is gone", rulerX(2.0), 60, -1},
      {"back on the ruler", rulerX(3.0), 12, textX + 288},
  };
  bool first = true;
  for (const auto& s : steps) {
    if (first) ruler->ButtonDown(QPoint(s.x, s.y));
    else ruler->MouseMove(QPoint(s.x, s.y));
    first = false;
    EXPECT_EQ(ruler->DragLineX(), s.lineX) << s.what;
  }
  ruler->ButtonUp(QPoint(rulerX(3.0), 12));
  EXPECT_EQ(ruler->DragLineX(), -1);
  const QList<QTextOption::Tab> tabs = v->textCursor().blockFormat().tabPositions();
  ASSERT_EQ(tabs.size(), 1);
  EXPECT_EQ(qRound(tabs[0].position * 15), 4320);
}

// The marker pictures: bitmaps 171 to 178 of the language library are ours,
// and each marker shows its shape with the ruler through its mask.
TEST_F(Editor, RulerMarkerPictures) {
  const char* bin = std::getenv("KV_BIN_DIR");
  std::string why;
  auto library = fc::ResourceLibrary::Load(std::string(bin ? bin : ".") + "/liblm_res_e.so", &why);
  ASSERT_TRUE(library) << why;
  for (int id = 171; id <= 178; ++id) {
    size_t size = 0;
    const unsigned char* data = library->block().find(kvres::BITMAP, uint32_t(id), nullptr, &size);
    ASSERT_TRUE(data) << id;
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(data, uint(size))) << id;
    EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB32), rulermarks::MarkImage(id)) << id;
  }
  const struct {
    int id;
    QSize size;
    std::vector<QPoint> shown, clear;
  } cases[] = {
      {171, {9, 6}, {{0, 0}, {8, 5}, {4, 3}}, {}},
      {173, {9, 8}, {{0, 0}, {8, 3}, {4, 7}}, {{0, 7}, {8, 7}, {3, 7}}},  // points down
      {175, {6, 6}, {{0, 0}, {1, 3}, {5, 5}}, {{5, 0}, {3, 2}}},          // an "L"
      {177, {9, 8}, {{4, 0}, {0, 7}, {8, 4}}, {{0, 0}, {8, 0}, {3, 0}}},  // points up
  };
  QPalette palette;
  palette.setColor(QPalette::Button, QColor(10, 200, 30));
  for (const auto& c : cases) {
    const QImage img = CRulerBar::MarkerPixmap(c.id, palette).toImage();
    EXPECT_EQ(img.size(), c.size) << c.id;
    for (QPoint p : c.shown) EXPECT_EQ(qAlpha(img.pixel(p)), 255) << c.id << " " << p.x() << "," << p.y();
    for (QPoint p : c.clear) EXPECT_EQ(qAlpha(img.pixel(p)), 0) << c.id << " " << p.x() << "," << p.y();
  }
  // The face takes the palette's button colour.
  EXPECT_EQ(QColor(CRulerBar::MarkerPixmap(171, palette).toImage().pixel(4, 3)), QColor(10, 200, 30));
}

TEST(HeaderFooter, Strings) {
  const std::time_t t = 1765790000;  // a fixed day
  char day[32];
  struct tm parts {};
  localtime_r(&t, &parts);
  std::strftime(day, sizeof day, "%d.%m.%Y", &parts);
  const struct {
    const char* text;
    int page;
    const char* name;
    std::string expected;
  } cases[] = {
      {"File: &f", 3, "/notes/a.txt", "File: /notes/a.txt"},
      {"Page: &p", 3, "/notes/a.txt", "Page: 3"},
      {"&p of &p", 2, "", "2 of &p"},
      {"%d.%m.%Y", 1, "", day},
      {"&f", 1, "/tmp/100%d/x.txt", "/tmp/100%d/x.txt"},  // a "%" in a path prints as itself
      {"%q 100%% &f", 1, "n", "%q 100% n"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildHeaderFooter(c.text, c.page, c.name, t), c.expected) << c.text;
  EXPECT_EQ(ExpandTimeConversions(std::string(5000, 'x'), t).size(), 1024u);
  // The file's time, now for a path without "." or a file that has gone.
  EXPECT_EQ(ChooseHeaderFooterTime(1, "/etc/hostname", 5), 5);
  EXPECT_EQ(ChooseHeaderFooterTime(0, "/no/dot", 5), 5);
  EXPECT_EQ(ChooseHeaderFooterTime(0, "/no/such.file", 5), 5);
  struct stat st {};
  ASSERT_EQ(stat("/etc/passwd", &st), 0);
  EXPECT_EQ(ChooseHeaderFooterTime(0, "/etc/passwd.", 5), 5);
}

TEST_F(Editor, SettingsSaveOnlyWhatChanged) {
  CHeaderFooterSettings s;
  s.Load();
  EXPECT_EQ(s.m_header, "File: &f");
  EXPECT_EQ(s.m_footer, "Page: &p");
  s.m_footer = "p. &p";
  s.Save();
  const QByteArray ini = Read(Path("test.ini"));
  EXPECT_TRUE(ini.contains("Footer=p. &p")) << ini.toStdString();
  EXPECT_FALSE(ini.contains("Header")) << ini.toStdString();
}

// Printed to PDF and read back with pdftotext: header and footer on every
// page of a plain text, none on a rich text.
TEST_F(Editor, HeaderAndFooterInPrint) {
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
  CHeaderFooterSettings::Global() = CHeaderFooterSettings{};
  std::string text;
  for (int i = 1; i <= 150; ++i) text += "line " + std::to_string(i) + "\r\n";
  const std::string p = Write("100%d.txt", QByteArray::fromStdString(text));
  const int h = Create({p});
  CRichView* v = DocOf(h)->GetView();
  const QString pdf = dir.path() + "/out.pdf";
  int pages = 0;
  {
    QPdfWriter writer(pdf);
    writer.setResolution(300);
    pages = v->PrintTo(&writer, false);
  }
  EXPECT_GE(pages, 2);
  QProcess run;
  run.start(pdftotext, {"-layout", pdf, "-"});
  ASSERT_TRUE(run.waitForFinished(60000));
  const QString out = QString::fromUtf8(run.readAllStandardOutput());
  EXPECT_TRUE(out.contains(QString::fromStdString("File: " + p))) << out.left(400).toStdString();
  EXPECT_TRUE(out.contains("Page: 1")) << out.toStdString();
  EXPECT_TRUE(out.contains(QString("Page: %1").arg(pages))) << out.toStdString();
  EXPECT_TRUE(out.contains("line 150"));
  // A rich text prints without them.
  const int r = Create({1});
  Set(r, 1, {"rich body"});
  {
    QPdfWriter writer(pdf);
    DocOf(r)->GetView()->PrintTo(&writer, true);
  }
  QProcess again;
  again.start(pdftotext, {"-layout", pdf, "-"});
  ASSERT_TRUE(again.waitForFinished(60000));
  const QString rich = QString::fromUtf8(again.readAllStandardOutput());
  EXPECT_TRUE(rich.contains("rich body"));
  EXPECT_FALSE(rich.contains("Page:"));
}

// A script's print (set 21) whose job cannot start answers 0 and logs why,
// without a box the script would wait on; one that prints answers 1.
std::vector<std::string>* g_logged = nullptr;
TEST_F(Editor, ScriptPrintThatCannotStartAnswers0) {
  std::vector<std::string> logged;
  g_logged = &logged;
  x_log_handler before = x_log_set_handler([](int, const char* source, const char* text) {
    if (g_logged) g_logged->push_back(std::string(source ? source : "") + "|" + (text ? text : ""));
  });
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  host.printer = &printer;
  const int h = Create({1});
  Set(h, 1, {"printed body"});
  printer.setOutputFileName(dir.path() + "/missing/out.pdf");
  EXPECT_EQ(Set(h, 21).first, 0);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("was not printed: cannot write " + Path("missing/out.pdf") + ": " + Path("missing") +
                           ": No such file or directory"),
            std::string::npos)
      << logged[0];
  EXPECT_TRUE(boxes.empty());
  printer.setOutputFileName(dir.path() + "/out.pdf");
  EXPECT_EQ(Set(h, 21).first, 1);
  EXPECT_GT(QFileInfo(dir.path() + "/out.pdf").size(), 0);
  EXPECT_EQ(logged.size(), 1u);
  x_log_set_handler(before);
  g_logged = nullptr;
  host.printer = nullptr;
}

}  // namespace

// Enter after a paragraph of its own face starts the next one in that face,
// size and colour; the saved font table names only faces that were used.
TEST_F(Editor, NewParagraphContinuesTheFormatBeforeIt) {
  const QByteArray rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}{\\colortbl;\\red0\\green0\\blue255;}"
      "\\pard\\f1\\fs20\\cf1 Blue one\\par}";
  const std::string p = Write("blue.rtf", rtf);
  const int h = Create({p, 1});
  ASSERT_GT(h, 0);
  CRichView* v = DocOf(h)->GetView();
  QTextCursor c(v->document());
  c.setPosition(8);  // after "Blue one"
  v->setTextCursor(c);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(v, &enter);
  QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(v, &x);
  ASSERT_EQ(v->document()->blockCount() >= 2, true);
  const RichCharFormat f = v->SelectionFormat();
  EXPECT_EQ(f.face, "Arial");
  EXPECT_EQ(f.twips, 200);
  QTextCursor typed(v->document()->findBlockByNumber(1));
  typed.movePosition(QTextCursor::NextCharacter);
  EXPECT_EQ(typed.charFormat().foreground().color(), QColor(0, 0, 255));
  // At the end of the text, after the last paragraph mark, too.
  v->moveCursor(QTextCursor::End);
  QKeyEvent enter2(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(v, &enter2);
  QKeyEvent x2(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(v, &x2);
  EXPECT_EQ(v->document()->blockCount(), 4);  // "Blue one", "x", the empty one, "x"
  EXPECT_EQ(v->SelectionFormat().face, "Arial");
  EXPECT_EQ(v->SelectionFormat().twips, 200);
  const std::string out = Path("saved.rtf");
  ASSERT_EQ(Set(h, 18, {out}).first, 1);
  const QByteArray saved = Read(out);
  EXPECT_FALSE(saved.contains("Sans Serif")) << saved.toStdString();
  EXPECT_TRUE(saved.contains("Arial")) << saved.toStdString();
  // The same typed in a new document, formatted from the format bar.
  const int n = Create({1});
  CRichView* w = DocOf(n)->GetView();
  for (const char* k : {"B", "l", "u", "e"}) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, k);
    QApplication::sendEvent(w, &key);
  }
  w->selectAll();
  RichCharFormat arial;
  arial.face = "Arial";
  arial.twips = 200;
  w->SetFormatFromBar(arial);
  w->SetSelectionColor(0xFF0000);
  w->moveCursor(QTextCursor::End);
  QApplication::sendEvent(w, &enter);
  EXPECT_EQ(w->SelectionFormat().face, "Arial");
  EXPECT_EQ(w->SelectionFormat().twips, 200);
  QApplication::sendEvent(w, &x);
  EXPECT_EQ(w->SelectionFormat().face, "Arial");
  const std::string out2 = Path("typed.rtf");
  ASSERT_EQ(Set(n, 18, {out2}).first, 1);
  EXPECT_FALSE(Read(out2).contains("Sans Serif")) << Read(out2).toStdString();
}
