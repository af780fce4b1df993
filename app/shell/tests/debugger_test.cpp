// The debugger in the main frame, offscreen: a script held at a breakpoint,
// step over and step into, run to the end, the variable window, event 5
// dropping a breakpoint without code, an unknown source whose folder prompt
// is cancelled, and closing the window while a script is held.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <map>
#include <fstream>
#include <functional>

#include "editors/console_bridge.h"
#include "debugger_case.h"
#include "editors/console_buffer.h"
#include "editors/breakpoints.h"
#include "editors/sci_doc.h"
#include "editors/sci_editor.h"
#include "editors/sci_view.h"
#include "editors/debug_var_window.h"
#include "shell/debugger_control.h"
#include "lm_sl/ql_debug.h"
#include "lm_sl/quillet.h"
#include "lm_sl/ql_extension.h"
#include "shell/main_frame.h"
#include "dialogs/shell_base.h"
#include "editors/cmd_window.h"
#include "shell/user_commands.h"
#include "util/util_profile.h"
#include "shell/zdx_app.h"

namespace {

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

// Line numbers matter: the tests stop and step on them.
const char* kScript =
    "def Inner(x) {\n"            // 1
    "  y = x * 2\n"               // 2
    "  return y\n"                // 3
    "}\n"                         // 4
    "def Outer() {\n"             // 5
    "  a = 2.5\n"                 // 6
    "  b = Inner(a)\n"            // 7
    "  // no code here\n"         // 8
    "  c = b + 1\n"               // 9
    "  print \"outer done\", c\n" // 10
    "}\n"                         // 11
    "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
    "ObjSet(app, 39);\n"
    "ObjSet(app, 33, 1);\n";

class Debugger : public DebuggerCase {
 protected:
  Debugger() : DebuggerCase("kvdbg") {}

  // Starts the program with the script as its start-up file.
  CZdxApp* Start(const std::string& name) {
    EXPECT_TRUE(StartWith(name, kScript));
    return app_.get();
  }

  static bool Command(int id) { return g_mainFrame->SendMessage(WM_COMMAND, uintptr_t(id), 0) == 1; }
};

// The contrast (as the web's accessibility rules reckon it, 1 to 21) of the
// shown data tip: its most frequent colour inside the frame, the
// background, against the pixel farthest from it in luminance, the text.
// 0 without a shown tip.
double DataTipContrast(const std::string& shot) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !w->inherits("QsciSciCallTip")) continue;
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (!shot.empty()) image.save(QString::fromStdString(shot));
    auto luminance = [](QRgb c) {
      auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
      };
      return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
    };
    // Inside the tip's frame, whose dark line is no text.
    std::map<QRgb, int> counts;
    for (int y = 2; y < image.height() - 2; ++y)
      for (int x = 2; x < image.width() - 2; ++x) ++counts[image.pixel(x, y)];
    if (counts.empty()) return 0;
    QRgb back = counts.begin()->first;
    for (const auto& [c, n] : counts)
      if (n > counts[back]) back = c;
    const double lb = luminance(back);
    double best = 1;
    for (const auto& [c, n] : counts) {
      const double lc = luminance(c);
      best = std::max(best, (std::max(lb, lc) + 0.05) / (std::min(lb, lc) + 0.05));
    }
    return best;
  }
  return 0;
}

TEST_F(Debugger, StepsOverAndIntoRunsToTheEndAndListsTheLocals) {
  CZdxApp* app = Start("dbg");
  ScriptContext* ctx = GetInterpreter();
  ASSERT_TRUE(ctx);
  // A breakpoint on line 7 and one on a line without code: event 5 keeps
  // the first and drops the second.
  CBreakPointList::Add(script_, 7);
  CBreakPointList::Add(script_, 8);
  OnDebugEvent(g_mainFrame, 5, 0);
  ASSERT_EQ(CBreakPointList::Entries(), std::vector<std::string>{script_ + "@7"});

  std::vector<int> stops;
  std::vector<std::string> rows;
  int openCount = 0;
  std::vector<bool> toggles;
  size_t entriesAfterSet = 0;
  std::vector<int> movedTo;
  std::string tip;
  bool dwellTip = false, tipShown = false;
  double tipContrast = 0;
  Drive({
      [] { return Type("Outer()"); },
      [&] {
        if (HeldAt() != 7) return false;
        stops.push_back(7);
        openCount = int(ScriptDocuments().size());
        g_mainFrame->grab().save(QString::fromStdString(bin_dir() + "../debugger-held.png"));
        return Command(ID_DEBUG_STEP_OVER);  // stays in Outer: the next line with code
      },
      [&] {
        if (HeldAt() == 7 || !HeldAt()) return false;
        stops.push_back(HeldAt());
        return Command(ID_DEBUG_RUN);  // no breakpoint ahead: runs to the end
      },
      [] { return AtPrompt() && Console().find("outer done") != std::string::npos && Type("Outer()"); },
      [&] {
        if (HeldAt() != 7) return false;
        return Command(ID_DEBUG_STEP_INTO);  // stops at the callee's first line
      },
      [&] {
        if (HeldAt() == 7 || !HeldAt()) return false;
        stops.push_back(HeldAt());
        GetDataTipText("x", &tip);
        // The mouse resting on the "x" of line 2 ("  y = x * 2") shows it.
        if (CSciDoc* d = GetActiveScriptDocument(); d && d->GetSciView()) {
          dwellTip = d->GetSciView()->ShowDataTip(15 + 6);
          tipShown = d->Editor()->Send(QsciScintillaBase::SCI_CALLTIPACTIVE) != 0;
          QApplication::processEvents();
          tipContrast = DataTipContrast(bin_dir() + "../debugger-datatip.png");
        }
        Command(ID_DEBUG_VARIABLES);  // shown and filled with Inner's locals
        if (CDebugVarWindow* w = DebugVariableWindow()) w->grab().save(QString::fromStdString(bin_dir() + "../debugger-variables.png"));
        if (CDebugVarWindow* w = DebugVariableWindow())
          for (int i = 0; i < w->List()->topLevelItemCount(); ++i)
            rows.push_back(w->List()->topLevelItem(i)->text(0).toStdString() + "|" +
                           w->List()->topLevelItem(i)->text(1).toStdString());
        return Command(ID_DEBUG_RUN);
      },
      [&] {
        if (!AtPrompt() || g_debugStopped) return false;
        // F9 on a line without code changes nothing; on a line with code it
        // sets a breakpoint, and again clears it; on the comment inside a
        // function it lands on the next statement.
        CSciDoc* doc = GetActiveScriptDocument();
        toggles.push_back(CSciView::ToggleBreakpoint(ctx, doc, 5));
        toggles.push_back(CSciView::ToggleBreakpoint(ctx, doc, 9));
        entriesAfterSet = CBreakPointList::Entries().size();
        toggles.push_back(CSciView::ToggleBreakpoint(ctx, doc, 9));
        toggles.push_back(CSciView::ToggleBreakpoint(ctx, doc, 8));
        if (CSciEditor* e = doc ? doc->Editor() : nullptr)
          for (int line = 1; line <= 20; ++line)
            if (e->HasMarker(line, SCI_MARKER_BREAKPOINT)) movedTo.push_back(line);
        toggles.push_back(CSciView::ToggleBreakpoint(ctx, doc, 9));
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(toggles, (std::vector<bool>{false, true, true, true, true}));
  EXPECT_EQ(movedTo, (std::vector<int>{7, 9}));
  EXPECT_EQ(entriesAfterSet, 2u);
  EXPECT_EQ(CBreakPointList::Entries(), std::vector<std::string>{script_ + "@7"});
  EXPECT_EQ(stops, (std::vector<int>{7, 9, 2}));
  EXPECT_EQ(tip, "x = 2.5");
  EXPECT_TRUE(dwellTip);
  EXPECT_TRUE(tipShown);
  // The tip is readable: dark text on a light tip, whatever the palette.
  EXPECT_GE(tipContrast, 7.0);
  EXPECT_FALSE(GetDataTipText("x", &tip));  // only while held
  EXPECT_EQ(openCount, 1);  // the document was opened from the breakpoint's path
  EXPECT_EQ(rows, (std::vector<std::string>{"x | 2.5", "y|???undefined???"}));
  EXPECT_EQ(app->m_exitCount, 1);
}

// DebugBreak() stops at the next line wherever it is called: typed at the
// prompt (in the function the line calls), in a loaded file, inside a
// function and in the start-up script, which runs before the host window
// is known. Each stop shows its file, found where the interpreter read it.
TEST_F(Debugger, DebugBreakStopsAtTheNextLineInFourPlaces) {
  const std::string sub = dir_ + "/sub.vn";
  std::ofstream(sub) << "s1 = 1\nDebugBreak()\ns3 = 3\ns4 = 4\n";
  const std::string startup = dir_ + "/boot.vn";
  std::ofstream(startup) << "def Inside() {\n  DebugBreak()\n  i3 = 3\n  return i3\n}\n"
                         << "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\nObjSet(app, 33, 1);\n"
                         << "DebugBreak()\nbooted = 1\n";
  app_ = std::make_unique<CZdxApp>();
  app_->m_programFolder = bin_dir();
  app_->m_userLanguageIsGerman = [] { return false; };
  std::vector<std::string> stops;
  auto held = [&](const char* file, int line) {
    CSciDoc* d = GetActiveScriptDocument();
    if (!g_debugStopped || !d || d->CurrentLine() != line || d->FileTitle() != file) return false;
    stops.push_back(std::string(file) + ":" + std::to_string(line));
    return Command(ID_DEBUG_RUN);
  };
  // The start-up script stops inside InitInstance: the steps run from the
  // stop loop.
  Drive({
      [&] { return held("boot", 9); },
      [] { return Type("DebugBreak(); Outer()"); },
      [&] { return held("dbg", 6); },
      [&] { return AtPrompt() && Type(("load(\"" + sub + "\")").c_str()); },
      [&] { return held("sub", 3); },
      [&] { return AtPrompt() && Type("Inside()"); },
      [&] { return held("boot", 3); },
      [&] {
        if (!AtPrompt()) return false;
        g_mainFrame->close();
        return true;
      },
  });
  ASSERT_TRUE(app_->InitInstance({"-ini", startup}));
  // Outer comes from a file of its own, loaded by the start-up script's
  // caller here: the prompt's stop lands in it.
  script_ = dir_ + "/dbg.vn";
  std::ofstream(script_) << kScript;
  ASSERT_EQ(ql_eval_file(GetInterpreter(), script_.c_str(), nullptr), 0u);
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(stops, (std::vector<std::string>{"boot:9", "dbg:6", "sub:3", "boot:3"}));
  EXPECT_NE(Console().find("outer done"), std::string::npos);
}

TEST_F(Debugger, UnknownSourceWithTheFolderPromptCancelledRunsOn) {
  CZdxApp* app = Start("lost");
  std::string script = script_;
  ASSERT_EQ(ql_set_breakpoint(GetInterpreter(), "lost", 7, 1), 7);
  std::remove(script.c_str());  // nothing to show the stop in
  std::vector<std::string> prompts;
  g_debugFolderPrompt = [&](const std::string&, const std::string& prompt) {
    prompts.push_back(prompt);
    return std::string();
  };
  Drive({
      [] { return Type("Outer()"); },
      [] {
        if (!AtPrompt() || Console().find("outer done") == std::string::npos) return false;
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts[0], "Find:  lost.vn");
  EXPECT_TRUE(ScriptDocuments().empty());
}

TEST_F(Debugger, AQuitWhileHeldEndsTheProgramOnce) {
  // The window closed, and SIGTERM: no question, the held script is
  // interrupted and the program ends after it unwound.
  for (bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "close");
    CZdxApp* app = Start("held");
    CBreakPointList::Add(script_, 7);
    OnDebugEvent(g_mainFrame, 5, 0);
    Drive({
        [] { return Type("while (1) { Outer() }"); },
        [by_signal] {
          if (HeldAt() != 7) return false;
          if (by_signal) std::raise(SIGTERM);
          else g_mainFrame->close();
          return true;
        },
    });
    EXPECT_EQ(app->Run(), 0);
    EXPECT_FALSE(timed_out_);
    EXPECT_EQ(app->m_exitCount, 1);
    EXPECT_FALSE(app->m_exitInsideRun);
    EXPECT_EQ(g_debugStopped, 0);
    app_.reset();
    ResetDebuggerControl();
    CloseAllScriptDocuments();
    CBreakPointList::Clear();
    ResetConsoleBridge();
    CConsoleBuffer::Free();
  }
}

}  // namespace
