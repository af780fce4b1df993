// Storage and stream objects over an open compound file, element names and
// their order, and opening and creating files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cfb_internal.h"
#include "xlib/x_atomic.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_le.h"
#include "xlib/x_regular.h"

namespace stg {

using namespace detail;

// Returns 1 on the first call and a higher number each time after, so 0 never comes out until 64
// bits wrap. The atomic counter is one for the whole library, and threads may draw from it at once
// without getting the same number.
uint64_t detail::next_stamp() {
  static std::atomic<uint64_t> count{0};
  return ++count;
}

// The texts are literals, so the caller must not free them. A code without its own case gets the
// default text, never null.
const char* result_text(Result r) {
  switch (r) {
    case S_OK: return "No error";
    case S_FALSE: return "No error";
    case STG_E_INVALIDFUNCTION: return "Invalid function";
    case STG_E_FILENOTFOUND: return "The element or file was not found";
    case STG_E_PATHNOTFOUND: return "The path was not found";
    case STG_E_ACCESSDENIED: return "Access denied";
    case STG_E_INSUFFICIENTMEMORY: return "Not enough memory";
    case STG_E_INVALIDPOINTER: return "Invalid pointer";
    case STG_E_WRITEFAULT: return "The file could not be written";
    case STG_E_SHAREVIOLATION: return "The file is in use by another program";
    case STG_E_READFAULT: return "The file could not be read";
    case STG_E_FILEALREADYEXISTS: return "An element of that name already exists";
    case STG_E_INVALIDPARAMETER: return "Invalid parameter";
    case STG_E_MEDIUMFULL: return "The disk is full";
    case STG_E_INVALIDHEADER: return "The file is not a compound file";
    case STG_E_INVALIDNAME: return "Invalid element name";
    case STG_E_REVERTED: return "The element was removed";
    case STG_E_INVALIDFLAG: return "Invalid flag";
    case STG_E_DOCFILECORRUPT: return "The compound file is corrupt";
    case STG_E_DOCFILETOOLARGE: return "The compound file is too large for its format";
    case STG_E_FILETOOLARGE: return "The file is larger than this system allows";
    default: return "Unknown storage error";
  }
}

bool Clsid::is_null() const {
  for (uint8_t b : bytes)
    if (b) return false;
  return true;
}

bool Clsid::operator==(const Clsid& o) const { return memcmp(bytes, o.bytes, 16) == 0; }

// The first three groups are stored low byte first, so their bytes print in reverse, while the
// last eight print in order: bytes 00, 01, 02 up to 0F give
// {03020100-0504-0706-0809-0A0B0C0D0E0F}. That is 38 characters and the closing zero, which fits
// the 40 of the buffer.
std::string Clsid::text() const {
  const uint8_t* b = bytes;
  char s[40];
  snprintf(s, sizeof s, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
           b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
           b[14], b[15]);
  return s;
}

uint64_t filetime_now() {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  // The clock counts from 1970 and a FILETIME from 1601, both here in steps of 100 ns; the
  // constant is the distance between the two, 11644473600 seconds times 10 million.
  return uint64_t(ns / 100) + 116444736000000000ull;
}

namespace detail {

// Upper case of one UTF-16 unit, as element names compare: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic letters.
char16_t upcase(char16_t c) {
  if (c < 'a') return c;
  if (c <= 'z') return char16_t(c - 32);
  // The micro sign is the one unit below 0xE0 that maps, and its capital is the Greek Mu at 0x39C.
  if (c < 0xE0) return c == 0xB5 ? char16_t(0x39C) : c;
  // 0xF7 is the division sign, which sits among the lower case letters but has no capital.
  if (c <= 0xFE) return c == 0xF7 ? c : char16_t(c - 32);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // In these two ranges the capitals have odd codes, so 0x13A becomes 0x139. Elsewhere in the
    // block they are even, so 0x101 becomes 0x100. This test must come first, or the general rule
    // below would pair the wrong letters.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : char16_t(c - 1);
    // These units have no capital next to them; subtracting one would make them equal to an
    // unrelated letter.
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c & 1) ? char16_t(c - 1) : c;
  }
  // The final sigma, 0x3C2, is left as it is, because 32 below it there is no letter.
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return char16_t(c - 32);
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
  return c;
}

// Length decides before any letter does, so "b" comes before "aa". Only names of equal length are
// compared unit by unit in upper case, and "Data" and "DATA" come out equal.
int compare_names(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = upcase(a[i]), y = upcase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool NameLess::operator()(const std::u16string& a, const std::u16string& b) const {
  return compare_names(a, b) < 0;
}

// Returns false on a bad lead byte, a sequence cut off by the end of the input, or a byte that
// does not continue one. The output may then hold the part converted so far, so callers must not
// use it after a failure.
bool utf8_to_utf16(const std::string& in, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < in.size();) {
    uint8_t c = uint8_t(in[i]);
    uint32_t cp;
    size_t len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
    else return false;
    if (i + len > in.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      uint8_t d = uint8_t(in[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    i += len;
    // Code points from 0x10000 up take two units. For 0x1F600 the remainder is 0xF600; its top
    // bits give 0xD83D and its low ten bits 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(char16_t(0xD800 + (cp >> 10)));
      out->push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(char16_t(cp));
    }
  }
  return true;
}

std::string utf16_to_utf8(const std::u16string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t cp = in[i];
    // Only a high surrogate followed by a low one is joined. A lone surrogate falls through to the
    // three-byte form, which utf8_to_utf16 turns back into the same unit, so an element with such
    // a name can still be found by the name that was listed.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) { out += char(0xC0 | cp >> 6); out += char(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) {
      out += char(0xE0 | cp >> 12);
      out += char(0x80 | (cp >> 6 & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | cp >> 18);
      out += char(0x80 | (cp >> 12 & 0x3F));
      out += char(0x80 | (cp >> 6 & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace detail

namespace {

// A name that may be given to a new element: 1 to 31 UTF-16 units, none of
// them '/', '\', ':' or '!'.
Result new_name(const std::string& utf8, std::u16string* out) {
  // The length is counted after conversion, in UTF-16 units, so a character above 0xFFFF uses two
  // of the 31.
  if (!utf8_to_utf16(utf8, out) || out->empty() || out->size() > MAX_NAME_CHARS)
    return STG_E_INVALIDNAME;
  for (char16_t c : *out)
    if (c == '/' || c == '\\' || c == ':' || c == '!') return STG_E_INVALIDNAME;
  return S_OK;
}

// Unlike new_name, this lets the four reserved characters through, so an element already in a file
// under such a name can still be opened, renamed or removed.
Result lookup_name(const std::string& utf8, std::u16string* out) {
  if (!utf8_to_utf16(utf8, out) || out->empty() || out->size() > MAX_NAME_CHARS)
    return STG_E_INVALIDNAME;
  return S_OK;
}

// The low two bits hold the access mode; of their four values only 3 is no mode and is refused.
bool access_ok(uint32_t mode) { return (mode & 3) <= STGM_READWRITE; }
bool wants_write(uint32_t mode) { return (mode & 3) != STGM_READ; }

// Looks through the whole subtree, since a stream deep inside may be open while the storages above
// it are closed.
bool any_open(const Node& n) {
  if (n.open > 0) return true;
  for (auto& kv : n.children)
    if (any_open(*kv.second)) return true;
  return false;
}

// Open objects share ownership of their nodes, so a removed node stays in memory while one is
// left. The flag is what makes their later calls answer STG_E_REVERTED, and it has to reach every
// node below.
void revert_all(Node& n) {
  n.reverted = true;
  for (auto& kv : n.children) revert_all(*kv.second);
}

void fill_stat(const Node& n, uint32_t mode, StatStg* out) {
  out->name = utf16_to_utf8(n.name);
  out->type = n.is_storage() ? STGTY_STORAGE : STGTY_STREAM;
  out->size = n.is_storage() ? 0 : n.size;
  out->ctime = n.ctime;
  out->mtime = n.mtime;
  out->atime = 0;
  out->mode = mode;
  out->clsid = n.clsid;
  out->state_bits = n.state_bits;
}

}  // namespace

// ---------------------------------------------------------------- Stream

Stream::Stream(std::shared_ptr<Doc> doc, std::shared_ptr<Node> node, uint32_t mode)
    : doc_(std::move(doc)), node_(std::move(node)), mode_(mode) {
  // The count is kept on the node, not the object, and the destructor takes it back. find_closed
  // and any_open rely on it to refuse an element that is in use.
  node_->open++;
}

Stream::~Stream() { node_->open--; }

// Reading at or past the end succeeds with a count of 0, and a read that crosses the end is cut
// short: at position 8 of 10 bytes, asking for 5 gives 2. The position moves only after the bytes
// have been read.
Result Stream::read(void* buf, uint32_t n, uint32_t* got) {
  if (got) *got = 0;
  if (node_->reverted) return STG_E_REVERTED;
  if (!buf && n) return STG_E_INVALIDPOINTER;
  uint64_t size = node_->size;
  if (pos_ >= size) return S_OK;
  uint32_t take = uint32_t(std::min<uint64_t>(n, size - pos_));
  if (Result r = doc_->read_at(*node_, pos_, buf, take); r != S_OK) return r;
  pos_ += take;
  if (got) *got = take;
  return S_OK;
}

Result Stream::write(const void* buf, uint32_t n, uint32_t* written) {
  if (written) *written = 0;
  if (node_->reverted) return STG_E_REVERTED;
  if (!wants_write(mode_) || !doc_->writable) return STG_E_ACCESSDENIED;
  if (!buf && n) return STG_E_INVALIDPOINTER;
  // Tested after the access checks, so an empty write to a read-only stream is still refused.
  if (n == 0) return S_OK;
  uint64_t end = pos_ + n;
  // A version 3 file keeps stream sizes within 32 bits. From position 0xFFFFFFF0 a write of 15
  // bytes ends at 0xFFFFFFFF and passes; one of 16 does not.
  if (doc_->major == 3 && end > 0xFFFFFFFFu) return STG_E_DOCFILETOOLARGE;
  if (Result r = doc_->write_at(*node_, pos_, buf, n); r != S_OK) return r;
  pos_ = end;
  doc_->changed();
  if (written) *written = n;
  return S_OK;
}

// The new position may lie past the end of the stream: read then returns nothing, and write starts
// from there. A failed seek leaves the position as it was.
Result Stream::seek(int64_t move, int origin, uint64_t* new_pos) {
  if (node_->reverted) return STG_E_REVERTED;
  int64_t base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = int64_t(pos_); break;
    case STREAM_SEEK_END: base = int64_t(node_->size); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  // The base is not negative, so adding a negative move cannot overflow and the sum can be tested
  // directly. A positive move could overflow, so it is compared with the room left below INT64_MAX
  // before anything is added.
  if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move)) return STG_E_INVALIDFUNCTION;
  pos_ = uint64_t(base + move);
  if (new_pos) *new_pos = pos_;
  return S_OK;
}

// The position stays where it is, even when the stream becomes shorter than that; read treats such
// a position as the end.
Result Stream::set_size(uint64_t size) {
  if (node_->reverted) return STG_E_REVERTED;
  if (!wants_write(mode_) || !doc_->writable) return STG_E_ACCESSDENIED;
  if (doc_->major == 3 && size > 0xFFFFFFFFu) return STG_E_DOCFILETOOLARGE;
  if (Result r = doc_->set_size(*node_, size); r != S_OK) return r;
  doc_->changed();
  return S_OK;
}

Result Stream::stat(StatStg* out) const {
  if (!out) return STG_E_INVALIDPOINTER;
  if (node_->reverted) return STG_E_REVERTED;
  fill_stat(*node_, mode_, out);
  return S_OK;
}

// Writes nothing itself and ignores its flags; Storage::commit is what commits the document.
Result Stream::commit(uint32_t) { return node_->reverted ? STG_E_REVERTED : S_OK; }

// Copies from the current position of this stream to that of dst and moves both. On an error the
// counts tell how much was done before it, and what was already copied stays in dst.
Result Stream::copy_to(Stream& dst, uint64_t n, uint64_t* read_count, uint64_t* written_count) {
  if (read_count) *read_count = 0;
  if (written_count) *written_count = 0;
  if (node_->reverted || dst.node_->reverted) return STG_E_REVERTED;
  // Into another compound file, large pieces are not read now: the copy
  // refers to the bytes where they lie (this file or its scratch file, both
  // never changed once written), and the other file's next commit copies
  // them from file to file.
  constexpr uint64_t kLinkMin = 64 << 10;
  const bool link = doc_ != dst.doc_ && wants_write(dst.mode_) && dst.doc_->writable;
  std::unique_ptr<uint8_t[]> buf;  // uninitialised: only what is read is touched
  size_t bufSize = 0;
  // Cuts the request to what is left of the source. At or past the end that is 0, and the loop
  // does not run.
  n = std::min(n, pos_ < node_->size ? node_->size - pos_ : 0);
  while (n > 0) {
    uint64_t piece = n;
    if (link && n >= kLinkMin) {
      if (Result r = doc_->resolve(*node_); r != S_OK) return r;
      // Finds the first run that starts after the position; the one before it holds the position.
      // With runs at 0 and 100000 and the position at 150000, that is the second run, 50000 bytes
      // in. If even the first run starts later, nothing covers the position.
      auto it = std::upper_bound(node_->runs.begin(), node_->runs.end(), pos_,
                                 [](uint64_t p, const Run& run) { return p < run.pos; });
      if (it == node_->runs.begin()) return STG_E_DOCFILECORRUPT;
      const Run& run = *(it - 1);
      const uint64_t in = pos_ - run.pos;
      piece = std::min(n, run.len - in);
      // A damaged file reads as zeros past its end: such runs are read.
      const bool whole = run.src == IN_SCRATCH || (run.src == IN_FILE && run.off + run.len <= doc_->file_size);
      const int from = doc_->fd_of(run);
      // A run may have less than kLinkMin left although the whole request is larger. That piece
      // goes through memory, and the next round looks at the run after it.
      if (whole && from >= 0 && piece >= kLinkMin) {
        const uint64_t end = dst.pos_ + piece;
        if (dst.doc_->major == 3 && end > 0xFFFFFFFFu) return STG_E_DOCFILETOOLARGE;
        if (Result r = dst.doc_->link_at(*dst.node_, dst.pos_, from, run.off + in, piece); r != S_OK) return r;
        dst.pos_ = end;
        dst.doc_->dirty = true;
        pos_ += piece;
        n -= piece;
        if (read_count) *read_count += piece;
        if (written_count) *written_count += piece;
        continue;
      }
    }
    // The piece through memory.
    if (!buf) {
      // Sized once, at the first piece that needs it, and at most 1 MiB. What remains only
      // shrinks, so the buffer never has to grow.
      bufSize = size_t(std::min<uint64_t>(n, 1 << 20));
      buf.reset(new (std::nothrow) uint8_t[bufSize]);
      if (!buf) return STG_E_INSUFFICIENTMEMORY;
    }
    uint32_t got = 0, put = 0;
    // Bounded by the piece as well as the buffer, so the copy through memory stops at the end of a
    // short run and the next run can be linked again.
    if (Result r = read(buf.get(), uint32_t(std::min<uint64_t>(piece, bufSize)), &got); r != S_OK) return r;
    if (got == 0) break;
    if (read_count) *read_count += got;
    if (Result r = dst.write(buf.get(), got, &put); r != S_OK) return r;
    if (written_count) *written_count += put;
    n -= got;
  }
  return S_OK;
}

// ---------------------------------------------------------------- Storage

Storage::Storage(std::shared_ptr<Doc> doc, std::shared_ptr<Node> node, uint32_t mode)
    : doc_(std::move(doc)), node_(std::move(node)), mode_(mode), id_(next_stamp()) {
  node_->open++;
}

uint64_t Storage::stamp() const { return doc_->stamp; }

Storage::~Storage() { node_->open--; }

uint32_t Storage::sector_size() const { return doc_->ss; }

// The gate for the storage's calls. Writing needs both this object's mode and the document to
// allow it, so a storage opened for reading refuses changes even in a writable file.
Result Storage::check(bool for_write) const {
  if (node_->reverted) return STG_E_REVERTED;
  if (for_write && (!wants_write(mode_) || !doc_->writable)) return STG_E_ACCESSDENIED;
  return S_OK;
}

// Clears the way for a new element and hands back its converted name. With STGM_CREATE an element
// of the same name is erased here, so the caller must do every check that can refuse the new
// element before this call.
Result Storage::prepare_new(const std::string& name, uint32_t mode, std::u16string* n16) {
  if (!access_ok(mode)) return STG_E_INVALIDFLAG;
  if (Result r = check(true); r != S_OK) return r;
  if (Result r = new_name(name, n16); r != S_OK) return r;
  auto it = node_->children.find(*n16);
  if (it != node_->children.end()) {
    if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    // Nothing in the old subtree is open past this point, so it can go without being marked
    // reverted.
    if (any_open(*it->second)) return STG_E_ACCESSDENIED;
    node_->children.erase(it);
  }
  return S_OK;
}

// An element of the other kind counts as not found. Only the element's own open count is tested,
// which gives each element one open object at a time. Opening for writing needs write access to
// this storage too.
Result Storage::find_closed(const std::string& name, uint32_t mode, bool storage,
                            std::shared_ptr<Node>* out) {
  if (!access_ok(mode)) return STG_E_INVALIDFLAG;
  if (Result r = check(wants_write(mode)); r != S_OK) return r;
  std::u16string n16;
  if (Result r = lookup_name(name, &n16); r != S_OK) return r;
  auto it = node_->children.find(n16);
  if (it == node_->children.end() || it->second->is_storage() != storage) return STG_E_FILENOTFOUND;
  if (it->second->open > 0) return STG_E_ACCESSDENIED;
  *out = it->second;
  return S_OK;
}

Result Storage::create_stream(const std::string& name, uint32_t mode, StreamPtr* out) {
  if (!out) return STG_E_INVALIDPOINTER;
  out->reset();
  std::u16string n16;
  if (Result r = prepare_new(name, mode, &n16); r != S_OK) return r;
  auto n = std::make_shared<Node>();
  n->name = n16;
  n->type = TYPE_STREAM;
  n->depth = node_->depth + 1;
  // A new stream has no chain in the file to look up; its empty list of runs is already the full
  // answer.
  n->resolved = true;
  node_->children.emplace(n16, n);
  node_->mtime = filetime_now();
  doc_->changed();
  *out = std::make_shared<Stream>(doc_, n, mode);
  return S_OK;
}

Result Storage::open_stream(const std::string& name, uint32_t mode, StreamPtr* out) {
  if (!out) return STG_E_INVALIDPOINTER;
  out->reset();
  std::shared_ptr<Node> node;
  if (Result r = find_closed(name, mode, false, &node); r != S_OK) return r;
  // A damaged chain shows when the stream is opened, not at its first read.
  if (Result r = doc_->resolve(*node); r != S_OK) return r;
  *out = std::make_shared<Stream>(doc_, node, mode);
  return S_OK;
}

Result Storage::create_storage(const std::string& name, uint32_t mode, StoragePtr* out) {
  if (!out) return STG_E_INVALIDPOINTER;
  out->reset();
  if (!access_ok(mode)) return STG_E_INVALIDFLAG;
  if (Result r = check(true); r != S_OK) return r;
  // Must come before prepare_new, which may erase the old element: a storage refused for its depth
  // would otherwise cost the caller the one it was to replace. Streams have no such limit, so a
  // storage at the deepest level can still hold them.
  if (node_->depth + 1 >= MAX_DEPTH) return STG_E_INVALIDFUNCTION;
  std::u16string n16;
  if (Result r = prepare_new(name, mode, &n16); r != S_OK) return r;
  auto n = std::make_shared<Node>();
  n->name = n16;
  n->type = TYPE_STORAGE;
  n->depth = node_->depth + 1;
  n->ctime = n->mtime = filetime_now();
  node_->children.emplace(n16, n);
  node_->mtime = n->mtime;
  doc_->changed();
  *out = std::make_shared<Storage>(doc_, n, mode);
  return S_OK;
}

Result Storage::open_storage(const std::string& name, uint32_t mode, StoragePtr* out) {
  if (!out) return STG_E_INVALIDPOINTER;
  out->reset();
  std::shared_ptr<Node> node;
  if (Result r = find_closed(name, mode, true, &node); r != S_OK) return r;
  *out = std::make_shared<Storage>(doc_, node, mode);
  return S_OK;
}

// Does not refuse an element that is open, unlike a rename or a replacement. Its open objects and
// those below it stay valid, but answer STG_E_REVERTED from then on.
Result Storage::destroy_element(const std::string& name) {
  if (Result r = check(true); r != S_OK) return r;
  std::u16string n16;
  if (Result r = lookup_name(name, &n16); r != S_OK) return r;
  auto it = node_->children.find(n16);
  if (it == node_->children.end()) return STG_E_FILENOTFOUND;
  revert_all(*it->second);
  node_->children.erase(it);
  node_->mtime = filetime_now();
  doc_->changed();
  return S_OK;
}

Result Storage::rename_element(const std::string& old_name, const std::string& new_name_utf8) {
  if (Result r = check(true); r != S_OK) return r;
  std::u16string o16, n16;
  if (Result r = lookup_name(old_name, &o16); r != S_OK) return r;
  if (Result r = new_name(new_name_utf8, &n16); r != S_OK) return r;
  auto it = node_->children.find(o16);
  if (it == node_->children.end()) return STG_E_FILENOTFOUND;
  auto dup = node_->children.find(n16);
  // Finding the element itself under the new name is no clash, as when the old and new names are
  // equal.
  if (dup != node_->children.end() && dup != it) return STG_E_FILEALREADYEXISTS;
  if (any_open(*it->second)) return STG_E_ACCESSDENIED;
  // Holds the node while it is out of the map. It is taken out and put back because its key has to
  // change along with its name.
  auto n = it->second;
  node_->children.erase(it);
  n->name = n16;
  node_->children.emplace(n16, n);
  node_->mtime = filetime_now();
  doc_->changed();
  return S_OK;
}

Result Storage::enum_elements(std::vector<StatStg>* out) const {
  if (!out) return STG_E_INVALIDPOINTER;
  out->clear();
  if (Result r = check(false); r != S_OK) return r;
  for (auto& kv : node_->children) {
    StatStg s;
    // The elements are described without being opened, so open ones are listed too, and the mode
    // is given as 0.
    fill_stat(*kv.second, 0, &s);
    out->push_back(std::move(s));
  }
  return S_OK;
}

Result Storage::stat(StatStg* out) const {
  if (!out) return STG_E_INVALIDPOINTER;
  if (Result r = check(false); r != S_OK) return r;
  fill_stat(*node_, mode_, out);
  // The root answers with the path of its file instead of an element name; for a document opened
  // from memory that path is empty.
  if (node_->type == TYPE_ROOT) out->name = doc_->path;
  return S_OK;
}

Result Storage::set_class(const Clsid& clsid) {
  if (Result r = check(true); r != S_OK) return r;
  node_->clsid = clsid;
  doc_->changed();
  return S_OK;
}

Result Storage::set_state_bits(uint32_t bits, uint32_t mask) {
  if (Result r = check(true); r != S_OK) return r;
  // Only the bits in the mask change: state 0x0F with bits 0x30 and mask 0x3C becomes 0x03 | 0x30,
  // which is 0x33.
  node_->state_bits = (node_->state_bits & ~mask) | (bits & mask);
  doc_->changed();
  return S_OK;
}

// A null pointer leaves that time as it is. For a stream the call succeeds without changing
// anything, but a name that is not there is still an error.
Result Storage::set_element_times(const std::string& name, const uint64_t* ctime,
                                  const uint64_t* /*atime: not kept by the format*/,
                                  const uint64_t* mtime) {
  if (Result r = check(true); r != S_OK) return r;
  std::u16string n16;
  if (Result r = lookup_name(name, &n16); r != S_OK) return r;
  auto it = node_->children.find(n16);
  if (it == node_->children.end()) return STG_E_FILENOTFOUND;
  // Streams carry no times in the format; only storages keep them.
  if (it->second->is_storage()) {
    if (ctime) it->second->ctime = *ctime;
    if (mtime) it->second->mtime = *mtime;
    doc_->changed();
  }
  return S_OK;
}

// Commits the whole document whichever of its storages is asked, and sets the root's time first so
// that the new time is part of what is committed.
Result Storage::commit(uint32_t) {
  if (Result r = check(true); r != S_OK) return r;
  doc_->root->mtime = filetime_now();
  return doc_->commit();
}

// Merges into dst: elements of the same name are replaced, others stay. It stops at the first
// error and leaves what was copied so far. A child that is open makes the copy fail, since each
// one is opened here through find_closed.
Result Storage::copy_to(Storage& dst, const std::vector<std::string>& leave_out) {
  if (Result r = check(false); r != S_OK) return r;
  if (Result r = dst.set_class(node_->clsid); r != S_OK) return r;
  constexpr uint32_t kNew = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  for (auto& kv : node_->children) {
    std::string name = utf16_to_utf8(kv.first);
    // Names are compared exactly here, case included. The list is not handed down to the inner
    // copies, so it applies to the direct children only.
    if (std::find(leave_out.begin(), leave_out.end(), name) != leave_out.end()) continue;
    Node& n = *kv.second;
    if (n.is_storage()) {
      StoragePtr from, to;
      if (Result r = open_storage(name, STGM_READ | STGM_SHARE_EXCLUSIVE, &from); r != S_OK) return r;
      if (Result r = dst.create_storage(name, kNew, &to); r != S_OK) return r;
      if (Result r = from->copy_to(*to); r != S_OK) return r;
      // Done after the contents are copied, because creating elements inside the new storage sets
      // its modification time to now.
      if (Result r = dst.set_element_times(name, &n.ctime, nullptr, &n.mtime); r != S_OK) return r;
    } else {
      StreamPtr from, to;
      if (Result r = open_stream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, &from); r != S_OK) return r;
      if (Result r = dst.create_stream(name, kNew, &to); r != S_OK) return r;
      StatStg st;
      from->stat(&st);
      if (Result r = from->copy_to(*to, st.size, nullptr, nullptr); r != S_OK) return r;
    }
  }
  return S_OK;
}

namespace {

// Names come out as paths relative to the storage asked, such as "A/B" for stream B in storage A.
// A damaged stream is reported and the walk goes on, so one call finds them all.
void collect_damaged(Doc& doc, Node& node, const std::string& prefix, std::vector<std::string>* out) {
  for (auto& kv : node.children) {
    Node& n = *kv.second;
    const std::string name = prefix + utf16_to_utf8(kv.first);
    if (n.is_storage()) {
      collect_damaged(doc, n, name + "/", out);
      continue;
    }
    bool whole = doc.resolve(n) == S_OK;
    for (size_t i = 0; whole && i < n.runs.size(); ++i) {
      const Run& run = n.runs[i];
      // Reading such a run gives zeros and no error, so the damage shows only by comparing the
      // run's end with the file size.
      if (run.src == IN_FILE && run.off + run.len > doc.file_size) whole = false;
    }
    if (!whole) out->push_back(name);
  }
}

}  // namespace

Result Storage::find_damaged_streams(std::vector<std::string>* out) const {
  if (!out) return STG_E_INVALIDPOINTER;
  out->clear();
  if (Result r = check(false); r != S_OK) return r;
  collect_damaged(*doc_, *node_, "", out);
  return S_OK;
}

// ---------------------------------------------------------------- files

namespace {

std::shared_ptr<Doc> new_doc(const std::string& path, uint32_t mode) {
  auto d = std::make_shared<Doc>();
  d->path = path;
  // Through a symbolic link the new file replaces the link's target, not the link.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // If the target cannot be resolved, as with a dangling link, the path stays as given. The
    // resolved path is allocated by realpath and has to be freed here.
    if (char* real = realpath(path.c_str(), nullptr)) {
      d->path = real;
      free(real);
    }
  }
  d->writable = wants_write(mode);
  d->transacted = (mode & STGM_TRANSACTED) != 0;
  return d;
}

}  // namespace

Result create_file(const std::string& path, uint32_t mode, uint32_t sector_size, StoragePtr* out) {
  if (!out) return STG_E_INVALIDPOINTER;
  out->reset();
  if (sector_size != 512 && sector_size != 4096) return STG_E_INVALIDPARAMETER;
  if (!access_ok(mode) || !wants_write(mode)) return STG_E_INVALIDFLAG;
  if (path.empty()) return STG_E_INVALIDNAME;
  struct stat st;
  bool exists = stat(path.c_str(), &st) == 0;
  if (exists && !(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
  if (exists && S_ISDIR(st.st_mode)) return STG_E_ACCESSDENIED;
  if (exists) {
    // Asked as every file replaced whole asks it, before the file is
    // opened (a FIFO would block): a file its user may not write, a FIFO,
    // device or socket, another user's file in a sticky folder.
    x_error* why = nullptr;
    if (!x_atomic_may_replace(path.c_str(), &why)) {
      const int err = x_error_get_code(why);
      x_error_free(why);
      // If the error carries no code, EACCES stands in, so the refusal is not passed on as error
      // 0.
      return errno_result(err ? err : EACCES);
    }
  }
  if (exists) {
    // A file another program has open is not replaced under it.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The lock is only a question, and closing the descriptor gives it up again. It fails against
    // both the shared and the exclusive lock that open_file takes. A file that cannot be opened
    // for reading does not count as busy.
    bool busy = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) close(fd);
    if (busy) return STG_E_SHAREVIOLATION;
  }
  auto d = new_doc(path, mode);
  d->ss = sector_size;
  // The format version follows from the sector size: 4096 bytes means version 4, 512 means version
  // 3.
  d->major = sector_size == 4096 ? 4 : 3;
  d->root = std::make_shared<Node>();
  d->root->type = TYPE_ROOT;
  d->root->mtime = filetime_now();
  d->dirty = true;
  // Set only when the caller did not allow replacing a file and none was there at this moment.
  d->claim_new = !exists && !(mode & STGM_CREATE);
  if (!exists) {
    // Nothing comes under a new name before the first commit writes it
    // whole, so a program that ends before leaves no file there; a folder
    // that takes no file is refused now, as it would be then.
    x_error* why = nullptr;
    x_atomic_file* probe = x_atomic_open(path.c_str(), &why);
    if (!probe) {
      d->writable = false;
      const int err = x_error_get_code(why);
      x_error_free(why);
      return errno_result(err ? err : ENOMEM);
    }
    x_atomic_abort(probe);
  }
  *out = std::make_shared<Storage>(d, d->root, mode);
  return S_OK;
}

Result open_file(const std::string& path, uint32_t mode, StoragePtr* out) {
  if (!out) return STG_E_INVALIDPOINTER;
  out->reset();
  if (!access_ok(mode)) return STG_E_INVALIDFLAG;
  if (path.empty()) return STG_E_INVALIDNAME;
  // Only regular files: opening a pipe or a device could block or never end.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return STG_E_FILENOTFOUND;
    if (errno == EACCES) return STG_E_ACCESSDENIED;
    return STG_E_READFAULT;
  }
  struct stat st;
  // Asks about the descriptor, not the path, so the answer is for the very file that was opened.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return STG_E_INVALIDHEADER;
  }
  // The descriptor is open for reading only, so opening it has not shown whether the user may
  // write the file.
  if (wants_write(mode) && access(path.c_str(), W_OK) != 0) {
    close(fd);
    return STG_E_ACCESSDENIED;
  }
  // Readers share the lock and a writer needs it alone: two readers can have the file open
  // together, while a writer beside them gets STG_E_SHAREVIOLATION at once instead of waiting.
  // STGM_PRIORITY opens without taking a lock.
  if (!(mode & STGM_PRIORITY) && flock(fd, (wants_write(mode) ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    close(fd);
    return STG_E_SHAREVIOLATION;
  }
  auto d = new_doc(path, mode);
  // The document holds the descriptor from here on, so the error returns below do not close it.
  d->fd = fd;
  d->file_size = uint64_t(st.st_size);
  Result r;
  try {
    r = d->load();
  } catch (const std::bad_alloc&) {
    r = STG_E_INSUFFICIENTMEMORY;
  }
  if (r != S_OK) {
    d->writable = false;
    return r;
  }
  *out = std::make_shared<Storage>(d, d->root, mode);
  return S_OK;
}

Result open_memory(const void* data, size_t size, StoragePtr* out) {
  if (!out || (!data && size)) return STG_E_INVALIDPOINTER;
  out->reset();
  auto d = new_doc("", STGM_READ);
  d->from_memory = true;
  // The bytes are copied, so the caller may release its buffer after the call. The document is
  // opened for reading, and check refuses every change to it.
  d->mem.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  d->file_size = size;
  Result r;
  try {
    r = d->load();
  } catch (const std::bad_alloc&) {
    r = STG_E_INSUFFICIENTMEMORY;
  }
  if (r != S_OK) return r;
  *out = std::make_shared<Storage>(d, d->root, STGM_READ);
  return S_OK;
}

// Looks only at the signature and the version, so true does not promise that open_file will
// succeed. The version is 0 whenever the answer is false.
bool is_compound_file(const std::string& path, uint16_t* version) {
  if (version) *version = 0;
  // A FIFO or a device is no compound file, and asking must not wait on it.
  const int fd = x_open_regular(path.c_str(), nullptr);
  if (fd < 0) return false;
  // Just enough of the header to reach the two version bytes at 26 and 27.
  uint8_t h[28];
  size_t got = 0;
  // A read may return fewer bytes than asked or be interrupted, so it is repeated until the 28 are
  // there. At the end of the file or on a real error the loop stops, and a shorter file is then no
  // compound file.
  while (got < sizeof h) {
    const ssize_t n = read(fd, h + got, sizeof h - got);
    if (n < 0 && x_interrupt_retry(errno)) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  static const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (got < sizeof h || memcmp(h, sig, 8) != 0) return false;
  if (version) *version = x_le16(h + 26);
  return true;
}

}  // namespace stg
