// Message boxes and log entries that the host shows. The desktop program
// installs a message-box handler and a log handler; without them boxes and
// entries take the report channel of x_text.h (standard error by default)
// and questions answer their default.
#pragma once
#include "xlib/x_export.h"

X_BEGIN_DECLS

// Kinds of message boxes.
enum { X_MB_INFO = 1, X_MB_WARNING = 2, X_MB_ERROR = 3, X_MB_QUESTION = 4 };
// Flags of a question: its buttons, and which one is the default.
enum { X_MB_YESNO = 1, X_MB_YESNOCANCEL = 2, X_MB_DEFAULT_FIRST = 4, X_MB_DEFAULT_SECOND = 8,
       X_MB_DEFAULT_THIRD = 16 };
// Answers of the question boxes (also the codes that name a default button).
enum { X_MB_ANSWER_YES = 4, X_MB_ANSWER_NO = 8, X_MB_ANSWER_CANCEL = 16 };

// (owner, kind, flags, text) -> answer code.
typedef int (*x_message_box_handler)(void* owner, int kind, int flags, const char* text);
// (kind: X_REPORT_ERROR, X_REPORT_WARNING or X_REPORT_INFO of x_text.h,
// source or null, text).
typedef void (*x_log_handler)(int kind, const char* source, const char* text);

// Install a handler (null removes it); the previous one is returned.
X_API x_message_box_handler x_message_box_set_handler(x_message_box_handler handler);
X_API x_log_handler x_log_set_handler(x_log_handler handler);

// A host with no window of its own (the console host) says so as it
// starts. Its scripts' boxes and dialogs are then shown only where someone
// can see them: on a platform that draws nowhere (Qt's offscreen or
// minimal platform, a scripted job on a machine without a screen) nothing
// is shown, and every call that would ask answers at once as it does
// without a display.
X_API void x_set_console_host(int yes);
X_API int x_console_host(void);

// Boxes with an owner (null for none) and a printf-style text. Every text
// of a box, here and in x_message_box_error of x_text.h, is UTF-8 (the
// system's): callers holding a script's Windows-1252 text convert it once
// before, and handlers show it as it comes.
X_API void x_message_box_error_0(void* owner, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
X_API void x_message_box_warning_0(void* owner, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
X_API void x_message_box_info_0(void* owner, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Questions: the answer X_MB_ANSWER_YES, _NO or (three buttons) _CANCEL.
// `default_answer` names the default button by its answer code; without a
// handler the question answers it.
X_API int x_message_box_question_yesno_0(void* owner, int default_answer, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
X_API int x_message_box_question_yesnocancel_0(void* owner, int default_answer, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// A log entry with a source ("Quillet: file(12)") or null.
X_API void x_log_entry(int kind, const char* source, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

X_END_DECLS
