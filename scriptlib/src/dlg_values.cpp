// Value texts of script dialog controls, one reader and one writer per kind.
#include "dlg_values.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "dlg_layout.h"
#include "xlib/x_ascii.h"

namespace lmlib::dlg {
namespace {

// Converts between script texts and plain model structs without touching a widget: the apply
// functions parse a text into a model, the read functions build a text from one. For lists and
// reports a leading 0x03 ends the work before anything changes; otherwise the separators are
// settled first, then the old contents are cleared and the text is split. The model's alt flag
// carries the separator choice over to later reads. Selections are kept as row numbers, found by
// comparing whole texts, so a name that matches no row selects nothing.
struct Seps {
  char item, sel;
};
Seps seps(bool alt) { return alt ? Seps{kAltItem, kAltSel} : Seps{'|', '@'}; }

// A text beginning with 0x01 switches the control to the other separators
// for good.
void note_alt(const std::string& text, bool& alt) {
  // The 0x01 stays in the text. List and report parsing split with skip_empty, which drops the
  // empty piece before it.
  if (!text.empty() && text[0] == kAltItem) alt = true;
}

std::string join(const std::vector<std::string>& v, char sep) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += sep;
    out += v[i];
  }
  return out;
}

std::string prefixed(bool alt, std::string s) { return alt ? std::string(1, kAltItem) + s : s; }

void select_one(std::vector<int>& sel, int row) {
  sel.clear();
  if (row >= 0) sel.push_back(row);
}
// Keeps the rows ascending and free of duplicates; the -1 of a failed lookup is ignored.
void select_add(std::vector<int>& sel, int row) {
  if (row < 0 || std::find(sel.begin(), sel.end(), row) != sel.end()) return;
  sel.push_back(row);
  std::sort(sel.begin(), sel.end());
}

}  // namespace

// Without skip_empty the result has at least one piece, even for an empty text, so callers may use
// the first piece unchecked. With it the result can be empty.
std::vector<std::string> split(const std::string& s, char sep, bool skip_empty) {
  std::vector<std::string> out;
  size_t p = 0;
  for (;;) {
    size_t q = s.find(sep, p);
    std::string piece = s.substr(p, q == std::string::npos ? std::string::npos : q - p);
    if (!skip_empty || !piece.empty()) out.push_back(std::move(piece));
    if (q == std::string::npos) break;
    p = q + 1;
  }
  return out;
}

int ListModel::find(const std::string& s) const {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == s) return int(i);
  return -1;
}

void apply_list(int kind, const std::string& text, ListModel& m) {
  if (leaves_unchanged(text)) return;
  note_alt(text, m.alt);
  const Seps sp = seps(m.alt);
  m.items.clear();
  m.selected.clear();
  // Without a selection separator this is npos, and the substr below then takes the whole text as
  // items.
  const size_t at = text.find(sp.sel);
  const bool has_sel = at != std::string::npos;
  std::vector<std::string> tokens = split(text.substr(0, at), sp.item, true);
  const std::string after = has_sel ? text.substr(at + 1) : std::string();

  if (kind == kMultiList) {
    // A repeated item is not added again but selects its first occurrence: "A|B|A" gives the rows
    // A and B with row 0 selected.
    for (std::string& t : tokens) {
      int k = m.find(t);
      if (k >= 0)
        select_add(m.selected, k);
      else
        m.items.push_back(std::move(t));
    }
    for (const std::string& t : split(after, sp.item, true)) select_add(m.selected, m.find(t));
    return;
  }
  // Lists of one selection: the last item names the selection when it is
  // there already; a new last item is added and the first row selected.
  for (size_t i = 0; i + 1 < tokens.size(); ++i) m.items.push_back(tokens[i]);
  // "A|B|B" gives the rows A and B with row 1 selected, while "A|B|C" gives three rows with row 0
  // selected.
  if (!tokens.empty()) {
    int k = m.find(tokens.back());
    if (k < 0) {
      m.items.push_back(tokens.back());
      k = 0;
    }
    select_one(m.selected, k);
  }
  if (kind == kEditCombo) {
    m.text = m.selected.empty() ? std::string() : m.items[size_t(m.selected[0])];
    if (!has_sel) return;
    // The part after the separator is an item, then optionally the edit text: "A|B@B|xyz" selects
    // row 1 and shows "xyz". Without the second "|" the item is also the edit text, even when no
    // row matches it and the selection ends up empty.
    const size_t bar = after.find(sp.item);
    const std::string item = after.substr(0, bar);
    m.text = bar == std::string::npos ? item : after.substr(bar + 1);
    select_one(m.selected, m.find(item));
    return;
  }
  // An explicit selection part overrides the default chosen above, so "A|B@" leaves nothing
  // selected.
  if (has_sel) select_one(m.selected, m.find(after));
}

Text read_list(int kind, Mode mode, const ListModel& m) {
  const Seps sp = seps(m.alt);
  std::vector<std::string> sel;
  for (int k : m.selected)
    if (k >= 0 && size_t(k) < m.items.size()) sel.push_back(m.items[size_t(k)]);
  const std::string all = join(m.items, sp.item);
  if (kind == kEditCombo) {
    if (mode == Mode::Final) return prefixed(m.alt, m.text);
    // Items A and B with row 1 selected and the text "xyz" read as "A|B@B|xyz", the form
    // apply_list takes; with no row selected they read as "A|B@xyz".
    std::string s = all;
    if (!m.items.empty()) s += sp.sel;
    if (!sel.empty()) s += sel[0] + sp.item;
    return prefixed(m.alt, s + m.text);
  }
  if (mode == Mode::Final) {
    if (sel.empty()) return std::nullopt;
    return prefixed(m.alt, kind == kMultiList ? join(sel, sp.item) : sel[0]);
  }
  if (kind == kMultiList) return prefixed(m.alt, all + sp.sel + join(sel, sp.item));
  // A drop-down list without a selection omits the separator, where a list box still ends with it:
  // "A|B" against "A|B@".
  if (kind == kDropList && sel.empty()) return prefixed(m.alt, all);
  return prefixed(m.alt, all + sp.sel + (sel.empty() ? std::string() : sel[0]));
}

std::string edit_to_control(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Existing CRs are dropped and each LF gets a new one, so "a\nb" and "a\r\nb" give the same
    // result.
    if (c == '\r') continue;
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string edit_from_control(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

int check_state_of(const std::string& text) { return text == "1" ? 1 : text == "2" ? 2 : 0; }
std::string check_text(int state) { return state == 1 ? "1" : state == 2 ? "2" : "0"; }

// The row must be a valid index, and with check boxes `checked` must be as long as `rows`.
std::string ReportModel::row_text(int row) const {
  std::string s;
  if (checks) s = checked[size_t(row)] ? "1\t" : "0\t";
  return s + join(rows[size_t(row)], '\t');
}

void apply_report(const std::string& text, ReportModel& m) {
  if (leaves_unchanged(text)) return;
  note_alt(text, m.alt);
  const Seps sp = seps(m.alt);
  m.rows.clear();
  m.checked.clear();
  m.selected.clear();
  m.scroll_to = -1;
  const size_t at = text.find(sp.sel);
  for (const std::string& r : split(text.substr(0, at), sp.item, true)) {
    if (m.rows.size() >= size_t(kReportMaxRows)) break;
    // Empty fields are kept so that later ones stay in their columns. With check boxes the first
    // field is always taken off, whatever it holds: "1\ta\tb" becomes a checked row of a and b.
    std::vector<std::string> fields = split(r, '\t', false);
    bool on = false;
    if (m.checks) {
      on = fields[0] == "1";
      fields.erase(fields.begin());
    }
    m.rows.push_back(std::move(fields));
    m.checked.push_back(on);
  }
  if (at == std::string::npos) return;
  const std::string after = text.substr(at + 1);
  // A row is named by its whole text, with or without the check field.
  auto row_named = [&](const std::string& t) {
    // Among rows of equal text the first one wins.
    for (size_t i = 0; i < m.rows.size(); ++i)
      if (join(m.rows[i], '\t') == t || (m.checks && m.row_text(int(i)) == t)) return int(i);
    return -1;
  };
  if (m.multi) {
    for (const std::string& t : split(after, sp.item, true)) select_add(m.selected, row_named(t));
  } else {
    select_one(m.selected, row_named(after));
  }
  // The selection is ascending, so this is the topmost selected row.
  if (!m.selected.empty()) m.scroll_to = m.selected[0];
}

// Script rows count from 1: "5" gives 4, while "0", negative numbers and texts without a number
// give 0.
int virtual_report_row(const std::string& text) { return std::max(1, std::atoi(text.c_str())) - 1; }

Text read_report(Mode mode, const ReportModel& m) {
  const Seps sp = seps(m.alt);
  std::vector<std::string> sel;
  for (int k : m.selected)
    if (k >= 0 && size_t(k) < m.rows.size()) sel.push_back(m.row_text(k));
  if (mode == Mode::Final) {
    if (sel.empty()) return std::nullopt;
    return prefixed(m.alt, join(sel, sp.item));
  }
  std::string all;
  if (m.virt) {
    all = std::to_string(m.virtual_count);
  } else {
    std::vector<std::string> rows;
    for (size_t i = 0; i < m.rows.size(); ++i) rows.push_back(m.row_text(int(i)));
    all = join(rows, sp.item);
  }
  return prefixed(m.alt, all + sp.sel + join(sel, sp.item));
}

int prop_max_length(const std::string& code) {
  // Skips the first character without looking at it; the caller has tested for the E.
  int n = code.size() > 1 ? std::atoi(code.c_str() + 1) : 0;
  return n > 0 ? n : 32767;
}

void apply_props(const std::string& text, PropModel& m) {
  if (leaves_unchanged(text)) return;
  std::string t = text;
  // Set anew from each text, unlike the lists, where the switch stays on.
  m.alt = !t.empty() && t[0] == kAltItem;
  if (m.alt) t.erase(0, 1);
  const char row_sep = m.alt ? kAltItem : '\n', field_sep = m.alt ? kAltSel : '\t';
  m.rows.clear();
  m.selected = -1;
  // A state text handed back unchanged ends with "@" and the selected row:
  // that tail selects the row instead of landing in the last row's tag.
  std::string tail;
  if (size_t at = t.rfind('@'); at != std::string::npos) {
    std::string after = t.substr(at + 1);
    // An "@" can also be part of a tag such as "a@b". The tail counts as a selection only if it
    // has five fields, stays within one row and equals a row before it.
    if (std::count(after.begin(), after.end(), field_sep) == 4 && after.find(row_sep) == std::string::npos) {
      for (const std::string& r : split(t.substr(0, at), row_sep, true))
        if (r == after) {
          tail = after;
          t.erase(at);
          break;
        }
    }
  }
  for (const std::string& r : split(t, row_sep, true)) {
    if (m.rows.size() >= size_t(kPropMaxRows)) break;
    std::vector<std::string> f = split(r, field_sep, false);
    std::array<std::string, 5> row;
    // Missing fields stay empty and those past the fifth are ignored.
    for (size_t k = 0; k < 5 && k < f.size(); ++k) row[k] = f[k];
    if (!row[2].empty() && row[2][0] == 'E') {
      size_t n = size_t(prop_max_length(row[2]));
      if (row[1].size() > n) row[1].resize(n);
    }
    m.rows.push_back(std::move(row));
  }
  if (tail.empty()) return;
  for (size_t i = 0; i < m.rows.size(); ++i) {
    const auto& r = m.rows[i];
    if (r[0] + field_sep + r[1] + field_sep + r[2] + field_sep + r[3] + field_sep + r[4] == tail) {
      m.selected = int(i);
      break;
    }
  }
}

// The final text gives name, value and tag of each row; the state text gives all five fields, plus
// the "@" tail that apply_props recognizes when a row is selected.
Text read_props(Mode mode, const PropModel& m) {
  const char row_sep = m.alt ? kAltItem : '\n', field_sep = m.alt ? kAltSel : '\t';
  auto row_text = [&](const std::array<std::string, 5>& r, bool all) {
    if (!all) return r[0] + field_sep + r[1] + field_sep + r[4];
    return r[0] + field_sep + r[1] + field_sep + r[2] + field_sep + r[3] + field_sep + r[4];
  };
  std::vector<std::string> rows;
  for (const auto& r : m.rows) rows.push_back(row_text(r, mode == Mode::State));
  std::string s = join(rows, row_sep);
  if (mode == Mode::State && m.selected >= 0 && size_t(m.selected) < m.rows.size())
    s += "@" + row_text(m.rows[size_t(m.selected)], true);
  return prefixed(m.alt, s);
}

Text tree_path_text(const TreePath& p) {
  if (p.labels.empty()) return std::nullopt;
  // Deeper levels are cut off, keeping the topmost ones.
  size_t n = std::min(p.labels.size(), kTreeMaxDepth);
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i ? std::string(1, kAltItem) : std::string()) + p.labels[i];
  s += kAltSel;
  // Labels without a data number get 0, so both halves have equal length: labels A, B with the
  // data 7 end in 7, 0x01, 0.
  for (size_t i = 0; i < n; ++i)
    s += (i ? std::string(1, kAltItem) : std::string()) + std::to_string(i < p.data.size() ? p.data[i] : 0);
  return s;
}

TreeValue parse_tree_value(const std::string& text) {
  TreeValue v;
  std::vector<std::string> parts = split(text, kUnchanged, false);
  std::string path = parts[0].substr(0, parts[0].find(kAltSel));
  // Splitting an empty path would give one empty label instead of none.
  if (!path.empty()) v.labels = split(path, kAltItem, false);
  if (v.labels.size() > kTreeMaxDepth) v.labels.resize(kTreeMaxDepth);
  for (size_t i = 1; i < parts.size(); ++i) {
    // Case does not matter, unknown commands are ignored, and one text may set both flags.
    if (x_ascii_casecmp(parts[i].c_str(), "reset") == 0) v.reset = true;
    if (x_ascii_casecmp(parts[i].c_str(), "select") == 0) v.select = true;
  }
  return v;
}

}  // namespace lmlib::dlg
