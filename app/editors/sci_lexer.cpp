// The Quillet lexer of the script editor (see the header).
#include "sci_lexer.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstring>

namespace {

// Colours Quillet source and works out its folding for Scintilla, one line at a time. styleText
// widens the requested range to whole lines and runs StyleQuilletLine on each, which fills one
// style byte per text byte and turns the state left by the line above into the state for the line
// below. That state is packed into Scintilla's line state, so a later call can start in
// mid-document by reading the state of the line before its first one. Keywords come from a single
// static list that the lexer objects share.
const char kDefaultKeywords[] = "def break continue else for global if in return while try except print";

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_alnum(unsigned char c) { return is_letter(c) || is_digit(c); }
// A quote and $ are left out because they begin strings and names; an underscore already counts as
// a letter.
bool is_operator(unsigned char c) { return c > ' ' && c < 0x7F && !is_alnum(c) && c != '"' && c != '$'; }

// The end of a string's body from i (after the opening quote), or n when
// the line ends first. escapes: a backslash takes the next byte along.
size_t string_end(const char* t, size_t i, size_t n, bool escapes, bool* closed) {
  while (i < n) {
    // A backslash in the last place has nothing to take along and counts as an ordinary byte, so
    // the string stays open. In the body a\"b" the backslash at 1 jumps to 3, the quote at 4
    // closes, and 5 is returned.
    if (escapes && t[i] == '\\' && i + 1 < n) {
      i += 2;
      continue;
    }
    if (t[i] == '"') {
      *closed = true;
      return i + 1;
    }
    ++i;
  }
  *closed = false;
  return n;
}

}  // namespace

// Looks at the text alone: a // inside an open block comment or string also gives true, so callers
// check the line's incoming mode as well.
bool IsQuilletCommentLine(const char* text, size_t n) {
  size_t i = 0;
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i + 1 < n && text[i] == '/' && text[i + 1] == '/';
}

// t is the line without its line end, and exactly n bytes of s are written. A construct still open
// at n is left in the returned mode; depth passes through the early returns unchanged.
QuilletLineState StyleQuilletLine(const char* t, size_t n, QuilletLineState st, unsigned char* s) {
  size_t i = 0;
  auto fill = [&](size_t from, size_t to, int style) { std::memset(s + from, style, to - from); };
  auto find = [&](size_t from, const char* what) -> size_t {
    const size_t w = std::strlen(what);
    // Written as k + w <= n because n - w would wrap round for a line shorter than the searched
    // text.
    for (size_t k = from; k + w <= n; ++k)
      if (std::memcmp(t + k, what, w) == 0) return k;
    return std::string::npos;
  };
  // What the previous line left open.
  switch (st.mode) {
    case QuilletLineState::BLOCK_COMMENT: {
      size_t e = find(0, "*/");
      if (e == std::string::npos) {
        fill(0, n, SCE_VN_COMMENT);
        return st;
      }
      fill(0, e + 2, SCE_VN_COMMENT);
      i = e + 2;
      break;
    }
    case QuilletLineState::LONG_STRING: {
      size_t e = find(0, "]]\"");
      if (e == std::string::npos) {
        fill(0, n, SCE_VN_STRING);
        return st;
      }
      fill(0, e + 3, SCE_VN_STRING);
      i = e + 3;
      break;
    }
    case QuilletLineState::MULTI_STRING:
    case QuilletLineState::RAW_STRING: {
      bool closed = false;
      // Only the multi-line string honours backslashes; in a raw one the quote in \" closes the
      // string.
      size_t e = string_end(t, 0, n, st.mode == QuilletLineState::MULTI_STRING, &closed);
      fill(0, e, SCE_VN_STRING);
      if (!closed) return st;
      i = e;
      break;
    }
    default:
      break;
  }
  st.mode = QuilletLineState::NONE;
  // A #define line is the preprocessor's.
  {
    size_t p = i;
    while (p < n && (t[p] == ' ' || t[p] == '\t')) ++p;
    // i is 0 only when nothing was carried over from the line above, so a # after the end of a
    // block comment is not taken for a directive. The whole line gets one style, and braces in it
    // leave the depth alone.
    if (i == 0 && p < n && t[p] == '#') {
      fill(0, n, SCE_VN_PREPROCESSOR);
      return st;
    }
  }
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == ' ' || c == '\t' || c == '\r') {
      s[i++] = SCE_VN_DEFAULT;
      continue;
    }
    if (c == '/' && i + 1 < n && t[i + 1] == '/') {
      fill(i, n, SCE_VN_COMMENTLINE);
      return st;
    }
    if (c == '/' && i + 1 < n && t[i + 1] == '*') {
      size_t e = find(i + 2, "*/");
      if (e == std::string::npos) {
        fill(i, n, SCE_VN_COMMENT);
        st.mode = QuilletLineState::BLOCK_COMMENT;
        return st;
      }
      fill(i, e + 2, SCE_VN_COMMENT);
      i = e + 2;
      continue;
    }
    // Must be tested before the name branch, which would otherwise swallow the r or m. A name is
    // consumed whole, so the r that ends bar in bar"x" never gets here as a prefix.
    const bool prefixed = (c == 'r' || c == 'm') && i + 1 < n && t[i + 1] == '"';
    if (c == '"' || prefixed) {
      const size_t q = prefixed ? i + 1 : i;  // the opening quote
      // With or without a prefix, this form ends only at ]]" and may span lines; in "[[a"b]]" the
      // inner quote is plain text.
      if (q + 2 < n && t[q + 1] == '[' && t[q + 2] == '[') {
        size_t e = find(q + 3, "]]\"");
        if (e == std::string::npos) {
          fill(i, n, SCE_VN_STRING);
          st.mode = QuilletLineState::LONG_STRING;
          return st;
        }
        fill(i, e + 3, SCE_VN_STRING);
        i = e + 3;
        continue;
      }
      bool closed = false;
      size_t e = string_end(t, q + 1, n, c != 'r', &closed);
      if (!closed) {
        if (prefixed) {  // raw and multi-line strings go on on the next line
          fill(i, n, SCE_VN_STRING);
          st.mode = c == 'm' ? QuilletLineState::MULTI_STRING : QuilletLineState::RAW_STRING;
          return st;
        }
        // The mode stays NONE, so a forgotten quote spoils only its own line and the next one
        // starts afresh.
        fill(i, n, SCE_VN_STRINGEOL);
        return st;
      }
      fill(i, e, SCE_VN_STRING);
      i = e;
      continue;
    }
    // Bytes from 0x80 up are parts of UTF-8 characters and count as name bytes, which keeps a
    // character in one style. $ can only begin a name: $a$b gives two.
    if (is_letter(c) || c == '$' || c >= 0x80) {
      size_t e = i + 1;
      while (e < n && (is_alnum(static_cast<unsigned char>(t[e])) || static_cast<unsigned char>(t[e]) >= 0x80)) ++e;
      fill(i, e, CQuilletLexer::IsKeyword(t + i, e - i) ? SCE_VN_KEYWORD : SCE_VN_IDENTIFIER);
      i = e;
      continue;
    }
    // Letters are taken along, which covers hex digits and suffixes; .5 is a number, a lone point
    // is not.
    if (is_digit(c) || (c == '.' && i + 1 < n && is_digit(static_cast<unsigned char>(t[i + 1])))) {
      size_t e = i + 1;
      for (;;) {
        while (e < n && (is_alnum(static_cast<unsigned char>(t[e])) || t[e] == '.')) {
          // "1.*x": the point belongs to the operator
          if (t[e] == '.' && e + 1 < n && std::strchr("*/^'", t[e + 1])) break;
          ++e;
        }
        // an exponent's sign
        if (e + 1 < n && (t[e] == '+' || t[e] == '-') && (t[e - 1] == 'e' || t[e - 1] == 'E') &&
            is_digit(static_cast<unsigned char>(t[e + 1])) && !(t[i] == '0' && i + 1 < e && (t[i + 1] == 'x' || t[i + 1] == 'X'))) {
          ++e;
          continue;
        }
        break;
      }
      fill(i, e, SCE_VN_NUMBER);
      i = e;
      continue;
    }
    // Braces in strings, comments and # lines never reach this point and so don't count. A surplus
    // closing brace leaves the depth at 0.
    if (c == '{') ++st.depth;
    if (c == '}' && st.depth > 0) --st.depth;
    s[i++] = is_operator(c) ? SCE_VN_OPERATOR : SCE_VN_DEFAULT;
  }
  return st;
}

// ---- the lexer object ----------------------------------------------------

namespace {
// Declared ahead because keyword_set fills its list through this overload, while the one-argument
// overload calls keyword_set.
void split_keywords(const std::string& list, std::vector<std::string>* out);
// The keywords of every Quillet lexer (the language has one list).
std::vector<std::string>& keyword_set() {
  // Built on first use in a separate vector; calling keyword_set from here would re-enter its own
  // initialisation.
  static std::vector<std::string> words = [] {
    std::vector<std::string> w;
    split_keywords(kDefaultKeywords, &w);
    return w;
  }();
  return words;
}
void split_keywords(const std::string& list) { split_keywords(list, &keyword_set()); }
void split_keywords(const std::string& list, std::vector<std::string>* out) {
  auto& w = *out;
  w.clear();
  size_t p = 0;
  while (p < list.size()) {
    size_t e = list.find(' ', p);
    if (e == std::string::npos) e = list.size();
    // Repeated spaces give e == p and add no empty word: "if" and "else" with two spaces between
    // them still make two entries.
    if (e > p) w.push_back(list.substr(p, e - p));
    p = e + 1;
  }
}
}  // namespace

// The word list is shared, so constructing a lexer sets the default words for every existing one
// too.
CQuilletLexer::CQuilletLexer(QObject* parent) : QsciLexerCustom(parent) { SetKeywordList(kDefaultKeywords); }

void CQuilletLexer::SetKeywordList(const std::string& words) {
  m_keywords = words;
  split_keywords(words);
}

// word points into the line and has no terminating zero, hence the length comparison first. Case
// matters.
bool CQuilletLexer::IsKeyword(const char* word, size_t n) {
  for (const std::string& k : keyword_set())
    if (k.size() == n && std::memcmp(k.data(), word, n) == 0) return true;
  return false;
}

// The pointer belongs to m_keywords and holds only until the next SetKeywordList. Styling reads
// the shared list, not this string.
const char* CQuilletLexer::keywords(int set) const { return set == 1 ? m_keywords.c_str() : nullptr; }

const char* CQuilletLexer::wordCharacters() const {
  return "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$";
}

QString CQuilletLexer::description(int style) const {
  switch (style) {
    case SCE_VN_DEFAULT: return QStringLiteral("Default");
    case SCE_VN_COMMENT: return QStringLiteral("Comment");
    case SCE_VN_COMMENTLINE: return QStringLiteral("Line comment");
    case 3: return QStringLiteral("Documentation comment");
    case SCE_VN_NUMBER: return QStringLiteral("Number");
    case SCE_VN_KEYWORD: return QStringLiteral("Keyword");
    case SCE_VN_STRING: return QStringLiteral("String");
    case SCE_VN_PREPROCESSOR: return QStringLiteral("Preprocessor");
    case SCE_VN_OPERATOR: return QStringLiteral("Operator");
    case SCE_VN_IDENTIFIER: return QStringLiteral("Identifier");
    case SCE_VN_STRINGEOL: return QStringLiteral("Unclosed string");
    case 16: return QStringLiteral("Marked word");
    case 19: return QStringLiteral("Global class");
    case 20: return QStringLiteral("Function");
    // QScintilla takes an empty name to mean that the style does not exist, so a new style needs
    // an entry here.
    default: return QString();
  }
}

// The colours of the style table (COLORREF, 0x00BBGGRR).
QColor CQuilletLexer::defaultColor(int style) const {
  // Red is the low byte: 0xFF0000 is blue and 0x0000FF is red.
  switch (style) {
    case 0: return FromColorRef(0x808080);
    case 1:
    case 2: return FromColorRef(0x00AA00);
    case 3: return FromColorRef(0x7F7F7F);
    case 4: return FromColorRef(0xFF0000);
    case 5: return FromColorRef(0xFF0000);
    case 6: return FromColorRef(0x0000FF);
    case 7: return FromColorRef(0x7F007F);
    case 10:
    case 12: return FromColorRef(0x000000);
    case 16:
    case 19: return FromColorRef(0x0000FF);
    case 20: return FromColorRef(0xFF0000);
    default: return FromColorRef(0x000000);
  }
}

QColor CQuilletLexer::defaultPaper(int style) const {
  switch (style) {
    case 12: return FromColorRef(0xC0FFFF);
    case 16: return FromColorRef(0xFFFF00);
    default: return QColor(Qt::white);
  }
}

// Carries the style's paper on past the last character to the right edge of the control.
bool CQuilletLexer::defaultEolFill(int style) const { return style == 12; }

QFont CQuilletLexer::defaultFont(int style) const {
  QFont f(QStringLiteral("Courier New"));
  // Has Qt pick another fixed-width font where Courier New is not installed.
  f.setStyleHint(QFont::Monospace);
  f.setPointSize(10);
  f.setBold(style == 5 || style == 10 || style == 16);
  f.setUnderline(style == 16);
  return f;
}

void CQuilletLexer::styleText(int start, int end) {
  QsciScintilla* sci = editor();
  if (!sci || end <= start) return;
  // One line back: its fold header depends on the line after it.
  long firstLine = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, long(start));
  if (firstLine > 0) --firstLine;
  const long lastLine = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, long(end > start ? end - 1 : end));
  const long lineCount = sci->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
  const long docLength = sci->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  const long from = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine);
  const long to = lastLine + 1 < lineCount ? sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, lastLine + 1) : docLength;
  // The line after the range decides the last line's comment-block header.
  const long peekTo = lastLine + 2 < lineCount ? sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, lastLine + 2) : docLength;
  if (to <= from) return;
  const char* text = reinterpret_cast<const char*>(
      sci->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), long(peekTo - from)));
  if (!text) return;
  // Indexed relative to from. StyleQuilletLine doesn't touch line ends, so they keep this default.
  std::vector<unsigned char> styles(size_t(to - from), SCE_VN_DEFAULT);
  QuilletLineState st;
  bool prevComment = false;
  if (firstLine > 0) {
    st = QuilletLineState::Unpack(int(sci->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, firstLine - 1)));
    const long ps = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine - 1);
    const long pe = sci->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, firstLine - 1);
    const char* pt = reinterpret_cast<const char*>(
        sci->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(ps), long(pe - ps)));
    // The state stored for a line is the one it leaves behind, so the mode in which line firstLine
    // - 1 began is found one line further up.
    const QuilletLineState before = firstLine > 1 ? QuilletLineState::Unpack(int(sci->SendScintilla(
                                                        QsciScintillaBase::SCI_GETLINESTATE, firstLine - 2)))
                                                  : QuilletLineState{};
    prevComment = pt && before.mode == QuilletLineState::NONE && IsQuilletCommentLine(pt, size_t(pe - ps));
  }
  // Line bounds inside the fetched text.
  auto line_bounds = [&](size_t at, size_t limit, size_t* contentEnd) {
    size_t e = at;
    while (e < limit && text[e] != '\n' && text[e] != '\r') ++e;
    *contentEnd = e;
    // "\r\n", a lone "\r" and a lone "\n" each count as one line end.
    if (e < limit && text[e] == '\r') ++e;
    if (e < limit && text[e] == '\n') ++e;
    return e;
  };
  size_t at = 0;
  // Styles may be written only below limit; text may be read up to peekLimit, which takes in the
  // line after the range.
  const size_t limit = size_t(to - from), peekLimit = size_t(peekTo - from);
  for (long line = firstLine; line <= lastLine && at <= limit; ++line) {
    size_t contentEnd = 0;
    const size_t next = line_bounds(at, peekLimit, &contentEnd);
    const QuilletLineState in = st;
    st = StyleQuilletLine(text + at, contentEnd - at, in, styles.data() + at);
    // An unclosed string takes the line end too: Scintilla fills the rest of
    // the line in the style of the line end.
    if (contentEnd > at && styles[contentEnd - 1] == SCE_VN_STRINGEOL)
      for (size_t k = contentEnd; k < std::min(next, limit); ++k) styles[k] = SCE_VN_STRINGEOL;
    const bool comment = in.mode == QuilletLineState::NONE && IsQuilletCommentLine(text + at, contentEnd - at);
    bool nextComment = false;
    if (comment && next < peekLimit) {
      size_t nextEnd = 0;
      line_bounds(next, peekLimit, &nextEnd);
      nextComment = st.mode == QuilletLineState::NONE && IsQuilletCommentLine(text + next, nextEnd - next);
    }
    // An open block comment counts as one level deeper, so it folds like a brace block.
    const int levelIn = VN_FOLD_BASE + in.depth + (in.mode == QuilletLineState::BLOCK_COMMENT ? 1 : 0);
    const int levelOut = VN_FOLD_BASE + st.depth + (st.mode == QuilletLineState::BLOCK_COMMENT ? 1 : 0);
    // Capped so that the increment below gives at most VN_FOLD_BASE + VN_FOLD_NUMBER - 1.
    int level = std::min(levelIn, VN_FOLD_BASE + VN_FOLD_NUMBER - 2);
    // Of three // lines in a row at depth 0, the first becomes a header at the base level and the
    // other two lie one level deeper. A single // line gets neither.
    if (comment && prevComment) ++level;  // inside a comment block
    else if (comment && nextComment) level |= VN_FOLD_HEADER;
    // A line ending in an opening brace at depth 0 goes from base to base + 1 and becomes a header
    // at base. The line with the closing brace enters at base + 1 and so folds away with the body.
    if (levelOut > levelIn && !(level & VN_FOLD_HEADER) && !(comment && prevComment)) level |= VN_FOLD_HEADER;
    bool blank = true;
    for (size_t k = at; k < contentEnd && blank; ++k) blank = text[k] == ' ' || text[k] == '\t';
    // Blank lines inside an open string or block comment are content and don't get the white flag.
    if (blank && in.mode == QuilletLineState::NONE) level |= VN_FOLD_WHITE;
    sci->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, line, long(st.Pack()));
    // Read before the new level is set; the test below needs to know whether the line was a header
    // until now.
    const long old = sci->SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL, line);
    if ((old & VN_FOLD_HEADER) && !(level & VN_FOLD_HEADER) &&
        !sci->SendScintilla(QsciScintillaBase::SCI_GETFOLDEXPANDED, line)) {
      // A contracted header that is one no more: its lines come back.
      const long last = sci->SendScintilla(QsciScintillaBase::SCI_GETLASTCHILD, line, -1L);
      // Has to happen before SCI_SETFOLDLEVEL, since the last child is found from the old level.
      // Without showing the lines they would stay hidden with no fold mark left to open them.
      sci->SendScintilla(QsciScintillaBase::SCI_SETFOLDEXPANDED, line, 1L);
      if (last > line) sci->SendScintilla(QsciScintillaBase::SCI_SHOWLINES, line + 1, last);
    }
    if (old != level) sci->SendScintilla(QsciScintillaBase::SCI_SETFOLDLEVEL, line, long(level));
    prevComment = comment;
    // Every other line has at least its line end, so only an empty last line makes no progress.
    if (next == at) break;  // the last line
    at = std::min(next, limit);
  }
  // Styling starts at from, not start, to match the first byte of the buffer; one call then sets
  // the styles of all the whole lines.
  sci->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, from, 0L);
  sci->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, styles.size(), reinterpret_cast<const char*>(styles.data()));
}
