// The BIFF reader: records, sheets, shared strings and cells.
//
// Record layout (all versions): u16 identifier, u16 body length, body. The
// mask 0x9FF removes the version bits 0x200 and 0x400 from identifiers.
#include <iconv.h>
#include <sys/stat.h>

#include <cstring>
#include <cstdio>
#include <new>

#include "biff/biff.h"
#include "storage/cfb.h"
#include "xlib/x_file.h"
#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"

namespace biff {
namespace {

constexpr uint16_t kBof2 = 0x009, kBof3 = 0x209, kBof4 = 0x409, kBof58 = 0x809;
constexpr uint16_t kEof = 0x0A, kFilepass = 0x2F, kBoundsheet = 0x85, kSst = 0xFC, kContinue = 0x3C;
constexpr uint16_t kCodepage = 0x42, kDimensions = 0x00, kMulrk = 0xBD, kLabelsst = 0xFD, kRk = 0x7E;
constexpr size_t kMaxRecord = 8224;
constexpr int kMaxLookupRecords = 65535;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
double f64(const uint8_t* p) {
  uint64_t bits = uint64_t(u32(p)) | uint64_t(u32(p + 4)) << 32;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

bool is_bof(uint16_t id) { return id == kBof2 || id == kBof3 || id == kBof4 || id == kBof58; }

// One record of the data at `pos`; false past the end or when cut short.
struct Record {
  uint16_t id = 0;
  size_t body = 0;  // offset of the body
  size_t len = 0;
  size_t next() const { return body + len; }
};

bool record_at(const std::vector<uint8_t>& d, size_t pos, Record* r) {
  if (pos + 4 > d.size()) return false;
  r->id = u16(&d[pos]);
  r->len = u16(&d[pos + 2]);
  r->body = pos + 4;
  return r->body + r->len <= d.size();
}

// Windows-1252 from Unicode code points: Latin-1 directly, the rest through
// the base runtime's converter.
void append_utf8(std::string& s, uint32_t cp) {
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | cp >> 6);
    s += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += char(0xE0 | cp >> 12);
    s += char(0x80 | (cp >> 6 & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xF0 | cp >> 18);
    s += char(0x80 | (cp >> 12 & 0x3F));
    s += char(0x80 | (cp >> 6 & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
}

std::string utf8_to_1252(const std::string& utf8) {
  char* l = x_utf8_to_locale(utf8.c_str());
  if (!l) return std::string();
  std::string r = l;
  x_free(l);
  return r;
}

// Code points (UTF-16 decoded, or Latin-1 bytes) as Windows-1252.
std::string from_code_points(const std::vector<uint32_t>& cps) {
  bool simple = true;
  for (uint32_t cp : cps) simple = simple && (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF));
  std::string s;
  if (simple) {
    for (uint32_t cp : cps) s += char(cp);
    return s;
  }
  for (uint32_t cp : cps) append_utf8(s, cp ? cp : 0xFFFD);
  return utf8_to_1252(s);
}

// Reads a BIFF8 string (character count already known) that may continue
// across CONTINUE records; every CONTINUE that splits the characters starts
// with an option byte whose bit 0 says 8 or 16 bits for the rest.
class Cursor {
 public:
  Cursor(const std::vector<uint8_t>& d, const Record& r) : d_(d), p_(r.body), end_(r.next()) {}
  size_t pos() const { return p_; }
  size_t left() const { return end_ - p_; }
  // Moves into the next record, which must be CONTINUE.
  bool next_record() {
    Record r;
    if (!record_at(d_, end_, &r) || r.id != kContinue) return false;
    p_ = r.body;
    end_ = r.next();
    return true;
  }
  bool u8(uint8_t* v) {
    if (p_ >= end_ && !next_record()) return false;
    *v = d_[p_++];
    return true;
  }
  bool u16v(uint16_t* v) {
    if (left() == 0 && !next_record()) return false;
    if (left() < 2) return false;
    *v = u16(&d_[p_]);
    p_ += 2;
    return true;
  }
  bool u32v(uint32_t* v) {
    if (left() == 0 && !next_record()) return false;
    if (left() < 4) return false;
    *v = u32(&d_[p_]);
    p_ += 4;
    return true;
  }
  // Skips raw bytes (runs, extension data), across records.
  bool skip(size_t n) {
    while (n > 0) {
      if (left() == 0 && !next_record()) return false;
      size_t k = std::min(n, left());
      p_ += k;
      n -= k;
    }
    return true;
  }
  // The characters of a string with its option byte, then its runs and
  // extension data; `cch` characters.
  bool string(size_t cch, uint8_t flags, std::vector<uint32_t>* cps) {
    uint16_t runs = 0;
    uint32_t ext = 0;
    if ((flags & 0x08) && !u16v(&runs)) return false;
    if ((flags & 0x04) && !u32v(&ext)) return false;
    bool wide = flags & 0x01;
    cps->clear();
    cps->reserve(cch);
    uint32_t high = 0;  // a pending high surrogate
    while (cps->size() < cch) {
      if (left() == 0) {
        if (!next_record()) return false;
        uint8_t opt = 0;
        if (!u8(&opt)) return false;
        wide = opt & 0x01;
      }
      if (wide) {
        if (left() < 2) return false;
        uint32_t unit = u16(&d_[p_]);
        p_ += 2;
        if (unit >= 0xD800 && unit < 0xDC00) {
          high = unit;
          cps->push_back(0);  // counted; replaced by the pair below
          continue;
        }
        if (unit >= 0xDC00 && unit < 0xE000 && high && !cps->empty() && cps->back() == 0) {
          cps->back() = 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00);
          high = 0;
          cps->push_back(0xFEFF);  // the second unit of the pair: dropped below
          continue;
        }
        high = 0;
        cps->push_back(unit);
      } else {
        cps->push_back(d_[p_++]);
      }
    }
    // Drop the placeholders of surrogate pairs.
    std::vector<uint32_t> out;
    out.reserve(cps->size());
    for (uint32_t cp : *cps)
      if (cp != 0xFEFF) out.push_back(cp ? cp : uint32_t('?'));
    cps->swap(out);
    return skip(size_t(runs) * 4) && skip(ext);
  }

 private:
  const std::vector<uint8_t>& d_;
  size_t p_, end_;
};

}  // namespace

double DecodeRk(uint32_t rk) {
  double v;
  if (rk & 0x02) {
    v = double(int32_t(rk) >> 2);
  } else {
    uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, 8);
  }
  if (rk & 0x01) v /= 100;  // the x100 form: dividing is exact where the file means a decimal
  return v;
}

int Workbook::Version(const uint8_t* data, size_t size) {
  Workbook wb;
  if (!wb.OpenMemory(data, size, false)) return 0;
  return wb.FirstRecordVersion();
}

int Workbook::FirstRecordVersion() const {
  Record r;
  if (!record_at(data_, 0, &r)) return 0;
  switch (r.id) {
    case kBof2: return 21;
    case kBof3: return 30;
    case kBof4: return 40;
    case kBof58: return r.len >= 2 && u16(&data_[r.body]) == 0x0600 ? 80 : 50;
    default: return 0;
  }
}

int Workbook::FileVersion(const std::string& path) {
  Workbook wb;
  if (!wb.OpenFile(path, false)) return 0;
  return wb.FirstRecordVersion();
}

namespace {

const uint8_t kMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The whole workbook stream ("Workbook" in BIFF8, "Book" in BIFF5).
bool read_workbook_stream(const stg::StoragePtr& root, std::vector<uint8_t>* data, bool* biff8) {
  stg::StreamPtr stream;
  *biff8 = true;
  if (!stg::succeeded(root->open_stream("Workbook", stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &stream))) {
    *biff8 = false;
    if (!stg::succeeded(root->open_stream("Book", stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &stream)))
      return false;
  }
  stg::StatStg st;
  if (!stg::succeeded(stream->stat(&st)) || st.size > (uint64_t(1) << 31)) return false;
  data->resize(size_t(st.size));
  uint32_t got = 0;
  return stg::succeeded(stream->read(data->data(), uint32_t(data->size()), &got)) && got == data->size();
}

// The size is the file's own (a regular file: OpenFile refuses the
// others); a file that grows or shrinks meanwhile is not read whole.
bool read_whole_file(const std::string& path, std::vector<uint8_t>* out) {
  std::FILE* f = x_file_fopen_regular(path.c_str(), nullptr);
  if (!f) return false;
  struct stat st;
  bool ok = fstat(fileno(f), &st) == 0 && st.st_size >= 0 && uint64_t(st.st_size) <= (uint64_t(1) << 31);
  if (ok) {
    try {
      out->resize(size_t(st.st_size));
      ok = std::fread(out->data(), 1, out->size(), f) == out->size();
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  std::fclose(f);
  return ok;
}

}  // namespace

bool Workbook::OpenFile(const std::string& path, bool with_strings, const char** refused) {
  *this = Workbook();
  if (refused) *refused = nullptr;
  uint8_t head[8] = {};
  // A folder, FIFO or device is no workbook: refused before it is opened,
  // so nothing waits for a writer or reads without end.
  std::FILE* f = x_file_fopen_regular(path.c_str(), refused);
  if (!f) return false;
  size_t n = std::fread(head, 1, 8, f);
  std::fclose(f);
  if (n == 8 && std::memcmp(head, kMagic, 8) == 0) {
    // Compound files: only the workbook stream's sectors are read.
    stg::StoragePtr root;
    if (!stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_SHARE_DENY_WRITE, &root)) &&
        !stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_PRIORITY, &root)))
      return false;
    if (!read_workbook_stream(root, &data_, &biff8_)) return false;
    in_stream_ = true;
    return Open(with_strings);
  }
  if (!read_whole_file(path, &data_)) return false;
  Record r;
  if (!record_at(data_, 0, &r) || !is_bof(r.id)) return false;
  return Open(with_strings);
}

bool Workbook::OpenMemory(const uint8_t* data, size_t size, bool with_strings) {
  *this = Workbook();
  if (size >= 8 && std::memcmp(data, kMagic, 8) == 0) {
    stg::StoragePtr root;
    if (!stg::succeeded(stg::open_memory(data, size, &root))) return false;
    if (!read_workbook_stream(root, &data_, &biff8_)) return false;
    in_stream_ = true;
  } else {
    data_.assign(data, data + size);
    Record r;
    if (!record_at(data_, 0, &r) || !is_bof(r.id)) return false;
  }
  return Open(with_strings);
}

bool Workbook::Open(bool with_strings) {
  // The code page of 8-bit texts: in the globals (or the one sheet).
  Record r;
  size_t pos = 0;
  for (int n = 0; n < kMaxLookupRecords && record_at(data_, pos, &r); ++n, pos = r.next()) {
    if ((r.id & 0x9FF) == kEof) break;
    if (r.id == kCodepage && r.len >= 2) codepage_ = u16(&data_[r.body]);
  }
  if (with_strings && biff8_ && !ReadSharedStrings()) return false;
  return true;
}

namespace {

// 8-bit text of a code page other than Windows-1252 as UTF-8 ('?' for a
// byte the code page does not know); false when the system has no converter.
bool codepage_to_utf8(const std::string& raw, int codepage, std::string* out) {
  std::string from = codepage == 0x8000 ? "MACINTOSH" : "CP" + std::to_string(codepage);
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  if (cd == iconv_t(-1)) return false;
  std::string buf(raw.size() * 4 + 4, '\0');
  std::string in_copy = raw;
  char* in = in_copy.data();
  size_t in_left = raw.size(), out_left = buf.size();
  char* o = buf.data();
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &o, &out_left) == size_t(-1)) {
      if (out_left == 0) break;
      ++in;  // a byte the code page does not know
      --in_left;
      *o++ = '?';
      --out_left;
    }
  }
  iconv_close(cd);
  buf.resize(buf.size() - out_left);
  *out = std::move(buf);
  return true;
}

bool is_1252_codepage(int codepage) {
  return codepage == 1252 || codepage == 367 || codepage == 1200 || codepage == 0x8001;
}

}  // namespace

std::string Workbook::Text8(const uint8_t* p, size_t n) const {
  if (biff8_) {  // compressed UTF-16: Latin-1
    std::vector<uint32_t> cps(p, p + n);
    return from_code_points(cps);
  }
  std::string raw(reinterpret_cast<const char*>(p), n);
  std::string utf8;
  if (is_1252_codepage(codepage_) || !codepage_to_utf8(raw, codepage_, &utf8)) return raw;
  return utf8_to_1252(utf8);
}

bool Workbook::ReadSharedStrings() {
  Record r;
  size_t pos = 0;
  while (true) {
    if (!record_at(data_, pos, &r)) return false;
    if ((r.id & 0x9FF) == kEof) return true;  // no strings at all
    if (r.id == kSst) break;
    pos = r.next();
  }
  if (r.len < 8) return false;
  uint32_t n = u32(&data_[r.body + 4]);
  // Every string takes at least three bytes: a larger count is damage.
  if (n > data_.size() / 3) return false;
  sst_.reserve(n);
  Cursor c(data_, r);
  c.skip(8);
  std::vector<uint32_t> cps;
  for (uint32_t k = 0; k < n; ++k) {
    uint16_t cch = 0;
    uint8_t flags = 0;
    if (!c.u16v(&cch) || !c.u8(&flags)) return false;
    if (!c.string(cch, flags, &cps)) return false;
    sst_.push_back(from_code_points(cps));
  }
  return true;
}

bool Workbook::BofAt(size_t pos, bool* biff3_layout) const {
  Record r;
  if (!record_at(data_, pos, &r) || !is_bof(r.id)) return false;
  *biff3_layout = (r.id & 0xE00) != 0;
  return true;
}

namespace {

// Case is ignored for the letters that have a simple capital: ASCII, Latin-1,
// Greek and Cyrillic.
char32_t fold_case(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

bool same_sheet_name(std::u32string a, std::u32string b) {
  a = a.substr(0, 32);
  b = b.substr(0, 32);
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (fold_case(a[k]) != fold_case(b[k])) return false;
  return true;
}

std::u32string utf8_code_points(const std::string& s) {
  std::u32string out;
  for (size_t k = 0; k < s.size();) {
    uint32_t cp = 0;
    size_t n = x_utf8_decode(s.data() + k, s.size() - k, &cp);
    if (n == 0) {  // a byte that is no UTF-8: taken as Windows-1252
      cp = x_cp1252_to_unicode(uint8_t(s[k]));
      n = 1;
    }
    out += char32_t(cp);
    k += n;
  }
  return out;
}

std::string code_points_utf8(const std::u32string& cps) {
  std::string out;
  for (char32_t c : cps) append_utf8(out, c ? uint32_t(c) : 0xFFFD);
  return out;
}

}  // namespace

std::u32string Workbook::Text8CodePoints(const uint8_t* p, size_t n) const {
  std::u32string out;
  if (biff8_) {  // compressed UTF-16: Latin-1
    for (size_t k = 0; k < n; ++k) out += char32_t(p[k]);
    return out;
  }
  std::string raw(reinterpret_cast<const char*>(p), n), utf8;
  if (!is_1252_codepage(codepage_) && codepage_to_utf8(raw, codepage_, &utf8)) return utf8_code_points(utf8);
  for (size_t k = 0; k < n; ++k) out += char32_t(x_cp1252_to_unicode(p[k]));
  return out;
}

bool Workbook::BoundsheetName(size_t body, size_t len, std::u32string* name) const {
  const uint8_t* b = &data_[body];
  size_t cch = b[6];
  name->clear();
  if (biff8_) {
    if (len < 8) return false;
    Record r;
    r.id = kBoundsheet;
    r.body = body;
    r.len = len;
    Cursor c(data_, r);
    c.skip(8);
    std::vector<uint32_t> cps;
    if (!c.string(cch, b[7] & 0x01, &cps)) return false;
    for (uint32_t cp : cps) *name += char32_t(cp);
    return true;
  }
  *name = Text8CodePoints(b + 7, std::min(cch, len - 7));
  return true;
}

// Walks the globals for BOUNDSHEET records: by name (name not null) or by
// position from 1.
bool Workbook::FindSheet(const std::u32string* name, int index) {
  selected_ = false;
  if (!in_stream_) {
    sheet_offset_ = 0;
    selected_ = true;
    return true;
  }
  Record r;
  size_t pos = 0;
  int visible = 0;
  for (int n = 0; n < kMaxLookupRecords && record_at(data_, pos, &r); ++n, pos = r.next()) {
    uint16_t key = r.id & 0x9FF;
    if (key == kEof || r.id == kFilepass) return false;
    if (r.id != kBoundsheet || r.len < 7) continue;
    const uint8_t* b = &data_[r.body];
    uint32_t bof = u32(b);
    uint16_t flags = u16(b + 4);
    if (flags != 0) continue;
    ++visible;
    bool match = false;
    if (name) {
      std::u32string sheet;
      if (!BoundsheetName(r.body, r.len, &sheet)) continue;
      match = name->empty() || same_sheet_name(*name, sheet);
    } else {
      match = visible == index;
    }
    if (match) {
      bool layout = false;
      if (!BofAt(bof, &layout)) return false;
      sheet_offset_ = bof;
      selected_ = true;
      return true;
    }
  }
  return false;
}

bool Workbook::SelectSheetByName(const std::string& cp1252_name) {
  std::u32string name;
  for (unsigned char c : cp1252_name) name += char32_t(x_cp1252_to_unicode(c));
  return FindSheet(&name, 0);
}
bool Workbook::SelectSheetByUtf8Name(const std::string& utf8_name) {
  const std::u32string name = utf8_code_points(utf8_name);
  return FindSheet(&name, 0);
}
bool Workbook::SelectSheetByIndex(int k) { return FindSheet(nullptr, k); }

std::vector<std::u32string> Workbook::SheetNameList(size_t max) const {
  std::vector<std::u32string> names;
  if (!in_stream_) return names;
  Record r;
  size_t pos = 0;
  for (int n = 0; n < kMaxLookupRecords; ++n, pos = r.next()) {
    if (!record_at(data_, pos, &r) || r.id == kFilepass) return {};
    if ((r.id & 0x9FF) == kEof) return names;
    if (r.id != kBoundsheet || r.len < 7) continue;
    const uint8_t* b = &data_[r.body];
    if (u16(b + 4) != 0) continue;
    if (b[6] >= 128) return {};
    std::u32string sheet;
    if (!BoundsheetName(r.body, r.len, &sheet)) return {};
    if (names.size() < max) names.push_back(sheet.substr(0, 32));
  }
  return {};
}

std::vector<std::string> Workbook::SheetNames(size_t max) const {
  std::vector<std::string> out;
  for (const std::u32string& name : SheetNameList(max)) {
    std::vector<uint32_t> cps(name.begin(), name.end());
    out.push_back(from_code_points(cps));
  }
  return out;
}

std::vector<std::string> Workbook::SheetNamesUtf8(size_t max) const {
  std::vector<std::string> out;
  for (const std::u32string& name : SheetNameList(max)) out.push_back(code_points_utf8(name));
  return out;
}

bool Workbook::Dimensions(uint32_t* row0, uint32_t* row1, uint32_t* col0, uint32_t* col1) const {
  bool layout = false;
  if (!selected_ || !BofAt(sheet_offset_, &layout)) return false;
  Record r;
  size_t pos = sheet_offset_;
  while (record_at(data_, pos, &r)) {
    if (pos != sheet_offset_ && (r.id & 0x9FF) == kEof) return false;
    if ((r.id & 0x9FF) == kDimensions && pos != sheet_offset_) {
      const uint8_t* b = &data_[r.body];
      uint32_t max_rows = biff8_ ? 65536 : 16384;
      if (biff8_) {
        if (r.len < 12) return false;
        *row0 = u32(b), *row1 = u32(b + 4), *col0 = u16(b + 8), *col1 = u16(b + 10);
      } else {
        if (r.len < 8) return false;
        *row0 = u16(b), *row1 = u16(b + 2), *col0 = u16(b + 4), *col1 = u16(b + 6);
      }
      return *row1 <= max_rows && *col1 <= 256 && *row0 <= *row1 && *col0 <= *col1;
    }
    pos = r.next();
  }
  return false;
}

bool Workbook::ReadCells(int options, const CellCallback& callback) const {
  bool biff3_layout = false;
  if (!selected_ || !BofAt(sheet_offset_, &biff3_layout)) return false;
  const size_t vo = biff3_layout ? 6 : 7;  // the value's offset in a cell record
  Record r;
  size_t pos = sheet_offset_;
  bool first = true;
  Cell cell;
  std::vector<uint32_t> cps;
  while (record_at(data_, pos, &r)) {
    pos = r.next();
    if (r.len > kMaxRecord) return false;
    uint16_t key = r.id & 0x9FF;
    if (first) {  // the sheet's own BOF
      first = false;
      continue;
    }
    if (key == kEof) return true;
    if (r.id & 0x1000) continue;  // chart records
    const uint8_t* b = &data_[r.body];
    const size_t n = r.len;
    auto deliver = [&](int) { return callback(cell); };
    switch (key) {
      case kMulrk: {
        if (!(options & (kInteger | kNumber))) break;
        if (n < 6) return false;
        cell.kind = kNumber;
        cell.row = u16(b);
        uint32_t col = u16(b + 2);
        for (size_t q = 4; q + 6 <= n - 2; q += 6, ++col) {
          cell.col = col;
          cell.value = DecodeRk(u32(b + q + 2));
          if (!deliver(kNumber)) return false;
        }
        break;
      }
      case kLabelsst: {
        if (n < 10) return false;
        cell.kind = kLabel;
        cell.row = u16(b);
        cell.col = u16(b + 2);
        uint32_t k = u32(b + 6);
        cell.text = k < sst_.size() ? sst_[k] : std::string();
        if (!deliver(kLabel)) return false;
        break;
      }
      case kRk: {
        if (!(options & (kInteger | kNumber))) break;
        if (n < 10) return false;
        cell.kind = kNumber;
        cell.row = u16(b);
        cell.col = u16(b + 2);
        cell.value = DecodeRk(u32(b + 6));
        if (!deliver(kNumber)) return false;
        break;
      }
      case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: {
        static const int kKinds[] = {0, kBlank, kInteger, kNumber, kLabel, kBoolErr, 0};
        if (n < vo) return false;
        cell.row = u16(b);
        cell.col = u16(b + 2);
        int kind = kKinds[key];
        if (key == 0x06) {  // FORMULA: the cached result decides
          if (n < vo + 8) return false;
          const uint8_t* res = b + vo;
          if (res[6] == 0xFF && res[7] == 0xFF) {
            if (res[0] == 1 || res[0] == 2) {
              kind = kBoolErr;
              cell.value = res[2] + (res[0] == 2 ? 256 : 0);
            } else if (res[0] == 0) {
              if (!(options & kLabel)) break;
              // The text itself follows in a STRING record, which is not
              // read: the cell carries nothing of an earlier one.
              cell.kind = kFormulaText;
              cell.value = 0;
              cell.text.clear();
              if (!deliver(kFormulaText)) return false;
              break;
            } else {
              break;
            }
          } else {
            kind = kNumber;
            cell.value = f64(res);
          }
          if (!(options & kind)) break;
          cell.kind = kind;
          if (!deliver(kind)) return false;
          break;
        }
        if (!(options & kind)) break;
        cell.kind = kind;
        switch (kind) {
          case kInteger:
            if (n < vo + 2) return false;
            cell.value = u16(b + vo);
            break;
          case kNumber:
            if (n < vo + 8) return false;
            cell.value = f64(b + vo);
            break;
          case kBoolErr:
            if (n < vo + 2) return false;
            cell.value = b[vo] + (b[vo + 1] ? 256 : 0);
            break;
          case kLabel: {
            size_t cch, at;
            if (!biff3_layout) {  // BIFF2: u8 length at 7
              if (n < 8) return false;
              cch = b[7];
              at = 8;
            } else {
              if (n < 8) return false;
              cch = u16(b + 6);
              at = 8;
            }
            if (biff8_) {  // BIFF8: an option byte, then 8- or 16-bit characters
              if (n < 9) return false;
              Cursor c(data_, r);
              c.skip(8);
              uint8_t flags = 0;
              if (!c.u8(&flags) || !c.string(cch, flags, &cps)) return false;
              cell.text = from_code_points(cps);
            } else {
              cell.text = Text8(b + at, std::min(cch, n - at));
            }
            if (cell.text.size() > 255 && !biff8_) cell.text.resize(255);
            break;
          }
          default: break;
        }
        if (!deliver(kind)) return false;
        break;
      }
      default: break;
    }
  }
  return false;  // the data ended before the sheet's EOF
}

}  // namespace biff
