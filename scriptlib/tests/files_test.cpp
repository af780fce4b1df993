// Path texts, file attributes and times, folders, listings and the file
// dialogs (offscreen, driven by a timer).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <fstream>
#include <functional>
#include <map>

#include "file_dialog_choice.h"
#include "lib_functions.h"
#include "lib_paths.h"
#include "lm_lib/lm_windows.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "lmlib_harness.h"
#include "lib_text.h"
#include "xlib/x_text.h"

namespace {

using lmtest::Args;
using lmtest::call;

double at_num(const lmtest::Result& r, int row, int col) { return r.v().u.m.re[row + (col - 1) * r.v().u.m.rows]; }

TEST(Paths, Abbreviate) {
  struct Case {
    const char* path;
    int max;
    bool keep;
    const char* want;
  } cases[] = {
      {"C:\\Program Files\\Data\\Projects\\report.txt", 35, true, "C:\\Program Files\\...\\report.txt"},
      {"C:\\Program Files\\Data\\Projects\\report.txt", 30, true, "report.txt"},
      {"C:\\Program Files\\Data\\Projects\\report.txt", 8, true, "report.txt"},
      {"C:\\Program Files\\Data\\Projects\\report.txt", 8, false, ""},
      {"c:/work/a/b/c/d.txt", 17, true, "c:/work/.../d.txt"},
      {"\\\\server\\share\\dir1\\dir2\\file.dat", 28, true, "\\\\server\\share\\...\\file.dat"},
      {"/home/user/data/run.csv", 100, true, "/home/user/data/run.csv"},
      // Linux paths have no volume: the first folder and "/" are kept
      {"/home/aaaaaaaa/bbbbbbbbbbbbb/Datei.txt", 25, true, "/home/.../Datei.txt"},
      {"/home/aaaaaaaa/bbbbbbbbbbbbb/Datei.txt", 33, true, "/home/.../bbbbbbbbbbbbb/Datei.txt"},
      {"/home/aaaaaaaa/bbbbbbbbbbbbb/Datei.txt", 18, true, "Datei.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(lmlib::abbreviate_path(c.path, c.max, c.keep), c.want) << c.path << " " << c.max;
  Args a;
  a.strs(2, 1, {"c:/work/a/b/c/d.txt", nullptr}).num(17);
  auto r = call(AbbreviatePathName_, a);
  ASSERT_EQ(r.v().u.m.rows, 2);
  EXPECT_EQ(r.str(1), "c:/work/.../d.txt");
  EXPECT_EQ(r.str(2), std::nullopt);  // null stays null
}

TEST(Paths, SplitAndMake) {
  Args a;
  a.strs(2, 1, {"C:\\dir\\sub/file.tar.gz", "name"});
  auto r = call(SplitPath_, a);
  ASSERT_EQ(r.v().u.m.rows, 2);
  ASSERT_EQ(r.v().u.m.cols, 4);
  const char* want[] = {"C:", "", "\\dir\\sub/", "", "file.tar", "name", ".gz", ""};
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(r.str(k), want[k - 1]) << k;
  Args m;
  m.strs(1, 4, {"C", "dir", "file", "txt"});
  EXPECT_EQ(call(MakePath_, m).str(), "C:dir/file.txt");
  Args m2;
  m2.strs(4, 1, {nullptr, "/data/", "run", ".csv"});
  EXPECT_EQ(call(MakePath_, m2).str(), "/data/run.csv");
  Args bad;
  bad.strs(1, 3, {"a", "b", "c"});
  EXPECT_EQ(call(MakePath_, bad).code(), 0xE0000009u);
  EXPECT_EQ(lmlib::ole_date(1899, 12, 30, 0, 0, 0), 0);
  EXPECT_EQ(lmlib::ole_date(1900, 3, 1, 12, 0, 0), 61.5);
  EXPECT_EQ(lmlib::ole_date(1899, 12, 29, 6, 0, 0), -1.25);  // the fraction is subtracted
  EXPECT_EQ(lmlib::ole_date(2023, 2, 29, 0, 0, 0), 0);      // no such day
  EXPECT_EQ(lmlib::ole_date(2024, 2, 29, 0, 0, 0), 45351);
}

class Files : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lmlib_files_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { (void)system(("chmod -R u+w " + dir_ + "; rm -rf " + dir_).c_str()); }
  std::string Make(const std::string& name, const std::string& text) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string dir_;
};

TEST_F(Files, AttributesTextAndTimes) {
  std::string t = Make("a.txt", "hello\n"), b = Make("b.bin", std::string("x\0y", 3)), e = Make("e.txt", "");
  std::string hidden = Make(".hidden", "x");
  Args a;
  a.strs(1, 5, {t.c_str(), dir_.c_str(), (dir_ + "/missing").c_str(), nullptr, hidden.c_str()});
  auto r = call(GetFileAttributes_, a);
  EXPECT_EQ(int(r.num(1)) & 32, 32);
  EXPECT_EQ(int(r.num(2)) & 16, 16);
  EXPECT_EQ(r.num(3), -1);
  EXPECT_EQ(r.num(4), -1);
  EXPECT_EQ(int(r.num(5)) & 2, 2);
  Args ro;
  ro.text(t.c_str()).num(1);
  EXPECT_EQ(call(SetFileAttributes_, ro).num(), 1);
  struct stat st;
  ASSERT_EQ(stat(t.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  Args rw;
  rw.text(t.c_str()).num(0);
  EXPECT_EQ(call(SetFileAttributes_, rw).num(), 1);
  Args nul;
  nul.strs(1, 1, {nullptr}).num(0);
  EXPECT_EQ(call(SetFileAttributes_, nul).num(), 0);
  for (auto [path, want] : {std::pair{t, 1.0}, {b, 0.0}, {e, 0.0}, {dir_ + "/missing", 0.0}}) {
    Args f;
    f.text(path.c_str());
    EXPECT_EQ(call(IsFileText_, f).num(), want) << path;
  }
  Args times;
  times.strs(2, 1, {t.c_str(), (dir_ + "/missing").c_str()});
  auto ft = call(GetFileTime_, times);
  ASSERT_EQ(ft.v().u.m.rows, 2);
  ASSERT_EQ(ft.v().u.m.cols, 3);
  EXPECT_GT(at_num(ft, 1, 3), 40000);  // a date of this century
  EXPECT_EQ(at_num(ft, 2, 3), 0);
  // The newer file compares later; unreadable files give -1 / 1.
  struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, b.c_str(), old_times, 0);
  Args cmp;
  cmp.strs(1, 3, {t.c_str(), b.c_str(), (dir_ + "/missing").c_str()}).strs(1, 3, {b.c_str(), t.c_str(), t.c_str()});
  auto c = call(CompareFileTime_, cmp);
  EXPECT_EQ(c.num(1), 1);
  EXPECT_EQ(c.num(2), -1);
  EXPECT_EQ(c.num(3), -1);
}

TEST_F(Files, FoldersAndListings) {
  Make("one.csv", "1");
  Make("two.csv", "22");
  Make("other.txt", "x");
  mkdir((dir_ + "/sub.csv").c_str(), 0755);
  Args p;
  p.text((dir_ + "/*.csv").c_str());
  auto r = call(FindFiles_, p);
  ASSERT_EQ(r.v().u.m.rows, 3);
  ASSERT_EQ(r.v().u.m.cols, 3);
  std::map<std::string, std::pair<std::string, std::string>> got;
  for (int i = 1; i <= 3; ++i) got[*r.str(i)] = {*r.str(3 + i), *r.str(6 + i)};
  EXPECT_EQ(got["two.csv"].first, " 2");  // sizes begin with a blank
  EXPECT_EQ(got["one.csv"].second, " 32");
  EXPECT_EQ(got["sub.csv"].second, " 16");
  Args dirs;
  dirs.text((dir_ + "/*.csv").c_str()).num(16);
  EXPECT_EQ(call(FindFiles_, dirs).v().u.m.rows, 1);
  Args none;
  none.text((dir_ + "/*.xyz").c_str());
  auto n = call(FindFiles_, none);
  EXPECT_EQ(n.v().u.m.count, 1);
  EXPECT_EQ(n.str(), "");  // the empty text, not an empty matrix
  Args zero;
  auto tp = call(GetTempPath_, zero);
  EXPECT_EQ(tp.str()->back(), '/');
  auto tf = call(GetTempFileName_, zero);
  ASSERT_TRUE(tf.str().has_value());
  EXPECT_NE(tf.str()->find("/~KV"), std::string::npos);
  EXPECT_EQ(access(tf.str()->c_str(), F_OK), 0);  // the file is made, empty
  unlink(tf.str()->c_str());
  auto wd = call(GetWindowsDirectory_, zero);
  EXPECT_EQ(wd.str()->back(), '/');
}

// Every name FindFiles lists opens the file it names. "WertΩ.txt" cannot be
// held in a script's text (it would read as "Wert?.txt", the other file),
// nor can a Latin-1 name from old media (no UTF-8): both are left out and
// said once; "Wert_ä.txt" is listed in Windows-1252 and opens.
std::vector<std::string> g_said;
void collect_said(int kind, const char* text) {
  if (kind == X_REPORT_WARNING || kind == X_REPORT_ERROR) g_said.emplace_back(text);  // one warning, no error
}

TEST_F(Files, ListedNamesOpenTheFilesTheyName) {
  Make("Wert\xCE\xA9.txt", "3;4");
  Make("Wert?.txt", "7;8");
  Make("lat\xE4n.txt", "5;6");
  Make("Wert_\xC3\xA4.txt", "1;2");
  Make("sub\x1A.txt", "9;9");
  g_said.clear();
  x_set_report_handler(collect_said);
  Args a;
  a.text((dir_ + "/*.txt").c_str());
  auto r = call(FindFiles_, a);
  x_set_report_handler(nullptr);
  std::map<std::string, std::string> opened;
  for (int k = 1; k <= r.v().u.m.rows; ++k) {
    std::string name = *r.str(k);
    std::ifstream in(lmlib::script_text_to_utf8((dir_ + "/" + name).c_str()));
    std::string text;
    std::getline(in, text);
    opened[name] = text;
  }
  EXPECT_EQ(opened, (std::map<std::string, std::string>{{"Wert?.txt", "7;8"}, {"Wert_\xE4.txt", "1;2"}}));
  ASSERT_EQ(g_said.size(), 1u);
  EXPECT_NE(g_said[0].find("Wert\xCE\xA9.txt"), std::string::npos) << g_said[0];
  // a name that is no UTF-8 is shown with its bytes written out, so the message stays UTF-8
  EXPECT_NE(g_said[0].find("lat\\xE4n.txt"), std::string::npos) << g_said[0];
  // and a control byte in a UTF-8 name (the byte that stands for a lost
  // character) is written out too, never put raw into the message
  EXPECT_NE(g_said[0].find("sub\\x1A.txt"), std::string::npos) << g_said[0];
  EXPECT_EQ(g_said[0].find('\x1A'), std::string::npos) << g_said[0];
}

TEST_F(Files, DialogsOffscreen) {
  ASSERT_TRUE(lmlib::ensure_gui());
  std::string a = Make("a.csv", "1"), b = Make("b.csv", "2");
  auto drive = [](std::function<void(QFileDialog*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
      auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dlg || !dlg->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      act(dlg);
    });
    timer->start();
  };
  drive([&](QFileDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Pick");
    EXPECT_EQ(d->nameFilters(), (QStringList{"CSV (*.csv)", "All (*)"}));
    EXPECT_EQ(d->selectedNameFilter(), "All (*)");  // index 5 of 2 pairs: the last
    AcceptInFileDialog(d, "b.csv");
  });
  Args open;
  open.text((dir_ + "/").c_str()).text("CSV|*.csv|All|*.*|").num(5).num(0).text("Pick");
  CallInfo ci{0, 5, 2, nullptr};
  Datum* r = GetOpenFileName_(open.data(), &ci);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r[1].u.m.str[1], b.c_str());
  EXPECT_EQ(r[2].u.m.re[1], 2);
  vn_FreeMatrix(&r[1]);
  vn_FreeMatrix(&r[2]);
  x_free(r);

  drive([&](QFileDialog* d) {
    // Patterns in the description are not shown twice; "*.*" is every name.
    EXPECT_EQ(d->nameFilters(), (QStringList{"CSV files (*.csv)", "All Files (*)"}));
    QMetaObject::invokeMethod(d, "reject");
  });
  Args shown;
  shown.text(dir_.c_str()).text("CSV files (*.csv)|*.csv|All Files (*.*)|*.*|").num(-3);
  CallInfo two{0, 3, 2, nullptr};
  Datum* s2 = GetOpenFileName_(shown.data(), &two);
  ASSERT_NE(s2, nullptr);
  EXPECT_STREQ(s2[1].u.m.str[1], "");  // cancelled
  EXPECT_EQ(s2[2].u.m.re[1], 1);      // the index kept within 1 and the pair count
  vn_FreeMatrix(&s2[1]);
  vn_FreeMatrix(&s2[2]);
  x_free(s2);

  drive([&](QFileDialog* d) { d->reject(); });
  Args multi;
  multi.text(dir_.c_str()).text("").num(1).num(1);
  EXPECT_EQ(call(GetOpenFileName_, multi).str(), "");  // cancelled

  drive([&](QFileDialog* d) {
    AcceptInFileDialog(d, "\"a.csv\" \"b.csv\"");
  });
  auto m = call(GetOpenFileName_, multi);
  ASSERT_EQ(m.v().u.m.rows, 2);
  EXPECT_EQ(m.str(1), a);
  EXPECT_EQ(m.str(2), b);

  drive([&](QFileDialog* d) {
    EXPECT_EQ(d->windowTitle(), "File Save As");
    AcceptInFileDialog(d, "new.csv");
  });
  Args save;
  save.text((dir_ + "\\old.csv").c_str());
  EXPECT_EQ(call(GetSaveFileName_, save).str(), dir_ + "/new.csv");

  // An import with a progress window: its text ends at the copy step.
  QWidget progress;
  Args imp;
  imp.text(a.c_str()).text(" ").text(".").text("\n").num(lmlib::window_number(&progress));
  EXPECT_EQ(call(FileToField_, imp).num(), 1);
  EXPECT_EQ(progress.windowTitle(), "100% complete - copy data");

  // Without a path the dialog opens in the current folder, whose name the
  // system gives in UTF-8 already; a script's own folder text is
  // Windows-1252. Both open that folder, with no name proposed, except the
  // save dialog without arguments: it proposes the current folder's name
  // in its parent.
  const std::string umlaut = dir_ + "/Ordner_\xC3\xA4";
  ASSERT_EQ(mkdir(umlaut.c_str(), 0700), 0);
  char* was = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(umlaut.c_str()), 0);
  for (bool given : {false, true}) {
    for (auto fn : {GetOpenFileName_, GetSaveFileName_}) {
      QString folder, name = "unread";
      drive([&](QFileDialog* d) {
        folder = d->directory().absolutePath();
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        name = edit ? edit->text() : "no name field";
        d->reject();
      });
      Args none;
      if (given) none.text((dir_ + "/Ordner_\xE4").c_str());
      EXPECT_EQ(call(fn, none).str(), "");
      const bool parent = !given && fn == GetSaveFileName_;
      EXPECT_EQ(folder.toStdString(), parent ? dir_ : umlaut) << given;
      EXPECT_EQ(name.toStdString(), parent ? "Ordner_\xC3\xA4" : "") << given;
    }
  }
  ASSERT_EQ(chdir(was), 0);
  free(was);
  // Titles reach the screen converted once: the catalogue's own (UTF-8) and
  // a script's (Windows-1252).
  ScriptContext* ctx = ql_create();  // the library's catalogue comes with loading it
  ASSERT_EQ(ql_eval(ctx, "loadlib(\"lm_lib\");", nullptr), 0u);
  ql_destroy(ctx);
  const std::string lang = x_get_text_get_lang() ? x_get_text_get_lang() : "";
  x_get_text_set_lang("de");
  for (bool given : {false, true}) {
    QString title;
    drive([&](QFileDialog* d) {
      title = d->windowTitle();
      d->reject();
    });
    Args t;
    t.text(dir_.c_str()).text("").num(1).num(0);
    if (given) t.text("Ma\xDF \xB0" "C");
    call(GetOpenFileName_, t);
    EXPECT_EQ(title.toStdString(), given ? "Ma\xC3\x9F \xC2\xB0" "C" : "Datei \xC3\xB6" "ffnen");
  }
  x_get_text_set_lang(lang.empty() ? nullptr : lang.c_str());

  Args five;
  five.text("a").text("b").num(1).text("t").text("u");
  EXPECT_EQ(call(GetSaveFileName_, five).code(), 0xE0000006u);
  Args one;
  CallInfo three{0, 0, 3, nullptr};
  EXPECT_EQ(GetOpenFileName_(one.data(), &three), nullptr);
  EXPECT_EQ(uint32_t(three.error), 0xE0000007u);
}

}  // namespace
