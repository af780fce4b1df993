// quillet: the console host of the Quillet interpreter. Runs script files,
// a text given with -e, or the interactive prompt.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "lm_sl/ql_text.h"
#include "lm_sl/quillet.h"
#include "xlib/x_file.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"
#include "kv_version.h"

namespace {

volatile std::sig_atomic_t g_interrupt = 0;
// SIGTERM or SIGHUP: the running script is interrupted as by Ctrl-C and
// quillet then ends, so that what it was writing is dropped cleanly; the
// signal is raised again at the end.
volatile std::sig_atomic_t g_terminate = 0;
// Ctrl-C while the console is read: the line waited for is given up (at the
// prompt a new one is asked for; in gets() the script is interrupted).
volatile std::sig_atomic_t g_console_interrupt = 0;
// Statements read at the prompt from a pipe or a file, not a terminal: no
// one types there whose line a Ctrl-C could clear, and SIGINT (a job's
// Ctrl-C, or kill -INT) asks quillet to end, as SIGTERM does.
bool g_sigint_ends = false;
int g_wake_fd = -1;  // the write end of the pipe read_console_line watches
pthread_t g_main_thread;

// A signal that comes while a long numeric call runs (an eigenvalue
// problem or a decomposition of a large matrix, which cannot stop partway
// and may take minutes): the call is left, and quillet ends at once by the
// signal, said on standard error. Nothing is lost that waiting would keep:
// such a call writes no file, and every writer replaces its file whole.
// Safe in a signal handler.
void end_inside_long_call(int sig) {
  static const char kSaid[] = "\nquillet: a long numeric call cannot stop partway: it is left, and quillet ends\n";
  (void)!write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  // Blocked while its handler runs: the default action ends quillet as the
  // handler returns.
  raise(sig);
}

// A long numeric call that begins while a signal's request to stop is
// still unanswered (it came just before the call): ended as if the signal
// had come during it.
void on_long_call_while_asked() {
  const int sig = g_terminate ? int(g_terminate) : g_interrupt ? SIGINT : 0;
  if (sig) end_inside_long_call(sig);
}

// Without SA_RESTART as on_terminate: Ctrl-C also ends a system call the
// script is blocked in, and the interrupt is asked for as the built-in
// returns (whether it is taken is the abort callback's to say). Taken on
// the main thread, whose call it is to end.
void on_sigint(int sig) {
  const int saved = errno;
  if (!pthread_equal(pthread_self(), g_main_thread)) {
    pthread_kill(g_main_thread, sig);
    errno = saved;
    return;
  }
  if (x_long_call_running()) {
    end_inside_long_call(sig);
    errno = saved;
    return;
  }
  g_interrupt = 1;
  g_console_interrupt = 1;
  ql_ask_abort_soon();
  if (g_wake_fd >= 0) (void)!write(g_wake_fd, "", 1);
  errno = saved;
}
// The handler is installed without SA_RESTART, so that the signal also ends
// a system call the script is blocked in (a read from a FIFO nobody
// writes): the built-in returns, and the interpreter asks for the
// interrupt at once. Who asks quillet to end twice means it: the first
// signal puts both back to their default action, so a second one ends the
// process at once, by that signal.
void on_terminate(int sig) {
  const int saved = errno;
  if (!pthread_equal(pthread_self(), g_main_thread)) {
    // Another thread (a library's) took it: the call to end is the main
    // thread's.
    pthread_kill(g_main_thread, sig);
    errno = saved;
    return;
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGTERM, &dfl, nullptr);
  sigaction(SIGHUP, &dfl, nullptr);
  if (g_sigint_ends) sigaction(SIGINT, &dfl, nullptr);
  if (g_terminate) {
    // The second came before the first's handler ran (both were pending):
    // it ends quillet as soon as this handler returns.
    raise(sig);
    errno = saved;
    return;
  }
  if (x_long_call_running()) {
    end_inside_long_call(sig);
    errno = saved;
    return;
  }
  g_interrupt = 1;
  g_terminate = sig;
  // Marked to outlast every interrupt that takes it: a script interrupted
  // inside a load (the start-up script), or a handler that answers it,
  // must not go on to a read that waits on a FIFO's writer for ever.
  x_interrupt_request_end();
  if (g_wake_fd >= 0) (void)!write(g_wake_fd, "", 1);
  errno = saved;
}

// Script text is Windows-1252; the terminal speaks UTF-8.
void on_output(ScriptContext*, const char* text, int length) {
  std::string piece(text, size_t(length));
  char* utf8 = ql_cp1252_to_utf8(piece.c_str());
  if (utf8) {
    std::fputs(utf8, stdout);
    x_free(utf8);
  }
  std::fflush(stdout);
}

// The console's bytes, read here rather than through stdio so that SIGTERM
// and SIGHUP also end a wait for input: their handler writes to a pipe the
// wait watches beside the console (whichever thread the signal reaches, and
// also when it comes just before the wait).
std::string g_pending;
size_t g_taken = 0;    // bytes of g_pending already handed over
size_t g_scanned = 0;  // bytes of g_pending known to hold no line break
bool g_input_ended = false;
int g_wake[2] = {-1, -1};

// One line with its line break (the last may lack it) into *line; false at
// the end of the input or when quillet is ending. After Ctrl-C the line is
// an empty one, and *interrupted is set.
bool read_console_line(std::string* line, bool* interrupted) {
  *interrupted = false;
  for (;;) {
    if (g_terminate) return false;
    if (g_console_interrupt) {
      g_console_interrupt = 0;
      *interrupted = true;
      line->assign("\n");
      return true;
    }
    size_t nl = g_pending.find('\n', std::max(g_taken, g_scanned));
    if (nl != std::string::npos || (g_input_ended && g_taken < g_pending.size())) {
      nl = nl == std::string::npos ? g_pending.size() : nl + 1;
      line->assign(g_pending, g_taken, nl - g_taken);
      g_taken = nl;
      return true;
    }
    if (g_input_ended) return false;
    g_pending.erase(0, g_taken);  // only a line's beginning is kept
    g_taken = 0;
    g_scanned = g_pending.size();
    pollfd wait[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    const int ready = poll(wait, g_wake[0] >= 0 ? 2 : 1, -1);
    if (g_terminate) return false;
    if (ready > 0 && (wait[1].revents & POLLIN)) {
      char drop[16];
      while (read(g_wake[0], drop, sizeof drop) > 0) {
      }
      if (!(wait[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    }
    // The loop's top looks at the flags the signal handlers set.
    if (ready < 0 && errno == EINTR) continue;
    char buf[65536];
    ssize_t n = ready < 0 ? -1 : read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;  // as above
    if (n <= 0)
      g_input_ended = true;
    else
      g_pending.append(buf, size_t(n));
  }
}

// Hands over one typed line whole: its line break when it fits, and a line
// longer than the buffer is flagged so that the interpreter refuses it.
int on_input(ScriptContext* ctx, char* buffer, int size) {
  buffer[0] = 0;
  std::string raw;
  bool interrupted = false;
  const bool got = read_console_line(&raw, &interrupted);
  // The terminal showed ^C where the line was typed: what follows starts
  // on a line of its own.
  if (interrupted && isatty(STDIN_FILENO)) std::fputs("\n", stdout);
  if (!got) {
    // Ended at the prompt by a signal: counted as the interrupt it is.
    if (g_terminate) ql_note_interrupt(ctx);
    ql_request_stop(ctx);  // the console is closed: end the run
    return 0;
  }
  // A character the line cannot hold is said once, before it runs.
  std::string line = xtext::entering_script(xtext::SystemText::of_utf8(raw), "quillet").bytes();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  size_t room = size_t(size) - 1;
  int result = line.size() > room ? QL_INPUT_TOO_LONG : 1;
  if (const size_t nul = line.find('\0'); nul != std::string::npos && nul < room) {
    // Handed over up to the byte, which the interpreter refuses there.
    line.copy(buffer, nul);
    buffer[nul] = 0;
    return QL_INPUT_NUL;
  }
  if (line.size() < room) line += '\n';
  line.copy(buffer, room);
  buffer[std::min(line.size(), room)] = 0;
  return result;
}

int on_abort(ScriptContext*) {
  if (!g_interrupt) return 0;
  g_console_interrupt = 0;  // taken here: the next line typed is read as it comes
  // Ending stops every statement that follows, and every read of a pipe:
  // the request stays. A Ctrl-C is answered by this one interrupt, and a
  // read after it (a load in a handler, the next file) starts clean.
  if (!g_terminate) {
    g_interrupt = 0;
    x_interrupt_clear();
  }
  return 1;
}

// No debugger on the console: events are acknowledged and ignored.
int on_debug(ScriptContext*, int, void*) { return 0; }

// A Ctrl-C at the prompt does not stop the next statement, nor close the
// first box it shows; one that comes between two statements of a script
// stops the second.
bool g_waited_for_input = false;

void on_busy(ScriptContext*, int state) {
  if (state == 2) g_waited_for_input = true;
  if (state != 3) return;
  if (g_waited_for_input && !g_terminate) {
    g_interrupt = 0;
    g_console_interrupt = 0;
    x_interrupt_clear();
  }
  g_waited_for_input = false;
}

// Script sources are looked up in the working directory, then along QUILLET_PATH.
int on_filename(ScriptContext*, const char* name, char* out) {
  std::vector<std::string> dirs{"."};
  if (char** list = x_path_list_split(std::getenv("QUILLET_PATH"))) {
    for (char** d = list; *d; ++d) dirs.push_back(*d);
    x_path_list_free(list);
  }
  for (const std::string& d : dirs) {
    // a file of the working directory keeps its plain name
    std::string path = d == "." ? std::string(name) : d + "/" + name;
    if (access(path.c_str(), R_OK) != 0) continue;
    if (path.size() >= QL_PATH_MAX) continue;
    std::strcpy(out, path.c_str());
    return 1;
  }
  return 0;
}

void on_report(int kind, const char* text) {
  // An error of a line typed at the prompt is on the console already; the
  // log line is for hosts with an event window.
  if (kind == X_REPORT_ERROR && std::strncmp(text, "Quillet: line ", 14) == 0) return;
  const char* prefix = kind == X_REPORT_WARNING ? "warning: " : kind == X_REPORT_INFO ? "" : "error: ";
  if (kind == X_REPORT_TRACE) {
    static const bool traces = std::getenv("KV_TRACE") != nullptr;  // debug traces only when asked
    if (!traces) return;
    prefix = "trace: ";
  }
  std::fprintf(stderr, "%s%s\n", prefix, text);
}

// The page model (documents, pages, blocks) registers its script object
// types when its library lies beside the program (the diagram library,
// which loads the blocks and the model below it); without it scripts run
// all the same. Loading it (and the GUI libraries it needs) takes longer
// than many scripts run, so the interpreter calls this only when a script
// first reaches the object registry or loads a library.
void* g_page_model = nullptr;

void register_page_model() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return;
  std::string path(buf, size_t(n));
  path = path.substr(0, path.rfind('/') + 1) + "liblm_diagram.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return;
  g_page_model = lib;
  auto fn = reinterpret_cast<int (*)()>(dlsym(lib, "kv_register_page_model"));
  if (fn) fn();
}

// Documents the scripts left open are closed before the program ends, as
// the desktop closes its own: their datasets are freed and their temporary
// files removed.
void close_page_model() {
  if (!g_page_model) return;
  auto fn = reinterpret_cast<int (*)()>(dlsym(g_page_model, "kv_close_page_model"));
  if (fn) fn();
}

const char kUsage[] =
    "usage: quillet [--dis] [FILE.vn ...]\n"
    "       quillet [--dis] -e 'statements'\n"
    "With no file, quillet reads statements at its prompt.\n"
    "  --dis          list the byte code of what is compiled\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n";

int usage(const char* why = nullptr) {
  if (why) std::fprintf(stderr, "quillet: %s\n", why);
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  bool dis = false;
  const char* text = nullptr;
  std::vector<const char*> files;
  static const option longs[] = {{"dis", no_argument, nullptr, 'd'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":e:hV", longs, nullptr)) != -1;) {
    switch (c) {
      case 'd': dis = true; break;
      case 'e':
        if (text) return usage("-e given twice");
        text = optarg;
        break;
      case 'h': std::printf("%s", kUsage); return 0;
      case 'V': std::printf("quillet (Korvane) %s\n", KV_VERSION); return 0;
      case ':': return usage((std::string(argv[optind - 1]) + " needs a value").c_str());
      default: return usage((std::string("unknown option ") + argv[optind - 1]).c_str());
    }
  }
  for (int i = optind; i < argc; ++i) {
    if (!*argv[i]) return usage("a file name is empty");
    files.push_back(argv[i]);
  }
  if (text && !files.empty()) return usage();

  // quillet has no language setting: its interface speaks the
  // environment's language, the one the page model's texts take, so that
  // the runtime's reasons ("Ist ein Verzeichnis") and sentences about
  // files say a document's errors in the same language as the page model.
  x_get_text_set_lang(x_get_text_lang_of_environment());
  x_set_report_handler(on_report);
  // No window of its own: a box a script shows where no one can see it
  // (the offscreen platform of a job without a screen) is never waited on.
  x_set_console_host(1);
  // What the handlers use is ready before the first of them is installed:
  // a signal may come at any moment of the start.
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) == 0) g_wake_fd = g_wake[1];
  g_main_thread = pthread_self();
  x_interrupt_fd();
  g_sigint_ends = !text && files.empty() && !isatty(STDIN_FILENO);
  struct sigaction sa {};
  sa.sa_handler = g_sigint_ends ? on_terminate : on_sigint;
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  struct sigaction term {};
  term.sa_flags = 0;  // no SA_RESTART: see on_terminate
  term.sa_handler = on_terminate;
  sigaction(SIGTERM, &term, nullptr);
  sigaction(SIGHUP, &term, nullptr);
  x_long_call_set_hook(on_long_call_while_asked);

  ScriptContext* ctx = ql_create();
  if (!ctx) {
    std::fprintf(stderr, "quillet: not enough memory to start the interpreter\n");
    return 1;
  }
  ql_set_object_types_loader(register_page_model);
  ql_set_output_callback(ctx, on_output);
  ql_set_input_callback(ctx, on_input);
  ql_set_abort_callback(ctx, on_abort);
  ql_set_busy_callback(ctx, on_busy);
  ql_set_filename_callback(ctx, on_filename);
  ql_set_debug_callback(ctx, on_debug);
  ql_set_abortable(ctx, 1);
  ql_set_listing(ctx, dis ? 1 : 0);
  std::string cmd, others;
  for (int i = 0; i < argc; ++i) {
    if (i) cmd.push_back(' ');
    cmd.append(argv[i]);
    const bool holds_e = text && text >= argv[i] && text <= argv[i] + std::strlen(argv[i]);  // "-e" "x" or "-ex"
    if (!holds_e) others.append(argv[i]).push_back(' ');
  }
  // Arguments are the system's UTF-8; scripts read the line in Windows-1252.
  // The statements of -e are part of the line, yet a character they lose is
  // said once, where they run ("-e"); the line says what lies outside them.
  if (text) {
    xtext::entering_script(xtext::SystemText::of_utf8(others), "command line");
    ql_set_command_line(ctx, xtext::to_script(xtext::SystemText::of_utf8(cmd)));
  } else {
    ql_set_command_line(ctx, xtext::entering_script(xtext::SystemText::of_utf8(cmd), "command line"));
  }

  int status = 0;
  if (text) {
    ql_load_text(ctx, xtext::entering_script(xtext::SystemText::of_utf8(text), "-e"));
    ql_set_text_name(ctx, "-e");
    ql_run(ctx);
  } else if (!files.empty()) {
    for (const char* f : files) {
      if (!ql_load(ctx, f)) {
        // A FIFO waits for its writer: Ctrl-C or SIGTERM ends that wait,
        // which is an interruption, not a file that cannot be opened.
        if (g_interrupt) std::fprintf(stderr, "quillet: %s: interrupted\n", f);
        else std::fprintf(stderr, "quillet: cannot open %s\n", f);
        status = 1;
        break;
      }
      ql_run(ctx);
      if (ql_error_count(ctx) > 0) break;
    }
  } else {
    ql_set_stdin(ctx);
    ql_run(ctx);
    if (isatty(STDIN_FILENO)) std::fputs("\n", stdout);
  }
  if (ql_error_count(ctx) > 0) status = 1;
  ql_set_abort_callback(ctx, nullptr);  // what is open is closed whole, not interrupted
  close_page_model();
  ql_destroy(ctx);
  if (const int sig = g_terminate) {
    std::fflush(nullptr);
    signal(sig, SIG_DFL);
    raise(sig);
  }
  return status;
}
