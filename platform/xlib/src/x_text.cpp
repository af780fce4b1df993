// Text translation and the runtime's report channel.
#include "xlib/x_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "x_report_internal.h"

namespace {
// Translates English strings into German through per-domain tables, and sends formatted reports to
// whoever listens for them. Registering pairs fills the tables, setting the language switches them
// on, and a lookup that misses at any step hands back the English pointer it was given. These
// calls share one process-wide catalog and take its mutex. The variadic report functions all end
// in report(), which tries the host handlers first, then g_handler, and writes to stderr when
// neither takes the message.
struct Catalog {
  std::mutex lock;
  std::string lang;  // "" English, "de" German
  // domain -> english -> german; strings stay put once inserted
  std::map<std::string, std::map<std::string, std::string>> tables;
};
Catalog& catalog() {
  static Catalog* c = new Catalog;  // lives to the end of the process
  return *c;
}
x_report_handler g_handler = nullptr;

void report(int kind, const char* prefix, const char* fmt, va_list ap) {
  // The text is cut to 2047 characters plus the terminator, so handlers get a longer message
  // shortened.
  char buf[2048];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  if (xlib::dispatch_to_host_handlers(kind, buf)) return;
  if (g_handler) {
    g_handler(kind, buf);
    return;
  }
  std::fprintf(stderr, "%s%s\n", prefix, buf);
}
}  // namespace

const char* x_get_text(const char* domain, const char* english) {
  if (!english) return "";
  Catalog& c = catalog();
  std::lock_guard<std::mutex> g(c.lock);
  if (c.lang != "de" || !domain) return english;
  auto t = c.tables.find(domain);
  if (t == c.tables.end()) return english;
  auto e = t->second.find(english);
  return e == t->second.end() ? english : e->second.c_str();
}

const char* x_get_text_get_lang(void) {
  Catalog& c = catalog();
  std::lock_guard<std::mutex> g(c.lock);
  return c.lang == "de" ? "de" : nullptr;
}

void x_get_text_set_lang(const char* lang) {
  Catalog& c = catalog();
  std::lock_guard<std::mutex> g(c.lock);
  c.lang = (lang && std::string(lang) == "de") ? "de" : "";
}

const char* x_get_text_lang_of_environment(void) {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // The first variable that is not empty ends the search: LC_ALL=C gives null even with
    // LANG=de_DE, and de_AT counts as "de".
    if (v && *v) return std::strncmp(v, "de", 2) == 0 ? "de" : nullptr;
  }
  return nullptr;
}

void x_get_text_register(const char* domain, const char* const (*pairs)[2]) {
  if (!domain || !pairs) return;
  Catalog& c = catalog();
  std::lock_guard<std::mutex> g(c.lock);
  auto& table = c.tables[domain];
  // A null English entry ends the array. A null German one stores the English text as its own
  // translation.
  for (; (*pairs)[0]; ++pairs) table[(*pairs)[0]] = (*pairs)[1] ? (*pairs)[1] : (*pairs)[0];
}

void x_set_report_handler(x_report_handler handler) { g_handler = handler; }

#define X_REPORT(kind, prefix)   \
  va_list ap;                    \
  va_start(ap, fmt);             \
  report(kind, prefix, fmt, ap); \
  va_end(ap)

void x_message_box_error(const char* fmt, ...) { X_REPORT(X_REPORT_MESSAGE_BOX, "error: "); }
void x_log_error(const char* fmt, ...) { X_REPORT(X_REPORT_ERROR, "error: "); }
void x_log_warning(const char* fmt, ...) { X_REPORT(X_REPORT_WARNING, "warning: "); }
void x_log_info(const char* fmt, ...) { X_REPORT(X_REPORT_INFO, ""); }

void x_debug_trace(const char* fmt, ...) {
  // Read once, at the first call; later changes to the variable have no effect.
  static const bool on = std::getenv("KV_TRACE") != nullptr;
  if (!on && !g_handler) return;
  X_REPORT(X_REPORT_TRACE, "trace: ");
}
