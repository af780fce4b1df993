// qlserver: runs Quillet scripts for other programs over the session bus,
// or one script from the command line.
//   qlserver FILE.vn        runs the start-up script, then FILE.vn; status 1
//                           when FILE.vn cannot be read or ends in an error
//   qlserver -RegServer     writes the bus's service file that starts the
//                           server on demand; -UnregServer removes it
//   qlserver -Automation    serves on the session bus (what the bus starts)
// The flags take "-", "--" or "/" and any letter case.
#include <QCoreApplication>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include <QTimer>

#include "auto/auto_bus.h"
#include "kv_version.h"
#include "lm_sl/quillet.h"
#include "qlserver.h"
#include "xlib/x_ascii.h"
#include "xlib/x_numbers.h"
#include "xlib/x_file.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void on_stop(int) { g_stop = 1; }

std::string program_path() {
  std::string buf(4096, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (size_t(n) < buf.size()) return buf.substr(0, size_t(n));
    buf.resize(buf.size() * 2);
  }
}

// The flag a word names, without its "-", "--" or "/"; empty for another word.
std::string flag_of(const char* word) {
  if (word[0] != '-' && word[0] != '/') return {};
  const char* name = word + 1;
  if (word[0] == '-' && *name == '-') ++name;
  for (const char* f : {"RegServer", "UnregServer", "Automation", "Embedding"})
    if (x_ascii_casecmp(name, f) == 0) return f;
  return {};
}

int usage() {
  std::fputs("usage: qlserver FILE.vn\n"
             "       qlserver -RegServer | -UnregServer | -Automation\n",
             stderr);
  return 2;
}

// The start-up script, when there is one (a missing one is not reported).
void run_startup(qlserver::ScriptThread& scripts) {
  const std::string startup = qlserver::StartupScriptPath(program_path());
  if (startup.empty() || access(startup.c_str(), R_OK) != 0) return;
  scripts.RunAndWait([&](ScriptContext* ctx) {
    if (ql_load(ctx, startup.c_str())) ql_run(ctx);
  });
}

int idle_seconds() {
  const char* v = std::getenv("KV_QLSERVER_IDLE_SECONDS");
  int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 60;
}

}  // namespace

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("qlserver (Korvane) %s\n", KV_VERSION), 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: qlserver FILE.vn\n"
                "       qlserver -RegServer | -UnregServer | -Automation\n"
                "  runs FILE.vn after the start-up script, or serves scripts on the session bus\n");
    return 0;
  }
  bool reg = false, unreg = false, served = false;
  std::vector<const char*> words;
  for (int i = 1; i < argc; ++i) {
    std::string f = flag_of(argv[i]);
    if (f == "RegServer") reg = true;
    else if (f == "UnregServer") unreg = true;
    else if (!f.empty()) served = true;
    // A word that starts with "-" and names no flag is an option the
    // server does not know, never a script's file name.
    else if (argv[i][0] == '-' && argv[i][1])
      return std::fprintf(stderr, "qlserver: unknown option %s\n", argv[i]), usage();
    else words.push_back(argv[i]);
  }
  if (reg || unreg) {
    std::string why;
    bool ok = reg ? kvauto::WriteServiceFile(qlserver::kService, program_path(), "-Automation", &why)
                  : kvauto::RemoveServiceFile(qlserver::kService, &why);
    if (ok) return 0;
    std::fprintf(stderr, "%s %s\n", reg ? "Can't register server!" : "Can't unregister server!", why.c_str());
    return 1;
  }
  if (!served && words.size() != 1) return usage();
  if (served && !words.empty()) return usage();

  auto scripts = std::make_unique<qlserver::ScriptThread>();
  run_startup(*scripts);
  if (!served) {
    int status = 0;
    const std::string file = words[0];
    scripts->RunAndWait([&](ScriptContext* ctx) {
      int errors = ql_error_count(ctx);
      if (!ql_load(ctx, file.c_str())) {
        std::fprintf(stderr, "qlserver: cannot open %s\n", file.c_str());
        status = 1;
        return;
      }
      ql_run(ctx);
      if (ql_error_count(ctx) != errors) status = 1;
    });
    return status;
  }

  QCoreApplication app(argc, argv);
  x_numeric_locale_c();  // scripts read and print numbers with the point
  std::signal(SIGTERM, on_stop);
  std::signal(SIGINT, on_stop);
  auto server = std::make_unique<qlserver::Server>(scripts.get(), idle_seconds());
  std::string why;
  if (!server->Register(&why)) {
    std::fprintf(stderr, "qlserver: cannot serve on the session bus: %s\n", why.c_str());
    return 1;
  }
  QTimer stopper;
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    if (g_stop) QCoreApplication::quit();
  });
  stopper.start(100);
  app.exec();
  // A script still running is interrupted; the thread ends before the
  // server it reports to.
  scripts.reset();
  server.reset();
  return 0;
}
