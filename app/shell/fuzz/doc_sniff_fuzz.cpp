// Fuzz target of the document sniffer: any bytes as a file give one of the
// documented versions, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "model/doc_sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char tmpl[] = "/tmp/doc_sniff_fuzz.XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return std::string(tmpl);
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  uint16_t major = 0;
  const int v = SniffDocumentVersion(path, &major);
  if (v < -1 || v > 0xFFFF) __builtin_trap();
  return 0;
}
