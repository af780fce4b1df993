// Keeping documents in the desktop program: Save, Save As and Close from the
// File menu, the question before a modified document's window or the
// program closes, a save that fails on a full disk, and the recent-file
// list across a restart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QAbstractButton>
#include <QMimeData>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>

#include "desktop_fixture.h"
#include "model/doc_sniff.h"
#include "shell/doc_templates.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_value.h"
#include "shell/main_frame.h"
#include "shell/menu_switch.h"
#include "diagram/clipboard.h"
#include "model/doc_page.h"
#include "obj/objreg.h"
#include "shell/page_frame.h"
#include "shell/page_window.h"
#include "dialogs/shell_base.h"
#include "shell/toolbar_classes.h"
#include "util/util_profile.h"
#include "zd_doc/zd_doc.h"
#include "shell/zdx_app.h"
#include "shell/window_list.h"
#include "editors/sci_doc.h"
#include <filesystem>
#include <QListWidget>
#include <QPushButton>

namespace {

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const char* kStartup =
    "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
    "ObjSet(app, 39);\n"
    "ObjSet(app, 33, 1);\n";

class Keep : public DesktopFixture {
 protected:
  void SetUp() override {
    dir_ = MakeScratchHome("kvkeep");
    unsetenv("KORVANE_INI");
    unsetenv("KORVANE_USER_NAME");
    WritePolicy("");
    util_set_profile_location(nullptr, nullptr);
    ResetConsoleBridge();
    CConsoleBuffer::Free();
    boxes_.clear();
    answers_.clear();
    SetMessageBoxScript([this](const std::string& text, unsigned) {
      boxes_.push_back(text);
      if (answers_.empty()) return int(IDOK);
      int a = answers_.front();
      answers_.pop_front();
      return a;
    });
    // The file dialog: each call is recorded (title, proposal) and answered
    // with the next name (an empty one cancels).
    SetFileDialogHook([this](QFileDialog* d) {
      dialogs_.push_back({d->windowTitle().toStdString(),
                          d->selectedFiles().isEmpty() ? "" : d->selectedFiles().first().toStdString()});
      if (names_.empty() || names_.front().empty()) {
        if (!names_.empty()) names_.pop_front();
        return int(QDialog::Rejected);
      }
      d->selectFile(QString::fromStdString(names_.front()));
      names_.pop_front();
      return int(QDialog::Accepted);
    });
  }

  void TearDown() override {
    app_.reset();
    SetMessageBoxScript(nullptr);
    SetFileDialogHook(nullptr);
    util_set_policy_file_for_testing(nullptr, 1);
    util_set_profile_location(nullptr, nullptr);
    std::string cmd = "rm -rf '" + dir_ + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
  }

  // No splash in tests; `more` adds policy lines.
  void WritePolicy(const std::string& more) {
    UsePolicy(dir_, more);
  }

  CZdxApp* Start() {
    app_.reset();
    app_ = std::make_unique<CZdxApp>();
    app_->m_programFolder = bin_dir();
    app_->m_userLanguageIsGerman = [] { return false; };
    std::ofstream(dir_ + "/startup.vn") << kStartup;
    EXPECT_TRUE(app_->InitInstance({"-ini", dir_ + "/startup.vn", "-IniFileName", dir_ + "/k.ini"}));
    return app_.get();
  }

  static CZdFrame* FrameOf(CZdxDoc* doc) { return GetPageTemplate()->FrameOf(doc); }
  static void Edit(CZdxDoc* doc) {
    doc->GetCurrentPage()->SetModifiedFlag(1);
    if (CZdFrame* f = FrameOf(doc)) f->SyncWithDocument();
  }
  static void Command(int id) { g_mainFrame->SendMessage(WM_COMMAND, uintptr_t(id), 0); }
  static bool Open(CZdxDoc* doc) {
    for (CZdxDoc* d : GetPageTemplate()->Documents())
      if (d == doc) return true;
    return false;
  }
  // The File menu of the page documents' menu, as shown (its update run).
  static QMenu* PageFileMenu() {
    auto* kept = qobject_cast<QMenu*>(KindMenu(MENU_KIND_PAGE));
    if (!kept || kept->actions().isEmpty()) return nullptr;
    QMenu* file = kept->actions().first()->menu();
    if (file) emit file->aboutToShow();
    return file;
  }
  static QAction* ItemOf(QMenu* menu, int id) {
    for (QAction* a : menu->actions())
      if (a->data().toInt() == id) return a;
    return nullptr;
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
  std::vector<std::string> boxes_;
  std::deque<int> answers_;
  std::deque<std::string> names_;
  std::vector<std::pair<std::string, std::string>> dialogs_;
};

TEST_F(Keep, SaveSaveAsAndCloseFromTheFileMenu) {
  CZdxApp* app = Start();
  Drive({[&] {
    if (!AtPrompt()) return false;
    CZdxDoc* doc = NewDocument();
    if (!doc) {
      ADD_FAILURE();
      g_mainFrame->close();
      return true;
    }
    CZdFrame* frame = FrameOf(doc);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Diagram1");
    // The File menu offers Close, Save and Save As for the active document.
    QMenu* file = PageFileMenu();
    EXPECT_TRUE(file);
    for (int id : {57602, 57603, 57604}) {
      QAction* item = file ? ItemOf(file, id) : nullptr;
      EXPECT_TRUE(item && item->isEnabled()) << id;
      if (item && id == 57603) {
        EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+S"));
      }
    }
    Edit(doc);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Diagram1 *");

    // Save of an unnamed document asks for a name: "Save As", the title
    // proposed in the remembered folder.
    util_write_profile_string("FileOpenDlg", "Dir", (dir_ + "/").c_str());
    names_ = {Path("one.zdx")};
    Command(57603);
    EXPECT_EQ(dialogs_, (std::vector<std::pair<std::string, std::string>>{{"Save As", Path("Diagram1.zdx")}}));
    EXPECT_EQ(doc->GetPathName(), Path("one.zdx"));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(frame->windowTitle().toStdString(), Path("one.zdx"));
    EXPECT_EQ(SniffDocumentVersion(Path("one.zdx"), nullptr), 400);

    // Ctrl+S on a named document writes it without a question.
    Edit(doc);
    const std::string before = slurp(Path("one.zdx"));
    Command(57603);
    EXPECT_EQ(dialogs_.size(), 1u);
    EXPECT_NE(slurp(Path("one.zdx")), before);
    EXPECT_EQ(doc->Summary().GetRevNum(), "2");
    EXPECT_EQ(frame->windowTitle().toStdString(), Path("one.zdx"));

    // Save As proposes the file and gives the new one fresh statistics; the
    // old file stays as it was.
    const std::string first = slurp(Path("one.zdx"));
    names_ = {Path("two.zdx")};
    Command(57604);
    EXPECT_EQ(dialogs_.size(), 2u);
    EXPECT_EQ(dialogs_.back().second, Path("one.zdx"));
    EXPECT_EQ(doc->GetPathName(), Path("two.zdx"));
    EXPECT_EQ(doc->Summary().GetRevNum(), "1");
    EXPECT_EQ(slurp(Path("one.zdx")), first);
    // Cancelled: nothing changes.
    names_ = {""};
    Command(57604);
    EXPECT_EQ(doc->GetPathName(), Path("two.zdx"));
    EXPECT_EQ(RecentFileList(), (std::vector<std::string>{Path("two.zdx"), Path("one.zdx")}));

    // Close of a modified document: Cancel keeps it, No discards.
    Edit(doc);
    const std::string kept = slurp(Path("two.zdx"));
    boxes_.clear();
    answers_ = {IDCANCEL};
    Command(57602);
    EXPECT_TRUE(Open(doc));
    EXPECT_EQ(boxes_, (std::vector<std::string>{"Save changes to " + Path("two.zdx") + "?"}));
    answers_ = {IDNO};
    Command(57602);
    EXPECT_FALSE(Open(doc));
    EXPECT_EQ(slurp(Path("two.zdx")), kept);
    // Without a page document the commands are greyed.
    for (int id : {57602, 57603, 57604}) EXPECT_FALSE(FileCommandEnabled(id)) << id;
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
}

// The page window's own close box asks too: Yes saves (a document without a
// file asks for its name first), Cancel keeps the window.
TEST_F(Keep, ClosingAModifiedPageWindowAsks) {
  CZdxApp* app = Start();
  Drive({[&] {
    if (!AtPrompt()) return false;
    CZdxDoc* doc = NewDocument();
    if (!doc) {
      ADD_FAILURE();
      g_mainFrame->close();
      return true;
    }
    Edit(doc);
    answers_ = {IDCANCEL};
    EXPECT_FALSE(FrameOf(doc)->close());
    EXPECT_TRUE(Open(doc));
    // Yes, then the name prompt cancelled: still open and modified.
    answers_ = {IDYES};
    names_ = {""};
    EXPECT_FALSE(FrameOf(doc)->close());
    EXPECT_TRUE(Open(doc));
    EXPECT_TRUE(doc->IsModified());
    answers_ = {IDYES};
    names_ = {Path("kept.zdx")};
    boxes_.clear();
    EXPECT_TRUE(FrameOf(doc)->close());
    EXPECT_EQ(boxes_, (std::vector<std::string>{"Save changes to Diagram1?"}));
    QApplication::processEvents();
    EXPECT_FALSE(Open(doc));
    EXPECT_EQ(SniffDocumentVersion(Path("kept.zdx"), nullptr), 400);
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
}

// Quitting with 0, 1 and 2 modified documents: one question per modified
// document in the order they were opened; Cancel keeps the program and
// every document; Yes saves, No discards.
TEST_F(Keep, QuitAsksForEachModifiedDocument) {
  const struct {
    const char* what;
    std::vector<bool> modified;  // per document (A named, B named, C unnamed)
    std::vector<int> answers;
    bool quits;
    std::vector<bool> saved;
  } cases[] = {
      {"none modified", {false, false}, {}, true, {false, false}},
      {"one: yes", {true, false}, {IDYES}, true, {true, false}},
      {"one: no", {false, true}, {IDNO}, true, {false, false}},
      {"one: cancel", {true, false}, {IDCANCEL}, false, {false, false}},
      {"two: yes, no", {true, true}, {IDYES, IDNO}, true, {true, false}},
      {"two: no, yes", {true, true}, {IDNO, IDYES}, true, {false, true}},
      {"two: yes, cancel", {true, true}, {IDYES, IDCANCEL}, false, {true, false}},
      {"two: cancel", {true, true}, {IDCANCEL}, false, {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CZdxApp* app = Start();
    bool closed = false;
    std::vector<std::string> before;
    Drive({[&] {
      if (!AtPrompt()) return false;
      std::vector<CZdxDoc*> docs;
      for (size_t i = 0; i < c.modified.size(); ++i) {
        CZdxDoc* d = NewDocument();
        if (!d) {
        ADD_FAILURE();
        g_mainFrame->close();
        return true;
      }
        const std::string p = Path("q" + std::to_string(i) + ".zdx");
        EXPECT_TRUE(d->DoSave(p, true));
        before.push_back(slurp(p));
        if (c.modified[i]) Edit(d);
        docs.push_back(d);
      }
      boxes_.clear();
      answers_ = std::deque<int>(c.answers.begin(), c.answers.end());
      closed = g_mainFrame->close();
      std::vector<std::string> want;
      for (size_t i = 0, k = 0; i < c.modified.size() && k < c.answers.size(); ++i)
        if (c.modified[i]) {
          want.push_back("Save changes to " + Path("q" + std::to_string(i) + ".zdx") + "?");
          ++k;
        }
      EXPECT_EQ(boxes_, want);
      if (!closed) {
        // Everything stays open and as it was; a second close with No ends.
        for (size_t i = 0; i < docs.size(); ++i) {
          EXPECT_TRUE(Open(docs[i])) << i;
          EXPECT_EQ(docs[i]->IsModified(), c.modified[i] && !c.saved[i]) << i;
        }
        answers_ = {IDNO, IDNO};
        EXPECT_TRUE(g_mainFrame->close());
      }
      return true;
    }});
    EXPECT_EQ(app->Run(), 0);
    EXPECT_FALSE(timed_out_);
    EXPECT_EQ(closed, c.quits);
    for (size_t i = 0; i < c.saved.size(); ++i)
      EXPECT_EQ(slurp(Path("q" + std::to_string(i) + ".zdx")) != before[i], c.saved[i]) << i;
  }
}

// Save into a file that cannot grow (a file-size limit): the message of the
// failed save names the limit, not a full disk, and the file keeps its
// bytes. The save runs in a child process whose limit cannot touch the
// tests. A full disk (a storage step failing as on one) keeps its own text.
TEST_F(Keep, FailedSaveShowsWhyAndKeepsTheOldFile) {
  CZdxApp* app = Start();
  std::string reported;
  int childStatus = -1;
  Drive({[&] {
    if (!AtPrompt()) return false;
    CZdxDoc* doc = NewDocument();
    if (!doc) {
        ADD_FAILURE();
        g_mainFrame->close();
        return true;
      }
    const std::string file = Path("full.zdx");
    EXPECT_TRUE(doc->DoSave(file, true));
    const std::string before = slurp(file);
    // Enough content that the new file outgrows the limit.
    for (int i = 0; i < 40; ++i) doc->ShowPage(doc->AddPage(doc->NewPageEntry(), true));
    Edit(doc);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      signal(SIGXFSZ, SIG_IGN);
      rlimit lim{rlim_t(before.size()), rlim_t(before.size())};
      setrlimit(RLIMIT_FSIZE, &lim);
      boxes_.clear();
      Command(57603);
      std::string out = (doc->IsModified() ? "modified\n" : "saved\n") + (boxes_.empty() ? "" : boxes_.back());
      [[maybe_unused]] ssize_t n = write(fds[1], out.data(), out.size());
      _exit(0);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) reported.append(buf, size_t(n));
    close(fds[0]);
    waitpid(pid, &childStatus, 0);
    EXPECT_EQ(slurp(file), before);
    // No temporary file is left beside it.
    std::string ls = "ls -A '" + dir_ + "' | grep -c '^full.zdx.' > '" + dir_ + "/count'";
    [[maybe_unused]] int rc = std::system(ls.c_str());
    EXPECT_EQ(std::atoi(slurp(dir_ + "/count").c_str()), 0);
    boxes_.clear();
    CZdxDoc::s_failAtStep = 1;
    Command(57603);
    CZdxDoc::s_failAtStep = 0;
    EXPECT_TRUE(doc->IsModified());
    // The step that failed names the stream it wrote.
    EXPECT_EQ(boxes_, (std::vector<std::string>{"The document could not be saved: the disk is full (" + file +
                                                "). (Page 1)"}));
    EXPECT_EQ(slurp(file), before);
    answers_ = {IDNO};
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(childStatus, 0);
  EXPECT_EQ(reported, "modified\nThe document could not be saved: the file is larger than this system allows (" +
                          Path("full.zdx") + ").");
}

// The recent-file list: newest first, kept across a restart, in the File
// menus and under the Open button; a file that has gone says so and leaves
// the list; long names are cut to 80 characters.
TEST_F(Keep, RecentFilesThroughARestart) {
  const std::string longDir = Path(std::string(70, 'd'));
  mkdir(longDir.c_str(), 0755);
  const std::vector<std::string> files = {Path("a.zdx"), Path("b.zdx"), longDir + "/c.zdx"};
  CZdxApp* app = Start();
  Drive({[&] {
    if (!AtPrompt()) return false;
    for (const std::string& f : files) {
      CZdxDoc* d = NewDocument();
      if (!d) {
        ADD_FAILURE();
        g_mainFrame->close();
        return true;
      }
      EXPECT_TRUE(d->DoSave(f, true));
      GetPageTemplate()->CloseDocument(d);
    }
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);

  // Two entries at most from now on (the machine-wide setting).
  WritePolicy("nRecentFiles=2\n");
  app = Start();
  Drive({[&] {
    if (!AtPrompt()) return false;
    const std::string cut = RecentFileMenuName(files[2]);
    EXPECT_EQ(cut.size(), 80u);
    EXPECT_EQ(cut.substr(cut.size() - 6), "/c.zdx");
    EXPECT_EQ(RecentFileList(), (std::vector<std::string>{files[2], files[1]}));
    // The main menu's File menu: the entries replace "Recent File".
    QMenu* file = g_mainFrame->menuBar()->actions().first()->menu();
    emit file->aboutToShow();
    QStringList names;
    for (QAction* a : file->actions())
      if (a->data().toInt() >= ID_FILE_MRU_FIRST && a->data().toInt() <= ID_FILE_MRU_LAST) names << a->text();
    EXPECT_EQ(names, (QStringList{QString::fromStdString("&1 " + cut), QString::fromStdString("&2 " + files[1])}));
    // The Open button's drop-down shows the same.
    QToolButton* open = nullptr;
    for (QAction* a : g_mainFrame->Bar(0xE800)->actions())
      if (a->data().toInt() == ID_FILE_OPEN)
        open = qobject_cast<QToolButton*>(g_mainFrame->Bar(0xE800)->widgetForAction(a));
    EXPECT_TRUE(open && open->menu());
    if (open && open->menu()) {
      emit open->menu()->aboutToShow();
      QStringList drop;
      for (QAction* a : open->menu()->actions()) drop << a->text();
      EXPECT_EQ(drop, names);
    }
    // The second entry's file has gone: said, and the entry leaves.
    unlink(files[1].c_str());
    boxes_.clear();
    Command(ID_FILE_MRU_FIRST + 1);
    EXPECT_EQ(boxes_, (std::vector<std::string>{files[1] + "\nThe file or its folder cannot be found."}));
    EXPECT_EQ(RecentFileList(), (std::vector<std::string>{files[2]}));
    emit file->aboutToShow();
    names.clear();
    for (QAction* a : file->actions())
      if (a->data().toInt() >= ID_FILE_MRU_FIRST && a->data().toInt() <= ID_FILE_MRU_LAST) names << a->text();
    EXPECT_EQ(names.size(), 1);
    // The first entry opens its document.
    Command(ID_FILE_MRU_FIRST);
    CZdxDoc* opened = GetActivePageDocument();
    EXPECT_TRUE(opened && opened->GetPathName() == files[2]);
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
  char buf[512];
  util_get_profile_string("Recent File List", "File1", "", buf, sizeof buf);
  EXPECT_EQ(std::string(buf), files[2]);
  util_get_profile_string("Recent File List", "File2", "", buf, sizeof buf);
  EXPECT_EQ(std::string(buf), "");
}

// Script get 16 (page objects on the clipboard to paste) and set 17 (the
// document's window shown or hidden).
TEST_F(Keep, ScriptClipboardQueryAndFrameVisibility) {
  CZdxApp* app = Start();
  Drive({[&] {
    if (!AtPrompt()) return false;
    CZdxDoc* doc = NewDocument();
    if (!doc) {
        ADD_FAILURE();
        g_mainFrame->close();
        return true;
      }
    EXPECT_TRUE(doc->DoSave(Path("v.zdx"), true));
    const int h = doc->GetHandle();
    auto get16 = [&] {
      ObjStatus st{0, 0};
      intptr_t r = 0;
      objreg_call(h, OBJ_MSG_GET, 16, nullptr, &st, &r);
      auto* d = reinterpret_cast<Datum*>(r);
      double v = d ? d[1].u.num : -1;
      CallInfo ci{0, 0, 0, nullptr};
      if (d) ql_FreeArgs(nullptr, d, &ci);
      return v;
    };
    auto set17 = [&](double v) {
      Datum* a = ql_build_params(nullptr, "d", v);
      ObjStatus st{0, 1};
      intptr_t r = 0;
      objreg_call(h, OBJ_MSG_SET, 17, a, &st, &r);
      CallInfo ci{0, 1, 0, nullptr};
      ql_FreeArgs(a, nullptr, &ci);
      FrameOf(doc)->SyncWithDocument();
      return r;
    };
    QApplication::clipboard()->setText("plain text");
    EXPECT_EQ(get16(), 0);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kBrenvikMime), QByteArray("\x04\x00", 2));
    QApplication::clipboard()->setMimeData(mime);
    EXPECT_EQ(get16(), 1);
    QApplication::clipboard()->clear();
    EXPECT_EQ(get16(), 0);

    EXPECT_EQ(set17(0), 1);
    EXPECT_TRUE(FrameOf(doc)->isHidden());
    EXPECT_FALSE(doc->m_visible);
    RemoveFromRecentFileList(Path("v.zdx"));
    EXPECT_EQ(set17(1), 1);
    EXPECT_FALSE(FrameOf(doc)->isHidden());
    EXPECT_EQ(RecentFileList().front(), Path("v.zdx"));
    EXPECT_TRUE(doc->IsModified());
    answers_ = {IDNO};
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
}

// The window list's Save writes the documents of the selected windows, each
// through File, Save: a named one into its file, an untitled one through the
// Save As box (cancelled: it stays modified), a failure told by its box while
// the others are saved. It is greyed while no selected window has a document.
TEST_F(Keep, WindowListSavesTheSelectedDocuments) {
  CZdxApp* app = Start();
  Drive({[&] {
    if (!AtPrompt()) return false;
    QMdiArea* area = g_mainFrame->MdiArea();
    CZdxDoc* a = NewDocument();
    CZdxDoc* b = NewDocument();
    if (!a || !b) {
      ADD_FAILURE();
      g_mainFrame->close();
      return true;
    }
    mkdir(Path("sub").c_str(), 0755);
    EXPECT_TRUE(a->DoSave(Path("sub/a.zdx"), true));
    auto* tool = area->addSubWindow(new QWidget);
    tool->setWindowTitle("Tool");
    tool->show();
    Edit(a);
    Edit(b);
    area->setActiveSubWindow(FrameOf(b));
    CWindowsManagerDlg dlg(area, g_mainFrame);
    auto* save = dlg.findChild<QPushButton*>(QString::number(kWindowsSave));
    EXPECT_TRUE(save && save->isEnabled());  // the active page window is selected
    auto select = [&](std::vector<QMdiSubWindow*> windows) {
      dlg.List()->clearSelection();
      QList<QMdiSubWindow*> shown;
      for (QMdiSubWindow* w : area->subWindowList())
        if (w->isVisible()) shown.push_back(w);
      for (QMdiSubWindow* w : windows) dlg.List()->item(int(shown.indexOf(w)))->setSelected(true);
    };
    auto listed = [&](QMdiSubWindow* w) {
      QList<QMdiSubWindow*> shown;
      for (QMdiSubWindow* x : area->subWindowList())
        if (x->isVisible()) shown.push_back(x);
      return dlg.List()->item(int(shown.indexOf(w)))->text().toStdString();
    };
    select({tool});
    EXPECT_FALSE(save->isEnabled());
    select({tool, FrameOf(a)});
    EXPECT_TRUE(save->isEnabled());

    // Both: A into its file without a question, B through Save As.
    select({FrameOf(a), FrameOf(b)});
    util_write_profile_string("FileOpenDlg", "Dir", (dir_ + "/").c_str());
    names_ = {Path("b.zdx")};
    dialogs_.clear();
    boxes_.clear();
    const std::string old = slurp(Path("sub/a.zdx"));
    dlg.Press(kWindowsSave);
    EXPECT_EQ(dialogs_, (std::vector<std::pair<std::string, std::string>>{{"Save As", Path("Diagram2.zdx")}}));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(a->IsModified());
    EXPECT_FALSE(b->IsModified());
    EXPECT_NE(slurp(Path("sub/a.zdx")), old);
    EXPECT_EQ(b->GetPathName(), Path("b.zdx"));
    EXPECT_EQ(SniffDocumentVersion(Path("b.zdx"), nullptr), 400);
    EXPECT_EQ(listed(FrameOf(b)), Path("b.zdx"));
    EXPECT_EQ(dlg.List()->selectedItems().size(), 2);

    // A's folder has gone: its save fails with a box and A stays modified;
    // B is still saved.
    Edit(a);
    Edit(b);
    std::string rm = "rm -rf '" + Path("sub") + "'";
    [[maybe_unused]] int rc = std::system(rm.c_str());
    select({FrameOf(a), FrameOf(b)});
    dlg.Press(kWindowsSave);
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(a->IsModified());
    EXPECT_FALSE(b->IsModified());
    EXPECT_EQ(listed(FrameOf(a)), Path("sub/a.zdx") + " *");

    // An untitled one whose Save As is cancelled stays as it was.
    CZdxDoc* c = NewDocument();
    Edit(c);
    CWindowsManagerDlg again(area, g_mainFrame);
    names_ = {""};
    dialogs_.clear();
    again.Press(kWindowsSave);  // the active window, C
    EXPECT_EQ(dialogs_.size(), 1u);
    EXPECT_TRUE(c->IsModified());
    EXPECT_TRUE(c->GetPathName().empty());

    // A script window's document saves the same way.
    CSciDoc* script = NewScriptDocument();
    script->SetModifiedFlag(true);
    area->setActiveSubWindow(script->Frame());
    CWindowsManagerDlg scripts(area, g_mainFrame);
    EXPECT_TRUE(scripts.findChild<QPushButton*>(QString::number(kWindowsSave))->isEnabled());
    names_ = {Path("s.vn")};
    scripts.Press(kWindowsSave);
    EXPECT_EQ(script->GetPathName(), Path("s.vn"));
    EXPECT_FALSE(script->IsModified());
    EXPECT_TRUE(std::filesystem::exists(Path("s.vn")));

    answers_ = {IDNO, IDNO};
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
}

// Pictures for a person to look at (only with KV_SHOT_DIR set, e.g. under
// xvfb-run with QT_QPA_PLATFORM=xcb): the caption with "*", the real save
// question, and the File menu with its recent files.
TEST_F(Keep, Screenshots) {
  const char* out = std::getenv("KV_SHOT_DIR");
  if (!out) GTEST_SKIP() << "KV_SHOT_DIR not set";
  const std::string shots = out;
  CZdxApp* app = Start();
  Drive({[&] {
    if (!AtPrompt()) return false;
    g_mainFrame->resize(900, 640);
    for (const char* name : {"run-a.zdx", "run-b.zdx"}) {
      CZdxDoc* d = NewDocument();
      if (d) d->DoSave(Path(name), true);
    }
    CZdxDoc* doc = NewDocument();
    if (!doc) {
      ADD_FAILURE();
      g_mainFrame->close();
      return true;
    }
    g_mainFrame->MdiArea()->tileSubWindows();
    Edit(doc);
    QApplication::processEvents();
    g_mainFrame->grab().save(QString::fromStdString(shots + "/caption.png"));
    // The real question box, photographed and answered Cancel.
    SetMessageBoxScript(nullptr);
    QTimer::singleShot(400, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (auto* m = qobject_cast<QMessageBox*>(box)) {
        m->grab().save(QString::fromStdString(shots + "/prompt.png"));
        m->button(QMessageBox::Cancel)->click();
      }
    });
    Command(57602);
    EXPECT_TRUE(Open(doc));
    // The File menu of the page documents with the recent files.
    QMenu* file = PageFileMenu();
    if (file) {
      file->popup(g_mainFrame->mapToGlobal(QPoint(10, 30)));
      QApplication::processEvents();
      file->grab().save(QString::fromStdString(shots + "/recent.png"));
      file->hide();
    }
    SetMessageBoxScript([](const std::string&, unsigned) { return int(IDNO); });
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
}


// Object calls as a script makes them: the 1-based arguments of numbers,
// rows of numbers and texts.
struct ScriptArg {
  std::vector<double> v;
  std::string text;
  bool isText = false;
};
ScriptArg Num(double x) { return {{x}, {}, false}; }
ScriptArg Row(std::vector<double> v) { return {std::move(v), {}, false}; }
ScriptArg Text(const char* t) { return {{}, t, true}; }

intptr_t ObjectCall(int h, int type, int message, int id, const std::vector<ScriptArg>& args) {
  std::vector<Datum> d(args.size() + 1);
  for (size_t k = 1; k < d.size(); ++k) {
    const ScriptArg& a = args[k - 1];
    if (a.isText) {
      d[k].type = DT_STRING_MATRIX;
      vn_AllocStringMatrix(&d[k].u.m, 1, 1);
      d[k].u.m.str[1] = ql_StrDup(a.text.c_str());
    } else {
      d[k].type = DT_REAL_MATRIX;
      vn_AllocRealMatrix(&d[k].u.m, 1, int32_t(a.v.size()));
      for (size_t i = 0; i < a.v.size(); ++i) d[k].u.m.re[i + 1] = a.v[i];
    }
  }
  ObjStatus st{0, int32_t(args.size())};
  intptr_t r = 0;
  if (type) objreg_call_type(type, message, id, d.data(), &st, &r);
  else objreg_call(h, message, id, d.data(), &st, &r);
  for (size_t k = 1; k < d.size(); ++k) vn_FreeMatrix(&d[k]);
  return r;
}
int Make(const char* type, const std::vector<ScriptArg>& args) {
  return int(ObjectCall(0, objreg_find_type(type), OBJ_MSG_CREATE, 0, args));
}
intptr_t Set(int h, int id, const std::vector<ScriptArg>& args) { return ObjectCall(h, 0, OBJ_MSG_SET, id, args); }

// Taking an object off a page of a saved document changes it as a set
// does: the caption gets " *" and closing asks; the script's save (set 16)
// clears both. Showing another page of a document read from its file is no
// change: no " *", and it closes without a question.
TEST_F(Keep, RemovalsMarkTheDocumentAndShowingAPageDoesNot) {
  CZdxApp* app = Start();
  Drive({[&] {
    if (!AtPrompt()) return false;
    CZdxDoc* doc = NewDocument();
    if (!doc) {
      ADD_FAILURE();
      g_mainFrame->close();
      return true;
    }
    const int d = doc->GetHandle();
    const int page = doc->GetCurrentPage()->GetHandle();
    const int layer = Make("OBJ_LAYER", {});
    EXPECT_EQ(Set(page, 1, {Num(layer)}), 1);
    Set(layer, 3, {Row({3, -14, 15, 11})});
    const int xy = Make("OBJ_XYDATASET", {Text("xy"), Row({1, 2, 3}), Row({1, 4, 9})});
    const int xyz = Make("OBJ_XYZDATASET", {Text("xyz"), Row({0, 1, 2, 0, 1, 2, 1}), Row({0, 0, 0, 1, 1, 1, 0.5}),
                                            Row({1, 2, 3, 2, 3, 4, 2.5})});
    const int text = Make("OBJ_TEXT", {});
    const int rect = Make("OBJ_RECT", {});
    EXPECT_EQ(Set(layer, 20, {Num(xy)}), 1);
    EXPECT_EQ(Set(layer, 20, {Num(xyz)}), 1);
    EXPECT_EQ(Set(layer, 21, {Num(text)}), 1);
    EXPECT_EQ(Set(layer, 21, {Num(rect)}), 1);
    EXPECT_EQ(Set(d, 1, {Num(Make("OBJ_PAGE", {}))}), 1);
    EXPECT_TRUE(doc->DoSave(Path("r.zdx"), true));
    auto title = [&](CZdxDoc* of) {
      FrameOf(of)->SyncWithDocument();
      return FrameOf(of)->windowTitle().toStdString();
    };
    const struct {
      const char* what;
      int handle;
    } removals[] = {{"XY dataset", xy}, {"XYZ dataset", xyz}, {"text block", text}, {"rectangle", rect}, {"layer", layer}};
    for (const auto& r : removals) {
      SCOPED_TRACE(r.what);
      EXPECT_EQ(title(doc), Path("r.zdx"));
      ObjStatus st{0, 0};
      objreg_call(r.handle, OBJ_MSG_DESTROY, 0, nullptr, &st, nullptr);
      EXPECT_EQ(title(doc), Path("r.zdx") + " *");
      boxes_.clear();
      answers_ = {IDCANCEL};
      EXPECT_FALSE(FrameOf(doc)->close());
      EXPECT_TRUE(Open(doc));
      EXPECT_EQ(boxes_, (std::vector<std::string>{"Save changes to " + Path("r.zdx") + "?"}));
      const std::string before = slurp(Path("r.zdx"));
      EXPECT_EQ(Set(d, 16, {}), 1);
      EXPECT_NE(slurp(Path("r.zdx")), before);
      EXPECT_EQ(title(doc), Path("r.zdx"));
    }
    boxes_.clear();
    EXPECT_TRUE(FrameOf(doc)->close());
    EXPECT_TRUE(boxes_.empty());
    QApplication::processEvents();
    EXPECT_FALSE(Open(doc));

    // Read from its file, the document shows its second page unchanged.
    const int e = Make("OBJ_DOCUMENT", {Text(Path("r.zdx").c_str())});
    auto* opened = static_cast<CZdxDoc*>(objreg_lookup_typed(e, "OBJ_DOCUMENT"));
    if (!opened || !FrameOf(opened)) {
      ADD_FAILURE() << "r.zdx does not open";
      g_mainFrame->close();
      return true;
    }
    EXPECT_NE(Set(e, 3, {Num(2)}), 0);
    EXPECT_NE(Set(e, 3, {Num(1)}), 0);
    EXPECT_FALSE(opened->IsModified());
    EXPECT_EQ(title(opened), Path("r.zdx"));
    boxes_.clear();
    EXPECT_TRUE(FrameOf(opened)->close());
    EXPECT_TRUE(boxes_.empty());
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
}

// Opened from its file, a document is changed by nothing that is refused:
// a set whose text holds a stored separator (an XY dataset's legend, a
// diagram's tick labels), an id nobody sets, and undo or redo with nothing
// to undo or redo leave the caption without " *", and the document closes
// without a question. A set that changes it marks it as before.
TEST_F(Keep, RefusalsAndNothingToUndoLeaveTheDocumentUnmarked) {
  CZdxApp* app = Start();
  Drive({[&] {
    if (!AtPrompt()) return false;
    CZdxDoc* doc = NewDocument();
    if (!doc) {
      ADD_FAILURE();
      g_mainFrame->close();
      return true;
    }
    const int layer = Make("OBJ_LAYER", {});
    EXPECT_EQ(Set(doc->GetCurrentPage()->GetHandle(), 1, {Num(layer)}), 1);
    Set(layer, 3, {Row({3, -14, 15, 11})});
    EXPECT_EQ(Set(layer, 20, {Num(Make("OBJ_XYDATASET", {Text("xy"), Row({1, 2, 3}), Row({1, 4, 9})}))}), 1);
    EXPECT_TRUE(doc->DoSave(Path("u.zdx"), true));
    EXPECT_TRUE(FrameOf(doc)->close());
    QApplication::processEvents();

    const int e = Make("OBJ_DOCUMENT", {Text(Path("u.zdx").c_str())});
    auto* opened = static_cast<CZdxDoc*>(objreg_lookup_typed(e, "OBJ_DOCUMENT"));
    if (!opened || !FrameOf(opened)) {
      ADD_FAILURE() << "u.zdx does not open";
      g_mainFrame->close();
      return true;
    }
    const int page = opened->GetCurrentPage()->GetHandle();
    const int xy = objreg_next_handle(OBJ_XYDATASET, 0);
    int diagram = 0;
    for (int h = objreg_next_handle(OBJ_LAYER, 0); h && !diagram; h = objreg_next_handle(OBJ_LAYER, h))
      if (ObjectCall(h, 0, OBJ_MSG_FIRST_CHILD, 0, {}) == xy) diagram = h;
    if (!xy || !diagram) {
      ADD_FAILURE() << "the diagram of u.zdx and its dataset are not found";
      g_mainFrame->close();
      return true;
    }
    auto title = [&] {
      FrameOf(opened)->SyncWithDocument();
      return FrameOf(opened)->windowTitle().toStdString();
    };
    const struct {
      const char* what;
      int handle, id;
      std::vector<ScriptArg> args;
    } refusals[] = {{"a legend holding *!&", xy, 200, {Text("a*!&b")}},
                    {"an info text holding *!&", xy, 201, {Text("a*!&b")}},
                    {"tick labels holding *@$", diagram, 26, {Text("X"), Text("t*@$0")}},
                    {"an XY id nobody sets", xy, 9999, {Num(1)}},
                    {"a diagram id nobody sets", diagram, 9999, {Num(1)}},
                    {"undo with nothing to undo", page, 26, {}},
                    {"redo with nothing to redo", page, 27, {}}};
    for (const auto& r : refusals) {
      SCOPED_TRACE(r.what);
      EXPECT_EQ(Set(r.handle, r.id, r.args), 0);
      EXPECT_FALSE(opened->IsModified());
      EXPECT_EQ(title(), Path("u.zdx"));
    }
    // A legend that the document can keep marks it.
    EXPECT_EQ(Set(xy, 200, {Text("legend")}), 1);
    EXPECT_EQ(title(), Path("u.zdx") + " *");
    EXPECT_EQ(Set(e, 16, {}), 1);
    EXPECT_EQ(title(), Path("u.zdx"));
    boxes_.clear();
    EXPECT_TRUE(FrameOf(opened)->close());
    EXPECT_TRUE(boxes_.empty());
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
}

}  // namespace
