// The classic netCDF writer: header and values in the file's own
// big-endian layout.
#include "nc/classic_writer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "nc/lm_nc.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_reason.h"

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

uint8_t* put_u32(uint8_t* out, uint32_t v) {
  out[0] = uint8_t(v >> 24), out[1] = uint8_t(v >> 16), out[2] = uint8_t(v >> 8), out[3] = uint8_t(v);
  return out + 4;
}

uint32_t get_u32(const uint8_t* in) {
  return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]);
}

// A name as the header holds it: its length, its bytes, zeros to a
// multiple of 4.
size_t name_size(const std::string& name) { return 4 + size_t(pad4(name.size())); }

uint8_t* put_name(uint8_t* out, const std::string& name) {
  out = put_u32(out, uint32_t(name.size()));
  const size_t padded = size_t(pad4(name.size()));
  std::memcpy(out, name.data(), name.size());
  std::memset(out + name.size(), 0, padded - name.size());
  return out + padded;
}

// `count` words from native to big-endian order.
template <class W>
inline void swap_words(const uint8_t* in, uint8_t* out, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    W w;
    std::memcpy(&w, in + sizeof(W) * k, sizeof(W));
    if constexpr (sizeof(W) == 4) w = __builtin_bswap32(w);
    else w = __builtin_bswap64(w);
    std::memcpy(out + sizeof(W) * k, &w, sizeof(W));
  }
}

#if defined(__x86_64__)
// The same loops for AVX2, which swaps 32 bytes a step (vpshufb): the
// plain x86-64 build swaps one word at a time, some 30 ms for the 345 MB of
// a large conversion.
__attribute__((target("avx2"))) void swap4_avx2(const uint8_t* in, uint8_t* out, size_t count) {
  swap_words<uint32_t>(in, out, count);
}
__attribute__((target("avx2"))) void swap8_avx2(const uint8_t* in, uint8_t* out, size_t count) {
  swap_words<uint64_t>(in, out, count);
}
const bool kAvx2 = __builtin_cpu_supports("avx2");
#endif

// `count` values of `size` bytes from native to big-endian order.
void to_big_endian(const uint8_t* in, uint8_t* out, size_t count, size_t size) {
  switch (size) {
    case 1:
      if (count) std::memcpy(out, in, count);
      return;
    case 2:
      for (size_t k = 0; k < count; ++k) out[2 * k] = in[2 * k + 1], out[2 * k + 1] = in[2 * k];
      return;
    case 4:
#if defined(__x86_64__)
      if (kAvx2) return swap4_avx2(in, out, count);
#endif
      return swap_words<uint32_t>(in, out, count);
    case 8:
#if defined(__x86_64__)
      if (kAvx2) return swap8_avx2(in, out, count);
#endif
      return swap_words<uint64_t>(in, out, count);
    default:
      for (size_t k = 0; k < count * size; k += size)
        for (size_t b = 0; b < size; ++b) out[k + b] = in[k + size - 1 - b];
  }
}

bool write_all(int fd, const uint8_t* data, size_t n, uint64_t at) {
  while (n > 0) {
    ssize_t w = pwrite(fd, data, n, off_t(at));
    if (w < 0 && x_interrupt_retry(errno)) continue;
    if (w <= 0) return false;
    data += w, n -= size_t(w), at += uint64_t(w);
  }
  return true;
}

// Blocks of the encoded definitions (some thousands of variables each),
// and the file's bytes written at a time: small enough to stay in the cache
// until the kernel copies them (pieces of 64 KB to 1 MB cost the same, of
// 2 MB and more several times the system time).
constexpr size_t kBlock = size_t(2) << 20;
constexpr size_t kGather = size_t(256) << 10;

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

// A run of a chain: `size` bytes of the header from `data` on.
struct ClassicWriter::Run {
  const uint8_t* data;
  size_t size;
  Run* next;
};

namespace {

// At least `n` bytes in whole 2 MB blocks, aligned so that the kernel can
// give them huge pages; freed with std::free.
uint8_t* huge_block(size_t n) {
  constexpr size_t kHuge = size_t(2) << 20;
  n = (n + kHuge - 1) & ~(kHuge - 1);
  auto* p = static_cast<uint8_t*>(std::aligned_alloc(kHuge, n));
  if (!p) throw std::bad_alloc();
  madvise(p, n, MADV_HUGEPAGE);  // a hint: small pages where the kernel has no huge ones
  return p;
}

}  // namespace

uint8_t* ClassicWriter::claim(size_t n, size_t align) {
  const size_t skip = size_t(-reinterpret_cast<uintptr_t>(free_) & (align - 1));
  if (skip + n > room_) {
    // Something larger than a quarter block gets a block of its own, and
    // the rest of the current one stays in use.
    Block block(huge_block(n > kBlock / 4 ? n : kBlock));
    blocks_.push_back(std::move(block));
    if (n > kBlock / 4) return blocks_.back().get();
    free_ = blocks_.back().get();
    room_ = kBlock;
    return claim(n, align);
  }
  uint8_t* p = free_ + skip;
  free_ = p + n, room_ -= skip + n;
  return p;
}

uint8_t* ClassicWriter::append(Chain* chain, size_t n) {
  // The chain's last run grows when the bytes go right after it in the
  // current block (a run in a block of its own never ends where another
  // allocation's bytes begin).
  Run* last = chain->last;
  if (last && last->data + last->size == free_ && n <= room_) {
    last->size += n;
    return claim(n);
  }
  // The run's record, then its bytes.
  auto* run = reinterpret_cast<Run*>(claim(sizeof(Run) + n, alignof(Run)));
  uint8_t* p = reinterpret_cast<uint8_t*>(run + 1);
  *run = {p, n, nullptr};
  if (last) last->next = run;
  else chain->first = run;
  chain->last = run;
  return p;
}

std::string ClassicWriter::name_of(const Var& v) const {
  const uint8_t* entry = v.entry.first->data;
  return std::string(reinterpret_cast<const char*>(entry + 4), get_u32(entry));
}

int ClassicWriter::add_dim(const std::string& name, uint64_t length) {
  // name, length
  const size_t size = name_size(name) + 4;
  uint8_t* entry = claim(size);
  put_u32(put_name(entry, name), uint32_t(length));
  dims_.push_back({entry, size, length});
  return int(dims_.size() - 1);
}

int ClassicWriter::add_var(const std::string& name, int type, const std::vector<int>& dims) {
  if (var_count_ == var_blocks_.size() * kVarsPerBlock) {
    Block block(huge_block(kVarsPerBlock * sizeof(Var)));
    var_blocks_.push_back(std::move(block));
  }
  Var& v = *new (&var_at(var_count_)) Var{};
  v.type = type;
  // The values' size, with a product beyond the version's limit kept above it.
  const uint64_t max_size = version_ == 1 ? 0x7FFFFFFCu : 0xFFFFFFFCu;
  uint64_t n = type_size(type);
  for (int d : dims) {
    const uint64_t len = dims_[size_t(d)].length;
    if (len != 0 && n > max_size / len) n = max_size + 1;
    else n *= len;
  }
  v.size = pad4(n);
  // name, number of dimensions, dimension ids, attribute list (tag and
  // count, zeros for none: the attributes follow)
  uint8_t* p = append(&v.entry, name_size(name) + 4 + 4 * dims.size() + 8);
  p = put_u32(put_name(p, name), uint32_t(dims.size()));
  for (int d : dims) p = put_u32(p, uint32_t(d));
  v.atts_at = p;
  put_u32(put_u32(p, 0), 0);
  return int(var_count_++);
}

void ClassicWriter::add_att(int var, const std::string& name, int type, size_t count, const void* values) {
  Chain* chain = &global_;
  if (var == kGlobal) {
    ++global_count_;
  } else {
    Var& v = var_at(size_t(var));
    put_u32(put_u32(v.atts_at, kTagAttribute), ++v.att_count);
    chain = &v.entry;
  }
  // name, type, count, values padded to 4
  const size_t size = type_size(type), bytes = count * size;
  uint8_t* p = append(chain, name_size(name) + 8 + size_t(pad4(bytes)));
  p = put_u32(put_u32(put_name(p, name), uint32_t(type)), uint32_t(count));
  to_big_endian(static_cast<const uint8_t*>(values), p, count, size);
  std::memset(p + bytes, 0, size_t(pad4(bytes)) - bytes);
}

bool ClassicWriter::write_header(int fd, std::string* error) {
  fd_ = fd;
  const uint64_t max_size = version_ == 1 ? 0x7FFFFFFCu : 0xFFFFFFFCu;
  for (size_t k = 0; k < var_count_; ++k) {
    if (var_at(k).size > max_size) {
      if (error) *error = "variable " + name_of(var_at(k)) + " is too large for a classic netCDF file";
      return false;
    }
  }
  auto chain_size = [](const Chain& c) {
    size_t n = 0;
    for (const Run* r = c.first; r; r = r->next) n += r->size;
    return n;
  };
  // The header's length: each variable's start follows from it.
  // magic, number of records, dimension list, attribute list, variable list
  const size_t begin_size = version_ == 1 ? 4 : 8;
  uint64_t at = 4 + 4 + 8 + 8 + chain_size(global_) + 8;
  for (const Dim& d : dims_) at += d.size;
  for (size_t k = 0; k < var_count_; ++k) at += chain_size(var_at(k).entry) + 4 + 4 + begin_size;  // type, size, begin
  for (size_t k = 0; k < var_count_; ++k) {
    Var& v = var_at(k);
    v.begin = at;
    if (version_ == 1 && at > 0x7FFFFFFFu) {
      if (error) *error = "variable " + name_of(v) + " lies beyond the reach of a classic netCDF file";
      return false;
    }
    at += v.size;
  }
  end_ = at;

  // The header goes out through the buffer of the values, a piece at a time.
  if (!pending_) pending_.reset(huge_block(kGather));
  pending_size_ = 0;
  pending_at_ = 0;
  uint8_t word[16];
  auto list = [&](uint32_t tag, size_t count) {
    put_u32(put_u32(word, count ? tag : 0), uint32_t(count));
    return emit(word, 8);
  };
  auto chain = [&](const Chain& c) {
    for (const Run* r = c.first; r; r = r->next)
      if (!emit(r->data, r->size)) return false;
    return true;
  };
  const uint8_t magic[8] = {'C', 'D', 'F', uint8_t(version_), 0, 0, 0, 0};  // no record dimension
  bool ok = emit(magic, 8) && list(kTagDimension, dims_.size());
  for (size_t k = 0; ok && k < dims_.size(); ++k) ok = emit(dims_[k].entry, dims_[k].size);
  ok = ok && list(kTagAttribute, global_count_) && chain(global_) && list(kTagVariable, var_count_);
  for (size_t k = 0; ok && k < var_count_; ++k) {
    const Var& v = var_at(k);
    uint8_t* p = put_u32(put_u32(word, uint32_t(v.type)), uint32_t(v.size));
    p = version_ == 1 ? put_u32(p, uint32_t(v.begin)) : put_u32(put_u32(p, uint32_t(v.begin >> 32)), uint32_t(v.begin));
    ok = chain(v.entry) && emit(word, size_t(p - word));
  }
  if (!ok || !flush()) {
    if (error) *error = x_reason(errno);
    return false;
  }
  // The definitions are in the file now.
  for (size_t k = 0; k < var_count_; ++k) var_at(k).entry = Chain(), var_at(k).atts_at = nullptr;
  global_ = Chain();
  blocks_.clear();
  free_ = nullptr, room_ = 0;
  return true;
}

bool ClassicWriter::emit(const void* bytes, size_t n) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  while (n > 0) {
    if (pending_size_ == kGather && !flush()) return false;
    const size_t part = std::min(n, kGather - pending_size_);
    std::memcpy(pending_.get() + pending_size_, in, part);
    pending_size_ += part, in += part, n -= part;
  }
  return true;
}

bool ClassicWriter::put(int var, uint64_t start, uint64_t count, const void* values) {
  const Var& v = var_at(size_t(var));
  const size_t size = type_size(v.type);
  if (fd_ < 0 || size == 0 || start * size + count * size > v.size) return false;
  const uint64_t at = v.begin + start * size;
  if (at != pending_at_ + pending_size_) {
    if (!flush()) return false;
    pending_at_ = at;
  }
  const auto* in = static_cast<const uint8_t*>(values);
  while (count > 0) {
    size_t fit = (kGather - pending_size_) / size;
    if (fit == 0) {
      if (!flush()) return false;
      fit = kGather / size;
    }
    const size_t n = size_t(std::min<uint64_t>(count, fit));
    to_big_endian(in, pending_.get() + pending_size_, n, size);
    pending_size_ += n * size, in += n * size, count -= n;
  }
  return true;
}

bool ClassicWriter::flush() {
  if (pending_size_ == 0) return true;
  errno = 0;
  const bool ok = write_all(fd_, pending_.get(), pending_size_, pending_at_);
  if (!ok) errno_ = errno ? errno : EIO;
  pending_at_ += pending_size_;
  pending_size_ = 0;
  return ok;
}

bool ClassicWriter::finish() {
  if (fd_ < 0 || !flush()) return false;
  if (ftruncate(fd_, off_t(end_)) == 0) return true;
  errno_ = errno;
  return false;
}

}  // namespace lm_nc
