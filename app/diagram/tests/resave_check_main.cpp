// resave_check [--only-documents] FILE...: a helper of the tests that leave
// documents. Each document is opened, every page read, and saved under a
// new name, that file treated alike, and each file compared with the one
// before, stream by stream (resave_check.h); every stream that differs is
// printed, one a line. Status 0 when the three files are equal for every
// document, 1 when one differs or does not open or save, 2 for a bad call.
// With --only-documents a file that is no document at all (another
// compound file, any other file, the predecessor's data files, which no
// open reads) and one that the open refuses (a seed of the refusals) are
// named as passed over, so that a test can hand it every file of a tree.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kv_version.h"
#include "model/doc_sniff.h"
#include "resave_check.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_regular.h"
#include "zd_doc/zd_doc.h"

namespace {

const char kUsage[] = "usage: resave_check [--only-documents] FILE.zdx...\n";

// Boxes stay silent: the reason is printed here.
int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
    return std::printf("resave_check (Korvane) %s\n", KV_VERSION), 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("%s  opens each document, reads every page and saves it under a new name, does the same\n"
                "  with that file, and prints the streams in which a file differs from the one before;\n"
                "  status 0 when they are equal, 1 when not or a file does not open, 2 for a bad call\n"
                "  --only-documents  pass over (and name) a file that is no document or that no open reads\n",
                kUsage);
    return 0;
  }
  int first = 1;
  bool onlyDocuments = false;
  if (argc > 1 && std::strcmp(argv[1], "--only-documents") == 0) onlyDocuments = true, first = 2;
  for (int k = first; k < argc; ++k)
    if (argv[k][0] == '-' && argv[k][1]) {
      std::fprintf(stderr, "resave_check: unknown option %s\n%s", argv[k], kUsage);
      return 2;
    }
  if (argc <= first) return std::fputs(kUsage, stderr), 2;
  x_message_box_set_handler(QuietBox);
  const char* tmp = std::getenv("TMPDIR");
  std::string scratch = std::string(tmp && *tmp ? tmp : "/tmp") + "/resave_check.XXXXXX";
  if (!mkdtemp(scratch.data())) {
    std::fprintf(stderr, "resave_check: %s: %s\n", scratch.c_str(), std::strerror(errno));
    return 1;
  }
  int status = 0;
  for (int i = first; i < argc; ++i) {
    // A FIFO or a device is refused at once rather than waited on.
    x_error* refused = nullptr;
    if (!x_is_regular_file(argv[i], &refused)) {
      std::fprintf(stderr, "resave_check: %s\n", refused ? x_error_get_message(refused) : argv[i]);
      x_error_free(refused);
      status = 1;
      continue;
    }
    // 0: no document; 13: the predecessor's files; -1, -2: compound files
    // that no open reads.
    const int version = onlyDocuments ? SniffDocumentVersion(argv[i], nullptr) : 1;
    if (version == 0 || version == 13 || version < 0) {
      std::printf("%s: passed over, no document\n", argv[i]);
      continue;
    }
    if (onlyDocuments) {
      CZdxDoc doc;
      doc.m_showReports = false;
      if (!doc.OnOpenDocument(argv[i])) {
        std::printf("%s: passed over, refused at open\n", argv[i]);
        continue;
      }
    }
    std::vector<std::string> differences;
    std::string error;
    if (!resave_check::Differences(argv[i], scratch, &differences, &error)) {
      std::fprintf(stderr, "resave_check: %s\n", error.c_str());
      status = 1;
      continue;
    }
    for (const std::string& d : differences) std::printf("%s: %s\n", argv[i], d.c_str());
    if (!differences.empty()) status = 1;
  }
  rmdir(scratch.c_str());
  return status;
}
