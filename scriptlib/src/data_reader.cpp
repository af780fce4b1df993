// The reader of data files (see data_reader.h): the steps of
// data_reader_steps.h in their order, and what they share: the cells and
// their numbers, and the pass that reads every line into columns.
#include "data_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "data_reader_steps.h"
#include "free_aside.h"
#include "xlib/x_ascii.h"
#include "xlib/x_crossing.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_utf8.h"
#include "lib_text.h"

namespace lmlib::datafile {

namespace {

constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
// The most cells (doubles) reserved for the columns ahead of reading them.
constexpr size_t kReserveCells = size_t(1) << 27;

inline bool digit(char c) { return c >= '0' && c <= '9'; }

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

// A number from_chars reads whole. Beyond the largest double it is
// infinite, below the smallest zero, as the C library and the text import
// functions read such numbers ("1e400", "-1e400", "1e-400").
bool from_text(const char* b, const char* e, bool exp_negative, double* out) {
  double v = 0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  if (r.ptr != e) return false;
  if (r.ec == std::errc::result_out_of_range) {
    const bool negative = *b == '-';
    v = exp_negative ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
  } else if (r.ec != std::errc()) {
    return false;
  }
  *out = v;
  return true;
}

// A hexadecimal number after its "0x" ("10", "1A", "1.8p3"), as the C
// library reads it, its point the reading's decimal mark; out of range as
// from_text.
bool hexadecimal(const char* p, const char* e, char decimal, bool neg, double* out) {
  if (p >= e || *p == '+' || *p == '-') return false;
  std::string swapped;
  if (decimal != '.') {
    // The text import reads "0x1,8" with a decimal comma as "0x1.8".
    swapped.assign(p, e);
    if (swapped.find('.') != std::string::npos) return false;
    if (size_t at = swapped.find(decimal); at != std::string::npos) swapped[at] = '.';
    p = swapped.data();
    e = p + swapped.size();
  }
  double v = 0;
  auto r = std::from_chars(p, e, v, std::chars_format::hex);
  if (r.ptr != e) return false;
  if (r.ec == std::errc::result_out_of_range) {
    const char* x = p;
    while (x < e && *x != 'p' && *x != 'P') ++x;
    v = x + 1 < e && x[1] == '-' ? 0.0 : HUGE_VAL;
  } else if (r.ec != std::errc()) {
    return false;
  }
  *out = neg ? -v : v;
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
  if (e - p > 2 && *p == '0' && (p[1] == 'x' || p[1] == 'X')) return hexadecimal(p + 2, e, decimal, neg, out);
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
    if (frac == 0 && int_digits == 0) return false;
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

std::string whole(int64_t n) { return std::to_string(n); }

namespace {
// One look at the request in 4096 calls: a cell costs far more than the
// count, and 4096 cells take well under a millisecond.
thread_local unsigned stop_calls = 0;
}  // namespace

void stop_points(unsigned n) {
  stop_calls += n;
  if (stop_calls < 4096u) return;
  stop_calls = 0;
  if (x_interrupt_pending()) throw Interrupted{};
}

void stop_point() { stop_points(1); }

void stop_now() {
  if (x_interrupt_pending()) throw Interrupted{};
}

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
  return utf8 || well_formed_utf8(out) ? out : script_to_system_text(out);
}

std::string line_text(std::string_view line, bool utf8) {
  // A line of millions of cells (quoted as the wide one) is walked a
  // megabyte at a time, a request to stop heard between them.
  constexpr size_t kBlock = size_t(1) << 20;
  std::string t(line);
  for (size_t at = 0; at < t.size(); at += kBlock) {
    stop_now();
    for (size_t i = at; i < std::min(t.size(), at + kBlock); ++i)
      if (t[i] == '\n' || t[i] == '\r') t[i] = ' ';
  }
  while (!t.empty() && blank(t.back())) t.pop_back();
  size_t a = 0;
  while (a < t.size() && blank(t[a])) ++a;
  t.erase(0, a);
  return utf8 || well_formed_utf8(t) ? t : script_to_system_text(t);
}

// ---------------------------------------------------------------------------
// The pass.

Pass::Pass(const Decision& d, bool utf8, size_t reserve)
    : r_(d.reading), cells_(d.cells), utf8_(utf8), reserve_(reserve) {}

void Pass::Take(const char* b, const char* e, int64_t line) {
  values_.clear();
  kinds_.clear();
  size_t width = 0;
  bool has_text = false, is_wide = false;
  split(
      b, e, r_.sep,
      [&](const Cell& c) {
        double v = kGap;
        Kind k = classify(c, r_, &v);
        if (k != kNumber) v = kGap;
        values_.push_back(v);
        kinds_.push_back(k);
        if (k != kEmpty) width = values_.size();
        has_text = has_text || k == kText;
      },
      &stop_count_);
  if (width > cells_) {
    // More cells than a line of the file holds: a line of text says so as
    // one; a line of numbers is no row of the table ("2 1 013,25" among
    // "1 2,5", an unquoted "1,000" among pairs), its cells gaps.
    width = cells_;
    if (!has_text) {
      is_wide = true;
      if (wide.count++ == 0) {
        wide.line = line;
        wide.cells.assign(1, line_text(std::string_view(b, size_t(e - b)), utf8_));
      }
      std::fill(values_.begin(), values_.end(), kGap);
      std::fill(kinds_.begin(), kinds_.end(), kEmpty);
      width = 0;
    }
  }
  if (width > cols.size()) {
    const size_t was = cols.size();
    cols.resize(width);
    held.resize(width, 0);
    for (size_t k = was; k < width; ++k) {
      stop_point();  // a line of millions of cells makes as many columns
      // Each of `width` columns takes its share of kReserveCells.
      if (reserve_ && width <= 1000) cols[k].reserve(std::max(std::min(reserve_, kReserveCells / width), rows_ + 1));
      cols[k].assign(rows_, kGap);
    }
  }
  for (size_t k = 0; k < cols.size(); ++k) {
    if ((k & 4095u) == 4095u) stop_points(4096, &stop_count_);
    cols[k].push_back(k < width ? values_[k] : kGap);
    if (k < width && kinds_[k] != kEmpty) held[k] = 1;
  }
  stop_points(unsigned(cols.size() & 4095u), &stop_count_);
  ++rows_;
  if (width > 0 || is_wide) last_row_ = rows_;
  if (has_text && text.count++ == 0) {
    text.line = line;
    text.cells.assign(1, line_text(std::string_view(b, size_t(e - b)), utf8_));
  }
}

void Pass::End() {
  for (auto& c : cols) c.resize(last_row_);
}

std::string note_of(const Pass& p, const Words& w, bool headed) {
  std::string note;
  if (p.text.count > 0) {
    const std::string& line = p.text.cells[0];
    const bool one = p.text.count == 1;
    note = whole(p.text.count) +
           (headed ? (one ? w(" line below the header holds text where numbers belong, plotted as gaps (the first: "
                              "line ",
                              " Zeile unter der Überschrift enthält Text, wo Zahlen stehen sollten, als Lücke "
                              "dargestellt (Zeile ")
                          : w(" lines below the header hold text where numbers belong, plotted as gaps (the first: "
                              "line ",
                              " Zeilen unter der Überschrift enthalten Text, wo Zahlen stehen sollten, als Lücken "
                              "dargestellt (die erste: Zeile "))
                   : (one ? w(" line holds text where numbers belong, plotted as gaps (the first: line ",
                              " Zeile enthält Text, wo Zahlen stehen sollten, als Lücke dargestellt (Zeile ")
                          : w(" lines hold text where numbers belong, plotted as gaps (the first: line ",
                              " Zeilen enthalten Text, wo Zahlen stehen sollten, als Lücken dargestellt (die erste: "
                              "Zeile "))) +
           whole(p.text.line) + ", \"" + line + "\").";
  }
  if (p.wide.count > 0) {
    if (!note.empty()) note += ' ';
    note += whole(p.wide.count) +
            (p.wide.count == 1
                 ? w(" line holds more cells than the others, plotted as gaps (line ",
                     " Zeile enthält mehr Zellen als die anderen, als Lücke dargestellt (Zeile ")
                 : w(" lines hold more cells than the others, plotted as gaps (the first: line ",
                     " Zeilen enthalten mehr Zellen als die anderen, als Lücken dargestellt (die erste: Zeile ")) +
            whole(p.wide.line) + ", \"" + p.wide.cells[0] + "\").";
  }
  return note;
}

namespace {

// Where a zero byte or the end-of-file mark ended the text before more
// text: the line, and that what follows is not read.
std::string stop_words(int byte, int64_t line, const Words& w) {
  return std::string(w("reading stopped at line ", "das Lesen endete in Zeile ")) + whole(line) +
         (byte == 26 ? w(", which holds the end-of-file mark (byte 26); the lines after it are not read.",
                         ", die das Dateiende-Zeichen (Byte 26) enthält; die Zeilen danach sind nicht gelesen.")
                     : w(", which holds a zero byte, the end of a text; the lines after it are not read.",
                         ", die ein Nullbyte enthält, das Ende eines Textes; die Zeilen danach sind nicht gelesen."));
}

}  // namespace

Outcome read(Source& src, bool german) {
  const Words w{german};
  Outcome out;
  Decoder dec(src);
  Records recs(dec);
  Sample s;
  Decision d;
  Rec rec;
  // A refusal says where a byte ended the text too: the records to the
  // end of the text (which the decoder has read already) tell its line.
  auto refused = [&](bool empty) {
    if (!dec.stopped()) return out;
    while (recs.Next(&rec, false)) {
    }
    std::string stop = stop_words(dec.stop(), recs.end_line(), w);
    if (!empty) stop[0] = char(stop[0] - 'a' + 'A');  // a sentence of its own
    out.reason = empty ? stop : out.reason + " " + stop;
    return out;
  };
  if (!take_sample(recs, dec, w, &s, &out.reason)) return refused(out.reason == w("the file is empty.", "Die Datei ist leer."));
  if (!decide(s, w, &d, &out.reason)) return refused(false);
  const Reading r = d.reading;
  out.reading = r;
  out.reading_text = std::string(w("numbers ", "Zahlen ")) + with_words(r, w);
  const Header head = header_of(s, d);

  // Room for the rows the file's size promises, so that a long column is
  // not copied as it grows. The size only guesses: a file may end at a
  // zero byte long before it (a sparse file, a disk image), so the guess
  // is held to kReserveCells cells for all columns together, past which
  // columns grow as they are read; a text the sample holds whole needs no
  // guess.
  size_t reserve = 0;
  if (uint64_t size = src.Size(); size && s.more) {
    size_t bytes = 0, k = 0;
    for (size_t i = head.data_first; i < s.lines.size(); ++i, ++k) bytes += s.lines[i].size() + 1;
    if (k > 0 && bytes > 0)
      reserve = size_t(std::min(double(size) / (double(bytes) / double(k)) * 1.02 + 16, double(kReserveCells)));
  }
  // Every line from the first of the data on, into columns: those of the
  // sample, then the rest of the text as it comes.
  Pass pass(d, s.utf8, reserve);
  // What a stop leaves (or a failure) is freed aside: a line of millions of
  // cells made as many columns, each a block of its own, which would hold
  // the stop up for seconds.
  struct FreedAside {
    Pass& pass;
    Outcome& out;
    ~FreedAside() {
      if (!std::uncaught_exceptions()) return;
      const size_t cells = pass.cols.size() + out.columns.size() + out.names.size();
      std::pair<Pass, Outcome> both(std::move(pass), std::move(out));
      free_aside(both, cells);
    }
  } aside{pass, out};
  for (size_t i = head.data_first; i < s.lines.size(); ++i)
    pass.Take(s.lines[i].data(), s.lines[i].data() + s.lines[i].size(), s.numbers[i]);
  if (s.more) {
    while (recs.Next(&rec, false)) pass.Take(recs.buf.data() + rec.off, recs.buf.data() + rec.off + rec.len, rec.line);
  }
  recs.buf.clear();
  recs.buf.shrink_to_fit();
  pass.End();

  // The columns: up to the last that holds anything below the header, each
  // that holds anything there or a name.
  size_t last = 0;
  for (size_t k = 0; k < pass.held.size(); ++k)
    if (pass.held[k]) last = k + 1;
  std::vector<size_t> used;
  for (size_t k = 0; k < last; ++k)
    if (pass.held[k] || (k < head.cells.size() && !head.cells[k].empty())) used.push_back(k);
  if (used.size() < 2) {
    // The decision found a line that reads as two numbers some way, so the
    // reading taken is why: it reads one number a line.
    out.reason = one_column_reason(d.reading, w);
    return refused(false);
  }
  out.names = names_of(head, used, last);
  out.columns.resize(used.size());
  for (size_t j = 0; j < used.size(); ++j) {
    stop_point();
    out.columns[j].swap(pass.cols[used[j]]);
  }
  // The sentences: the reading where another reads every line as well,
  // the odd lines, a name a script cannot hold, where reading stopped.
  out.note = d.said;
  if (head.numbers_line > 0) {
    // A line of numbers taken as the names: said, with its numbers.
    std::string said = std::string(w("line ", "Zeile ")) + whole(head.numbers_line) +
                       w(" holds numbers and is read as the names of the columns (\"",
                         " enthält Zahlen und wird als Namen der Spalten gelesen (\"") +
                       head.numbers_text +
                       w("\"); its numbers are not plotted.", "\"); ihre Zahlen werden nicht dargestellt.");
    if (!out.note.empty()) {
      out.note += ' ';
      said[0] = char(x_ascii_upper(static_cast<unsigned char>(said[0])));
    }
    out.note += said;
  }
  if (std::string odd = note_of(pass, w, !head.cells.empty()); !odd.empty()) {
    if (!out.note.empty()) {
      out.note += ' ';
      odd[0] = char(x_ascii_upper(static_cast<unsigned char>(odd[0])));
    }
    out.note += odd;
  }
  // A name a script's text cannot hold (Windows-1252 only): the first
  // such, its column and the character read as '?', with its code point,
  // which a script that reads the note still sees.
  for (size_t j = 0; j < out.names.size(); ++j) {
    stop_point();
    std::optional<xtext::Lost> lost;
    xtext::to_script(xtext::SystemText::of_utf8(out.names[j]), &lost);
    if (!lost) continue;
    uint32_t code = 0;
    x_utf8_decode(lost->character.data(), lost->character.size(), &code);
    char point[16];
    std::snprintf(point, sizeof point, "' (U+%04X", unsigned(code));
    std::string said = std::string(w("the name of column ", "der Name der Spalte ")) + whole(int64_t(j + 1)) + ", \"" +
                       out.names[j] + "\": '" + lost->character + point +
                       w(") cannot be held in a script's text; it is read as '?'.",
                         ") kann ein Skripttext nicht halten; es wird als '?' gelesen.");
    if (!out.note.empty()) {
      out.note += ' ';
      said[0] = char(said[0] - 'a' + 'A');  // a sentence of its own
    }
    out.note += said;
    break;
  }
  if (dec.stopped()) {
    std::string stop = stop_words(dec.stop(), recs.end_line(), w);
    if (!out.note.empty()) {
      out.note += ' ';
      stop[0] = char(stop[0] - 'a' + 'A');  // a sentence of its own
    }
    out.note += stop;
  }
  out.ok = true;
  return out;
}

}  // namespace lmlib::datafile
