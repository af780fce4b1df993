// The second step of reading a data file: the one reading of the whole
// file (separator, decimal mark, grouping of thousands) and its width in
// cells, decided on the sample; or why no reading explains it.
#include <algorithm>
#include <cstring>
#include <tuple>

#include "data_reader_steps.h"

namespace lmlib::datafile {

namespace {

// Lines before the first line that looks like numbers that are scored too
// (a header, or a line of numbers the look missed).
constexpr size_t kScoredBefore = 64;

inline bool digit(char c) { return c >= '0' && c <= '9'; }

// The bytes that open readings, each a bit of a line's marks (and that bit
// + 16 inside quotes); the quote toggles inside.
constexpr uint8_t kNoMark = 0xFF, kQuote = 0xFE;
struct MarkBits {
  uint8_t bit[256];
  constexpr MarkBits() : bit{} {
    for (uint8_t& b : bit) b = kNoMark;
    const unsigned char bytes[] = {',', '.', ' ', '\'', 0xA0, 0xE2, 0x92, '\t', '|', ';'};
    for (uint8_t k = 0; k < sizeof bytes; ++k) bit[bytes[k]] = k;
    bit[static_cast<unsigned char>('"')] = kQuote;
  }
  constexpr uint8_t operator[](unsigned char c) const { return bit[c]; }
};
constexpr MarkBits kMarkBit;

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

// "two columns of whole numbers", where the reading into one column
// (`one`) takes their commas for decimal commas; else "3 columns of
// numbers".
std::string columns_words(size_t count, const Reading& one, const Words& w) {
  const bool whole_numbers = one.decimal == ',' && one.group == 0;
  return (count == 2 ? std::string(w("two", "zwei")) : whole(int64_t(count))) +
         (whole_numbers ? w(" columns of whole numbers", " Spalten ganzer Zahlen")
                        : w(" columns of numbers", " Spalten von Zahlen"));
}

std::string mixed_words(const Words& w) {
  return w("with blanks, commas and semicolons mixed", "mit Leerzeichen, Kommas und Semikolons gemischt");
}

std::string no_two_numbers(const Words& w) {
  return w("no line holds two numbers, a value of x and one of y.",
           "Keine Zeile enthält zwei Zahlen, einen Wert von x und einen von y.");
}

struct Candidate {
  Reading r;
  std::vector<Stat> stats;  // per scored line
};

// The cells of a line of the file by one reading, from the cells of its
// lines of numbers: the most that two of them hold, or, among fewer than
// three, the most that one holds.
// (The two most, kept as the lines go by: no list of cells is made.)
struct TableCells {
  int32_t first = 0, second = 0;
  size_t lines = 0;
  void Add(int32_t c) {
    ++lines;
    if (c > first) {
      second = first;
      first = c;
    } else if (c > second) {
      second = c;
    }
  }
  size_t cells() const { return size_t(lines == 0 ? 0 : lines < 3 ? first : second); }
};

// No line of numbers: a column that holds text on every line with a
// number beside it (units, times, dates before the values), on half the
// lines with numbers or more, says itself; else no line holds two numbers.
std::string no_numbers_reason(const Sample& s, const std::vector<Candidate>& cands, size_t from, const Words& w) {
  const Candidate* best = nullptr;
  size_t most = 0;
  // Lines from the first that looks like numbers on, of numbers and one
  // text, that no reading reads as numbers alone ("1,0;" is one).
  std::vector<char> clean(cands.empty() ? 0 : cands[0].stats.size(), 0);
  for (const Candidate& c : cands)
    for (size_t i = 0; i < c.stats.size(); ++i) clean[i] |= c.stats[i].texts == 0 && c.stats[i].numbers >= 1;
  size_t at = 0;
  // Lines of numbers and text ("5 V", "Zeit [s] 1 2 3"): one text, or
  // fewer texts than numbers (a name and its unit before the values).
  auto with_number = [&](const Stat& t) {
    return !clean[at] && t.numbers >= 1 && (t.texts == 1 || (t.texts >= 1 && t.numbers > t.texts));
  };
  for (const Candidate& c : cands) {
    size_t k = 0;
    for (at = s.look - from; at < c.stats.size(); ++at) k += with_number(c.stats[at]);
    if (k > most) {
      most = k;
      best = &c;
    }
  }
  // Half the lines with a number or more, not a header among a column of
  // one number a line ("Kanal 3" above "1,5").
  size_t numbered = 0;
  if (best)
    for (size_t i = s.look - from; i < best->stats.size(); ++i) numbered += clean[i] || best->stats[i].numbers >= 1;
  // No column of text: where a line holds two numbers, it holds text too,
  // as every such line does (else it would be a line of numbers); that is
  // why, not that no line holds two.
  auto fallback = [&]() {
    for (size_t i = s.look - from; !cands.empty() && i < cands[0].stats.size(); ++i) {
      // A line some reading reads as numbers alone ("1,5;", "8,82E-103;")
      // holds no text beside them: a column of such lines holds no line
      // of two numbers.
      if (clean[i]) continue;
      const std::string_view line = s.lines[from + i];
      bool two = mixed_stat(line.data(), line.data() + line.size()).numbers >= 2;
      for (const Candidate& c : cands) two = two || c.stats[i].numbers >= 2;
      if (!two) continue;
      return std::string(w("line ", "Zeile ")) + whole(s.numbers[from + i]) +
             w(" holds text beside its numbers (\"", " enthält Text neben ihren Zahlen (\"") + line_text(line, s.utf8) +
             w("\"), as every line with two numbers does; a data file holds only numbers in its columns, x first, "
               "then one or more of y.",
               "\"), wie jede Zeile mit zwei Zahlen; eine Datendatei enthält in ihren Spalten nur Zahlen, zuerst x, "
               "dann eine oder mehrere von y.");
    }
    return no_two_numbers(w);
  };
  if (!best || most * 2 < numbered) return fallback();
  std::vector<std::string> first_texts;
  int64_t first_line = 0;
  std::vector<char> every;
  for (size_t i = s.look - from; i < best->stats.size(); ++i) {
    at = i;
    if (!with_number(best->stats[i])) continue;
    const std::string_view line = s.lines[from + i];
    std::vector<Kind> row;
    std::vector<std::string> texts;
    double v;
    split(line.data(), line.data() + line.size(), best->r.sep, [&](const Cell& c) {
      row.push_back(classify(c, best->r, &v));
      texts.push_back(cell_text(c, s.utf8));
    });
    if (every.empty()) {
      every.assign(row.size(), 1);
      first_texts = texts;
      first_line = s.numbers[from + i];
    }
    for (size_t k = 0; k < every.size(); ++k)
      if (k >= row.size() || row[k] != kText) every[k] = 0;
  }
  for (size_t k = 0; k < every.size(); ++k) {
    if (!every[k]) continue;
    return std::string(w("column ", "Spalte ")) + whole(int64_t(k + 1)) +
           w(" holds text on every line with numbers (the first: line ",
             " enthält Text in jeder Zeile mit Zahlen (die erste: Zeile ") +
           whole(first_line) + ", \"" + first_texts[k] + "\")" +
           w("; a data file holds only numbers in its columns, x first, then one or more of y.",
             "; eine Datendatei enthält in ihren Spalten nur Zahlen, zuerst x, dann eine oder mehrere von y.");
  }
  return fallback();
}

// The line that may name the columns (or the line above it, where it is
// one cell: "logger restart" below "x,y"; or above a line of units,
// "[s]," below "Zeit,Druck") splits at `sep` into `cells` names, none of
// them a number: that separator separates ("x,y" above "0,5").
bool names_at(const Sample& s, size_t body, size_t head, char sep, size_t cells) {
  bool one_cell_below = false, below_units = false;
  for (size_t i = head + 1; i-- > body;) {
    const std::string_view line = s.lines[i];
    const size_t a = line.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) continue;
    // A comment or "Key: value" names nothing, whatever its commas; units
    // ("[s],[V]") stand for the names they join.
    if (preamble_line(line) && line[a] != '[' && line[a] != '(') return false;
    size_t names = 0, units = 0;
    bool all_text = true, only_units = true;
    double v;
    const Reading r{sep, '.', 0};
    split(line.data(), line.data() + line.size(), sep, [&](const Cell& c) {
      // At blanks a unit joins the name before it ("Zeit [s]").
      const bool unit = c.e - c.b >= 2 && (*c.b == '[' || *c.b == '(') && (c.e[-1] == ']' || c.e[-1] == ')');
      if (sep != ' ' || names == 0 || (*c.b != '[' && *c.b != '(')) ++names;
      const Kind k = classify(c, r, &v);
      if (k != kText) all_text = false;
      if (k != kEmpty && !unit) only_units = false;
      units += unit;
    });
    if (all_text && names == cells) return true;
    // A line of units that leaves cells empty ("[s]," below "Zeit,Druck")
    // stands right below the names it joins.
    if (only_units && units > 0 && !below_units) {
      below_units = true;
      continue;
    }
    if (names != 1 || one_cell_below || below_units) return false;
    one_cell_below = true;
  }
  return false;
}

// The signs the numbers give of the way their writer wrote them: each a
// line of the rule that decides a tie between readings (see decide).

// The number cells of a line by a reading, without quotes and blanks:
// f(b, e) for each.
template <class F>
void numbers_of(std::string_view line, const Reading& r, F&& f) {
  double v;
  split(line.data(), line.data() + line.size(), r.sep, [&](const Cell& c) {
    if (classify(c, r, &v) != kNumber) return;
    const char* b = c.b;
    const char* e = c.e;
    while (b < e && blank(*b)) ++b;
    while (e > b && blank(e[-1])) --e;
    f(b, e);
  });
}

// A number with a leading zero before other digits in its whole part
// ("011.00", "000,2", "05" of "1,05" split at the comma): no writer
// writes one.
bool leading_zero(std::string_view line, const Reading& r) {
  // Where no zero stands before a digit at the start of a run of digits,
  // no reading finds one: the line is not split.
  bool zero = false;
  for (size_t k = line.find('0'); k != std::string_view::npos && !zero; k = line.find('0', k + 1))
    zero = k + 1 < line.size() && digit(line[k + 1]) && (k == 0 || !digit(line[k - 1]));
  if (!zero) return false;
  bool found = false;
  numbers_of(line, r, [&](const char* b, const char* e) {
    if (b < e && (*b == '-' || *b == '+')) ++b;
    found = found || (e - b >= 2 && b[0] == '0' && digit(b[1]));
  });
  return found;
}

// A group of three digits after its mark, right before the decimal mark
// ("1,262.282", "1 234,5", "4.567,5"): where the reading groups by that
// mark, it is a thousands mark, as a writer sets one only in a number
// from 1,000 on.
bool group_before_decimal(std::string_view line, const Reading& r) {
  if (!r.group) return false;
  bool found = false;
  numbers_of(line, r, [&](const char* b, const char* e) {
    const std::string_view t(b, size_t(e - b));
    if (t.find_first_of("xX") != std::string_view::npos) return;
    const size_t at = t.find(r.decimal);
    if (at == std::string_view::npos || at < 4) return;
    const char m = t[at - 4];
    found = found || (digit(t[at - 1]) && digit(t[at - 2]) && digit(t[at - 3]) && !digit(m) && m != '-' && m != '+');
  });
  return found;
}

// How many times each number with a decimal part holds a reading's
// thousands mark in its whole part ("1 234,5" once, "52,25" never,
// "3 456 789,25" twice): f(count) for each.
template <class F>
void marks_before_decimal(std::string_view line, const Reading& r, F&& f) {
  numbers_of(line, r, [&](const char* b, const char* e) {
    const std::string_view t(b, size_t(e - b));
    if (t.find_first_of("xX") != std::string_view::npos) return;
    const size_t at = t.find(r.decimal);
    if (at == std::string_view::npos) return;
    int runs = 0;
    for (size_t q = 0; q < at;) {
      if (!digit(t[q])) {
        ++q;
        continue;
      }
      ++runs;
      while (q < at && digit(t[q])) ++q;
    }
    if (runs >= 1) f(runs - 1);
  });
}

// The mark between groups of thousands whose last byte is line[j]: a
// blank, an apostrophe (ASCII or Windows-1252), a no-break space (UTF-8
// or Windows-1252), a narrow no-break or thin space, a right single
// quote: its first byte, or npos.
size_t group_mark_ending(std::string_view line, size_t j) {
  auto u = [&](size_t i) { return static_cast<unsigned char>(line[i]); };
  if (u(j) == ' ' || u(j) == '\'' || u(j) == 0x92) return j;
  if (u(j) == 0xA0) return j > 0 && u(j - 1) == 0xC2 ? j - 1 : j;
  if ((u(j) == 0xAF || u(j) == 0x89 || u(j) == 0x99) && j >= 2 && u(j - 1) == 0x80 && u(j - 2) == 0xE2) return j - 2;
  return std::string_view::npos;
}

// The same mark beginning at line[p]: its length, or 0.
size_t group_mark_at(std::string_view line, size_t p, std::string_view mark) {
  return line.substr(p, mark.size()) == mark ? mark.size() : 0;
}

// A comma right after a number grouped by blanks, no-break spaces or
// apostrophes ("1 234,5", "10\u00a0938,59", "5'890'387,559"): a decimal
// comma, never a separator, as no writer groups thousands so and then
// separates with commas. The mark, or "" where there is none.
std::string_view grouped_before(std::string_view line, size_t k) {
  if (k < 5 || !digit(line[k - 1]) || !digit(line[k - 2]) || !digit(line[k - 3])) return {};
  const size_t m = group_mark_ending(line, k - 4);
  if (m == std::string_view::npos || m == 0 || !digit(line[m - 1])) return {};
  return line.substr(m, k - 3 - m);
}

bool comma_after_grouped(std::string_view line) {
  for (size_t k = line.find(','); k != std::string_view::npos; k = line.find(',', k + 1))
    if (!grouped_before(line, k).empty()) return true;
  return false;
}

// A comma between two whole numbers grouped alike ("1 500,2 500",
// "12 345,67 890"): that is what a separator at commas between numbers
// grouped by blanks looks like, so the comma after a grouped number
// says nothing of its being a decimal comma in this file.
bool comma_between_grouped(std::string_view line) {
  for (size_t k = line.find(','); k != std::string_view::npos; k = line.find(',', k + 1)) {
    const std::string_view mark = grouped_before(line, k);
    if (mark.empty()) continue;
    size_t p = k + 1, head = 0;
    while (p < line.size() && digit(line[p]) && head < 4) ++p, ++head;
    if (head < 1 || head > 3) continue;
    size_t groups = 0;
    for (;;) {
      const size_t len = group_mark_at(line, p, mark);
      if (!len || p + len + 3 > line.size()) break;
      const size_t q = p + len;
      if (!digit(line[q]) || !digit(line[q + 1]) || !digit(line[q + 2]) || (q + 3 < line.size() && digit(line[q + 3])))
        break;
      p = q + 3;
      ++groups;
    }
    if (groups > 0) return true;
  }
  return false;
}

// Every cell at blanks holds a comma ("399,17 626,5 788,752"): the reading
// at blanks with decimal commas makes a comma between grouped numbers
// there by itself, so such a line says nothing against it.
bool every_blank_cell_has_comma(std::string_view line) {
  bool any = false, in_cell = false, comma = false;
  for (const char ch : line) {
    if (ch == ' ' || ch == '\t') {
      if (in_cell && !comma) return false;
      in_cell = comma = false;
      continue;
    }
    if (ch == '\r' || ch == '\n') continue;
    in_cell = any = true;
    comma = comma || ch == ',';
  }
  return any && (!in_cell || comma);
}

// A whole number, then digits with an exponent, split at a comma
// ("-0,5E-3" as "-0" and "5E-3"): the comma is a decimal comma.
bool exponent_after_comma(std::string_view line) {
  bool found = false;
  std::string_view prev;
  split(line.data(), line.data() + line.size(), ',', [&](const Cell& cell) {
    std::string_view t(cell.b, size_t(cell.e - cell.b));
    const bool prev_int = !prev.empty() && std::all_of(prev.begin() + (prev[0] == '-' || prev[0] == '+'), prev.end(),
                                                       [](char ch) { return digit(ch); });
    if (prev_int && cell.quoted == 0 && !t.empty() && digit(t[0])) {
      size_t d = 0;
      while (d < t.size() && digit(t[d])) ++d;
      if (d < t.size() && (t[d] == 'e' || t[d] == 'E')) found = true;
    }
    prev = t;
  });
  return found;
}

// How a reading reads a line, as one number: the numbers and words of a
// missing value of its cells in their order, empty cells left out. Two
// readings that read every line alike are one reading, however they
// differ in marks; so are a separator of its own and runs of blanks that
// lose only its empty cells ("1<TAB><TAB>3").
uint64_t reading_print(std::string_view line, const Reading& r) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  double v;
  split(line.data(), line.data() + line.size(), r.sep, [&](const Cell& c) {
    const Kind k = classify(c, r, &v);
    if (k == kEmpty) return;
    mix(k);
    if (k == kNumber) {
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      mix(bits);
    }
  });
  return h;
}

}  // namespace

std::string one_column_reason(const Reading& r, const Words& w) {
  return std::string(w("every line of numbers reads as one number with ",
                       "jede Zeile mit Zahlen liest sich als eine Zahl mit ")) +
         mark_words(r, w) +
         w(": a file of one column, no value of y beside x.", ": eine Datei aus einer Spalte, kein Wert von y neben x.");
}

std::string with_words(const Reading& r, const Words& w) {
  return w("with ", "mit ") + sep_words(r.sep, w) + w(" between them and ", " dazwischen und ") + mark_words(r, w);
}

bool decide(const Sample& s, const Words& w, Decision* d, std::string* reason) {
  // A first line "sep=;" names the separator.
  char named_sep = 0;
  size_t first_rec = 0;
  {
    std::string_view f = s.lines[0];
    if (f.size() == 5 && f.substr(0, 4) == "sep=") {
      named_sep = f[4];
      first_rec = 1;
    }
  }
  auto text_of = [&](size_t i) {
    const char* b = s.lines[i].data();
    return std::make_pair(b, b + s.lines[i].size());
  };

  // The candidate readings, those whose marks the sample holds, in the
  // order that decides between readings that read it equally well:
  // separators of their own before runs of blanks, a decimal point before
  // a decimal comma, no grouping before grouping. A mark that separates
  // is a number's mark too only where numbers stand in quotes
  // ("2,\"0,25\""): else one mark would play two roles ("33.809,458" read
  // as 33809 and 458).
  const size_t look = s.look;
  const size_t from = std::max(first_rec, look >= kScoredBefore ? look - kScoredBefore : size_t(0));
  const size_t to = s.lines.size();
  // The marks each line holds, and those it holds inside quotes ("0,25"
  // in a file of commas: only there can a separator be a number's mark
  // as well). A line may be hundreds of megabytes: its scan looks for a
  // request to stop after each megabyte.
  constexpr size_t kBlock = size_t(1) << 20;
  const size_t n = to - from;
  std::vector<uint32_t> marks(n, 0);
  for (size_t i = 0; i < n; ++i) {
    auto [b, e] = text_of(from + i);
    uint32_t held = 0;
    bool inside = false;
    for (const char* p = b; p < e; stop_now())
      for (const char* q = p + std::min(size_t(e - p), kBlock); p < q; ++p) {
        const uint8_t bit = kMarkBit[static_cast<unsigned char>(*p)];
        if (bit == kNoMark) continue;
        if (bit == kQuote) inside = !inside;
        else held |= (uint32_t(1) << bit) | (inside ? uint32_t(1) << (bit + 16) : 0);
      }
    marks[i] = held;
  }
  // The readings the marks of `held` open: a separator where it stands
  // (semicolons always: where there are none, the reading of one cell a
  // line, a column of "1 234,5"), a decimal or thousands mark where it
  // stands.
  auto tried = [&](uint32_t held, char sep, char decimal, char group) {
    auto bit = [](char c) { return kMarkBit[static_cast<unsigned char>(c)]; };
    auto in = [&](char c) { return bit(c) < 16 && ((held >> bit(c)) & 1); };
    auto quoted = [&](char c) { return bit(c) < 16 && ((held >> (bit(c) + 16)) & 1); };
    if (sep != ' ' && sep != ';' && !in(sep)) return false;
    if ((decimal == sep || (group == sep && sep != ' ')) && !quoted(sep)) return false;
    if (decimal == ',' && !in(',')) return false;
    if ((group == '.' || group == ',') && !in(group)) return false;
    if (group == ' ' && !in(' ') && !in('\xA0') && !in('\xE2')) return false;
    if (group == '\'' && !in('\'') && !in('\xE2') && !in('\x92')) return false;
    return true;
  };
  uint32_t held = 0;
  for (uint32_t m : marks) held |= m;
  std::vector<Candidate> cands;
  for (char sep : {';', '\t', '|', ',', ' '}) {
    if (named_sep && sep != named_sep) continue;
    static const char kMarks[][2] = {{'.', 0},   {',', 0},   {'.', ','}, {',', '.'},
                                     {',', ' '}, {'.', ' '}, {'.', '\''}, {',', '\''}};
    for (const auto& m : kMarks)
      if (tried(held, sep, m[0], m[1])) cands.push_back(Candidate{Reading{sep, m[0], m[1]}, {}});
  }
  if (named_sep && cands.empty()) cands.push_back(Candidate{Reading{named_sep, '.', 0}, {}});
  for (Candidate& c : cands) {
    c.stats.resize(n);
    for (size_t i = 0; i < n; ++i) {
      auto [b, e] = text_of(from + i);
      c.stats[i] = stat_of(b, e, c.r);
    }
  }
  // A reading reads a line when the line holds a number by it and no text.
  auto reads = [&](size_t k, size_t i) { return cands[k].stats[i].texts == 0 && cands[k].stats[i].numbers >= 1; };
  auto reads_two = [&](size_t k, size_t i) { return reads(k, i) && cands[k].stats[i].numbers >= 2; };

  // The lines of numbers: those some reading reads as two numbers or more,
  // and those that read so only with separators mixed ("1, 2;3").
  std::vector<char> numeric(n, 0);
  std::vector<char> clean_somehow(n, 0);
  auto lines_of_numbers = [&]() {
    for (size_t i = 0; i < n; ++i) {
      numeric[i] = clean_somehow[i] = 0;
      for (size_t k = 0; k < cands.size(); ++k) {
        numeric[i] |= reads_two(k, i);
        clean_somehow[i] |= reads(k, i);
      }
      if (!clean_somehow[i]) {
        auto [b, e] = text_of(from + i);
        const Stat m = mixed_stat(b, e);
        numeric[i] = m.texts == 0 && m.numbers >= 2;
      }
    }
  };
  lines_of_numbers();
  if (std::find(numeric.begin(), numeric.end(), 1) == numeric.end()) {
    *reason = no_numbers_reason(s, cands, from, w);
    return false;
  }
  // The marks of lines of text open no reading ("note = 7, 8" among
  // "1.000 2.500"): the same lines of numbers are read and said alike
  // whatever text stands among them.
  {
    uint32_t numbers_held = 0;
    for (size_t i = 0; i < n; ++i)
      if (numeric[i] || clean_somehow[i]) numbers_held |= marks[i];
    if (numbers_held != held) {
      const auto gone = std::remove_if(cands.begin(), cands.end(), [&](const Candidate& c) {
        return !tried(numbers_held, c.r.sep, c.r.decimal, c.r.group) &&
               (c.r.decimal != '.' || c.r.group != 0 || !named_sep);
      });
      cands.erase(gone, cands.end());
      lines_of_numbers();
    }
  }
  auto is_blank = [&](size_t i) {
    auto [b, e] = text_of(from + i);
    return std::all_of(b, e, [](char ch) { return blank(ch) || ch == '\r' || ch == '\n'; });
  };
  // The data start at the first line of numbers, or above it where lines
  // of one number each stand right above it ("2", "3" above "1,5").
  size_t start = 0;
  while (!numeric[start]) ++start;
  for (size_t i = start; i-- > 0;) {
    if (is_blank(i)) continue;
    if (!clean_somehow[i]) break;
    start = i;
  }
  // The line above them that may name the columns: the last that every
  // reading reads as text, its first cell never a number ("x,y", "Wert";
  // not "1,#DIV/0!", a row of data with a cell of text, unless names
  // stand above it).
  auto names_line = [&](size_t i) {
    auto [b, e] = text_of(from + i);
    for (const Candidate& c : cands) {
      if (c.stats[i].texts == 0) return false;
      bool first = true, number = false;
      double v;
      split(b, e, c.r.sep, [&](const Cell& cell) {
        if (first && classify(cell, c.r, &v) == kNumber) number = true;
        first = false;
      });
      if (number) return false;
    }
    return true;
  };
  auto numbers_in = [&](size_t i) {
    for (const Candidate& c : cands)
      if (c.stats[i].numbers > 0) return true;
    return false;
  };
  size_t head = n;
  for (size_t i = start; i-- > 0;) {
    if (is_blank(i) || !names_line(i)) continue;
    head = i;
    break;
  }
  if (head < n && numbers_in(head)) {
    for (size_t i = head; i-- > 0;) {
      if (is_blank(i)) continue;
      if (names_line(i) && !numbers_in(i)) head = i;
      break;
    }
  }
  // The line that may name one column: the head, or above a unit alone
  // ("Zeit" above "[s]"), the name the unit joins.
  size_t name = head;
  if (head < n) {
    std::string_view u = s.lines[from + head];
    u = u.substr(0, u.find_last_not_of(" \t\r\n") + 1);
    u.remove_prefix(std::min(u.size(), u.find_first_not_of(" \t")));
    // A unit in quotes alone ("\"[Hz]\"") is the unit.
    if (u.size() >= 2 && u.front() == '"' && u.back() == '"' && u.substr(1, u.size() - 2).find('"') == u.npos)
      u = u.substr(1, u.size() - 2);
    if (!u.empty() && (u.front() == '[' || u.front() == '(') && (u.back() == ']' || u.back() == ')'))
      for (size_t i = head; i-- > 0;) {
        if (is_blank(i)) continue;
        if (names_line(i)) name = i;
        break;
      }
  }

  // The reading is the one that reads the most lines (`skip` aside); a line
  // of fewer cells than the others is a row with gaps, which counts for
  // every reading that reads it and against none. Readings that read as
  // many lines and read them otherwise (into columns and into one column,
  // into columns at two separators, at one separator with other marks)
  // are told apart by one ordered rule, each line of which keeps the
  // readings that have its sign where some have it and some not:
  //   1. the names: a line of as many names at a reading's separator as
  //      its columns ("x,y", "t T"); else a line that can name one column
  //      ("Wert", "Weg" above "[Hz]"), for a reading into one column;
  //   2. the numbers, as writers write them: no leading zero before other
  //      digits in a whole part ("011.00", "000,2"); a group of three
  //      digits before the decimal mark is a group of thousands where
  //      numbers with a decimal part hold the mark a different number of
  //      times ("1,262.282" among "7.1" and "104.5", "1 234,5" beside
  //      "3 456 789,25"; not "1 293.15" alone, nor "1 293 101.3" on every
  //      line); a comma right after a number grouped by blanks, no-break
  //      spaces or apostrophes is a decimal comma, unless a comma stands
  //      between two numbers grouped alike ("1 500,2 500") on a line
  //      with a cell at blanks that holds no comma; so is a comma
  //      before digits with an exponent ("-0,5E-3").
  //      Each is a sign that neither tied reading makes by itself: no
  //      separator gives a leading zero or a decimal part after a varying
  //      count of separators, and none puts a separator right after a
  //      group of thousands but the one between grouped numbers;
  //   3. the order: columns before one column, then the order of trial;
  //      the note names the other reading.
  enum class By { kNone, kNames, kName, kSign, kThousands, kOrder };
  struct Pick {
    size_t best = 0;
    size_t other = SIZE_MAX;  // the reading the note or the reason names
    size_t one = SIZE_MAX;    // the first reading into one column that read as many lines
    By by = By::kNone;
    bool names_over_one = false;  // the names left out `one`
    bool other_against = false;   // a sign of the numbers speaks against `other`
  };
  auto table_of = [&](size_t k, size_t skip) {
    TableCells t;
    for (size_t i = start; i < n; ++i)
      if (i != skip && reads(k, i)) t.Add(cands[k].stats[i].cells);
    return t.cells();
  };
  // Signs of the whole sample that do not hang on a reading.
  // A comma after a grouped number is no sign where a comma stands between
  // two numbers grouped alike on some line: the reading at commas that
  // groups by that mark reads it so by itself.
  bool grouped_comma = false, exponent = false, between_grouped = false;
  for (size_t i = start; i < n; ++i) {
    if (!clean_somehow[i] && !numeric[i]) continue;
    grouped_comma = grouped_comma || comma_after_grouped(s.lines[from + i]);
    between_grouped = between_grouped || (comma_between_grouped(s.lines[from + i]) &&
                                               !every_blank_cell_has_comma(s.lines[from + i]));
    exponent = exponent || exponent_after_comma(s.lines[from + i]);
  }
  grouped_comma = grouped_comma && !between_grouped;
  auto pick = [&](size_t skip) {
    std::vector<size_t> count(cands.size(), 0);
    std::vector<char> two_lines(cands.size(), 0);
    size_t most = 0;
    for (size_t k = 0; k < cands.size(); ++k) {
      int32_t widest_two = 0;
      for (size_t i = 0; i < n; ++i) {
        if (i == skip) continue;
        count[k] += reads(k, i);
        two_lines[k] |= reads_two(k, i);
        if (reads_two(k, i)) widest_two = std::max(widest_two, cands[k].stats[i].cells);
      }
      // A line of more cells than the reading's table is plotted as gaps:
      // the reading does not read it ("5,967,944.39" among pairs).
      size_t table = table_of(k, skip);
      if (table < 2) table = std::max(table, size_t(widest_two));
      for (size_t i = start; i < n; ++i)
        if (i != skip && reads(k, i) && size_t(cands[k].stats[i].cells) > table) --count[k];
      most = std::max(most, count[k]);
    }
    // The rivals: the readings that read as many lines, the first of those
    // that read every line alike standing for them.
    // Readings that read other lines, or as many numbers on none of them,
    // differ without a look at the numbers: the prints are made only for
    // those that may read alike.
    std::vector<size_t> rivals;
    std::vector<std::vector<uint64_t>> prints;  // of each rival, once looked at
    auto print_of = [&](size_t k) {
      std::vector<uint64_t> print;
      for (size_t i = start; i < n; ++i)
        if (i != skip) print.push_back(reads(k, i) ? reading_print(s.lines[from + i], cands[k].r) : 0);
      return print;
    };
    auto may_read_alike = [&](size_t k, size_t j) {
      for (size_t i = start; i < n; ++i) {
        if (i == skip) continue;
        const bool a = reads(k, i);
        if (a != reads(j, i) || (a && cands[k].stats[i].numbers != cands[j].stats[i].numbers)) return false;
      }
      return true;
    };
    for (size_t k = 0; k < cands.size(); ++k) {
      if (count[k] != most) continue;
      std::vector<uint64_t> print;
      bool alike = false;
      for (size_t r = 0; r < rivals.size() && !alike; ++r) {
        if (!may_read_alike(k, rivals[r])) continue;
        if (prints[r].empty()) prints[r] = print_of(rivals[r]);
        if (print.empty()) print = print_of(k);
        alike = print == prints[r];
      }
      if (alike) continue;
      prints.emplace_back();
      rivals.push_back(k);
    }
    Pick p;
    p.best = rivals[0];
    if (rivals.size() == 1) return p;
    for (size_t k : rivals)
      if (!two_lines[k] && p.one == SIZE_MAX) p.one = k;
    // Whether reading k has a sign on any line it reads.
    auto on_a_line = [&](size_t k, auto&& sign) {
      for (size_t i = start; i < n; ++i)
        if (i != skip && reads(k, i) && sign(s.lines[from + i], cands[k].r)) return true;
      return false;
    };
    // A sign of the numbers against reading k: a reading to name only
    // where none speaks against it.
    auto against = [&](size_t k) {
      return on_a_line(k, leading_zero) ||
             ((grouped_comma || exponent) && (cands[k].r.decimal != ',' || cands[k].r.sep == ','));
    };
    // What shows reading k's mark to be a thousands mark and not a
    // separator of whole x from y: numbers with a decimal part that hold
    // it a different number of times ("7.1" and "104.5" beside
    // "1,262.282"; "1 234,5" beside "3 456 789,25"). A file of columns
    // writes a column alike on every line, so its decimal part stands
    // after as many separators on each ("1 293 101.3" above
    // "2 294 101.2", three cells, not a number grouped twice; "1 293.15"
    // above "2 293.25"); a whole number ("4" below "3 294.05") reads as
    // well as a line of only x, a gap in the last column.
    auto grouping_shown = [&](size_t k) {
      int seen = -1;
      bool differ = false;
      for (size_t i = start; i < n && !differ; ++i)
        if (i != skip && reads(k, i))
          marks_before_decimal(s.lines[from + i], cands[k].r, [&](int count) {
            if (seen >= 0 && count != seen) differ = true;
            seen = count;
          });
      return differ;
    };
    std::vector<size_t> left = rivals;
    // Keeps the readings that have the sign, where some have it and some
    // not; the reading to name is the first left out (into columns first).
    auto keep = [&](By by, auto&& has) {
      std::vector<size_t> yes, no;
      for (size_t k : left) (has(k) ? yes : no).push_back(k);
      if (yes.empty() || no.empty()) return;
      left = yes;
      if (by == By::kNames && std::find(no.begin(), no.end(), p.one) != no.end()) p.names_over_one = true;
      p.by = by;
      p.other = no[0];
      p.other_against = against(no[0]);
      for (int pass = 0; pass < 2; ++pass)
        for (size_t k : no)
          if (two_lines[k] && (pass == 1 || !against(k))) {
            p.other = k;
            p.other_against = against(k);
            pass = 2;
            break;
          }
    };
    auto names = [&](size_t k) {
      return two_lines[k] && head < n &&
             names_at(s, first_rec, from + head, cands[k].r.sep, std::max<size_t>(2, table_of(k, skip)));
    };
    const bool one_named = p.one != SIZE_MAX && name < n && cands[p.one].stats[name].numbers == 0 &&
                           cands[p.one].stats[name].texts == 1 && one_name(s.lines[from + name]);
    // Words at blanks that are as well one name ("T °C" above a column):
    // the names say nothing, and the numbers decide.
    bool at_blanks_only = true, named_columns = false;
    for (size_t k : left)
      if (names(k)) {
        named_columns = true;
        at_blanks_only = at_blanks_only && cands[k].r.sep == ' ';
      }
    if (!(one_named && named_columns && at_blanks_only)) {
      keep(By::kNames, names);
      if (one_named) keep(By::kName, [&](size_t k) { return !two_lines[k]; });
    }
    keep(By::kSign, [&](size_t k) { return !on_a_line(k, leading_zero); });
    keep(By::kThousands, [&](size_t k) { return on_a_line(k, group_before_decimal) && grouping_shown(k); });
    // The comma is a decimal comma: no reading that separates at it.
    if (grouped_comma || exponent)
      keep(By::kSign, [&](size_t k) { return cands[k].r.decimal == ',' && cands[k].r.sep != ','; });
    if (left.size() == 1) {
      p.best = left[0];
      return p;
    }
    // The order: columns before one column, then the order of trial; the
    // note names the other reading, one into one column where there is.
    std::stable_partition(left.begin(), left.end(), [&](size_t k) { return two_lines[k] != 0; });
    p.best = left[0];
    p.by = By::kOrder;
    p.other = left[1];
    for (size_t k : left)
      if (!two_lines[k]) {
        p.other = k;
        break;
      }
    return p;
  };
  Pick p = pick(n);
  size_t skip = n;
  // The last line of a text that ends within it, with no line end, votes
  // like every line, unless it holds fewer cells than the lines of the
  // reading the others decide: then it is a line cut short ("75,25" below
  // "3,5;4,5"), read by that reading.
  const size_t open = s.cut && !s.more && n > 1 ? n - 1 : n;
  if (open < n && std::find(numeric.begin(), numeric.end() - 1, 1) != numeric.end() - 1) {
    const Pick q = pick(open);
    int32_t widest = 0;
    for (size_t i = 0; i < open; ++i)
      if (reads(q.best, i)) widest = std::max(widest, cands[q.best].stats[i].cells);
    // It is cut short too where its vote would split the lines above into
    // other cells: a number cut within a group of thousands ("4 5" below
    // "2 500" at tabs) reads by blanks, but no whole line reads it so.
    bool splits = false;
    for (size_t i = 0; i < open && !splits && p.best != q.best; ++i)
      splits = reads(q.best, i) && (!reads(p.best, i) || cands[p.best].stats[i].cells != cands[q.best].stats[i].cells);
    if (cands[q.best].stats[open].cells < widest || splits) {
      p = q;
      skip = open;
    }
  }
  const Candidate& best = cands[p.best];

  // A line of numbers the reading does not read, but another reading or
  // separators mixed do: no one reading reads the file, and read either
  // way, values would be wrong (a cut last line is read as what it is).
  for (size_t i = 0; i < n; ++i) {
    if (!numeric[i] || i == open || reads(p.best, i)) continue;
    size_t line_a = n;
    for (size_t k = 0; k < n && line_a == n; ++k)
      if (reads(p.best, k)) line_a = k;
    if (line_a == n) {
      *reason = std::string(w("line ", "Zeile ")) + whole(s.numbers[from + i]) +
                w(" reads as numbers only with blanks, commas and semicolons mixed, not one way for every line; "
                  "read so, values would be wrong.",
                  " liest sich als Zahlen nur mit Leerzeichen, Kommas und Semikolons gemischt, nicht auf eine "
                  "Weise für jede Zeile; so gelesen wären Werte falsch.");
      return false;
    }
    int other = -1;
    for (size_t k = 0; k < cands.size(); ++k)
      if (reads_two(k, i) && other < 0) other = int(k);
    const std::string other_words = other < 0 ? mixed_words(w) : with_words(cands[size_t(other)].r, w);
    *reason = std::string(w("line ", "Zeile ")) + whole(s.numbers[from + line_a]) +
              w(" reads as numbers ", " liest sich als Zahlen ") + with_words(best.r, w) + w(", line ", ", Zeile ") +
              whole(s.numbers[from + i]) + w(" only ", " nur ") + other_words +
              w("; read either way, values would be wrong.", "; so oder so gelesen wären Werte falsch.");
    return false;
  }

  // A line of one name as a name: without its quotes, and with the unit
  // alone below it joined ("Weg [Hz]").
  auto name_text = [&](size_t line) {
    auto cell_of = [&](size_t i) {
      std::string text;
      split(s.lines[i].data(), s.lines[i].data() + s.lines[i].size(), best.r.sep, [&](const Cell& c) {
        if (c.e > c.b || c.quoted) text = cell_text(c, s.utf8);
      });
      return text;
    };
    std::string text = cell_of(line);
    if (head < n && from + head != line)
      if (const std::string unit = cell_of(from + head); !unit.empty()) text += " " + unit;
    return text;
  };
  // One column: nothing to plot. Where a name decided it and two columns
  // read every line as well, a first line "sep=," reads them so.
  bool two = false;
  for (size_t i = 0; i < n; ++i) two = two || (i != skip && reads_two(p.best, i));
  if (!two) {
    *reason = p.by == By::kName
                  ? std::string(w("line ", "Zeile ")) + whole(s.numbers[from + name]) +
                        w(" names one column (\"", " nennt eine Spalte (\"") + name_text(from + name) +
                        w("\"), and every line below it reads as one number with ",
                          "\"), und jede Zeile darunter liest sich als eine Zahl mit ") +
                        mark_words(best.r, w) +
                        w(": a file of one column, no value of y beside x.",
                          ": eine Datei aus einer Spalte, kein Wert von y neben x.")
                  : one_column_reason(best.r, w);
    // Where a name or a group of thousands decided it, how else the lines
    // read: that reading reads as many lines (unless a sign of the
    // numbers speaks against it).
    // Not a reading a sign of the numbers speaks against ("1 234" split
    // from its decimal comma).
    const bool plausible = !p.other_against;
    if ((p.by == By::kName || p.by == By::kThousands) && plausible && p.other != SIZE_MAX) {
      const Reading& c = cands[p.other].r;
      const size_t k = std::max<size_t>(2, table_of(p.other, skip));
      if (c.sep != ' ') {
        reason->append(std::string(w(" A first line \"sep=", " Eine erste Zeile \"sep=")) + c.sep +
                       w("\" reads the lines as ", "\" liest die Zeilen als ") + columns_words(k, best.r, w) + ".");
      } else if (p.by == By::kThousands) {
        std::string how = with_words(c, w);
        if (w.de) how[0] = 'M';  // "mit": a sentence of its own
        reason->append(std::string(w(" Read ", " ")) + how + w(", the lines are ", " gelesen, sind die Zeilen ") +
                       columns_words(k, best.r, w) + ".");
      }
    }
    return false;
  }

  // The cells of a line of the file; a header that names more columns than
  // most lines fill keeps them, up to the widest line of numbers ("x y z"
  // above "1 2 3", "4 5"); where most lines hold one number and a few
  // more ("1 5" above "0.5", "-2"), the widest sets the columns.
  size_t cells = table_of(p.best, skip);
  size_t widest = 0, widest_two = 0;
  for (size_t i = start; i < n; ++i) {
    if (i == skip || !reads(p.best, i)) continue;
    widest = std::max(widest, size_t(best.stats[i].cells));
    if (best.stats[i].numbers >= 2) widest_two = std::max(widest_two, size_t(best.stats[i].width));
  }
  for (size_t i = from + start; i-- > first_rec;) {
    const std::string_view line = s.lines[i];
    const Stat t = stat_of(line.data(), line.data() + line.size(), best.r);
    if (t.texts == 0) continue;
    cells = std::max(cells, std::min(size_t(t.width), widest));
    break;
  }
  if (cells < 2) cells = std::max(cells, widest_two);

  d->said.clear();
  // Names at blanks may be words of one name: the reading into one column
  // is said. Where only the order decided, the other reading is said.
  const size_t said_of = p.by == By::kOrder ? p.other : p.names_over_one && best.r.sep == ' ' ? p.one : SIZE_MAX;
  if (said_of != SIZE_MAX) {
    const Reading& a = cands[said_of].r;
    bool into_columns = false;
    for (size_t i = 0; i < n; ++i) into_columns = into_columns || (i != skip && reads_two(said_of, i));
    if (!into_columns)
      d->said = std::string(w("read as ", "als ")) + columns_words(cells, a, w) + w(" with ", " mit ") +
                sep_words(best.r.sep, w) + w(" between them", " dazwischen gelesen") +
                w("; every line reads as well as one number with ",
                  "; jede Zeile liest sich ebenso als eine Zahl mit ") +
                mark_words(a, w) + w(", a file of one column.", ", eine Datei aus einer Spalte.");
    else
      d->said = std::string(w("read as ", "als ")) + columns_words(cells, Reading{}, w) + " " + with_words(best.r, w) +
                w("; every line reads as well as ", " gelesen; jede Zeile liest sich ebenso als ") +
                columns_words(std::max<size_t>(2, table_of(said_of, skip)), Reading{}, w) + " " + with_words(a, w) +
                ".";
  }
  d->reading = best.r;
  d->body = first_rec;
  d->first = from + start;
  d->cells = cells;
  return true;
}

}  // namespace lmlib::datafile
