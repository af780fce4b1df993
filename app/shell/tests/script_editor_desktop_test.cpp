// The script editor inside the desktop program: a start-up script opens an
// editor and reads a line of an LF file, the editor's keys reach the script
// hook "OnEditKeyDown", F9 sets a breakpoint marker, File Open of a .vn
// opens an editor with the "SynEditor" menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QFileDialog>
#include <QMdiArea>
#include <QMenu>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "desktop_fixture.h"
#include "editors/breakpoints.h"
#include "editors/sci_doc.h"
#include "editors/sci_editor.h"
#include "editors/sci_view.h"
#include "shell/doc_templates.h"
#include "shell/menu_switch.h"
#include "util/util_profile.h"

namespace {

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

class ScriptEditorDesktop : public DesktopFixture {
 protected:
  void SetUp() override {
    dir_ = MakeScratchHome("kvsed");
    UsePolicy(dir_);
    util_set_profile_location(nullptr, nullptr);
    ResetConsoleBridge();
    CConsoleBuffer::Free();
    CBreakPointList::Clear();
    CloseAllScriptDocuments();
    SetMessageBoxScript([](const std::string&, unsigned) { return int(IDOK); });
  }
  void TearDown() override {
    app_.reset();
    CloseAllScriptDocuments();
    CBreakPointList::Clear();
    SetMessageBoxScript(nullptr);
    util_set_policy_file_for_testing(nullptr, 1);
    util_set_profile_location(nullptr, nullptr);
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_;
};

void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &press);
}

TEST_F(ScriptEditorDesktop, StartUpScriptKeysBreakpointsAndFileOpen) {
  const std::string demo = dir_ + "/demo.vn";
  std::ofstream(demo) << "a = 1\nb = 2\nthird line\nlast";
  const std::string other = dir_ + "/other.vn";
  std::ofstream(other) << "x = 1\ny = 2\n";
  const std::string startup = dir_ + "/start.vn";
  std::ofstream(startup) << "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
                            "ObjSet(app, 33, 1);\n"
                            "def OnEditKeyDown(code) {\n"
                            "  if (code == 2036) { ObjSet(ObjGetFirst(0, \"OBJ_APPLICATION\"), 18, \"F7 reached\") }\n"
                            "}\n"
                            "e = ObjCreate(\"OBJ_SYNEDITOR\", \"" << demo << "\");\n"
                            "ObjSet(app, 18, ObjGet(e, 1, 3));\n";
  app_ = std::make_unique<CZdxApp>();
  app_->m_programFolder = bin_dir();
  app_->m_userLanguageIsGerman = [] { return false; };
  ASSERT_TRUE(app_->InitInstance({"-ini", startup}));
  std::string lineTitle, keyTitle, status;
  bool breakpoint = false, menu = false, opened = false;
  Drive({
      [&] {
        if (!AtPrompt()) return false;
        lineTitle = g_mainFrame->windowTitle().toStdString();
        CSciDoc* doc = FindOpenScriptDocument(demo, true);
        if (!doc) return true;
        QApplication::processEvents();
        menu = ShownMenuKind() == MENU_KIND_SCRIPT;
        CSciEditor* e = doc->Editor();
        e->Send(QsciScintillaBase::SCI_GOTOLINE, 1);
        QApplication::processEvents();
        Key(e, Qt::Key_F7);
        // F9 in the start-up script itself, whose function the interpreter
        // keeps: line 4 is code of OnEditKeyDown.
        CSciDoc* start = OpenScriptDocument(startup);
        if (!start) return true;
        start->Editor()->Send(QsciScintillaBase::SCI_GOTOLINE, 3);
        Key(start->Editor(), Qt::Key_F9);
        breakpoint = start->Editor()->HasMarker(4, SCI_MARKER_BREAKPOINT) && CBreakPointList::Entries().size() == 1;
        CloseScriptDocument(start);
        doc->RestoreFrame();
        return true;
      },
      [&] {
        if (!AtPrompt()) return false;
        keyTitle = g_mainFrame->windowTitle().toStdString();
        // File Open of a script opens an editor of its own.
        void* d = AppOpenDocumentFile(other);
        opened = d && d == FindOpenScriptDocument(other, false) && ScriptDocuments().size() == 2;
        QApplication::processEvents();
        if (QWidget* bar = g_mainFrame->statusBar()) {
          for (QLabel* l : bar->findChildren<QLabel*>())
            if (l->text().startsWith("Ln ")) status = l->text().toStdString();
        }
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(lineTitle, "third line");  // get 1 on an LF file keeps the whole line
  EXPECT_TRUE(menu);
  EXPECT_EQ(keyTitle, "F7 reached");
  EXPECT_TRUE(breakpoint);
  EXPECT_TRUE(opened);
  EXPECT_EQ(status, "Ln 2, Col 1");  // the caret moved to line 2 before
}

// The script editor's File menu has Save As and Close in both languages.
// Save As proposes the script's name, takes a typed name without suffix as
// a script (.vn, in the script's filter) and writes the text in the file's
// own encoding (a Windows-1252 file stays one); Close closes the editor.
TEST_F(ScriptEditorDesktop, FileMenuSavesAsAndCloses) {
  const std::string script = dir_ + "/w.vn";
  std::ofstream(script, std::ios::binary) << "s = \"caf\xE9\"\n";
  const std::string startup = dir_ + "/start.vn";
  std::ofstream(startup) << "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
                            "ObjSet(app, 33, 1);\n"
                            "e = ObjCreate(\"OBJ_SYNEDITOR\", \"" << script << "\");\n";
  app_ = std::make_unique<CZdxApp>();
  app_->m_programFolder = bin_dir();
  app_->m_userLanguageIsGerman = [] { return false; };
  ASSERT_TRUE(app_->InitInstance({"-ini", startup}));
  std::vector<int> fileItems;
  QString proposed, filter;
  size_t editorsAfterClose = 99;
  SetFileDialogHook([&](QFileDialog* d) {
    proposed = d->selectedFiles().value(0);
    filter = d->selectedNameFilter();
    d->selectFile(QString::fromStdString(dir_ + "/copy"));
    return int(QDialog::Accepted);
  });
  auto trigger = [](int id) {
    auto* kept = KindMenu(MENU_KIND_SCRIPT);
    for (QAction* top : kept ? kept->actions() : QList<QAction*>())
      if (QMenu* m = top->menu())
        for (QAction* a : m->actions())
          if (a->data().toInt() == id) {
            emit m->aboutToShow();
            a->trigger();
            return true;
          }
    return false;
  };
  Drive({
      [&] {
        if (!AtPrompt()) return false;
        CSciDoc* doc = FindOpenScriptDocument(script, true);
        if (!doc) return true;
        doc->RestoreFrame();
        QApplication::processEvents();
        auto* kept = KindMenu(MENU_KIND_SCRIPT);
        if (QMenu* file = kept && !kept->actions().isEmpty() ? kept->actions().front()->menu() : nullptr)
          for (QAction* a : file->actions()) fileItems.push_back(a->data().toInt());
        EXPECT_TRUE(trigger(57604));
        EXPECT_TRUE(trigger(57602));
        return true;
      },
      // The window goes when its close event has been handled.
      [&] {
        if (!ScriptDocuments().empty()) return false;
        editorsAfterClose = 0;
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  SetFileDialogHook(nullptr);
  EXPECT_FALSE(timed_out_);
  EXPECT_NE(std::find(fileItems.begin(), fileItems.end(), 57604), fileItems.end());
  EXPECT_NE(std::find(fileItems.begin(), fileItems.end(), 57602), fileItems.end());
  EXPECT_EQ(proposed.toStdString(), script);
  EXPECT_EQ(filter.toStdString(), "Quillet File (*.vn)");
  std::ifstream copy(dir_ + "/copy.vn", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "s = \"caf\xE9\"\n");
  EXPECT_EQ(editorsAfterClose, 0u);
}

}  // namespace
