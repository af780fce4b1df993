// Message boxes and log entries through the host's handlers.
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "x_report_internal.h"

namespace {
// Formats message boxes and log entries and hands them to whichever handlers the host has
// installed. The variadic entry points go through box, which falls back to the report channel and
// a default answer when no box handler is set; x_log_entry does the same for log lines. In the
// other direction, dispatch_to_host_handlers offers finished report text to the same two handlers.
// The handler pointers are atomic, so they can be swapped while other threads report.
std::atomic<x_message_box_handler> g_box{nullptr};
std::atomic<x_log_handler> g_log{nullptr};

int box(void* owner, int kind, int flags, const char* fmt, va_list ap, int fallback) {
  // The whole text, however long: scripts format boxes of any size.
  std::string buf;
  if (fmt) {
    // The measuring pass uses up its va_list, so it runs on a copy and ap stays fresh for the real
    // formatting.
    va_list measure;
    va_copy(measure, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (n > 0) {
      // One extra char for the terminator vsnprintf writes; the second resize drops it again. An
      // empty result or a formatting error leaves buf empty.
      buf.resize(size_t(n) + 1);
      std::vsnprintf(buf.data(), buf.size(), fmt, ap);
      buf.resize(size_t(n));
    }
  }
  const char* text = buf.c_str();
  if (x_message_box_handler h = g_box.load()) return h(owner, kind, flags, text);
  // No host window: the report channel shows the text, the default answers.
  switch (kind) {
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    case X_MB_INFO: x_log_info("%s", text); break;
    case X_MB_WARNING: x_log_warning("%s", text); break;
    default: x_message_box_error("%s", text); break;
  }
  return fallback;
}

int default_flag(int answer) {
  switch (answer) {
    case X_MB_ANSWER_NO: return X_MB_DEFAULT_SECOND;
    case X_MB_ANSWER_CANCEL: return X_MB_DEFAULT_THIRD;
    default: return X_MB_DEFAULT_FIRST;
  }
}
}  // namespace

// Returns 1 once a handler has taken the text, and 0 when none is installed for this kind or the
// kind is unknown.
int xlib::dispatch_to_host_handlers(int kind, const char* text) {
  if (kind == X_REPORT_MESSAGE_BOX) {
    x_message_box_handler h = g_box.load();
    if (!h) return 0;
    h(nullptr, X_MB_ERROR, 0, text);
    return 1;
  }
  if (kind == X_REPORT_ERROR || kind == X_REPORT_WARNING || kind == X_REPORT_INFO) {
    x_log_handler h = g_log.load();
    if (!h) return 0;
    h(kind, nullptr, text);
    return 1;
  }
  return 0;
}

// Returns the previous handler, so a caller can put it back later.
x_message_box_handler x_message_box_set_handler(x_message_box_handler handler) { return g_box.exchange(handler); }
x_log_handler x_log_set_handler(x_log_handler handler) { return g_log.exchange(handler); }

namespace {
std::atomic<int> g_console_host{0};
}  // namespace

void x_set_console_host(int yes) { g_console_host.store(yes ? 1 : 0); }
int x_console_host(void) { return g_console_host.load(); }

// Needs owner and fmt in the enclosing function. The result argument is pasted before the call:
// (void) drops the answer, "answer =" stores it so that va_end still runs before the return.
#define X_BOX(kind, flags, fallback, result) \
  va_list ap;                                \
  va_start(ap, fmt);                         \
  result box(owner, kind, flags, fmt, ap, fallback); \
  va_end(ap)

void x_message_box_error_0(void* owner, const char* fmt, ...) { X_BOX(X_MB_ERROR, 0, 0, (void)); }
void x_message_box_warning_0(void* owner, const char* fmt, ...) { X_BOX(X_MB_WARNING, 0, 0, (void)); }
void x_message_box_info_0(void* owner, const char* fmt, ...) { X_BOX(X_MB_INFO, 0, 0, (void)); }

int x_message_box_question_yesno_0(void* owner, int default_answer, const char* fmt, ...) {
  // Any value but NO becomes YES, so the preselected button and the fallback answer agree.
  if (default_answer != X_MB_ANSWER_NO) default_answer = X_MB_ANSWER_YES;
  int answer;
  X_BOX(X_MB_QUESTION, X_MB_YESNO | default_flag(default_answer), default_answer, answer =);
  return answer;
}

int x_message_box_question_yesnocancel_0(void* owner, int default_answer, const char* fmt, ...) {
  if (default_answer != X_MB_ANSWER_NO && default_answer != X_MB_ANSWER_CANCEL) default_answer = X_MB_ANSWER_YES;
  int answer;
  X_BOX(X_MB_QUESTION, X_MB_YESNOCANCEL | default_flag(default_answer), default_answer, answer =);
  return answer;
}

void x_log_entry(int kind, const char* source, const char* fmt, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, fmt);
  text[0] = '\0';
  // Unlike box, this cuts the text at 2047 characters.
  if (fmt) std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (x_log_handler h = g_log.load()) {
    h(kind, source, text);
    return;
  }
  // The handler gets source separately; here it becomes a prefix, as in "source: text", and a null
  // source adds nothing.
  const char* src = source ? source : "";
  const char* sep = source ? ": " : "";
  switch (kind) {
    case X_REPORT_ERROR: x_log_error("%s%s%s", src, sep, text); break;
    case X_REPORT_WARNING: x_log_warning("%s%s%s", src, sep, text); break;
    default: x_log_info("%s%s%s", src, sep, text); break;
  }
}
