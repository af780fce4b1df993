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
#include <deque>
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
  // Where variable `var`'s values begin, after write_header.
  uint64_t begin(int var) const { return vars_[size_t(var)].begin; }

 private:
  // An attribute list as the header holds it (each attribute's name, type,
  // count and padded big-endian values), kept encoded: a file of many
  // variables would otherwise cost several allocations per attribute.
  struct Atts {
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
  };
  struct Dim {
    std::string name;
    uint64_t length;
  };
  struct Var {
    std::string name;
    int type;
    std::vector<int> dims;
    Atts atts;
    uint64_t size = 0;  // bytes, padded to 4
    uint64_t begin = 0;
  };
  int version_;
  int fd_ = -1;
  uint64_t end_ = 0;
  std::vector<Dim> dims_;
  Atts global_;
  std::deque<Var> vars_;  // no moves as it grows to tens of thousands
  bool flush();
  std::vector<uint8_t> pending_;  // big-endian values for the file at pending_at_
  uint64_t pending_at_ = 0;
};

}  // namespace lm_nc
