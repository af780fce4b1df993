// Private state of an open compound file: the element tree in memory, the
// allocation tables read from the file, and the read and commit machinery.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/cfb.h"

namespace stg::detail {

// Special sector numbers of the allocation tables.
constexpr uint32_t MAXREGSECT = 0xFFFFFFFAu;
constexpr uint32_t DIFSECT = 0xFFFFFFFCu;
constexpr uint32_t FATSECT = 0xFFFFFFFDu;
constexpr uint32_t ENDOFCHAIN = 0xFFFFFFFEu;
constexpr uint32_t FREESECT = 0xFFFFFFFFu;
constexpr uint32_t NOSTREAM = 0xFFFFFFFFu;

constexpr uint32_t MINI_SECTOR = 64;
constexpr uint32_t MINI_CUTOFF = 4096;
constexpr size_t MAX_NAME_CHARS = 31;
// Storages nest at most this deep, in files we read and in files we write,
// so that walking a tree never recurses without bound.
constexpr int MAX_DEPTH = 255;

// Element types as stored in a directory entry.
constexpr uint8_t TYPE_STORAGE = 1;
constexpr uint8_t TYPE_STREAM = 2;
constexpr uint8_t TYPE_ROOT = 5;

// Element names order as the format requires: shorter names first, names of
// one length by their upper-case UTF-16 units. Names equal under this order
// are the same element.
struct NameLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const;
};
char16_t upcase(char16_t c);
int compare_names(const std::u16string& a, const std::u16string& b);

bool utf8_to_utf16(const std::string& in, std::u16string* out);
std::string utf16_to_utf8(const std::u16string& in);

// Where a piece of a stream's contents lies.
enum RunSource : uint8_t {
  IN_FILE = 0,     // the compound file the document was read from (or last written)
  IN_SCRATCH = 1,  // the scratch file that holds changes until the next commit
  ZEROS = 2,       // a stretch of zero bytes (a stream extended past its end)
  IN_OTHER = 3     // another compound file a stream was copied from (Doc::others)
};

// A piece of a stream's contents that lies contiguously in one place.
struct Run {
  uint64_t pos;  // position in the stream
  uint64_t off;  // offset in the file or scratch file
  uint64_t len;
  RunSource src = IN_FILE;
  uint32_t ref = 0;  // IN_OTHER: the index in Doc::others
};

struct Node {
  std::u16string name;
  uint8_t type = TYPE_STREAM;
  Clsid clsid;
  uint32_t state_bits = 0;
  uint64_t ctime = 0, mtime = 0;
  int depth = 0;  // 0 for the root
  std::map<std::u16string, std::shared_ptr<Node>, NameLess> children;

  // Stream contents: runs that cover [0, size) in order. Unchanged bytes lie
  // in the file; written bytes are appended to the scratch file (so that a
  // large document is not held in memory) and overlay the old runs.
  uint64_t size = 0;
  bool resolved = false;   // runs are known and checked
  std::vector<Run> runs;
  uint32_t start = ENDOFCHAIN;

  int open = 0;            // objects open on this element
  bool reverted = false;   // destroyed while open

  bool is_storage() const { return type != TYPE_STREAM; }
};

// A number taken once from a count the whole process shares: no two calls
// give the same one.
uint64_t next_stamp();

struct Doc {
  std::string path;
  int fd = -1;                 // the file the unchanged contents come from
  std::vector<uint8_t> mem;    // or the bytes of a file opened from memory
  bool from_memory = false;
  uint64_t file_size = 0;

  uint16_t major = 3;
  uint32_t ss = 512;           // sector size
  uint64_t nsect = 0;          // whole or partial sectors after the header
  std::vector<uint32_t> fat;
  std::vector<uint32_t> minifat;
  std::vector<uint64_t> mini_sector_off;  // file offset of each sector of the mini stream
  uint64_t mini_size = 0;

  int scratch_fd = -1;          // unlinked file beside the document, made on first write
  uint64_t scratch_end = 0;
  // Files that streams were copied from, by descriptors of our own: a large
  // copy refers to its source's bytes until the next commit writes them,
  // instead of passing them through the scratch file. A compound file is
  // never changed in place (a commit writes a new file and renames it), so
  // the bytes stay as they were even after the source commits or closes.
  std::vector<int> others;

  bool writable = false;
  bool transacted = false;
  bool dirty = false;
  // A file made under a name that was free (create_file without
  // STGM_CREATE): until its first commit nothing of it is on disk, and that
  // commit puts it under the name only while the name is still free, so a
  // file another program made there meanwhile stays (and this commit fails
  // with STG_E_FILEALREADYEXISTS). `name_taken` records that refusal: the
  // owner has been told, so the last release does not try again.
  bool claim_new = false;
  bool name_taken = false;
  std::shared_ptr<Node> root;
  // Renewed at every change of the element tree or of stream contents (and
  // at every commit), so that readers that keep what they read can tell
  // whether it is still what the file holds.
  uint64_t stamp = next_stamp();
  void changed() {
    dirty = true;
    stamp = next_stamp();
  }

  ~Doc();

  // Loads header, tables and directory; the tree is checked but stream
  // chains are followed only when a stream is first read.
  Result load();
  // Follows the chain of a stream and checks it against its size.
  Result resolve(Node& n);
  // Reads bytes of a stream; the range must lie inside its size.
  Result read_at(Node& n, uint64_t pos, void* buf, size_t len);
  // Writes bytes into a stream at a position, growing it as needed.
  Result write_at(Node& n, uint64_t pos, const void* buf, size_t len);
  // Truncates or extends (with zeros) a stream.
  Result set_size(Node& n, uint64_t size);
  // Puts len bytes of the file `src_fd` at `off` into a stream at a
  // position, without reading them (see `others`).
  Result link_at(Node& n, uint64_t pos, int src_fd, uint64_t off, uint64_t len);
  // The descriptor a run reads from, or -1 (zeros, or a file held in memory).
  int fd_of(const Run& r) const;
  // Writes the whole file anew beside the old one (or beside the name of a
  // new one) and renames it into place (see claim_new).
  Result commit();

  Result read_raw(uint64_t off, void* buf, size_t len);
  Result chain(uint32_t start, const std::vector<uint32_t>& table, uint64_t need,
               std::vector<uint32_t>* out) const;
};

// The result code for a failed file operation's errno.
Result errno_result(int e);

}  // namespace stg::detail
