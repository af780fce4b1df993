// Translation of the system's English texts and the runtime's reports.
#pragma once
#include "xlib/x_export.h"

X_BEGIN_DECLS

// The text in the current language. English is the identity; German comes
// from the table registered for the domain. The result lives as long as the
// process (never free it).
X_API const char* x_get_text(const char* domain, const char* english);
// "de" when German is chosen, else null.
X_API const char* x_get_text_get_lang(void);
// Chooses the language: "de" or "en" (null means English).
X_API void x_get_text_set_lang(const char* lang);
// The language the environment names, for a program without a language
// setting of its own (quillet): the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty; "de" when it begins with "de", else null
// (English). The page model takes its texts by the same rule, so that a
// program choosing by it speaks one language with them.
X_API const char* x_get_text_lang_of_environment(void);
// Adds English-to-German pairs for a domain; `pairs` ends with a null English text.
X_API void x_get_text_register(const char* domain, const char* const (*pairs)[2]);

// Reports. Handlers installed by the host receive them; without one they go
// to standard error.
typedef void (*x_report_handler)(int kind, const char* text);
enum { X_REPORT_MESSAGE_BOX = 1, X_REPORT_ERROR = 2, X_REPORT_WARNING = 3,
       X_REPORT_INFO = 4, X_REPORT_TRACE = 5 };
X_API void x_set_report_handler(x_report_handler handler);
X_API void x_message_box_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
X_API void x_log_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
X_API void x_log_warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
X_API void x_log_info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Traces are silent unless KV_TRACE is set in the environment.
X_API void x_debug_trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

X_END_DECLS
