// Built-in functions: the call mechanism and the table installed in every
// context.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "gc.h"
#include "ql_internal.h"
#include "vnlib.h"
#include "tokens.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"
#include "kv_version.h"

namespace ql {
namespace {


// Records the code and returns null, so a built-in can end with "return fail(...)". call_builtin
// treats either a set error or a null result as failure, and the want_ helpers turn this null into
// false with a comma expression.
Datum* fail(CallInfo* ci, uint32_t code) {
  ci->error = int32_t(code);
  return nullptr;
}

// A single real number comes in two forms. call_builtin expands a scalar argument to a 1 by 1
// matrix unless the function was registered with flag bit 1, so both forms have to pass here.
bool is_real1(const Datum& d) {
  return (d.type == DT_REAL_MATRIX && d.u.m.count == 1) || d.type == DT_REAL_SCALAR;
}
// Matrix elements are counted from 1, so the single value is re[1]. Nothing is checked: call
// is_real1 or want_real first.
double real1(const Datum& d) { return d.type == DT_REAL_SCALAR ? d.u.num : d.u.m.re[1]; }
bool is_string1(const Datum& d) { return d.type == DT_STRING_MATRIX && d.u.m.count == 1; }
// A null element stands for an empty string. The pointer leads into the argument's own storage,
// which call_builtin may free once the built-in returns, so it must not be kept beyond the call.
const char* string1(const Datum& d) { return d.u.m.str[1] ? d.u.m.str[1] : ""; }

// Checks count, type and shape of an argument that must be one string.
bool want_string(Datum* a, int k, CallInfo* ci) {
  if (a[k].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE), false;
  if (a[k].u.m.count != 1) return fail(ci, QL_E_ARGFORMAT), false;
  return true;
}
// The numeric counterpart of want_string: a wrong type gives QL_E_ARGTYPE, while a real matrix
// with a count other than one gives QL_E_ARGFORMAT. On false the error is already set and the
// caller just returns null.
bool want_real(Datum* a, int k, CallInfo* ci) {
  if (a[k].type != DT_REAL_MATRIX && a[k].type != DT_REAL_SCALAR) return fail(ci, QL_E_ARGTYPE), false;
  if (!is_real1(a[k])) return fail(ci, QL_E_ARGFORMAT), false;
  return true;
}

Datum* number(CallInfo* ci, double x) {
  Datum* r = ql_number(x);
  return r ? r : fail(ci, QL_E_NOMEM);
}
Datum* text(CallInfo* ci, const char* s) {
  Datum* r = CreateString(s);
  return r ? r : fail(ci, QL_E_NOMEM);
}

// The argument count and type choose the setting: none restores the defaults, one string sets the
// conversion character, one number the line width, two numbers the field width and precision. A
// value out of range answers 0 and changes nothing, whereas a wrong type or shape is an error.
Datum* bi_format(Datum* a, CallInfo* ci) {
  ScriptContext* ctx = ci->ctx;
  if (ci->nargs == 0) {
    ctx->fmt_char = 'f';
    ctx->fmt_width = 10;
    ctx->fmt_prec = 4;
    ctx->line_width = -1;
    return number(ci, 1);
  }
  if (ci->nargs == 1) {
    if (is_string1(a[1])) {
      const char* s = string1(a[1]);
      // The length test has to come first: strchr also finds the terminating zero, so an empty
      // string would otherwise count as a match and store a zero character.
      if (std::strlen(s) == 1 && std::strchr("+-Eefg", s[0])) {
        ctx->fmt_char = s[0];
        return number(ci, 1);
      }
      return number(ci, 0);
    }
    if (!want_real(a, 1, ci)) return nullptr;
    double x = real1(a[1]);
    if (x == -1) {
      ctx->line_width = -1;
      return number(ci, 1);
    }
    // The range is checked before the cast because converting a double that does not fit an int is
    // undefined. A fraction is cut off, so 72.9 stores 72; negative values other than -1 and NaN
    // fall through to the 0 answer.
    if (x >= 0 && x <= 2147483647.0) {
      ctx->line_width = int(x);
      return number(ci, 1);
    }
    return number(ci, 0);
  }
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  if (!want_real(a, 1, ci) || !want_real(a, 2, ci)) return nullptr;
  double w = real1(a[1]), p = real1(a[2]);
  // Written as a negated conjunction so that NaN, for which each comparison is false, is refused
  // as well. Both values are tested before either is stored, so a bad precision cannot leave a new
  // width behind.
  if (!(w >= 1 && w <= 80 && p >= 0 && p <= 80)) return number(ci, 0);
  ctx->fmt_width = int(w);
  ctx->fmt_prec = int(p);
  return number(ci, 1);
}

Datum* bi_dis(Datum* a, CallInfo* ci) {
  if (ci->nargs < 1 || ci->nargs > 2) return fail(ci, QL_E_NARGS);
  if (!want_string(a, 1, ci)) return nullptr;
  // A null string element is answered with the pair -1, -1, unlike an unknown name or one that is
  // not a script function with code, which gives 0.
  if (!a[1].u.m.str[1]) return CreateNumber2(-1, -1);
  const char* name = a[1].u.m.str[1];
  Symbol* s = lookup_global(ci->ctx, name, std::strlen(name));
  if (!s || s->d.type != DT_SCRIPT_FUNCTION || !s->fn.code) return number(ci, 0);
  // With one argument the listing is quiet. A second argument keeps it quiet if it is a single
  // nonzero number; zero, or a value of another type or shape, turns quiet off.
  bool quiet = ci->nargs == 1 || (is_real1(a[2]) && real1(a[2]) != 0);
  write_listing(ci->ctx, s->fn.code, s->fn.code_len, s->d.name, quiet);
  return number(ci, 1);
}

Datum* bi_config(Datum* a, CallInfo* ci) {
  // The settings are read and written in the outermost context, so a change made inside a loaded
  // file or an evaluation still holds after that context is gone.
  ScriptContext* ctx = ci->ctx;
  while (ctx->parent) ctx = ctx->parent;
  if (ci->nargs == 0) {
    ctx->language = 0;
    ctx->error_output = 2;
    ctx->no_global_redeclaring = 0;
    return text(ci, "default");
  }
  if (ci->nargs > 2) return fail(ci, QL_E_NARGS);
  if (!want_string(a, 1, ci)) return nullptr;
  const char* key = string1(a[1]);
  bool lang = x_str_cmp_nocase(key, "Language") == 0;
  bool errout = x_str_cmp_nocase(key, "ErrorOutput") == 0;
  bool nogr = x_str_cmp_nocase(key, "no-global-redeclaring") == 0;
  // One argument reads a setting, two write it. Keys are compared without regard to case, and an
  // unknown key answers 0 in both directions instead of raising an error.
  if (ci->nargs == 1) {
    if (lang) {
      // The language is read from the text library and not from ctx->language: null reads as
      // "International", "de" as "German", and another code is returned as it stands.
      const char* l = x_get_text_get_lang();
      return text(ci, !l ? "International" : std::strcmp(l, "de") == 0 ? "German" : l);
    }
    if (errout) return number(ci, ctx->error_output);
    if (nogr) return number(ci, ctx->no_global_redeclaring);
    return number(ci, 0);
  }
  if (lang) {
    if (!want_string(a, 2, ci)) return nullptr;
    const char* v = string1(a[2]);
    int l = x_str_cmp_nocase(v, "International") == 0 ? 0
            : x_str_cmp_nocase(v, "English") == 0   ? 1
            : x_str_cmp_nocase(v, "German") == 0    ? 2
                                                    : -1;
    // -1 marks a name that is none of the three; the stored language then stays as it was.
    if (l < 0) return number(ci, 0);
    ctx->language = l;
    return number(ci, 1);
  }
  if (errout) {
    if (!want_real(a, 2, ci)) return nullptr;
    double v = real1(a[2]);
    // Accepts the whole numbers 1 to 4. For example 2.5 fails the floor comparison and NaN fails
    // the range test; both answer 0 and keep the old setting.
    if (!(v >= 1 && v <= 4) || v != std::floor(v)) return number(ci, 0);
    ctx->error_output = int(v);
    return number(ci, v);
  }
  if (nogr) {
    if (!want_real(a, 2, ci)) return nullptr;
    ctx->no_global_redeclaring = real1(a[2]) != 0;
    return number(ci, ctx->no_global_redeclaring);
  }
  return number(ci, 0);
}

Datum* bi_version(Datum* a, CallInfo* ci) {
  if (ci->nargs > 1) return fail(ci, QL_E_NARGS);
  if (ci->nargs == 1) {
    if (!want_real(a, 1, ci)) return nullptr;
    // Argument 1 asks for a number that scripts can compare: major 2 with minor 3 would give 23.
    // Another number falls through to the text form.
    if (real1(a[1]) == 1) return number(ci, KV_VERSION_MAJOR * 10 + KV_VERSION_MINOR);
  }
  return text(ci, KV_VERSION " Date: " KV_VERSION_DATE);
}

Datum* bi_command_line(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  return text(ci, ci->ctx->command_line);
}

Datum* bi_clear(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (!want_string(a, 1, ci)) return nullptr;
  const char* name = string1(a[1]);
  // An unknown name is ignored, and the answer is 0 whether or not something was cleared.
  if (Symbol* s = lookup_global(ci->ctx, name, std::strlen(name))) clear_symbol(ci->ctx, s);
  return number(ci, 0);
}

Datum* bi_mem(Datum* a, CallInfo* ci) {
  if (ci->nargs > 1) return fail(ci, QL_E_NARGS);
  if (ci->nargs == 1 && !want_real(a, 1, ci)) return nullptr;
  return number(ci, double(x_malloc_used_mem()));
}

Datum* bi_gets(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  ScriptContext* ctx = ci->ctx;
  // Zeroed up front, so without an input handler the script receives an empty string.
  char buf[kLineBuf + 1] = {0};
  busy(ctx, 2);
  output_formatted(ctx, "%s", "> ");
  if (ctx->on_input) ctx->on_input(ctx, buf, kLineBuf);
  // Forces a terminator within the kLineBuf bytes offered to the handler, since the strlen calls
  // below depend on one even if the handler filled them all.
  buf[kLineBuf - 1] = 0;
  // The diary gets the line with its line end still attached; the trimming below affects just the
  // value handed to the script.
  diary_write(ctx, buf, std::strlen(buf));
  size_t n = std::strlen(buf);
  while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
  return text(ci, buf);
}

Datum* bi_alias(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  if (!want_string(a, 1, ci) || !want_string(a, 2, ci)) return nullptr;
  const char* name = string1(a[1]);
  const char* val = string1(a[2]);
  // A name as a "#define" line takes it, the same in every locale.
  bool ok = name_start(static_cast<unsigned char>(name[0]));
  for (const char* p = name; ok && *p; ++p) ok = name_char(static_cast<unsigned char>(*p));
  if (!ok) return number(ci, 0);
  // An empty value removes the define, and the answer is then whatever ql_delete_define reports.
  if (!val[0]) return number(ci, ql_delete_define(ci->ctx, name));
  ql_install_define(ci->ctx, name, val);
  return number(ci, 1);
}

Datum* bi_nmaxargs(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (!want_string(a, 1, ci)) return nullptr;
  const char* name = string1(a[1]);
  Symbol* s = lookup_global(ci->ctx, name, std::strlen(name));
  Datum* r;
  // The pair is the maximum of inputs and of outputs. For a script function the stored max_out is
  // one less than the number reported, so a stored 0 is answered as 1; built-ins store the number
  // itself. A name that is no function gives -1, -1.
  if (s && s->d.type == DT_SCRIPT_FUNCTION) r = CreateNumber2(s->fn.max_in, s->fn.max_out + 1);
  else if (s && s->d.type == DT_BUILTIN_FUNCTION) r = CreateNumber2(s->fn.max_in, s->fn.max_out);
  else if (s && s->d.type == DT_DLL_FUNCTION) r = CreateNumber2(s->fn.max_in, 1);
  else r = CreateNumber2(-1, -1);
  return r ? r : fail(ci, QL_E_NOMEM);
}

Datum* bi_nargsin(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  ScriptContext* ctx = ci->ctx;
  // A built-in gets no frame from call_builtin, so ctx->frame is still that of the script function
  // that called nargsin. The first entry of frames is the top level, where there is no call to
  // describe and the answer is -1.
  return number(ci, ctx->frame > ctx->frames ? ctx->frame->nargs : -1);
}
Datum* bi_nargsout(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  ScriptContext* ctx = ci->ctx;
  return number(ci, ctx->frame > ctx->frames ? ctx->frame->nresults : -1);
}
Datum* bi_stack(Datum* a, CallInfo* ci) {
  ScriptContext* ctx = ci->ctx;
  int calls = int(ctx->frame - ctx->frames);
  if (ci->nargs == 0) return number(ci, calls);
  if (!want_real(a, 1, ci)) return nullptr;
  double n = real1(a[1]);
  // Level 0 is the running function and higher numbers go outward. With two calls active, 0 and 1
  // name functions and 2 gives an empty string; the first test also catches NaN. This bound keeps
  // the index below from reaching the top-level frame.
  if (!(n >= 0) || n >= calls) return text(ci, "");
  return text(ci, ctx->frame[-int(n)].fn->d.name);
}

Datum* bi_exception_code(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  return number(ci, double(ci->ctx->last_exc.code));
}

Datum* bi_exception_info(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  const ExceptionRecord& r = ci->ctx->last_exc;
  // A result array holds its values from index 1, hence two entries for one result. call_builtin
  // moves res[1] to the value stack and then frees just the array, so the matrix passes to the
  // stack.
  auto* res = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!res) return fail(ci, QL_E_NOMEM);
  res[1].type = DT_STRING_MATRIX;
  if (!vn_AllocStringMatrix(&res[1].u.m, 5, 1)) {
    x_free(res);
    return fail(ci, QL_E_NOMEM);
  }
  char code[16], line[16];
  std::snprintf(code, sizeof code, "%u", r.code);
  std::snprintf(line, sizeof line, "%d", r.line);
  const char* parts[5] = {code, line, r.file, r.message, r.source_line};
  for (int k = 0; k < 5; ++k) {
    // An empty part stays a null element, which string1 reads as an empty string, so no allocation
    // is needed for it.
    if (!parts[k][0]) continue;
    res[1].u.m.str[k + 1] = x_str_dup(parts[k]);
    if (!res[1].u.m.str[k + 1]) {
      vn_FreeStringMatrix(&res[1].u.m);
      x_free(res);
      return fail(ci, QL_E_NOMEM);
    }
  }
  return res;
}

Datum* bi_debug_break(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  // An evaluation context (load, eval) takes its parent's flag on every
  // line: the request goes to the whole chain, so it holds inside a loaded
  // file and after it returns.
  for (ScriptContext* c = ci->ctx; c; c = c->parent) c->debug_flag = 10;
  return number(ci, 1);
}

// A nonzero argument clears the counters and starts counting; zero stops it and returns one row
// per called function with name, number of calls and seconds.
Datum* bi_profile(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (!want_real(a, 1, ci)) return nullptr;
  ScriptContext* ctx = ci->ctx;
  if (real1(a[1]) != 0) {
    // The counters live in the symbols and outlast a profiling run, so without this reset a second
    // run would add to the first.
    for (Symbol* s : ctx->symbols) {
      s->fn.calls = 0;
      s->fn.total_time = 0;
    }
    ctx->profiler = 1;
    return text(ci, "profiler is on");
  }
  ctx->profiler = 0;
  std::vector<Symbol*> called;
  for (Symbol* s : ctx->symbols)
    if ((s->d.type == DT_SCRIPT_FUNCTION || s->d.type == DT_BUILTIN_FUNCTION) && s->fn.calls) called.push_back(s);
  if (called.empty()) return text(ci, "profiler is off");
  // Puts built-ins in registration order ahead of the other functions, so the report does not
  // depend on the order of ctx->symbols.
  sort_as_installed(called);
  auto* res = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!res) return fail(ci, QL_E_NOMEM);
  res[1].type = DT_STRING_MATRIX;
  if (!vn_AllocStringMatrix(&res[1].u.m, int32_t(called.size()), 3)) {
    x_free(res);
    return fail(ci, QL_E_NOMEM);
  }
  int32_t rows = int32_t(called.size());
  for (int32_t i = 0; i < rows; ++i) {
    char count[32], secs[64];
    std::snprintf(count, sizeof count, "%-d", int(called[size_t(i)]->fn.calls));
    std::snprintf(secs, sizeof secs, "%f", called[size_t(i)]->fn.total_time);
    const char* cells[3] = {called[size_t(i)]->d.name, count, secs};
    for (int j = 0; j < 3; ++j) {
      // Elements are stored column by column, counted from 1. With 4 rows, the seconds (j = 2) of
      // the second function (i = 1) go to 1 + 1 + 2 * 4 = 10.
      char*& slot = res[1].u.m.str[i + 1 + j * rows];
      slot = x_str_dup(cells[j]);
      if (!slot) {
        vn_FreeStringMatrix(&res[1].u.m);
        x_free(res);
        return fail(ci, QL_E_NOMEM);
      }
    }
  }
  return res;
}

// A row has no field for flags: install_builtins passes 0, so these functions receive single real
// numbers as 1 by 1 matrices.
struct Row {
  const char* name;
  BuiltinFunction fn;
  int max_in, max_out;
};

// The registry built-ins (ObjCreate ... ObjSet) are entered here once the
// object registry's C interface is available.
const Row kBuiltins[] = {
    {"_mem", bi_mem, 1, 1},
    {"_dis", bi_dis, 2, 1},
    {"stack", bi_stack, 1, 1},
    {"nmaxargs", bi_nmaxargs, 1, 1},
    {"alias", bi_alias, 2, 1},
    {"nargsin", bi_nargsin, 0, 1},
    {"nargsout", bi_nargsout, 0, 1},
    {"clear", bi_clear, 1, 1},
    {"version", bi_version, 1, 1},
    {"config", bi_config, 2, 1},
    {"GetCommandLine", bi_command_line, 0, 1},
    {"format", bi_format, 2, 1},
    {"gets", bi_gets, 0, 1},
    {"GetExceptionCode", bi_exception_code, 0, 1},
    {"GetExceptionInfo", bi_exception_info, 0, 1},
    {"DebugBreak", bi_debug_break, 0, 0},
    {"_profile", bi_profile, 1, 1},
};

// Keywords are entered in the same name table as functions, with the token in the place of the
// type, so one lookup of a name finds either.
const struct {
  const char* word;
  int token;
} kKeywords[] = {{"break", T_BREAK},   {"continue", T_CONTINUE}, {"else", T_ELSE},
                 {"except", T_EXCEPT}, {"for", T_FOR},           {"def", T_DEF},
                 {"global", T_GLOBAL}, {"if", T_IF},             {"in", T_IN},
                 {"print", T_PRINT},   {"quit", T_QUIT},         {"return", T_RETURN},
                 {"try", T_TRY},       {"while", T_WHILE},       {"class", T_CLASS},
                 {"var", T_VAR},       {"operator", T_OPERATOR}, {"setprop", T_SETPROP},
                 {"getprop", T_GETPROP}};

}  // namespace

// Runs in two modes. While ctx->recording is set, entries are appended to that list and no symbols
// are made; otherwise each name is installed as a global of ctx. The order of the steps counts,
// since a later registration of a name replaces the earlier one.
void install_builtins(ScriptContext* ctx) {
  for (const auto& k : kKeywords) {
    if (ctx->recording) ctx->recording->push_back({k.word, k.token, nullptr, 0, 0, 0, 0});
    else if (!install_global(ctx, k.word, k.token)) raise_error(QL_E_NOMEM);
  }
  for (const Row& r : kBuiltins)
    if (!ql_register_builtin(ctx, r.name, r.fn, r.max_in, r.max_out, 0)) raise_error(QL_E_NOMEM);
  install_library_builtins(ctx);
  install_object_builtins(ctx);
  // evaluation, loading, calls, sources, the object registry (after the
  // rows above: GetRootDirectory and ShowWaitCursor are these)
  install_service_builtins(ctx);
}

// Calls a built-in with the n values on top of the stack and pushes its m
// results.
void call_builtin(ScriptContext* ctx, Symbol* s, int n, int m) {
  need_values(ctx, n);
  // up to 32 arguments on the C stack, more (up to what the value stack
  // holds) in the heap, so that nested calls stay small; entries 1 to n are
  // set below
  Datum small_args[33];
  // Marks the arguments whose storage this call owns and release_args must free. There are 33
  // entries because arguments are numbered 1 to 32 and entry 0 is unused.
  bool small_byval[33];
  std::vector<Datum> big_args;
  std::unique_ptr<bool[]> big_byval;
  // Names of function values passed: kept here, since a callee that calls
  // back into scripts reuses the value stack where they were.
  char* small_names[33];
  std::unique_ptr<char*[]> big_names;
  Datum* args = small_args;
  bool* byval = small_byval;
  char** names = small_names;
  // The heap arrays also leave entry 0 unused: 40 arguments take 41 entries. The three pointers
  // are redirected together, so the code below need not know which storage is in use.
  if (n > 32) {
    big_args.resize(size_t(n) + 1);
    big_byval.reset(new bool[size_t(n) + 1]());
    big_names.reset(new char*[size_t(n) + 1]());
    args = big_args.data();
    byval = big_byval.get();
    names = big_names.get();
  }
  // ctx->top points at the last argument, so base[1] is the first and base[n] the last. Setting
  // top to base later removes all n at once.
  Datum* base = ctx->top - n;
  for (int k = 1; k <= n; ++k) {
    Datum& a = base[k];
    byval[k] = false;
    names[k] = nullptr;
    switch (a.type) {
      case DT_REAL_SCALAR:
        // The conversion is done in the stack record itself, so if a later argument raises an
        // error the record still describes its new storage. byval is taken from the type
        // afterwards: a plain scalar owns nothing, the new matrix must be freed.
        if (!(s->fn.bflags & 1)) scalar_to_matrix(&a);
        byval[k] = a.type == DT_REAL_MATRIX;
        args[k] = a;
        break;
      case DT_REAL_MATRIX: case DT_STRING_MATRIX: case DT_COMPLEX_MATRIX: case DT_VARIANT_MATRIX:
        byval[k] = true;
        args[k] = a;
        break;
      case DT_OBJECT_MATRIX: case DT_GC_OBJECT:
        // An object matrix is freed with the arguments; a single collected object is left to the
        // garbage collector and kept alive by the roots set up below.
        byval[k] = a.type == DT_OBJECT_MATRIX;
        args[k] = a;
        break;
      case DT_REFERENCE: {
        Datum* v = a.u.ref;
        // Converts the variable and not the copy in args: a borrowed argument is not freed after
        // the call, so a matrix made for the copy alone would have no owner.
        if (v->type == DT_REAL_SCALAR && !(s->fn.bflags & 1)) scalar_to_matrix(v);
        args[k] = *v;  // borrowed: the variable keeps its storage
        break;
      }
      case DT_SCRIPT_FUNCTION: case DT_BUILTIN_FUNCTION: case DT_DLL_FUNCTION: {
        // The callee gets a function reference that carries just the name. The name string is
        // remembered separately and freed by release_args.
        Datum f{};
        f.type = DT_FUNCTION_REF;
        f.u.fname = a.u.fname;
        names[k] = a.u.fname;
        args[k] = f;
        break;
      }
      // Raised while the arguments are still on the value stack, before the call has taken them
      // over.
      default: raise_error_text(QL_E_INTERNAL, "function call type error");
    }
  }
  ctx->top = base;  // the arguments now belong to the call
  CallInfo ci{0, n, m, ctx};
  uint64_t started = 0;
  if (ctx->profiler) {
    ++s->fn.calls;
    started = tick_us();
  }
  Datum* res = nullptr;
  auto release_args = [&] {
    for (int k = 1; k <= n; ++k) {
      if (byval[k]) free_datum_data(&args[k]);
      else if (names[k]) x_free(names[k]);
    }
  };
  auto drop_array = [&] {
    // The array may be the context's own buffer from take_result_array, which must not be passed
    // to x_free; the address tells the two apart.
    if (res != ctx->result_buf) x_free(res);
  };
  // a call that encloses this one (a built-in that ran script code) gets
  // the array back: this call copies its results out before it returns
  CallInfo* const enclosing = ctx->result_for;
  try {
    GcValueRoots roots(args, n);  // the arguments are off the value stack now
    // Entitles this call, identified by its CallInfo, to the context's result buffer.
    ctx->result_for = &ci;
    res = s->fn.fn(args, &ci);
    ctx->result_for = enclosing;
  } catch (...) {
    // Restored on the error path too, since result_for would otherwise point at a CallInfo that no
    // longer exists once this function unwinds.
    ctx->result_for = enclosing;
    release_args();
    throw;
  }
  release_args();
  // Time is added only if profiling was on at both ends. The call that switches it on has started
  // still at 0; without that test the whole clock value would be added.
  if (ctx->profiler && started) s->fn.total_time += double(tick_us() - started) * 1e-6;
  // A set error wins over a returned array: the results are then not pushed.
  if (ci.error || !res) {
    if (res) drop_array();
    // A call a signal cut short fails as interrupted, not with what the
    // cut made of it (a read that ended early, a box that closed).
    poll_abort_if_asked(ctx);
    if (uint32_t(ci.error) == QL_E_INTERRUPT) raise_error(QL_E_INTERRUPT);
    // a function that gives nothing without saying why still fails
    raise_error_text(ci.error ? uint32_t(ci.error) : uint32_t(QL_E_INTERNAL), s->d.name);
  }
  for (int k = 1; k <= m; ++k) {
    Datum d = res[k];
    // Undoes the expansion made for arguments: a real result with a single element goes onto the
    // stack as a plain scalar.
    if (d.type == DT_REAL_MATRIX) matrix_to_scalar(&d);
    d.ops = ops_for_type(d.type);
    // A type without an operator table cannot be used by later instructions, so it is traced and
    // replaced by 0.
    if (!d.ops) {
      x_debug_trace("type error (%d) in %s\n", d.type, s->d.name);
      d = real_scalar(0);
    }
    if (ctx->top >= ctx->stack + (kStackSlots - 1)) {
      // Results before k are already on the stack and belong to it. Those from k on have no owner
      // yet and must be freed here, because stack_overflow does not return to push them.
      for (int j = k; j <= m; ++j) free_datum_data(&res[j]);
      drop_array();
      stack_overflow();
    }
    push_value(ctx, d);
  }
  drop_array();
  // A signal may have cut the call short (a read it ended): the script
  // stops here rather than going on with what the call answered.
  poll_abort_if_asked(ctx);
}

// Gives a built-in a zeroed array for its result, sparing an allocation where it can. The first
// request of the current call gets the context's buffer; clearing result_for sends further
// requests to the heap. call_builtin disposes of either kind through drop_array.
Datum* take_result_array(CallInfo* ci) {
  ScriptContext* c = ci->ctx;
  if (c && c->result_for == ci) {
    c->result_for = nullptr;
    std::memset(static_cast<void*>(c->result_buf), 0, sizeof c->result_buf);
    return c->result_buf;
  }
  return static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
}

}  // namespace ql

namespace ql {
namespace {

// The directory: every registration in order, and an open-addressed table
// of their names (a later registration of a name replaces the earlier one,
// as it replaced the symbol's function when each context installed them).
struct BuiltinDirectory {
  // builtin_entry hands out pointers into this vector, so it must not grow once the directory is
  // published.
  std::vector<BuiltinEntry> entries;
  std::vector<int32_t> slots;  // index into entries, -1 empty; a power of two long
};

// Null until the directory is complete; lookups then find nothing.
const BuiltinDirectory* g_directory = nullptr;

// The 32-bit FNV-1a hash. It takes a length, so the name need not end in a zero, and it relies on
// unsigned multiplication wrapping around.
uint32_t name_hash(const char* s, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t k = 0; k < n; ++k) h = (h ^ uint8_t(s[k])) * 16777619u;
  return h;
}

}  // namespace

void make_builtin_directory(ScriptContext* ctx) {
  // A static's initializer runs once even if several threads arrive together, and the others wait
  // for it. If it throws, the static stays unset and the next call tries again.
  static const BuiltinDirectory* made = [ctx] {
    auto* d = new BuiltinDirectory;  // kept to the process's end, like the code it points into
    d->entries.reserve(128);
    // Switches the registration functions to recording, so running install_builtins fills this
    // list instead of the symbols of ctx.
    ctx->recording = &d->entries;
    try {
      install_builtins(ctx);
    } catch (...) {
      // Recording has to end on failure as well, or later registrations in ctx would go on being
      // appended to the list instead of becoming symbols.
      ctx->recording = nullptr;
      throw;
    }
    ctx->recording = nullptr;
    // Doubles until the table is at least twice as long as the list: 100 entries give 256 slots.
    // The empty slots are what ends a search for an unknown name, and the power of two lets a mask
    // replace the division.
    size_t size = 16;
    while (size < 2 * d->entries.size()) size *= 2;
    d->slots.assign(size, -1);
    for (size_t k = 0; k < d->entries.size(); ++k) {
      const char* name = d->entries[k].name;
      size_t n = std::strlen(name);
      for (size_t at = name_hash(name, n) & (size - 1);; at = (at + 1) & (size - 1)) {
        int32_t& slot = d->slots[at];
        if (slot < 0) {
          d->entries[k].order = int(k);
          slot = int32_t(k);
          break;
        }
        if (std::strcmp(d->entries[size_t(slot)].name, name) == 0) {
          // A repeated name takes over the slot but keeps the first one's place in the order. If
          // entries 5 and 90 share a name, the slot leads to 90 and its order is 5; entry 5 stays
          // in the list, reachable by position only.
          d->entries[k].order = d->entries[size_t(slot)].order;
          slot = int32_t(k);
          break;
        }
      }
    }
    // Published last, so a lookup does not meet a half-filled table.
    g_directory = d;
    return d;
  }();
  (void)made;
}

const BuiltinEntry* builtin_entry(const char* name, size_t len) {
  const BuiltinDirectory* d = g_directory;
  if (!d || !name) return nullptr;
  size_t mask = d->slots.size() - 1;
  for (size_t at = name_hash(name, len) & mask;; at = (at + 1) & mask) {
    int32_t slot = d->slots[at];
    if (slot < 0) return nullptr;
    const BuiltinEntry& e = d->entries[size_t(slot)];
    // The second test rejects longer names that merely begin alike: looking up "for" with length 3
    // must not match "format", whose character at index 3 is 'm'.
    if (std::strncmp(e.name, name, len) == 0 && e.name[len] == 0) return &e;
  }
}

void sort_as_installed(std::vector<Symbol*>& symbols) {
  size_t n = g_directory ? g_directory->entries.size() : 0;
  // Built-ins sort by their order, which is below n; other symbols get n plus their index and so
  // follow, in index order.
  auto key = [n](const Symbol* s) {
    const BuiltinEntry* b = builtin_entry(s->d.name, std::strlen(s->d.name));
    return b ? size_t(b->order) : n + s->index;
  };
  std::stable_sort(symbols.begin(), symbols.end(),
                   [&](const Symbol* a, const Symbol* b) { return key(a) < key(b); });
}

// Goes through registrations by position, including ones a later entry of the same name replaced.
// Null past the end can serve to stop a loop.
const BuiltinEntry* builtin_entry_at(size_t k) {
  const BuiltinDirectory* d = g_directory;
  if (!d || k >= d->entries.size()) return nullptr;
  return &d->entries[k];
}

}  // namespace ql

// Returns 1 on success and 0 if the registration was refused, and leaves it to the caller to raise
// an error, as install_builtins does.
int ql_register_builtin(ScriptContext* ctx, const char* name, BuiltinFunction fn, int max_in,
                        int max_out, int flags) {
  if (ctx->recording) {
    try {
      // The entry keeps the name pointer, not a copy, and the directory lasts to the process's
      // end, so the string must live that long.
      ctx->recording->push_back({name, DT_BUILTIN_FUNCTION, fn, max_in, max_out, flags, 0});
    } catch (...) {
      // Out of memory: 0, as for any registration refused.
      return 0;
    }
    return 1;
  }
  ql::Symbol* s = ql::install_global(ctx, name, DT_BUILTIN_FUNCTION);
  if (!s) return 0;
  s->fn.fn = fn;
  // The limits are held in 16 bits and are clamped rather than wrapped: -1 becomes 0 and 70000
  // becomes 65535. A recorded entry keeps the values as passed.
  s->fn.max_in = uint16_t(max_in < 0 ? 0 : max_in > 65535 ? 65535 : max_in);
  s->fn.max_out = uint16_t(max_out < 0 ? 0 : max_out > 65535 ? 65535 : max_out);
  s->fn.bflags = uint16_t(flags);
  return 1;
}
