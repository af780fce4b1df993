// The script built-in library lm_lib: what scripts load (ql_autoload) and the
// three functions the desktop program links.
#pragma once
#include "lm_sl/ql_value.h"

X_BEGIN_DECLS

// Registers the library's script functions in ctx, in the order of the
// registration table; returns 1.
X_API int ql_autoload(ScriptContext* ctx);
// Makes `window` (the host's main frame, a QWidget*) the window that owner
// queries go to; returns it.
X_API void* SetMainFrameWnd(void* window);
// Nonzero when the topmost open script dialog has a help reference; 0 when
// none is open.
X_API int SLDialogHasHelp(void);
// Enables the windows of every open script dialog, bottom to top; 1 when at
// least one is open, else 0.
X_API int DialogBox_Enable(void);

// The host's help for a script dialog's Help command (button or F1): the
// keyword and the help file of the dialog's help text. Without a handler the
// library writes both to the interpreter's output. Returns the previous
// handler (null for none); null restores the default.
typedef void (*ScriptDialogHelpHandler)(const char* keyword, const char* file);
X_API ScriptDialogHelpHandler SetScriptDialogHelpHandler(ScriptDialogHelpHandler handler);

// The host's wait for a data file that ReadDataColumns reads, which may
// take long (millions of lines) or wait on its writer (a FIFO): the handler
// runs work(arg) to its end on a thread of its own and keeps its windows
// alive meanwhile, and a request to stop (x_interrupt_request, from any
// thread) ends the work soon. lines(arg) answers, from any thread, the
// lines read so far; path names the file (UTF-8). Returns the previous
// handler; null (the default) runs the work on the caller's thread.
typedef void (*LongReadHandler)(void (*work)(void* arg), unsigned long long (*lines)(void* arg), void* arg,
                                const char* path);
X_API LongReadHandler SetLongReadHandler(LongReadHandler handler);

X_END_DECLS
