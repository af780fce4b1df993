// named_streams FILE.zdx...: a helper of the tests that save documents. It
// lists, one a line, the streams of each document that no object of it
// names (named_streams.h says which are named). Status 0 when there is
// none, 1 when a file has some or does not open, 2 for a bad call.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "named_streams.h"
#include "kv_version.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_regular.h"

namespace {

const char kUsage[] = "usage: named_streams FILE.zdx...\n";

// Boxes stay silent: the reason is printed here.
int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
    return std::printf("named_streams (Korvane) %s\n", KV_VERSION), 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("%s  lists the streams of saved documents that no object names;\n"
                "  status 0 when there is none, 1 when there are some or a file does not open, 2 for a bad call\n",
                kUsage);
    return 0;
  }
  for (int k = 1; k < argc; ++k)
    if (argv[k][0] == '-' && argv[k][1]) {
      std::fprintf(stderr, "named_streams: unknown option %s\n%s", argv[k], kUsage);
      return 2;
    }
  if (argc < 2) return std::fputs(kUsage, stderr), 2;
  x_message_box_set_handler(QuietBox);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    // A FIFO or a device is refused at once rather than waited on.
    x_error* refused = nullptr;
    if (!x_is_regular_file(argv[i], &refused)) {
      std::fprintf(stderr, "named_streams: %s\n", refused ? x_error_get_message(refused) : argv[i]);
      x_error_free(refused);
      status = 1;
      continue;
    }
    std::vector<std::string> unnamed;
    std::string error;
    if (!named_streams::Unnamed(argv[i], &unnamed, &error)) {
      std::fprintf(stderr, "named_streams: %s\n", error.c_str());
      status = 1;
      continue;
    }
    for (const std::string& name : unnamed) {
      // "NAME past its points (...)": the stream is named, its tail is not.
      const size_t past = name.find(" past its points");
      if (past != std::string::npos)
        std::printf("%s: \"%s\" reaches%s\n", argv[i], name.substr(0, past).c_str(), name.substr(past).c_str());
      else
        std::printf("%s: \"%s\" is named by no object\n", argv[i], name.c_str());
    }
    if (!unnamed.empty()) status = 1;
  }
  return status;
}
