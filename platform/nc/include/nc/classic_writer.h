// A classic netCDF file (version 1 or 2, 64-bit offsets) written in one
// pass without libnetcdf: for converters that define tens of thousands of
// variables, where libnetcdf's definitions grow their tables a few entries
// at a time (time quadratic in the variables) and its data path copies the
// values twice. The file is laid out as libnetcdf lays out a file written
// with no fill values and the default alignment: the header, then every
// variable's values in the order of definition, each 4-byte aligned.
// Only fixed-size dimensions (no record dimension). One difference: a file
// with no attribute and no variable at all, which libnetcdf leaves 4096
// bytes long, ends here with its 32-byte header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "nc_export.h"

namespace lm_nc {

// The classic version a create mode of nccreate gives: 1, 2 (64-bit
// offsets), or 0 for a mode that asks for another format or is refused.
NC_API int classic_version(int mode);

class NC_API ClassicWriter {
 public:
  explicit ClassicWriter(int version) : version_(version) {}
  // Definitions; names are written as they are (the caller gives valid,
  // unique names). Dimension and variable numbers count from 0.
  int add_dim(const std::string& name, uint64_t length);
  // A variable of type kFloat, kDouble (or any other NcType) over `dims`.
  int add_var(const std::string& name, int type, const std::vector<int>& dims);
  // An attribute of variable `var` (kGlobal for the file): `count` values of
  // `type` in native byte order.
  void add_att(int var, const std::string& name, int type, size_t count, const void* values);
  // Lays out the data and writes the header to `fd` (an empty file). False
  // when a variable is too large for the version or the write fails.
  bool write_header(int fd, std::string* error);
  // Values [start, start + count) of a one-dimensional variable, given as
  // its C type; false when a write fails. Values that continue the last
  // ones in the file are gathered and written together (a group's channels
  // lie one after another: one write instead of one per channel).
  bool put(int var, uint64_t start, uint64_t count, const void* values);
  // Writes what is gathered and gives the file its whole length (values
  // never written read as zeros); false on failure.
  bool finish();
  // The system's reason (errno) of the last write or truncation that
  // failed, 0 when none did: a full disk and a file-size limit differ.
  int last_errno() const { return errno_; }
  // Where variable `var`'s values begin, after write_header.
  uint64_t begin(int var) const { return var_at(size_t(var)).begin; }

 private:
  int errno_ = 0;
  // The header is kept encoded as the file holds it (big-endian, padded),
  // in blocks that never move: a file of tens of thousands of variables
  // then costs no allocation per name or attribute and no copy as the
  // definitions grow. A variable's entry, and the global attribute list, is
  // a chain of runs in those blocks; attributes given right after their
  // variable extend its run. The blocks, the variables and the buffer of
  // the file's bytes are 2 MB blocks the kernel may back with huge pages:
  // memory touched for the first time costs a fault per 4 KB page, and far
  // more under a hypervisor.
  struct Run;
  struct Chain {
    Run* first = nullptr;
    Run* last = nullptr;
  };
  struct Dim {
    const uint8_t* entry;  // name, length
    size_t size;
    uint64_t length;
  };
  struct Var {
    Chain entry;       // name, dimensions, attribute list
    uint8_t* atts_at;  // the attribute list's tag and count in the entry
    uint32_t att_count;
    int type;
    uint64_t size;  // bytes, padded to 4; above the version's limit when too large
    uint64_t begin;
  };
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  using Block = std::unique_ptr<uint8_t[], Free>;
  static constexpr size_t kVarsPerBlock = (size_t(2) << 20) / sizeof(Var);
  Var& var_at(size_t k) const {
    return reinterpret_cast<Var*>(var_blocks_[k / kVarsPerBlock].get())[k % kVarsPerBlock];
  }
  int version_;
  int fd_ = -1;
  uint64_t end_ = 0;
  std::vector<Dim> dims_;
  std::vector<Block> var_blocks_;
  size_t var_count_ = 0;
  Chain global_;
  uint32_t global_count_ = 0;
  std::vector<Block> blocks_;
  uint8_t* free_ = nullptr;  // the unused end of the last block
  size_t room_ = 0;
  uint8_t* claim(size_t n, size_t align = 1);
  uint8_t* append(Chain* chain, size_t n);
  std::string name_of(const Var& v) const;
  // Bytes for the file at pending_at_: the header, then values swapped to
  // big-endian, written when the buffer is full or the next bytes do not
  // continue them.
  bool emit(const void* bytes, size_t n);
  bool flush();
  Block pending_;
  size_t pending_size_ = 0;
  uint64_t pending_at_ = 0;
};

}  // namespace lm_nc
