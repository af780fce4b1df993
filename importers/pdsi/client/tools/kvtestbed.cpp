// kvtestbed: makes test-bed databases for lm_pdsi and fills them.
//   kvtestbed init DIR N                      a new DIR/testbedN.sqlite
//   kvtestbed project DIR N NAME              a project
//   kvtestbed user DIR N NAME [--project P]   a user (or a new password); password asked on the terminal
//   kvtestbed import DIR N SERIES/TEST/MEASUREMENT FILE.csv [--project P] [--description D]
//                                             [--type T] [--version V]
//   kvtestbed list DIR N                      series, tests, measurements and records with their ids
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kv_version.h"
#include "pdsi/testbed.h"
#include "xlib/x_file.h"
#include "xlib/x_regular.h"

namespace {

const char kUsage[] =
      "usage: kvtestbed init DIR N\n"
      "       kvtestbed project DIR N NAME\n"
      "       kvtestbed user DIR N NAME [--project P]\n"
      "       kvtestbed import DIR N SERIES/TEST/MEASUREMENT FILE.csv [--project P] [--description D]\n"
      "                 [--type T] [--version V]\n"
      "       kvtestbed list DIR N\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool read_long(const char* s, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end || errno == ERANGE) return false;
  *out = v;
  return true;
}

// Reads a line without echo from the terminal, or from standard input
// when that is no terminal (scripts pipe the password in).
bool read_secret(const char* prompt, std::string* out) {
  out->clear();
  bool tty = isatty(0);
  termios old{};
  if (tty) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    tcgetattr(0, &old);
    termios quiet = old;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(0, TCSAFLUSH, &quiet);
  }
  int c;
  bool got = false;
  while ((c = std::getchar()) != EOF) {
    got = true;
    if (c == '\n') break;
    *out += char(c);
  }
  if (!out->empty() && out->back() == '\r') out->pop_back();
  if (tty) {
    tcsetattr(0, TCSAFLUSH, &old);
    std::fputc('\n', stderr);
  }
  return got;
}

void wipe(std::string* s) {
  if (!s->empty()) explicit_bzero(s->data(), s->size());
  s->clear();
}

int run(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("kvtestbed (Korvane) %s\n", KV_VERSION);
    return 0;
  }
  // An option the tool does not know is named, not taken for a command or
  // a value.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.size() < 2 || a[0] != '-' || (i >= 4 && a.compare(0, 2, "--") != 0)) continue;
    if (i >= 4 && (a == "--project" || a == "--description" || a == "--type" || a == "--version")) {
      ++i;
      continue;
    }
    std::fprintf(stderr, "kvtestbed: unknown option %s\n", a.c_str());
    return usage();
  }
  if (argc < 4) return usage();
  std::string cmd = argv[1], dir = argv[2];
  // The database lies in a folder; a name taken by something else (a FIFO,
  // a device, a file) is said as such.
  if (struct stat st; stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "kvtestbed: %s is no folder\n", dir.c_str());
    return 1;
  }
  long number = 0;
  if (!read_long(argv[3], &number)) {
    std::fprintf(stderr, "kvtestbed: not a database number: %s\n", argv[3]);
    return 2;
  }
  std::vector<std::string> pos;
  std::string project, description, type;
  long version = 1;
  for (int i = 4; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) throw PDSI_Exception(a + " wants a value");
      *into = argv[++i];
    };
    if (a == "--project") {
      value(&project);
    } else if (a == "--description") {
      value(&description);
    } else if (a == "--type") {
      value(&type);
    } else if (a == "--version") {
      std::string v;
      value(&v);
      if (!read_long(v.c_str(), &version)) throw PDSI_Exception("not a version: " + v);
    } else {
      pos.push_back(a);
    }
  }
  if (cmd == "init" && pos.empty()) {
    pdsi_db::create_database(dir, number);
    std::printf("%s\n", pdsi_db::database_path(dir, number).c_str());
    return 0;
  }
  if (cmd == "list" && pos.empty()) {
    pdsi_db::Writer w(dir, number);
    std::fputs(w.listing().c_str(), stdout);
    return 0;
  }
  if (cmd == "project" && pos.size() == 1) {
    pdsi_db::Writer w(dir, number);
    w.begin();
    long id = w.project(pos[0], true);
    w.commit();
    std::printf("project %ld:%ld:0 %s\n", long(PDSI_KIND_PROJECT), id, pos[0].c_str());
    return 0;
  }
  if (cmd == "user" && pos.size() == 1) {
    pdsi_db::Writer w(dir, number);
    long p = 0;
    if (!project.empty() && !(p = w.project(project, false))) throw PDSI_Exception("no project " + project);
    std::string pw, again;
    if (!read_secret("Password: ", &pw)) throw PDSI_Exception("no password given");
    if (isatty(0)) {
      read_secret("Again: ", &again);
      bool same = again == pw;
      wipe(&again);
      if (!same) {
        wipe(&pw);
        throw PDSI_Exception("the passwords differ");
      }
    }
    w.begin();
    try {
      w.set_user(pos[0], pw.c_str(), p);
    } catch (...) {
      wipe(&pw);
      throw;
    }
    wipe(&pw);
    w.commit();
    std::printf("user %s\n", pos[0].c_str());
    return 0;
  }
  if (cmd == "import" && pos.size() == 2) {
    // A FIFO would wait for a writer, a device might never end.
    x_error* refused = nullptr;
    if (!x_is_regular_file(pos[1].c_str(), &refused) &&
        (x_error_get_code(refused) == EINVAL || x_error_get_code(refused) == EISDIR)) {
      const std::string said = x_error_get_message(refused);
      x_error_free(refused);
      throw PDSI_Exception(said);
    }
    x_error_free(refused);
    std::ifstream in(pos[1], std::ios::binary);
    if (!in) throw PDSI_Exception("cannot read " + pos[1]);
    std::ostringstream text;
    text << in.rdbuf();
    pdsi_db::CsvTable table = pdsi_db::parse_csv(text.str());
    pdsi_db::Writer w(dir, number);
    pdsi_db::ImportOptions o;
    o.project = project;
    o.description = description;
    o.type = type;
    o.version = version;
    long rec = pdsi_db::import_csv(w, pos[0], table, o);
    std::printf("record %ld:%ld:0, %zu rows\n", long(PDSI_KIND_DATARECORD), rec, table.rows.size());
    return 0;
  }
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  try {
    return run(argc, argv);
  } catch (const PDSI_Exception& e) {
    std::fprintf(stderr, "kvtestbed: %s\n", e.Message().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvtestbed: %s\n", e.what());
    return 1;
  }
}
