// Error model: the code-to-message table, raising, reports and the
// statement loop behind ql_run.
#include <cstdarg>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "codegen.h"
#include "ql_internal.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"

using namespace ql;

namespace {
struct ErrorEntry {
  uint32_t code;
  const char* text;
};

const ErrorEntry kErrors[] = {
    {0xC0000005, "memory access violation"},
    {0x80000003, "breakpoint"},
    {0x80000002, "datatype misalignment"},
    {0x80000004, "single step"},
    {0xC000008C, "array bounds exceeded"},
    {0xC000008D, "floating point error"},
    {0xC000008F, "floating point error"},
    {0xC0000090, "floating point error"},
    {0xC000008E, "floating point division by 0"},
    {0xC0000091, "floating point error: overflow"},
    {0xC0000092, "floating point error: stack over- or underflow"},
    {0xC0000093, "floating point error: underflow"},
    {0xC0000094, "integer division by null"},
    {0xC0000095, "integer overflow"},
    {0xC0000096, "execute priv operation"},
    {0xC0000025, "noncontinuable exception"},
    {0xE0000000, ""},
    {0xE0000001, "error occured"},
    {0xE0000002, "not enough (virtuell) memory"},
    {0xE0000003, "matrix must be square"},
    {0xE0000004, "*** internal error ***"},
    {0xE0000005, "matrix singular"},
    {0xE0000006, "incorrect number of arguments"},
    {0xE0000007, "number of arguments incorrect"},
    {0xE0000008, "parameter type incorrect"},
    {0xE0000009, "parameter format incorrect"},
    {0xE000000A, "too many arguments"},
    {0xE000000B, "operand type incorrect"},
    {0xE000000C, "operand type incorrect"},
    {0xE000000D, "end of file in comment"},
    {0xE000000E, "missing \"-sign"},
    {0xE000000F, "string to long"},
    {0xE0000011, "unknown function"},
    {0xE0000012, "missing braces"},
    {0xE0000013, "assignment to function not allowed"},
    {0xE0000014, "undefined variable"},
    {QL_E_CONCAT, "can't concatenate operands"},
    {0xE0000016, "can't concatenate operands"},
    {0xE0000017, "operator format incorrect"},
    {0xE0000018, "condition in while must be real"},
    {0xE0000019, "condition in while must be scalar"},
    {0xE000001A, "if expression must be a real scalar"},
    {0xE000001B, "if expression must be scalar"},
    {0xE000001D, "calls nested to deep"},
    {0xE000001E, "stack overflow"},
    {0xE000001F, "stack underflow"},
    {0xE0000020, "redefinion in arglist"},
    {0xE0000021, "bad character input"},
    {0xE0000022, "*** Internal LAPACK-Error. Please call Quillet-Support-Number ***"},
    {0xE0000023, "vector increment too small"},
    {0xE0000024, "too much \":\""},
    {0xE0000025, "index out of range"},
    {0xE0000026, "type index vector must be real"},
    {0xE0000027, "program to big to fit in memory"},
    {0xE0000028, "can't calulate eigenvalues"},
    {0xE0000029, "type error in arglist"},
    {0xE000002A, "return outside functions not allowed"},
    {0xE000002B, "assignment incompatible"},
    {0xE000002C, "operands must be scalars"},
    {0xE000002D, "break statement not allowed outside loops"},
    {0xE000002E, "continue statement not allowed outside loops"},
    {0xE000002F, "*** Interrupt ***"},
    {0xE0000031, "error() function called"},
    {0xE0000032, ""},
    {0xE0000033, "function not supported (DLL not loaded)"},
    {0xE0000034, "error in number of arguments"},
    {0xE0000121, "Property not found"},
    {0xE0000122, "Member function  not found"},
    {0xE0000123, "Unknown baseclass"},
    {0xE0000124, "missing \"]]-signs"},
    {0xE0000125, "syntax error"},
    {0xE0000126, "error in string value"},
    {0, nullptr}};

const char* const kFragments[] = {nullptr, "File:", "Line:", "\"%s\" missing brace", "syntax error",
                                  " Columns %d to %d\n"};

// The argument-type messages "n. parameter type incorrect", built once.
const char* arg_type_message(uint32_t code) {
  static std::string texts[32];
  int n = int(code - 0xE0000100);
  if (texts[n - 1].empty())
    texts[n - 1] = std::to_string(n) + ". " + x_get_text("lm_sl", "parameter type incorrect");
  return texts[n - 1].c_str();
}

bool known_file(const char* f) { return f && f[0] && std::strcmp(f, "-") != 0; }
}  // namespace

namespace ql {

const char* error_message(uint32_t code) {
  if (code >= 0xE0000101 && code <= 0xE0000120) return arg_type_message(code);
  for (const ErrorEntry* e = kErrors; e->text; ++e)
    if (e->code == code) return e->text[0] ? x_get_text("lm_sl", e->text) : "";
  return "";
}

const char* fragment(int key) { return x_get_text("lm_sl", kFragments[key]); }

void raise_error(uint32_t code) { throw x_exception(code, error_message(code)); }

void raise_error_text(uint32_t code, const char* text) {
  if (!text) raise_error(code);
  if (code == QL_E_USER) throw x_exception(code, text);
  std::string msg = std::string(text) + ": " + error_message(code);
  throw x_exception(code, msg.c_str());
}

void stack_overflow() { raise_error(QL_E_STACKOVF); }

}  // namespace ql

void ql_abort_quillet(void) { raise_error(QL_E_INTERRUPT); }

void ql_get_exception_string(unsigned int code, char* buffer) {
  x_str_ncpy(buffer, error_message(code), 81);
}

void ql_set_exception_string(ScriptContext* ctx, const char* text) {
  x_str_ncpy(ctx->pending_exc, text ? text : "", sizeof ctx->pending_exc);
}

void vn_Error(ScriptContext* ctx, const char* text) {
  Symbol* fn = ctx && ctx->frame > ctx->frames ? ctx->frame->fn : nullptr;
  if (text) {
    if (text[0] == '!') raise_error_text(QL_E_USER, text + 1);
    if (!fn) raise_error_text(QL_E_USER, text);
    std::string msg = fn->d.name;
    if (text[0]) msg += std::string(" : ") + text;
    raise_error_text(QL_E_USER, msg.c_str());
  }
  if (fn) raise_error_text(QL_E_ERRORFN, fn->d.name);
  raise_error(QL_E_ERRORFN);
}

namespace ql {

// Fills the last-exception record of the context.
void record_exception(ScriptContext* ctx, uint32_t code, const char* msg) {
  ExceptionRecord& r = ctx->last_exc;
  r = ExceptionRecord{};
  r.code = code;
  if (ctx->pending_exc[0]) {
    x_str_ncpy(r.message, ctx->pending_exc, sizeof r.message);
    ctx->pending_exc[0] = 0;
  } else {
    x_str_ncpy(r.message, msg ? msg : "", sizeof r.message);
  }
  if (ctx->pending_where.code) {
    const ExceptionRecord where = ctx->pending_where;
    ctx->pending_where = ExceptionRecord{};
    if (where.code == code && std::strcmp(where.message, r.message) == 0) {
      r.line = where.line;
      x_str_ncpy(r.file, where.file, sizeof r.file);
      x_str_ncpy(r.source_line, where.source_line, sizeof r.source_line);
      return;
    }
  }
  if (ctx->frame > ctx->frames) {
    r.line = current_line(ctx);
    char path[QL_PATH_MAX];
    if (current_source_file(ctx, path)) x_str_ncpy(r.file, path, sizeof r.file);
  } else if (ctx->in.file) {
    r.line = ctx->stmt_line;
    x_str_ncpy(r.file, ctx->source_path, sizeof r.file);
  } else {
    r.line = ctx->in.console ? -1 : ctx->stmt_line;
  }
  if (known_file(r.file) && r.line > 0)
    read_line_from_file(r.file, r.line, r.source_line, sizeof r.source_line);
  // The path is the system's (UTF-8); the record is read by scripts.
  x_str_ncpy(r.file, script_file_name(r.file).c_str(), sizeof r.file);
}

// A path of the system as scripts and reports show it (Windows-1252).
std::string script_file_name(const char* path) {
  std::string out = path ? path : "";
  if (char* l = x_outside_to_locale(out.c_str())) {
    out = l;
    x_free(l);
  }
  return out;
}

}  // namespace ql

namespace {

void report_to_console(ScriptContext* ctx, const char* file, int line, const char* src,
                       const char* msg) {
  if (msg[0]) vn_OutString("\n");
  if (file) {
    if (file[0]) {
      output_formatted(ctx, ">>> %s %s %s %d\n", fragment(1), file, fragment(2), line);
    } else {
      output_formatted(ctx, ">>> %s %d\n", fragment(2), line);
    }
    if (src && src[0]) output_formatted(ctx, ">>> %s\n", src);
  }
  output_formatted(ctx, ">>> %s\n", msg);
  vn_OutString("\n");
}

void report_to_message_box(const char* file, int line, const char* src, const char* msg) {
  std::string text;
  if (file) {
    char head[600];
    if (file[0])
      std::snprintf(head, sizeof head, "%s %s %s %d\n", fragment(1), file, fragment(2), line);
    else
      std::snprintf(head, sizeof head, "%s %d\n", fragment(2), line);
    text = head;
    if (src && src[0]) text += std::string(src) + "\n";
  }
  text += msg;
  // The file, the source line and the message are script texts
  // (Windows-1252); boxes take the system's UTF-8.
  if (!text.empty()) x_message_box_error("%s", cp1252_to_utf8(text.data(), text.size()).c_str());
}

// file: null for no position, "" for a line without a file.
void report(ScriptContext* ctx, const char* file, int line, const char* src, const char* msg) {
  ++ctx->error_count;
  int mode = ctx->error_output;
  // Every reported error is logged (the desktop's event window), with its
  // file and line where it has them, whichever way it is shown.
  // The log is the system's: its texts are UTF-8.
  const std::string text = cp1252_to_utf8(msg, std::strlen(msg));
  if (file && file[0])
    x_log_entry(X_REPORT_ERROR, "Quillet", "%s(%d): %s", cp1252_to_utf8(file, std::strlen(file)).c_str(), line,
                text.c_str());
  else if (file && line > 0)
    x_log_entry(X_REPORT_ERROR, "Quillet", x_get_text("lm_sl", "line %d: %s"), line, text.c_str());
  if (mode == 3 || mode == 4) report_to_message_box(file, line, src, msg);
  if (mode != 3) report_to_console(ctx, file, line, src, msg);
}

// Returns the line the error is placed at (the statement's at the console).
int report_record(ScriptContext* ctx, const ExceptionRecord& r) {
  uint32_t c = r.code;
  const int line = r.line < 0 ? ctx->stmt_line : r.line;
  if (c == QL_E_INTERRUPT || c == QL_E_ERRORFN || c == QL_E_USER) {
    report(ctx, nullptr, 0, nullptr, r.message);
  } else {
    char msg[300];
    std::snprintf(msg, sizeof msg, "(%X) %s", c, r.message);
    // the console's record carries no line; the report still names the
    // console line of the statement
    const char* file = known_file(r.file) ? r.file : "";
    report(ctx, file, line, r.source_line, msg);
  }
  return line;
}

int report_exception(ScriptContext* ctx) { return report_record(ctx, ctx->last_exc); }

// Returns the line of the error.
int report_syntax_error(ScriptContext* ctx) {
  // a line break already counted belongs to the line that failed
  int line = ctx->in.line;
  if (ctx->last_token == '\n' && line > 1) --line;
  const char* br = nullptr;
  if (ctx->paren < 0) br = "(";
  else if (ctx->paren > 0) br = ")";
  else if (ctx->bracket < 0) br = "[";
  else if (ctx->brace < 0) br = "{";
  char msg[120];
  if (br) std::snprintf(msg, sizeof msg, fragment(3), br);
  else x_str_ncpy(msg, fragment(4), sizeof msg);
  if (ctx->is_eval) raise_error(QL_E_SYNTAX);
  if (ctx->in.file) {
    char src[137] = {0};
    read_line_from_file(ctx->source_path, line, src, sizeof src);
    report(ctx, script_file_name(ctx->source_path).c_str(), line, src, msg);
  } else {
    report(ctx, "", line, nullptr, msg);
  }
  return line;
}

void after_error(ScriptContext* ctx) {
  try {
    reset_run_state(ctx);
  } catch (...) {
    // The error is reported already; an interrupt raised while its frames are unwound must not stop
    // the reset.
  }
  reset_bracket_counts(ctx);
  discard_rest_of_input(ctx);
  reset_parse_state(ctx);
}

// An evaluation context passes its error on: its frames go without the
// unwinding lines.
void after_error_quietly(ScriptContext* ctx) {
  int abortable = ctx->abortable;
  ctx->abortable = 0;
  after_error(ctx);
  ctx->abortable = abortable;
}

}  // namespace

namespace ql {

namespace {

// The variable an undefined-variable error names ("name: undefined
// variable"); empty for any other error.
std::string undefined_name(const x_exception& e) {
  if (e.code != QL_E_UNDEFINED) return {};
  const std::string m = e.message;
  const size_t colon = m.find(": ");
  return colon == std::string::npos ? std::string() : m.substr(0, colon);
}

}  // namespace

int run_statements(ScriptContext* ctx) {
  reset_bracket_counts(ctx);
  ctx->frame = ctx->frames;
  reset_run_state(ctx);
  // A file or a text is one run; at the console each typed line is one
  // (its statements, also one spread over several lines). An evaluation
  // child's statements belong to the run that called it.
  std::optional<RunScope> run;
  if (!ctx->is_eval) run.emplace(ctx);
  bool first = true;
  for (;;) {
    try {
      for (;;) {
        ql_call_hook(ctx, 0, nullptr);
        ql_call_hook(ctx, 99, nullptr);
        if (run && ctx->in.console && !first && at_line_start(ctx)) run->Next();
        first = false;
        if (!parse_statement(ctx)) return 0;
        busy(ctx, 3);
        if (ctx->listing) {  // list instead of running
          if (ctx->last_defined && ctx->last_defined->fn.code)
            write_listing(ctx, ctx->last_defined->fn.code, ctx->last_defined->fn.code_len,
                          ctx->last_defined->d.name, false);
          else
            write_listing(ctx, ctx->code.data(), ctx->code.size(), nullptr, false);
          ctx->last_defined = nullptr;
          reset_run_state(ctx);
          reset_parse_state(ctx);
          continue;
        }
        bool bad = false;
        uint16_t need = estimate_stack_need(ctx->code.data(), ctx->code.size(), &bad);
        if (need + 1 >= kStackSlots) raise_error(QL_E_STACKOVF);
        run_block(ctx, ctx->code.data());
        tell_unassigned_reads(ctx, "");
        if (ctx->stop_request) return ctx->stop_request;
        reset_run_state(ctx);
        reset_parse_state(ctx);
      }
    } catch (const SyntaxError&) {
      ctx->unassigned_reads.clear();  // the statement never ran: its error says enough
      if (ctx->is_eval) {
        after_error(ctx);
        raise_error(QL_E_SYNTAX);
      }
      run_failed(ctx, QL_E_SYNTAX, report_syntax_error(ctx));
      after_error(ctx);
    } catch (const x_exception& e) {
      record_exception(ctx, e.code, e.message);
      if (ctx->is_eval) {
        after_error_quietly(ctx);  // the caller decides what is said
        tell_unassigned_reads(ctx, undefined_name(e));
        throw;
      }
      run_failed(ctx, e.code, report_exception(ctx));
      tell_unassigned_reads(ctx, undefined_name(e));
      after_error(ctx);
    } catch (const std::bad_alloc&) {
      record_exception(ctx, QL_E_NOMEM, error_message(QL_E_NOMEM));
      if (ctx->is_eval) {
        after_error_quietly(ctx);
        raise_error(QL_E_NOMEM);
      }
      run_failed(ctx, QL_E_NOMEM, report_exception(ctx));
      after_error(ctx);
    }
    if (ctx->stop_request) return ctx->stop_request;
  }
}

}  // namespace ql

namespace ql {
int report_last_exception(ScriptContext* ctx) { return report_exception(ctx); }
void report_exception_record(ScriptContext* ctx, const ExceptionRecord& r) {
  // Told, but not counted: the caller answered the failure to its script,
  // which goes on (the count decides a batch run's exit status).
  const int count = ctx->error_count;
  report_record(ctx, r);
  ctx->error_count = count;
}
}  // namespace ql
