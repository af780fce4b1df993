// zdxtool: reports or changes the sector size of document files.
//   zdxtool convert -i FILE...          prints each file's sector size
//   zdxtool convert -s 512|4096 FILE... rewrites each file with that size
//   zdxtool help                        the usage text
// Status: 0 when every file was handled, 1 for a usage error, a file that
// is not a document, or a conversion that failed (the others still run); 2
// for an option in place of the command ("unknown option --bogus").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <set>
#include <strings.h>
#include <vector>

#include "xlib/x_ascii.h"
#include "xlib/x_atomic.h"
#include "xlib/x_file.h"
#include "xlib/x_getopt.h"
#include "xlib/x_text.h"
#include "kv_version.h"
#include "zdx_convert.h"

namespace {

// The storage layer's own reports: each failure reaches the user once, in
// the tool's message for the file.
void quiet_report(int, const char*) {}

// The usage text goes to standard error (also for "help"), as scripts that
// call the tool expect; --help alone writes it to standard output.
// Its first line names the version of the system the tool came with, as
// --version does.
void print_usage(std::FILE* to) {
  std::fprintf(to,
               "zdxtool (Korvane) %s\n\nUsage:\n zdxtool convert -s 512|4096 filename(s)\n"
               " zdxtool convert -i          filename(s)\n zdxtool help\n",
               KV_VERSION);
}

int usage() {
  print_usage(stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  // SIGINT, SIGTERM, SIGHUP: the temporary files of the conversion under
  // way go, then the program ends by the signal as it would have.
  x_atomic_end_on_signals();
  x_set_report_handler(quiet_report);
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "--version") == 0) return std::printf("zdxtool (Korvane) %s\n", KV_VERSION), 0;
  if (std::strcmp(argv[1], "--help") == 0) {
    print_usage(stdout);
    return 0;
  }
  if (x_ascii_casecmp(argv[1], "help") == 0) {
    print_usage(stderr);
    return 0;
  }
  // An option where the command belongs is named, as every tool names
  // one it does not know (status 2, a bad command line).
  if (argv[1][0] == '-') {
    std::fprintf(stderr, "zdxtool: unknown option %s\n", argv[1]);
    print_usage(stderr);
    return 2;
  }
  if (x_ascii_casecmp(argv[1], "convert") != 0) return usage();

  bool info = false;
  uint32_t sector = 0;
  x_getopt_state st{};
  st.optind = 2;
  for (int c; (c = x_getopt(argc, argv, ":is:", &st)) != -1;) {
    switch (c) {
      case 'i':
        if (info || sector) return usage();
        info = true;
        break;
      case 's': {
        if (info || sector) return usage();
        char* end = nullptr;
        long n = std::strtol(st.optarg, &end, 10);
        if (*st.optarg == 0 || *end != 0 || (n != 512 && n != 4096)) {
          std::printf("Error: Parameter. The only valid values for the 's' switch are 512 or 4096.\n");
          return 1;
        }
        sector = uint32_t(n);
        break;
      }
      case ':':
        std::fprintf(stderr, "Option -%c requires an operand\n", st.optopt);
        return 1;
      default:
        std::fprintf(stderr, "Unrecognised option: -%c\n", st.optopt);
        return 1;
    }
  }
  if (!info && !sector) return usage();

  // Every word is expanded before anything is converted, so that files a
  // conversion makes (a backup) are never taken for words after it; a file
  // named twice (by two words, or a word and a pattern) is converted once.
  std::vector<std::string> files;
  std::set<std::string> seen;
  for (int i = st.optind; i < argc; ++i)
    for (std::string& file : zdxtool::ExpandWord(argv[i]))
      if (info || seen.insert(zdxtool::FileKey(file)).second) files.push_back(std::move(file));
  int status = 0;
  for (const std::string& file : files) {
    std::string why;
    uint32_t size = zdxtool::SectorSizeOf(file, &why);
    if (!why.empty()) {
      std::fprintf(stderr, "Error: %s.\n", why.c_str());
      return 1;
    }
    if (size == 0) {
      std::fprintf(stderr, "Error: '%s' is not an ZDX-File.\n", file.c_str());
      return 1;
    }
    if (info) {
      std::printf("%4u bytes/sector %s\n", unsigned(size), file.c_str());
      std::fflush(stdout);
      continue;
    }
    std::fprintf(stderr, "%s: ", file.c_str());
    if (zdxtool::ConvertFile(file, sector, &why)) {
      std::fputs("done.\n", stderr);
    } else {
      std::fprintf(stderr, "%s\n", why.c_str());
      status = 1;
    }
  }
  return status;
}
