// The interpreter context: creation and destruction, host callbacks, input
// selection, buffered output and the diary.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "gc.h"
#include "ql_internal.h"
#include "services.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"

using namespace ql;

namespace {
ScriptContext* g_current = nullptr;

bool valid(ScriptContext* ctx) { return ctx && ctx->magic == kMagic; }

void deliver(ScriptContext* ctx, const char* text, int n) {
  if (ctx->on_output && n > 0) ctx->on_output(ctx, text, n);
}
}  // namespace

namespace ql {

void set_current_context(ScriptContext* ctx) { g_current = ctx; }
ScriptContext* current_context() { return g_current; }

uint64_t tick_ms() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t tick_us() {
  using namespace std::chrono;
  return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void busy(ScriptContext* ctx, int state) {
  if (ctx->on_busy) ctx->on_busy(ctx, state);
}

void diary_write(ScriptContext* ctx, const char* text, size_t n) {
  if (ctx->diary && n) {
    std::fwrite(text, 1, n, ctx->diary);
    std::fflush(ctx->diary);
  }
}

void clear_output_buffer(ScriptContext* ctx) {
  ctx->out_fill = 0;
  ctx->out_buf[0] = 0;
}

int output_formatted(ScriptContext* ctx, const char* fmt, ...) {
  if (!ctx->abortable) return 0;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  if (n > 511) n = 511;
  ql_flush_buffer(ctx);
  deliver(ctx, buf, n);
  diary_write(ctx, buf, size_t(n));
  return n;
}

int resolve_source_path(ScriptContext* ctx, const char* name, char* out) {
  if (!ctx->on_filename) return 0;
  return ctx->on_filename(ctx, name, out);
}

}  // namespace ql

ScriptContext* ql_create(void) {
  keep_large_blocks();
  void* mem = x_malloc(sizeof(ScriptContext));
  if (!mem) return nullptr;
  ScriptContext* ctx = nullptr;
  try {
    ctx = new (mem) ScriptContext();
    ctx->code.reserve(255);
    ctx->nesting.reserve(64);
    // room for the built-ins and keywords and a script's first globals
    // without growing the tables while they are installed
    ctx->globals.reserve(256);
    ctx->symbols.reserve(256);
    make_builtin_directory(ctx);
    reset_run_state(ctx);
  } catch (...) {
    // Out of memory while building: no context (null), as for a failed allocation.
    if (ctx) {
      free_symbol_tables(ctx);
      ctx->~ScriptContext();
    }
    x_free(mem);
    return nullptr;
  }
  set_current_context(ctx);
  gc_context_created(ctx);
  return ctx;
}

void ql_destroy(ScriptContext* ctx) {
  if (!valid(ctx)) return;
  try {
    call_autounload(ctx);
  } catch (...) {
    // A library that throws while settling its own state: the context still goes.
  }
  ctx->stop_request = 1;
  ctx->magic = 0;
  try {
    reset_run_state(ctx);
  } catch (...) {
    // Destroying may not stop half-way: an interrupt raised by the unwinding's own output only cuts
    // that output short.
  }
  // Before the libraries go: their classes free their own objects.
  try {
    free_made_objects(ctx);
  } catch (...) {
    // A class that throws while freeing keeps the rest of its objects; the context still goes.
  }
  std::vector<void*> modules = dll_modules_of(ctx);
  free_symbol_tables(ctx);
  free_frame_pools(ctx);
  gc_context_destroyed(ctx);
  if (ctx->loaded) std::fclose(ctx->loaded);
  if (ctx->diary) std::fclose(ctx->diary);
  if (g_current == ctx) g_current = nullptr;
  ctx->~ScriptContext();
  x_free(ctx);
  unload_dll_modules(modules);  // last: nothing of the libraries is used any more
}

int ql_set_input_callback(ScriptContext* ctx, InputCallback fn) { ctx->on_input = fn; return 1; }
int ql_set_output_callback(ScriptContext* ctx, OutputCallback fn) { ctx->on_output = fn; return 1; }
int ql_set_abort_callback(ScriptContext* ctx, AbortCallback fn) { ctx->on_abort = fn; return 1; }
int ql_set_filename_callback(ScriptContext* ctx, FilenameCallback fn) { ctx->on_filename = fn; return 1; }
int ql_set_debug_callback(ScriptContext* ctx, DebugCallback fn) { ctx->on_debug = fn; return 1; }
int ql_set_busy_callback(ScriptContext* ctx, BusyCallback fn) { ctx->on_busy = fn; return 1; }

int ql_set_abortable(ScriptContext* ctx, int flag) { return ctx->abortable = flag; }
int ql_is_abortable(ScriptContext* ctx) { return ctx->abortable; }

int ql_abort(ScriptContext* ctx) {
  if (!ctx->on_abort) return 0;
  // A script that does not allow interruption holds back the user's keys,
  // not a signal that asks the program to end (ql_ask_abort_soon).
  if (!ctx->abortable && !x_interrupt_pending()) return 0;
  // A signal that ends the program (x_interrupt_request_end) stops every
  // script, the host's answer aside: one that came before the script ran,
  // or while the host took no request, is not lost.
  if (!ctx->on_abort(ctx) && !x_interrupt_ending()) return 0;
  ql_note_interrupt(ctx);
  return 1;
}

int ql_interrupt_count(ScriptContext* ctx) {
  ScriptContext* root = ql_root_context(ctx);
  return valid(root) ? root->interrupt_count : 0;
}

void ql_note_interrupt(ScriptContext* ctx) {
  if (ScriptContext* root = ql_root_context(ctx); valid(root)) ++root->interrupt_count;
}

// The request is the base runtime's: the blocking calls of every library
// look at it before they wait again after a signal.
void ql_ask_abort_soon(void) { x_interrupt_request(); }

namespace ql {
void poll_abort_if_asked(ScriptContext* ctx) {
  if (__builtin_expect(!x_interrupt_pending(), 1)) return;
  // Asked while the request is still marked: a script that allows no
  // interruption hears it only then.
  const int taken = ql_abort(ctx);
  x_interrupt_clear();
  if (taken) raise_error(QL_E_INTERRUPT);
}
}  // namespace ql

int ql_current_run(ScriptContext* ctx) {
  ScriptContext* root = ql_root_context(ctx);
  return valid(root) ? root->current_run : 0;
}

void ql_on_run_failed(ScriptContext* ctx, QlRunFailedFunction fn) {
  ScriptContext* root = ql_root_context(ctx);
  if (!valid(root) || !fn) return;
  auto& hooks = root->run_failed_hooks;
  if (std::find(hooks.begin(), hooks.end(), fn) != hooks.end()) return;
  try {
    hooks.push_back(fn);
  } catch (...) {
    // Out of memory: the library is not told; what it holds is settled when the context ends.
  }
}

namespace ql {

namespace {
// The run and every run that ended inside it, inside those, ...
std::vector<int> run_family(const ScriptContext* root, int run) {
  std::vector<int> family{run};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [in, out] : root->runs_within)
      if (std::find(family.begin(), family.end(), out) != family.end() &&
          std::find(family.begin(), family.end(), in) == family.end()) {
        family.push_back(in);
        grew = true;
      }
  }
  return family;
}

// The runs inside `run` are of no more use once it ended.
void forget_runs_within(ScriptContext* root, int run) {
  if (root->runs_within.empty()) return;
  try {
    const std::vector<int> family = run_family(root, run);
    std::erase_if(root->runs_within, [&](const std::pair<int, int>& p) {
      return std::find(family.begin(), family.end(), p.first) != family.end();
    });
  } catch (const std::bad_alloc&) {
    // Kept: only a little memory is lost, no file.
  }
}
}  // namespace

RunScope::RunScope(ScriptContext* ctx, bool inner) : root_(ql_root_context(ctx)), saved_(0), inner_(inner) {
  if (!valid(root_)) {
    root_ = nullptr;
    return;
  }
  saved_ = root_->current_run;
  root_->current_run = ++root_->runs_started;
  if (inner_ && saved_) {
    try {
      root_->runs_within.emplace_back(root_->current_run, saved_);
    } catch (const std::bad_alloc&) {
      // Out of memory: the inner run's files stay its own, as if it had been a run of its own.
    }
  }
}

RunScope::~RunScope() {
  if (!root_ || !valid(root_)) return;
  if (!inner_) forget_runs_within(root_, root_->current_run);
  root_->current_run = saved_;
}

void RunScope::Next() {
  if (!root_ || !valid(root_)) return;
  forget_runs_within(root_, root_->current_run);
  root_->current_run = ++root_->runs_started;
}

void run_failed(ScriptContext* ctx, uint32_t code, int line) {
  if (code == QL_E_INTERRUPT) return;
  ScriptContext* root = ql_root_context(ctx);
  if (!valid(root) || !root->current_run) return;
  std::vector<int> family{root->current_run};
  try {
    family = run_family(root, root->current_run);
  } catch (const std::bad_alloc&) {
    // Out of memory: the failed run itself is still told.
  }
  // By index: a hook may add one.
  for (size_t i = 0; i < root->run_failed_hooks.size(); ++i) {
    for (int run : family) {
      try {
        root->run_failed_hooks[i](root, run, line > 0 ? line : 0);
      } catch (...) {
        // A library's failure to settle its state does not become the script's error.
      }
    }
  }
  forget_runs_within(root, root->current_run);
}

}  // namespace ql

int ql_call_hook(ScriptContext* ctx, int event, void* data) {
  return ctx->on_debug ? ctx->on_debug(ctx, event, data) : 0;
}

ScriptContext* ql_root_context(ScriptContext* ctx) {
  while (valid(ctx) && ctx->parent) ctx = ctx->parent;
  return ctx;
}

ScriptContext* ql_symbols_context(ScriptContext* ctx) {
  while (valid(ctx) && ctx->child) ctx = ctx->child;
  return ctx;
}

namespace {
// Closes the loaded file's stream and frees the text under it.
void close_loaded(ScriptContext* ctx) {
  if (ctx->loaded) std::fclose(ctx->loaded);
  ctx->loaded = nullptr;
  std::vector<char>().swap(ctx->loaded_text);
}
}  // namespace

// The file is read whole and converted once (read_script_file), so that the
// choice between UTF-8 and Windows-1252 looks at the whole file; the lexer
// then reads its lines from memory.
int ql_load(ScriptContext* ctx, const char* path) {
  return ql::load_script(ctx, path, ql::ScriptFileKinds::pipes, nullptr);
}

int ql::load_script(ScriptContext* ctx, const char* path, ScriptFileKinds kinds, const char** why) {
  if (why) *why = nullptr;
  if (!path) return 0;
  std::vector<char> text;
  try {
    std::string read;
    std::optional<xtext::Lost> lost;
    if (!ql::read_script_file(path, read, &lost, why, kinds)) return 0;
    // Said once per file, with the line of the first such character.
    if (lost) x_log_warning("%s: %s", path, xtext::lost_message(*lost).c_str());
    text.assign(read.begin(), read.end());
    text.push_back('\0');
  } catch (const std::bad_alloc&) {
    return 0;  // out of memory: as a file that cannot be read, which the caller reports
  }
  FILE* f = fmemopen(text.data(), text.size() - 1, "r");
  if (!f) return 0;
  if (ctx->loaded) std::fclose(ctx->loaded);
  ctx->loaded_text.swap(text);  // the buffer, and with it f, stays where it is
  x_str_ncpy(ctx->source_path, path, sizeof ctx->source_path);
  ScriptContext* root = ctx;
  while (root->parent) root = root->parent;
  if (char* full = realpath(path, nullptr)) {
    try {
      std::erase(root->source_files, std::string(full));
      root->source_files.push_back(full);
    } catch (...) {
      // Out of memory: the list, which only helps the debugger find the file again, stays as it
      // was.
    }
    std::free(full);
  }
  ctx->loaded = f;
  ctx->loaded_console = false;
  ctx->source_state = 0;
  return 1;
}

int ql_load_text(ScriptContext* ctx, const char* text) {
  if (!text) return 0;
  close_loaded(ctx);
  ctx->loaded_console = false;
  ctx->source_path[0] = 0;
  ctx->text_name.clear();
  ctx->eval_text = text;
  ctx->eval_pos = 0;
  ctx->source_state = 3;
  return 1;
}

void ql_set_text_name(ScriptContext* ctx, const char* name) {
  if (ctx) ctx->text_name = name ? name : "";
}

int ql_set_stdin(ScriptContext* ctx) {
  close_loaded(ctx);
  ctx->text_name.clear();
  ctx->loaded_console = true;
  x_str_ncpy(ctx->source_path, "-", sizeof ctx->source_path);
  ctx->source_state = 2;
  return 1;
}

namespace ql {
// Picks the input of the next pass of ql_run; 0 when there is none.
int choose_input_line(ScriptContext* ctx) {
  InputState& in = ctx->in;
  in.file = nullptr;
  in.console = false;
  ctx->text_input = ctx->is_eval;
  switch (ctx->source_state) {
    case 3:  // a text given by the host runs once
      ctx->source_state = 1;
      ctx->text_input = true;
      break;
    case 0:
      ctx->source_state = 1;
      ctx->text_input = false;  // a file, also in an evaluation context
      if (ctx->loaded_console || !ctx->loaded) return 0;
      in.file = ctx->loaded;
      break;
    case 1:
      close_loaded(ctx);
      return 0;
    default:
      // without an input callback the console could never end
      if (!ctx->is_eval && !ctx->on_input) return 0;
      if (ctx->is_eval) ctx->source_state = 0;
      in.console = true;
      break;
  }
  in.line = 1;
  ctx->line_buf.clear();
  ctx->line_pos = 0;
  ctx->unget.clear();
  return 1;
}
}  // namespace ql

int ql_run(ScriptContext* ctx) {
  if (!valid(ctx)) return 0;
  for (;;) {
    if (!choose_input_line(ctx)) return 0;
    if (ctx->stop_request) return ctx->stop_request;
    run_statements(ctx);
    if (ctx->stop_request) return ctx->stop_request;
  }
}

int ql_error_count(ScriptContext* ctx) { return ctx->error_count; }
void ql_request_stop(ScriptContext* ctx) { ctx->stop_request = 1; }

void ql_set_command_line(ScriptContext* ctx, const char* text) {
  x_str_ncpy(ctx->command_line, text ? text : "", sizeof ctx->command_line);
}

int ql_flush_buffer(ScriptContext* ctx) {
  ctx->out_buf[ctx->out_fill] = 0;
  deliver(ctx, ctx->out_buf, ctx->out_fill);
  clear_output_buffer(ctx);
  return 1;
}

int ql_outstring_buffered(ScriptContext* ctx, const char* text) {
  if (!text) return 0;
  size_t n = std::strlen(text);
  if (n < 512) {
    if (ctx->out_fill + n > 500) ql_flush_buffer(ctx);
    std::memcpy(ctx->out_buf + ctx->out_fill, text, n);
    ctx->out_fill += int(n);
    ctx->out_buf[ctx->out_fill] = 0;
    diary_write(ctx, text, n);
    return int(n);
  }
  ql_flush_buffer(ctx);
  diary_write(ctx, text, n);
  for (size_t off = 0; off < n; off += 510) {
    if (off && ql_abort(ctx)) return -1;
    size_t piece = n - off < 510 ? n - off : 510;
    deliver(ctx, text + off, int(piece));
  }
  return int(n);
}

int vn_OutString(const char* text) {
  ScriptContext* ctx = current_context();
  if (!ctx || !text) return 1;
  ql_flush_buffer(ctx);
  size_t n = std::strlen(text);
  deliver(ctx, text, int(n));
  diary_write(ctx, text, n);
  return 1;
}

int ql_set_diary_file(ScriptContext* ctx, const char* path) {
  if (!path) {
    if (!ctx->diary) return 0;
    int rc = std::fclose(ctx->diary);
    ctx->diary = nullptr;
    return rc == 0 ? 1 : 0;
  }
  if (ctx->diary) return 0;
  int fd;
  if (access(path, R_OK | W_OK) == 0)
    fd = open(path, O_WRONLY | O_APPEND);
  else
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
  if (fd < 0) return 0;
  ctx->diary = fdopen(fd, "a");
  if (!ctx->diary) {
    close(fd);
    return 0;
  }
  return 1;
}

void ql_set_listing(ScriptContext* ctx, int flag) { ctx->listing = flag; }
