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

X_END_DECLS
