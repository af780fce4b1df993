// What the dialogs and editors ask of the main frame and the application
// object around them: the main window and its MDI area, status panes,
// full-screen view, the interpreter, the printer, the interface language,
// user commands, the debugger's data tips, and what the text editor needs
// besides (format bar, file reads' status window, help, script hooks, its
// dialogs and boxes, the recent-file list). The desktop shell installs
// its own at start-up (InstallShellFrameHost); without one (tests, programs
// without the desktop) every call answers as a program without a main
// window would.
#pragma once
#include <ctime>
#include <string>

class CCmd;
class CRichView;
class CTrackFrame;
class QMdiArea;
class QMdiSubWindow;
class QPoint;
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

  // ---- the text editor ----
  // The format bar goes to an editor view in its mode (1 plain, 2 rich).
  virtual void SetFormatBarOwner(CRichView*, int) {}
  // The view lets the format bar go: when it still owns it, the bar goes
  // back to the main frame with mode 0.
  virtual void ReleaseFormatBar(CRichView*) {}
  // Empties the main frame's diagram box (no page is active).
  virtual void EmptyDiagramBox() {}
  // The status window of file reads (progress in percent), or null.
  virtual CTrackFrame* TrackFrame() { return nullptr; }
  // Help for a keyword; the empty keyword opens the contents.
  virtual void ShowKeywordHelp(const std::string&) {}
  // The editor's script context menu "EdOnShowMenu" at a screen position.
  virtual void ShowEditorMenu(int, const QPoint&) {}
  // Calls a script function with (handle, text); the text is UTF-8 and
  // reaches the script in Windows-1252. False when there is none.
  virtual bool CallEditorScript(const char*, int, const std::string&) { return false; }
  // Classifies a file as the shell does into *kind: -1 unreadable (*error
  // errno), 4 rich text, 5 plain text, 8 a program file, other values
  // other kinds. False: the host does not classify (the editor looks at
  // the file itself).
  virtual bool DetectFileKind(const std::string&, int*, int*) { return false; }
  // A message box with the exclamation icon; false when the host has none
  // (the editor then shows its own).
  virtual bool WarningBox(const std::string&) { return false; }
  // The recent-file list gains a path.
  virtual void AddRecentFile(const std::string&) {}
  // Asks a running script to stop.
  virtual void RequestScriptAbort() {}
  // The "Set Tab Stops" dialog on *width: 1 OK, 0 cancelled, -1 the host
  // has none (the editor asks for the number itself).
  virtual int RunTabStopsDialog(QWidget*, int*) { return -1; }
  // The colour menu under the format bar: true with the chosen colour
  // (0xBBGGRR), false when nothing was chosen.
  virtual bool RunColorMenu(QWidget*, unsigned*) { return false; }
  // The colour of a colour command (33782 to 33798); false when the host
  // has no colour menu (the editor knows only "automatic", 33798).
  virtual bool ColorOfCommand(int, unsigned*) { return false; }
  // A path open as a page or script document: activates it and gives true.
  virtual bool ActivateOtherDocument(const std::string&) { return false; }
  // The time now (tests fix it).
  virtual std::time_t Now() { return std::time(nullptr); }
};

// Installs the host (null: the quiet defaults again). The host lives as
// long as it is installed.
void SetFrameHost(FrameHost* host);
FrameHost& GetFrameHost();
