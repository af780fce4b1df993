// getenv, putenv, _IsWin32s, _system, GetLocalTime, get_local_time.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "lib_args.h"
#include "lib_functions.h"
#include "lib_system.h"
#include "lib_text.h"
#include "xlib/x_crossing.h"
#include "xlib/x_reason.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"
#include "lm_sl/ql_object.h"

extern char** environ;

using namespace lmlib;

namespace lmlib {

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size()) {
      char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        if (i < line.size() && line[i] == '"') {
          // 2n backslashes and a quote: n backslashes, the quote delimits;
          // 2n+1: n backslashes and a literal quote.
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (c == '"') {
        // "" inside quotes is a literal quote.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += c;
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

bool start_program(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) return false;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  if (posix_spawn_file_actions_init(&fa) != 0) return false;
  // The program gets standard input, output and error and nothing else of ours.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  // Never waited for by the script, but reaped when it ends.
  std::thread([pid] {
    int status;
    // A thread of its own that no script waits for: it reaps the child whatever comes.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace lmlib

Datum* getenv_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_text(a[1])) return fail(ci, e);
  const char* name = text_of(a[1]);
  if (!name) return or_no_memory(new_text(""), ci);
  // The environment is the system's: UTF-8 names and values.
  const std::string system_name = script_text_to_utf8(name);
  const char* value = std::getenv(system_name.c_str());
  if (!value) return or_no_memory(new_text(nullptr), ci);
  const std::string where = "getenv(" + system_name + ")";
  // A value that is not UTF-8 (Latin-1 bytes from an old shell profile):
  // read as Windows-1252 it would name another file than it names, so its
  // bytes that are no UTF-8 are lost characters, said once.
  if (!x_utf8_valid(value, std::strlen(value))) {
    x_log_warning(x_said("%s: %s is no UTF-8 text: each byte that is none is read as '?' and names no file"), where.c_str(),
                  shown_system_text(value).c_str());
    return or_no_memory(new_text(malformed_system_to_script_text(value).c_str()), ci);
  }
  // A character the value cannot hold in a script is said once.
  return or_no_memory(new_text(xtext::entering_script(xtext::SystemText::of_utf8(value), where.c_str()).c_str()), ci);
}

Datum* putenv_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_text(a[1])) return fail(ci, e);
  const char* text = text_of(a[1]);
  int ok = 0;
  if (text) {
    // The text is copied (setenv), never kept: the script may free it. The
    // environment is handed on to programs as UTF-8.
    const std::string assignment = script_text_to_utf8(text);
    const size_t eq = assignment.find('=');
    if (eq != std::string::npos && eq != 0) {
      const std::string name = assignment.substr(0, eq);
      const char* value = assignment.c_str() + eq + 1;
      ok = *value ? setenv(name.c_str(), value, 1) == 0 : unsetenv(name.c_str()) == 0;
    }
  }
  return or_no_memory(new_number(ok), ci);
}

Datum* _IsWin32s_(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  return or_no_memory(new_number(0), ci);
}

Datum* _system_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 1 || ci->nargs > 3) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_text(a[1])) return fail(ci, e);
  for (int k = 2; k <= ci->nargs; ++k)
    if (uint32_t e = check_number(a[k])) return fail(ci, e);
  // The command line names a program and its files: through the door of
  // file names, so that a program or argument that lost a character never
  // starts another program or reaches another file.
  const char* text = text_of(a[1]);
  if (!text) return or_no_memory(new_number(0), ci);
  const std::optional<xtext::SystemName> line = xtext::name_for("_system", xtext::ScriptText::of_bytes(text));
  if (!line) return or_no_memory(new_number(0), ci);
  // Show modes have no meaning here, and the simple start is the same start.
  bool ok = start_program(split_command_line(line->utf8()));
  return or_no_memory(new_number(ok ? 1 : 0), ci);
}

namespace {

struct LocalTime {
  struct tm tm {};
  int ms = 0;
};

LocalTime local_time() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalTime t;
  time_t s = ts.tv_sec;
  localtime_r(&s, &t.tm);
  t.ms = int(ts.tv_nsec / 1000000);
  return t;
}

}  // namespace

Datum* GetLocalTime_(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  LocalTime t = local_time();
  char buf[81];
  std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d (%.1d) %.2d:%.2d:%.2d,%.3d", t.tm.tm_year + 1900,
                t.tm.tm_mon + 1, t.tm.tm_mday, t.tm.tm_wday, t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec, t.ms);
  return or_no_memory(new_text(buf), ci);
}

Datum* get_local_time_(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  LocalTime t = local_time();
  GcObject* o = obj_create(ci->ctx);
  if (!o) return fail(ci, QL_E_NOMEM);
  MapData* m = obj_map_data(o);
  const struct {
    const char* key;
    double v;
  } entries[] = {{"year", t.tm.tm_year + 1900.0}, {"month", t.tm.tm_mon + 1.0},
                 {"day", double(t.tm.tm_mday)},    {"dayofweek", double(t.tm.tm_wday)},
                 {"hour", double(t.tm.tm_hour)},   {"minute", double(t.tm.tm_min)},
                 {"second", double(t.tm.tm_sec)},  {"milliseconds", double(t.ms)}};
  for (const auto& e : entries)
    if (!map_set_at_str_double(m, e.key, e.v)) return fail(ci, QL_E_NOMEM);
  return or_no_memory(ql_create_object(o), ci);
}
