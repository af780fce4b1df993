// The classic netCDF writer: header and values in the file's own
// big-endian layout.
#include "nc/classic_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "nc/lm_nc.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "values are swapped from little-endian");

namespace lm_nc {
namespace {

// Header tags of the classic format.
constexpr uint32_t kTagDimension = 10;
constexpr uint32_t kTagVariable = 11;
constexpr uint32_t kTagAttribute = 12;

size_t type_size(int type) {
  switch (type) {
    case kByte: case kChar: return 1;
    case kShort: return 2;
    case kLong: case kFloat: return 4;
    case kDouble: return 8;
    default: return 0;
  }
}

uint64_t pad4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

void put_u32(std::vector<uint8_t>* out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out->insert(out->end(), b, b + 4);
}

void put_u64(std::vector<uint8_t>* out, uint64_t v) {
  put_u32(out, uint32_t(v >> 32));
  put_u32(out, uint32_t(v));
}

void put_padded(std::vector<uint8_t>* out, const uint8_t* bytes, size_t n) {
  out->insert(out->end(), bytes, bytes + n);
  out->resize(size_t(pad4(out->size())), 0);
}

void put_name(std::vector<uint8_t>* out, const std::string& name) {
  put_u32(out, uint32_t(name.size()));
  put_padded(out, reinterpret_cast<const uint8_t*>(name.data()), name.size());
}

// One value of `size` bytes from native to big-endian order.
void to_big_endian(const uint8_t* in, uint8_t* out, size_t size) {
  for (size_t k = 0; k < size; ++k) out[k] = in[size - 1 - k];
}

bool write_all(int fd, const uint8_t* data, size_t n, uint64_t at) {
  while (n > 0) {
    ssize_t w = pwrite(fd, data, n, off_t(at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w, n -= size_t(w), at += uint64_t(w);
  }
  return true;
}

}  // namespace

int classic_version(int mode) {
  // The bits nccreate takes (see lm_nc.h), the legacy ones meaning 64-bit
  // offsets; netCDF-4 and 64-bit data are other formats.
  constexpr int kLegacy = 0x1 | 0x2 | 0x8 | 0x10 | 0x10000;
  constexpr int kNoClobber = 0x4, kShare = 0x800, k64BitOffset = 0x200, k64BitData = 0x20, kNetcdf4 = 0x1000,
                kClassicModel = 0x100;
  if (mode & kLegacy) mode = (mode & ~kLegacy) | k64BitOffset;
  if (mode & ~(kNoClobber | kShare | k64BitOffset | k64BitData | kNetcdf4 | kClassicModel)) return 0;
  if (mode & (k64BitData | kNetcdf4)) return 0;
  return (mode & k64BitOffset) ? 2 : 1;
}

int ClassicWriter::add_dim(const std::string& name, uint64_t length) {
  dims_.push_back({name, length});
  return int(dims_.size() - 1);
}

int ClassicWriter::add_var(const std::string& name, int type, const std::vector<int>& dims) {
  Var v;
  v.name = name;
  v.type = type;
  v.dims = dims;
  vars_.push_back(std::move(v));
  return int(vars_.size() - 1);
}

void ClassicWriter::add_att(int var, const std::string& name, int type, size_t count, const void* values) {
  Atts& list = var == kGlobal ? global_ : vars_[size_t(var)].atts;
  std::vector<uint8_t>& out = list.bytes;
  if (out.empty()) out.reserve(256);  // a variable's few attributes
  ++list.count;
  put_name(&out, name);
  put_u32(&out, uint32_t(type));
  put_u32(&out, uint32_t(count));
  const size_t size = type_size(type);
  const size_t at = out.size();
  out.resize(at + size_t(pad4(count * size)), 0);
  const auto* in = static_cast<const uint8_t*>(values);
  for (size_t k = 0; k < count; ++k) to_big_endian(in + k * size, out.data() + at + k * size, size);
}

bool ClassicWriter::write_header(int fd, std::string* error) {
  fd_ = fd;
  // Sizes first: the header holds each variable's start.
  const uint64_t max_size = version_ == 1 ? 0x7FFFFFFCu : 0xFFFFFFFCu;
  for (Var& v : vars_) {
    uint64_t n = type_size(v.type);
    for (int d : v.dims) {
      const uint64_t len = dims_[size_t(d)].length;
      if (len != 0 && n > max_size / len) n = max_size + 1;
      else n *= len;
    }
    v.size = pad4(n);
    if (v.size > max_size) {
      if (error) *error = "variable " + v.name + " is too large for a classic netCDF file";
      return false;
    }
  }
  // The header's length first: a header of some 10 MB grown by doubling
  // would be copied over and over.
  auto name_size = [](const std::string& n) { return 4 + pad4(n.size()); };
  const size_t begin_size = version_ == 1 ? 4 : 8;
  uint64_t length = 4 + 4 + 8 + 8 + global_.bytes.size() + 8;
  for (const Dim& d : dims_) length += name_size(d.name) + 4;
  for (const Var& v : vars_)
    length += name_size(v.name) + 4 + 4 * v.dims.size() + 8 + v.atts.bytes.size() + 4 + 4 + begin_size;
  std::vector<uint8_t> h;
  h.reserve(size_t(length));
  h = {'C', 'D', 'F', uint8_t(version_)};
  auto put_atts = [&](const Atts& atts) {
    if (atts.count == 0) {
      put_u64(&h, 0);
      return;
    }
    put_u32(&h, kTagAttribute);
    put_u32(&h, atts.count);
    h.insert(h.end(), atts.bytes.begin(), atts.bytes.end());
  };
  put_u32(&h, 0);  // records: there is no record dimension
  if (dims_.empty()) {
    put_u64(&h, 0);
  } else {
    put_u32(&h, kTagDimension);
    put_u32(&h, uint32_t(dims_.size()));
    for (const Dim& d : dims_) {
      put_name(&h, d.name);
      put_u32(&h, uint32_t(d.length));
    }
  }
  put_atts(global_);
  if (vars_.empty()) {
    put_u64(&h, 0);
  } else {
    put_u32(&h, kTagVariable);
    put_u32(&h, uint32_t(vars_.size()));
  }
  // Each variable's start is known only with the header's length: write
  // zeros there now and fill them in after.
  std::vector<size_t> begin_at(vars_.size());
  for (size_t k = 0; k < vars_.size(); ++k) {
    const Var& v = vars_[k];
    put_name(&h, v.name);
    put_u32(&h, uint32_t(v.dims.size()));
    for (int d : v.dims) put_u32(&h, uint32_t(d));
    put_atts(v.atts);
    put_u32(&h, uint32_t(v.type));
    put_u32(&h, uint32_t(v.size));
    begin_at[k] = h.size();
    h.resize(h.size() + begin_size, 0);
  }
  uint64_t at = h.size();
  for (size_t k = 0; k < vars_.size(); ++k) {
    Var& v = vars_[k];
    v.begin = at;
    if (version_ == 1 && at > 0x7FFFFFFFu) {
      if (error) *error = "variable " + v.name + " lies beyond the reach of a classic netCDF file";
      return false;
    }
    std::vector<uint8_t> b;
    if (version_ == 1) put_u32(&b, uint32_t(at));
    else put_u64(&b, at);
    std::memcpy(h.data() + begin_at[k], b.data(), begin_size);
    at += v.size;
  }
  end_ = at;
  // The attributes are in the header now.
  global_ = Atts();
  for (Var& v : vars_) v.atts = Atts();
  if (!write_all(fd, h.data(), h.size(), 0)) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  return true;
}

bool ClassicWriter::put(int var, uint64_t start, uint64_t count, const void* values) {
  const Var& v = vars_[size_t(var)];
  const size_t size = type_size(v.type);
  const uint64_t bytes = count * size;
  if (start * size + bytes > v.size) return false;
  const uint64_t at = v.begin + start * size;
  // Small enough to stay in the cache until the kernel copies it (8 MB
  // pieces took more system time than 64 KB ones).
  constexpr size_t kGather = size_t(256) << 10;
  if ((at != pending_at_ + pending_.size() || pending_.size() + bytes > kGather) && !flush()) return false;
  if (pending_.empty()) {
    pending_at_ = at;
    if (pending_.capacity() < kGather) pending_.reserve(std::max<size_t>(kGather, size_t(bytes)));
  }
  const size_t from = pending_.size();
  pending_.resize(from + size_t(bytes));
  const auto* in = static_cast<const uint8_t*>(values);
  uint8_t* out = pending_.data() + from;
  if (size == 4) {
    for (uint64_t k = 0; k < count; ++k) {
      uint32_t w;
      std::memcpy(&w, in + 4 * k, 4);
      w = __builtin_bswap32(w);
      std::memcpy(out + 4 * k, &w, 4);
    }
  } else if (size == 8) {
    for (uint64_t k = 0; k < count; ++k) {
      uint64_t w;
      std::memcpy(&w, in + 8 * k, 8);
      w = __builtin_bswap64(w);
      std::memcpy(out + 8 * k, &w, 8);
    }
  } else {
    for (uint64_t k = 0; k < count; ++k) to_big_endian(in + k * size, out + k * size, size);
  }
  return true;
}

bool ClassicWriter::flush() {
  if (pending_.empty()) return true;
  const bool ok = write_all(fd_, pending_.data(), pending_.size(), pending_at_);
  pending_.clear();
  return ok;
}

bool ClassicWriter::finish() { return fd_ >= 0 && flush() && ftruncate(fd_, off_t(end_)) == 0; }

}  // namespace lm_nc
