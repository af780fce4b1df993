// What every part of the desktop (the shell, its dialogs and editors)
// shares: command ids, the flags of the message loop, and message boxes.
#pragma once
#include <functional>
#include <string>
#include "model/dialog_ids.h"

class QWidget;

// Command ids.
enum : int {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_MRU_FIRST = 57616,
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_WINDOW_CASCADE = 57650,
  ID_WINDOW_TILE_HORZ = 57651,
  ID_VIEW_STATUS_BAR = 59393,
  SC_CLOSE = 0xF060,
  ID_OPTIONS = 32776,
  ID_VIEW_FULLSCREEN = 32784,
  ID_COMMAND_WINDOW = 32817,
  ID_HELP_CONTENTS = 32838,
  ID_EDIT_Y_COORDINATE = 32918,
  ID_INDICATOR_1 = 32811,
  ID_INDICATOR_2 = 32941,
  ID_RUN_INTERPRETER = 35002,
  ID_INTERPRETER_OUTPUT = 35003,
  ID_VIEW_EVENT_WINDOW = 34771,
  ID_EVENT_WINDOW_CONFIGURE = 34772,
  // Commands that no menu item, key or tool bar button of the resources
  // sends, so the generated header lacks them: the framework's edit and
  // print commands that editors answer, the view's Escape (closes an
  // in-place object, leaves full screen) and the end of in-place editing.
  ID_FILE_PRINT_DIRECT = 57608,
  ID_EDIT_CLEAR = 57632,
  ID_EDIT_SELECT_ALL = 57642,
  ID_CANCEL_MODE = 32923,
  ID_END_IN_PLACE = 32924,
  ID_WINDOW_FIRST_CHILD = 65280,  // the numbered windows of the Window menu, up to 65288
  ID_WINDOW_LIST = 65289,
};

// String ids.
enum : unsigned {
  IDS_OLE_INIT_FAILED = 111,
  IDS_QUILLET_BUSY = 11155,
  IDS_WARNING = 43005,
  IDS_ERROR = 43006,
  IDS_FATAL_ERROR = 43007,
  IDS_EVENT_VIEWER = 61236,
};

// Flags of the message loop (user-interface thread only).
extern int g_exitRequest;    // asks the loop to end the program
extern int g_leaveLoop;      // makes the innermost loop return after the current message
extern int g_loopDone;       // the program has finished (ExitInstance ran)
extern int g_atPrompt;       // the interpreter waits at its prompt
extern int g_logCommands;    // user-command dispatch writes event-log entries
extern int g_quitPosted;     // a quit message waits (the window system's WM_QUIT)
extern int g_boxDepth;       // boxes of AppMessageBox up (answered by a test's function too)
extern int g_quitBySignal;   // the quit came from SIGTERM, SIGINT or SIGHUP (its number): no box waits for an answer
extern void* g_debuggerContext;  // the debugger holds a script (set by the debugger)
extern std::string g_timerFunction;  // the script function of the main frame's timer

// What WM_USER+5 points to: a log entry for the event window.
struct LogEntryMessage {
  int kind;
  const char* source;
  const char* text;
};

// Posts the quit message: every loop level ends.
void PostQuitMessage();

// Windows-style message boxes: style bits and answers.
enum : unsigned {
  MB_OK = 0, MB_OKCANCEL = 1, MB_YESNOCANCEL = 3, MB_YESNO = 4,
  MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
};

// Shows a modal box (owner may be null) and returns the answer (IDOK...).
// After a quit signal it shows none and answers as Escape would.
int AppMessageBox(QWidget* owner, const std::string& text, unsigned style, const std::string& caption = "");
// Tests answer boxes with a function instead (null: real boxes again).
using MessageBoxScript = std::function<int(const std::string& text, unsigned style)>;
void SetMessageBoxScript(MessageBoxScript script);
// The caption of the last box shown or answered by the script ("Korvane"
// when the caller gave none).
const std::string& LastMessageBoxCaption();

// A text of the "korvane" domain in the current language.
std::string Tr(const char* english);
// Makes Qt's own texts follow the interface's language: the standard
// dialog buttons and the key names of menu shortcuts from the "korvane"
// domain of the language library, the rest of Qt's dialogs (File > Open's
// labels and columns among them) from Qt's translations for that language.
// Called again after the language changes.
void InstallInterfaceTranslator();
// A string resource of the current language library.
std::string ResString(unsigned id);
