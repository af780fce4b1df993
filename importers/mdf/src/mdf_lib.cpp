// The MDF library: global state, the error scheme, loading a file's
// description, groups, channels, record positioning and channel values.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>
#include <type_traits>
#include <unordered_set>

#include "event/event_log.h"
#include "mdf_internal.h"
#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"
#include "xlib/x_interrupt.h"

namespace mdf {
namespace {

// Reads MDF 2.x files into linked description blocks, hands out file, group and channel handles,
// and turns the bits of records into physical numbers; it also creates files and rewrites records.
// A public operation runs its body through guarded, so a failure deep inside travels as a thrown
// Raised and comes out as a status. Opening goes downwards: the library, a file, a group (which
// stands on its first record at once), then its channels, whose values come from the group's
// record buffer. Closing a file or group closes what is open below it. The handles, the level and
// the sticky status sit in one global state without a lock, so calls must come from one thread at
// a time.
struct State {
  int level = 0;
  // Kept at exactly 8 characters, because create_file copies 8 bytes from it into the id block;
  // MDF_Init pads or cuts what it is given.
  std::string program = "MDFLIB  ";
  // The first negative status since MDF_Init. While it is set, operations that run with the check
  // return it at once, and closing writes nothing more. Only MDF_Init clears it; MDF_Exit leaves
  // it standing.
  int16_t sticky = 0;
  std::string sticky_text, last_text;
  std::vector<MdfFile*> files;
  // Addresses of the open handles. A handle is looked up here before it is dereferenced, so a
  // closed or foreign pointer gives a bad handle status instead of a read of freed memory.
  std::unordered_set<const void*> groups, channels;
};
State g;

// The texts carry printf placeholders but never reach printf: entry_text puts the detail in place
// of the first one. A code without a text gives null, and the log entry is then the detail alone.
const char* status_text(int code) {
  switch (code) {
    case kCannotOpenFile: return "could not open file %s";
    case kGroupNotFound: return "group not found";
    case kChannelNotFound: return "channel not found";
    case kNoTimeChannel: return "time channel does not exist";
    case kNoFormula: return "no formula found";
    case kUnknownFormulaType: return "unknown formula type %d";
    case kNoTrigger: return "triggerinfo not found";
    case kTimeChannelNotFound: return "timechannel not found";
    case kNotATable: return "illegal formula type %d, not a table";
    case kNotInitialized: return "MDF-library not initialized";
    case kBadFileHandle: return "bad filehandle";
    case kBadGroupHandle: return "bad grouphandle";
    case kBadChannelHandle: return "bad channelhandle";
    case kBadOpenMode: return "illegal group open mode";
    case kBadSeekMode: return "illegal seek mode";
    case kBadChannelType: return "illegal channel type";
    case kBadChannelBits: return "illegal nummer of channel bits";
    case kBadValueType: return "illegal channel value type";
    case kSecondCreate: return "simulanous groups creates are not allowed";
    case kWriteFailed: return "could not write file";
    case kReadFailed: return "could not read file";
    case kSeekFailed: return "could not locate pos %lu in file";
    case kFileFormat: return "file format";
    case kOutOfMemory: return "out of memory";
    case kUnknownBlock: return "unknown block";
    case kUnknownLink: return "unknown link";
    case kNodeNotFound: return "node not found";
    case kFatal: return "fatal error";
    case kNoVaxModify: return "incompatible float format, no modify";
    default: return nullptr;
  }
}

// Joins a status text and its detail. With a placeholder the detail replaces it: "could not locate
// pos %lu in file" with detail 100 becomes "could not locate pos 100 in file". Without one the
// detail follows after a blank, as in "group not found 7".
std::string entry_text(int code, const std::string& detail) {
  const char* t = status_text(code);
  if (!t) return detail;
  std::string s = t;
  size_t p = s.find('%');
  if (p != std::string::npos) {
    // Steps over length letters, so that e ends on the conversion letter, the u of %lu or the d of
    // %d.
    size_t e = p + 1;
    while (e < s.size() && std::strchr("l", s[e])) ++e;
    // The bound matters for a text that ends in a bare percent sign: e + 1 would then lie one past
    // the end, and substr throws for a start beyond the size.
    return s.substr(0, p) + detail + s.substr(std::min(e + 1, s.size()));
  }
  return detail.empty() ? s : s + " " + detail;
}

// Texts of the file (Windows-1252) in the event log's UTF-8, as paths are.
std::string utf8_of(const std::string& cp1252) {
  char* u = x_locale_to_utf8(cp1252.c_str());
  std::string r = u ? u : cp1252;
  x_free(u);
  return r;
}

}  // namespace

// Each failure is logged and becomes the last text, but only the first negative one becomes
// sticky. Later failures, such as those met while closing after an error, therefore can't hide the
// original cause from MDF_ErrorText. A code of zero or above is thrown all the same, without
// blocking later calls.
void raise(int code, const std::string& detail) {
  std::string text = entry_text(code, detail);
  event_log_add(EVENT_ERROR, "MDF-ERROR MESSAGE", text.c_str());
  g.last_text = text.substr(0, 128);
  if (code < 0 && g.sticky == 0) {
    g.sticky = int16_t(code);
    g.sticky_text = text.substr(0, 128);
  }
  throw Raised{int16_t(code)};
}

// Looks at the sticky status only, not at the level. MDF_OpenFile and MDF_OpenMemory test the
// level themselves; the other operations need a handle, and none is open at level 0. The close
// operations pass false, so that handles can still be released after a failure.
int16_t frame_begin(bool check) {
  if (!check) return 0;
  if (g.sticky) return g.sticky;
  return 0;
}

// Rethrows the exception being handled to sort it by type, so it may be called only from within a
// catch block; elsewhere the bare throw would end the program. A Raised was logged when it was
// thrown. Other exceptions pass through raise here, which logs them and sets the sticky status,
// and the inner catch turns that throw into a code again.
int16_t frame_catch() {
  try {
    throw;
  } catch (const Raised& r) {
    return r.code;
  } catch (const std::bad_alloc&) {
    try {
      raise(kOutOfMemory);
    } catch (const Raised& r) {
      return r.code;
    }
  } catch (...) {
    // Any other fault: logged as a fatal error.
    try {
      raise(kFatal);
    } catch (const Raised& r) {
      return r.code;
    }
  }
  return kFatal;
}

std::string program_id() { return g.program; }

// ---- blocks

void Block::putf64(int o, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  x_put_le64(&b[size_t(o)], u);
}

// The arena gives its memory back without running destructors. A member that owns something, a
// std::string for instance, would leak, and this check stops the build when one is added to Block.
static_assert(std::is_trivially_destructible_v<Block>, "blocks are released with their arena");

// Replaces the target when the field already has one, otherwise takes the next of four places. A
// CN block uses all four once loaded (next, conversion, extension, comment), so following a
// further link field of it needs a larger kMax, or the load ends here with kFatal.
void Links::set(int field, Block* to) {
  for (int k = 0; k < n_; ++k)
    if (field_[k] == field) return void(to_[k] = to);
  if (n_ == kMax || field < 0 || field > 255) raise(kFatal, "link " + std::to_string(field));
  field_[n_] = uint8_t(field), to_[n_] = to;
  ++n_;
}

// The recorded links come first, which serves new blocks too: their link fields still hold 0 while
// the target exists only in memory. A field with an offset but no recorded target is an error
// rather than an absent link.
Block* Block::link(int field) const {
  if (Block* t = links.get(field)) return t;
  if (u32(field) != 0) raise(kUnknownBlock, std::to_string(u32(field)));
  return nullptr;
}

// A block's newest place wins: with new_off 500 and file_off 200 the field gets 500, with new_off
// -1 it gets 200. A target with neither is stored as 0, so it must be written before the block
// that points to it is resolved.
void Block::resolve(int field) {
  Block* t = links.get(field);
  int64_t off = !t ? 0 : t->new_off >= 0 ? t->new_off : t->file_off >= 0 ? t->file_off : 0;
  put32(field, uint32_t(off));
}

// The width is cut to what the block holds and the search for the zero byte stops there, so a text
// that fills its field or runs to the end of a short block needs no terminator.
std::string Block::text(int o, int width) const {
  if (o >= int(b.size())) return "";
  width = std::min(width, int(b.size()) - o);
  const char* p = reinterpret_cast<const char*>(&b[size_t(o)]);
  return std::string(p, strnlen(p, size_t(width)));
}

// ---- memory

namespace {
constexpr size_t kHugePage = size_t(1) << 21;
constexpr size_t kMapped = size_t(1) << 20;  // from this size on, mapped memory
// Rounds up to whole 2 MB pages: 3 MB becomes 4 MB. Releasing uses this same function, since
// munmap needs the length that was mapped.
size_t mapped_size(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
}  // namespace

// Requests below 1 MB go to the heap, and so do those aligned beyond 4096, because a mapping
// promises no more than page alignment. do_deallocate must apply the same test with the same
// numbers, or memory would go back to the wrong allocator.
void* PageSource::do_allocate(size_t bytes, size_t align) {
  if (bytes < kMapped || align > 4096) return ::operator new(bytes, std::align_val_t(align));
  void* p = mmap(nullptr, mapped_size(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  madvise(p, mapped_size(bytes), MADV_HUGEPAGE);  // advice only: without huge pages it is ordinary memory
  return p;
}

void PageSource::do_deallocate(void* p, size_t bytes, size_t align) {
  if (bytes < kMapped || align > 4096) return ::operator delete(p, std::align_val_t(align));
  munmap(p, mapped_size(bytes));
}

// ---- byte source

Source::~Source() { close(); }

// Ends the use of everything read through this source: blocks of a mapped file have their bytes in
// the mapping and must not be touched afterwards. A descriptor taken over with adopt_fd isn't
// closed here, since it still belongs to the atomic file.
void Source::close() {
  if (map_) munmap(map_, size_);
  map_ = nullptr;
  if (owned_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  owned_ = false;
  mem_ = nullptr;
  cache_len_ = 0;
}

bool Source::open_read(const std::string& path, bool writable) {
  fd_ = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd_ < 0) return false;
  owned_ = true;
  struct stat st;
  // Only regular files are taken, because the range checks of read and view rest on the size that
  // fstat reports.
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close();
    return false;
  }
  size_ = uint64_t(st.st_size);
  // A file only read is also mapped: its description blocks are used where
  // they lie rather than copied (records are still read, into a buffer
  // that stays warm). Without a mapping everything is read.
  if (!writable && size_ > 0 && size_ <= SIZE_MAX) {
    // The mapping is private and writable although the descriptor is read-only: convert_vax
    // rewrites the doubles of the description in place, and those changes must not reach the file.
    // A file opened for update isn't mapped, so its blocks are copies.
    void* m = mmap(nullptr, size_t(size_), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd_, 0);
    if (m != MAP_FAILED) map_ = static_cast<uint8_t*>(m);
  }
  return true;
}

void Source::open_memory(const uint8_t* data, size_t size) {
  mem_ = data;
  size_ = size;
}

bool Source::read(uint64_t off, void* p, size_t n) {
  if (n == 0) return true;
  // The offset is compared first, so that size_ - off can't wrap; off + n could overflow for a
  // damaged offset.
  if (off > size_ || n > size_ - off) return false;
  if (mem_) {
    std::memcpy(p, mem_ + off, n);
    return true;
  }
  if (fd_ < 0) return false;
  if (off >= cache_off_ && off + n <= cache_off_ + cache_len_) {
    std::memcpy(p, cache_.data() + (off - cache_off_), n);
    return true;
  }
  constexpr size_t kWindow = 1 << 18;
  // A mapped file gives a record or a block from the mapping rather than
  // a window read around it, most of which a reader that jumps from group
  // to group would not use; runs of records are still read.
  if (map_ && n < kWindow) {
    std::memcpy(p, map_ + off, n);
    return true;
  }
  // Reads of a window's size or more go straight to the caller's buffer and leave the window as it
  // is. A short count is a failure, as the range was already found to lie within the file.
  if (n >= kWindow) return pread(fd_, p, n, off_t(off)) == ssize_t(n);
  cache_.resize(kWindow);
  // Chains are often stored last element first: a read before the window
  // fills a window around it.
  uint64_t start = off;
  if (cache_len_ && off < cache_off_) start = off > kWindow / 2 ? off - kWindow / 2 : 0;
  ssize_t got = pread(fd_, cache_.data(), kWindow, off_t(start));
  // A failed read may have changed the buffer, so the window is declared empty; otherwise a later
  // call could take its bytes for the old offset.
  if (got < 0) return cache_len_ = 0, false;
  cache_off_ = start;
  cache_len_ = size_t(got);
  if (off + n > cache_off_ + cache_len_) return false;
  std::memcpy(p, cache_.data() + (off - start), n);
  return true;
}

bool Source::write(uint64_t off, const void* p, size_t n) {
  // The window may hold the old bytes of the range being written, so it is dropped before anything
  // else, even if the write then fails.
  cache_len_ = 0;
  if (fd_ < 0) return false;
  const uint8_t* q = static_cast<const uint8_t*>(p);
  while (n > 0) {
    // A write may take only part of the bytes; the loop goes on behind that part. A call that
    // writes nothing without an error counts as a failure, which keeps the loop from running for
    // ever.
    ssize_t w = pwrite(fd_, q, n, off_t(off));
    if (w <= 0) {
      if (w < 0 && x_interrupt_retry(errno)) continue;
      return false;
    }
    q += w, off += uint64_t(w), n -= size_t(w);
  }
  // By now off stands behind the last byte written. The size has to grow with it, because read
  // refuses ranges beyond size_.
  size_ = std::max(size_, off);
  return true;
}

// The counterpart of Source::write for a file being created. It also hands the cause to the atomic
// file, with ENOSPC standing for a write that took no bytes, and raises instead of returning
// false, so callers need no check of their own.
void write_at(int fd, x_atomic_file* atomic, uint64_t off, const void* p, size_t n) {
  const uint8_t* q = static_cast<const uint8_t*>(p);
  while (n > 0) {
    ssize_t w = pwrite(fd, q, n, off_t(off));
    if (w <= 0) {
      if (w < 0 && x_interrupt_retry(errno)) continue;
      if (atomic) x_atomic_fail(atomic, w < 0 ? errno : ENOSPC);
      raise(kWriteFailed);
    }
    q += w, off += uint64_t(w), n -= size_t(w);
  }
}

int current_level() { return g.level; }

namespace {

// ---- VAX floating point

// G_float: sign, 11-bit exponent (excess 1024), hidden bit at 0.5.
double vax_g(uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3) {
  // The four words come most significant first, each stored low byte first. The number 1.0 has
  // exponent 1025 and no fraction bits, so w0 is 0x4010 and ldexp(1.0, 1025 - 1025) gives 1. The
  // smallest exponents, 1 and 2, land in IEEE's subnormal range and may lose their last bits.
  int exp = (w0 >> 4) & 0x7FF;
  if (exp == 0) return (w0 & 0x8000) ? std::nan("") : 0.0;  // sign with exponent 0: reserved operand
  uint64_t m = (uint64_t(w0 & 0xF) << 48) | (uint64_t(w1) << 32) | (uint64_t(w2) << 16) | w3;
  double v = std::ldexp(1.0 + double(m) / 4503599627370496.0, exp - 1025);
  return (w0 & 0x8000) ? -v : v;
}

// F_float: sign, 8-bit exponent (excess 128), hidden bit at 0.5.
double vax_f(uint16_t w0, uint16_t w1) {
  // As vax_g with a 23-bit fraction: 1.0 has exponent 129, so w0 is 0x4080 and w1 is 0.
  int exp = (w0 >> 7) & 0xFF;
  if (exp == 0) return (w0 & 0x8000) ? std::nan("") : 0.0;
  uint32_t m = (uint32_t(w0 & 0x7F) << 16) | w1;
  double v = std::ldexp(1.0 + double(m) / 8388608.0, exp - 129);
  return (w0 & 0x8000) ? -v : v;
}

void vax_in_place(Block* b, int o) {
  // A double that would reach past the block is left alone without an error, so callers may go by
  // a stored count that check_cc didn't compare with the block's size.
  if (o + 8 > int(b->b.size())) return;
  const uint8_t* p = &b->b[size_t(o)];
  b->putf64(o, vax_g(x_le16(p), x_le16(p + 2), x_le16(p + 4), x_le16(p + 6)));
}

// ---- loading

size_t min_size(uint16_t kind) {
  // The least size at which the fixed fields of a kind can be read without further checks; load
  // refuses anything smaller. The parts of variable length are checked elsewhere: events in walk,
  // parameters in check_cc and fill_channel, texts in Block::text.
  switch (kind) {
    case kHD: return hd::kSize;
    case kTX:
    case kPR:
    case kCE: return 4;
    case kTR: return tr::kEvents;
    case kDG: return dg::kSize;
    case kCG: return cg::kSize;
    case kCN: return cn::kSize;
    case kCC: return cc::kSize;
    default: return 4;
  }
}

std::string kind_name(uint16_t kind) { return std::string{char(kind & 0xFF), char(kind >> 8)}; }

// The block at `off` of kind `want`. Blocks of a chain (`shared` false) are
// loaded once: meeting one again is a cycle.
Block* load(MdfFile& f, uint32_t off, uint16_t want, bool shared) {
  if (off == 0) return nullptr;
  // The offset index does two jobs. A shared block, such as a conversion named by many channels,
  // is handed out again if it has the wanted kind. A chain block met a second time is refused, and
  // this is what ends the loops of walk when a file's links form a circle.
  auto it = f.by_off.find(off);
  if (it != f.by_off.end()) {
    if (it->second->kind == want && shared) return it->second;
    raise(kFileFormat, kind_name(want) + " at " + std::to_string(off));
  }
  uint8_t head[4];
  if (const uint8_t* at = f.src.view(off, 4)) std::memcpy(head, at, 4);
  else if (!f.src.read(off, head, 4)) raise(kFileFormat, kind_name(want) + " at " + std::to_string(off));
  uint16_t kind = x_le16(head), size = x_le16(head + 2);
  if (kind != want || size < min_size(want) || uint64_t(off) + size > f.src.size())
    raise(kFileFormat, kind_name(want) + " at " + std::to_string(off));
  Block* p;
  // In a mapped file the block gets no memory of its own, only a pointer into the mapping. From
  // other sources the bytes are copied into the arena: the four header bytes already read, then
  // the rest.
  if (uint8_t* mapped = f.src.view(off, size)) {
    p = f.new_block(kind, 0, false);
    p->b = Bytes{mapped, size};
  } else {
    p = f.new_block(kind, size, false);
    std::memcpy(p->b.data(), head, 4);
    if (!f.src.read(off + 4, p->b.data() + 4, size - 4u)) raise(kReadFailed, f.path);
  }
  p->file_off = off;
  f.by_off[off] = p;
  return p;
}

// Loads the block that a link field names and records the link.
Block* follow(MdfFile& f, Block* holder, int field, uint16_t want, bool shared) {
  Block* t = load(f, holder->u32(field), want, shared);
  if (t) holder->links.set(field, t);
  return t;
}

std::string tx_text(const Block* tx) { return tx ? tx->text(4, int(tx->b.size()) - 4) : std::string(); }

// Table types 1 and 2 count pairs, so 3 entries need 46 + 3 * 16 = 94 bytes; the other checked
// types count single doubles, so 2 need 62. Types 3 to 5 and those above 9 aren't checked here;
// fill_channel cuts what it reads to the block's size.
void check_cc(const Block* c) {
  uint16_t type = c->u16(cc::kType), n = c->u16(cc::kCount);
  size_t need = cc::kParams + size_t(n) * ((type == 1 || type == 2) ? 16 : 8);
  bool has_params = type <= 9 && type != 3 && type != 4 && type != 5;
  if (has_params && need > c->b.size()) raise(kFileFormat, "CC parameters");
}

// Goes over the list of blocks rather than along the links, because a conversion shared by several
// channels must be converted exactly once; a second pass would take IEEE bytes for VAX ones.
// Values in records aren't touched: number_of decodes them by their data type.
void convert_vax(MdfFile& f) {
  for (Block* b : f.blocks) {
    if (b->kind == kTR) {
      int n = b->u16(tr::kCount);
      for (int i = 0; i < n * 3; ++i) vax_in_place(b, tr::kEvents + 8 * i);
    } else if (b->kind == kCN) {
      vax_in_place(b, cn::kMin), vax_in_place(b, cn::kMax), vax_in_place(b, cn::kRate);
    } else if (b->kind == kCC) {
      vax_in_place(b, cc::kMin), vax_in_place(b, cc::kMax);
      uint16_t type = b->u16(cc::kType), n = b->u16(cc::kCount);
      if (type == 10 || type == 11 || type == 12) continue;  // texts among the parameters
      int doubles = (type == 1 || type == 2) ? 2 * n : n;
      for (int i = 0; i < doubles; ++i) vax_in_place(b, cc::kParams + 8 * i);
    }
  }
}

}  // namespace

namespace {

void walk(MdfFile& f, bool convert) {
  // The id block carries no kind and size of its own, so it can't go through load: it always lies
  // at offset 0 with 64 bytes, and the header block is expected right behind it.
  f.id = f.new_block(kId, 64);
  f.id->file_off = 0;
  if (!f.src.read(0, f.id->b.data(), 64)) raise(kFileFormat, f.path);
  const uint8_t* p = f.id->b.data();
  if (std::memcmp(p, "MDF", 3) != 0 || p[32] != 0 || p[33] != 0) raise(kFileFormat, f.path);
  // Only 2.x files are read: later versions add data types (big-endian and
  // text channels among them) that would otherwise read as 0 without a word.
  if (p[8] != '2' || p[9] != '.') {
    std::string label(reinterpret_cast<const char*>(p + 8), 8);
    label.erase(label.find_last_not_of(" \0") + 1);
    raise(kFileFormat, f.path + ": version \"" + label + "\" is not supported (2.x is read)");
  }
  if (f.id->u16(24) != 0) raise(kFileFormat, f.path + ": big-endian byte order is not supported");
  f.hd = load(f, 64, kHD, false);
  follow(f, f.hd, hd::kProgram, kPR, true);
  follow(f, f.hd, hd::kComment, kTX, true);
  Block* holder = f.hd;
  int field = hd::kFirstDg;
  // Three nested chains are followed in the same way: the pair of holder and field first names the
  // parent's link to its first child, then each child's link to the next. A field that isn't 0
  // gives a block or raises, so d, c and n are never null here.
  while (holder->u32(field) != 0) {
    Block* d = follow(f, holder, field, kDG, false);
    if (Block* t = follow(f, d, dg::kTrigger, kTR, true)) {
      // The event count comes from the file, and open_group reads three doubles per event by it
      // without another check, so the block must hold 10 + 24 * count bytes.
      if (size_t(tr::kEvents) + size_t(t->u16(tr::kCount)) * tr::kEventSize > t->b.size()) raise(kFileFormat, "TR");
      follow(f, t, tr::kComment, kTX, true);
    }
    Block* cholder = d;
    int cfield = dg::kFirstCg;
    while (cholder->u32(cfield) != 0) {
      Block* c = follow(f, cholder, cfield, kCG, false);
      follow(f, c, cg::kComment, kTX, true);
      Block* nholder = c;
      int nfield = cg::kFirstCn;
      while (nholder->u32(nfield) != 0) {
        Block* n = follow(f, nholder, nfield, kCN, false);
        if (Block* k = follow(f, n, cn::kConversion, kCC, true)) check_cc(k);
        follow(f, n, cn::kExtension, kCE, true);
        follow(f, n, cn::kComment, kTX, true);
        nholder = n, nfield = cn::kNext;
      }
      // A group's number is its position in this list, counted over all data groups: with two
      // channel groups in the first data group and one in the second, the latter is number 3.
      f.groups.push_back({d, c});
      cholder = c, cfield = cg::kNext;
    }
    holder = d, field = dg::kNext;
  }
  // Runs once all blocks are loaded and before a group or channel handle copies triggers or
  // parameters out of them.
  if (convert && f.id->u16(26) != 0) convert_vax(f);
  const Block* h = f.hd;
  f.date = h->text(hd::kDate, 10);
  f.time = h->text(hd::kTime, 8);
  f.comment = tx_text(h->link(hd::kComment));
  f.author = h->text(hd::kAuthor, 32);
  f.organization = h->text(hd::kOrganization, 32);
  f.project = h->text(hd::kProject, 32);
  f.subject = h->text(hd::kSubject, 32);
}

}  // namespace

std::unique_ptr<MdfFile> load_file(const std::string& path, int mode, bool convert) {
  auto f = std::make_unique<MdfFile>();
  f->path = path;
  f->mode = mode;
  f->level = g.level;
  // Only an update opens the file for writing. When the load raises, the unique_ptr closes the
  // file, and as the handle isn't listed yet nothing else has to be undone.
  if (!f->src.open_read(path, mode == MDF_UPDATE)) raise(kCannotOpenFile, path);
  walk(*f, convert);
  f->end = f->src.size();
  return f;
}

namespace {

MdfFile* check_file(MdfFile* f) {
  if (!f || std::find(g.files.begin(), g.files.end(), f) == g.files.end()) raise(kBadFileHandle);
  return f;
}
MdfGroup* check_group(MdfGroup* gr) {
  if (!gr || !g.groups.count(gr)) raise(kBadGroupHandle);
  return gr;
}
// Values are read channel by channel in tight loops: a small table of
// channels already found open spares the set lookup.
const void* g_channel_seen[4096];
// The multiplication spreads the address, and the shift by 52 keeps the upper 12 bits of 64, so a
// slot runs from 0 to 4095. The shift and the size of the table have to change together.
size_t seen_slot(const void* c) { return size_t((uint64_t(reinterpret_cast<uintptr_t>(c)) * 0x9E3779B97F4A7C15u) >> 52); }

MdfChannel* check_channel(MdfChannel* c) {
  // A hit spares the set lookup. Two channels with the same slot merely push each other out and
  // fall back to the set, so a collision costs time but can't accept a wrong handle.
  if (c && g_channel_seen[seen_slot(c)] == c) return c;
  if (!c || !g.channels.count(c)) raise(kBadChannelHandle);
  g_channel_seen[seen_slot(c)] = c;
  return c;
}

void forget_channel(const MdfChannel* c) {
  // Must run before a channel is deleted: with its address left in the table, check_channel would
  // go on accepting the freed handle.
  if (g_channel_seen[seen_slot(c)] == c) g_channel_seen[seen_slot(c)] = nullptr;
  g.channels.erase(c);
}

// ---- records

bool sorted(const MdfGroup& gr) { return gr.dg->u16(dg::kCgCount) <= 1 && gr.dg->link(dg::kFirstCg) == gr.cg; }

// Finds the next record of the group from the current position; with `read`
// its bytes go into the buffer.
void next_record(MdfGroup& gr, bool read) {
  // Starts at gr.pos, which must be the start of some record of the data group. With ids, records
  // of other groups are skipped by the size of the group their id names. Without ids the record at
  // the position is taken as the group's own. An id that no channel group has is an error, because
  // the length to skip is then unknown.
  MdfFile& f = *gr.file;
  for (;;) {
    const Block* c = gr.cg;
    uint8_t id = uint8_t(gr.cg->u16(cg::kRecordId));
    if (gr.nids) {
      if (!f.src.read(gr.pos, &id, 1)) raise(kFileFormat, "record at " + std::to_string(gr.pos));
      if (id != uint8_t(gr.cg->u16(cg::kRecordId))) {
        c = nullptr;
        for (Block* k = gr.dg->link(dg::kFirstCg); k; k = k->link(cg::kNext))
          if (uint8_t(k->u16(cg::kRecordId)) == id) {
            c = k;
            break;
          }
        if (!c) raise(kFileFormat, "record id " + std::to_string(id));
      }
    }
    // The length behind the leading id: the data, plus one byte when ids stand on both sides. A
    // record of 10 bytes with two ids gives 11, and the skip below adds the leading id for 12.
    // With ids the skip is at least 1, so the search moves on until it finds a record or runs off
    // the file.
    size_t len = c->u16(cg::kRecordSize) + (gr.nids == 2 ? 1 : 0);
    if (c == gr.cg) {
      gr.rec_id = id;
      if (read && !f.src.read(gr.pos + (gr.nids ? 1 : 0), gr.rec.data(), len))
        raise(kFileFormat, "record at " + std::to_string(gr.pos));
      // A search without reading moves the position but leaves old bytes in the buffer; the flag
      // tells seek that they aren't the current record.
      gr.loaded = read;
      return;
    }
    gr.pos += len + (gr.nids ? 1 : 0);
  }
}

// The index of an unsorted data group, built on first use: one pass over its
// records reading only the id bytes. Left empty when the records do not
// match their counts or the index would be unreasonably large.
const MdfFile::RecordIndex& record_index(MdfGroup& gr) {
  MdfFile& f = *gr.file;
  auto found = f.record_index.find(gr.dg);
  if (found != f.record_index.end()) return found->second;
  // The entry is made before the scan, so a scan that is given up leaves it with ok false, and the
  // next seek finds it and doesn't scan again.
  MdfFile::RecordIndex& idx = f.record_index[gr.dg];
  if (gr.nids == 0) return idx;
  uint64_t total = 0;
  std::map<uint8_t, const Block*> by_id;
  for (Block* c = gr.dg->link(dg::kFirstCg); c; c = c->link(cg::kNext)) {
    total += c->u32(cg::kRecords);
    by_id.emplace(uint8_t(c->u16(cg::kRecordId)), c);
  }
  // Checked before memory is reserved for the counts that the file claims. Each record has at
  // least its id byte, so more records than the file has bytes can't be right.
  if (total > (uint64_t(1) << 26) || total > f.src.size()) return idx;
  for (auto& [id, c] : by_id) idx.positions[c].reserve(c->u32(cg::kRecords));
  uint64_t pos = gr.dg->u32(dg::kData);
  for (uint64_t r = 0; r < total; ++r) {
    uint8_t id;
    // A partly filled index would place some records and miss others, so its positions are dropped
    // as a whole, here and for an unknown id below.
    if (!f.src.read(pos, &id, 1)) return idx.positions.clear(), idx;
    auto it = by_id.find(id);
    if (it == by_id.end()) return idx.positions.clear(), idx;
    idx.positions[it->second].push_back(pos);
    pos += uint64_t(it->second->u16(cg::kRecordSize)) + gr.nids;
  }
  idx.ok = true;
  return idx;
}

// A record outside the group is an answer, not a failure: the status is returned without a log
// entry and the position stays. Otherwise the cheapest way is taken: the start of the data for
// record 0, plain arithmetic in a sorted group, the index of an unsorted one, and a walk from
// record to record if there is no index.
int16_t seek(MdfGroup& gr, int64_t n, int mode) {
  if (mode != MDF_SEEK_SET && mode != MDF_SEEK_REL) raise(kBadSeekMode, std::to_string(mode));
  int64_t target = mode == MDF_SEEK_SET ? n : gr.index + n;
  uint32_t count = gr.cg->u32(cg::kRecords);
  if (target < 0 || target >= int64_t(count)) return kRecordOutOfRange;
  // The channels' counters start again with each record, so that the next MDF_ReadValue takes its
  // value from this record instead of moving on. This also forgets unsaved writes, so a caller
  // that has to keep them writes the record first, as MDF_ReadValue and read_block do.
  for (MdfChannel* c : gr.open_channels) c->reads = c->writes = 0;
  uint64_t data = gr.dg->u32(dg::kData);
  uint64_t span = uint64_t(gr.cg->u16(cg::kRecordSize)) + gr.nids;
  if (target == 0) {
    gr.pos = data, gr.index = 0;
    next_record(gr, true);
    return 0;
  }
  if (sorted(gr)) {
    if (target == gr.index && gr.loaded) return 0;
    gr.index = target;
    // With data at 1000, records of 10 bytes and one id byte, record 3 starts at 1000 + 3 * 11 =
    // 1033. This holds only because no other group's records lie in between.
    gr.pos = data + uint64_t(target) * span;
    next_record(gr, true);
    return 0;
  }
  const MdfFile::RecordIndex& idx = record_index(gr);
  if (idx.ok) {
    auto it = idx.positions.find(gr.cg);
    if (it != idx.positions.end() && uint64_t(target) < it->second.size()) {
      gr.index = target;
      gr.pos = it->second[size_t(target)];
      next_record(gr, true);
      return 0;
    }
  }
  // The walk can only go forward, so a target before the current record, or a position whose bytes
  // were never loaded, starts again from the first record.
  if (target < gr.index || !gr.loaded) {
    gr.pos = data, gr.index = 0;
    next_record(gr, false);
  }
  while (gr.index < target) {
    // The span leads past the group's own current record; next_record then skips the foreign ones.
    // Only the last step reads the data, the earlier ones need no more than the ids.
    gr.index += 1;
    gr.pos += span;
    next_record(gr, gr.index == target);
  }
  if (!gr.loaded) next_record(gr, true);
  return 0;
}

// The record buffer back to the file at the current record.
void write_record(MdfGroup& gr) {
  // Rebuilds the record with its id in front and, with two ids, again behind it, since the group's
  // buffer holds the data alone. The write counters are cleared only after the bytes went out,
  // which marks the record as saved for every open channel.
  MdfFile& f = *gr.file;
  std::vector<uint8_t> out;
  size_t size = gr.cg->u16(cg::kRecordSize);
  uint8_t id = uint8_t(gr.cg->u16(cg::kRecordId));
  if (gr.nids) out.push_back(id);
  out.insert(out.end(), gr.rec.begin(), gr.rec.begin() + long(size));
  if (gr.nids == 2) out.push_back(id);
  if (f.atomic) write_at(x_atomic_fd(f.atomic), f.atomic, gr.pos, out.data(), out.size());
  else if (!f.src.write(gr.pos, out.data(), out.size())) raise(kWriteFailed, f.path);
  f.end = std::max<uint64_t>(f.end, gr.pos + out.size());
  for (MdfChannel* c : gr.open_channels) c->writes = 0;
}

void append_record(MdfGroup& gr) {
  // The new record goes to the end of the file, and the group's count is raised in the block in
  // memory. The count has to include the record before flush_and_advance takes it as the next
  // index.
  uint32_t count = gr.cg->u32(cg::kRecords);
  gr.pos = gr.file->end;
  gr.index = count;
  gr.cg->put32(cg::kRecords, count + 1);
  write_record(gr);
}

bool any_written(const MdfGroup& gr) {
  for (const MdfChannel* c : gr.open_channels)
    if (c->writes) return true;
  return false;
}

// A record with written channels goes out before the group moves on: a new
// group appends it (and starts the next record), others rewrite it.
int16_t flush_and_advance(MdfGroup& gr) {
  // In a new group the buffer isn't cleared after the append, so a channel that gets no value for
  // the next record repeats its last one. In an existing group the step after the last record
  // returns kRecordOutOfRange, by which time the record is already written.
  if (gr.mode == MDF_CREATE) {
    append_record(gr);
    gr.index = gr.cg->u32(cg::kRecords);
    return 0;
  }
  if (any_written(gr)) write_record(gr);
  return seek(gr, 1, MDF_SEEK_REL);
}

// ---- values

uint64_t raw_bits(const MdfChannel& c, const std::vector<uint8_t>& rec, size_t rec_size) {
  // An 80-bit value is taken by its first 64 bits. A channel of no bits gives 0 before the range
  // check, so it needs no record bytes.
  unsigned bits = c.bits == 80 ? 64 : c.bits;
  if (bits == 0) return 0;
  if (bits > 64) raise(kBadChannelBits, std::to_string(c.bits));
  size_t first = c.first_bit / 8u, shift = c.first_bit % 8u;
  // The bytes that the bits touch: first bit 13 with 10 bits gives first 1, shift 5 and (5 + 10 +
  // 7) / 8 = 2 bytes. The check uses the record's size and not the buffer's, which has a spare
  // byte at its end.
  size_t bytes = (shift + bits + 7) / 8;
  if (first + bytes > rec_size) raise(kFileFormat, "channel " + utf8_of(c.name) + " past its record");
  if (shift == 0) {
    const uint8_t* p = &rec[first];
    switch (bits) {
      case 8: return p[0];
      case 16: return x_le16(p);
      case 32: return x_le32(p);
      case 64: return x_le64(p);
      default: break;
    }
  }
  // 64 bits at shift 7 reach over 9 bytes, more than a 64-bit integer holds, hence the 128-bit
  // one.
  unsigned __int128 v = 0;
  for (size_t k = 0; k < bytes; ++k) v |= (unsigned __int128)rec[first + k] << (8 * k);
  v >>= shift;
  // The mask is skipped for 64 bits because a shift by the full width of the type is undefined.
  return bits == 64 ? uint64_t(v) : uint64_t(v) & ((uint64_t(1) << bits) - 1);
}

double number_of(const MdfChannel& c, uint64_t raw) {
  unsigned bits = c.bits == 80 ? 64 : c.bits;
  switch (c.data_type) {
    case 0: return double(raw);
    case 1:
      if (bits == 0) return 0;
      // Extends the sign of narrow values: 4 bits with raw 13 (1101) have the top bit set, and
      // filling the bits above gives -3. From 64 bits on the cast alone is right.
      if (bits < 64 && (raw >> (bits - 1)) & 1) return double(int64_t(raw | ~((uint64_t(1) << bits) - 1)));
      return double(int64_t(raw));
    case 2:
    case 3: {
      // Types 2 and 3 are told apart by their width, not their number: 64 bits are a double,
      // anything narrower is read as a 32-bit float.
      if (bits >= 64) {
        double d;
        std::memcpy(&d, &raw, 8);
        return d;
      }
      uint32_t u = uint32_t(raw);
      float fl;
      std::memcpy(&fl, &u, 4);
      return fl;
    }
    case 4: return vax_f(uint16_t(raw), uint16_t(raw >> 16));
    case 5: return vax_g(uint16_t(raw), uint16_t(raw >> 16), uint16_t(raw >> 32), uint16_t(raw >> 48));
    default: return 0.0;
  }
}

// The parameters are pairs of raw and physical value, and the search relies on ascending raw
// values. Outside the table the end values hold. For the pairs (0, 0), (10, 100), (20, 400) and x
// = 14 the search ends between 10 and 20: type 1 interpolates 100 + 4 * 300 / 10 = 220, type 2
// takes the nearer entry, 100, and in a tie the lower one.
double table(const MdfChannel& c, double x) {
  int n = c.conv_count;
  if (n <= 0) return std::nan("");
  auto r = [&](int i) { return c.params[size_t(2 * i)]; };
  auto p = [&](int i) { return c.params[size_t(2 * i + 1)]; };
  if (x <= r(0)) return p(0);
  if (x >= r(n - 1)) return p(n - 1);
  int lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (x < r(mid)) hi = mid;
    else if (x == r(mid)) return p(mid);
    else lo = mid;
  }
  if (c.conv == 1) return p(lo) + (x - r(lo)) * (p(hi) - p(lo)) / (r(hi) - r(lo));
  return r(hi) - x < x - r(lo) ? p(hi) : p(lo);
}

double physical(const MdfChannel& c, double x) {
  if (!c.cc) return x;
  // fill_channel pads the parameters with zeros to at least 7, so these indexes exist however few
  // the file gives.
  const double* P = c.params.data() - 1;  // P[1] to P[7] as the format numbers them
  switch (c.conv) {
    case 0: return P[1] + P[2] * x;
    case 1:
    case 2: return table(c, x);
    case 6: {
      double t = x - P[5] - P[6];
      return (P[2] - P[4] * t) / (P[3] * t - P[1]);
    }
    case 7:
      // Which formula applies depends on which of P1 and P4 is zero; when both or neither are,
      // there is no inverse and the result is NaN. Type 8 below has the same two forms with exp in
      // place of log.
      if (P[4] == 0 && P[1] != 0) return std::log(((x - P[7]) * P[6] - P[3]) / P[1]) / P[2];
      if (P[1] == 0 && P[4] != 0) return std::log((P[3] / (x - P[7]) - P[6]) / P[4]) / P[5];
      return std::nan("");
    case 8:
      if (P[4] == 0 && P[1] != 0) return std::exp(((x - P[7]) * P[6] - P[3]) / P[1]) / P[2];
      if (P[1] == 0 && P[4] != 0) return std::exp((P[3] / (x - P[7]) - P[6]) / P[4]) / P[5];
      return std::nan("");
    // A quotient of two quadratics: with P2 = P6 = 1 and the others 0 it gives x back. A zero
    // denominator gives an infinity or NaN under IEEE rules and raises nothing.
    case 9: return (P[1] * x * x + P[2] * x + P[3]) / (P[4] * x * x + P[5] * x + P[6]);
    case 11:
    case 65535: return x;
    default: return std::nan("");
  }
}

// Copies the fields of the CN and CC blocks into the handle, so reading values doesn't parse
// blocks again. MDF_SetConversion calls it once more after it has linked a new conversion.
void fill_channel(MdfChannel& c) {
  const Block* n = c.cn;
  c.type = n->u16(cn::kType);
  c.first_bit = n->u16(cn::kFirstBit);
  c.bits = n->u16(cn::kBits);
  c.data_type = n->u16(cn::kDataType);
  c.name = n->text(cn::kName, 32);
  c.description = n->text(cn::kDescription, 128);
  c.comment = tx_text(n->link(cn::kComment));
  c.cc = n->link(cn::kConversion);
  c.params.assign(7, 0.0);
  if (!c.cc) return;
  c.conv = c.cc->u16(cc::kType);
  c.conv_count = c.cc->u16(cc::kCount);
  c.unit = c.cc->text(cc::kUnit, 20);
  bool is_table = c.conv == 1 || c.conv == 2;
  size_t want = is_table ? 2u * c.conv_count : c.conv_count;
  // Counts come from the file, so the number of doubles is cut to what the block holds: 94 bytes
  // leave room for (94 - 46) / 8 = 6, or three pairs.
  size_t avail = (c.cc->b.size() - cc::kParams) / 8;
  // These types have texts among their parameters, which would be meaningless as doubles, so none
  // are read.
  if (c.conv == 10 || c.conv == 11 || c.conv == 12) want = 0;
  want = std::min(want, avail);
  c.params.assign(std::max<size_t>(7, want), 0.0);
  for (size_t i = 0; i < want; ++i) c.params[i] = c.cc->f64(int(cc::kParams + 8 * i));
  // The count follows the pairs really read; table indexes the parameters by it and would run past
  // them with the stored one.
  if (is_table) c.conv_count = uint16_t(want / 2);
}

// ---- blocks of records

// How one channel's values come out of a record, fixed once per block: the
// common layouts (whole bytes, integers and IEEE numbers, a linear or no
// conversion) in tight loops, any other through the per-value routines,
// which give the same numbers.
struct Column {
  const MdfChannel* c;
  size_t byte;      // first byte within the record
  int layout;       // kGeneral or one of the whole-byte forms
  int scale;        // kAsIs, kLinear or kOther
  double a, b;      // the linear conversion: a + b * x
};

enum { kGeneral, kU8, kI8, kU16, kI16, kU32, kI32, kU64, kI64, kF32, kF64 };
enum { kAsIs, kLinear, kOther };

Column column_of(const MdfChannel& c) {
  // The defaults lead to the per-value routines, which can decode any channel; a column leaves
  // them only where a quicker form gives the same number. A 12-bit channel, or one that starts
  // inside a byte, stays general. Nothing is checked against the record's size here: read_block
  // does that with raw_bits before the first decode.
  Column col{&c, c.first_bit / 8u, kGeneral, kOther, 0.0, 0.0};
  unsigned bits = c.bits == 80 ? 64 : c.bits;
  if (c.first_bit % 8u == 0) {
    switch (c.data_type) {
      case 0:
        col.layout = bits == 8 ? kU8 : bits == 16 ? kU16 : bits == 32 ? kU32 : bits == 64 ? kU64 : kGeneral;
        break;
      case 1:
        col.layout = bits == 8 ? kI8 : bits == 16 ? kI16 : bits == 32 ? kI32 : bits == 64 ? kI64 : kGeneral;
        break;
      case 2:
      case 3: col.layout = bits == 32 ? kF32 : bits == 64 ? kF64 : kGeneral; break;
      default: break;
    }
  }
  // These cases repeat those of physical for no conversion and for types 0, 11 and 65535. Whoever
  // changes one of them there has to change it here, or reading by blocks and by single values
  // would differ.
  if (!c.cc || c.conv == 11 || c.conv == 65535) col.scale = kAsIs;
  else if (c.conv == 0) col.scale = kLinear, col.a = c.params[0], col.b = c.params[1];
  return col;
}

// Values go out as doubles, or as floats with the doubles beyond float's
// range as infinities of their sign.
inline void store(double* o, double v) { *o = v; }
// Casting a double beyond float's range is undefined in C++, hence the two comparisons. NaN fails
// both and stays NaN in the cast.
inline void store(float* o, double v) {
  *o = v > 3.4028234663852886e38 ? HUGE_VALF : v < -3.4028234663852886e38 ? -HUGE_VALF : float(v);
}

// The kind of conversion is chosen once, outside the loops. The linear form keeps the order a + b
// * x that physical uses, so both ways round alike.
template <class T, class Load>
void decode(const Column& col, const uint8_t* rec, size_t stride, size_t n, T* out, Load load) {
  const uint8_t* p = rec + col.byte;
  if (col.scale == kAsIs) {
    for (size_t r = 0; r < n; ++r) store(out + r, load(p + r * stride));
  } else if (col.scale == kLinear) {
    const double a = col.a, b = col.b;
    for (size_t r = 0; r < n; ++r) store(out + r, a + b * load(p + r * stride));
  } else {
    for (size_t r = 0; r < n; ++r) store(out + r, physical(*col.c, load(p + r * stride)));
  }
}

// Channel values of `n` records that lie `stride` bytes apart from `rec`
// (each `size` bytes of record data); `one` is room for a record.
template <class T>
void decode_column(const Column& col, const uint8_t* rec, size_t stride, size_t size, size_t n, T* out,
                   std::vector<uint8_t>& one) {
  // Each whole-byte layout has a loader that assembles its number from little-endian bytes. The
  // signed ones cast to the signed type of their width before widening, so the 16-bit value 0xFFFF
  // gives -1 and not 65535.
  switch (col.layout) {
    case kU8: return decode(col, rec, stride, n, out, [](const uint8_t* p) { return double(p[0]); });
    case kI8: return decode(col, rec, stride, n, out, [](const uint8_t* p) { return double(int8_t(p[0])); });
    case kU16: return decode(col, rec, stride, n, out, [](const uint8_t* p) { return double(x_le16(p)); });
    case kI16: return decode(col, rec, stride, n, out, [](const uint8_t* p) { return double(int16_t(x_le16(p))); });
    case kU32: return decode(col, rec, stride, n, out, [](const uint8_t* p) { return double(x_le32(p)); });
    case kI32: return decode(col, rec, stride, n, out, [](const uint8_t* p) { return double(int32_t(x_le32(p))); });
    case kU64: return decode(col, rec, stride, n, out, [](const uint8_t* p) { return double(x_le64(p)); });
    case kI64: return decode(col, rec, stride, n, out, [](const uint8_t* p) { return double(int64_t(x_le64(p))); });
    case kF32:
      return decode(col, rec, stride, n, out, [](const uint8_t* p) {
        uint32_t u = x_le32(p);
        float f;
        std::memcpy(&f, &u, 4);
        return double(f);
      });
    case kF64:
      return decode(col, rec, stride, n, out, [](const uint8_t* p) {
        uint64_t u = x_le64(p);
        double d;
        std::memcpy(&d, &u, 8);
        return d;
      });
    default: break;
  }
  // Any other layout: the record as the per-value path sees it.
  const MdfChannel& c = *col.c;
  // The extra byte gives the buffer storage even for records of no bytes; raw_bits still gets the
  // true size as its limit.
  one.resize(size + 1);
  for (size_t r = 0; r < n; ++r) {
    // A channel of no bytes lies in records of no bytes, which may have no
    // buffer at all.
    if (size) std::memcpy(one.data(), rec + r * stride, size);
    store(out + r, physical(c, number_of(c, raw_bits(c, one, size))));
  }
}

// Records first .. first + n - 1 of the group into `buf`, each its `size`
// bytes of data; returns how far apart they lie. A sorted group's records
// are one read; others (or a read that fails) go record by record, so that
// a missing record fails as the per-value path fails.
size_t load_records(MdfGroup& gr, int64_t first, size_t n, size_t size, std::vector<uint8_t>& buf) {
  if (sorted(gr)) {
    size_t span = size + gr.nids;
    // Starts behind the first record's leading id, so that data begins at buf[0] and record r at r
    // * span. With 10 data bytes and two ids the span is 12.
    uint64_t at = uint64_t(gr.dg->u32(dg::kData)) + uint64_t(first) * span + (gr.nids ? 1 : 0);
    if (buf.size() < n * span) buf.resize(n * span);
    // The range starts after one id, and the last record's trailing id is left out as well;
    // reading n * span bytes from here would reach past the group's last record and fail when that
    // ends the file.
    if (gr.file->src.read(at, buf.data(), n * span - gr.nids)) return span;
  }
  // In this form the records lie packed without ids, so the distance returned is the plain size.
  // The spare byte keeps the buffer from being empty when records have no bytes.
  if (buf.size() < n * size + 1) buf.resize(n * size + 1);
  for (size_t r = 0; r < n; ++r) {
    if (seek(gr, first + int64_t(r), MDF_SEEK_SET) != 0)
      raise(kFileFormat, "record " + std::to_string(first + int64_t(r)));
    std::memcpy(&buf[r * size], gr.rec.data(), size);
  }
  return size;
}

// ---- closing

void close_channel(MdfChannel* c, bool flush);
void close_group(MdfGroup* gr, bool flush);

// An atomic file still present here was never committed, as close_file takes it out of the handle
// before the commit, so it is aborted. Deleting the handle also frees its blocks with the arena.
void remove_file(MdfFile* f) {
  g.files.erase(std::remove(g.files.begin(), g.files.end(), f), g.files.end());
  if (f->atomic) x_atomic_abort(f->atomic);
  delete f;
}

}  // namespace

// Lays out a new group's description at the end of the file (defined in
// mdf_write.cpp).
void write_group_layout(MdfGroup& gr);
void write_file_layout(MdfFile& f);

namespace {

void close_channel(MdfChannel* c, bool flush) {
  MdfGroup& gr = *c->group;
  // Saves the record if this channel wrote into it; in a new group this is how the last record
  // gets appended. write_record clears the counters of all channels, so the next channel to close
  // doesn't append it again. If it raises, the channel is still listed, which close_group relies
  // on.
  if (flush && c->writes) flush_and_advance(gr);
  gr.open_channels.erase(std::remove(gr.open_channels.begin(), gr.open_channels.end(), c),
                         gr.open_channels.end());
  forget_channel(c);
  delete c;
}

void close_group(MdfGroup* gr, bool flush) {
  std::exception_ptr failure;
  while (!gr->open_channels.empty()) {
    try {
      // Once a sticky failure is set, nothing more is flushed and the channels are only released.
      close_channel(gr->open_channels.back(), flush && g.sticky == 0);
    } catch (...) {
      // The first failure is thrown once every channel is closed.
      if (!failure) failure = std::current_exception();
      // The flush raised before the channel left the list, so it is removed by hand; without this
      // the loop would meet the same channel for ever.
      MdfChannel* c = gr->open_channels.back();
      gr->open_channels.pop_back();
      forget_channel(c);
      delete c;
    }
  }
  // The description is written only if every record went out. After a failure the group is just
  // released, and the failure is thrown again when nothing of the group is left.
  if (!failure && flush && g.sticky == 0 && gr->mode == MDF_CREATE) {
    try {
      write_group_layout(*gr);
    } catch (...) {
      // Thrown once the group is gone.
      failure = std::current_exception();
    }
  }
  MdfFile& f = *gr->file;
  f.open_groups.erase(std::remove(f.open_groups.begin(), f.open_groups.end(), gr), f.open_groups.end());
  g.groups.erase(gr);
  delete gr;
  if (failure) std::rethrow_exception(failure);
}

void close_file(MdfFile* f) {
  std::exception_ptr failure;
  while (!f->open_groups.empty()) {
    try {
      // close_group takes the group out of the list even when it throws, so the loop ends.
      close_group(f->open_groups.back(), true);
    } catch (...) {
      // The first failure is thrown once every group is closed.
      if (!failure) failure = std::current_exception();
    }
  }
  if (!failure && g.sticky == 0 && f->mode == MDF_CREATE) {
    try {
      write_file_layout(*f);
      x_error* err = nullptr;
      x_atomic_file* a = f->atomic;
      // From here the commit owns the atomic file. The handle's pointer is cleared first, or
      // remove_file would abort a file that is already handed over.
      f->atomic = nullptr;
      if (!x_atomic_commit(a, &err)) {
        std::string why = err ? x_error_get_message(err) : f->path;
        x_error_free(err);
        raise(kWriteFailed, why);
      }
    } catch (...) {
      // Thrown once the file is gone.
      failure = std::current_exception();
    }
  }
  remove_file(f);
  if (failure) std::rethrow_exception(failure);
}

void exit_all() {
  while (!g.files.empty()) {
    try {
      // The file leaves the list even when closing it throws, so each round makes the list
      // shorter.
      close_file(g.files.back());
    } catch (...) {
      // Ending goes on with the next file; the failure is in the event log
      // (raise wrote it, frame_catch writes any other fault).
      frame_catch();
    }
  }
  g.groups.clear();
  g.channels.clear();
  // The table lies outside State, so the new State that MDF_Init assigns wouldn't empty it, and
  // old addresses would pass for open channels.
  std::fill(std::begin(g_channel_seen), std::end(g_channel_seen), nullptr);
}

MdfFile* create_file(const std::string& path) {
  auto f = std::make_unique<MdfFile>();
  f->path = path;
  f->mode = MDF_CREATE;
  f->level = g.level;
  x_error* err = nullptr;
  f->atomic = x_atomic_open(path.c_str(), &err);
  if (!f->atomic) {
    x_error_free(err);
    raise(kCannotOpenFile, path);
  }
  // The descriptor stays the atomic file's; the source only uses it.
  f->src.adopt_fd(x_atomic_fd(f->atomic));
  f->id = f->new_block(kId, 64);
  uint8_t* p = f->id->b.data();
  std::memcpy(p, "MDF     ", 8);
  std::memcpy(p + 8, "2.00    ", 8);
  std::memcpy(p + 16, g.program.data(), 8);
  x_put_le16(p + 28, 200);
  f->hd = f->new_block(kHD, hd::kSize);
  time_t now = ::time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  char buf[16];
  // The remainders keep each part at its width, so the text has exactly the 10 characters of the
  // date field, which is copied without a terminating zero.
  std::snprintf(buf, sizeof buf, "%02d:%02d:%04d", lt.tm_mday % 100, (lt.tm_mon + 1) % 100, (lt.tm_year + 1900) % 10000);
  std::memcpy(&f->hd->b[hd::kDate], buf, 10);
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", lt.tm_hour % 100, lt.tm_min % 100, lt.tm_sec % 100);
  std::memcpy(&f->hd->b[hd::kTime], buf, 8);
  std::memcpy(&f->hd->b[hd::kAuthor], "MDF-Library", 11);
  f->id->new_off = 0;
  f->hd->new_off = 64;
  // Both blocks are written at once so that the first 64 + 164 = 228 bytes are taken and records
  // can follow from there.
  write_at(f->src.fd(), f->atomic, 0, f->id->b.data(), 64);
  write_at(f->src.fd(), f->atomic, 64, f->hd->b.data(), hd::kSize);
  f->end = 64 + hd::kSize;
  f->date = f->hd->text(hd::kDate, 10);
  f->time = f->hd->text(hd::kTime, 8);
  f->author = "MDF-Library";
  MdfFile* r = f.release();
  g.files.push_back(r);
  return r;
}

MdfGroup* open_group(MdfFile& f, int number, int mode) {
  // Reading is allowed in any file; the other two modes only in a file opened in that same mode.
  if (mode < 0 || mode > 2 || (mode != 0 && mode != f.mode)) raise(kBadOpenMode, std::to_string(mode));
  auto gr = std::make_unique<MdfGroup>();
  gr->file = &f;
  gr->mode = mode;
  if (mode == MDF_CREATE) {
    // Records go to the end of the file as they are appended, and a group's data must lie in one
    // run. Two new groups filled in turn would mix their records.
    for (MdfGroup* o : f.open_groups)
      if (o->mode == MDF_CREATE) raise(kSecondCreate);
    Block* c = f.new_block(kCG, cg::kSize);
    c->put16(cg::kRecordId, 1);
    Block* d = f.new_block(kDG, dg::kSize);
    d->links.set(dg::kFirstCg, c);
    // A new group goes to the front of the chain and of the list. It is number 1, and the groups
    // made before it move up by one: after three groups the first one made is number 3.
    if (Block* first = f.hd->links.get(hd::kFirstDg)) d->links.set(dg::kNext, first);
    // The data is declared to start at the present end of the file, so nothing else may be
    // appended before the group's first record.
    d->put32(dg::kData, uint32_t(f.end));
    d->put16(dg::kCgCount, 1);
    d->put16(dg::kRecordIds, 1);
    f.hd->put16(hd::kDgCount, uint16_t(f.hd->u16(hd::kDgCount) + 1));
    f.hd->links.set(hd::kFirstDg, d);
    f.groups.insert(f.groups.begin(), {d, c});
    gr->dg = d, gr->cg = c, gr->number = 1, gr->nids = 1;
    gr->pos = f.end;
    gr->rec_id = 1;
    gr->rec.assign(1, 0);
    MdfGroup* r = gr.release();
    f.open_groups.push_back(r);
    g.groups.insert(r);
    return r;
  }
  if (number < 1 || size_t(number) > f.groups.size()) raise(kGroupNotFound, std::to_string(number));
  gr->number = number;
  gr->dg = f.groups[size_t(number - 1)].dg;
  gr->cg = f.groups[size_t(number - 1)].cg;
  gr->channels = gr->cg->u16(cg::kChannels);
  gr->nids = gr->dg->u16(dg::kRecordIds);
  if (gr->nids > 2) raise(kFileFormat, "record ids " + std::to_string(gr->nids));
  size_t chain = 0;
  for (Block* n = gr->cg->link(cg::kFirstCn); n; n = n->link(cn::kNext)) {
    ++chain;
    // If several channels are marked as time channels, the last one in the chain is kept.
    if (n->u16(cn::kType) == 1) gr->time_cn = n;
  }
  // A count the chain does not hold would convert a part of the group
  // without a word: the group is damaged.
  if (size_t(gr->channels) > chain)
    raise(kFileFormat, "channels of group " + std::to_string(number) + ": " + std::to_string(gr->channels) +
                     " claimed, " + std::to_string(chain) + " found");
  if (gr->time_cn) gr->time_cc = gr->time_cn->link(cn::kConversion);
  // The count has 32 bits and the size 16, so their product fits well into 64 bits and the check
  // below can't overflow.
  size_t size = gr->cg->u16(cg::kRecordSize);
  uint64_t count = gr->cg->u32(cg::kRecords);
  uint64_t data = gr->dg->u32(dg::kData);
  // Records without ids cost no byte of their own: their count must fit the
  // file, or a damaged count would be read as a long run of empty records.
  if (gr->nids == 0 && (data > f.src.size() || count * size > f.src.size() - data))
    raise(kFileFormat, "records of group " + std::to_string(number));
  if (gr->nids == 0 && size == 0 && count > f.src.size())
    raise(kFileFormat, "records of group " + std::to_string(number));
  gr->rec.assign(size + 1, 0);
  if (Block* t = gr->dg->link(dg::kTrigger)) {
    gr->has_trigger = true;
    int n = t->u16(tr::kCount);
    for (int i = 0; i < 3 * n; ++i) gr->trigger.push_back(t->f64(tr::kEvents + 8 * i));
    if (Block* tc = t->link(tr::kComment)) gr->has_trigger_comment = true, gr->trigger_comment = tx_text(tc);
  }
  gr->comment = tx_text(gr->cg->link(cg::kComment));
  gr->pos = data;
  MdfGroup* r = gr.release();
  f.open_groups.push_back(r);
  g.groups.insert(r);
  try {
    // The group stands on its first record when it is handed out, so the first MDF_ReadValue needs
    // no seek. For a group without records the status is ignored and the buffer keeps its zeros,
    // the empty record from which the converter takes one value per channel.
    seek(*r, 0, MDF_SEEK_SET);
  } catch (...) {
    // The seek may raise with the handle already listed; it is taken out again because the caller
    // never gets it.
    f.open_groups.pop_back();
    g.groups.erase(r);
    delete r;
    throw;
  }
  return r;
}

}  // namespace
}  // namespace mdf

using namespace mdf;

// Block and bytes both come from the file's arena and live until the file is closed; there is no
// way to free a single one. With fill false and a size, the bytes are uninitialised and the caller
// must set them all, as load does.
Block* MdfFile::new_block(uint16_t kind, size_t size, bool fill) {
  Block* blk = new (arena.allocate(sizeof(Block), alignof(Block))) Block;
  blk->kind = kind;
  blk->level = current_level();
  if (size) blk->b = Bytes{static_cast<uint8_t*>(arena.allocate(size, 8)), size};
  if (!fill) return blocks.push_back(blk), blk;
  if (size) std::memset(blk->b.p, 0, size);
  if (kind != kId) {
    blk->put16(0, kind);
    // The size field has 16 bits, so a block can't exceed 65535 bytes; MDF_SetConversion checks
    // this before it asks for one.
    blk->put16(2, uint16_t(size));
  }
  blocks.push_back(blk);
  return blk;
}

// ---- public operations

int16_t MDF_Init(const char* program_id) {
  // Files still open are closed under the old state, which also completes files being created.
  // Only then is the state replaced, and with it the sticky status cleared.
  exit_all();
  g = State{};
  std::string id = program_id ? program_id : "MDFLIB";
  // A short name is padded with blanks and a long one cut: null becomes "MDFLIB" and two blanks.
  id.resize(8, ' ');
  g.program = id;
  g.level = 1;
  return 0;
}

int16_t MDF_Exit(void) {
  exit_all();
  g.level = 0;
  return 0;
}

// Starts a level whose files MDF_PopLevel closes together. From level 0 the library is initialised
// to level 1 first, so the first push leaves level 2, and two pops are needed to get back to 0.
int16_t MDF_PushLevel(void) {
  if (g.level == 0) MDF_Init(nullptr);
  ++g.level;
  return 0;
}

int16_t MDF_PopLevel(void) {
  if (g.level <= 1) return MDF_Exit();
  // Runs from the end because closing removes the entry and moves the later ones down; those have
  // been looked at already.
  for (size_t k = g.files.size(); k-- > 0;) {
    if (k >= g.files.size() || g.files[k]->level < g.level) continue;
    try {
      close_file(g.files[k]);
    } catch (...) {
      // The level ends with its other files; the failure is in the event log
      // (raise wrote it, frame_catch writes any other fault).
      frame_catch();
    }
  }
  --g.level;
  return 0;
}

int16_t MDF_OpenFile(MdfFile** out, const char* path, int mode) {
  return guarded(true, [&]() -> int16_t {
    if (g.level == 0) raise(kNotInitialized);
    if (!out) raise(kBadFileHandle);
    *out = nullptr;
    if (mode < 0 || mode > 2) raise(kBadOpenMode, std::to_string(mode));
    if (!path || !*path) raise(kCannotOpenFile, "");
    if (mode == MDF_CREATE) {
      *out = create_file(path);
      return 0;
    }
    // The handle is listed before the unique_ptr lets go of it, so if the list can't grow the file
    // is still closed. An update of a file with VAX doubles is refused after loading, since its
    // description has by then been turned into IEEE form.
    std::unique_ptr<MdfFile> f = load_file(path, mode, true);
    if (mode == MDF_UPDATE && f->id->u16(26) != 0) raise(kNoVaxModify, path);
    g.files.push_back(f.get());
    *out = f.release();
    return 0;
  });
}

int16_t MDF_OpenMemory(MdfFile** out, const void* data, size_t size) {
  return guarded(true, [&]() -> int16_t {
    if (g.level == 0) raise(kNotInitialized);
    if (!out) raise(kBadFileHandle);
    *out = nullptr;
    auto f = std::make_unique<MdfFile>();
    f->path = "(memory)";
    f->level = g.level;
    // The bytes aren't copied: the caller has to keep them unchanged in place until the file is
    // closed, as records are read from them later. Null counts as an empty file, which walk
    // refuses.
    f->src.open_memory(static_cast<const uint8_t*>(data), data ? size : 0);
    walk(*f, true);
    g.files.push_back(f.get());
    *out = f.release();
    return 0;
  });
}

int16_t MDF_CloseFile(MdfFile* file) {
  return guarded(false, [&]() -> int16_t {
    close_file(check_file(file));
    return 0;
  });
}

int16_t MDF_GroupCount(MdfFile* file, uint16_t* count) {
  return guarded(true, [&]() -> int16_t {
    MdfFile* f = check_file(file);
    if (count) *count = uint16_t(std::min<size_t>(f->groups.size(), 65535));
    return 0;
  });
}

int16_t MDF_ChannelTotal(MdfFile* file, int32_t* total) {
  return guarded(true, [&]() -> int16_t {
    MdfFile* f = check_file(file);
    int32_t sum = 0;
    for (size_t k = 0; k < f->groups.size(); ++k) sum += f->groups[k].cg->u16(cg::kChannels);
    if (total) *total = sum;
    return 0;
  });
}

int16_t MDF_HeaderInfo(MdfFile* file, const char** date, const char** time, const char** comment,
                       const char** author, const char** organization, const char** project, const char** subject) {
  return guarded(true, [&]() -> int16_t {
    MdfFile* f = check_file(file);
    // The texts belong to the handle; the pointers hold until the file is closed, the comment's
    // only until MDF_SetFileComment changes it.
    if (date) *date = f->date.c_str();
    if (time) *time = f->time.c_str();
    if (comment) *comment = f->comment.c_str();
    if (author) *author = f->author.c_str();
    if (organization) *organization = f->organization.c_str();
    if (project) *project = f->project.c_str();
    if (subject) *subject = f->subject.c_str();
    return 0;
  });
}

int16_t MDF_FloatFormat(MdfFile* file, uint16_t* format) {
  return guarded(true, [&]() -> int16_t {
    MdfFile* f = check_file(file);
    if (format) *format = f->id->u16(26) != 0;
    return 0;
  });
}

int16_t MDF_OpenGroup(MdfGroup** out, MdfFile* file, int number, int mode) {
  return guarded(true, [&]() -> int16_t {
    MdfFile* f = check_file(file);
    if (!out) raise(kBadGroupHandle);
    *out = nullptr;
    *out = open_group(*f, number, mode);
    return 0;
  });
}

int16_t MDF_CloseGroup(MdfGroup* group) {
  return guarded(false, [&]() -> int16_t {
    close_group(check_group(group), true);
    return 0;
  });
}

int16_t MDF_GroupChannelCount(MdfGroup* group, uint16_t* count) {
  return guarded(true, [&]() -> int16_t {
    MdfGroup* gr = check_group(group);
    // In a new group the block's count grows with MDF_AddChannel, while gr->channels was copied on
    // opening and is set for existing groups only.
    if (count) *count = gr->mode == MDF_CREATE ? gr->cg->u16(cg::kChannels) : gr->channels;
    return 0;
  });
}

int16_t MDF_GroupRecordCount(MdfGroup* group, uint32_t* count) {
  return guarded(true, [&]() -> int16_t {
    MdfGroup* gr = check_group(group);
    if (count) *count = gr->cg->u32(cg::kRecords);
    return 0;
  });
}

int16_t MDF_GroupComment(MdfGroup* group, const char** comment) {
  return guarded(true, [&]() -> int16_t {
    MdfGroup* gr = check_group(group);
    if (comment) *comment = gr->comment.c_str();
    return 0;
  });
}

int16_t MDF_TriggerInfo(MdfGroup* group, const char** comment, uint16_t* count, const double** events) {
  return guarded(true, [&]() -> int16_t {
    MdfGroup* gr = check_group(group);
    // Having no trigger is an ordinary answer, so the status is returned without a log entry. The
    // events are triples of doubles, and the count is the number of triples.
    if (!gr->has_trigger) return kNoTrigger;
    if (comment) *comment = gr->has_trigger_comment ? gr->trigger_comment.c_str() : nullptr;
    if (count) *count = uint16_t(gr->trigger.size() / 3);
    if (events) *events = gr->trigger.empty() ? nullptr : gr->trigger.data();
    return 0;
  });
}

int16_t MDF_SeekRecord(MdfGroup* group, int32_t record, int mode) {
  return guarded(true, [&]() -> int16_t {
    MdfGroup* gr = check_group(group);
    if (gr->mode == MDF_CREATE) raise(kBadOpenMode, "2");
    return seek(*gr, record, mode);
  });
}

int16_t MDF_OpenChannel(MdfChannel** out, MdfGroup* group, int number) {
  return guarded(true, [&]() -> int16_t {
    MdfGroup* gr = check_group(group);
    if (!out) raise(kBadChannelHandle);
    *out = nullptr;
    // Channels are mostly opened in order: the walk goes on from the last
    // channel opened when it lies before this one.
    int k = 1;
    Block* n = number >= 1 ? gr->cg->link(cg::kFirstCn) : nullptr;
    // After channel 5, a request for 7 takes two steps from there, while one for 3 starts again at
    // the first channel. Without this, opening all channels in order would take time quadratic in
    // their number. The kept block stays valid, as chains only grow at their end.
    if (number >= 1 && gr->walk_cn && gr->walk_number <= number) k = gr->walk_number, n = gr->walk_cn;
    for (; n && k < number; ++k) n = n->link(cn::kNext);
    if (!n) raise(kChannelNotFound, std::to_string(number));
    gr->walk_number = number, gr->walk_cn = n;
    auto c = std::make_unique<MdfChannel>();
    c->group = gr;
    c->cn = n;
    fill_channel(*c);
    MdfChannel* r = c.release();
    gr->open_channels.push_back(r);
    g.channels.insert(r);
    *out = r;
    return 0;
  });
}

int16_t MDF_CloseChannel(MdfChannel* channel) {
  return guarded(false, [&]() -> int16_t {
    // A written value is flushed only while no sticky status is set; the handle is released
    // without a flush otherwise.
    close_channel(check_channel(channel), g.sticky == 0);
    return 0;
  });
}

int16_t MDF_ChannelInfo(MdfChannel* channel, uint16_t* type, uint16_t* bits, uint16_t* data_type,
                        const char** short_name, const char** description, const char** comment) {
  return guarded(true, [&]() -> int16_t {
    MdfChannel* c = check_channel(channel);
    if (type) *type = c->type;
    if (bits) *bits = c->bits;
    if (data_type) *data_type = c->data_type;
    if (short_name) *short_name = c->name.c_str();
    if (description) *description = c->description.c_str();
    if (comment) *comment = c->comment.c_str();
    return 0;
  });
}

int16_t MDF_ChannelBitOffset(MdfChannel* channel, uint16_t* first_bit) {
  return guarded(true, [&]() -> int16_t {
    MdfChannel* c = check_channel(channel);
    if (first_bit) *first_bit = c->first_bit;
    return 0;
  });
}

int16_t MDF_ChannelConversion(MdfChannel* channel, uint16_t* type, const char** unit, const double** params) {
  return guarded(true, [&]() -> int16_t {
    MdfChannel* c = check_channel(channel);
    if (!c->cc) return kNoFormula;
    if (type) *type = c->conv;
    if (unit) *unit = c->unit.c_str();
    if (params) *params = c->params.data();
    return 0;
  });
}

int16_t MDF_ChannelConversionCount(MdfChannel* channel, uint16_t* count) {
  return guarded(true, [&]() -> int16_t {
    MdfChannel* c = check_channel(channel);
    if (!c->cc) return kNoFormula;
    if (count) *count = c->conv_count;
    return 0;
  });
}

int16_t MDF_ReadValue(MdfChannel* channel, double* value) {
  return guarded(true, [&]() -> int16_t {
    MdfChannel* c = check_channel(channel);
    MdfGroup& gr = *c->group;
    // A channel's second read within one record is what moves the whole group on: reading A, B, A
    // takes A and B from one record and the last A from the next. Channels that should stay in
    // step must each be read once per record. At the end the status is returned and the last
    // record stays current.
    if (c->reads != 0) {
      int16_t s = 0;
      if (gr.mode == MDF_CREATE) s = flush_and_advance(gr);
      else {
        if (any_written(gr)) write_record(gr);
        s = seek(gr, 1, MDF_SEEK_REL);
      }
      if (s != 0) return s;
    }
    // Counted after the move, since seek sets the counters back to 0.
    ++c->reads;
    double x = number_of(*c, raw_bits(*c, gr.rec, gr.cg->u16(cg::kRecordSize)));
    if (value) *value = physical(*c, x);
    return 0;
  });
}

int16_t MDF_ReadRaw(MdfChannel* channel, double* value) {
  return guarded(true, [&]() -> int16_t {
    MdfChannel* c = check_channel(channel);
    MdfGroup& gr = *c->group;
    // Gives the stored number without its conversion and leaves the read counter alone, so it
    // never moves the group and can be mixed with MDF_ReadValue.
    double x = number_of(*c, raw_bits(*c, gr.rec, gr.cg->u16(cg::kRecordSize)));
    if (value) *value = x;
    return 0;
  });
}

namespace {

int16_t read_block(MdfGroup* group, int32_t first, int32_t count, int nchannels, MdfChannel* const* channels,
                   void* const* values, const uint8_t* as_float) {
  return guarded(true, [&]() -> int16_t {
    MdfGroup& gr = *check_group(group);
    if (gr.mode == MDF_CREATE) raise(kBadOpenMode, "2");
    if (nchannels < 0 || count < 0 || (nchannels > 0 && (!channels || !values))) raise(kBadSeekMode, "block");
    std::vector<Column> cols;
    cols.reserve(size_t(nchannels));
    for (int k = 0; k < nchannels; ++k) {
      MdfChannel* c = check_channel(channels[k]);
      if (c->group != &gr || !values[k]) raise(kBadChannelHandle);
      cols.push_back(column_of(*c));
    }
    if (count == 0) return 0;
    uint32_t total = gr.cg->u32(cg::kRecords);
    // The sum is formed in 64 bits so that it can't overflow, and the range is refused before any
    // value is stored.
    if (first < 0 || uint64_t(first) + uint64_t(count) > total) return kRecordOutOfRange;
    if (any_written(gr)) write_record(gr);
    // The first record and each channel's place in it are checked as the
    // per-value path checks them, with the same failures.
    if (int16_t s = seek(gr, first, MDF_SEEK_SET)) return s;
    const size_t size = gr.cg->u16(cg::kRecordSize);
    // The results are thrown away; the point is the check that each channel lies within the
    // record. All records of a group have the same size, so what holds for the first holds for
    // all, and the decoding loops need no check of their own.
    for (const Column& col : cols) raw_bits(*col.c, gr.rec, size);
    // A few megabytes of records at a time.
    const size_t chunk = std::max<size_t>(1, (size_t(1) << 22) / std::max<size_t>(size + gr.nids, 1));
    std::vector<uint8_t>& buf = gr.file->block_buf;
    std::vector<uint8_t> one;
    for (size_t done = 0; done < size_t(count);) {
      size_t n = std::min(chunk, size_t(count) - done);
      size_t stride = load_records(gr, first + int64_t(done), n, size, buf);
      // A few records at a time for every channel, so that they stay in
      // the first-level cache while their channels are taken out (a
      // channel at a time over all records would fetch each record's
      // cache lines once per channel).
      const size_t tile = std::max<size_t>(1, (size_t(16) << 10) / std::max<size_t>(stride, 1));
      for (size_t t = 0; t < n; t += tile) {
        const size_t m = std::min(tile, n - t);
        const uint8_t* at = buf.data() + t * stride;
        for (size_t k = 0; k < cols.size(); ++k) {
          if (as_float && as_float[k])
            decode_column(cols[k], at, stride, size, m, static_cast<float*>(values[k]) + done + t, one);
          else
            decode_column(cols[k], at, stride, size, m, static_cast<double*>(values[k]) + done + t, one);
        }
      }
      done += n;
    }
    // Leaves the group on the block's last record with the counters at 0, so a following
    // MDF_ReadValue gives that last record's value before it moves on.
    return seek(gr, first + count - 1, MDF_SEEK_SET);
  });
}

}  // namespace

int16_t MDF_ReadBlock(MdfGroup* group, int32_t first, int32_t count, int nchannels, MdfChannel* const* channels,
                      double* const* values) {
  // The pointers as untyped ones: a null array stays null for the checks.
  std::vector<void*> outs;
  if (values && nchannels > 0) outs.assign(values, values + nchannels);
  return read_block(group, first, count, nchannels, channels, values ? outs.data() : nullptr, nullptr);
}

int16_t MDF_ReadBlockAs(MdfGroup* group, int32_t first, int32_t count, int nchannels, MdfChannel* const* channels,
                        void* const* values, const uint8_t* as_float) {
  return read_block(group, first, count, nchannels, channels, values, as_float);
}

int16_t MDF_WriteRecord(MdfGroup* group) {
  return guarded(true, [&]() -> int16_t {
    MdfGroup* gr = check_group(group);
    if (gr->mode == MDF_READ) raise(kBadOpenMode, "0");
    write_record(*gr);
    return 0;
  });
}

int16_t MDF_AppendRecord(MdfGroup* group) {
  return guarded(true, [&]() -> int16_t {
    MdfGroup* gr = check_group(group);
    if (gr->mode != MDF_CREATE) raise(kBadOpenMode, std::to_string(gr->mode));
    append_record(*gr);
    return 0;
  });
}

int16_t MDF_AddChannel(MdfChannel** out, MdfGroup* group, uint16_t type, const char* short_name,
                       const char* description, uint16_t bits, uint16_t data_type) {
  return guarded(true, [&]() -> int16_t {
    MdfGroup* gr = check_group(group);
    if (!out) raise(kBadChannelHandle);
    *out = nullptr;
    // Each channel makes the record longer, so channels can be added only before the first record
    // is stored.
    if (gr->mode != MDF_CREATE || gr->cg->u32(cg::kRecords) != 0) raise(kBadOpenMode, std::to_string(gr->mode));
    if (type > 1) raise(kBadChannelType, std::to_string(type));
    if (data_type > 3) raise(kBadValueType, std::to_string(data_type));
    bool ok_bits = bits >= 1 && bits <= 64;
    if ((data_type == 2 && bits != 32 && bits != 64) || (data_type == 3 && bits != 64)) ok_bits = false;
    if (!ok_bits) raise(kBadChannelBits, std::to_string(bits));
    MdfFile& f = *gr->file;
    uint16_t size = gr->cg->u16(cg::kRecordSize);
    unsigned bytes = (bits + 7u) / 8u;
    // The channel's place is stored as a 16-bit number of bits, which limits a record to about 8
    // KB, well before the size field is full.
    if (size + bytes > 65535u || size * 8u + bits > 65535u) raise(kBadChannelBits, std::to_string(bits));
    Block* n = f.new_block(kCN, cn::kSize);
    n->put16(cn::kType, type);
    // One character less than the field is copied into a block of zeros, so the text keeps its
    // terminating zero.
    std::strncpy(reinterpret_cast<char*>(&n->b[cn::kName]), short_name ? short_name : "", 31);
    std::strncpy(reinterpret_cast<char*>(&n->b[cn::kDescription]), description ? description : "", 127);
    // Each channel starts on a whole byte: after a 12-bit channel, which takes 2 bytes, the next
    // begins at bit 16.
    n->put16(cn::kFirstBit, uint16_t(size * 8u));
    n->put16(cn::kBits, bits);
    n->put16(cn::kDataType, data_type);
    // The chain keeps the order in which channels were added.
    Block* holder = gr->cg;
    int field = cg::kFirstCn;
    while (Block* next = holder->links.get(field)) holder = next, field = cn::kNext;
    holder->links.set(field, n);
    gr->cg->put16(cg::kChannels, uint16_t(gr->cg->u16(cg::kChannels) + 1));
    gr->cg->put16(cg::kRecordSize, uint16_t(size + bytes));
    gr->rec.resize(size + bytes + 1, 0);
    auto c = std::make_unique<MdfChannel>();
    c->group = gr;
    c->cn = n;
    fill_channel(*c);
    MdfChannel* r = c.release();
    gr->open_channels.push_back(r);
    g.channels.insert(r);
    *out = r;
    return 0;
  });
}

int16_t MDF_SetConversion(MdfChannel* channel, uint16_t type, const char* unit, uint16_t count,
                          const double* params) {
  return guarded(true, [&]() -> int16_t {
    MdfChannel* c = check_channel(channel);
    MdfGroup& gr = *c->group;
    if (gr.mode != MDF_CREATE) raise(kBadOpenMode, std::to_string(gr.mode));
    size_t doubles = (type == 1 || type == 2) ? 2u * count : count;
    // Keeps the block within its 16-bit size field, which leaves room for (65535 - 46) / 16 = 4093
    // table pairs.
    if (cc::kParams + doubles * 8 > 65535 || (doubles && !params)) raise(kFileFormat, "conversion parameters");
    Block* k = gr.file->new_block(kCC, cc::kParams + doubles * 8);
    k->put16(cc::kType, type);
    k->put16(cc::kCount, count);
    std::strncpy(reinterpret_cast<char*>(&k->b[cc::kUnit]), unit ? unit : "", 19);
    for (size_t i = 0; i < doubles; ++i) k->putf64(int(cc::kParams + 8 * i), params[i]);
    c->cn->links.set(cn::kConversion, k);
    // Refreshes the copies in the handle; pointers that MDF_ChannelConversion gave out earlier may
    // no longer hold.
    fill_channel(*c);
    return 0;
  });
}

int16_t MDF_SetFileComment(MdfFile* file, const char* text) {
  return guarded(true, [&]() -> int16_t {
    MdfFile* f = check_file(file);
    if (f->mode != MDF_CREATE) raise(kBadOpenMode, std::to_string(f->mode));
    f->new_comment = text ? text : "";
    f->has_new_comment = true;
    f->comment = f->new_comment;
    return 0;
  });
}

int16_t MDF_SetGroupComment(MdfGroup* group, const char* text) {
  return guarded(true, [&]() -> int16_t {
    MdfGroup* gr = check_group(group);
    if (gr->mode != MDF_CREATE) raise(kBadOpenMode, std::to_string(gr->mode));
    gr->new_comment = text ? text : "";
    gr->has_new_comment = true;
    gr->comment = gr->new_comment;
    return 0;
  });
}

int16_t MDF_WriteValue(MdfChannel* channel, double raw) {
  return guarded(true, [&]() -> int16_t {
    MdfChannel* c = check_channel(channel);
    MdfGroup& gr = *c->group;
    if (gr.mode == MDF_READ) raise(kBadOpenMode, "0");
    // A second value for the same channel means that the record is complete: it is saved, and this
    // value goes into the next one. The value is stored as the raw number; the channel's
    // conversion isn't applied backwards.
    if (c->writes != 0) flush_and_advance(gr);
    unsigned bits = c->bits == 80 ? 64 : c->bits;
    if (bits == 0 || bits > 64) raise(kBadChannelBits, std::to_string(c->bits));
    uint64_t v = 0;
    double max_u = std::ldexp(1.0, int(bits)) - 1;
    switch (c->data_type) {
      case 0: {
        double r = std::nearbyint(raw);
        // Values are clamped, since casting one out of range is undefined. With 8 bits 300 becomes
        // 255 and -5 becomes 0; NaN fails the comparison and becomes 0 too. With 64 bits max_u
        // rounds up to 2^64, so the full value is given as all ones.
        v = !(r > 0) ? 0 : r >= max_u ? (bits == 64 ? ~uint64_t(0) : uint64_t(max_u)) : uint64_t(r);
        break;
      }
      case 1: {
        double lo = -std::ldexp(1.0, int(bits) - 1), hi = std::ldexp(1.0, int(bits) - 1) - 1;
        double r = std::isnan(raw) ? 0 : std::nearbyint(std::clamp(raw, lo, hi));
        // For 64 bits the upper limit rounds up to 2^63, one more than int64_t holds, so this
        // value is caught before the cast.
        int64_t s = r >= 9.2233720368547748e18 ? INT64_MAX : int64_t(r);
        v = uint64_t(s);
        break;
      }
      case 2:
      case 3:
        if (bits == 64) {
          std::memcpy(&v, &raw, 8);
        } else if (bits == 32) {
          float fl = float(raw);
          uint32_t u;
          std::memcpy(&u, &fl, 4);
          v = u;
        } else {
          raise(kBadChannelBits, std::to_string(c->bits));
        }
        break;
      default: raise(kBadValueType, std::to_string(c->data_type));
    }
    size_t first = c->first_bit / 8u, shift = c->first_bit % 8u;
    size_t bytes = (shift + bits + 7) / 8;
    if (first + bytes > gr.cg->u16(cg::kRecordSize)) raise(kFileFormat, "channel " + c->name + " past its record");
    unsigned __int128 mask = ((bits == 64 ? (unsigned __int128)~uint64_t(0) : ((unsigned __int128)1 << bits) - 1))
                             << shift;
    unsigned __int128 val = ((unsigned __int128)v << shift) & mask;
    for (size_t k = 0; k < bytes; ++k) {
      uint8_t m = uint8_t(mask >> (8 * k)), b = uint8_t(val >> (8 * k));
      // Only the channel's own bits change, as neighbours may share its bytes. With 4 bits at
      // shift 4 the mask is 0xF0, and storing 9 over 0x3C gives 0x9C.
      gr.rec[first + k] = uint8_t((gr.rec[first + k] & ~m) | b);
    }
    ++c->writes;
    return 0;
  });
}

// The sticky text comes first, as it names the failure that blocks further calls. The pointer
// leads into the global state and holds only until that text changes, so a caller who needs it
// later copies it before MDF_Init.
const char* MDF_ErrorText(void) { return g.sticky ? g.sticky_text.c_str() : g.last_text.c_str(); }
