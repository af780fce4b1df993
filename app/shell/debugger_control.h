// The script debugger as the main frame runs it: the interpreter's debug
// events (WM_USER+4), the commands Run to next Breakpoint, Step Over, Step
// Into and Variable Window, the stop loop that keeps the program working
// while a script is held at a line, and finding the script of a stop.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class CMainFrame;
class CSciDoc;
class CDebugVarWindow;

// Commands of the debugger.
enum : int {
  ID_DEBUG_RUN = 34776,
  ID_DEBUG_STEP_INTO = 34777,
  ID_DEBUG_TOGGLE_BREAKPOINT = 34778,
  ID_DEBUG_STEP_OVER = 34779,
  ID_DEBUG_VARIABLES = 34781,
};

// Process-wide debugger state (user-interface thread only).
extern int g_debugStopped;   // 1 while the stop loop holds a script
extern int g_debugContinue;  // set by Run and the step commands; ends the stop loop
extern int g_debugMode;      // 5 run to the next breakpoint, 10 step over, 11 step into
extern int g_debugDepth;     // calls below the line where Step Over was chosen

// WM_USER+4: one debugger event (code, data); returns 1.
intptr_t OnDebugEvent(CMainFrame* frame, uintptr_t code, intptr_t data);
// The debugger's commands; true when the id is one of them (handled).
bool IsDebugCommand(int id);
bool OnDebugCommand(CMainFrame* frame, int id);

// Lets every open script document re-apply its breakpoint markers.
void MarkBreakpointsInEditors();
// Refills the variable window when it is visible.
void RefreshVariables();
// Finds or opens the script document of an interpreter source name (the
// file name without folder and extension); null when there is none.
CSciDoc* FindScriptDocument(CMainFrame* frame, const char* name);
// The loop that keeps the program running while a script is held.
void DebugStopLoop();
// While a script is held: the data tip of the word under the mouse in a
// script editor (UTF-8): a text macro, a function's prototype, a variable's
// value, or for "a.b.c" the map value reached up to the piece under the
// mouse (position: the mouse's character offset within the word). False
// when the word names nothing or no script is held.
bool GetDataTipText(const char* word, std::string* text, int position = 0);

// A quit (window closed, automation Quit, SIGTERM) while a script is held:
// the held script is interrupted and the stop loop left once; later stops
// of that run are passed by, and the program ends after the script unwound.
void DebugRequestQuit();
bool DebugQuitting();

// The debugger's folder prompt: "" after cancel, else the chosen folder
// with a trailing "/", remembered as "VNDebug"/"LastDebugDir".
std::string BrowseDebugFolder(const char* start, const char* prompt);
// Tests answer the folder prompt here instead (the folder, or "" to cancel).
extern std::function<std::string(const std::string& start, const std::string& prompt)> g_debugFolderPrompt;

// The variable window (null before the first 34781).
CDebugVarWindow* DebugVariableWindow();
// Forgets the debugger state and the window (tests, and the frame's end).
void ResetDebuggerControl();
