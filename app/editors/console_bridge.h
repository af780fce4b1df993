// The console bridge: the six interpreter hooks that tie the one interpreter
// context to the windows, and the hand-over of typed lines and output text.
// Windows are reached by messages (WM_USER+1, WM_USER+2, WM_USER+4 to the
// host window; the output command to the output window), delivered as
// direct calls on the user-interface thread. Input line and output text are
// single slots: a new line replaces an untaken one, new output unfetched
// output.
#pragma once
#include <cstdint>

struct ScriptContext;

enum : unsigned { WM_COMMAND = 0x0111, WM_USER = 0x0400 };

// A window that takes messages; SendMessage returns the handler's answer.
class CMessageTarget {
 public:
  virtual ~CMessageTarget() = default;
  virtual intptr_t SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
};

// The interpreter callbacks that start-up installs.
// Waits for a typed line: tells the host (WM_USER+1, 1) and runs its loop
// (WM_USER+2) until a line is handed over; the line, converted to
// Windows-1252, goes into buffer with its line end, cut to size - 1
// (QL_INPUT_TOO_LONG then). 0 with an empty buffer when the program ends.
int InputHook(ScriptContext* ctx, char* buffer, int size);
// Output (Windows-1252, up to its NUL or `length`): stored as UTF-8 in
// pieces of at most kConsoleOutputPiece bytes, each announced to the output
// window with its command.
void OutputHook(ScriptContext* ctx, const char* text, int length);
// Dispatches the pending events, then reports and clears the abort request.
int AbortHook(ScriptContext* ctx);
// Debugger events go to the host window (WM_USER+4) and its answer back.
int DebugHook(ScriptContext* ctx, int event, void* data);
// Script names through FindScriptFile (1 found, with the path in out).
int FileNameHook(ScriptContext* ctx, const char* name, char* out);
// The wait cursor while statements run, the arrow at the prompt: state 3 (a
// statement starts) sets the forced-wait flag and shows the wait cursor,
// state 1 (a poll while running) shows it again while the flag is set,
// state 2 (the prompt) clears the flag and shows the arrow. The wait cursor
// goes by itself when the event loop runs.
void BusyHook(ScriptContext* ctx, int state);
// Whether the wait cursor of the hook shows now.
bool BusyWaitCursorShown();

// The window that receives WM_USER+1, WM_USER+2 and WM_USER+4 (null: none).
void SetHostWindow(CMessageTarget* window);
// The window that takes the debugger's events (WM_USER+4) before the host
// window is known: the start-up script runs before that, and a stop in it
// must reach the debugger all the same (stops, entries, exits, breakpoint
// changes; the per-statement events wait for the host window).
void SetDebugWindow(CMessageTarget* window);
CMessageTarget* GetHostWindow();
// The window and command that receive interpreter output.
void SetOutputWindow(CMessageTarget* window, int command);
CMessageTarget* GetOutputWindow();

// Hands a line (UTF-8, without its line end) to the interpreter as if typed
// in the command window: copies it (replacing a line not taken yet), sends
// the host WM_USER+1 with 0 and marks it ready. Returns the bytes copied.
int ConsoleSupplyInputLine(const char* text);
// Takes the pending output text (UTF-8) into buffer, at most size - 1 bytes
// and never a character cut in two (the rest is dropped), and terminates
// it; the number taken, 0 when nothing is pending. The output hook hands
// texts over in pieces of at most kConsoleOutputPiece bytes, so a caller
// with a buffer of kConsoleOutputPiece + 1 gets every piece whole.
enum : int { kConsoleOutputPiece = 511 };
int ConsoleFetchOutput(char* buffer, int size);
// Sets the abort request that AbortHook reports (and clears) at its next poll.
void RequestScriptAbort();
// Whether an abort request waits for the next poll.
bool ScriptAbortRequested();
// Forgets pending input, output and abort request (tests).
void ResetConsoleBridge();
