// The reader of data files (see data_reader.h): the text decoded as it
// streams, split into records, a reading chosen on a sample of them, then
// every record read into columns.
#include "data_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <tuple>

#include "lib_text.h"

namespace lmlib::datafile {

namespace {

constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
constexpr size_t kChunk = size_t(1) << 20;
// The sample: from the first line that looks like numbers, this many
// records or bytes at most; before it, at most kPreambleBytes of preamble.
constexpr size_t kSampleRecords = 4000;
constexpr size_t kSampleBytes = size_t(8) << 20;
constexpr size_t kPreambleBytes = size_t(64) << 20;
// Lines before the first line that looks like numbers that are scored too
// (a header, or a line of numbers the look missed).
constexpr size_t kScoredBefore = 64;
// The most cells (doubles) reserved for the columns ahead of reading them.
constexpr size_t kReserveCells = size_t(1) << 27;
// A quoted cell may hold line ends: a record spans at most this many lines.
constexpr int kMaxRecordLines = 8;

inline bool digit(char c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------
// The text: UTF-8 or single bytes as they are; UTF-16 (by its byte-order
// mark) converted to UTF-8. A UTF-8 byte-order mark is dropped. A zero byte
// or the end-of-file mark (26) ends the text, as in every text import.

class Decoder {
 public:
  explicit Decoder(Source& src) : src_(src) {}

  // Appends up to about n bytes of text to out; false at the end.
  bool Append(std::string& out, size_t n) {
    if (ended_) return false;
    if (!started_) Start();
    const size_t before = out.size();
    if (utf16_ == 0) {
      if (!pending_.empty()) {
        out += pending_;
        pending_.clear();
      } else {
        out.resize(before + n);
        size_t k = src_.Read(out.data() + before, n);
        out.resize(before + k);
        if (k == 0) {
          ended_ = true;
          return false;
        }
      }
    } else {
      raw_.resize(carry_.size() + n);
      std::memcpy(raw_.data(), carry_.data(), carry_.size());
      size_t k = src_.Read(raw_.data() + carry_.size(), n);
      size_t have = carry_.size() + k;
      carry_.clear();
      if (k == 0) {
        ended_ = true;
        if (have == 0) return false;
      }
      Utf16(raw_.data(), have, out);
      if (out.size() == before && !ended_) return true;
    }
    // The text ends at a zero byte or the end-of-file mark.
    for (size_t i = before; i < out.size(); ++i) {
      if (out[i] == 0 || out[i] == 26) {
        out.resize(i);
        ended_ = true;
        break;
      }
    }
    return out.size() > before || !ended_;
  }

  bool utf16() const { return utf16_ != 0; }
  bool bom() const { return bom_; }

 private:
  void Start() {
    started_ = true;
    char b[3];
    size_t n = 0;
    while (n < 3) {
      size_t k = src_.Read(b + n, 3 - n);
      if (k == 0) break;
      n += k;
    }
    auto u = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
    size_t skip = 0;
    if (n >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) {
      skip = 3;
      bom_ = true;
    } else if (n >= 2 && u(0) == 0xFF && u(1) == 0xFE) {
      utf16_ = 1;
      skip = 2;
    } else if (n >= 2 && u(0) == 0xFE && u(1) == 0xFF) {
      utf16_ = 2;
      skip = 2;
    }
    if (utf16_) carry_.assign(b + skip, n - skip);
    else pending_.assign(b + skip, n - skip);
    if (n == 0) ended_ = true;
  }

  void Put(std::string& out, uint32_t c) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }

  void Utf16(const char* p, size_t n, std::string& out) {
    size_t i = 0;
    auto unit = [&](size_t at) {
      unsigned a = static_cast<unsigned char>(p[at]), b = static_cast<unsigned char>(p[at + 1]);
      return utf16_ == 1 ? (b << 8 | a) : (a << 8 | b);
    };
    while (i + 2 <= n) {
      uint32_t c = unit(i);
      if (c >= 0xD800 && c < 0xDC00) {
        if (i + 4 > n) {
          if (!ended_) break;  // the pair's second half comes with the next chunk
          Put(out, 0xFFFD);
          i += 2;
          continue;
        }
        uint32_t d = unit(i + 2);
        if (d >= 0xDC00 && d < 0xE000) {
          Put(out, 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
          i += 4;
          continue;
        }
        Put(out, 0xFFFD);
        i += 2;
        continue;
      }
      Put(out, c >= 0xDC00 && c < 0xE000 ? 0xFFFD : c);
      i += 2;
    }
    if (i < n && !ended_) carry_.assign(p + i, n - i);
  }

  Source& src_;
  bool started_ = false, ended_ = false, bom_ = false;
  int utf16_ = 0;  // 1 little-endian, 2 big-endian
  std::string pending_, carry_, raw_;
};

// ---------------------------------------------------------------------------
// Records: lines, where a quoted cell may join a few of them ("Zeit\n(s)").

struct Rec {
  size_t off = 0, len = 0;
  int64_t line = 0;  // the first line's number, from 1
};

class Records {
 public:
  explicit Records(Decoder& d) : dec_(d) {
    special_[unsigned('\n')] = special_[unsigned('\r')] = special_[unsigned('"')] = true;
  }

  std::string buf;

  // The next record, its offsets in buf; false at the end of the text.
  // `keep`: the bytes before it stay in buf (the sample), else buf may drop
  // them (the records before are done with).
  bool Next(Rec* r, bool keep) {
    for (;;) {
      int got = Split(r);
      if (got > 0) return true;
      if (got == 0) return false;
      if (!keep && scan_ > 0) {
        buf.erase(0, scan_);
        scan_ = 0;
      }
      if (!dec_.Append(buf, kChunk)) eof_ = true;
    }
  }

  size_t scan() const { return scan_; }
  int64_t line() const { return line_; }

 private:
  // 1: a record; 0: the end; -1: more text is needed.
  int Split(Rec* r) {
    const char* b = buf.data();
    const size_t end = buf.size();
    if (scan_ >= end) return eof_ ? 0 : -1;
    size_t i = scan_;
    int quotes = 0, lines = 0;
    size_t first_end = std::string::npos, first_next = 0;
    for (;;) {
      while (i < end && !special_[static_cast<unsigned char>(b[i])]) ++i;
      if (i >= end) {
        if (!eof_) return -1;
        if (quotes % 2 && first_end != std::string::npos) return Emit(r, first_end, first_next, 1);
        return Emit(r, end, end, lines + 1);
      }
      if (b[i] == '"') {
        ++quotes;
        ++i;
        continue;
      }
      const size_t line_end = i;
      if (b[i] == '\r') {
        if (i + 1 >= end && !eof_) return -1;  // a line feed may follow in the next chunk
        i += (i + 1 < end && b[i + 1] == '\n') ? 2 : 1;
      } else {
        i += 1;
      }
      ++lines;
      if (quotes % 2 == 0) return Emit(r, line_end, i, lines);
      if (first_end == std::string::npos) {
        first_end = line_end;
        first_next = i;
      }
      if (lines >= kMaxRecordLines) return Emit(r, first_end, first_next, 1);
    }
  }

  int Emit(Rec* r, size_t rec_end, size_t next, int lines) {
    r->off = scan_;
    r->len = rec_end - scan_;
    r->line = line_;
    line_ += lines;
    scan_ = next;
    return 1;
  }

  Decoder& dec_;
  bool eof_ = false;
  size_t scan_ = 0;
  int64_t line_ = 1;
  bool special_[256] = {};
};

// ---------------------------------------------------------------------------
// Cells.

struct Cell {
  const char* b;
  const char* e;
  // 0 unquoted; 1 quoted, [b, e) its content; 2 quoted with doubled quotes
  // or text after the closing quote, [b, e) the whole cell.
  int quoted;
};

inline bool blank(char c) { return c == ' ' || c == '\t'; }

// Calls f(cell) for each cell of a record by the separator.
template <class F>
void split(const char* p, const char* e, char sep, F&& f) {
  const bool runs = sep == ' ';
  auto stop = [&](char c) { return runs ? blank(c) : c == sep; };
  for (;;) {
    const char* q = p;
    if (runs) {
      while (q < e && blank(*q)) ++q;
      if (q == e) return;
    } else {
      while (q < e && (*q == ' ' || (*q == '\t' && sep != '\t'))) ++q;
    }
    if (q < e && *q == '"') {
      const char* c = q + 1;
      bool doubled = false;
      while (c < e) {
        if (*c == '"') {
          if (c + 1 < e && c[1] == '"') {
            doubled = true;
            c += 2;
            continue;
          }
          break;
        }
        ++c;
      }
      const bool closed = c < e;
      const char* after = closed ? c + 1 : e;
      const char* r = after;
      while (r < e && !stop(*r)) ++r;
      const char* t = r;
      while (t > after && blank(t[-1])) --t;
      if (!closed || t > after) f(Cell{q, t, 2});
      else f(Cell{q + 1, c, doubled ? 2 : 1});
      if (r >= e) return;
      p = r + 1;
      continue;
    }
    const char* r;
    if (runs) {
      r = q;
      while (r < e && !blank(*r)) ++r;
    } else {
      r = static_cast<const char*>(std::memchr(q, sep, size_t(e - q)));
      if (!r) r = e;
    }
    const char* t = r;
    while (t > q && (*(t - 1) == ' ' || (*(t - 1) == '\t' && sep != '\t'))) --t;
    f(Cell{q, t, 0});
    if (r >= e) return;
    p = r + 1;
  }
}

enum Kind : uint8_t { kEmpty, kMissing, kNumber, kText };

// Words that mark a missing value: a gap, as an empty cell is.
bool missing_word(const char* b, const char* e) {
  static const char* const kWords[] = {"n/a", "N/A", "NA", "na", "#N/A", "NaN", "nan", "NAN", "-",
                                       "--", "null", "NULL", "#NA", "N.A.", "-nan", "-NaN"};
  const size_t n = size_t(e - b);
  if (n == 0 || n > 5) return false;
  for (const char* w : kWords)
    if (std::strlen(w) == n && std::memcmp(w, b, n) == 0) return true;
  return false;
}

// Past a mark between groups of thousands at p, or p itself.
inline const char* past_group(const char* p, const char* e, char group) {
  if (p >= e) return p;
  auto u = [&](ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
  if (group == ' ') {
    if (*p == ' ' || u(0) == 0xA0) return p + 1;  // a blank; a no-break space in Windows-1252
    if (e - p >= 2 && u(0) == 0xC2 && u(1) == 0xA0) return p + 2;  // U+00A0
    if (e - p >= 3 && u(0) == 0xE2 && u(1) == 0x80 && (u(2) == 0xAF || u(2) == 0x89)) return p + 3;  // U+202F, U+2009
    return p;
  }
  if (group == '\'') {
    if (*p == '\'') return p + 1;
    if (e - p >= 3 && u(0) == 0xE2 && u(1) == 0x80 && u(2) == 0x99) return p + 3;  // U+2019
    if (u(0) == 0x92) return p + 1;  // the same in Windows-1252
    return p;
  }
  return *p == group ? p + 1 : p;
}

bool from_text(const char* b, const char* e, bool exp_negative, double* out) {
  double v = 0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  if (r.ptr != e) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Below the smallest double: zero, as the number is; beyond the largest
    // no number this program can hold.
    if (!exp_negative) return false;
    v = (*b == '-') ? -0.0 : 0.0;
  } else if (r.ec != std::errc()) {
    return false;
  }
  *out = v;
  return true;
}

bool infinity(const char* p, const char* e, bool neg, double* out) {
  const size_t n = size_t(e - p);
  if (n != 3 && n != 8) return false;
  const char* word = "infinity";
  for (size_t i = 0; i < n; ++i)
    if ((p[i] | 0x20) != word[i]) return false;
  *out = neg ? -HUGE_VAL : HUGE_VAL;
  return true;
}

}  // namespace

bool parse_number(const char* p, const char* e, char decimal, char group, double* out) {
  if (p >= e) return false;
  bool neg = false;
  const char* s = p;
  if (*p == '+' || *p == '-') {
    neg = *p == '-';
    ++p;
    if (p >= e || *p == '+' || *p == '-') return false;
  }
  if (*p == 'i' || *p == 'I') return infinity(p, e, neg, out);
  // Plain numbers with a decimal point: as they stand.
  if (decimal == '.' && !group) {
    bool exp_negative = false;
    const char* x = p;
    while (x < e && *x != 'e' && *x != 'E') {
      if (!digit(*x) && *x != '.') return false;
      ++x;
    }
    if (x < e && x + 1 < e) exp_negative = x[1] == '-';
    if (x == p || (x == p + 1 && *p == '.')) return false;
    return from_text(*s == '+' ? p : s, e, exp_negative, out);
  }
  char small[128];
  std::string big;
  size_t n = 0;
  auto put = [&](char c) {
    if (n < sizeof small) small[n] = c;
    else {
      if (big.empty()) big.assign(small, n);
      big += c;
    }
    ++n;
  };
  if (neg) put('-');
  const char* d0 = p;
  while (p < e && digit(*p)) put(*p++);
  size_t int_digits = size_t(p - d0);
  if (group && int_digits >= 1 && int_digits <= 3 && p < e) {
    const char* q = past_group(p, e, group);
    if (q != p && e - q >= 3 && digit(q[0]) && digit(q[1]) && digit(q[2]) && (e - q == 3 || !digit(q[3]))) {
      if (*d0 == '0') return false;  // a group never starts with 0
      for (;;) {
        q = past_group(p, e, group);
        if (q == p || e - q < 3 || !digit(q[0]) || !digit(q[1]) || !digit(q[2]) || (e - q > 3 && digit(q[3])))
          break;
        put(q[0]), put(q[1]), put(q[2]);
        p = q + 3;
        int_digits += 3;
      }
    }
  }
  size_t frac = 0;
  if (p < e && *p == decimal) {
    ++p;
    put('.');
    const char* f0 = p;
    while (p < e && digit(*p)) put(*p++);
    frac = size_t(p - f0);
    if (frac == 0 && (decimal == ',' || int_digits == 0)) return false;
  }
  if (int_digits == 0 && frac == 0) return false;
  bool exp_negative = false;
  if (p < e && (*p == 'e' || *p == 'E')) {
    put('e');
    ++p;
    if (p < e && (*p == '+' || *p == '-')) {
      exp_negative = *p == '-';
      put(*p++);
    }
    const char* x0 = p;
    while (p < e && digit(*p)) put(*p++);
    if (p == x0) return false;
  }
  if (p != e) return false;
  if (n <= sizeof small) return from_text(small, small + n, exp_negative, out);
  return from_text(big.data(), big.data() + big.size(), exp_negative, out);
}

namespace {

Kind classify(const Cell& c, const Reading& r, double* v) {
  if (c.quoted == 2) return kText;
  const char* b = c.b;
  const char* e = c.e;
  if (c.quoted) {
    while (b < e && blank(*b)) ++b;
    while (e > b && blank(e[-1])) --e;
  }
  if (b == e) return kEmpty;
  if (parse_number(b, e, r.decimal, r.group, v)) return kNumber;
  if (missing_word(b, e)) return kMissing;
  return kText;
}

// What a reading makes of one record.
struct Stat {
  int32_t numbers = 0, texts = 0;
  int32_t width = 0;  // to the last cell that is not empty
  int32_t cells = 0;  // empty ones too
};

Stat stat_of(const char* b, const char* e, const Reading& r) {
  Stat s;
  int32_t k = 0;
  double v;
  split(b, e, r.sep, [&](const Cell& c) {
    ++k;
    Kind kind = classify(c, r, &v);
    if (kind == kNumber) ++s.numbers;
    else if (kind == kText) ++s.texts;
    if (kind != kEmpty) s.width = k;
  });
  s.cells = k;
  return s;
}

// Blanks, commas, semicolons, tabs and bars all separating: the numbers of
// a line that writes them more than one way ("1,5,2;3").
Stat mixed_stat(const char* p, const char* e) {
  Stat s;
  auto sep = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '|'; };
  while (p < e) {
    while (p < e && sep(*p)) ++p;
    if (p == e) break;
    const char* q = p;
    while (q < e && !sep(*q)) ++q;
    double v;
    if (parse_number(p, q, '.', 0, &v)) ++s.numbers;
    else if (!missing_word(p, q)) ++s.texts;
    p = q;
  }
  return s;
}

// A line that looks like numbers: two tokens or more that start as numbers.
bool looks_numeric(const char* p, const char* e) {
  int n = 0;
  auto sep = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '|' || c == '"'; };
  while (p < e) {
    while (p < e && sep(*p)) ++p;
    if (p == e) break;
    const char* q = p;
    if (*q == '-' || *q == '+') ++q;
    if (q < e && *q == '.') ++q;
    if (q < e && digit(*q) && ++n >= 2) return true;
    while (p < e && !sep(*p)) ++p;
  }
  return false;
}

// Well-formed UTF-8; a sequence cut at the end of the sample is no fault.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t n = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    if (n == 0) return false;
    for (size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return true;
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

// The words of the texts, English and German.
struct Words {
  bool de;
  const char* operator()(const char* en, const char* german) const { return de ? german : en; }
};

std::string sep_words(char sep, const Words& w) {
  switch (sep) {
    case ';': return w("semicolons", "Semikolons");
    case '\t': return w("tabs", "Tabulatoren");
    case ',': return w("commas", "Kommas");
    case '|': return w("vertical bars", "senkrechten Strichen");
    default: return w("blanks", "Leerzeichen");
  }
}

std::string mark_words(const Reading& r, const Words& w) {
  std::string d = r.decimal == ',' ? w("decimal commas", "Dezimalkommas") : w("decimal points", "Dezimalpunkten");
  switch (r.group) {
    case '.': return d + w(" and points between thousands", " und Punkten zwischen Tausendern");
    case ',': return d + w(" and commas between thousands", " und Kommas zwischen Tausendern");
    case ' ': return d + w(" and blanks between thousands", " und Leerzeichen zwischen Tausendern");
    case '\'': return d + w(" and apostrophes between thousands", " und Apostrophen zwischen Tausendern");
    default: return d;
  }
}

// "with semicolons between them and decimal commas"
std::string with_words(const Reading& r, const Words& w) {
  return w("with ", "mit ") + sep_words(r.sep, w) + w(" between them and ", " dazwischen und ") + mark_words(r, w);
}

std::string mixed_words(const Words& w) {
  return w("with blanks, commas and semicolons mixed", "mit Leerzeichen, Kommas und Semikolons gemischt");
}

std::string no_two_numbers(const Words& w) {
  return w("no line holds two numbers, a value of x and one of y.",
           "Keine Zeile enthält zwei Zahlen, einen Wert von x und einen von y.");
}

bool unit_token(std::string_view t) {
  return !t.empty() && (t.front() == '[' || t.front() == '(');
}

// A cell's text for a name or a note: without its quotes, doubled quotes
// made one, line ends within it a blank, as UTF-8.
std::string cell_text(const Cell& c, bool utf8) {
  std::string t;
  const char* b = c.b;
  const char* e = c.e;
  if (c.quoted == 2 && b < e && *b == '"') {
    // "a""b" and "a" b: the quoted part unescaped, then the rest.
    const char* p = b + 1;
    while (p < e) {
      if (*p == '"') {
        if (p + 1 < e && p[1] == '"') {
          t += '"';
          p += 2;
          continue;
        }
        ++p;
        break;
      }
      t += *p++;
    }
    t.append(p, e);
  } else {
    t.assign(b, e);
  }
  for (char& ch : t)
    if (ch == '\n' || ch == '\r') ch = ' ';
  // Runs of blanks from joined lines become one.
  std::string out;
  for (char ch : t) {
    if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += ch;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  return utf8 ? out : script_to_system_text(out);
}

std::string whole(int64_t n) { return std::to_string(n); }

struct Candidate {
  Reading r;
  std::vector<Stat> stats;  // per scored record
};

// The non-empty parts of a split of a header line, as names (how 0: each
// part; 1: parts between empty ones joined by a blank; 2: each part with
// the units that follow it; 3: parts up to and with each unit joined).
std::vector<std::string> groups_of(const std::vector<std::string>& parts, int how) {
  std::vector<std::string> out;
  std::string group;
  for (const std::string& cell : parts) {
    if (cell.empty()) {
      if (how == 1 && !group.empty()) {
        out.push_back(group);
        group.clear();
      }
      continue;
    }
    if (how == 1 || how == 3) {
      group = group.empty() ? cell : group + " " + cell;
      if (how == 3 && unit_token(cell)) {
        out.push_back(group);
        group.clear();
      }
    } else if (how == 2 && !out.empty() && unit_token(cell)) {
      out.back() += " " + cell;
    } else {
      out.push_back(cell);
    }
  }
  if ((how == 1 || how == 3) && !group.empty()) out.push_back(group);
  return out;
}

std::vector<std::string> split_at(std::string_view line, char sep) {
  std::vector<std::string> parts;
  size_t a = 0;
  for (;;) {
    size_t b = line.find(sep, a);
    std::string part(line.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a));
    while (!part.empty() && blank(part.front())) part.erase(0, 1);
    while (!part.empty() && blank(part.back())) part.pop_back();
    parts.push_back(part);
    if (b == std::string_view::npos) break;
    a = b + 1;
  }
  return parts;
}

// The names of m columns from a header line whose cells do not line up
// with them: the line split anew at tabs, semicolons or commas, at runs of
// blanks, with units joined to the names before them or closing them.
// Empty when no split gives m names.
std::vector<std::string> resplit(std::string line, size_t m) {
  for (char& c : line)
    if (c == '"' || c == '\n' || c == '\r') c = ' ';
  std::vector<std::string> fields = groups_of(split_at(line, '\t'), 0);
  if (fields.size() == m) return fields;
  if (fields.size() != 1) return {};
  for (char sep : {';', ','}) {
    std::vector<std::string> f = groups_of(split_at(fields[0], sep), 0);
    if (f.size() == m) return f;
  }
  std::vector<std::string> blanks = split_at(fields[0], ' ');
  for (int how : {1, 2, 3}) {
    std::vector<std::string> f = groups_of(blanks, how);
    if (f.size() == m) return f;
  }
  return {};
}

}  // namespace

Outcome read(Source& src, bool german) {
  const Words w{german};
  Outcome out;
  Decoder dec(src);
  Records recs(dec);

  // The sample: every record up to kSampleRecords past the first that
  // looks like numbers.
  std::vector<Rec> sample;
  size_t look = std::string::npos;  // the index of that record
  size_t look_at = 0;               // its offset
  Rec rec;
  bool more = true;
  while (true) {
    if (!recs.Next(&rec, true)) {
      more = false;
      break;
    }
    sample.push_back(rec);
    const char* b = recs.buf.data() + rec.off;
    if (look == std::string::npos) {
      if (looks_numeric(b, b + rec.len)) {
        look = sample.size() - 1;
        look_at = rec.off;
      } else if (rec.off > kPreambleBytes) {
        break;
      }
    } else if (sample.size() - look >= kSampleRecords || rec.off - look_at >= kSampleBytes) {
      break;
    }
  }
  if (sample.empty() || (sample.size() == 1 && sample[0].len == 0 && !more)) {
    out.reason = w("the file is empty.", "Die Datei ist leer.");
    return out;
  }
  if (look == std::string::npos) {
    out.reason = no_two_numbers(w);
    return out;
  }
  // The text's encoding, for the names: UTF-8 where the sample is.
  const bool utf8 = dec.utf16() || dec.bom() || valid_utf8(std::string_view(recs.buf.data(), recs.buf.size()));

  // A first line "sep=;" names the separator.
  char named_sep = 0;
  size_t first_rec = 0;
  {
    std::string_view f(recs.buf.data() + sample[0].off, sample[0].len);
    if (f.size() == 5 && f.substr(0, 4) == "sep=") {
      named_sep = f[4] == '\t' ? '\t' : f[4];
      first_rec = 1;
    }
  }
  auto text_of = [&](size_t i) {
    const char* b = recs.buf.data() + sample[i].off;
    return std::make_pair(b, b + sample[i].len);
  };

  // The candidate readings, those whose marks the sample holds, in the
  // order that decides between readings that read it equally well:
  // separators of their own before runs of blanks, a decimal point before
  // a decimal comma, no grouping before grouping.
  const size_t from = std::max(first_rec, look >= kScoredBefore ? look - kScoredBefore : size_t(0));
  const size_t to = sample.size();
  bool has[256] = {};
  for (size_t i = from; i < to; ++i) {
    auto [b, e] = text_of(i);
    for (const char* p = b; p < e; ++p) has[static_cast<unsigned char>(*p)] = true;
  }
  const bool nbsp = has[0xA0] || has[0xE2];
  std::vector<Candidate> cands;
  for (char sep : {';', '\t', '|', ',', ' '}) {
    if (named_sep && sep != (named_sep == ' ' ? ' ' : named_sep)) continue;
    // Semicolons are always tried: where there are none, the reading of
    // one cell a line (a column of "1 234,5").
    if (sep != ' ' && sep != ';' && !has[static_cast<unsigned char>(sep)]) continue;
    static const char kMarks[][2] = {{'.', 0},   {',', 0},   {'.', ','}, {',', '.'},
                                     {',', ' '}, {'.', ' '}, {'.', '\''}, {',', '\''}};
    for (const auto& m : kMarks) {
      if (m[0] == ',' && !has[unsigned(',')]) continue;
      if (m[1] && m[1] != ' ' && m[1] != '\'' && !has[static_cast<unsigned char>(m[1])]) continue;
      if (m[1] == ' ' && !has[unsigned(' ')] && !nbsp) continue;
      if (m[1] == '\'' && !has[unsigned('\'')] && !has[0xE2] && !has[0x92]) continue;
      cands.push_back(Candidate{Reading{sep, m[0], m[1]}, {}});
    }
  }
  if (named_sep && cands.empty()) {
    for (const auto& m : {std::pair{'.', char(0)}, std::pair{',', char(0)}})
      cands.push_back(Candidate{Reading{named_sep == ' ' ? ' ' : named_sep, m.first, m.second}, {}});
  }
  const size_t n = to - from;
  for (Candidate& c : cands) {
    c.stats.resize(n);
    for (size_t i = 0; i < n; ++i) {
      auto [b, e] = text_of(from + i);
      c.stats[i] = stat_of(b, e, c.r);
    }
  }

  // The lines of numbers: those some reading reads as two numbers or more
  // and no text, and those that read so only with separators mixed.
  std::vector<char> in_u(n, 0), mixed_only(n, 0);
  for (size_t i = 0; i < n; ++i) {
    bool clean = false;
    for (const Candidate& c : cands) {
      const Stat& s = c.stats[i];
      if (s.texts == 0 && s.numbers >= 2) in_u[i] = 1;
      if (s.texts == 0 && s.numbers >= 1) clean = true;
    }
    if (!clean && !in_u[i]) {
      auto [b, e] = text_of(from + i);
      Stat m = mixed_stat(b, e);
      if (m.texts == 0 && m.numbers >= 2) in_u[i] = mixed_only[i] = 1;
    }
  }
  size_t u_count = size_t(std::count(in_u.begin(), in_u.end(), 1));

  if (u_count == 0) {
    // No line of numbers: a column of text on every line with numbers says
    // itself (dates before the values), else no line holds two numbers.
    const Candidate* best = nullptr;
    size_t most = 0;
    for (const Candidate& c : cands) {
      size_t k = 0;
      for (const Stat& s : c.stats) k += s.numbers >= 2;
      if (k > most) {
        most = k;
        best = &c;
      }
    }
    out.reason = no_two_numbers(w);
    if (!best) return out;
    std::vector<std::vector<Kind>> kinds;
    std::vector<std::string> first_texts;
    size_t first_line = 0;
    size_t width = 0;
    std::vector<char> every;
    for (size_t i = 0; i < n; ++i) {
      if (best->stats[i].numbers < 2) continue;
      auto [b, e] = text_of(from + i);
      std::vector<Kind> row;
      std::vector<std::string> texts;
      double v;
      split(b, e, best->r.sep, [&](const Cell& c) {
        row.push_back(classify(c, best->r, &v));
        texts.push_back(cell_text(c, utf8));
      });
      if (every.empty()) {
        every.assign(row.size(), 1);
        first_texts = texts;
        first_line = size_t(sample[from + i].line);
        width = row.size();
      }
      for (size_t k = 0; k < width; ++k)
        if (k >= row.size() || row[k] != kText) every[k] = 0;
    }
    for (size_t k = 0; k < width; ++k) {
      if (every[k]) {
        out.reason = std::string(w("column ", "Spalte ")) + whole(int64_t(k + 1)) +
                     w(" holds text on every line with numbers (the first: line ",
                       " enthält Text in jeder Zeile mit Zahlen (die erste: Zeile ") +
                     whole(int64_t(first_line)) + ", \"" + first_texts[k] + "\")" +
                     w("; a data file holds only numbers in its columns, x first, then one or more of y.",
                       "; eine Datendatei enthält in ihren Spalten nur Zahlen, zuerst x, dann eine oder mehrere von y.");
        break;
      }
    }
    return out;
  }

  // Which lines each reading reads as lines of numbers: two numbers or more
  // and no text; one number where the reading finds one column in every
  // line (a column of decimal commas).
  // A line of one number counts where the reading finds it in a line of
  // all the cells: gaps beside it ("<TAB>3,5"), or a file of one column.
  auto widest = [&](const Candidate& c) {
    int32_t wmax = 0;
    for (size_t i = 0; i < n; ++i)
      if (in_u[i] && c.stats[i].texts == 0) wmax = std::max(wmax, c.stats[i].cells);
    return wmax;
  };
  std::vector<int32_t> wide(cands.size(), 0);
  auto covers = [&](const Candidate& c, size_t i, int32_t wmax) {
    const Stat& s = c.stats[i];
    return s.texts == 0 && (s.numbers >= 2 || (s.numbers >= 1 && s.cells >= wmax));
  };
  std::vector<size_t> covered(cands.size(), 0);
  std::vector<char> one(cands.size(), 0);
  for (size_t k = 0; k < cands.size(); ++k) {
    wide[k] = widest(cands[k]);
    one[k] = wide[k] == 1;
    for (size_t i = 0; i < n; ++i) covered[k] += in_u[i] && covers(cands[k], i, wide[k]);
  }
  // The lines some reading reads as numbers without text, one or more.
  std::vector<char> clean_somehow(n, 0);
  for (size_t i = 0; i < n; ++i)
    for (const Candidate& c : cands)
      if (c.stats[i].texts == 0 && c.stats[i].numbers >= 1) clean_somehow[i] = 1;

  // Of the readings that read every line of numbers: the fewest lines of
  // text below the first, then the fewest lines shorter than the widest,
  // then no sign that commas are decimal marks where one reading takes
  // them for separators ("-0,5E-3": "-0" and "5E-3"); then the order.
  size_t first_u = 0;
  while (!in_u[first_u]) ++first_u;
  int best = -1;
  std::tuple<size_t, size_t, int, size_t> best_rank;
  for (size_t k = 0; k < cands.size(); ++k) {
    if (covered[k] != u_count) continue;
    const Candidate& c = cands[k];
    size_t texts = 0, shorter = 0;
    int32_t wmax = 0;
    size_t start = 0;
    while (!in_u[start]) ++start;
    for (size_t i = start; i < n; ++i) wmax = std::max(wmax, c.stats[i].texts ? 0 : c.stats[i].cells);
    int evidence = 0;
    for (size_t i = 0; i < n; ++i) {
      const Stat& s = c.stats[i];
      if (s.texts) texts += clean_somehow[i] || i >= start;
      else if (i >= start && s.width > 0 && s.cells < wmax) ++shorter;
    }
    if (c.r.sep == ',') {
      for (size_t i = start; i < n && !evidence; ++i) {
        if (!in_u[i]) continue;
        auto [b, e] = text_of(from + i);
        std::string_view prev;
        split(b, e, ',', [&](const Cell& cell) {
          std::string_view t(cell.b, size_t(cell.e - cell.b));
          bool prev_int = !prev.empty() && std::all_of(prev.begin() + (prev[0] == '-' || prev[0] == '+'), prev.end(),
                                                       [](char ch) { return digit(ch); });
          if (prev_int && cell.quoted == 0 && !t.empty() && digit(t[0])) {
            size_t d = 0;
            while (d < t.size() && digit(t[d])) ++d;
            if ((d > 1 && t[0] == '0' && d == t.size()) || (d < t.size() && (t[d] == 'e' || t[d] == 'E')))
              evidence = 1;
          }
          prev = t;
        });
      }
    }
    auto rank = std::make_tuple(texts, shorter, evidence, k);
    if (best < 0 || rank < best_rank) {
      best = int(k);
      best_rank = rank;
    }
  }

  if (best < 0) {
    // No one reading reads every line of numbers: the reading of the most,
    // a line it reads and one it does not, and how that one reads.
    size_t b = 0;
    for (size_t k = 1; k < cands.size(); ++k)
      if (covered[k] > covered[b]) b = k;
    size_t line_b = 0;
    for (size_t i = 0; i < n; ++i)
      if (in_u[i] && !(cands.empty() ? false : covers(cands[b], i, wide[b]))) {
        line_b = i;
        break;
      }
    if (cands.empty() || covered[b] == 0) {
      out.reason = std::string(w("line ", "Zeile ")) + whole(sample[from + line_b].line) +
                   w(" reads as numbers only with blanks, commas and semicolons mixed, not one way for every line; "
                     "read so, values would be wrong.",
                     " liest sich als Zahlen nur mit Leerzeichen, Kommas und Semikolons gemischt, nicht auf eine "
                     "Weise für jede Zeile; so gelesen wären Werte falsch.");
      return out;
    }
    size_t line_a = 0;
    for (size_t i = 0; i < n; ++i)
      if (in_u[i] && covers(cands[b], i, wide[b])) {
        line_a = i;
        break;
      }
    int other = -1;
    for (size_t k = 0; k < cands.size(); ++k)
      if (covers(cands[k], line_b, wide[k]) && (other < 0 || covered[k] > covered[size_t(other)])) other = int(k);
    std::string other_words = other < 0 ? mixed_words(w) : with_words(cands[size_t(other)].r, w);
    out.reason = std::string(w("line ", "Zeile ")) + whole(sample[from + line_a].line) +
                 w(" reads as numbers ", " liest sich als Zahlen ") + with_words(cands[b].r, w) + w(", line ", ", Zeile ") +
                 whole(sample[from + line_b].line) + w(" only ", " nur ") + other_words +
                 w("; read either way, values would be wrong.", "; so oder so gelesen wären Werte falsch.");
    return out;
  }

  const Candidate& chosen = cands[size_t(best)];
  const Reading r = chosen.r;
  if (one[size_t(best)]) {
    out.reason = no_two_numbers(w);
    return out;
  }
  out.reading = r;
  out.reading_text = std::string(w("numbers ", "Zahlen ")) + with_words(r, w);

  // The header: the last line above the first line of numbers that holds
  // text; a line of units alone below names joins them ("Zeit" "[s]").
  const size_t first_numbers = from + first_u;
  size_t data_first = first_numbers;
  std::vector<std::string> head;
  std::vector<char> head_text;
  std::string head_line;
  {
    auto cells_of = [&](size_t i, std::vector<std::string>* t, std::vector<char>* is_text) {
      auto [b, e] = text_of(i);
      double v;
      size_t texts = 0;
      split(b, e, r.sep, [&](const Cell& c) {
        Kind k = classify(c, r, &v);
        texts += k == kText;
        t->push_back(k == kEmpty ? std::string() : cell_text(c, utf8));
        is_text->push_back(k == kText);
      });
      return texts;
    };
    size_t header = first_rec;  // the first line after the header
    for (size_t i = first_numbers; i-- > first_rec;) {
      std::vector<std::string> t;
      std::vector<char> is_text;
      if (cells_of(i, &t, &is_text) == 0) continue;
      header = i + 1;
      head = t;
      head_text = is_text;
      head_line = cell_text(Cell{text_of(i).first, text_of(i).second, 0}, utf8);
      bool units = true;
      for (const std::string& cell : head)
        if (!cell.empty() && !unit_token(cell)) units = false;
      if (units && i > first_rec) {
        std::vector<std::string> above;
        std::vector<char> above_text;
        if (cells_of(i - 1, &above, &above_text) > 0) {
          for (size_t k = 0; k < std::max(above.size(), head.size()); ++k) {
            std::string a = k < above.size() ? above[k] : "", u = k < head.size() ? head[k] : "";
            if (k >= head.size()) head.push_back(""), head_text.push_back(0);
            head[k] = a.empty() ? u : u.empty() ? a : a + " " + u;
            head_text[k] = !head[k].empty();
          }
          head_line.clear();
        }
      }
      break;
    }
    // The data start at the first line below the header with a number and
    // no text ("1;n/a" before the first line of two numbers).
    for (size_t i = header; i < first_numbers; ++i) {
      auto [b, e] = text_of(i);
      Stat s = stat_of(b, e, r);
      if (s.texts == 0 && s.numbers >= 1) {
        data_first = i;
        break;
      }
    }
  }

  // Every record from the first line of numbers on, into columns: those of
  // the sample, then the rest of the text as it comes.
  std::vector<std::vector<double>> cols;
  std::vector<char> held;
  size_t rows = 0, last_row = 0;
  int64_t text_lines = 0, text_line = 0;
  std::vector<std::string> text_cells;
  // Room for the rows the file's size promises, so that a long column is
  // not copied as it grows. The size only guesses: a file may end at a
  // zero byte long before it (a sparse file, a disk image), so the guess
  // is held to kReserveCells cells for all columns together, past which
  // columns grow as they are read; a text the sample holds whole needs no
  // guess.
  size_t reserve = 0;
  if (uint64_t size = src.Size(); size && more) {
    size_t bytes = 0, k = 0;
    for (size_t i = data_first; i < sample.size(); ++i, ++k) bytes += sample[i].len + 1;
    if (k > 0 && bytes > 0)
      reserve = size_t(std::min(double(size) / (double(bytes) / double(k)) * 1.02 + 16, double(kReserveCells)));
  }
  std::vector<double> row_values;
  std::vector<Kind> row_kinds;
  auto take = [&](const char* b, const char* e, int64_t line) {
    row_values.clear();
    row_kinds.clear();
    size_t width = 0;
    bool text = false;
    split(b, e, r.sep, [&](const Cell& c) {
      double v = kGap;
      Kind k = classify(c, r, &v);
      if (k != kNumber) v = kGap;
      row_values.push_back(v);
      row_kinds.push_back(k);
      if (k != kEmpty) width = row_values.size();
      text = text || k == kText;
    });
    if (width > cols.size()) {
      const size_t was = cols.size();
      cols.resize(width);
      held.resize(width, 0);
      for (size_t k = was; k < width; ++k) {
        // Each of `width` columns takes its share of kReserveCells.
        if (reserve && width <= 1000) cols[k].reserve(std::max(std::min(reserve, kReserveCells / width), rows + 1));
        cols[k].assign(rows, kGap);
      }
    }
    for (size_t k = 0; k < cols.size(); ++k) {
      cols[k].push_back(k < width ? row_values[k] : kGap);
      if (k < width && row_kinds[k] != kEmpty) held[k] = 1;
    }
    ++rows;
    if (width > 0) last_row = rows;
    if (text) {
      if (text_lines++ == 0) {
        text_line = line;
        split(b, e, r.sep, [&](const Cell& c) { text_cells.push_back(cell_text(c, utf8)); });
      }
    }
  };
  for (size_t i = data_first; i < sample.size(); ++i) {
    auto [b, e] = text_of(i);
    take(b, e, sample[i].line);
  }
  if (more) {
    while (recs.Next(&rec, false)) take(recs.buf.data() + rec.off, recs.buf.data() + rec.off + rec.len, rec.line);
  }
  recs.buf.clear();
  recs.buf.shrink_to_fit();
  // Empty lines at the end make no rows.
  for (auto& c : cols) c.resize(last_row);

  // The columns: up to the last that holds anything below the header, each
  // that holds anything there or a name.
  size_t last = 0;
  for (size_t k = 0; k < held.size(); ++k)
    if (held[k]) last = k + 1;
  std::vector<size_t> used;
  for (size_t k = 0; k < last; ++k)
    if (held[k] || (k < head.size() && !head[k].empty())) used.push_back(k);
  if (used.size() < 2) {
    out.reason = no_two_numbers(w);
    return out;
  }
  // The names: the header's cells above their columns; where the header
  // has cells beyond the last column, its line split anew.
  const size_t m = used.size();
  std::vector<std::string> names(m);
  for (size_t j = 0; j < m; ++j) names[j] = w("column ", "column ") + whole(int64_t(j + 1));
  bool beyond = false;
  for (size_t k = last; k < head.size(); ++k)
    if (!head[k].empty()) beyond = true;
  if (!beyond) {
    for (size_t j = 0; j < m; ++j)
      if (used[j] < head.size() && head_text[used[j]] && !head[used[j]].empty()) names[j] = head[used[j]];
  } else if (!head_line.empty()) {
    std::vector<std::string> f = resplit(head_line, m);
    if (f.size() == m) names = f;
  }
  out.names.resize(m);
  for (size_t j = 0; j < m; ++j) out.names[j] = names[j];
  out.columns.resize(m);
  for (size_t j = 0; j < m; ++j) out.columns[j].swap(cols[used[j]]);

  if (text_lines > 0) {
    std::string line;
    for (size_t k : used) {
      if (k < text_cells.size() && !text_cells[k].empty()) line += (line.empty() ? "" : " ") + text_cells[k];
    }
    out.note = whole(text_lines) +
               (text_lines == 1
                    ? w(" line below the header holds text where numbers belong, plotted as gaps (the first: line ",
                        " Zeile unter der Überschrift enthält Text, wo Zahlen stehen sollten, als Lücke dargestellt "
                        "(Zeile ")
                    : w(" lines below the header hold text where numbers belong, plotted as gaps (the first: line ",
                        " Zeilen unter der Überschrift enthalten Text, wo Zahlen stehen sollten, als Lücken "
                        "dargestellt (die erste: Zeile ")) +
               whole(text_line) + ", \"" + line + "\").";
  }
  out.ok = true;
  return out;
}

}  // namespace lmlib::datafile
