// SniffDocumentVersion: the version of a document file from its first bytes.
#include "model/doc_sniff.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "storage/cfb.h"
#include "xlib/x_le.h"
#include "xlib/x_regular.h"

// Tells a document's format version from its leading bytes. A compound file is opened through its
// storage and judged by the first six bytes of its "Contents" stream; another path is read as a
// regular file and judged by its first 15 bytes. Zero stands for an unreadable or unrecognised
// document and -1 for an empty "Contents" stream. `major` is written just for compound files, even
// when the result is then 0.
int SniffDocumentVersion(const std::string& path, uint16_t* major) {
  if (path.empty()) return 0;
  uint16_t version = 0;
  if (stg::is_compound_file(path, &version)) {
    if (major) *major = version;
    stg::StoragePtr root;
    if (!stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_SHARE_DENY_WRITE, &root)) &&
        !stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_PRIORITY, &root)))
      return 0;
    stg::StreamPtr contents;
    if (!stg::succeeded(root->open_stream("Contents", stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &contents)))
      return 0;
    uint8_t head[6] = {};
    uint32_t got = 0;
    if (!stg::succeeded(contents->read(head, sizeof head, &got))) return 0;
    if (got == 0) return -1;
    if (got >= 4 && x_le32(head) == 0x5A447803u) return 203;
    if (got >= 6 && x_le32(head) == 0x022331FFu) return x_le16(head + 4);
    return 0;
  }
  // Only a regular file is read: a FIFO would wait for a writer.
  const int fd = x_open_regular(path.c_str(), nullptr);
  if (fd < 0) return 0;
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    return 0;
  }
  uint8_t head[15];
  size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // A plain file under 15 bytes gives 0, even if it holds the whole 13-byte signature.
  if (got < sizeof head) return 0;
  if (std::memcmp(head, "Brenvik-Daten", 13) == 0) return 13;
  if (x_le32(head) == 0x5A447802u) return 202;
  return 0;
}
