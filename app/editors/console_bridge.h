// Stand-in for the console bridge of the editors: the six interpreter hooks
// that tie the interpreter to the windows, and the hand-over of input lines
// and output text. Windows are reached by messages (WM_USER+1, WM_USER+2,
// WM_USER+4 to the host window; the output command to the output window),
// delivered as direct calls.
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
int InputHook(ScriptContext* ctx, char* buffer, int size);
void OutputHook(ScriptContext* ctx, const char* text, int length);
int AbortHook(ScriptContext* ctx);
int DebugHook(ScriptContext* ctx, int event, void* data);
int FileNameHook(ScriptContext* ctx, const char* name, char* out);
void BusyHook(ScriptContext* ctx, int state);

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
// in the command window: copies it, sends the host WM_USER+1 with 0 and
// marks it ready.
void ConsoleSupplyInputLine(const char* text);
// Takes at most size - 1 bytes of pending output (UTF-8, never a character
// cut in two) into buffer; the number taken, 0 when none is pending.
int ConsoleFetchOutput(char* buffer, int size);
// Sets the abort request that AbortHook reports (and clears) at its next poll.
void RequestScriptAbort();
// Forgets pending input, output and abort request (tests).
void ResetConsoleBridge();
