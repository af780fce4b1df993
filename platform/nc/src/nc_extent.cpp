// Where the data of each variable of a classic netCDF file ends, from the
// file's header: libnetcdf reads a file cut short as zeros, this layer
// refuses it instead.
//
// Header (big-endian; "n" is 4 bytes, 8 in the 64-bit data form CDF-5):
//   "CDF" version(1 byte: 1, 2 or 5)  numrecs(n; all ones while streaming)
//   dim_list   = ABSENT | 0x0000000A nelems(n) {name length(n)}
//   gatt_list  = ABSENT | 0x0000000C nelems(n) {attr}
//   var_list   = ABSENT | 0x0000000B nelems(n) {var}
//   ABSENT     = 0x00000000 0(n)
//   name       = nelems(n) bytes, padded to 4 (at most 256 bytes)
//   attr       = name nc_type(4) nelems(n) values, padded to 4
//   var        = name nelems(n) {dimid(n)} vatt_list nc_type(4) vsize(n)
//                begin(4 in CDF-1, else 8)
#include "nc_extent.h"

#include <algorithm>

namespace lm_nc {
namespace {

struct Header {
  const uint8_t* p;
  size_t n, at = 0;
  bool ok = true;
  bool wide = false;  // CDF-5: counts of 8 bytes

  uint64_t Be(int bytes) {
    if (!ok || n - at < size_t(bytes)) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v = v << 8 | p[at + size_t(k)];
    at += size_t(bytes);
    return v;
  }
  uint64_t Count() { return Be(wide ? 8 : 4); }
  void Skip(uint64_t bytes) {
    if (!ok || bytes > n - at) {
      ok = false;
      return;
    }
    at += size_t(bytes);
  }
  static uint64_t Pad4(uint64_t v) { return v > UINT64_MAX - 3 ? UINT64_MAX : (v + 3) & ~uint64_t(3); }
  // libnetcdf copies a name whole into the caller's buffer of
  // NC_MAX_NAME + 1 bytes, whatever length the file gives it: a longer name
  // is refused here.
  static constexpr uint64_t kMaxName = 256;
  void Name() {
    const uint64_t length = Count();
    if (length > kMaxName) ok = false;
    Skip(Pad4(length));
  }
  // A list head: its tag and element count; every element takes at least
  // `least` bytes, so a count the header cannot hold fails here.
  uint64_t List(uint32_t tag, uint64_t least) {
    const uint64_t t = Be(4), count = Count();
    if (t == 0 && count == 0) return 0;
    if (t != tag || count > (n - at) / least) ok = false;
    return ok ? count : 0;
  }
};

int TypeSize(uint64_t type) {
  switch (type) {
    case 1: case 2: case 7: return 1;   // byte, char, ubyte
    case 3: case 8: return 2;           // short, ushort
    case 4: case 5: case 9: return 4;   // int, float, uint
    case 6: case 10: case 11: return 8;  // double, int64, uint64
    default: return 0;
  }
}

// a * b and a + b, stopping at UINT64_MAX.
uint64_t Mul(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }
uint64_t Add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

bool ClassicDataEnds(const uint8_t* data, size_t size, std::vector<uint64_t>* ends) {
  ends->clear();
  Header h{data, size};
  if (size < 4 || data[0] != 'C' || data[1] != 'D' || data[2] != 'F') return false;
  const int version = data[3];
  if (version != 1 && version != 2 && version != 5) return false;
  h.at = 4;
  h.wide = version == 5;
  const uint64_t numrecs = h.Count();
  const bool streaming = numrecs == (h.wide ? UINT64_MAX : 0xFFFFFFFFu);

  const int unit = h.wide ? 8 : 4;
  std::vector<uint64_t> dims;
  const uint64_t ndims = h.List(0x0A, 2 * uint64_t(unit));
  for (uint64_t k = 0; k < ndims && h.ok; ++k) {
    h.Name();
    dims.push_back(h.Count());
  }
  auto attributes = [&] {
    const uint64_t natts = h.List(0x0C, 2 * uint64_t(unit) + 4);
    for (uint64_t k = 0; k < natts && h.ok; ++k) {
      h.Name();
      const int size = TypeSize(h.Be(4));
      if (size == 0) h.ok = false;
      h.Skip(Header::Pad4(Mul(h.Count(), uint64_t(size))));
    }
  };
  attributes();

  struct Var {
    uint64_t begin, record_bytes, bytes;  // bytes of one record, or of the whole
    bool record;
  };
  std::vector<Var> vars;
  const uint64_t nvars = h.List(0x0B, 3 * uint64_t(unit) + 8);
  for (uint64_t k = 0; k < nvars && h.ok; ++k) {
    h.Name();
    const uint64_t rank = h.Count();
    if (rank > (h.n - h.at) / uint64_t(unit)) h.ok = false;
    uint64_t elems = 1;
    bool record = false;
    for (uint64_t d = 0; d < rank && h.ok; ++d) {
      const uint64_t id = h.Count();
      if (id >= dims.size()) {
        h.ok = false;
        break;
      }
      if (d == 0 && dims[size_t(id)] == 0) {
        record = true;
        continue;
      }
      elems = Mul(elems, dims[size_t(id)]);
    }
    attributes();
    const int size = TypeSize(h.Be(4));
    if (size == 0) h.ok = false;
    h.Count();  // vsize: 32 bits cannot hold large variables; worked out instead
    const uint64_t begin = h.Be(version == 1 ? 4 : 8);
    const uint64_t bytes = Mul(elems, uint64_t(size));
    vars.push_back({begin, bytes, bytes, record});
  }
  if (!h.ok) return false;

  // One record holds every record variable, each padded to 4 bytes, unless
  // there is only one.
  uint64_t recsize = 0, nrecvars = 0;
  for (const Var& v : vars)
    if (v.record) recsize = Add(recsize, Header::Pad4(v.record_bytes)), ++nrecvars;
  if (nrecvars == 1)
    for (const Var& v : vars)
      if (v.record) recsize = v.record_bytes;
  for (const Var& v : vars) {
    if (!v.record) {
      ends->push_back(v.bytes == 0 ? 0 : Add(v.begin, v.bytes));
    } else if (streaming || numrecs == 0 || v.record_bytes == 0) {
      ends->push_back(0);  // nothing stored, or as many records as the file holds
    } else {
      ends->push_back(Add(Add(v.begin, Mul(numrecs - 1, recsize)), v.record_bytes));
    }
  }
  return true;
}

}  // namespace lm_nc
