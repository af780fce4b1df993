// The debugger and the editors driven by keys and menus, as a user drives
// them: keys go to the widget that has the keyboard and pass the shortcut
// map first, menus open from the menu bar with their mnemonics.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "debugger_case.h"
#include "diagram/layer_list.h"
#include "dialogs/undo_dlg.h"
#include "editors/breakpoints.h"
#include "editors/debug_var_window.h"
#include "editors/sci_doc.h"
#include "editors/sci_editor.h"
#include "editors/sci_view.h"
#include "lm_sl/ql_debug.h"
#include "lm_sl/quillet.h"
#include "model/doc_page.h"
#include "model/undo.h"
#include "rich/rich_doc.h"
#include "rich/rich_view.h"
#include "shell/debugger_control.h"
#include "shell/doc_templates.h"
#include "shell/page_frame.h"
#include "shell/menu_switch.h"
#include "shell/page_window.h"
#include "shell/user_commands.h"
#include "util/util_profile.h"

namespace {

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Line numbers matter: the tests stop and step on them.
const char* kScript =
    "def Inner(x) {\n"                                // 1
    "  y = x * 2\n"                                   // 2
    "  return y\n"                                    // 3
    "}\n"                                             // 4
    "def Outer() {\n"                                 // 5
    "  a = 2.5\n"                                     // 6
    "  b = Inner(a)\n"                                // 7
    "  c = b + 1\n"                                   // 8
    "  print \"outer done\", c\n"                     // 9
    "}\n"                                             // 10
    "def Forms() {\n"                                 // 11
    "  m = [1, 2; 3, 4]\n"                            // 12
    "  t = \"some text\"\n"                           // 13
    "  k = obj_create(); k.x = 1\n"                   // 14
    "  print \"forms done\"\n"                        // 15
    "}\n"                                             // 16
    "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"    // 17
    "ObjSet(app, 39);\n"
    "ObjSet(app, 33, 1);\n";

class DesktopKeys : public DebuggerCase {
 protected:
  DesktopKeys() : DebuggerCase("kvkeys") {}

  void Start(const std::string& name, const char* text = kScript) { ASSERT_TRUE(StartWith(name, text)); }

  // A key pressed where the keyboard is, through the shortcut map first.
  static void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = QApplication::activePopupWidget();
    if (!w) w = QApplication::focusWidget();
    if (!w) w = g_mainFrame;
    QTest::keyClick(w, key, mods);
  }
  static void Focus(QWidget* w) {
    QApplication::setActiveWindow(g_mainFrame);
    w->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }
  static std::vector<std::string> VariableRows() {
    std::vector<std::string> rows;
    if (CDebugVarWindow* w = DebugVariableWindow(); w && w->isVisible())
      for (int i = 0; i < w->List()->topLevelItemCount(); ++i)
        rows.push_back(w->List()->topLevelItem(i)->text(0).toStdString() + "|" +
                       w->List()->topLevelItem(i)->text(1).toStdString());
    return rows;
  }
  // The item of the menu bar's popup with that command, or null.
  static QAction* BarItem(int id) {
    for (QAction* top : g_mainFrame->menuBar()->actions())
      if (QMenu* m = top->menu())
        for (QAction* a : m->actions())
          if (a->data().toInt() == id) return a;
    return nullptr;
  }
  static std::string StatusText() {
    for (QLabel* l : g_mainFrame->statusBar()->findChildren<QLabel*>())
      if (!l->text().isEmpty()) return l->text().toStdString();
    return "";
  }
};

// A user sets a breakpoint with F9, runs into it, steps over with F10 and
// into with F11, opens the variable window with Alt+3, continues with F5
// and with the Debug menu, and ends a held run with Escape.
TEST_F(DesktopKeys, TheDebuggerIsDrivenByKeysAndTheDebugMenu) {
  Start("keys");
  CSciDoc* doc = OpenScriptDocument(script_);
  ASSERT_TRUE(doc);
  std::vector<std::string> seen;
  std::vector<std::string> innerRows, formRows;
  std::string menuKeys;
  bool altThreeTyped = true;
  Drive({
      [&] {
        if (!AtPrompt()) return false;
        // F9 on line 7 in the editor.
        Focus(doc->Editor());
        doc->Editor()->Send(QsciScintillaBase::SCI_GOTOLINE, 6);
        Press(Qt::Key_F9);
        if (!doc->Editor()->HasMarker(7, SCI_MARKER_BREAKPOINT)) seen.push_back("no marker");
        return Type("Outer()");
      },
      [&] {
        if (HeldAt() != 7) return false;
        seen.push_back("held 7");
        // The Debug menu of the script editor carries the keys.
        for (int id : {34776, 34779, 34777, 34778, 34780, 34781})
          if (QAction* a = BarItem(id)) menuKeys += a->shortcut().toString().toStdString() + " ";
        Focus(GetActiveScriptDocument()->Editor());
        const long length = GetActiveScriptDocument()->Editor()->Send(QsciScintillaBase::SCI_GETLENGTH);
        Press(Qt::Key_F10);
        altThreeTyped = false;
        return length > 0;
      },
      [&] {
        if (HeldAt() != 8) return false;
        seen.push_back("held 8");
        // From the command window: no breakpoint ahead, to the end.
        Focus(g_mainFrame->CommandWindow()->InputLine());
        Press(Qt::Key_F5);
        return true;
      },
      [&] {
        if (!AtPrompt() || Console().find("outer done") == std::string::npos) return false;
        seen.push_back("ended");
        return Type("Outer()");
      },
      [&] {
        if (HeldAt() != 7) return false;
        Focus(GetActiveScriptDocument()->Editor());
        Press(Qt::Key_F11);
        return true;
      },
      [&] {
        if (HeldAt() != 2) return false;
        seen.push_back("held 2");
        // Alt+3 shows the variable window; nothing is typed.
        const long before = GetActiveScriptDocument()->Editor()->Send(QsciScintillaBase::SCI_GETLENGTH);
        Press(Qt::Key_3, Qt::AltModifier);
        altThreeTyped = GetActiveScriptDocument()->Editor()->Send(QsciScintillaBase::SCI_GETLENGTH) != before;
        innerRows = VariableRows();
        // The menu: Alt+D opens Debug, R runs to the next breakpoint.
        Press(Qt::Key_D, Qt::AltModifier);
        if (!QApplication::activePopupWidget()) seen.push_back("no Debug menu");
        Press(Qt::Key_R);
        return true;
      },
      [&] {
        if (!AtPrompt() || g_debugStopped) return false;
        // A stop in Forms, held, ended with Escape: the rest never runs.
        CSciDoc* d = GetActiveScriptDocument();
        Focus(d->Editor());
        d->Editor()->Send(QsciScintillaBase::SCI_GOTOLINE, 14);
        Press(Qt::Key_F9);
        return Type("Forms()");
      },
      [&] {
        if (HeldAt() != 15) return false;
        seen.push_back("held 15");
        formRows = VariableRows();
        Focus(GetActiveScriptDocument()->Editor());
        Press(Qt::Key_Escape);
        return true;
      },
      [&] {
        if (!AtPrompt() || g_debugStopped) return false;
        seen.push_back("escaped");
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(seen, (std::vector<std::string>{"held 7", "held 8", "ended", "held 2", "held 15", "escaped"}));
  EXPECT_EQ(menuKeys, "F5 F10 F11 F9 Ctrl+F9 Alt+3 ");
  EXPECT_FALSE(altThreeTyped);
  EXPECT_EQ(innerRows, (std::vector<std::string>{"x | 2.5", "y|???undefined???"}));
  ASSERT_EQ(formRows.size(), 3u);
  EXPECT_EQ(formRows[0], "m[2;2] | [1, 2; 3, 4]");
  EXPECT_EQ(formRows[1], "t | \"some text\"");
  EXPECT_EQ(formRows[2].rfind("k|(object at 0x", 0), 0u) << formRows[2];
  EXPECT_EQ(Console().find("forms done"), std::string::npos);
  EXPECT_NE(Console().find("Interrupt"), std::string::npos) << Console();
}

// "No" in the busy box while a script is held leaves the stop and ends the
// run, as Escape does.
TEST_F(DesktopKeys, NoInTheBusyBoxEndsAHeldScript) {
  Start("busy");
  CBreakPointList::Add(script_, 7);
  OnDebugEvent(g_mainFrame, 5, 0);
  SetMessageBoxScript([](const std::string& text, unsigned) {
    return text.rfind("Please wait. Quillet is busy", 0) == 0 ? int(IDNO) : int(IDOK);
  });
  bool held = false;
  Drive({
      [] { return Type("while (1) { Outer() }"); },
      [&] {
        if (HeldAt() != 7) return false;
        held = true;
        // Closing the command window while the script runs asks; "No"
        // interrupts it, and the window stays.
        g_mainFrame->CommandWindow()->close();
        return true;
      },
      [&] {
        if (!AtPrompt() || g_debugStopped) return false;
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_TRUE(held);
  EXPECT_NE(Console().find("Interrupt"), std::string::npos) << Console();
}

// A script that may not be interrupted (the start-up script before it allows
// Escape) keeps its stop on Escape; F5 runs it on.
TEST_F(DesktopKeys, EscapeKeepsTheStopOfAScriptThatMayNotBeInterrupted) {
  const std::string startup = dir_ + "/boot.vn";
  std::ofstream(startup) << "DebugBreak()\nbooted = 1\napp = ObjGetFirst(0, \"OBJ_APPLICATION\");\nObjSet(app, 33, 1);\n";
  app_ = std::make_unique<CZdxApp>();
  app_->m_programFolder = bin_dir();
  app_->m_userLanguageIsGerman = [] { return false; };
  bool stillHeld = false;
  double booted = 0;
  Drive({
      [&] {
        if (HeldAt() != 2) return false;
        Focus(GetActiveScriptDocument()->Editor());
        Press(Qt::Key_Escape);
        return true;
      },
      [&] {
        if (!g_debugStopped) return true;  // left: the check below fails
        stillHeld = HeldAt() == 2;
        Press(Qt::Key_F5);
        return true;
      },
      [&] {
        if (!AtPrompt()) return false;
        ql_get_global_scalar(GetInterpreter(), "booted", &booted);
        g_mainFrame->close();
        return true;
      },
  });
  ASSERT_TRUE(app_->InitInstance({"-ini", startup}));
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_TRUE(stillHeld);
  EXPECT_EQ(booted, 1);
  EXPECT_EQ(Console().find("Interrupt"), std::string::npos) << Console();
}

// Breakpoints outlive loading the script again, and F9 in a script that was
// never loaded tells why nothing happens.
TEST_F(DesktopKeys, BreakpointsSurviveLoadAndF9WithoutCodeSaysWhy) {
  Start("again");
  const std::string fresh = dir_ + "/fresh.vn";
  std::ofstream(fresh) << "def Fresh() {\n  f = 1\n}\n";
  CSciDoc* doc = OpenScriptDocument(script_);
  ASSERT_TRUE(doc);
  std::string status;
  bool freshMarker = true, markerAfterLoad = false;
  int heldAt = 0;
  Drive({
      [&] {
        if (!AtPrompt()) return false;
        Focus(doc->Editor());
        doc->Editor()->Send(QsciScintillaBase::SCI_GOTOLINE, 6);
        Press(Qt::Key_F9);
        return Type(("load(\"" + script_ + "\")").c_str());
      },
      [&] {
        if (!AtPrompt()) return false;
        markerAfterLoad = doc->Editor()->HasMarker(7, SCI_MARKER_BREAKPOINT);
        return Type("Outer()");
      },
      [&] {
        if (!HeldAt()) return false;
        heldAt = HeldAt();
        Press(Qt::Key_F5);
        return true;
      },
      [&] {
        if (!AtPrompt() || g_debugStopped) return false;
        CSciDoc* f = OpenScriptDocument(fresh);
        if (!f) return true;
        Focus(f->Editor());
        f->Editor()->Send(QsciScintillaBase::SCI_GOTOLINE, 1);
        Press(Qt::Key_F9);
        freshMarker = f->Editor()->HasMarker(2, SCI_MARKER_BREAKPOINT);
        status = StatusText();
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_TRUE(markerAfterLoad);
  EXPECT_EQ(heldAt, 7);
  EXPECT_FALSE(freshMarker);
  EXPECT_NE(status.find("fresh"), std::string::npos) << status;
  EXPECT_NE(status.find("line 2"), std::string::npos) << status;
}

// Ctrl+S saves the script editor and the text editor; their File menus
// show the keys.
TEST_F(DesktopKeys, CtrlSSavesBothEditors) {
  Start("save");
  const std::string sfile = dir_ + "/edit.vn";
  std::ofstream(sfile) << "x = 1\n";
  const std::string tfile = dir_ + "/notes.txt";
  std::ofstream(tfile) << "plain\n";
  std::string scriptCaption, scriptKeys, textKeys;
  bool textModified = true;
  Drive({[&] {
    if (!AtPrompt()) return false;
    CSciDoc* doc = OpenScriptDocument(sfile);
    if (!doc) return true;
    Focus(doc->Editor());
    QTest::keyClicks(doc->Editor(), "y = 2");
    QTest::keyClick(doc->Editor(), Qt::Key_Return);
    for (int id : {57603, 57607})
      if (QAction* a = BarItem(id)) scriptKeys += a->shortcut().toString().toStdString() + " ";
    Press(Qt::Key_S, Qt::ControlModifier);
    scriptCaption = doc->Frame()->windowTitle().toStdString();
    doc->SetModifiedFlag(false);  // a failed save asks nothing at the end
    auto* text = static_cast<CRichDoc*>(AppOpenDocumentFile(tfile));
    if (!text) return true;
    QApplication::processEvents();
    Focus(text->GetView());
    QTest::keyClicks(text->GetView(), "more ");
    for (int id : {57603, 57607})
      if (QAction* a = BarItem(id)) textKeys += a->shortcut().toString().toStdString() + " ";
    Press(Qt::Key_S, Qt::ControlModifier);
    textModified = text->IsModified();
    text->SetModifiedFlag(false);
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(read_file(sfile), "y = 2\nx = 1\n");
  EXPECT_EQ(scriptCaption.find('*'), std::string::npos) << scriptCaption;
  EXPECT_EQ(scriptKeys, "Ctrl+S Ctrl+P ");
  EXPECT_EQ(textKeys, "Ctrl+S Ctrl+P ");
  EXPECT_FALSE(textModified);
  EXPECT_EQ(read_file(tfile).rfind("more plain", 0), 0u) << read_file(tfile);
}

// Ctrl+N from the command window and File > New by its mnemonics each make
// an untitled page document with one page, shown and active.
TEST_F(DesktopKeys, CtrlNAndFileNewMakeAPageDocument) {
  Start("new");
  std::vector<int> pages;
  bool activeIsNewest = false;
  Drive({[&] {
           // The window's activation comes from the window system after
           // the prompt, late on a busy machine: a key typed before it
           // reaches no shortcut.
           if (!AtPrompt() || QApplication::activeWindow() != g_mainFrame || !QApplication::focusWidget())
             return false;
           Press(Qt::Key_N, Qt::ControlModifier);
           return true;
         },
         [&] {
           if (GetPageTemplate()->Documents().size() != 1) return false;
           Press(Qt::Key_F, Qt::AltModifier);
           return true;
         },
         [&] {
           if (!QApplication::activePopupWidget()) return false;
           Press(Qt::Key_N);
           return true;
         },
         [&] {
           if (GetPageTemplate()->Documents().size() != 2) return false;
           for (CZdxDoc* doc : GetPageTemplate()->Documents()) pages.push_back(doc->GetPageCount());
           CZdxDoc* newest = GetPageTemplate()->Documents().back();
           activeIsNewest = g_mainFrame->MdiArea()->activeSubWindow() == GetPageTemplate()->FrameOf(newest);
           for (CZdxDoc* doc : GetPageTemplate()->Documents()) doc->SetModifiedFlag(false);
           g_mainFrame->close();
           return true;
         }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(pages, (std::vector<int>{1, 1}));
  EXPECT_TRUE(activeIsNewest);
}

// On a page: Ctrl+Y still redoes after the Edit menu was opened while there
// was nothing to redo (its item then reads "Redo: Nothing To Redo"); the
// toolbar's undo drop-down opens under the undo button, counts the lines
// dragged over and undoes them on release.
TEST_F(DesktopKeys, RedoKeyAfterTheEditMenuAndTheUndoDropDown) {
  Start("undo");
  CZdxViewWnd* view = nullptr;
  CLayerList* list = nullptr;
  int steps = 0, afterUndo = 0, afterRedo = 0, afterDrop = 0;
  std::string redoText, dragText, popupTitle;
  QPoint popupAt, buttonCorner;
  bool popupIsDialog = true;
  auto deleteFirst = [&] {
    list->DeselectAll(nullptr);
    list->Select(list->Layers().back(), nullptr);
    Focus(view);
    Press(Qt::Key_Delete);
  };
  Drive({
      [] {
        return Type("d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p); "
                    "ObjSet(p, 1, ObjCreate(\"OBJ_LAYER\")); ObjSet(p, 1, ObjCreate(\"OBJ_LAYER\"));");
      },
      [&] {
        // The new page window leaves the keyboard at the prompt; the user
        // brings it forward.
        if (!AtPrompt() || GetPageTemplate()->Documents().empty()) return false;
        GetPageTemplate()->FrameOf(GetPageTemplate()->Documents().front())->ActivateFrame(1);
        return true;
      },
      [&] {
        if (!(view = GetActivePageView()) || !view->GetPage()) return false;
        list = view->GetPage()->GetLayerList();
        if (list->Layers().size() < 2) return false;
        CUndoStack& stack = view->GetPage()->GetUndoStack();
        deleteFirst();
        deleteFirst();
        steps = stack.StepCount();
        // The Edit menu opened with a click on the bar (Alt+E is the
        // page's own key, so the title has no access key) and closed with
        // Escape, with nothing to redo.
        Focus(view);
        QMenuBar* menuBar = g_mainFrame->menuBar();
        for (QAction* top : menuBar->actions())
          if (top->text() == "Edit") QTest::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(top).center());
        if (!QApplication::activePopupWidget()) redoText = "no Edit menu";
        else if (QAction* redo = BarItem(57644)) redoText = redo->text().toStdString();
        Press(Qt::Key_Escape);  // the menu closes, the bar keeps the keyboard
        Press(Qt::Key_Escape);  // and gives it back
        Press(Qt::Key_Z, Qt::ControlModifier);
        afterUndo = stack.StepCount();
        Press(Qt::Key_Y, Qt::ControlModifier);
        afterRedo = stack.StepCount();
        // The drop-down: a click on the toolbar's "<<" button.
        QToolBar* bar = g_mainFrame->Bar(0xE800);
        QWidget* dropButton = nullptr;
        for (QAction* a : bar->actions()) {
          if (a->data().toInt() == 57643) buttonCorner = bar->widgetForAction(a)->mapToGlobal(QPoint(0, bar->widgetForAction(a)->height()));
          if (a->data().toInt() == 32850) dropButton = bar->widgetForAction(a);
        }
        if (!dropButton) return true;
        g_mainFrame->UpdateBarButtons();  // the idle update
        QTimer::singleShot(0, [&] {
          auto* dlg = dynamic_cast<CUndoDlg*>(QApplication::activePopupWidget());
          if (!dlg) return;
          popupIsDialog = !(dlg->windowFlags() & Qt::Popup);
          popupTitle = dlg->windowTitle().toStdString();
          popupAt = dlg->pos();
          QWidget* vp = dlg->List()->viewport();
          const int h = dlg->List()->RowHeight();
          auto mouse = [vp](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(at), QPointF(vp->mapToGlobal(at)), button, held, Qt::NoModifier);
            QApplication::sendEvent(vp, &e);
          };
          mouse(QEvent::MouseButtonPress, QPoint(10, h / 2), Qt::LeftButton, Qt::LeftButton);
          mouse(QEvent::MouseMove, QPoint(10, h + h / 2), Qt::NoButton, Qt::LeftButton);
          dragText = dlg->Status()->text().toStdString();
          mouse(QEvent::MouseButtonRelease, QPoint(10, h + h / 2), Qt::LeftButton, Qt::NoButton);
        });
        QTest::mouseClick(dropButton, Qt::LeftButton);
        afterDrop = stack.StepCount();
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(redoText, "Redo: Nothing To Redo\tCtrl+Y");
  EXPECT_EQ(afterUndo, steps - 1);
  EXPECT_EQ(afterRedo, steps);
  EXPECT_FALSE(popupIsDialog);
  EXPECT_EQ(popupTitle, "");
  EXPECT_EQ(popupAt, buttonCorner);
  EXPECT_EQ(dragText, "Undoes 2 actions");
  EXPECT_EQ(afterDrop, steps - 2);
}

}  // namespace
