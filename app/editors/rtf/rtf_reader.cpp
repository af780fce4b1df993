// Reading RTF into a QTextDocument: a byte scanner over groups, control
// words and symbols with one state record per open group.
#include <QColor>
#include <QImage>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "rtf_codec.h"

namespace rtf {

namespace {

// The code page of RTF text unless \ansicpg or a font says otherwise.
constexpr int kCpWindows1252 = 1252;

// 0x80..0x9F of Windows-1252; the unassigned bytes keep their number.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// Only 0x80 to 0x9F differ from Latin-1, so every other byte is its own character number. Byte
// 0x93, for example, reads entry 19 of the table and gives U+201C.
char16_t FromCp1252(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  return byte;
}

// The reverse of FromCp1252. When it returns false, *byte has not been written, so the result must
// be checked before the byte is used.
bool ToCp1252(char16_t c, unsigned char* byte) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    *byte = static_cast<unsigned char>(c);
    return true;
  }
  // A character from 0x80 to 0x9F gets here too and matches only if the table holds it as an
  // unassigned byte: U+0081 is found, U+0085 is not. U+20AC matches entry 0 and gives byte 0x80.
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] == c) {
      *byte = static_cast<unsigned char>(0x80 + k);
      return true;
    }
  return false;
}

// A prefix test only: the version digit or whatever else follows is not looked at. Input that is
// empty or too short compares unequal, because mid() returns just the bytes there are.
bool LooksLikeRtf(const QByteArray& bytes) {
  qsizetype i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  return bytes.mid(i, 5) == "{\\rtf";
}

namespace {

// What the contents of a group are used for. A nested group starts with its parent's value, so a
// whole subtree is skipped or read as a picture until a word inside changes it.
enum class Dest { Text, Skip, FontTable, ColorTable, Picture, Object };

// Character properties as the control words set them. The defaulted comparison covers every field,
// so a new property automatically makes SetChar and CloseGroup end the current run when it
// changes.
struct CharState {
  // -1 stands for the font that \deff names, which is looked up only when a format is made.
  int font = -1;
  // Twice the point size: 24 is 12 points.
  int halfPoints = 24;
  bool bold = false, italic = false, underline = false, strike = false;
  // Indexes into the colour table. 0 leaves the colour unset, see MakeCharFormat.
  int fg = 0, bg = 0;
  int vertical = 0;  // 1 superscript, -1 subscript
  bool operator==(const CharState&) const = default;
};

// Paragraph properties, with distances in twips. They are read when a paragraph ends, not while
// its text arrives, so a change in mid-paragraph needs no flush.
struct ParaState {
  Qt::Alignment align = Qt::AlignLeft;
  int li = 0, ri = 0, fi = 0, sb = 0, sa = 0;
  QList<QTextOption::Tab> tabs;
  // Set by \tqr, \tqc or \tqdec for the one tab stop that follows, then put back to left.
  QTextOption::TabType nextTabType = QTextOption::LeftTab;
};

// The state that a "{" saves and its "}" restores. OpenGroup copies all of it, so a field that
// must not be inherited has to be reset there, as openAt and first are.
struct Group {
  CharState ch;
  ParaState para;
  Dest dest = Dest::Text;
  int uc = 1;
  qsizetype openAt = 0;  // offset of the group's "{"
  bool first = true;     // nothing read in the group yet
};

struct Font {
  QString name;
  int codepage = 0;  // 0: the document's
};

// The picture being read. The goal sizes are twips, picw and pich are the picture's own units, and
// the scales are percentages.
struct Picture {
  QString kind;  // "png", "jpeg", or another kind we keep opaque
  QByteArray data;
  // The first hex digit of a byte whose second has not come yet, or -1. Keeping it here lets line
  // breaks and other non-digits stand between the two halves.
  int nibble = -1;
  int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
};

// The Windows code page of an RTF font's \fcharset (0 when the charset
// needs none). The charset numbers and the code pages are values the RTF
// format fixes, so they stand here as numbers.
int CodepageOfCharset(int charset) {
  switch (charset) {
    case 238: return 1250;
    case 204: return 1251;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 163: return 1258;
    case 222: return 874;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    // With 0, Word leaves the entry alone, so a code page already set for the font by \cpg
    // survives a charset that is not listed.
    default: return 0;
  }
}

// Destinations whose contents are not text of the document.
bool IsSkippedDestination(const char* w) {
  static const char* const kSkip[] = {
      "stylesheet", "info",    "listtable", "listoverridetable", "revtbl",   "rsidtbl",  "generator",
      "header",     "headerl", "headerr",   "headerf",           "footer",   "footerl",  "footerr",
      "footerf",    "footnote", "annotation", "xmlnstbl",        "themedata", "colorschememapping",
      "latentstyles", "datastore", "pgdsctbl", "nonshppict",     "fldinst",  "template", "filetbl",
      "pn",         "pict0",   "objdata",   "objclass",          "txe",      "xe",       "tc",
      "bkmkstart",  "bkmkend", "userprops", "mmathPr",           "fchars",   "lchars",   "pgptbl",
      "ftnsep",     "ftnsepc", "ftncn",     "aftnsep",           "aftnsepc", "aftncn",   "docvar",
      "private",    "company", "operator",  "title",             "author",   "keywords", "comment",
      "subject",    "doccomm", "falt",      "panose",            "fname",    "fontemb",  "fontfile",
      "shpinst",    "shptxt",  "wgrffmtfilter", "defchp",        "defpap",   "ud"};
  // An exact, case-sensitive match. Word asks only at the start of a group or after "\*", so the
  // same word in the middle of a text group does not hide anything.
  for (const char* s : kSkip)
    if (std::strcmp(s, w) == 0) return true;
  return false;
}

// Text passes through two buffers: undecoded bytes in m_pending, then characters of one format in
// m_run, which FlushRun inserts at the cursor. Whatever changes the code page, the format or the
// position must flush first, bytes before run, or text ends up in the wrong order or format. The
// state is not reset between runs, so one Reader reads one input.
class Reader {
 public:
  Reader(const QByteArray& bytes, QTextDocument* doc, const ReadLimits& limits)
      : m_bytes(bytes), m_doc(doc), m_limits(limits), m_cursor(doc) {}

  void Run();

 private:
  // ---- scanning
  bool AtEnd() const { return m_pos >= m_bytes.size(); }
  unsigned char Peek() const { return static_cast<unsigned char>(m_bytes[m_pos]); }
  void ControlWord();
  void Word(const char* w, bool hasParam, int param);
  void Symbol(unsigned char c);
  void OpenGroup();
  void CloseGroup();
  void Char(unsigned char c);

  // ---- text
  int Codepage() const;
  void FlushBytes();
  void AddChar(char16_t c);
  void AddUnicode(int value);
  void FlushRun();
  void EndParagraph();
  QTextCharFormat MakeCharFormat(const CharState& s) const;
  QTextBlockFormat MakeBlockFormat(const ParaState& p) const;
  // The run collected so far belongs to the old properties, so it has to go into the document
  // before they are replaced.
  void SetChar(const CharState& s) {
    if (s == m_g.ch) return;
    FlushRun();
    m_g.ch = s;
  }

  // ---- pictures and objects
  void FinishPicture(qsizetype closeAt);
  void FinishObject(qsizetype closeAt);
  void InsertImage(const QImage& image, int wTwips, int hTwips, const QByteArray& opaque, const QByteArray& own,
                   const QString& kind);
  bool InObject() const;
  QByteArray KeptGroup(qsizetype closeAt) const;

  // A reference, not a copy: the caller's bytes must outlive the reader, since kept groups are cut
  // out of them by offset.
  const QByteArray& m_bytes;
  QTextDocument* m_doc;
  ReadLimits m_limits;
  QTextCursor m_cursor;
  qsizetype m_pos = 0;

  // The innermost open group. The groups around it are in m_stack, whose bottom entry is the state
  // outside all groups, so a stack size of 1 means the outermost group is current.
  Group m_g;
  std::vector<Group> m_stack;
  int m_excess = 0;      // groups opened beyond the depth limit, skipped
  bool m_atEnd = false;  // the input ended with groups open
  int m_closedAtEnd = 0;  // groups closed at the end so far, each a missing "}"
  bool m_star = false;   // "\*" seen: the next word names an ignorable destination
  int m_skipChars = 0;   // characters still to skip after "\u"

  int m_ansiCodepage = kCpWindows1252;
  int m_defaultFont = 0;
  // An entry can exist without a name, because \f creates it before the name is read. Users of the
  // map therefore check for an empty name as well as for a missing entry.
  std::map<int, Font> m_fonts;
  int m_fontNumber = 0;  // the font table's entry being read
  QByteArray m_fontName;
  // An invalid QColor marks an entry that gave no red, green or blue, as the usual empty first
  // entry does.
  std::vector<QColor> m_colors;
  int m_red = 0, m_green = 0, m_blue = 0;
  bool m_colorSet = false;

  QByteArray m_pending;  // "\'hh" bytes not decoded yet
  // The code page of the pending bytes, fixed when the first of them arrives.
  int m_pendingCp = kCpWindows1252;
  // Characters that share one format, m_runState, taken when the first of them was added.
  QString m_run;
  CharState m_runState;
  // True once the current block has something that needs its paragraph format set when the text
  // ends, which may be just an earlier \par.
  bool m_paraStarted = false;

  Picture m_pict;
  // The object being read: where it starts and the picture of its result.
  QImage m_objectImage;
  // The object's size in twips; 0 or less makes FinishObject use its default size.
  int m_objw = 0, m_objh = 0;
  int m_imageCount = 0;
};

// Reads the whole input in one pass. Each branch steps past the byte it looked at before calling
// on, so the loop always advances, and the handlers find m_pos just behind the brace or backslash.
void Reader::Run() {
  m_doc->clear();
  const bool undo = m_doc->isUndoRedoEnabled();
  // Loading is not a step the user can undo. The old setting comes back once the document is
  // filled.
  m_doc->setUndoRedoEnabled(false);
  m_cursor = QTextCursor(m_doc);
  m_cursor.beginEditBlock();
  m_g.dest = Dest::Skip;  // outside the outermost group nothing is text
  while (!AtEnd()) {
    const unsigned char c = Peek();
    if (c == '{') {
      ++m_pos;
      OpenGroup();
    } else if (c == '}') {
      ++m_pos;
      CloseGroup();
    } else if (c == '\\') {
      ++m_pos;
      ControlWord();
    } else {
      ++m_pos;
      Char(c);
    }
  }
  // Set before the remaining groups are closed, because CloseGroup counts them and KeptGroup
  // supplies their missing braces only when it is set. Each call takes one off m_excess or
  // m_stack, so the loop ends.
  m_atEnd = true;
  while (!m_stack.empty()) CloseGroup();
  FlushBytes();
  FlushRun();
  if (m_paraStarted) m_cursor.setBlockFormat(MakeBlockFormat(m_g.para));
  m_cursor.endEditBlock();
  // The document's default face is the file's default font, so text
  // without a face of its own is shown and saved in a face that exists.
  auto deff = m_fonts.find(m_defaultFont);
  if (deff != m_fonts.end() && !deff->second.name.isEmpty()) {
    QFont font = m_doc->defaultFont();
    font.setFamilies(QStringList{deff->second.name});
    m_doc->setDefaultFont(font);
  }
  m_doc->setUndoRedoEnabled(undo);
  // Must come last: filling the document and setting its font can mark it as changed, and a
  // freshly read document should not ask to be saved.
  m_doc->setModified(false);
}

// Up to the depth limit the current state is pushed and goes on as the new group's state. With a
// limit of 256, the 257th nested group is only counted in m_excess, and everything in it is passed
// over until its "}" brings the count back to 0.
void Reader::OpenGroup() {
  if (m_excess > 0 || m_stack.size() >= size_t(m_limits.maxDepth)) {
    // A skipped group still stands before what follows it: a word after it
    // is no destination, as after any other group.
    if (m_excess == 0) m_g.first = false;
    ++m_excess;
    return;
  }
  FlushBytes();
  // A destination word counts only at the very start of its group.
  m_g.first = false;
  m_stack.push_back(m_g);
  if (m_stack.size() == 1) m_g.dest = Dest::Text;
  // m_pos is already past the "{", so the brace itself is one back. KeptGroup needs it included.
  m_g.openAt = m_pos - 1;
  m_g.first = true;
  m_star = false;
  m_skipChars = 0;
}

// Finishes what the group was collecting, then restores the parent's state. The order matters:
// font names, pictures and the last paragraph need the closing group's state, while an object is
// inserted after the parent is back.
void Reader::CloseGroup() {
  if (m_atEnd) ++m_closedAtEnd;
  if (m_excess > 0) {
    --m_excess;
    return;
  }
  if (m_stack.empty()) return;  // a stray "}"
  FlushBytes();
  m_star = false;
  m_skipChars = 0;
  const Dest closing = m_g.dest;
  const qsizetype closeAt = m_pos;  // just past the "}"
  const Group& parent = m_stack.back();
  // A font entry closed without its ";".
  if (closing == Dest::FontTable && !m_fontName.trimmed().isEmpty()) Char(';');
  // Only the group that opened the picture finishes it. Groups nested inside have a parent that is
  // a picture too and just add to the same data.
  if (closing == Dest::Picture && parent.dest != Dest::Picture) FinishPicture(closeAt);
  const bool objectEnds = closing == Dest::Object && parent.dest != Dest::Object;
  const qsizetype objectAt = m_g.openAt;
  // A group that changed no character property does not split the run: "a{b}c" is inserted as the
  // single run "abc".
  if (!(parent.ch == m_g.ch)) FlushRun();
  if (m_stack.size() == 1) {
    // The end of the text: its last paragraph has no \par.
    FlushRun();
    // The properties in force at the closing brace are used, so this must precede the return to
    // the outer state.
    if (m_paraStarted) m_cursor.setBlockFormat(MakeBlockFormat(m_g.para));
    m_paraStarted = false;
  }
  m_g = m_stack.back();
  m_stack.pop_back();
  if (objectEnds) {
    const qsizetype saved = m_g.openAt;
    // KeptGroup cuts from m_g.openAt, but m_g is the parent by now, so the object's own start is
    // lent to it for this call.
    m_g.openAt = objectAt;
    FinishObject(closeAt);
    m_g.openAt = saved;
  }
}

// Reads what follows a backslash: a hex byte, a one-character symbol, or a word with an optional
// number. A lone backslash at the end of the input does nothing.
void Reader::ControlWord() {
  if (AtEnd()) return;
  const unsigned char c = Peek();
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
    ++m_pos;
    if (c == '\'') {
      int value = 0, digits = 0;
      // At most two digits are taken, so \'e9 gives 14 * 16 + 9 = 233. A character that is no hex
      // digit stays in the input and is read as usual.
      while (digits < 2 && !AtEnd()) {
        const unsigned char h = Peek();
        int v = -1;
        if (h >= '0' && h <= '9') v = h - '0';
        else if (h >= 'a' && h <= 'f') v = h - 'a' + 10;
        else if (h >= 'A' && h <= 'F') v = h - 'A' + 10;
        if (v < 0) break;
        value = value * 16 + v;
        ++digits;
        ++m_pos;
      }
      if (m_excess > 0) return;  // inside groups beyond the depth limit
      m_g.first = false;
      m_star = false;
      if (m_skipChars > 0) {
        --m_skipChars;
        return;
      }
      if (m_g.dest == Dest::Text) {
        // Bytes are collected, not decoded one by one, since a character of an East Asian code
        // page can take two of them.
        if (m_pending.isEmpty()) m_pendingCp = Codepage();
        m_pending.append(static_cast<char>(value));
      } else if (m_g.dest == Dest::FontTable) {
        m_fontName.append(static_cast<char>(value));
      }
      return;
    }
    if (m_excess == 0) Symbol(c);
    return;
  }
  // 32 letters and the closing zero. A longer word is cut but still scanned to its end, so its
  // tail does not turn into text.
  char word[33];
  int n = 0;
  while (!AtEnd()) {
    const unsigned char w = Peek();
    if (!((w >= 'a' && w <= 'z') || (w >= 'A' && w <= 'Z'))) break;
    if (n < 32) word[n++] = static_cast<char>(w);
    ++m_pos;
  }
  word[n] = 0;
  bool hasParam = false, negative = false;
  long long param = 0;
  // A minus sign belongs to the word only when a digit follows; otherwise it is left as text, as
  // in "\b-x".
  if (!AtEnd() && Peek() == '-' && m_pos + 1 < m_bytes.size() &&
      m_bytes[m_pos + 1] >= '0' && m_bytes[m_pos + 1] <= '9') {
    negative = true;
    ++m_pos;
  }
  while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
    hasParam = true;
    // Digits stop adding up once the value reaches 10^10, so it stays below 10^11 and cannot
    // overflow however long the number is. The rest are still stepped over, and the clamp below
    // brings the value into int range.
    if (param < 10000000000LL) param = param * 10 + (Peek() - '0');
    ++m_pos;
  }
  if (negative) param = -param;
  if (param > 2147483647LL) param = 2147483647LL;
  if (param < -2147483648LL) param = -2147483648LL;
  // One space only: in "\b  x" the second space is text.
  if (!AtEnd() && Peek() == ' ') ++m_pos;  // the delimiting space belongs to the word
  // Groups beyond the depth limit are skipped whole; only "\bin" data
  // must still be stepped over.
  if (m_excess > 0 && std::strcmp(word, "bin") != 0) return;
  Word(word, hasParam, int(param));
}

// ControlWord calls this only when no group beyond the depth limit is open, so the current state
// may be changed freely.
void Reader::Symbol(unsigned char c) {
  const bool first = m_g.first;
  m_g.first = false;
  if (c == '*') {
    // Elsewhere than at the start of a group "\*" has no effect.
    if (first) m_star = true;
    return;
  }
  m_star = false;
  if (m_skipChars > 0) {
    --m_skipChars;
    return;
  }
  switch (c) {
    case '\\':
    case '{':
    // Passed to Char and not AddChar, so that an escaped brace can also be part of a font name.
    case '}': Char(c); break;
    case '~': AddChar(0x00A0); break;
    case '-': AddChar(0x00AD); break;
    case '_': AddChar(0x2011); break;
    case '\n':
    // A backslash before a line break means the same as \par.
    case '\r': EndParagraph(); break;
    default: break;
  }
}

// Handles a word in stages: raw data first, then destinations, then the words of the current
// destination, and last the text properties. Inside a skipped group everything but \bin stops
// early.
void Reader::Word(const char* w, bool hasParam, int param) {
  // "\bin": raw bytes follow, whatever the destination.
  if (std::strcmp(w, "bin") == 0) {
    // Bounded by what is left of the input: \bin100 with 10 bytes left takes 10, and a negative or
    // missing number takes none.
    const qsizetype n = std::max<qsizetype>(0, std::min<qsizetype>(param, m_bytes.size() - m_pos));
    // Data that would exceed the limit is dropped as a whole block but still stepped over, so its
    // bytes are not scanned as braces or words.
    if (m_excess == 0 && m_g.dest == Dest::Picture && size_t(m_pict.data.size() + n) <= m_limits.maxPictureBytes)
      m_pict.data.append(m_bytes.constData() + m_pos, n);
    m_pos += n;
    if (m_excess == 0) m_g.first = false;
    return;
  }
  const bool first = m_g.first;
  m_g.first = false;
  const bool star = m_star;
  m_star = false;
  // A switch without a number turns on: \b gives 1, \b0 gives 0.
  const int on = hasParam ? param : 1;
  if (m_g.dest == Dest::Skip) return;
  if (m_skipChars > 0) {
    --m_skipChars;
    return;
  }
  // Destinations.
  if (first || star) {
    // These groups hold content that should be read, so the destination stays as it is. They are
    // tested before the "\*" rule below, which would otherwise skip "{\*\shppict{\pict ...}}" with
    // its picture.
    if (std::strcmp(w, "shppict") == 0 || std::strcmp(w, "fldrslt") == 0 || std::strcmp(w, "field") == 0 ||
        std::strcmp(w, "listtext") == 0 || std::strcmp(w, "pntext") == 0 || std::strcmp(w, "shprslt") == 0)
      return;
    if (m_g.dest == Dest::Text || m_g.dest == Dest::Object) {
      if (std::strcmp(w, "fonttbl") == 0) {
        m_g.dest = Dest::FontTable;
        return;
      }
      if (std::strcmp(w, "colortbl") == 0) {
        m_g.dest = Dest::ColorTable;
        // A later colour table replaces the earlier one. Runs already inserted keep the colours
        // they were given.
        m_colors.clear();
        m_colorSet = false;
        return;
      }
      if (std::strcmp(w, "pict") == 0) {
        // Has to happen while the destination is still text, because AddChar drops characters
        // under any other.
        FlushBytes();
        FlushRun();
        m_g.dest = Dest::Picture;
        m_pict = Picture{};
        return;
      }
      // An object inside another is part of the outer one, which is kept whole, so it does not
      // start anew.
      if (std::strcmp(w, "object") == 0 && m_g.dest == Dest::Text) {
        FlushBytes();
        FlushRun();
        m_g.dest = Dest::Object;
        m_objectImage = QImage();
        m_objw = m_objh = 0;
        return;
      }
      // The result stays under the object destination: Char drops its text, but a \pict in it is
      // still read and can become the object's image.
      if (std::strcmp(w, "result") == 0 && m_g.dest == Dest::Object) return;
    }
    // An ordinary word that opens a group, such as \b in "{\b x}", meets neither condition and
    // goes on to the property handling below.
    if (star || IsSkippedDestination(w)) {
      m_g.dest = Dest::Skip;
      return;
    }
  }
  switch (m_g.dest) {
    case Dest::FontTable:
      if (std::strcmp(w, "f") == 0) {
        m_fontNumber = param;
        m_fontName.clear();
        // Creates the entry right away, so a code page given before the name has a place to go.
        m_fonts[param];
      } else if (std::strcmp(w, "fcharset") == 0) {
        if (int cp = CodepageOfCharset(param)) m_fonts[m_fontNumber].codepage = cp;
      } else if (std::strcmp(w, "cpg") == 0) {
        m_fonts[m_fontNumber].codepage = param;
      }
      return;
    case Dest::ColorTable:
      if (std::strcmp(w, "red") == 0) m_red = param, m_colorSet = true;
      else if (std::strcmp(w, "green") == 0) m_green = param, m_colorSet = true;
      else if (std::strcmp(w, "blue") == 0) m_blue = param, m_colorSet = true;
      return;
    case Dest::Picture:
      if (std::strcmp(w, "pngblip") == 0) m_pict.kind = "png";
      else if (std::strcmp(w, "jpegblip") == 0) m_pict.kind = "jpeg";
      else if (std::strcmp(w, "emfblip") == 0 || std::strcmp(w, "wmetafile") == 0 ||
               std::strcmp(w, "dibitmap") == 0 || std::strcmp(w, "wbitmap") == 0 ||
               std::strcmp(w, "macpict") == 0 || std::strcmp(w, "pmmetafile") == 0)
        m_pict.kind = QString::fromLatin1(w);
      else if (std::strcmp(w, "picw") == 0) m_pict.picw = param;
      else if (std::strcmp(w, "pich") == 0) m_pict.pich = param;
      else if (std::strcmp(w, "picwgoal") == 0) m_pict.goalw = param;
      else if (std::strcmp(w, "pichgoal") == 0) m_pict.goalh = param;
      else if (std::strcmp(w, "picscalex") == 0) m_pict.scalex = param;
      else if (std::strcmp(w, "picscaley") == 0) m_pict.scaley = param;
      return;
    case Dest::Object:
      if (std::strcmp(w, "objw") == 0) m_objw = param;
      else if (std::strcmp(w, "objh") == 0) m_objh = param;
      return;
    case Dest::Skip:
    case Dest::Text: break;
  }
  // Text.
  FlushBytes();
  // A copy is changed and handed to SetChar, which compares it with the current state. Changing
  // m_g.ch directly would give the run already collected the wrong end.
  CharState ch = m_g.ch;
  if (std::strcmp(w, "ansicpg") == 0) {
    if (param > 0) m_ansiCodepage = param;
  } else if (std::strcmp(w, "deff") == 0) {
    m_defaultFont = param;
  } else if (std::strcmp(w, "uc") == 0) {
    m_g.uc = std::clamp(param, 0, 16);
  } else if (std::strcmp(w, "u") == 0) {
    AddUnicode(param);
    m_skipChars = m_g.uc;
  } else if (std::strcmp(w, "plain") == 0) {
    ch = CharState{};
    SetChar(ch);
  } else if (std::strcmp(w, "b") == 0) {
    ch.bold = on != 0;
    SetChar(ch);
  } else if (std::strcmp(w, "i") == 0) {
    ch.italic = on != 0;
    SetChar(ch);
  } else if (std::strcmp(w, "ulnone") == 0) {
    ch.underline = false;
    SetChar(ch);
  } else if (std::strncmp(w, "ul", 2) == 0 && std::strcmp(w, "ulc") != 0) {
    ch.underline = on != 0;
    SetChar(ch);
  } else if (std::strcmp(w, "strike") == 0 || std::strcmp(w, "striked") == 0) {
    ch.strike = on != 0;
    SetChar(ch);
  } else if (std::strcmp(w, "fs") == 0) {
    // A missing, zero or negative size falls back to 12 points, and 3276 caps it at 1638 points.
    ch.halfPoints = hasParam && param > 0 ? std::min(param, 3276) : 24;
    SetChar(ch);
  } else if (std::strcmp(w, "f") == 0) {
    ch.font = param;
    SetChar(ch);
  } else if (std::strcmp(w, "cf") == 0) {
    ch.fg = param;
    SetChar(ch);
  } else if (std::strcmp(w, "highlight") == 0 || std::strcmp(w, "cb") == 0 || std::strcmp(w, "chcbpat") == 0) {
    ch.bg = param;
    SetChar(ch);
  } else if (std::strcmp(w, "super") == 0) {
    ch.vertical = 1;
    SetChar(ch);
  } else if (std::strcmp(w, "sub") == 0) {
    ch.vertical = -1;
    SetChar(ch);
  } else if (std::strcmp(w, "nosupersub") == 0) {
    ch.vertical = 0;
    SetChar(ch);
  } else if (std::strcmp(w, "pard") == 0) {
    // Resets the paragraph only; character properties go on until \plain.
    m_g.para = ParaState{};
  } else if (std::strcmp(w, "ql") == 0) {
    m_g.para.align = Qt::AlignLeft;
  } else if (std::strcmp(w, "qc") == 0) {
    m_g.para.align = Qt::AlignHCenter;
  } else if (std::strcmp(w, "qr") == 0) {
    m_g.para.align = Qt::AlignRight;
  } else if (std::strcmp(w, "qj") == 0) {
    m_g.para.align = Qt::AlignJustify;
  } else if (std::strcmp(w, "li") == 0) {
    m_g.para.li = param;
  } else if (std::strcmp(w, "ri") == 0) {
    m_g.para.ri = param;
  } else if (std::strcmp(w, "fi") == 0) {
    m_g.para.fi = param;
  } else if (std::strcmp(w, "sb") == 0) {
    m_g.para.sb = param;
  } else if (std::strcmp(w, "sa") == 0) {
    m_g.para.sa = param;
  } else if (std::strcmp(w, "tqr") == 0) {
    m_g.para.nextTabType = QTextOption::RightTab;
  } else if (std::strcmp(w, "tqc") == 0) {
    m_g.para.nextTabType = QTextOption::CenterTab;
  } else if (std::strcmp(w, "tqdec") == 0) {
    m_g.para.nextTabType = QTextOption::DelimiterTab;
  } else if (std::strcmp(w, "tx") == 0 || std::strcmp(w, "tb") == 0) {
    // Keeps repeated \tx words from growing a list that is copied with each nested group and block
    // format.
    if (m_g.para.tabs.size() < 256) {
      // \tx720 becomes 720 / 15 = 48 document units. A negative position counts as 0.
      QTextOption::Tab tab(std::max(0, param) / kTwipsPerUnit, m_g.para.nextTabType);
      if (tab.type == QTextOption::DelimiterTab) tab.delimiter = QChar('.');
      m_g.para.tabs.append(tab);
    }
    m_g.para.nextTabType = QTextOption::LeftTab;
  } else if (std::strcmp(w, "par") == 0 || std::strcmp(w, "sect") == 0 || std::strcmp(w, "page") == 0 ||
             std::strcmp(w, "row") == 0) {
    // No table is built: \cell gives a tab and \row ends the paragraph, so each row reads as one
    // line of tab-separated text.
    EndParagraph();
  } else if (std::strcmp(w, "line") == 0) {
    // U+2028 breaks the line inside the paragraph, so its block format still covers both parts.
    AddChar(0x2028);
  } else if (std::strcmp(w, "tab") == 0 || std::strcmp(w, "cell") == 0) {
    AddChar('\t');
  } else if (std::strcmp(w, "emdash") == 0) {
    AddChar(0x2014);
  } else if (std::strcmp(w, "endash") == 0) {
    AddChar(0x2013);
  } else if (std::strcmp(w, "bullet") == 0) {
    AddChar(0x2022);
  } else if (std::strcmp(w, "lquote") == 0) {
    AddChar(0x2018);
  } else if (std::strcmp(w, "rquote") == 0) {
    AddChar(0x2019);
  } else if (std::strcmp(w, "ldblquote") == 0) {
    AddChar(0x201C);
  } else if (std::strcmp(w, "rdblquote") == 0) {
    AddChar(0x201D);
  }
}

// Takes one literal byte and hands it to the current destination: part of a font name, the end of
// a colour, half a picture byte, or text.
void Reader::Char(unsigned char c) {
  if (m_excess > 0) return;
  m_g.first = false;
  // Line breaks in the file only wrap it. Returning before m_star is cleared lets one stand
  // between "\*" and its word.
  if (c == '\r' || c == '\n') return;
  // "\*" marks the control word right after it; text in between ends it.
  m_star = false;
  switch (m_g.dest) {
    case Dest::Skip:
    case Dest::Object: return;
    case Dest::FontTable:
      if (c == ';') {
        Font& f = m_fonts[m_fontNumber];
        f.name.clear();
        for (char b : m_fontName.trimmed()) f.name.append(QChar(FromCp1252(static_cast<unsigned char>(b))));
        m_fontName.clear();
      } else if (m_fontName.size() < 256) {
        m_fontName.append(static_cast<char>(c));
      }
      return;
    case Dest::ColorTable:
      if (c == ';' && m_colors.size() < 4096) {
        // Keeps each part within 0 to 255, so \red300 becomes 44.
        m_colors.push_back(m_colorSet ? QColor(m_red & 255, m_green & 255, m_blue & 255) : QColor());
        m_red = m_green = m_blue = 0;
        m_colorSet = false;
      }
      return;
    case Dest::Picture: {
      int v = -1;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
      if (v < 0) return;
      if (m_pict.nibble < 0) {
        m_pict.nibble = v;
        return;
      }
      // Past the limit further bytes are dropped, but the digits are still paired so that reading
      // goes on in step.
      if (size_t(m_pict.data.size()) < m_limits.maxPictureBytes)
        m_pict.data.append(static_cast<char>(m_pict.nibble << 4 | v));
      m_pict.nibble = -1;
      return;
    }
    case Dest::Text: break;
  }
  // Reached for text only, so bytes of tables and pictures do not use up the count.
  if (m_skipChars > 0) {
    --m_skipChars;
    return;
  }
  // Raw high bytes join those from \'hh in one buffer, so a character written partly in each form
  // still decodes.
  if (c >= 0x80) {
    if (m_pending.isEmpty()) m_pendingCp = Codepage();
    m_pending.append(static_cast<char>(c));
    return;
  }
  if (c < 0x20 && c != '\t') return;
  AddChar(c);
}

// The current font's own code page wins, then the document's \ansicpg. Bytes in a Cyrillic font
// thus decode as 1251 even in a 1252 document.
int Reader::Codepage() const {
  auto it = m_fonts.find(m_g.ch.font >= 0 ? m_g.ch.font : m_defaultFont);
  if (it != m_fonts.end() && it->second.codepage) return it->second.codepage;
  return m_ansiCodepage;
}

void Reader::FlushBytes() {
  if (m_pending.isEmpty()) return;
  const QByteArray bytes = m_pending;
  // Cleared before any character is added: AddChar flushes pending bytes itself and would
  // otherwise call back here without end.
  m_pending.clear();
  QString text;
  if (m_pendingCp != kCpWindows1252 && m_pendingCp != 0) {
    QStringDecoder decoder(QString("windows-%1").arg(m_pendingCp).toLatin1().constData());
    if (decoder.isValid()) text = decoder.decode(bytes);
  }
  // Used for 1252 itself, and also when the decoder is not available or yields nothing, so that
  // the bytes still show as some text.
  if (text.isEmpty())
    for (char b : bytes) text.append(QChar(FromCp1252(static_cast<unsigned char>(b))));
  for (QChar c : text) AddChar(c.unicode());
}

void Reader::AddUnicode(int value) {
  // RTF writes numbers above 32767 as negative 16-bit values: -3913 becomes 61623, which is
  // U+F0B7.
  if (value < 0) value += 65536;
  if (value < 0 || value > 0xFFFF) return;
  AddChar(static_cast<char16_t>(value));
}

// Nearly all text comes through here, which makes it the one place that keeps unwanted characters
// and non-text destinations out of the run.
void Reader::AddChar(char16_t c) {
  if (m_g.dest != Dest::Text) return;
  // Characters the document keeps for its own structure are not text.
  if ((c < 0x20 && c != '\t') || c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC || c == 0xFFFE || c == 0xFFFF) return;
  if (c == 0x2029) {
    EndParagraph();
    return;
  }
  // Bytes read earlier must stand before this character.
  if (!m_pending.isEmpty()) FlushBytes();
  if (m_run.isEmpty()) m_runState = m_g.ch;
  m_run.append(QChar(c));
  m_paraStarted = true;
}

// Font and colour numbers are looked up when a run is inserted, so the tables must have been read
// by then. An unknown font or colour number is left unset and not treated as an error.
QTextCharFormat Reader::MakeCharFormat(const CharState& s) const {
  QTextCharFormat f;
  auto it = m_fonts.find(s.font >= 0 ? s.font : m_defaultFont);
  if (it != m_fonts.end() && !it->second.name.isEmpty()) f.setFontFamilies(QStringList{it->second.name});
  f.setFontPointSize(s.halfPoints / 2.0);
  f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
  f.setFontItalic(s.italic);
  f.setFontUnderline(s.underline);
  f.setFontStrikeOut(s.strike);
  // Index 0 and negative numbers are excluded first, which also makes the conversion to size_t
  // safe to compare.
  if (s.fg > 0 && size_t(s.fg) < m_colors.size() && m_colors[size_t(s.fg)].isValid())
    f.setForeground(m_colors[size_t(s.fg)]);
  if (s.bg > 0 && size_t(s.bg) < m_colors.size() && m_colors[size_t(s.bg)].isValid())
    f.setBackground(m_colors[size_t(s.bg)]);
  if (s.vertical > 0) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  if (s.vertical < 0) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
  return f;
}

// Turns twips into document units: \li720 gives a left margin of 48.
QTextBlockFormat Reader::MakeBlockFormat(const ParaState& p) const {
  QTextBlockFormat f;
  f.setAlignment(p.align);
  f.setLeftMargin(p.li / kTwipsPerUnit);
  f.setRightMargin(p.ri / kTwipsPerUnit);
  f.setTextIndent(p.fi / kTwipsPerUnit);
  f.setTopMargin(p.sb / kTwipsPerUnit);
  f.setBottomMargin(p.sa / kTwipsPerUnit);
  f.setTabPositions(p.tabs);
  return f;
}

void Reader::FlushRun() {
  if (m_run.isEmpty()) return;
  const QTextCharFormat f = MakeCharFormat(m_runState);
  // A paragraph's own format is that of its first text: typing at its
  // start continues in it.
  if (m_cursor.atBlockStart()) m_cursor.setBlockCharFormat(f);
  m_cursor.insertText(m_run, f);
  m_run.clear();
}

// Ends the current block with the properties in force at this point, since RTF may set them
// anywhere before the \par. Text ending in \par therefore leaves an empty block after it.
void Reader::EndParagraph() {
  if (m_g.dest != Dest::Text) return;
  FlushBytes();
  FlushRun();
  m_cursor.setBlockFormat(MakeBlockFormat(m_g.para));
  const QTextCharFormat mark = MakeCharFormat(m_g.ch);
  // With the run already inserted, the cursor is at the block's start only if the paragraph is
  // empty, and then no text has given it a format.
  if (m_cursor.atBlockStart()) m_cursor.setBlockCharFormat(mark);
  // The next paragraph starts in the format of this one's paragraph mark:
  // what is typed into it (the empty last one too) continues the text.
  m_cursor.insertBlock(m_cursor.blockFormat(), mark);
  m_paraStarted = true;
}

// Looks only at the enclosing groups in m_stack, not at the current one, which is what a closing
// picture needs to know.
bool Reader::InObject() const {
  for (const Group& g : m_stack)
    if (g.dest == Dest::Object) return true;
  return false;
}

// Callers pass either the opaque group or the picture's own bytes, so the writer finds one source
// for each image.
void Reader::InsertImage(const QImage& image, int wTwips, int hTwips, const QByteArray& opaque, const QByteArray& own,
                         const QString& kind) {
  FlushBytes();
  FlushRun();
  // The counter gives each image its own resource name. Equal names would make later pictures
  // replace earlier ones.
  const QString name = QString("rtf-picture-%1").arg(++m_imageCount);
  m_doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
  QTextImageFormat f;
  f.setName(name);
  // Without a size in twips, one pixel is taken as one document unit.
  f.setWidth(wTwips > 0 ? wTwips / kTwipsPerUnit : image.width());
  f.setHeight(hTwips > 0 ? hTwips / kTwipsPerUnit : image.height());
  if (!opaque.isEmpty()) f.setProperty(kOpaqueGroup, opaque);
  if (!own.isEmpty()) {
    f.setProperty(kPictureBytes, own);
    f.setProperty(kPictureKind, kind);
  }
  m_cursor.insertImage(f);
  m_paraStarted = true;
}

// A grey box with a frame: what an item we cannot draw shows.
QImage Placeholder(int w, int h) {
  // The bounds keep at least a visible box and limit the memory: 2000 by 2000 pixels at 4 bytes
  // each is 16 MB.
  w = std::clamp(w, 8, 2000);
  h = std::clamp(h, 8, 2000);
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(0xE0, 0xE0, 0xE0));
  for (int x = 0; x < w; ++x) img.setPixel(x, 0, 0xFF808080), img.setPixel(x, h - 1, 0xFF808080);
  for (int y = 0; y < h; ++y) img.setPixel(0, y, 0xFF808080), img.setPixel(w - 1, y, 0xFF808080);
  return img;
}

// Runs while the picture's group is still current and its parent is on top of the stack; both
// KeptGroup and the tests below depend on that.
void Reader::FinishPicture(qsizetype closeAt) {
  QImage image;
  if (m_pict.kind == "png" || m_pict.kind == "jpeg")
    image.loadFromData(m_pict.data, m_pict.kind == "png" ? "PNG" : "JPEG");
  // Sizes in twips, bounded (a sheet is far below 4 million twips).
  const auto twips = [](int goal, int pixels, int scale) {
    // Without a goal size a pixel counts as 15 twips: 100 pixels at a scale of 50 give 1500 * 50 /
    // 100 = 750 twips, or 50 units. The 64-bit type holds the product before it is clamped.
    const long long base = goal > 0 ? goal : std::max(0LL, (long long)pixels * 15);
    return int(std::clamp(base * std::clamp(scale, 1, 1000) / 100, 0LL, 4000000LL));
  };
  const int w = twips(m_pict.goalw, m_pict.picw, m_pict.scalex);
  const int h = twips(m_pict.goalh, m_pict.pich, m_pict.scaley);
  if (InObject()) {
    // The first picture that can be drawn stands for the object. It is not inserted here, because
    // FinishObject inserts one image for the whole group.
    if (!image.isNull() && m_objectImage.isNull()) m_objectImage = image;
    return;
  }
  // The enclosing group is still open here: our own group is the top.
  if (m_stack.empty()) return;
  const Group& outer = m_stack.back();
  if (outer.dest != Dest::Text) return;
  if (!image.isNull()) {
    InsertImage(image, w, h, {}, m_pict.data, m_pict.kind);
    return;
  }
  // A picture we cannot draw goes back as it came.
  const QByteArray group = KeptGroup(closeAt);
  // The box is drawn at the size it will be shown, or 64 units where no size is known.
  const int pw = w > 0 ? int(w / kTwipsPerUnit) : 64, ph = h > 0 ? int(h / kTwipsPerUnit) : 64;
  InsertImage(Placeholder(pw, ph), w, h, group, {}, {});
}

// Cuts the current group out of the input, from its "{" up to closeAt, just past its "}".
QByteArray Reader::KeptGroup(qsizetype closeAt) const {
  QByteArray group = m_bytes.mid(m_g.openAt, closeAt - m_g.openAt);
  // Cut off by the end of the input: the groups closed there (this one and
  // every one inside it, as they close innermost first) get their "}", so
  // that the group written back ends where it ended here.
  if (m_atEnd) {
    // A backslash left alone at the very end would escape the first "}".
    qsizetype slashes = 0;
    while (slashes < group.size() && group[group.size() - 1 - slashes] == '\\') ++slashes;
    // Only an odd count leaves one unpaired: "\\" is a complete escaped backslash and stays, while
    // of three the last is removed.
    if (slashes % 2) group.chop(1);
    // If the input stops two groups deep inside a picture, three groups have been closed by the
    // time it finishes, so "}}}" is added.
    group.append(QByteArray(m_closedAtEnd, '}'));
  }
  return group;
}

// Inserts one image that stands for the object and carries its whole source. Without a size it
// takes 1440 by 720 twips, which is 96 by 48 units.
void Reader::FinishObject(qsizetype closeAt) {
  const QByteArray group = KeptGroup(closeAt);
  const int w = m_objw > 0 ? std::min(m_objw, 4000000) : 1440, h = m_objh > 0 ? std::min(m_objh, 4000000) : 720;
  QImage image = m_objectImage;
  if (image.isNull()) image = Placeholder(int(w / kTwipsPerUnit), int(h / kTwipsPerUnit));
  InsertImage(image, w, h, group, {}, {});
}

}  // namespace

// The check comes before the reader is made, so a false return leaves the document as it was. The
// error pointer may be null.
bool ReadRtf(const QByteArray& bytes, QTextDocument* doc, std::string* error, const ReadLimits& limits) {
  if (!LooksLikeRtf(bytes)) {
    if (error) *error = "not a rich-text file";
    return false;
  }
  Reader reader(bytes, doc, limits);
  reader.Run();
  return true;
}

}  // namespace rtf
