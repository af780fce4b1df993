// Evaluation contexts: script text and files run in a child context that
// shares its parent's symbols; the exported ql_eval and ql_eval_file and
// the built-ins eval, evalp, eval_file, evalp_file, load and call.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "services.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "xlib/x_str.h"

namespace ql {
// The collector's roots include every live context; an evaluation child
// holds the globals and values of its parent while it runs. Weak, so the
// interpreter also links where no collector is built in.
void gc_context_created(ScriptContext* ctx) __attribute__((weak, visibility("hidden")));
void gc_context_destroyed(ScriptContext* ctx) __attribute__((weak, visibility("hidden")));
}  // namespace ql

using namespace ql;

namespace {

bool valid(ScriptContext* ctx) { return ctx && ctx->magic == kMagic; }

// A child context: its own code buffer, value stack and frames; the
// parent's globals and defines, which move into the child while it lives
// (symbol entries stay where they are, so compiled name caches stay valid)
// and move back when it is freed.
// Evaluation contexts nest at most this deep: each one runs on the C stack
// of the one that made it.
constexpr int kMaxEvalDepth = 64;

ScriptContext* eval_context_new(ScriptContext* parent, uint32_t* why) {
  *why = QL_E_ERROR;
  int depth = 0;
  for (ScriptContext* p = parent; p->parent; p = p->parent) ++depth;
  if (depth >= kMaxEvalDepth) {
    *why = QL_E_NESTING;
    return nullptr;
  }
  void* mem = x_malloc_0(sizeof(ScriptContext));
  if (!mem) return nullptr;
  ScriptContext* c = nullptr;
  try {
    c = new (mem) ScriptContext();
    c->code.reserve(255);
    c->nesting.reserve(64);
    reset_run_state(c);
  } catch (...) {
    // Out of memory while building: no context, which the caller answers as a failed evaluation.
    if (c) c->~ScriptContext();
    x_free(mem);
    return nullptr;
  }
  c->is_eval = true;
  c->error_output = 3;
  c->parent = parent;
  c->on_output = parent->on_output;
  c->on_abort = parent->on_abort;
  c->on_filename = parent->on_filename;
  c->on_debug = parent->on_debug;
  c->on_busy = parent->on_busy;
  c->abortable = parent->abortable;
  c->debug_flag = parent->debug_flag;
  c->profiler = parent->profiler;
  c->diary = parent->diary;
  c->fmt_char = parent->fmt_char;
  c->fmt_width = parent->fmt_width;
  c->fmt_prec = parent->fmt_prec;
  c->line_width = parent->line_width;
  c->language = parent->language;
  c->no_global_redeclaring = parent->no_global_redeclaring;
  x_str_ncpy(c->command_line, parent->command_line, sizeof c->command_line);
  c->globals.swap(parent->globals);
  c->symbols.swap(parent->symbols);
  std::swap(c->gc_roots, parent->gc_roots);
  c->defines.swap(parent->defines);
  parent->child = c;
  if (gc_context_created) gc_context_created(c);
  ql_flush_buffer(parent);  // output keeps its order
  return c;
}

void eval_context_free(ScriptContext* c) {
  ScriptContext* parent = c->parent;
  ql_flush_buffer(c);
  try {
    reset_run_state(c);
  } catch (...) {
    // Freeing may not stop half-way: an error that led here is reported already, and an interrupt
    // raised by the unwinding's own output only cuts that output short.
  }
  forget_local_map(c);
  free_frame_pools(c);
  if (c->loaded) std::fclose(c->loaded);
  parent->globals.swap(c->globals);
  parent->symbols.swap(c->symbols);
  std::swap(parent->gc_roots, c->gc_roots);
  parent->defines.swap(c->defines);
  // format settings made by the text stay, as if the parent had made them
  parent->fmt_char = c->fmt_char;
  parent->fmt_width = c->fmt_width;
  parent->fmt_prec = c->fmt_prec;
  parent->line_width = c->line_width;
  parent->child = nullptr;
  if (gc_context_destroyed) gc_context_destroyed(c);
  c->diary = nullptr;
  c->magic = 0;
  c->~ScriptContext();
  x_free(c);
}

// Runs the child's input; the code of the error it raised, or 0.
uint32_t run_child(ScriptContext* c) {
  try {
    ql_run(c);
    return 0;
  } catch (const x_exception& e) {
    // a syntax error arrives without its record
    if (e.code == QL_E_SYNTAX || c->last_exc.code != e.code) record_exception(c, e.code, e.message);
    return e.code;
  } catch (const std::bad_alloc&) {
    record_exception(c, QL_E_NOMEM, error_message(QL_E_NOMEM));
    return QL_E_NOMEM;
  } catch (const SyntaxError&) {
    record_exception(c, QL_E_SYNTAX, error_message(QL_E_SYNTAX));
    return QL_E_SYNTAX;
  }
}

ExceptionInfo* to_info(const ExceptionRecord& r) {
  auto* info = static_cast<ExceptionInfo*>(x_malloc_0(sizeof(ExceptionInfo)));
  if (!info) return nullptr;
  info->code = r.code;
  x_str_ncpy(info->message, r.message, sizeof info->message);
  info->line = r.line;
  x_str_ncpy(info->file, r.file, sizeof info->file);
  x_str_ncpy(info->source_line, r.source_line, sizeof info->source_line);
  return info;
}

}  // namespace

namespace ql {

EvalOutcome eval_text(ScriptContext* ctx, const char* text) {
  EvalOutcome out;
  while (valid(ctx) && ctx->child) ctx = ctx->child;  // the one holding the symbols
  uint32_t why = QL_E_ERROR;
  ScriptContext* c = valid(ctx) && text ? eval_context_new(ctx, &why) : nullptr;
  if (!c) {
    out.code = out.exc.code = why;
    if (why != QL_E_ERROR) x_str_ncpy(out.exc.message, error_message(why), sizeof out.exc.message);
    return out;
  }
  try {
    c->eval_text = std::string(text) + "\n";
  } catch (...) {
    // Out of memory: the evaluation fails with an error code its caller raises.
    eval_context_free(c);
    out.code = out.exc.code = QL_E_ERROR;
    return out;
  }
  c->eval_pos = 0;
  reset_bracket_counts(c);
  c->loaded_console = true;
  x_str_ncpy(c->source_path, "-", sizeof c->source_path);
  c->source_state = 2;
  out.code = run_child(c);
  if (out.code) out.exc = c->last_exc;
  eval_context_free(c);
  return out;
}

EvalOutcome eval_file(ScriptContext* ctx, const char* path, bool* open_failed) {
  EvalOutcome out;
  while (valid(ctx) && ctx->child) ctx = ctx->child;  // the one holding the symbols
  *open_failed = false;
  uint32_t why = QL_E_ERROR;
  ScriptContext* c = valid(ctx) && path ? eval_context_new(ctx, &why) : nullptr;
  if (!c) {
    out.code = out.exc.code = why;
    if (why != QL_E_ERROR) x_str_ncpy(out.exc.message, error_message(why), sizeof out.exc.message);
    return out;
  }
  if (!load_script(c, path, ScriptFileKinds::written_pipes, &out.refused)) {
    eval_context_free(c);
    *open_failed = true;
    out.code = out.exc.code = QL_E_ERROR;
    out.exc.line = 0;
    return out;
  }
  out.code = run_child(c);
  if (out.code) out.exc = c->last_exc;
  eval_context_free(c);
  return out;
}

}  // namespace ql

uint32_t ql_eval(ScriptContext* ctx, const char* text, ExceptionInfo** info) {
  if (info) *info = nullptr;
  EvalOutcome r = eval_text(ctx, text);
  if (r.code && info) *info = to_info(r.exc);
  return r.code;
}

uint32_t ql_eval_file(ScriptContext* ctx, const char* path, ExceptionInfo** info) {
  if (info) *info = nullptr;
  bool open_failed = false;
  EvalOutcome r = eval_file(ctx, path, &open_failed);
  if (r.code && info) *info = to_info(r.exc);
  return r.code;
}

void free_exception_info(ExceptionInfo* info) { x_free(info); }

namespace {

// An interrupt (Ctrl-C, a signal) is the whole script's, not the text's or
// the file's: it stops the caller where it stands, as at the top level,
// with the same message, whichever built-in ran the text, and however
// deep; only a try on the way catches it. A read the request cut short (a
// FIFO's open or read waiting on its writer) answers as the interrupt it
// is, not as a file that cannot be opened.
void pass_interrupt(ScriptContext* ctx, const EvalOutcome& r) {
  if (r.code == QL_E_INTERRUPT) raise_error(QL_E_INTERRUPT);
  if (r.code) poll_abort_if_asked(ctx);
}

// eval and eval_file fail with the text's error: its code, its message
// after the built-in's name. An error of a file keeps its own file, line and
// source line for the caller's record, so the report and GetExceptionInfo
// say where in the file it happened.
Datum* raise_eval_error(ScriptContext* ctx, const char* name, const EvalOutcome& r, bool where = false) {
  std::string msg = std::string(name) + ": " + (r.exc.message[0] ? r.exc.message : error_message(r.code));
  while (valid(ctx) && ctx->child) ctx = ctx->child;
  if (valid(ctx)) {
    ctx->pending_where = ExceptionRecord{};
    if (where && r.exc.file[0] && std::strcmp(r.exc.file, "-") != 0 && r.exc.line > 0) {
      ctx->pending_where = r.exc;
      ctx->pending_where.code = r.code;
      x_str_ncpy(ctx->pending_where.message, msg.c_str(), sizeof ctx->pending_where.message);
    }
  }
  throw x_exception(r.code, msg.c_str());
}

// A script's path (Windows-1252) as the file system names it (UTF-8);
// empty (a file that cannot be opened) for a name that lost a character,
// refused and said by the door.
std::string system_path(const char* function, const Datum& d) {
  const char* p = string_of(d);
  if (!p) return std::string();
  const auto name = system_file_name(function, p);
  return name ? name->utf8() : std::string();
}

// The 5 x 1 string matrix of evalp: code, line, file, message, source line.
Datum* error_matrix(CallInfo* ci, const ExceptionRecord& r) {
  auto* res = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!res) return fail_with(ci, QL_E_NOMEM);
  res[1].type = DT_STRING_MATRIX;
  if (!vn_AllocStringMatrix(&res[1].u.m, 5, 1)) {
    x_free(res);
    return fail_with(ci, QL_E_NOMEM);
  }
  char code[16], line[16];
  std::snprintf(code, sizeof code, "0x%x", r.code);
  std::snprintf(line, sizeof line, "%d", r.line);
  const char* parts[5] = {code, line, r.file, r.message, r.source_line};
  for (int k = 0; k < 5; ++k) {
    res[1].u.m.str[k + 1] = x_str_dup(parts[k]);
    if (!res[1].u.m.str[k + 1]) {
      vn_FreeStringMatrix(&res[1].u.m);
      x_free(res);
      return fail_with(ci, QL_E_NOMEM);
    }
  }
  return res;
}

Datum* bi_eval(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail_with(ci, QL_E_NARGS);
  if (!check_string(a, 1, ci)) return nullptr;
  EvalOutcome r = eval_text(ci->ctx, string_of(a[1]));
  pass_interrupt(ci->ctx, r);
  if (r.code == QL_E_ERROR && !r.exc.message[0]) return fail_with(ci, QL_E_ERROR);
  if (r.code) return raise_eval_error(ci->ctx, "eval", r);
  return make_number(ci, 0);
}

Datum* bi_evalp(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail_with(ci, QL_E_NARGS);
  if (!check_string(a, 1, ci)) return nullptr;
  EvalOutcome r = eval_text(ci->ctx, string_of(a[1]));
  pass_interrupt(ci->ctx, r);
  if (!r.code) return make_text(ci, "");
  return error_matrix(ci, r.exc);
}

// A file whose error the built-in catches (load, evalp_file) is a run inside
// the caller's: when it stops on an error, what it made and left half-done
// (a netCDF file it was writing) is dropped there, as at the end of a
// script that stopped, while the caller goes on; when it ends well, what it
// left open is the caller's.
EvalOutcome eval_file_as_run(ScriptContext* ctx, const char* path, bool* open_failed) {
  RunScope run(ctx, true);
  EvalOutcome r = eval_file(ctx, path, open_failed);
  if (r.code && !*open_failed) run_failed(ctx, r.code, r.exc.line);
  return r;
}

// "FUNCTION: NAME: what the file is" for a file refused as no regular file.
std::string refusal(const char* function, const Datum& name, const char* why) {
  return std::string(function) + ": " + string_of(name) + ": " + why;
}

Datum* bi_eval_file(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail_with(ci, QL_E_NARGS);
  if (!check_string(a, 1, ci)) return nullptr;
  bool open_failed = false;
  EvalOutcome r = eval_file(ci->ctx, system_path("eval_file", a[1]).c_str(), &open_failed);
  pass_interrupt(ci->ctx, r);
  if (r.refused) throw x_exception(QL_E_ERROR, refusal("eval_file", a[1], r.refused).c_str());
  if (open_failed) return fail_with(ci, QL_E_ERROR);
  if (r.code) return raise_eval_error(ci->ctx, "eval_file", r, true);
  return make_number(ci, 0);
}

Datum* bi_evalp_file(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail_with(ci, QL_E_NARGS);
  if (!check_string(a, 1, ci)) return nullptr;
  bool open_failed = false;
  EvalOutcome r = eval_file_as_run(ci->ctx, system_path("evalp_file", a[1]).c_str(), &open_failed);
  pass_interrupt(ci->ctx, r);
  if (!r.code) return make_text(ci, "");
  if (r.refused) x_str_ncpy(r.exc.message, refusal("evalp_file", a[1], r.refused).c_str(), sizeof r.exc.message);
  return error_matrix(ci, r.exc);
}

Datum* bi_load(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail_with(ci, QL_E_NARGS);
  if (!check_string(a, 1, ci)) return nullptr;
  bool open_failed = false;
  EvalOutcome r = eval_file_as_run(ci->ctx, system_path("load", a[1]).c_str(), &open_failed);
  pass_interrupt(ci->ctx, r);
  // Answered 0 as a file that cannot be opened, and said: nothing else
  // would tell why.
  if (r.refused) {
    const std::string said = refusal("load", a[1], r.refused);
    x_log_error("%s", cp1252_to_utf8(said.data(), said.size()).c_str());
  }
  // The error stops the file and load answers 0 without a report; the
  // caller's GetExceptionCode and GetExceptionInfo tell what and where.
  if (r.code && !open_failed) {
    ScriptContext* c = ci->ctx;
    while (valid(c) && c->child) c = c->child;
    if (valid(c)) c->last_exc = r.exc;
  }
  return make_number(ci, r.code ? 0 : 1);
}

// call(name, arguments...): the named function with the remaining
// arguments and as many results as the call wants.
Datum* bi_call(Datum* a, CallInfo* ci) {
  if (ci->nargs < 1) return fail_with(ci, QL_E_NARGS);
  if (!check_string(a, 1, ci)) return nullptr;
  CallInfo inner{0, ci->nargs - 1, ci->nresults, ci->ctx};
  Datum* res = nullptr;
  std::string raised;
  if (execute_function(ci->ctx, string_of(a[1]), a + 1, &res, &inner, &raised)) return res;
  if (!raised.empty()) throw x_exception(uint32_t(inner.error), raised.c_str());
  return fail_with(ci, inner.error ? uint32_t(inner.error) : uint32_t(QL_E_UNKNOWNFN));
}

struct Row {
  const char* name;
  BuiltinFunction fn;
  int max_in, max_out;
};

const Row kRows[] = {
    {"call", bi_call, 32, 32},
    {"eval", bi_eval, 1, 1},
    {"evalp", bi_evalp, 1, 1},
    {"eval_file", bi_eval_file, 1, 1},
    {"evalp_file", bi_evalp_file, 1, 1},
    {"load", bi_load, 1, 1},
};

}  // namespace

namespace ql {

void install_service_builtins(ScriptContext* ctx) {
  for (const Row& r : kRows)
    if (!ql_register_builtin(ctx, r.name, r.fn, r.max_in, r.max_out, 0)) raise_error(QL_E_NOMEM);
  install_config_builtins(ctx);
  install_extlib_builtins(ctx);
  install_obj_builtins(ctx);
}

}  // namespace ql
