// The second step of reading a data file: the one reading of the whole
// file (separator, decimal mark, grouping of thousands) and its width in
// cells, decided on the sample; or why no reading explains it.
#include <algorithm>
#include <tuple>

#include "data_reader_steps.h"

namespace lmlib::datafile {

namespace {

// Lines before the first line that looks like numbers that are scored too
// (a header, or a line of numbers the look missed).
constexpr size_t kScoredBefore = 64;

inline bool digit(char c) { return c >= '0' && c <= '9'; }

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
size_t table_cells(std::vector<int32_t> cells) {
  if (cells.empty()) return 0;
  std::sort(cells.begin(), cells.end(), std::greater<>());
  return size_t(cells.size() < 3 ? cells[0] : cells[1]);
}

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

// The header line above the first line of numbers splits at commas into
// `cells` names, none of them a number: the commas separate.
bool header_splits_at_commas(const Sample& s, size_t body, size_t first, size_t cells) {
  for (size_t i = first; i-- > body;) {
    const std::string_view line = s.lines[i];
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    size_t names = 0;
    bool all_text = true;
    double v;
    const Reading comma{',', '.', 0};
    split(line.data(), line.data() + line.size(), ',', [&](const Cell& c) {
      ++names;
      if (classify(c, comma, &v) != kText) all_text = false;
    });
    return all_text && names == cells;
  }
  return false;
}

// Signs that commas are decimal marks where a reading takes them for
// separators: a whole number, then digits with an exponent ("-0,5E-3"
// read as "-0" and "5E-3"): 2; then digits with a leading zero ("1,05"):
// 1; none: 0.
int decimal_commas_split(const Sample& s, size_t from, size_t start, const std::vector<char>& in_u) {
  int found = 0;
  for (size_t i = start; i < in_u.size() && found < 2; ++i) {
    if (!in_u[i]) continue;
    const std::string_view line = s.lines[from + i];
    std::string_view prev;
    split(line.data(), line.data() + line.size(), ',', [&](const Cell& cell) {
      std::string_view t(cell.b, size_t(cell.e - cell.b));
      bool prev_int = !prev.empty() && std::all_of(prev.begin() + (prev[0] == '-' || prev[0] == '+'), prev.end(),
                                                   [](char ch) { return digit(ch); });
      if (prev_int && cell.quoted == 0 && !t.empty() && digit(t[0])) {
        size_t d = 0;
        while (d < t.size() && digit(t[d])) ++d;
        if (d < t.size() && (t[d] == 'e' || t[d] == 'E')) found = 2;
        else if (d > 1 && t[0] == '0' && d == t.size()) found = std::max(found, 1);
      }
      prev = t;
    });
  }
  return found;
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
  // a decimal comma, no grouping before grouping.
  const size_t look = s.look;
  const size_t from = std::max(first_rec, look >= kScoredBefore ? look - kScoredBefore : size_t(0));
  const size_t to = s.lines.size();
  bool has[256] = {};
  for (size_t i = from; i < to; ++i) {
    auto [b, e] = text_of(i);
    for (const char* p = b; p < e; ++p) has[static_cast<unsigned char>(*p)] = true;
  }
  const bool nbsp = has[0xA0] || has[0xE2];
  std::vector<Candidate> cands;
  for (char sep : {';', '\t', '|', ',', ' '}) {
    if (named_sep && sep != named_sep) continue;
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
      cands.push_back(Candidate{Reading{named_sep, m.first, m.second}, {}});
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
  std::vector<char> in_u(n, 0);
  for (size_t i = 0; i < n; ++i) {
    bool clean = false;
    for (const Candidate& c : cands) {
      const Stat& t = c.stats[i];
      if (t.texts == 0 && t.numbers >= 2) in_u[i] = 1;
      if (t.texts == 0 && t.numbers >= 1) clean = true;
    }
    if (!clean && !in_u[i]) {
      auto [b, e] = text_of(from + i);
      Stat m = mixed_stat(b, e);
      if (m.texts == 0 && m.numbers >= 2) in_u[i] = 1;
    }
  }
  // The last line of a text that ends within it, with no line end: a
  // logger's line cut short ("75,25" below "3,5;4,5", "1000" below
  // "999,2997", or at a zero byte) says nothing of the file's cells nor of
  // how its numbers are written; the lines above it decide.
  // The last line with its line end, where it holds fewer cells than
  // every line of numbers above it by a reading that reads them ("75,25"
  // below "3,5;4,5"; "15.5|-3 799" below five cells a line), does not
  // say how numbers are written either; its cells count as any line's.
  auto is_blank = [&](size_t i) {
    auto [b, e] = text_of(from + i);
    return std::all_of(b, e, [](char ch) { return blank(ch) || ch == '\r' || ch == '\n'; });
  };
  // (Where another line above it holds numbers: a file of one line is
  // read by that line.)
  const size_t cut =
      s.cut && n > 1 && std::find(in_u.begin(), in_u.end() - 1, 1) != in_u.end() - 1 ? n - 1 : n;
  size_t short_last = cut;
  if (cut == n && !s.more) {
    size_t l = n;
    while (l > 0 && is_blank(l - 1)) --l;
    if (l-- > 1 && std::find(in_u.begin(), in_u.begin() + ptrdiff_t(l), 1) != in_u.begin() + ptrdiff_t(l)) {
      for (const Candidate& c : cands) {
        int32_t wmin = 0;
        for (size_t i = 0; i < l; ++i)
          if (in_u[i] && c.stats[i].texts == 0) wmin = wmin == 0 ? c.stats[i].cells : std::min(wmin, c.stats[i].cells);
        if (wmin > 0 && c.stats[l].cells < wmin) short_last = l;
      }
    }
  }
  const std::vector<char> was_u = in_u;
  if (short_last < n && in_u[short_last] && std::count(in_u.begin(), in_u.end(), 1) > 1) in_u[short_last] = 0;
  const size_t u_count = size_t(std::count(in_u.begin(), in_u.end(), 1));
  // The lines some reading reads as numbers without text, one or more.
  std::vector<char> clean_somehow(n, 0);
  for (size_t i = 0; i < n; ++i)
    for (const Candidate& c : cands)
      if (c.stats[i].texts == 0 && c.stats[i].numbers >= 1) clean_somehow[i] = 1;
  if (u_count == 0) {
    *reason = no_numbers_reason(s, cands, from, w);
    return false;
  }
  // The data start at the first line of numbers, or above it where lines
  // of one number each stand right above it: the reading of a file does
  // not hang on which of its lines comes first ("2", "3" above "1,5" and
  // "4,5" read as "1,5" and "4,5" above them do).
  size_t start = 0;
  while (!in_u[start]) ++start;
  for (size_t i = start; i-- > 0;) {
    if (is_blank(i)) continue;
    if (!clean_somehow[i]) break;
    start = i;
  }

  // Which lines each reading reads as lines of numbers: two numbers or more
  // and no text; one number in a line of all the cells (gaps beside it,
  // "<TAB>3,5", or a file of one column); one number and no text where a
  // line the reading reads as two numbers or more follows (a gap in y
  // written without its separator, "3,5" among "1,5;2,5").
  struct Score {
    int32_t wmax = 0;
    size_t covered = 0;
    std::vector<char> covers;
  };
  std::vector<Score> score(cands.size());
  for (size_t k = 0; k < cands.size(); ++k) {
    const Candidate& c = cands[k];
    Score& sc = score[k];
    for (size_t i = 0; i < n; ++i)
      if (in_u[i] && c.stats[i].texts == 0) sc.wmax = std::max(sc.wmax, c.stats[i].cells);
    sc.covers.assign(n, 0);
    // Lines of two numbers or more, and lines of numbers that this reading
    // reads as one number in fewer cells than the widest.
    size_t full = 0, short_u = 0;
    for (size_t i = 0; i < n; ++i) {
      const Stat& t = c.stats[i];
      if (t.texts == 0 && t.numbers >= 2) ++full;
      else if (was_u[i] && t.texts == 0 && t.numbers == 1 && t.cells < sc.wmax) ++short_u;
    }
    // A line of one number is a gap in y wherever it stands, where the
    // reading reads lines of two; but lines another reading reads as two
    // numbers are so only one of them (the last cut short among them), or
    // a few among many ("3,4" and "4,5" below two lines of "1,5;2,5" say
    // no one reading).
    const bool gaps = full > 0 && (short_u <= 1 || short_u * 10 <= full);
    for (size_t i = 0; i < n; ++i) {
      const Stat& t = c.stats[i];
      sc.covers[i] = (t.texts == 0 && t.numbers >= 2) ||
                     (t.texts == 0 && t.numbers >= 1 && (t.cells >= sc.wmax || gaps));
      sc.covered += in_u[i] && sc.covers[i];
    }
  }

  // The header the readings are held to: the last line above the first
  // line of numbers that every reading reads as text, its first cell never
  // a number ("x,y", "Wert 2"; not "1,#DIV/0!", a row of data with a cell
  // of text).
  auto names_line = [&](size_t i) {
    auto [b, e] = text_of(from + i);
    bool names = true;
    for (const Candidate& c : cands) {
      if (c.stats[i].texts == 0) names = false;
      bool first = true;
      double v;
      split(b, e, c.r.sep, [&](const Cell& cell) {
        if (first && classify(cell, c.r, &v) == kNumber) names = false;
        first = false;
      });
    }
    return names;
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
    // A row of the data whose x is text ("#DIV/0!,1") below the names
    // ("x,y"): the names are the header.
    for (size_t i = head; i-- > 0;) {
      if (is_blank(i)) continue;
      if (names_line(i) && !numbers_in(i)) head = i;
      break;
    }
  }

  // Of the readings that read every line of numbers: the fewest lines of
  // text below the first, then the fewest lines of more cells than the
  // file's beside a line of the file, then no number split at its decimal
  // comma into a whole number and an exponent ("-0,5E-3"), then the fewest
  // shorter lines (but the cut last one) where there are two or more, then
  // the header that names as many columns as the reading fills, the more
  // the better ("Wert" names one column of decimal commas, "x,y" two of
  // whole numbers), then no other sign that commas are decimal marks where
  // one reading takes them for separators, then more columns than one,
  // then the order. One shorter line is a gap in y ("30" among "10,20" and
  // "40,50", a logger's last line cut short whether a line end follows or
  // not): it weighs nothing against one column that reads every line.
  int best = -1;
  size_t best_cells = 0;
  using Rank = std::tuple<size_t, size_t, bool, size_t, size_t, int, int, size_t>;
  Rank best_rank;
  std::vector<std::pair<Rank, size_t>> ranks;  // (rank, table) of each reading of every line, by candidate
  ranks.resize(cands.size());
  bool comma_header = false, comma_header_known = false;
  for (size_t k = 0; k < cands.size(); ++k) {
    if (score[k].covered != u_count) continue;
    const Candidate& c = cands[k];
    std::vector<int32_t> cells, widths;
    for (size_t i = start; i < n; ++i)
      if (i != cut && c.stats[i].texts == 0 && c.stats[i].numbers >= 1) {
        cells.push_back(c.stats[i].cells);
        widths.push_back(c.stats[i].width);
      }
    const size_t table = table_cells(cells);
    size_t texts = 0, wide = 0, shorter = 0;
    for (size_t i = 0; i < n; ++i) {
      const Stat& t = c.stats[i];
      if (i == cut) continue;
      if (t.texts) texts += clean_somehow[i] || i >= start;
      else if (i >= start && t.width > 0 && size_t(t.width) > table) ++wide;
      else if (i >= start && t.width > 0 && size_t(t.cells) < table && i != cut) ++shorter;
    }
    // The columns that hold anything (trailing separators left aside).
    const size_t filled = table_cells(widths);
    // A line that cannot be a column's name (a comment, "Key: value",
    // "[Section]", a line of several cells) names no one column, and a
    // comment names no columns however a reading splits it.
    const size_t named = head < n && c.stats[head].numbers == 0 && size_t(c.stats[head].texts) == filled &&
                                 (filled == 1 ? one_name(s.lines[from + head]) : !preamble_line(s.lines[from + head]))
                             ? filled
                             : 0;
    int evidence = c.r.sep == ',' ? decimal_commas_split(s, from, start, in_u) : 0;
    if (evidence == 1) {
      // A header that splits into as many names at the same commas says
      // the commas separate, leading zeros or not ("x,y" above "0,05").
      if (!comma_header_known) {
        comma_header = header_splits_at_commas(s, first_rec, from + start, table);
        comma_header_known = true;
      }
      if (comma_header) evidence = 0;
    }
    // Two shorter lines or more say the file's cells; one is a gap in y.
    const Rank rank{texts, wide, evidence == 2, shorter > 1 ? shorter : 0, ~named, evidence, table < 2 ? 1 : 0, k};
    ranks[k] = {rank, table};
    if (best < 0 || rank < best_rank) {
      best = int(k);
      best_rank = rank;
      best_cells = table;
    }
  }

  if (best < 0) {
    // No one reading reads every line of numbers: the reading of the most,
    // a line it reads and one it does not, and how that one reads.
    size_t b = 0;
    for (size_t k = 1; k < cands.size(); ++k)
      if (score[k].covered > score[b].covered) b = k;
    size_t line_b = 0;
    for (size_t i = 0; i < n; ++i)
      if (in_u[i] && !(cands.empty() ? false : score[b].covers[i])) {
        line_b = i;
        break;
      }
    if (cands.empty() || score[b].covered == 0) {
      *reason = std::string(w("line ", "Zeile ")) + whole(s.numbers[from + line_b]) +
                w(" reads as numbers only with blanks, commas and semicolons mixed, not one way for every line; "
                  "read so, values would be wrong.",
                  " liest sich als Zahlen nur mit Leerzeichen, Kommas und Semikolons gemischt, nicht auf eine "
                  "Weise für jede Zeile; so gelesen wären Werte falsch.");
      return false;
    }
    size_t line_a = 0;
    for (size_t i = 0; i < n; ++i)
      if (in_u[i] && score[b].covers[i]) {
        line_a = i;
        break;
      }
    int other = -1;
    for (size_t k = 0; k < cands.size(); ++k)
      if (score[k].covers[line_b] && (other < 0 || score[k].covered > score[size_t(other)].covered)) other = int(k);
    std::string other_words = other < 0 ? mixed_words(w) : with_words(cands[size_t(other)].r, w);
    *reason = std::string(w("line ", "Zeile ")) + whole(s.numbers[from + line_a]) +
              w(" reads as numbers ", " liest sich als Zahlen ") + with_words(cands[b].r, w) + w(", line ", ", Zeile ") +
              whole(s.numbers[from + line_b]) + w(" only ", " nur ") + other_words +
              w("; read either way, values would be wrong.", "; so oder so gelesen wären Werte falsch.");
    return false;
  }
  {
    // A header that names more columns than most lines fill keeps them,
    // up to the widest line of numbers ("x y z" above "1 2 3", "4 5").
    const Candidate& c = cands[size_t(best)];
    size_t widest = 0;
    for (size_t i = start; i < n; ++i)
      if (i != cut && c.stats[i].texts == 0 && c.stats[i].numbers >= 1)
        widest = std::max(widest, size_t(c.stats[i].cells));
    for (size_t i = from + start; i-- > first_rec;) {
      const std::string_view line = s.lines[i];
      const Stat t = stat_of(line.data(), line.data() + line.size(), c.r);
      if (t.texts == 0) continue;
      best_cells = std::max(best_cells, std::min(size_t(t.width), widest));
      break;
    }
  }
  {
    // Most lines hold one number and a few hold more ("1 5" above "0.5",
    // "-2"): the widest line sets the columns, the others' y are gaps, as
    // such a file has always read; only a file with no line of two numbers
    // has nothing to plot.
    const Candidate& c = cands[size_t(best)];
    if (best_cells < 2)
      for (size_t i = start; i < n; ++i)
        if (i != cut && c.stats[i].texts == 0 && c.stats[i].numbers >= 2)
          best_cells = std::max(best_cells, size_t(c.stats[i].width));
  }
  // Another reading that reads every line as well but into other columns
  // (one column of decimal commas, or two of whole numbers): the header
  // decided, or the reading is said.
  int other = -1;
  for (size_t k = 0; k < cands.size(); ++k) {
    if (int(k) == best || score[k].covered != u_count) continue;
    const Rank& a = ranks[k].first;
    if (std::get<0>(a) != std::get<0>(best_rank) || std::get<1>(a) != std::get<1>(best_rank) ||
        std::get<2>(a) != std::get<2>(best_rank) || std::get<3>(a) != std::get<3>(best_rank) ||
        (ranks[k].second < 2) == (ranks[size_t(best)].second < 2))
      continue;
    if (other < 0) other = int(k);
  }
  const bool named = std::get<4>(best_rank) != ~size_t(0);
  if (best_cells < 2) {
    if (named && other >= 0 && ranks[size_t(other)].second >= 2 && head < n) {
      *reason = std::string(w("line ", "Zeile ")) + whole(s.numbers[from + head]) +
                w(" names one column (\"", " nennt eine Spalte (\"") + line_text(s.lines[from + head], s.utf8) +
                w("\"), and every line below it reads as one number with ",
                  "\"), und jede Zeile darunter liest sich als eine Zahl mit ") +
                mark_words(cands[size_t(best)].r, w) +
                w(": a file of one column, no value of y beside x.", ": eine Datei aus einer Spalte, kein Wert von y neben x.");
      return false;
    }
    // Some line reads as two numbers another way (u_count), so that is not
    // why: the reading taken reads one number a line.
    *reason = one_column_reason(cands[size_t(best)].r, w);
    return false;
  }
  d->said.clear();
  if (other >= 0 && !named && ranks[size_t(other)].second < 2) {
    const Reading& a = cands[size_t(other)].r;
    const bool whole_numbers = a.decimal == ',' && a.group == 0;
    const std::string count = best_cells == 2 ? w("two", "zwei") : whole(int64_t(best_cells));
    d->said = std::string(w("read as ", "als ")) + count +
              (whole_numbers ? w(" columns of whole numbers with ", " Spalten ganzer Zahlen mit ")
                             : w(" columns of numbers with ", " Spalten von Zahlen mit ")) +
              sep_words(cands[size_t(best)].r.sep, w) + w(" between them", " dazwischen gelesen") +
              w("; every line reads as well as one number with ", "; jede Zeile liest sich ebenso als eine Zahl mit ") +
              mark_words(a, w) + w(", a file of one column.", ", eine Datei aus einer Spalte.");
  }
  d->reading = cands[size_t(best)].r;
  d->body = first_rec;
  d->first = from + start;
  d->cells = best_cells;
  return true;
}

}  // namespace lmlib::datafile
