// Script functions of the converters: argument checks in order, the
// progress window by its number, Escape through the host's hooks.
#include "mdf/convert_script.h"

#include <dlfcn.h>

#include <cmath>
#include <optional>
#include <string>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "mdf/mdf.h"
#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"
#include "xlib/x_reason.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"

namespace mdfconv {
namespace {


Datum* fail(CallInfo* ci, int32_t code) {
  ci->error = code;
  return nullptr;
}

bool string_arg(Datum* a, int k, CallInfo* ci, std::string* out) {
  if (a[k].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE), false;
  if (a[k].u.m.count != 1) return fail(ci, QL_E_ARGFORMAT), false;
  const char* s = a[k].u.m.str[1];
  *out = s ? s : "";
  return true;
}

bool number_arg(Datum* a, int k, CallInfo* ci, double* out) {
  if (a[k].type != DT_REAL_MATRIX) return fail(ci, QL_E_ARGTYPE), false;
  if (a[k].u.m.count != 1) return fail(ci, QL_E_ARGFORMAT), false;
  *out = a[k].u.m.re[1];
  return true;
}

Datum* number(CallInfo* ci, double v) {
  Datum* r = ql_number(v);
  return r ? r : fail(ci, QL_E_NOMEM);
}

// The progress window and Escape belong to the desktop's libraries (lm_lib
// and lm_gdi, with Qt under them), which the converters do not link: the
// command-line converter would load some fifty libraries it never uses. They
// are found in the process when a script converts: a window number can name
// a live window only where lm_lib is loaded, and Escape is only watched
// where lm_gdi is.
void* loaded_symbol(const char* library, const char* symbol) {
  void* h = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return nullptr;
  void* p = dlsym(h, symbol);
  dlclose(h);  // the reference this lookup took; the library stays with its loader
  return p;
}

struct Desktop {
  int (*window_live)(uint32_t) = nullptr;               // lmlib_progress_window_live
  int (*progress_text)(uint32_t, const char*) = nullptr;  // lmlib_progress_text
  int (*escape_down)() = nullptr;                        // gdi_escape_key_down
};

Desktop desktop() {
  Desktop d;
  d.window_live = reinterpret_cast<int (*)(uint32_t)>(loaded_symbol("liblm_lib.so", "lmlib_progress_window_live"));
  d.progress_text =
      reinterpret_cast<int (*)(uint32_t, const char*)>(loaded_symbol("liblm_lib.so", "lmlib_progress_text"));
  d.escape_down = reinterpret_cast<int (*)()>(loaded_symbol("liblm_gdi.so", "gdi_escape_key_down"));
  return d;
}

// A script's path (Windows-1252) as the system names the file; none (said
// once) when a character was lost on the way into the name, which would
// then name another file.
std::optional<xtext::SystemName> native(const char* function, const std::string& path) {
  return xtext::name_for(function, xtext::ScriptText::of_bytes(path));
}

}  // namespace

Datum* script_is_file(const char* function, Datum* a, CallInfo* ci, FileTest test) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  std::string path;
  if (!string_arg(a, 1, ci, &path)) return nullptr;
  if (path.empty()) return number(ci, 0);
  const std::optional<xtext::SystemName> file = native(function, path);
  return number(ci, file && test(file->utf8()) ? 1 : 0);
}

Datum* script_convert(const char* function, Datum* a, CallInfo* ci, ConvertFunction convert) {
  if (ci->nargs < 3 || ci->nargs > 4) return fail(ci, QL_E_NARGS);
  std::string in, out;
  double window = 0, mode = 65547;
  if (!string_arg(a, 1, ci, &in) || !string_arg(a, 2, ci, &out) || !number_arg(a, 3, ci, &window)) return nullptr;
  if (ci->nargs == 4 && !number_arg(a, 4, ci, &mode)) return nullptr;
  const Desktop d = desktop();
  // A number that names no live window means no progress display.
  uint32_t w = 0;
  if (std::isfinite(window) && std::fabs(window) < 4294967296.0 && window != 0 && d.window_live &&
      d.progress_text && d.window_live(uint32_t(int64_t(window))))
    w = uint32_t(int64_t(window));
  int create_mode = std::isfinite(mode) && std::fabs(mode) < 2147483648.0 ? int(mode) : -1;
  ScriptContext* ctx = ci->ctx;
  Hooks hooks;
  hooks.cancel = [ctx, escape = d.escape_down]() { return (escape && escape() != 0) || (ctx && ql_abort(ctx)); };
  if (w) {
    hooks.progress = [w, show = d.progress_text](const std::string& text) {
      // Only this window repaints: no events are dispatched, so nothing
      // re-enters the interpreter.
      show(w, text.c_str());
    };
  }
  int ok = 0;
  std::string why;
  // Converted once: the converters and their messages speak the system's
  // UTF-8 (an empty name stays empty).
  const std::optional<xtext::SystemName> in_name = native(function, in);
  if (!in_name) return number(ci, 0);
  const std::optional<xtext::SystemName> out_name = native(function, out);
  if (!out_name) return number(ci, 0);
  in = in_name->utf8();
  out = out_name->utf8();
  try {
    ok = convert(in, out, create_mode, hooks, &why);
  } catch (...) {
    // Out of memory inside a converter: a failed conversion, told below.
    why = "not enough memory";
  }
  // A failure goes to the event log with its reason; the MDF library's own
  // errors are there already, and Escape is no failure.
  if (!ok && !why.empty() && why != "cancelled" && why != MDF_ErrorText())
    x_log_error(x_said("%s: not converted to %s: %s"), in.c_str(), out.c_str(), why.c_str());
  return number(ci, ok);
}

}  // namespace mdfconv
