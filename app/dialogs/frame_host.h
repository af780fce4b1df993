// What the dialogs and editors ask of the main frame and the application
// object around them: the main window and its MDI area, status panes,
// full-screen view, the interpreter, the printer, the interface language,
// user commands and the debugger's data tips. The desktop shell installs
// its own at start-up (InstallShellFrameHost); without one (tests, programs
// without the desktop) every call answers as a program without a main
// window would.
#pragma once
#include <string>

class CCmd;
class QMdiArea;
class QMdiSubWindow;
class QPrinter;
class QWidget;
struct ScriptContext;

// The main frame's menus by the kind of the active child window.
enum : int { MENU_KIND_NONE = 10, MENU_KIND_PAGE = 3, MENU_KIND_RICH = 5, MENU_KIND_SCRIPT = 21 };

class FrameHost {
 public:
  virtual ~FrameHost() = default;

  // The main frame's window (the owner of boxes and dialogs); null when
  // there is none.
  virtual QWidget* MainWindow() { return nullptr; }
  // The MDI area of the main frame that document windows go into.
  virtual QMdiArea* MdiArea() { return nullptr; }
  // The main frame's status panes 0 to 2 (null leaves a pane as it is).
  virtual void SetStatusTexts(const char*, const char*, const char*) {}
  // Empties the format bar's face list (a view without character formats
  // became active).
  virtual void ClearFormatBarFaces() {}
  // The command window is going: the frame forgets it.
  virtual void CommandWindowClosed(CCmd*) {}
  // Whether the main frame shows full-screen; switches full-screen view.
  virtual bool IsFullScreen() { return false; }
  virtual void ToggleFullScreen() {}
  // Marks an editor's window with its template's menu (MENU_KIND_RICH,
  // MENU_KIND_SCRIPT).
  virtual void SetWindowMenuKind(QMdiSubWindow*, int) {}

  // The application's interpreter; null before it exists.
  virtual ScriptContext* Interpreter() { return nullptr; }
  // True while a script runs (an interpreter run is active and
  // interruptible).
  virtual bool ScriptRunning() { return false; }
  // The application's printer; null: nothing to print on.
  virtual QPrinter* Printer() { return nullptr; }
  // The interface language: true English, false German.
  virtual bool English() { return true; }
  // The script function of a user command (at least 80 bytes): position + 1,
  // or 0 when no user command has the id.
  virtual int UserCommandFunction(int, char*) { return 0; }
  // While the debugger holds a script: the data tip of a word under the
  // mouse in a script editor. False when there is none.
  virtual bool DataTipText(const char*, std::string*, int) { return false; }
};

// Installs the host (null: the quiet defaults again). The host lives as
// long as it is installed.
void SetFrameHost(FrameHost* host);
FrameHost& GetFrameHost();
