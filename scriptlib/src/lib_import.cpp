// The import engine: lexer, parser actions, field classification, the field
// stream and the building of the result matrices.
#include "lib_import.h"

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "import_grammar.hpp"
#include "lib_text.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_mem.h"

namespace lmlib {
namespace {

constexpr size_t kChunk = 8192;
// The read buffer: a plain line must fit in it whole (with one more chunk).
constexpr size_t kBuffer = 16 * kChunk;
constexpr size_t kBlock = size_t(2) << 20;
// Plain lines wider than this take the lexer's way: column-major stores of
// many columns at once would each touch another page.
constexpr int kPlainMaxCols = 64;

// kDense: the run of plain lines stands here in the stream.
enum Kind : uint8_t { kBlank = 1, kNumber = 3, kText = 4, kEnd = 6, kNext = 7, kStop = 8, kDense = 9 };

bool blank_or_tab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Stream blocks are mapped on their own, 2 MiB aligned, on huge pages where
// the system offers them: one page fault per block instead of one per 4 KiB
// (faults dominate large imports), and every block goes back to the system
// as soon as it has been walked.
Import::Block::Block(size_t n) {
  size_t want = n <= kBlock ? kBlock : (n + 4095) & ~size_t(4095);
  size_t span = want + kBlock;
  void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  auto base = reinterpret_cast<uintptr_t>(m);
  uintptr_t aligned = (base + kBlock - 1) & ~uintptr_t(kBlock - 1);
  if (aligned > base) munmap(m, aligned - base);
  uintptr_t end = base + span, keep_end = aligned + want;
  if (end > keep_end) munmap(reinterpret_cast<void*>(keep_end), end - keep_end);
  madvise(reinterpret_cast<void*>(aligned), want, MADV_HUGEPAGE);
  data = reinterpret_cast<uint8_t*>(aligned);
  size = want;
}

Import::Block::~Block() {
  if (data) munmap(data, size);
}

void hint_huge_pages(void* p, size_t bytes) {
  // Whole pages inside the range only.
  auto a = (reinterpret_cast<uintptr_t>(p) + 4095) & ~uintptr_t(4095);
  auto e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~uintptr_t(4095);
  if (e > a + (size_t(2) << 20)) madvise(reinterpret_cast<void*>(a), e - a, MADV_HUGEPAGE);
}

namespace {

// A decimal number by the C library's rules (leading white space, sign,
// digits, point, exponent; also inf, nan and hexadecimal forms such as 0x1A
// and 0x1.8p3), with only blanks and tabs behind it. Plain decimals take the
// fast path (from_chars stops at the x of a hexadecimal form, which then goes
// to strtod); both paths round correctly, so their results are the same.
bool parse_number(const std::string& s, double* out) {
  const char* p = s.c_str();
  const char* end = p + s.size();
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  const char* start = p;
  const char* q = p;
  if (q < end && (*q == '+' || *q == '-')) ++q;
  const char* digits = q;
  while (q < end && *q >= '0' && *q <= '9') ++q;
  bool any = q > digits;
  if (q < end && *q == '.') {
    ++q;
    const char* f = q;
    while (q < end && *q >= '0' && *q <= '9') ++q;
    any = any || q > f;
  }
  if (any && q < end && (*q == 'e' || *q == 'E')) {
    const char* e = q + 1;
    if (e < end && (*e == '+' || *e == '-')) ++e;
    const char* ed = e;
    while (e < end && *e >= '0' && *e <= '9') ++e;
    if (e > ed) q = e;
  }
  if (any) {
    const char* rest = q;
    while (rest < end && blank_or_tab(*rest)) ++rest;
    if (rest == end) {
      const char* from = *start == '+' ? start + 1 : start;
      auto r = std::from_chars(from, q, *out);
      if (r.ec == std::errc() && r.ptr == q) return true;
      if (r.ec == std::errc::result_out_of_range) {
        // Overflow and underflow: the C library's inf and denormal results.
        *out = strtod_l(start, nullptr, c_locale());
        return true;
      }
    }
  }
  char* stop = nullptr;
  double v = strtod_l(start, &stop, c_locale());
  if (stop == start) return false;
  while (stop < end && blank_or_tab(*stop)) ++stop;
  if (stop != end) return false;
  *out = v;
  return true;
}

bool digit(char c) { return unsigned(c - '0') < 10; }

// The text of a number written with `group` between groups of three digits
// ("1.013,25" with a decimal comma, "1,234.5" or "1 234,5"), the marks
// taken out; false when the text cannot be such a number: a mark that is
// not between groups ("2.5" where points group, "12.34"), or a point where
// a comma is the decimal mark and blanks group.
bool ungroup(const std::string& t, char decimal, char group, std::string* out) {
  const char other = decimal == ',' ? '.' : ',';
  if (group != other && t.find(other) != std::string::npos) return false;
  size_t p = 0;
  while (p < t.size() && blank_or_tab(t[p])) ++p;
  if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
  // The whole part: digits, and the marks between them.
  size_t first = p, run = 0, groups = 0;
  bool any_mark = false;
  for (; p < t.size(); ++p) {
    if (digit(t[p])) {
      ++run;
      continue;
    }
    if (t[p] != group || run == 0 || p + 1 >= t.size() || !digit(t[p + 1])) break;
    if ((groups == 0 && run > 3) || (groups > 0 && run != 3)) return false;
    any_mark = true;
    ++groups;
    run = 0;
  }
  if (any_mark && run != 3) return false;
  // A mark anywhere else is no number's.
  if (group != ' ' && t.find(group, p) != std::string::npos) return false;
  *out = t;
  if (!any_mark) return true;
  std::string whole = t.substr(first, p - first);
  whole.erase(std::remove(whole.begin(), whole.end(), group), whole.end());
  *out = t.substr(0, first) + whole + t.substr(p);
  return true;
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A line of plain decimals at p: digits with an optional leading minus,
// point and exponent (read exactly as strtod reads them: short ones by one
// exact product or quotient, the others by from_chars), between
// runs of blanks and tabs (`blanks`) or single `sep` characters with spaces
// around them, ended by LF, CR LF or a lone CR. Returns the bytes of the line
// with its end and the values in v[0 .. *n), 0 when the line is anything else
// (the lexer then reads it), -1 when the buffer ends before the line does.
ptrdiff_t plain_line(const char* p, const char* e, bool blanks, char sep, double* v, int* n) {
  const char* line = p;
  int k = 0;
  if (blanks)
    while (p < e && (*p == ' ' || *p == '\t')) ++p;
  for (;;) {
    if (!blanks)
      while (p < e && *p == ' ') ++p;
    const char* start = p;
    bool minus = p < e && *p == '-';
    if (minus) ++p;
    // The first 19 digits as an integer m, and a power of ten.
    uint64_t m = 0;
    int count = 0, scale = 0;
    const char* d = p;
    for (; p < e && digit(*p); ++p, ++count)
      if (count < 19) m = m * 10 + uint64_t(*p - '0');
    bool any = p > d;
    if (p < e && *p == '.') {
      const char* f = ++p;
      for (; p < e && digit(*p); ++p, ++count, --scale)
        if (count < 19) m = m * 10 + uint64_t(*p - '0');
      any = any || p > f;
    }
    if (p == e) return -1;
    if (!any) return 0;
    if (*p == 'e' || *p == 'E') {
      const char* x = p + 1;
      bool down = x < e && *x == '-';
      if (x < e && (*x == '+' || *x == '-')) ++x;
      const char* xd = x;
      int power = 0;
      while (x < e && digit(*x)) {
        if (power < 100000) power = power * 10 + (*x - '0');
        ++x;
      }
      if (x == e) return -1;
      if (x == xd) return 0;
      scale += down ? -power : power;
      p = x;
    }
    if (k == kPlainMaxCols) return 0;
    if (count <= 19 && m == 0) {
      v[k] = minus ? -0.0 : 0.0;
    } else if (count <= 19 && m <= (uint64_t(1) << 53) && scale >= -22 && scale <= 22) {
      // Both m and the power of ten are exact doubles: one division or
      // product rounds once, to the double nearest the decimal (as strtod).
      double a = double(m);
      a = scale < 0 ? a / kPowersOfTen[-scale] : a * kPowersOfTen[scale];
      v[k] = minus ? -a : a;
    } else {
      auto r = std::from_chars(start, p, v[k]);
      if (r.ec != std::errc() || r.ptr != p) return 0;  // out of range: strtod's results
    }
    ++k;
    const char* q = p;
    if (blanks) {
      while (q < e && (*q == ' ' || *q == '\t')) ++q;
    } else {
      while (q < e && *q == ' ') ++q;
    }
    if (q == e) return -1;
    if (*q == '\n' || *q == '\r') {
      *n = k;
      if (*q == '\n') return q + 1 - line;
      if (q + 1 == e) return -1;
      if (q[1] == '\r') return 0;  // runs of CRs are the lexer's
      return q + (q[1] == '\n' ? 2 : 1) - line;
    }
    if (blanks) {
      if (q == p) return 0;
    } else {
      if (*q != sep) return 0;
      ++q;
    }
    p = q;
  }
}

// A separator that can stand between plain decimals without being read as
// part of one.
bool plain_separator(char c) {
  return !digit(c) && !std::strchr(".+-eE \n\r\x1a\"", c) && c != 0;
}

}  // namespace

Import::Import(const ImportOptions& o) : opt_(o) {
  std::string seps = opt_.separators.substr(0, 20);
  for (unsigned char c : seps) sep_[c] = true;
  if (sep_[unsigned(' ')]) sep_[unsigned('\t')] = true;
  skip_blanks_ = !seps.empty() && seps[0] == ' ';
  // Bytes that end a run of field text, or need Get()'s care.
  for (int c = 0; c < 256; ++c) stop_[c] = sep_[c];
  stop_[static_cast<unsigned char>(opt_.record)] = true;
  stop_[unsigned('\r')] = stop_[0] = stop_[26] = true;
  buf_.resize(kBuffer);
  // Plain lines: LF records, decimal points, no number texts kept.
  bool blanks = skip_blanks_ && seps.find_first_not_of(" \t") == std::string::npos;
  bool one = seps.size() == 1 && plain_separator(seps[0]);
  plain_ok_ = opt_.record == '\n' && opt_.decimal == '.' && !opt_.group && !opt_.keep_number_text && (blanks || one);
  plain_blanks_ = blanks;
  plain_sep_ = one ? seps[0] : 0;
}

Import::~Import() { x_free(dense_); }

// Moves the unread bytes to the front of the buffer and reads a chunk
// behind them; the bytes read (0 at the end, or when the buffer is full).
size_t Import::Refill() {
  // A request to stop ends the text here, between two chunks: a source that
  // never pauses (a FIFO's writer that streams on) would otherwise be read
  // and parsed to its end, and a read the request cut short ends as a
  // source's end does; either way nothing read is made into results.
  if (stopped_ || x_interrupt_pending()) {
    stopped_ = true;
    return 0;
  }
  size_t keep = len_ - pos_;
  if (keep + kChunk > buf_.size()) return 0;
  if (keep) std::memmove(buf_.data(), buf_.data() + pos_, keep);
  pos_ = 0;
  len_ = keep;
  size_t got = src_->Read(buf_.data() + keep, kChunk);
  if (got == 0 && x_interrupt_pending()) {
    stopped_ = true;
    return 0;
  }
  len_ += got;
  read_total_ += got;
  if (progress_ && got) progress_(progress_ctx_, read_total_);
  // A UTF-8 byte-order mark before the text is no part of the first field.
  if (read_total_ == got && got >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  return got;
}

int Import::Get() {
  if (npushed_) return pushed_[--npushed_];
  for (;;) {
    if (ended_) return -1;
    if (pos_ == len_) {
      pos_ = len_ = 0;
      if (Refill() == 0) {
        ended_ = true;
        return -1;
      }
      if (pos_ == len_) continue;
    }
    int c = static_cast<unsigned char>(buf_[pos_++]);
    if (c == 0 || c == 26) {
      ended_ = true;  // the end-of-file mark or a zero byte ends the text
      ended_at_mark_ = c == 26;
      return -1;
    }
    if (c == '\r') {
      // CR LF and a lone CR are line feeds.
      int d = Get();
      if (d != '\n' && d >= 0) Unget(d);
      return '\n';
    }
    return c;
  }
}

void Import::Unget(int c) { pushed_[npushed_++] = c; }

// Reads plain lines while they come, each as wide as the first, into the
// dense block; the lexer goes on at the first other line. Called between
// records only, so that the parser has nothing pending.
void Import::PlainLines() {
  double v[kPlainMaxCols];
  while (!ended_) {
    int n = 0;
    ptrdiff_t used = plain_line(buf_.data() + pos_, buf_.data() + len_, plain_blanks_, plain_sep_, v, &n);
    if (used < 0 && Refill() > 0) continue;
    if (used <= 0 || !DenseRow(v, n)) break;
    pos_ += size_t(used);
  }
  if (dense_rows_ > 0) EndDense();
}

bool Import::DenseRow(const double* v, int64_t n) {
  if (dense_rows_ == 0) {
    // The run starts: a block sized for the rest of the text by the mean
    // length of the lines in the buffer (a little more; the block is cut to
    // size at the end and grows if need be).
    size_t lines = size_t(std::count(buf_.data() + pos_, buf_.data() + len_, '\n'));
    if (!lines) lines = size_t(std::count(buf_.data() + pos_, buf_.data() + len_, '\r'));
    if (!lines) lines = 1;
    uint64_t done = read_total_ - (len_ - pos_);
    uint64_t total = src_->Size();
    uint64_t rest = total > done ? total - done : len_ - pos_;
    double estimate = double(rest) / (double(len_ - pos_) / double(lines)) * 1.01 + 16;
    int64_t first = rows_ + pending_ends_;
    double most = double(INT32_MAX - 1) / double(n) - double(first);
    if (most < 1) {
      dense_over_ = true;
      return false;
    }
    dense_cols_ = n;
    dense_first_ = first;
    dense_from_ = done;
    if (!DenseStride(first + int64_t(std::min(estimate, most)))) {
      dense_over_ = true;
      return false;
    }
    FlushEnds();
    uint8_t mark = kDense;
    PutBytes(&mark, 1);
  } else if (n != dense_cols_) {
    return false;
  } else if (dense_first_ + dense_rows_ == dense_stride_) {
    // Short of rows: a new estimate by the mean length of the run's lines.
    uint64_t done = read_total_ - (len_ - pos_);
    uint64_t total = src_->Size();
    double rest = total > done ? double(total - done) : 0;
    double mean = double(done - dense_from_) / double(dense_rows_);
    double most = double(INT32_MAX - 1) / double(n);
    double grown = std::max(double(dense_stride_) * 1.25, double(dense_stride_) + rest / mean * 1.01) + 16;
    grown = std::min(grown, most);
    if (grown <= double(dense_stride_) || !DenseStride(int64_t(grown))) return false;
  }
  double* at = dense_ + 1 + dense_first_ + dense_rows_;
  for (int64_t c = 0; c < n; ++c) at[c * dense_stride_] = v[c];
  ++dense_rows_;
  return true;
}

// Gives the dense block `stride` rows a column, the run's values moved along.
bool Import::DenseStride(int64_t stride) {
  size_t bytes = (size_t(stride) * size_t(dense_cols_) + 1) * sizeof(double);
  if (dense_ && stride < dense_stride_) {
    for (int64_t c = 1; c < dense_cols_; ++c)
      std::memmove(dense_ + 1 + dense_first_ + c * stride, dense_ + 1 + dense_first_ + c * dense_stride_,
                   size_t(dense_rows_) * sizeof(double));
    if (void* p = x_realloc(dense_, bytes)) dense_ = static_cast<double*>(p);
    dense_stride_ = stride;
    return true;
  }
  auto* p = static_cast<double*>(x_malloc(bytes));
  if (!p) return false;
  hint_huge_pages(p, bytes);
  if (dense_)
    for (int64_t c = 0; c < dense_cols_; ++c)
      std::memcpy(p + 1 + dense_first_ + c * stride, dense_ + 1 + dense_first_ + c * dense_stride_,
                  size_t(dense_rows_) * sizeof(double));
  x_free(dense_);
  dense_ = p;
  dense_stride_ = stride;
  return true;
}

// The run is over: its rows count as records of the stream, the last one's
// end still pending as after any record.
void Import::EndDense() {
  dense_over_ = true;
  rows_ = dense_first_ + dense_rows_ - 1;
  pending_ends_ = 1;
  if (dense_cols_ > cols_) cols_ = dense_cols_;
  fields_ += dense_rows_ * dense_cols_;
}

bool Import::AllocValues(MatrixDesc* m) {
  if (dense_ && dense_cols_ == cols_) {
    // Every row is as wide as the run's: its block becomes the values, the
    // other rows are filled in by Build.
    if (rows_ != dense_stride_ && !DenseStride(rows_)) return false;
    m->elems = dense_;
    m->rows = int32_t(rows_);
    m->cols = int32_t(cols_);
    m->count = int32_t(rows_ * cols_);
    dense_ = nullptr;
    dense_taken_ = true;
    return true;
  }
  return vn_AllocRealMatrix(m, int32_t(rows_), int32_t(cols_)) != 0;
}

int Import::NextToken(int* slot) {
  const int rec = static_cast<unsigned char>(opt_.record);
  if (plain_ok_ && record_start_ && !dense_over_ && npushed_ == 0 && records_ == rseps_) PlainLines();
  int c = Get();
  if (skip_blanks_)
    while (c == ' ' || c == '\t') c = Get();
  if (c < 0) {
    if (!eof_rsep_) {
      eof_rsep_ = true;  // the last record is closed once
      record_start_ = true;
      ++rseps_;
      return RSEP;
    }
    return 0;
  }
  if (c == rec) {
    record_start_ = true;
    ++rseps_;
    return RSEP;
  }
  if (IsSep(c)) {
    if (record_start_) {
      Unget(c);
      record_start_ = false;
      return BLANK_FIELD;
    }
    int d = Get();
    if (d >= 0) Unget(d);
    return IsSep(d) ? BLANK_FIELD : FSEP;
  }
  record_start_ = false;
  *slot = next_slot_;
  std::string& t = slots_[next_slot_];
  next_slot_ = (next_slot_ + 1) & 3;
  t.clear();
  const bool quoted = opt_.quotes && c == '"';
  if (quoted) {
    for (;;) {
      c = Get();
      if (c < 0) break;
      if (c == '"') {
        c = Get();
        if (c == '"') {
          t += '"';  // a doubled quote stands for one
          continue;
        }
        break;
      }
      t += char(c);
    }
  }
  // Field texts are kept whole (no 254-character cut). Runs of ordinary
  // bytes are copied straight from the buffer.
  while (c >= 0 && c != rec && !IsSep(c)) {
    t += char(c);
    if (npushed_ == 0 && pos_ < len_) {
      const char* b = buf_.data() + pos_;
      const char* e = buf_.data() + len_;
      const char* q = b;
      while (q < e && !stop_[static_cast<unsigned char>(*q)]) ++q;
      t.append(b, size_t(q - b));
      pos_ += size_t(q - b);
    }
    c = Get();
  }
  if (c >= 0) Unget(c);
  // A quoted empty field ("") holds nothing: a blank, as an empty one is.
  slot_blank_[*slot] = quoted && t.empty();
  return FIELD;
}

void Import::PutBytes(const void* p, size_t n) {
  // An entry never crosses a block end: a new block is chained first.
  if (blocks_.empty() || block_used_ + n + 1 > blocks_.back()->size) {
    if (!blocks_.empty()) blocks_.back()->data[block_used_] = kNext;
    blocks_.push_back(std::make_unique<Block>(n + 1));
    block_used_ = 0;
  }
  std::memcpy(blocks_.back()->data + block_used_, p, n);
  block_used_ += n;
}

void Import::FlushEnds() {
  // End-of-record entries are written when something follows them, so that
  // trailing empty lines make no rows.
  for (; pending_ends_ > 0; --pending_ends_) {
    uint8_t e = kEnd;
    PutBytes(&e, 1);
    ++rows_;
  }
}

void Import::Blank() {
  FlushEnds();
  uint8_t b = kBlank;
  PutBytes(&b, 1);
  ++cur_fields_;
}

void Import::Field(int slot) {
  FlushEnds();
  std::string& t = slots_[slot];
  double v;
  if (slot_blank_[slot]) blank_text_ = true;
  if (Classify(t, &v)) {
    uint8_t e[9];
    e[0] = kNumber;
    std::memcpy(e + 1, &v, 8);
    if (!opt_.keep_number_text) {
      PutBytes(e, 9);
    } else {
      std::string entry(reinterpret_cast<char*>(e), 9);
      entry.append(t.c_str(), t.size() + 1);
      PutBytes(entry.data(), entry.size());
    }
    ++fields_;
  } else if (t.empty() && blank_text_) {
    uint8_t b = kBlank;
    PutBytes(&b, 1);
  } else {
    std::string entry(1, char(kText));
    entry.append(t.c_str(), t.size() + 1);
    PutBytes(entry.data(), entry.size());
    ++fields_;
  }
  blank_text_ = false;
  ++cur_fields_;
}

void Import::EndRecord() {
  ++records_;
  if (cur_fields_ > cols_) cols_ = cur_fields_;
  cur_fields_ = 0;
  ++pending_ends_;
}

bool Import::Classify(std::string& t, double* value) {
  std::string written;  // the text as it stands, where marks were taken out
  if (opt_.group) {
    std::string plain;
    if (ungroup(t, opt_.decimal, opt_.group, &plain)) {
      written.swap(t);
      t.swap(plain);
    } else {
      return ClassifyText(t);
    }
  }
  size_t comma = std::string::npos;
  if (opt_.decimal == ',') {
    comma = t.find(',');
    if (comma != std::string::npos) t[comma] = '.';
  }
  if (parse_number(t, value)) return true;
  if (!written.empty()) t.swap(written);
  else if (comma != std::string::npos) t[comma] = ',';
  return ClassifyText(t);
}

bool Import::ClassifyText(std::string& t) {
  if (!t.empty() && t[0] == '"') {
    if (t == "\"" || t == "\"\"") {
      blank_text_ = true;  // a quote or two alone: a blank field
      t.clear();
      return false;
    }
    t.erase(0, 1);
    if (!t.empty() && t.back() == '"') t.pop_back();
  }
  return false;
}

bool Import::Run(ImportSource* src, void (*progress)(void*, uint64_t), void* ctx) {
  src_ = src;
  progress_ = progress;
  progress_ctx_ = ctx;
  const char* env = std::getenv("YYDEBUG");
  int trace = env && env[0] >= '0' && env[0] <= '9' ? env[0] - '0' : 0;
  if (trace) plain_ok_ = false;  // a trace shows every line's tokens
  int rc;
  try {
    rc = run_import_parser(this, trace);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (rc != 0 || stopped_) return false;
  // The last record's end and those of trailing empty lines are dropped:
  // the last record is a row without them.
  pending_ends_ = 0;
  rows_ += 1;
  uint8_t stop = kStop;
  try {
    PutBytes(&stop, 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return cols_ > 0;  // no field at all: nothing was imported
}

bool Import::Build(MatrixDesc* values, MatrixDesc* texts, bool number_texts, MatrixDesc* types, bool numeric_types) {
  const int64_t R = rows_, C = cols_;
  int64_t r = 0, c = 0;
  auto put_blank = [&](int64_t k) -> bool {
    if (values) values->re[k] = 0;
    if (types) {
      if (numeric_types) {
        types->re[k] = 3;
      } else if (!(types->str[k] = ql_StrDup("B"))) {
        return false;
      }
    }
    return true;
  };
  auto pad_row = [&]() -> bool {
    for (; c < C; ++c)
      if (!put_blank(1 + r + c * R)) return false;
    return true;
  };
  // A request to stop is heard block by block (2 MiB of the stream), in
  // each column of a run of plain lines and every kRowsBetweenLooks of its
  // rows: building the results of a large text takes seconds.
  constexpr int64_t kRowsBetweenLooks = int64_t(1) << 16;
  auto stop_asked = [&]() {
    if (x_interrupt_pending()) stopped_ = true;
    return stopped_;
  };
  for (size_t b = 0; b < blocks_.size(); ++b) {
    if (stop_asked()) return false;
    const uint8_t* p = blocks_[b]->data;
    for (;;) {
      uint8_t kind = *p++;
      if (kind == kNext) break;
      if (kind == kStop) {
        blocks_.clear();
        return pad_row();
      }
      if (kind == kEnd) {
        if (!pad_row()) return false;
        ++r;
        c = 0;
        continue;
      }
      if (kind == kDense) {
        // The run of plain lines: rows r .. r + dense_rows_ - 1, full.
        for (int64_t j = 0; j < dense_cols_; ++j) {
          if (stop_asked()) return false;
          int64_t k = 1 + r + j * R;
          if (values && !dense_taken_)
            std::memcpy(values->re + k, dense_ + 1 + r + j * dense_stride_, size_t(dense_rows_) * sizeof(double));
          if (types && numeric_types) std::fill(types->re + k, types->re + k + dense_rows_, 0.0);
        }
        for (int64_t i = 0; i < dense_rows_; ++i, ++r) {
          if (C > dense_cols_ && i % kRowsBetweenLooks == 0 && stop_asked()) return false;
          for (c = dense_cols_; c < C; ++c)
            if (!put_blank(1 + r + c * R)) return false;
        }
        --r;
        x_free(dense_);
        dense_ = nullptr;
        continue;
      }
      int64_t k = 1 + r + c * R;
      ++c;
      if (kind == kBlank) {
        if (!put_blank(k)) return false;
        continue;
      }
      if (kind == kNumber) {
        double v;
        std::memcpy(&v, p, 8);
        p += 8;
        if (values) values->re[k] = v;
        const char* t = reinterpret_cast<const char*>(p);
        if (opt_.keep_number_text) p += std::strlen(t) + 1;
        if (texts && number_texts && opt_.keep_number_text && !(texts->str[k] = ql_StrDup(t))) return false;
        if (types && numeric_types) types->re[k] = 0;
        continue;
      }
      // A text field.
      const char* t = reinterpret_cast<const char*>(p);
      p += std::strlen(t) + 1;
      if (values) values->re[k] = 0;
      if (texts && !(texts->str[k] = ql_StrDup(t))) return false;
      if (types) {
        if (numeric_types) types->re[k] = 2;
        else if (!(types->str[k] = ql_StrDup("S"))) return false;
      }
    }
    blocks_[b].reset();  // walked: released at once
  }
  return pad_row();
}

}  // namespace lmlib
