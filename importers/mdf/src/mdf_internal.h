// Inside the MDF library: blocks, the byte source, handles and the global
// state shared by the reading, writing and sorting files.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "mdf/mdf.h"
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

// One description block as stored, with the blocks its link fields name.
struct Block {
  uint16_t kind = 0;
  int64_t file_off = -1;  // where it was read from; -1 for a new block
  int64_t new_off = -1;   // where it was last written; -1 when never
  int level = 0;
  std::vector<uint8_t> b;
  std::map<int, Block*> links;  // link field offset -> linked block

  uint16_t u16(int o) const { return x_le16(&b[size_t(o)]); }
  uint32_t u32(int o) const { return x_le32(&b[size_t(o)]); }
  double f64(int o) const { return x_le_f64(&b[size_t(o)]); }
  void put16(int o, uint16_t v) { x_put_le16(&b[size_t(o)], v); }
  void put32(int o, uint32_t v) { x_put_le32(&b[size_t(o)], v); }
  void putf64(int o, double v);
  // The block a link field names: null for 0; -2008 when the offset names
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
  int fd() const { return fd_; }
  void close();

 private:
  int fd_ = -1;
  bool owned_ = false;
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
  std::vector<std::unique_ptr<mdf::Block>> blocks;
  std::unordered_map<uint32_t, mdf::Block*> by_off;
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
  mdf::Block* new_block(uint16_t kind, size_t size);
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
// descriptor); -2000 on failure.
void write_at(int fd, x_atomic_file* atomic, uint64_t off, const void* p, size_t n);

template <class F>
int16_t guarded(bool check, F&& body) {
  if (int16_t s = frame_begin(check)) return s;
  try {
    return body();
  } catch (...) {
    return frame_catch();
  }
}

}  // namespace mdf
