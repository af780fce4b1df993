// The description language of script dialogs: each line a row of the form,
// static text as it stands and each field between bars at the column where
// it appears, its width counted in characters of 4 dialog units.
#include "dlg_layout.h"

#include <algorithm>
#include <climits>

namespace lmlib::dlg {
namespace {

// The widest dialog (4096 dialog units) in columns of 4 units: no field is
// wider, and none starts further right.
constexpr int kMaxColumns = 1024;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The integer at s[from...] as atoi reads it (leading blanks, a sign, the
// digits; none gives 0), and where its digits end. Large values saturate.
int number_at(const std::string& s, size_t from, size_t* end = nullptr) {
  // Blanks are skipped before the sign but not after it, so "- 5" holds no number and gives 0.
  size_t p = from;
  while (p < s.size() && (is_blank(s[p]) || s[p] == '\n' || s[p] == '\r' || s[p] == '\v' || s[p] == '\f')) ++p;
  bool neg = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) neg = s[p++] == '-';
  long long v = 0;
  size_t digits = p;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    // Growth stops once v reaches INT_MAX, so a digit run of any length fits in long long, while
    // the loop still steps over the remaining digits. "99999999999" ends as 2147483647, and with a
    // minus as -2147483647.
    if (v < INT_MAX) v = v * 10 + (s[p] - '0');
    ++p;
  }
  // Without digits the end falls back to the start, even past blanks or a sign, so a caller can
  // tell a missing number from a written 0.
  if (end) *end = p == digits ? from : p;
  v = std::min<long long>(v, INT_MAX);
  return int(neg ? -v : v);
}

// A name after "@": blanks and tabs removed, at most kNameMax characters.
std::string name_of(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!is_blank(c) && out.size() < kNameMax) out += c;
  return out;
}

std::string cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// Line counts of list-like elements: 1 to 40, else 5.
int list_lines(int n) { return n >= 1 && n <= 40 ? n : 5; }

// One parser lives for one line: column and right start afresh, while ids, value rows and records
// accumulate in the shared Layout.
struct LineParser {
  Layout& lay;
  const std::vector<const char*>& values;
  int row;
  int column = 1;
  int right = 0;

  // The reference returned points into lay.records and dies with the next add, so each element
  // finishes its record first. Value rows count from 1 across all lines; a push button gets 0 and
  // static text -1.
  ControlRecord& add(int kind, bool value_bearing, bool gets_id, bool static_y) {
    ControlRecord r;
    r.kind = kind;
    r.id = gets_id ? lay.next_id++ : -1;
    r.value_index = value_bearing ? ++lay.value_count : (gets_id ? 0 : -1);
    r.x = 4 * column + 4;
    // Static text starts two units lower, so a 10-unit text and a 12-unit field in the same row
    // both end at 14 * row + 20.
    r.y = 14 * row + (static_y ? 10 : 8);
    lay.records.push_back(std::move(r));
    return lay.records.back();
  }
  // Sets the width from n counted characters and advances the column.
  // Widths and columns stop at kMaxColumns, so a stated width of any size
  // lays out without overflow.
  void span(ControlRecord& r, int n, int advance) {
    r.cx = 4 * std::clamp(n, -kMaxColumns, kMaxColumns);
    right = std::max(right, r.x + r.cx);
    // The column moves by advance, not by the width just set, since callers usually leave one more
    // column for the bar. "Name:" at column 1 gets x 8 and cx 20, and the next element starts at
    // column 7.
    column = std::clamp(column + std::clamp(advance, -kMaxColumns, kMaxColumns), -kMaxColumns, kMaxColumns);
  }

  void element(const std::string& e) {
    // Two adjacent bars give an empty element. The bar stands in as a code that matches no case,
    // so it becomes an edit field one character wide and takes a value row.
    const char code = e.empty() ? '|' : e[0];
    const size_t at = e.find('@');
    const bool has_at = at != std::string::npos;
    const std::string cb = has_at ? name_of(e.substr(at + 1)) : std::string();
    // Characters from the code up to the bar, or up to and including "@".
    const int to_at = int(has_at ? at + 1 : e.size());
    switch (code) {
      case '+':
      case '-': {
        // Only the code decides the direction: a second sign as in "+-5" makes the number
        // negative, and the clamp turns it into 0. No record is added, so ids and value rows are
        // unaffected.
        int n = std::clamp(number_at(e, 1), 0, 255);
        if (code == '-') n = -n;
        column += n;
        right += n;
        return;
      }
      case 'A': {
        ControlRecord& r = add(kTree, true, true, false);
        r.lines = list_lines(number_at(e, 1));
        r.cy = 14 * r.lines;
        r.callback = cb;
        span(r, to_at, to_at + 1);
        return;
      }
      case 'B': {
        // The callback name does not count towards the width: "A10@fill" is 4 characters wide up
        // to its "@", and "BBold@cb" is 5.
        ControlRecord& r = add(kCheckBox, true, true, false);
        r.text = cut(e.substr(1, (has_at ? at : e.size()) - 1), kNameMax);
        r.cy = 12;
        r.callback = cb;
        int n = int(1 + (has_at ? at : e.size()) - 1);
        span(r, n, n + 1);
        return;
      }
      case 'C':
      case 'D': {
        ControlRecord& r = add(code == 'C' ? kDropList : kEditCombo, true, true, false);
        size_t start = 1;
        if (e.size() > 1 && (e[1] == 'a' || e[1] == 'A')) {
          if (code == 'C') r.flags |= kFlagFilter;
          start = 2;
        }
        // The depth is one more than the number given, computed in long long because the number
        // may be INT_MAX. "C5" gives 6 lines; "C", "C0" and "C40" all fall back to 5.
        long long lines = 1LL + number_at(e, start);
        r.lines = lines < 2 || lines > 40 ? 5 : int(lines);
        r.cy = 14 * r.lines;
        r.callback = cb;
        // The filter letter is left out of the width, so "Ca5@f" and "C5@f" are both 3 characters
        // wide.
        int n = to_at - int(start - 1);
        span(r, n, n + 1);
        return;
      }
      case 'E':
        // This callback belongs to the whole dialog, so a later E element with "@" replaces an
        // earlier one. It adds no record.
        if (has_at) lay.update_callback = cut(e.substr(at + 1), kNameMax);
        return;
      case 'G': {
        ControlRecord& r = add(kGroup, true, true, true);
        int l = number_at(e, 1);
        if (l > 40) l = 5;
        r.cy = l < 2 ? 10 : 14 * l;
        int n = int(e.size());
        span(r, n, n + 1);
        return;
      }
      case 'L':
      case 'N': {
        ControlRecord& r = add(code == 'L' ? kListBox : kPropList, true, true, false);
        r.lines = list_lines(number_at(e, 1));
        r.cy = 14 * r.lines;
        r.callback = cb;
        span(r, to_at, to_at + 1);
        return;
      }
      case 'M': {
        ControlRecord& r = add(kMultiList, true, true, false);
        r.lines = list_lines(number_at(e, 1));
        r.cy = 14 * r.lines;
        r.callback = cb;
        // The width is the number of spaces after the code, not the element's length: "M6
        // @pick" has four and becomes 16 units wide.
        int n = int(std::count(e.begin() + 1, e.end(), ' '));
        span(r, n, n + 1);
        return;
      }
      case 'O': {
        // Record 1 exists already because build_layout adds the fixed buttons before parsing. A
        // later O element sets the single flag anew, but an empty text or a missing "@" keeps what
        // was there.
        ControlRecord& ok = lay.records[1];
        ok.flags &= ~kFlagSingle;
        size_t start = 1;
        if (e.size() > 1 && (e[1] == 'S' || e[1] == 's')) {
          ok.flags |= kFlagSingle;
          start = 2;
        }
        size_t end = has_at ? at : e.size();
        std::string t = end > start ? cut(e.substr(start, end - start), kNameMax) : std::string();
        if (!t.empty()) ok.text = t;
        if (has_at) ok.callback = cb;
        return;
      }
      case 'P': {
        // Push buttons take an id but no value row, so adding one leaves the rows of the controls
        // after it unchanged.
        ControlRecord& r = add(kPushButton, false, true, false);
        r.text = cut(e.substr(1, (has_at ? at : e.size()) - 1), kNameMax);
        r.cy = 12;
        r.callback = cb;
        int n = int((has_at ? at : e.size()) - 1);
        span(r, n, n + 1);
        return;
      }
      case 'R':
        report(e);
        return;
      case 'S': {
        ControlRecord& r = add(kValueText, true, true, false);
        size_t start = 1;
        if (e.size() > 1 && (e[1] == 'F' || e[1] == 'f')) {
          r.flags |= kFlagReadOnly;
          start = 2;
        }
        int l = number_at(e, start);
        if (l > 40) l = 5;
        if (r.flags & kFlagReadOnly)
          r.cy = l < 2 ? 12 : 14 * l - 2;
        else
          r.cy = l < 2 ? 10 : 14 * l - 2;
        // The text starts at the line count, so its digits stay part of it.
        r.text = cut(e.substr(start), kNameMax);
        int n = int(e.size() - (start - 1));
        span(r, n, n + 1);
        return;
      }
      case 'T': {
        ControlRecord& r = add(kStatic, false, false, true);
        r.text = cut(e.substr(1), kNameMax);
        r.cy = 10;
        int n = int(e.size());
        span(r, n, n + 1);
        return;
      }
      case 'X': {
        ControlRecord& r = add(kPassword, true, true, false);
        r.cy = 12;
        int n = int(e.size());
        span(r, n, n + 1);
        return;
      }
      default: {
        // An edit field: the number at its start is its line count.
        ControlRecord& r = add(kEdit, true, true, false);
        int l = std::max(0, number_at(e, 0));
        if (l > 40) l = 5;
        r.cy = l < 2 ? 12 : 14 * l;
        r.lines = std::max(1, l);
        r.callback = cb;
        // The index runs over all value-bearing controls, not just edit fields: after one check
        // box, the first edit field reads values[1].
        size_t k = size_t(r.value_index - 1);
        if (k < values.size() && values[k]) r.text = values[k];
        int n = int(e.size()) + 1;
        span(r, n, n + 1);
        return;
      }
    }
  }

  // R [M|m] [B|b] lines [, width] header [@callback [@second [@third]]]
  void report(const std::string& e) {
    ControlRecord& r = add(kReport, true, true, false);
    size_t p = 1;
    // The two letters are recognised only in this order. In "RBM" the M is already header text and
    // the line count becomes 5.
    if (p < e.size() && (e[p] == 'M' || e[p] == 'm')) r.flags |= kFlagMulti, ++p;
    if (p < e.size() && (e[p] == 'B' || e[p] == 'b')) r.flags |= kFlagChecks, ++p;
    size_t end = p;
    r.lines = list_lines(number_at(e, p, &end));
    if (end == p) end = p;
    r.cy = 14 * r.lines;
    int width = 0;
    if (end < e.size() && e[end] == ',') {
      size_t wend = end + 1;
      width = number_at(e, end + 1, &wend);
      end = wend == end + 1 ? end + 1 : wend;
    }
    const std::string tail = e.substr(std::min(end, e.size()));
    // The split yields at least one part, so parts[0] exists even for an empty tail.
    // "RM8,40Name@pick" gives 8 lines, width 40, header "Name" and callback "pick".
    std::vector<std::string> parts;
    size_t s = 0;
    for (;;) {
      size_t a = tail.find('@', s);
      parts.push_back(tail.substr(s, a == std::string::npos ? std::string::npos : a - s));
      if (a == std::string::npos) break;
      s = a + 1;
    }
    r.text = parts[0];
    if (parts.size() > 1) r.callback = name_of(parts[1]);
    if (parts.size() > 2) r.callback2 = name_of(parts[2]);
    if (parts.size() > 3) r.callback3 = name_of(parts[3]);
    // A third callback makes the list virtual and overrides a B given earlier in the element.
    if (!r.callback3.empty()) {
      r.flags |= kFlagVirtual;
      r.flags &= ~kFlagChecks;
    }
    size_t first_at = e.find('@', std::min(end, e.size()));
    int counted = int(first_at == std::string::npos ? e.size() : first_at);
    // Without a stated width, the characters before the first "@" count, code and digits included,
    // up to 150.
    int n = width > 0 ? width : std::min(counted, 150);
    span(r, n, n);
  }

  void parse(const std::string& s) {
    size_t p = 0;
    while (p < s.size()) {
      if (s[p] != '|') {
        size_t q = s.find('|', p);
        if (q == std::string::npos) q = s.size();
        ControlRecord& r = add(kStatic, false, false, true);
        r.text = cut(s.substr(p, q - p), kNameMax);
        r.cy = 10;
        int n = int(q - p);
        span(r, n, n + 1);
        p = q;
        continue;
      }
      // The closing bar is consumed with its field, so a neighbouring field needs its own opening
      // bar. A field left open runs to the end of the line.
      size_t q = s.find('|', p + 1);
      if (q == std::string::npos) q = s.size();
      element(s.substr(p + 1, q - p - 1));
      p = q + 1;
    }
  }
};

ControlRecord button(int id, const std::string& text) {
  ControlRecord r;
  r.kind = kPushButton;
  r.id = id;
  r.text = text;
  r.cx = 46;
  r.cy = 12;
  return r;
}

}  // namespace

Layout build_layout(const std::vector<std::string>& lines, const std::vector<const char*>& values,
                    const std::string& caption, bool help, const ButtonTexts& texts) {
  Layout lay;
  lay.help = help;
  ControlRecord dialog;
  dialog.kind = kDialog;
  lay.records.push_back(dialog);
  // The fixed buttons must come before any parsing: O elements write to record 1, and the
  // placement below addresses the buttons by index.
  lay.records.push_back(button(kIdOk, texts.ok));
  lay.records.push_back(button(kIdCancel, texts.cancel));
  if (help) lay.records.push_back(button(kIdHelp, texts.help));

  int row = 0;
  for (const std::string& line : lines) {
    LineParser lp{lay, values, row++};
    lp.parse(cut(line, kLineMax));
    lay.right_edge = std::max(lay.right_edge, lp.right);
  }
  const int w = std::min(lay.right_edge + 8, 4096);
  const int r = int(lines.size());
  // References are taken only after the last record is added, as growth of the vector would
  // invalidate them.
  ControlRecord& ok = lay.records[1];
  ControlRecord& cancel = lay.records[2];
  const bool single = ok.flags & kFlagSingle;
  int h;
  if (w > (help ? 170 : 100)) {
    const int y = 14 * r + 12;
    ok.y = cancel.y = y;
    // Each button takes 54 units, 46 for itself and 8 of gap. At w = 200 without help, Cancel
    // stands at 146 and OK at 92; a single OK takes Cancel's place.
    cancel.x = help ? w - 108 : w - 54;
    ok.x = single ? cancel.x : (help ? w - 162 : w - 108);
    if (help) lay.records[3].x = w - 54, lay.records[3].y = y;
    // A standard button holds 11 characters of 4 units. A longer text widens OK to the left,
    // keeping its right edge: 15 characters make it 60 wide and move it 14 units.
    if (ok.text.size() > 11) {
      int wide = 4 * int(ok.text.size());
      ok.x -= wide - ok.cx;
      ok.cx = wide;
    }
    h = 14 * (r + 2);
  } else {
    // In a narrow dialog the buttons stack centred, 14 units apart, and the height grows by one
    // row for each.
    for (int k = 1; k < (help ? 4 : 3); ++k) {
      lay.records[size_t(k)].x = w / 2 - 23;
      lay.records[size_t(k)].y = 14 * r + 12 + 14 * (k - 1);
    }
    h = 14 * (r + (help ? 4 : 3));
  }
  ControlRecord& d = lay.records[0];
  d.x = 10;
  d.y = 10;
  d.cx = w;
  d.cy = h;
  d.text = cut(caption, kNameMax);
  d.id = int(lay.records.size()) - 1;
  return lay;
}

Rect control_rect(const ControlRecord& r) {
  switch (r.kind) {
    // The left edge moves out by 4 and the width grows by 4, so the right edge stays where it was.
    case kGroup: return {r.x - 4, r.y, r.cx + 4, r.cy + 4};
    case kReport:
    case kTree: return {r.x, r.y, r.cx, r.cy - 2};
    default: return {r.x, r.y, r.cx, r.cy};
  }
}

}  // namespace lmlib::dlg
