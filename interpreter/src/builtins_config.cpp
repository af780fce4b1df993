// Built-ins about sources and the environment: source, symtab_get_function,
// get_prototype, _check, GetRootDirectory and ShowWaitCursor, with the
// argument checks the service built-ins share.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "opcodes.h"
#include "services.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"

namespace ql {

// Lets scripts ask where a function came from and what its call looks like, lists calls to
// undefined functions, and switches the host's wait cursor. Each built-in checks ci->nargs first,
// then its arguments, and answers through make_number or make_text; a failure is a null result
// with its code in ci->error. Source names, parameter names and calls are read straight from a
// function's code bytes, where a filename record may come first, followed by local_info records.
// bi_check also writes to that code, putting call references back to their unresolved form.
Datum* fail_with(CallInfo* ci, uint32_t code) {
  ci->error = int32_t(code);
  return nullptr;
}

// Arguments count from 1. A wrong type and a wrong element count give different error codes; the
// comma expression stores the code and then yields false.
bool check_string(Datum* a, int k, CallInfo* ci) {
  if (a[k].type != DT_STRING_MATRIX) return fail_with(ci, QL_E_ARGTYPE), false;
  if (a[k].u.m.count != 1) return fail_with(ci, QL_E_ARGFORMAT), false;
  return true;
}

bool check_real(Datum* a, int k, CallInfo* ci) {
  if (a[k].type == DT_REAL_SCALAR) return true;
  if (a[k].type != DT_REAL_MATRIX) return fail_with(ci, QL_E_ARGTYPE), false;
  if (a[k].u.m.count != 1) return fail_with(ci, QL_E_ARGFORMAT), false;
  return true;
}

// Matrix elements start at index 1. Call this only after check_real has passed, since it tests
// nothing but the scalar case.
double real_of(const Datum& d) { return d.type == DT_REAL_SCALAR ? d.u.num : d.u.m.re[1]; }
// A null entry reads as "", so a caller that must tell null from empty has to look at str[1]
// itself, as source_of does.
const char* string_of(const Datum& d) { return d.u.m.str[1] ? d.u.m.str[1] : ""; }

Datum* make_number(CallInfo* ci, double x) {
  Datum* r = ql_number(x);
  return r ? r : fail_with(ci, QL_E_NOMEM);
}

Datum* make_text(CallInfo* ci, const char* s) {
  Datum* r = CreateString(s);
  return r ? r : fail_with(ci, QL_E_NOMEM);
}

}  // namespace ql

using namespace ql;

namespace {

// A script function symbol that has no code yet counts as not found.
Symbol* script_function(ScriptContext* ctx, const char* name) {
  Symbol* s = lookup_global(ctx, name, std::strlen(name));
  return s && s->d.type == DT_SCRIPT_FUNCTION && s->fn.code ? s : nullptr;
}

// The source base name that heads a function's code ("" when none).
std::string source_base(const Symbol* s) {
  const uint8_t* code = s->fn.code;
  // The record is the opcode, a length byte and the name without a terminator: a length of 3 takes
  // code[2] to code[4].
  if (!code || s->fn.code_len < 2 || code[0] != OP_FILENAME) return "";
  return std::string(reinterpret_cast<const char*>(code + 2), code[1]);
}

// The filename callback's full path of a source name, else the name.
std::string resolved(ScriptContext* ctx, const std::string& name) {
  char out[QL_PATH_MAX] = {0};
  if (resolve_source_path(ctx, name.c_str(), out) && out[0]) return out;
  return name;
}

Datum* source_of(Datum* a, CallInfo* ci, bool with_extension) {
  if (ci->nargs != 1) return fail_with(ci, QL_E_NARGS);
  if (!check_string(a, 1, ci)) return nullptr;
  // A null entry gets its own numeric answer instead of an error, and must be caught before the
  // lookup takes its strlen.
  if (!a[1].u.m.str[1]) {
    Datum* r = CreateNumber2(-1, -1);
    return r ? r : fail_with(ci, QL_E_NOMEM);
  }
  Symbol* s = script_function(ci->ctx, a[1].u.m.str[1]);
  if (!s) return make_text(ci, "");
  std::string base = source_base(s);
  if (base.empty()) return make_text(ci, "");  // made from evaluated text
  if (with_extension) base += ".vn";
  // The callback finds the file as the system names it (UTF-8); scripts
  // hold the name in Windows-1252.
  return make_text(ci, script_file_name(resolved(ci->ctx, base).c_str()).c_str());
}

Datum* bi_source(Datum* a, CallInfo* ci) { return source_of(a, ci, true); }
Datum* bi_symtab_get_function(Datum* a, CallInfo* ci) { return source_of(a, ci, false); }

// The names of a script function's outputs (from 1) and parameters (from
// 0) out of the local_info entries after its filename record.
void local_names(const Symbol* s, std::vector<std::string>* outs, std::vector<std::string>* params) {
  const uint8_t* p = s->fn.code;
  const uint8_t* end = p + s->fn.code_len;
  if (p < end && *p == OP_FILENAME) p += 2 + p[1];
  // Each record is opcode, length, name, index and kind, so a 3-letter name takes 7 bytes. One
  // that would run past the end stops the walk.
  while (p + 4 <= end && *p == OP_LOCAL_INFO) {
    int len = p[1];
    if (p + 4 + len > end) break;
    std::string name(reinterpret_cast<const char*>(p + 2), size_t(len));
    int idx = p[2 + len], kind = p[3 + len];
    std::vector<std::string>* v = kind == 1 ? outs : kind == 2 ? params : nullptr;
    // Outputs are numbered from 1 and move down to 0-based slots; an output index of 0 becomes -1
    // and is dropped below.
    if (kind == 1) --idx;
    if (v && idx >= 0) {
      // The index decides the slot, not the order of the records; slots that no record fills stay
      // as empty names.
      if (v->size() <= size_t(idx)) v->resize(size_t(idx) + 1);
      (*v)[size_t(idx)] = name;
    }
    p += 4 + len;
  }
}

std::string prototype(const Symbol* s) {
  const char* name = s->d.name;
  if (s->d.type == DT_BUILTIN_FUNCTION) return std::string("buildin-func: ") + name + "();";
  if (s->d.type == DT_DLL_FUNCTION) return std::string("registered-func: ") + name + "();";
  std::vector<std::string> outs, params;
  local_names(s, &outs, &params);
  std::string text;
  // A name with '@' is cut there, and its outputs and first parameter are left out: "area@box"
  // with parameters p and k gives "area(k);". Without '@', outputs a and b of f(x) give "<a, b> =
  // f(x);".
  const char* at = std::strchr(name, '@');
  if (at) {
    text.assign(name, size_t(at - name));
    if (!params.empty()) params.erase(params.begin());
  } else {
    if (!outs.empty()) {
      text = "<";
      for (size_t k = 0; k < outs.size(); ++k) text += (k ? ", " : "") + outs[k];
      text += "> = ";
    }
    text += name;
  }
  text += "(";
  for (size_t k = 0; k < params.size(); ++k) text += (k ? ", " : "") + params[k];
  text += ");";
  return text;
}

Datum* bi_get_prototype(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail_with(ci, QL_E_NARGS);
  if (!check_string(a, 1, ci)) return nullptr;
  const char* name = string_of(a[1]);
  Symbol* s = lookup_global(ci->ctx, name, std::strlen(name));
  if (!s || !(s->d.type == DT_BUILTIN_FUNCTION || s->d.type == DT_DLL_FUNCTION ||
              (s->d.type == DT_SCRIPT_FUNCTION && s->fn.code)))
    return make_text(ci, "");
  std::string text = prototype(s);
  // A long prototype is cut at 255 characters and may then lose its closing ");".
  if (text.size() > 255) text.resize(255);
  return make_text(ci, text.c_str());
}

// The program's own folder with a trailing "/", or "" when unknown.
Datum* bi_root_directory(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail_with(ci, QL_E_NARGS);
  char buf[QL_PATH_MAX];
  // readlink writes no terminator, so one byte is held back for the zero stored at buf[n].
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return make_text(ci, "");
  buf[n] = 0;
  char* slash = std::strrchr(buf, '/');
  if (!slash) return make_text(ci, "");
  slash[1] = 0;
  return make_text(ci, script_file_name(buf).c_str());  // the system's UTF-8 as scripts hold text
}

// The wait cursor is the host's: busy state 4 shows it, 5 restores the
// arrow. The outermost context keeps whether it is shown.
Datum* bi_show_wait_cursor(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail_with(ci, QL_E_NARGS);
  if (!check_real(a, 1, ci)) return nullptr;
  // The flag lives in the outermost context so that nested evaluations share it; asking again for
  // the state already set does not call busy.
  ScriptContext* root = ci->ctx;
  while (root->parent) root = root->parent;
  bool on = real_of(a[1]) != 0;
  if (on && !root->wait_cursor) {
    root->wait_cursor = 1;
    busy(ci->ctx, 4);
  } else if (!on && root->wait_cursor) {
    root->wait_cursor = 0;
    busy(ci->ctx, 5);
  }
  return make_number(ci, 1);
}

std::string lower(std::string s) {
  // Only ASCII letters change, whatever the locale; other bytes stay as they are.
  for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// Base name of a path without folder and extension.
std::string base_name(const char* path) {
  std::string p = path;
  size_t slash = p.find_last_of("/\\");
  if (slash != std::string::npos) p.erase(0, slash + 1);
  // Only the last extension goes: "lib/tools.v2.vn" becomes "tools.v2".
  size_t dot = p.rfind('.');
  if (dot != std::string::npos) p.resize(dot);
  return p;
}

// Counts the calls of undefined functions in one script function, writing
// each; name references of calls go back to unresolved.
int check_function(ScriptContext* ctx, Symbol* s, FILE* log) {
  std::vector<std::string> outs, params;
  local_names(s, &outs, &params);
  std::string file = source_base(s);
  if (!file.empty()) file = resolved(ctx, file + ".vn");
  uint8_t* code = s->fn.code;
  uint8_t* end = code + s->fn.code_len;
  int line = 0, found = 0;
  for (uint8_t* p = code; p < end;) {
    int size = instr_size(p);
    // A size of zero or less would keep the loop from advancing, and one past the end would read
    // outside the code, so both end the walk.
    if (size <= 0 || p + size > end) break;
    if (*p == OP_LINE) line = std::abs(int(rdi16(p + 1)));
    if (*p == OP_CALL || *p == OP_BUILDIN) {
      uint8_t* ref = p + 1;
      int n = ref_name_len(ref);
      std::string callee(reinterpret_cast<const char*>(ref + 5), size_t(n > 0 ? n : 0));
      // Done for every call, defined or not. The byte holds the negated name length plus 4: a
      // 5-letter name gives -9, stored as 247. The name itself, from ref + 5, is left in place.
      ref[0] = uint8_t(-(n + 4));  // unresolved again
      std::memset(ref + 1, 0, 4);
      bool is_param = false;
      // A call through one of the function's own parameters is not reported, as its name need not
      // be a global.
      for (const std::string& q : params) is_param = is_param || q == callee;
      Symbol* t = lookup_global(ctx, callee.c_str(), callee.size());
      bool defined = t && (t->d.type == DT_BUILTIN_FUNCTION || t->d.type == DT_DLL_FUNCTION ||
                           (t->d.type == DT_SCRIPT_FUNCTION && t->fn.code));
      if (!is_param && !defined) {
        // Counts call sites, not names: three calls of one missing function add 3.
        ++found;
        vn_OutString((std::string(s->d.name) + " ---> " + callee + "\n").c_str());
        char source[QL_PATH_MAX + 32];
        std::snprintf(source, sizeof source, "Quillet: %s(%0d)", file.c_str(), line);
        // The text is used as a printf format here and for the log file, so any translation must
        // take the callee and then the caller as strings.
        const char* fmt = x_get_text("lm_sl", "Unknown function %s in %s");
        x_log_entry(X_REPORT_WARNING, source, fmt, callee.c_str(), s->d.name);
        if (log) {
          std::fprintf(log, fmt, callee.c_str(), s->d.name);
          std::fputc('\n', log);
        }
      }
    }
    p += size;
  }
  return found;
}

Datum* bi_check(Datum* a, CallInfo* ci) {
  if (ci->nargs > 2) return fail_with(ci, QL_E_NARGS);
  for (int k = 1; k <= ci->nargs; ++k)
    if (!check_string(a, k, ci)) return nullptr;
  ScriptContext* ctx = ci->ctx;
  // Reduced to the form source_base gives, without folder or extension: "Lib/Tools.VN" becomes
  // "tools".
  std::string want = ci->nargs >= 1 ? lower(base_name(string_of(a[1]))) : "";
  // An empty name means all functions only when a log is given too; alone, it selects the
  // functions without a filename record.
  bool all = ci->nargs == 0 || (ci->nargs == 2 && want.empty());
  FILE* log = nullptr;
  if (ci->nargs == 2) {
    // The log's name passes the door of file names: one that lost a
    // character would append to another file.
    const std::optional<xtext::SystemName> file = system_file_name("_check", string_of(a[2]));
    if (!file) return make_number(ci, -1);
    log = std::fopen(file->c_str(), "a");
    if (!log) return make_number(ci, -1);
  }
  int matched = 0, found = 0;
  std::vector<Symbol*> fns;
  for (Symbol* s : ctx->symbols)
    if (s->d.type == DT_SCRIPT_FUNCTION && s->fn.code) fns.push_back(s);
  for (Symbol* s : fns) {
    if (!all && lower(source_base(s)) != want) continue;
    ++matched;
    found += check_function(ctx, s, log);
  }
  if (log) std::fclose(log);
  // -1 says that no function matched, while 0 says that some did and none had an undefined call.
  return make_number(ci, matched ? found : -1);
}

struct Row {
  const char* name;
  BuiltinFunction fn;
  int max_in, max_out;
};

// The numbers are upper limits handed to the registration; the functions still check nargs
// themselves, as _check takes 0, 1 or 2.
const Row kRows[] = {
    {"_check", bi_check, 2, 1},
    {"source", bi_source, 1, 1},
    {"symtab_get_function", bi_symtab_get_function, 1, 1},
    {"get_prototype", bi_get_prototype, 1, 1},
    {"GetRootDirectory", bi_root_directory, 0, 1},
    {"ShowWaitCursor", bi_show_wait_cursor, 1, 1},
};

}  // namespace

namespace ql {

void install_config_builtins(ScriptContext* ctx) {
  // The first row that cannot be registered raises an error, and the rows after it are not tried.
  for (const Row& r : kRows)
    if (!ql_register_builtin(ctx, r.name, r.fn, r.max_in, r.max_out, 0)) raise_error(QL_E_NOMEM);
}

}  // namespace ql
