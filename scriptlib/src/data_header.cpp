// The third step of reading a data file: the header above the first line
// of numbers, and the names it gives the columns.
#include <algorithm>

#include "data_reader_steps.h"

namespace lmlib::datafile {

namespace {

bool unit_token(std::string_view t) { return !t.empty() && (t.front() == '[' || t.front() == '('); }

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

namespace {

std::string_view trimmed(std::string_view line) {
  size_t a = 0, b = line.size();
  while (a < b && (blank(line[a]) || line[a] == '\r' || line[a] == '\n')) ++a;
  while (b > a && (blank(line[b - 1]) || line[b - 1] == '\r' || line[b - 1] == '\n')) --b;
  return line.substr(a, b - a);
}

}  // namespace

bool preamble_line(std::string_view line) {
  const std::string_view t = trimmed(line);
  if (t.empty()) return false;
  if (t[0] == '#' || t[0] == '%' || t[0] == ';' || t[0] == '!' || t.substr(0, 2) == "//") return true;
  if (t.front() == '[' && t.back() == ']') return true;
  // Decoration: a run of rules around a title ("=== DATA ===", "*** logger ***").
  if (t.size() >= 2 && t[1] == t[0] && std::string_view("=*-~_+").find(t[0]) != std::string_view::npos) return true;
  // "Key: value": a colon, a blank, then more.
  for (size_t c = t.find(':'); c != std::string_view::npos; c = t.find(':', c + 1))
    if (c > 0 && c + 1 < t.size() && blank(t[c + 1]) && t.find_first_not_of(" \t", c + 1) != std::string_view::npos)
      return true;
  // "Key = value" ("Sample rate = 100 Hz", "Rate=100"): a word before the
  // sign and something after it, in a line of no cells at other
  // separators (which may be names such as "y=f(x)").
  if (const size_t e = t.find('='); e != std::string_view::npos && e > 0 && e + 1 < t.size() &&
                                    t.find_first_not_of(" \t=", e) != std::string_view::npos &&
                                    t.substr(0, e).find_first_not_of(" \t") != std::string_view::npos &&
                                    t.find_first_of(";\t|") == std::string_view::npos &&
                                    t.substr(0, e).find(',') == std::string_view::npos)
    return true;
  return false;
}

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// A date or a time of day ("2024-05-01", "01.02.2024", "12:30"): digits,
// then two more groups after '-', '.' or '/', or one after ':'.
bool date_or_time(std::string_view w) {
  size_t i = 0, groups = 0;
  char mark = 0;
  while (i < w.size()) {
    const size_t a = i;
    while (i < w.size() && digit(w[i])) ++i;
    if (i == a) return false;
    ++groups;
    if (i == w.size()) break;
    if (mark == 0) mark = w[i];
    if (w[i] != mark || (mark != '-' && mark != '.' && mark != '/' && mark != ':')) return false;
    ++i;
    if (i == w.size()) return false;
  }
  return mark == ':' ? groups >= 2 : mark != 0 && groups == 3;
}

}  // namespace

bool one_name(std::string_view line) {
  const std::string_view t = trimmed(line);
  if (t.empty() || preamble_line(t)) return false;
  for (char sep : {'\t', ';', ',', '|'}) {
    size_t cells = 0;
    split(t.data(), t.data() + t.size(), sep, [&](const Cell& c) { cells += c.e > c.b || c.quoted; });
    if (cells >= 2) return false;
  }
  // A line in quotes is one cell: what it quotes is the line
  // ("\"Generated by logger, version 2,5\"").
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"' &&
      t.substr(1, t.size() - 2).find('"') == std::string_view::npos)
    return one_name(t.substr(1, t.size() - 2));
  // A date or a time of day alone ("2024-05-01 12:00:00", "12:30") stamps
  // the file; words around a number or a date can name a column
  // ("Channel 1 [V]", "Messung vom 12.03.2024").
  bool stamp = true;
  for (size_t i = 0; i < t.size() && stamp;) {
    while (i < t.size() && blank(t[i])) ++i;
    const size_t a = i;
    while (i < t.size() && !blank(t[i])) ++i;
    if (i > a) stamp = date_or_time(t.substr(a, i - a));
  }
  return !stamp;
}

Header header_of(const Sample& s, const Decision& d) {
  const Reading& r = d.reading;
  Header h;
  h.data_first = d.first;
  auto cells_of = [&](size_t i, std::vector<std::string>* t, std::vector<char>* text) {
    const std::string_view line = s.lines[i];
    double v;
    size_t texts = 0;
    split(line.data(), line.data() + line.size(), r.sep, [&](const Cell& c) {
      Kind k = classify(c, r, &v);
      texts += k == kText;
      t->push_back(k == kEmpty ? std::string() : cell_text(c, s.utf8));
      text->push_back(k == kText);
    });
    return texts;
  };
  h.file_cells = d.cells;
  // Rows of the data with text in them above the first line of numbers
  // ("1,#DIV/0!" below "x,y", "1;ERR;5" at the top): x a number, or no
  // more cells than the file's with text in x beside more numbers than
  // texts ("#DIV/0!;1;2"). The names are the line above them, of two names or
  // more alone, as many as the rows' cells or more. The first of the rows
  // (i + 1 where none) and the line of the names (npos where none).
  struct Rows {
    size_t first, names;
  };
  auto stat = [&](size_t k) {
    const std::string_view line = s.lines[k];
    return stat_of(line.data(), line.data() + line.size(), r);
  };
  auto x_number = [&](size_t k) {
    bool x = false, first = true;
    double v;
    split(s.lines[k].data(), s.lines[k].data() + s.lines[k].size(), r.sep, [&](const Cell& c) {
      if (first) x = classify(c, r, &v) == kNumber;
      first = false;
    });
    return x;
  };
  auto rows_above = [&](size_t i) {
    auto row = [&](size_t k, int32_t* width) {
      const Stat t = stat(k);
      if (t.numbers == 0 || t.texts == 0) return false;
      // A line whose x is a number is a row even with more cells than the
      // file's ("1 0 A" above pairs), read as such a line is among the
      // others, never taken for names or a preamble without a word.
      const bool x = x_number(k);
      if (!x && (size_t(t.width) > d.cells || t.numbers < t.texts)) return false;
      *width = std::max(*width, std::min(t.width, int32_t(d.cells)));
      return true;
    };
    int32_t width = 0;
    size_t k = i + 1;
    while (k > d.body && row(k - 1, &width)) --k;
    if (k == i + 1 || k == d.body) return Rows{k, std::string::npos};
    const Stat a = stat(k - 1);
    const bool names = a.numbers == 0 && a.texts >= 2 && a.texts == a.width && a.width >= width &&
                       size_t(a.width) <= d.cells;
    return Rows{k, names ? k - 1 : std::string::npos};
  };
  // The line above line i that holds anything (blank lines skipped), or
  // npos.
  auto above_filled = [&](size_t i) {
    for (size_t j = i; j-- > d.body;)
      if (!trimmed(s.lines[j]).empty()) return j;
    return std::string::npos;
  };
  struct Named {
    std::vector<std::string> cells;
    std::vector<char> text;
    std::string line;  // "" where units were joined
  };
  // Line j is a line of names: two cells or more, each that holds
  // anything text, not a comment.
  auto names_at = [&](size_t j, Named* n) {
    if (j == std::string::npos || preamble_line(s.lines[j])) return false;
    Named m;
    if (cells_of(j, &m.cells, &m.text) < 2) return false;
    if (std::count(m.text.begin(), m.text.end(), 1) !=
        std::count_if(m.cells.begin(), m.cells.end(), [](const std::string& a) { return !a.empty(); }))
      return false;
    m.line = line_text(s.lines[j], s.utf8);
    *n = std::move(m);
    return true;
  };
  // Line j is a line of units below a line that holds text (a line of
  // names, where `names`): the names above with the units joined
  // ("Zeit [s]").
  auto names_of_units = [&](size_t j, Named* n, bool names) {
    if (j == std::string::npos) return false;
    std::vector<std::string> u;
    std::vector<char> u_text;
    cells_of(j, &u, &u_text);
    bool any = false;
    for (const std::string& cell : u) {
      if (!cell.empty() && !unit_token(cell)) return false;
      any = any || !cell.empty();
    }
    const size_t k = above_filled(j);
    if (!any || k == std::string::npos) return false;
    Named m;
    if (names ? !names_at(k, &m) : cells_of(k, &m.cells, &m.text) == 0) return false;
    m.line.clear();
    for (size_t c = 0; c < std::max(m.cells.size(), u.size()); ++c) {
      if (c >= m.cells.size()) m.cells.push_back(""), m.text.push_back(0);
      const std::string& a = m.cells[c];
      const std::string unit = c < u.size() ? u[c] : "";
      m.cells[c] = a.empty() ? unit : unit.empty() ? a : a + " " + unit;
      m.text[c] = !m.cells[c].empty();
    }
    *n = std::move(m);
    return true;
  };
  // Each cell that holds anything a unit in brackets or parentheses.
  auto units_line = [](const std::vector<std::string>& t) {
    bool any = false;
    for (const std::string& cell : t) {
      if (!cell.empty() && !(unit_token(cell) && (cell.back() == ']' || cell.back() == ')'))) return false;
      any = any || !cell.empty();
    }
    return any;
  };
  size_t header = d.body;  // the first line after the header
  bool rows_below_names = false;
  for (size_t i = d.first; i-- > d.body;) {
    std::vector<std::string> t;
    std::vector<char> text;
    if (cells_of(i, &t, &text) == 0) continue;
    if (const Rows rows = rows_above(i); rows.first <= i) {
      // The first rows of the data hold text: they are rows, their text
      // gaps that the note tells.
      size_t names = rows.names;
      h.data_first = rows.first;
      if (names == std::string::npos && !x_number(rows.first)) {
        // Nothing above names them, and the first has text in x: it is
        // taken as the names, which the note says.
        names = rows.first;
        h.data_first = rows.first + 1;
        h.numbers_line = s.numbers[names];
        h.numbers_text = line_text(s.lines[names], s.utf8);
      }
      if (names != std::string::npos) {
        std::vector<std::string> above;
        std::vector<char> above_text;
        cells_of(names, &above, &above_text);
        h.cells = above;
        h.text = above_text;
        h.line = line_text(s.lines[names], s.utf8);
      }
      return h;
    }
    // A line of one cell of text that cannot be a column's name (a
    // comment, "Key: value", "[Section]", cells at another separator)
    // above the data: no header.
    size_t filled = 0;
    for (const std::string& cell : t) filled += !cell.empty();
    // A line of units below a line of names joins them, whatever cells it
    // leaves empty ("[s];" below "Zeit;Druck"), blank lines between.
    Named below_names;
    const bool units = units_line(t) && names_at(above_filled(i), &below_names);
    if (filled == 1 && !one_name(s.lines[i]) && !units) continue;
    if (filled == 1 && d.cells >= 2 && !units) {
      // One cell below a line of names, or below its units ("logger
      // restart" below "x;y"): a row of the data, its text a gap that the
      // note tells, as further down; the names stay.
      Named above;
      const size_t j = above_filled(i);
      if (names_at(j, &above) || names_of_units(j, &above, true)) {
        h.cells = above.cells;
        h.text = above.text;
        h.line = above.line;
        h.data_first = i;
        rows_below_names = true;
        break;
      }
    }
    header = i + 1;
    h.cells = t;
    h.text = text;
    h.line = line_text(s.lines[i], s.utf8);
    // A line of units alone below the names: joined to them.
    Named joined;
    if (names_of_units(i, &joined, false)) {
      h.cells = joined.cells;
      h.text = joined.text;
      h.line = joined.line;
    }
    break;
  }
  // The data start at the first line below the header with a number or a
  // word of a missing value and no text ("1;n/a", "N/A;-" before the first
  // line of two numbers): wherever the rows stand, each is read.
  for (size_t i = header; i < d.first && !rows_below_names; ++i) {
    const std::string_view line = s.lines[i];
    Stat t = stat_of(line.data(), line.data() + line.size(), r);
    if (t.texts == 0 && t.width > 0) {
      h.data_first = i;
      break;
    }
  }
  // Blanks between the cells: a blank after the last cell of every line
  // of the data is an always-empty last column ("x y comment" above
  // "1 2 "), which the names are laid over as with other separators.
  if (r.sep == ' ') {
    bool ends_blank = false;
    for (size_t i = h.data_first; i < s.lines.size(); ++i) {
      const std::string_view line = s.lines[i];
      size_t k = line.size();
      while (k > 0 && (line[k - 1] == '\r' || line[k - 1] == '\n')) --k;
      if (k == 0) continue;
      ends_blank = blank(line[k - 1]);
      if (!ends_blank) break;
    }
    if (ends_blank) h.file_cells = d.cells + 1;
  }
  return h;
}

std::vector<std::string> names_of(const Header& h, const std::vector<size_t>& used, size_t last) {
  const size_t m = used.size();
  std::vector<std::string> names(m);
  for (size_t j = 0; j < m; ++j) {
    stop_point();  // a line of millions of cells names as many columns
    names[j] = "column " + whole(int64_t(j + 1));
  }
  // Names beyond the last column that holds anything: a header that does
  // not line up with the lines (more cells than a line of the file); a
  // header that does names its columns in place, a last column that is
  // always empty left out ("x,y,comment" above "1,2,").
  bool beyond = false;
  if (h.cells.size() > h.file_cells)
    for (size_t k = last; k < h.cells.size(); ++k)
      if (!h.cells[k].empty()) beyond = true;
  if (!beyond) {
    for (size_t j = 0; j < m; ++j)
      if (used[j] < h.cells.size() && h.text[used[j]] && !h.cells[used[j]].empty()) names[j] = h.cells[used[j]];
  } else if (!h.line.empty()) {
    std::vector<std::string> f = resplit(h.line, m);
    if (f.size() == m) names = f;
  }
  return names;
}

}  // namespace lmlib::datafile
