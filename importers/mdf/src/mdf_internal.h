// Inside the MDF library: blocks, the byte source, handles and the global
// state shared by the reading, writing and sorting files.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "mdf/mdf.h"
#include "mdf_status.h"
#include "xlib/x_atomic.h"
#include "xlib/x_le.h"

namespace mdf {

// Block ids: two upper-case letters, the first in the low byte.
enum Kind : uint16_t {
  kId = 0,
  kHD = 0x4448,
  kTX = 0x5854,
  kPR = 0x5250,
  kTR = 0x5254,
  kDG = 0x4744,
  kCG = 0x4743,
  kCN = 0x4E43,
  kCC = 0x4343,
  kCE = 0x4543,
  kCD = 0x4443,
};

// Field offsets of the MDF 2.00 blocks (from the start of the block).
namespace hd {
constexpr int kFirstDg = 4, kComment = 8, kProgram = 12, kDgCount = 16, kDate = 18, kTime = 28, kAuthor = 36,
              kOrganization = 68, kProject = 100, kSubject = 132, kSize = 164;
}
namespace tr {
constexpr int kComment = 4, kCount = 8, kEvents = 10, kEventSize = 24;
}
namespace dg {
constexpr int kNext = 4, kFirstCg = 8, kTrigger = 12, kData = 16, kCgCount = 20, kRecordIds = 22, kSize = 24;
}
namespace cg {
constexpr int kNext = 4, kFirstCn = 8, kComment = 12, kRecordId = 16, kChannels = 18, kRecordSize = 20,
              kRecords = 22, kSize = 26;
}
namespace cn {
constexpr int kNext = 4, kConversion = 8, kExtension = 12, kDependency = 16, kComment = 20, kType = 24,
              kName = 26, kDescription = 58, kFirstBit = 186, kBits = 188, kDataType = 190, kRangeValid = 192,
              kMin = 194, kMax = 202, kRate = 210, kSize = 218;
}
namespace cc {
constexpr int kRangeValid = 4, kMin = 6, kMax = 14, kUnit = 22, kType = 42, kCount = 44, kParams = 46, kSize = 46;
}

// A failure on its way to the outermost public operation.
struct Raised {
  int16_t code;
};

// Logs a status with its detail, makes a negative one sticky, and unwinds.
[[noreturn]] void raise(int code, const std::string& detail = "");

// Memory for an arena: small requests from the heap, large ones as mapped
// memory in huge pages where the system gives them.
class PageSource : public std::pmr::memory_resource {
 private:
  void* do_allocate(size_t bytes, size_t align) override;
  void do_deallocate(void* p, size_t bytes, size_t align) override;
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
};

// A block's bytes: a fixed length (a block never grows), in the file's arena
// or in the file's mapping.
struct Bytes {
  uint8_t* p = nullptr;
  size_t n = 0;
  size_t size() const { return n; }
  uint8_t* data() { return p; }
  const uint8_t* data() const { return p; }
  uint8_t* begin() { return p; }
  uint8_t* end() { return p + n; }
  const uint8_t* begin() const { return p; }
  const uint8_t* end() const { return p + n; }
  uint8_t& operator[](size_t i) { return p[i]; }
  const uint8_t& operator[](size_t i) const { return p[i]; }
  std::vector<uint8_t> copy() const { return std::vector<uint8_t>(p, p + n); }
};

// The blocks a block's link fields name (a block has at most four link
// fields that are followed), kept small: a large file has some 70,000
// blocks.
class Links {
 public:
  // The block the field names; null when none.
  struct Block* get(int field) const {
    for (int k = 0; k < n_; ++k)
      if (field_[k] == field) return to_[k];
    return nullptr;
  }
  void set(int field, struct Block* to);

 private:
  static constexpr int kMax = 4;
  struct Block* to_[kMax];
  uint8_t field_[kMax];  // link fields lie within a block's first 32 bytes
  uint8_t n_ = 0;
};

// One description block as stored, with the blocks its link fields name.
// Blocks and their bytes live in their file's arena: a large file has
// some 100,000 of them, and a heap block each costs more than reading them.
struct Block {
  Bytes b;
  int64_t file_off = -1;  // where it was read from; -1 for a new block
  int64_t new_off = -1;   // where it was last written; -1 when never
  Links links;  // link field offset -> linked block
  int level = 0;
  uint16_t kind = 0;

  uint16_t u16(int o) const { return x_le16(&b[size_t(o)]); }
  uint32_t u32(int o) const { return x_le32(&b[size_t(o)]); }
  double f64(int o) const { return x_le_f64(&b[size_t(o)]); }
  void put16(int o, uint16_t v) { x_put_le16(&b[size_t(o)], v); }
  void put32(int o, uint32_t v) { x_put_le32(&b[size_t(o)], v); }
  void putf64(int o, double v);
  // The block a link field names: null for 0; kUnknownBlock when the offset names
  // no loaded block.
  Block* link(int field) const;
  // Stores into a link field the new offset of the linked block, else its
  // file offset, else 0.
  void resolve(int field);
  // A text field up to its first zero byte or its width.
  std::string text(int o, int width) const;
};

// File bytes: a descriptor (read, or read and write) or bytes in memory,
// with a read window so that records are not one system call each.
class Source {
 public:
  ~Source();
  bool open_read(const std::string& path, bool writable);
  void open_memory(const uint8_t* data, size_t size);
  void adopt_fd(int fd) { fd_ = fd, owned_ = false, size_ = 0; }
  uint64_t size() const { return size_; }
  // False on a short read or an error.
  bool read(uint64_t off, void* p, size_t n);
  bool write(uint64_t off, const void* p, size_t n);
  // Bytes [off, off + n) of a file opened for reading only, in a private
  // mapping of it (writes stay in this process); null when not mapped or
  // out of range.
  uint8_t* view(uint64_t off, size_t n) {
    return map_ && off <= size_ && n <= size_ - off ? map_ + off : nullptr;
  }
  int fd() const { return fd_; }
  void close();

 private:
  int fd_ = -1;
  bool owned_ = false;
  uint8_t* map_ = nullptr;
  const uint8_t* mem_ = nullptr;
  uint64_t size_ = 0;
  std::vector<uint8_t> cache_;
  uint64_t cache_off_ = 0;
  size_t cache_len_ = 0;
};

}  // namespace mdf

struct MdfGroup;

struct MdfFile {
  int level = 0;
  std::string path;
  int mode = 0;
  mdf::Source src;
  x_atomic_file* atomic = nullptr;  // a file being created
  // Declared first: the blocks and the index below live in it. A large
  // file's description takes some megabytes: those come in huge pages
  // (a page fault per 4 KB page costs more than reading the blocks).
  mdf::PageSource pages;
  std::pmr::monotonic_buffer_resource arena{size_t(1) << 16, &pages};
  std::vector<mdf::Block*> blocks;
  std::pmr::unordered_map<uint32_t, mdf::Block*> by_off{&arena};
  mdf::Block* id = nullptr;
  mdf::Block* hd = nullptr;
  struct GroupRef {
    mdf::Block* dg;
    mdf::Block* cg;
  };
  std::vector<GroupRef> groups;  // every CG of every DG in chain order
  std::vector<MdfGroup*> open_groups;
  uint64_t end = 0;  // where the next block or record is appended
  std::string date, time, comment, author, organization, project, subject;
  std::string new_comment;
  bool has_new_comment = false;
  // A block in the arena: `size` bytes, zero with the block's id and size,
  // unless `fill` is false (the caller gives every byte).
  mdf::Block* new_block(uint16_t kind, size_t size, bool fill = true);
  // Record positions of the channel groups of unsorted data groups, found in
  // one scan of the data group when one of its groups is first opened; an
  // empty entry means the scan failed (the groups then scan themselves).
  struct RecordIndex {
    bool ok = false;
    std::map<const mdf::Block*, std::vector<uint64_t>> positions;  // CG -> record positions
  };
  std::map<const mdf::Block*, RecordIndex> record_index;  // DG -> its index
  std::vector<uint8_t> block_buf;  // records of MDF_ReadBlock, kept for the next call
};

struct MdfChannel;

struct MdfGroup {
  MdfFile* file = nullptr;
  int mode = 0;
  int number = 0;
  uint16_t channels = 0;
  mdf::Block* dg = nullptr;
  mdf::Block* cg = nullptr;
  mdf::Block* time_cn = nullptr;
  mdf::Block* time_cc = nullptr;
  std::vector<uint8_t> rec;  // the record's bytes (and room for a trailing id)
  uint64_t pos = 0;          // file position of the current record (its leading id byte)
  int64_t index = 0;         // 0-based index of the current record
  uint8_t rec_id = 0;
  bool loaded = false;
  uint16_t nids = 0;
  std::vector<MdfChannel*> open_channels;
  int walk_number = 0;               // the channel MDF_OpenChannel found last
  mdf::Block* walk_cn = nullptr;     // and its block
  std::string comment, trigger_comment;
  bool has_trigger = false, has_trigger_comment = false;
  std::vector<double> trigger;
  std::string new_comment;
  bool has_new_comment = false;
};

struct MdfChannel {
  MdfGroup* group = nullptr;
  mdf::Block* cn = nullptr;
  mdf::Block* cc = nullptr;
  uint16_t reads = 0, writes = 0;
  uint16_t type = 0, first_bit = 0, bits = 0, data_type = 0, conv = 0, conv_count = 0;
  std::string name, description, comment, unit;
  std::vector<double> params;  // at least 7, zero padded
};

namespace mdf {

// Loads a file's description (mode 0 or 1) into a new handle, not yet listed;
// `convert` turns VAX doubles of the description into IEEE ones.
std::unique_ptr<MdfFile> load_file(const std::string& path, int mode, bool convert);
// Runs a public operation under the error frame: checks the level and (when
// `check`) the sticky status, turns a failure into its status.
template <class F>
int16_t guarded(bool check, F&& body);
int16_t frame_begin(bool check);  // 0 or the status to return at once
int16_t frame_catch();            // in a catch block: the status of the failure
// The program identifier given to MDF_Init (8 characters, blank padded).
std::string program_id();
int current_level();
// Writes bytes at an offset of a file being created (the atomic file's
// descriptor); kWriteFailed on failure.
void write_at(int fd, x_atomic_file* atomic, uint64_t off, const void* p, size_t n);

template <class F>
int16_t guarded(bool check, F&& body) {
  if (int16_t s = frame_begin(check)) return s;
  try {
    return body();
  } catch (...) {
    // The boundary of every library function: the fault becomes its status (logged by raise, or by
    // frame_catch for any other).
    return frame_catch();
  }
}

}  // namespace mdf
