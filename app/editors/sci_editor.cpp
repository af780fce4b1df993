// The script editor's text control (see the header).
#include "sci_editor.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "sci_lexer.h"
#include "xlib/x_atomic.h"
#include "xlib/x_error.h"
#include "xlib/x_crossing.h"
#include "xlib/x_file.h"
#include "xlib/x_utf8.h"
#include "xlib/x_reason.h"

namespace {

constexpr long kFolderMask = long(0xFE000000u);
constexpr const char* kKeywords = "def break continue else for global if in return while try except print";

// Scintilla's marker symbols and margin types used here.
enum : int {
  SC_MARGIN_SYMBOL_ = 0, SC_MARGIN_NUMBER_ = 1,
  SC_MARK_CIRCLE_ = 0, SC_MARK_ARROW_ = 2, SC_MARK_MINUS_ = 7, SC_MARK_PLUS_ = 8,
  SC_MARK_VLINE_ = 9, SC_MARK_LCORNER_ = 10, SC_MARK_TCORNER_ = 11,
  SC_MARK_BOXPLUS_ = 12, SC_MARK_BOXPLUSCONNECTED_ = 13, SC_MARK_BOXMINUS_ = 14,
  SC_MARK_BOXMINUSCONNECTED_ = 15, SC_MARK_LCORNERCURVE_ = 16, SC_MARK_TCORNERCURVE_ = 17,
  SC_MARK_CIRCLEPLUS_ = 18, SC_MARK_CIRCLEPLUSCONNECTED_ = 19, SC_MARK_CIRCLEMINUS_ = 20,
  SC_MARK_CIRCLEMINUSCONNECTED_ = 21,
};

// The 0x00BBGGRR colour Scintilla takes.
long colour(uint32_t c) { return long(c); }

}  // namespace

CSciEditor::CSciEditor(QWidget* parent) : QsciScintilla(parent) {
  setUtf8(true);
  Create();
}

CSciEditor::~CSciEditor() = default;

void CSciEditor::Create() {
  Send(SCI_SETMARGINWIDTHN, 1, 0);
  // QScintilla's own context menu gives way to the view's hook.
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

void CSciEditor::SetupMargins() {
  Send(SCI_SETMARGINTYPEN, 0, SC_MARGIN_NUMBER_);
  Send(SCI_SETMARGINWIDTHN, 0, 6 * SendScintilla(SCI_TEXTWIDTH, uintptr_t(STYLE_LINENUMBER), "9"));
  Send(SCI_SETMARGINSENSITIVEN, 0, 0);
  Send(SCI_SETMARGINTYPEN, 1, SC_MARGIN_SYMBOL_);
  Send(SCI_SETMARGINWIDTHN, 1, 20);
  Send(SCI_SETMARGINSENSITIVEN, 1, 1);
  Send(SCI_SETMARGINMASKN, 1, ~kFolderMask & 0x01FFFFFF);
  Send(SCI_SETMARGINTYPEN, 2, SC_MARGIN_SYMBOL_);
  Send(SCI_SETMARGINWIDTHN, 2, 16);
  Send(SCI_SETMARGINSENSITIVEN, 2, 1);
  Send(SCI_SETMARGINMASKN, 2, kFolderMask);
  const struct {
    int marker, symbol;
  } folds[] = {{31, SC_MARK_CIRCLEMINUS_}, {30, SC_MARK_CIRCLEPLUS_}, {29, SC_MARK_VLINE_},
               {28, SC_MARK_LCORNERCURVE_}, {25, SC_MARK_CIRCLEPLUSCONNECTED_},
               {26, SC_MARK_CIRCLEMINUSCONNECTED_}, {27, SC_MARK_TCORNERCURVE_}};
  for (const auto& f : folds) {
    Send(SCI_MARKERDEFINE, f.marker, f.symbol);
    Send(SCI_MARKERSETFORE, f.marker, colour(0xFFFFFF));
    Send(SCI_MARKERSETBACK, f.marker, colour(0x404040));
  }
  Send(SCI_MARKERDEFINE, SCI_MARKER_BREAKPOINT, SC_MARK_CIRCLE_);
  Send(SCI_MARKERSETFORE, SCI_MARKER_BREAKPOINT, colour(0x0000FF));
  Send(SCI_MARKERSETBACK, SCI_MARKER_BREAKPOINT, colour(0x0000FF));
  Send(SCI_MARKERDEFINE, SCI_MARKER_CURRENT, SC_MARK_ARROW_);
  Send(SCI_MARKERSETFORE, SCI_MARKER_CURRENT, colour(0x000000));
  Send(SCI_MARKERSETBACK, SCI_MARKER_CURRENT, colour(0x00FFFF));
}

void CSciEditor::SetupLexer() {
  if (!m_lexer) {
    m_lexer = new CQuilletLexer(this);
    m_lexer->SetKeywordList(kKeywords);
    setLexer(m_lexer);
  }
  Send(SCI_SETSTYLEBITS, 5);
  // The text beyond the window is styled (and its fold levels set) in idle
  // time after the window's part, so that folding all rarely has to.
  Send(SCI_SETIDLESTYLING, SC_IDLESTYLING_ALL);
  SendScintilla(SCI_SETKEYWORDS, uintptr_t(0), kKeywords);
  SendScintilla(SCI_SETPROPERTY, "fold", "1");
  SendScintilla(SCI_SETPROPERTY, "fold.comment", "1");
  SendScintilla(SCI_SETPROPERTY, "fold.compact", "1");
  Send(SCI_SETEDGECOLUMN, 81);
  Send(SCI_SETEDGEMODE, 1);
  Send(SCI_SETINDENTATIONGUIDES, 1);
  Send(SCI_SETTABWIDTH, 4);
  Send(SCI_SETUSETABS, 1);
  // The style table (COLORREF colours); the lexer answers the same values.
  auto font = [&](int style) { SendScintilla(SCI_STYLESETFONT, uintptr_t(style), "Courier New"); };
  font(STYLE_DEFAULT);
  const struct {
    int style;
    bool courier;
    long fore, back;  // -1: unchanged
    int bold;         // -1: unchanged
  } styles[] = {
      {0, false, 0x808080, -1, -1},  {1, true, 0x00AA00, -1, -1},  {2, true, 0x00AA00, -1, -1},
      {3, false, 0x7F7F7F, -1, -1},  {4, false, 0xFF0000, -1, -1}, {5, true, 0xFF0000, -1, 1},
      {6, false, 0x0000FF, -1, -1},  {7, false, 0x7F007F, -1, -1}, {10, true, 0x000000, -1, 1},
      {12, false, 0x000000, 0xC0FFFF, -1}, {16, true, 0x0000FF, 0xFFFF00, 1}, {19, true, 0x0000FF, -1, 0},
      {20, true, 0xFF0000, -1, 0},
  };
  for (const auto& s : styles) {
    if (s.courier) font(s.style);
    Send(SCI_STYLESETFORE, unsigned(s.style), s.fore);
    if (s.back >= 0) Send(SCI_STYLESETBACK, unsigned(s.style), s.back);
    if (s.bold >= 0) Send(SCI_STYLESETBOLD, unsigned(s.style), s.bold);
  }
  Send(SCI_STYLESETEOLFILLED, 12, 1);
  Send(SCI_STYLESETUNDERLINE, 16, 1);
}

// ---- text conversion ---------------------------------------------------------

void CSciEditor::Cp1252ToUtf8(const char* in, size_t n, std::string* out) {
  out->clear();
  out->reserve(n + n / 8);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out->push_back(char(b));
      continue;
    }
    char u[4];
    out->append(u, x_utf8_encode(x_cp1252_to_unicode(b), u));
  }
}

bool CSciEditor::Utf8ToCp1252(const char* in, size_t n, std::string* out, size_t* bad) {
  out->clear();
  out->reserve(n);
  for (size_t i = 0; i < n;) {
    const unsigned char b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out->push_back(char(b));
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t len = x_utf8_decode(in + i, n - i, &cp);
    const int byte = len ? x_unicode_to_cp1252(cp) : -1;
    if (byte < 0) {
      if (bad) *bad = i;
      return false;
    }
    out->push_back(char(byte));
    i += len;
  }
  return true;
}

// ---- files -------------------------------------------------------------------

bool CSciEditor::ReadInto(const std::string& path, std::string* error) {
  // A FIFO whose writer is there is read as it comes, through the read of
  // pipes that a request to stop ends; one no program writes to, a folder
  // or a device is refused at once instead of waited on.
  const char* why = nullptr;
  std::unique_ptr<FILE, int (*)(FILE*)> f(x_file_fopen_input(path.c_str(), &why), std::fclose);
  if (!f) {
    if (error) *error = why ? why : x_reason(errno);
    return false;
  }
  std::string bytes;
  if (std::fseek(f.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(f.get());
    if (size > 0) bytes.reserve(size_t(size));
    std::rewind(f.get());
  }
  std::vector<char> buffer(kPiece);
  m_loadPieces = 0;
  bool failed = false;
  for (;;) {
    const size_t got = std::fread(buffer.data(), 1, kPiece, f.get());
    if (got == 0) {
      failed = std::ferror(f.get()) != 0;
      break;
    }
    ++m_loadPieces;
    bytes.append(buffer.data(), got);
    if (got < kPiece) {
      failed = std::ferror(f.get()) != 0;
      if (std::feof(f.get()) || failed) break;
    }
  }
  if (failed) {
    // A read error part-way leaves the text as it was.
    if (error) *error = x_reason(errno ? errno : EIO);
    return false;
  }
  // The file's first line end is kept for new lines.
  int eol = SC_EOL_LF;
  const size_t end = bytes.find_first_of("\r\n");
  if (end != std::string::npos && bytes[end] == '\r')
    eol = end + 1 < bytes.size() && bytes[end + 1] == '\n' ? SC_EOL_CRLF : SC_EOL_CR;
  // The encoding by the system's rule for texts of unknown code page, as the
  // interpreter reads the file (xtext::read_outside): a byte-order mark is
  // skipped and decides nothing; well-formed UTF-8 as it is, anything else as
  // Windows-1252. Plain ASCII counts as UTF-8, so that a character typed
  // into it keeps the file readable as the system's text.
  const xtext::Outside outside = xtext::read_outside(bytes);
  const size_t skip = outside.mark;
  const bool utf8 = outside.utf8 || x_utf8_valid(bytes.data() + skip, bytes.size() - skip);
  const bool mark = utf8 && skip > 0;  // written again on saving
  std::string converted;
  if (!utf8) Cp1252ToUtf8(bytes.data() + skip, bytes.size() - skip, &converted);
  const char* text = utf8 ? bytes.data() + skip : converted.data();
  const size_t length = utf8 ? bytes.size() - skip : converted.size();
  m_fileUtf8 = utf8;
  m_fileMark = mark;
  const bool wasReadOnly = IsReadOnly();
  Send(SCI_SETREADONLY, 0);
  Send(SCI_SETUNDOCOLLECTION, 0);
  Send(SCI_CLEARALL);
  // The whole text goes into the control in one step (every insertion
  // costs Scintilla time in proportion to the text already there), appended
  // without moving the caret (adding at the caret would keep it in view,
  // and so lex the whole text at once).
  SendScintilla(SCI_APPENDTEXT, length, text);
  Send(SCI_SETEOLMODE, eol);
  Send(SCI_SETUNDOCOLLECTION, 1);
  Send(SCI_SETSAVEPOINT);
  Send(SCI_EMPTYUNDOBUFFER);
  Send(SCI_SETREADONLY, wasReadOnly ? 1 : 0);
  return true;
}

bool CSciEditor::LoadText(const std::string& path, std::string* error) {
  if (!ReadInto(path, error)) return false;
  Send(SCI_GOTOPOS, 0);
  return true;
}

bool CSciEditor::ReloadText(const std::string& path, std::string* error) {
  // The file must be readable before the text goes.
  if (FILE* probe = std::fopen(path.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    if (error) *error = x_reason(errno);
    return false;
  }
  const long caret = Send(SCI_GETCURRENTPOS);
  const long first = Send(SCI_GETFIRSTVISIBLELINE);
  if (!ReadInto(path, error)) return false;
  Send(SCI_GOTOPOS, std::min(caret, Send(SCI_GETLENGTH)));
  Send(SCI_SETFIRSTVISIBLELINE, first);
  return true;
}

bool CSciEditor::SaveText(const std::string& path, std::string* error, int* badLine) {
  if (badLine) *badLine = 0;
  x_error* err = nullptr;
  x_atomic_file* out = x_atomic_open(path.c_str(), &err);
  if (!out) {
    const int code = err ? x_error_get_code(err) : EIO;
    if (error) *error = err && x_error_get_message(err) ? x_error_get_message(err) : x_reason(code);
    x_error_free(err);
    errno = code;  // the caller picks its message by it
    return false;
  }
  const long length = Send(SCI_GETLENGTH);
  std::vector<char> buffer(kPiece + 1);
  std::string bytes;
  // A UTF-8 file is written as the control holds it, with its byte-order
  // mark again; a Windows-1252 file goes back to its code page.
  if (m_fileUtf8 && m_fileMark) x_atomic_write(out, "\xEF\xBB\xBF", 3);
  for (long pos = 0; pos < length;) {
    long end = std::min(length, pos + long(kPiece));
    // A piece never splits a character.
    while (end < length && end > pos && (static_cast<unsigned char>(Send(SCI_GETCHARAT, end)) & 0xC0) == 0x80) --end;
    const long got = SendScintilla(SCI_GETTEXTRANGE, pos, end, buffer.data());
    if (m_fileUtf8) {
      x_atomic_write(out, buffer.data(), size_t(got));
      pos = end;
      continue;
    }
    size_t bad = 0;
    if (!Utf8ToCp1252(buffer.data(), size_t(got), &bytes, &bad)) {
      x_atomic_abort(out);
      if (badLine) *badLine = int(Send(SCI_LINEFROMPOSITION, pos + long(bad))) + 1;
      if (error) *error = "line " + std::to_string(int(Send(SCI_LINEFROMPOSITION, pos + long(bad))) + 1);
      return false;
    }
    x_atomic_write(out, bytes.data(), bytes.size());
    pos = end;
  }
  if (!x_atomic_commit(out, &err)) {
    const int code = err ? x_error_get_code(err) : EIO;
    if (error) *error = err && x_error_get_message(err) ? x_error_get_message(err) : x_reason(code);
    x_error_free(err);
    errno = code;  // the caller picks its message by it
    return false;
  }
  Send(SCI_SETSAVEPOINT);
  return true;
}

// ---- positions, lines, markers -----------------------------------------------

long CSciEditor::CharPos(long bytePos) const {
  bytePos = std::clamp(bytePos, 0L, Send(SCI_GETLENGTH));
  return Send(SCI_COUNTCHARACTERS, 0, bytePos);
}

long CSciEditor::BytePos(long charPos) const {
  if (charPos <= 0) return 0;
  const long length = Send(SCI_GETLENGTH);
  const long p = Send(SCI_POSITIONRELATIVE, 0, charPos);
  // Past the end Scintilla answers 0.
  return p == 0 ? length : p;
}

int CSciEditor::LineFromPoint(const QPoint& point) const {
  const long pos = Send(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(point.x()), point.y());
  return int(Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos))) + 1;
}

int CSciEditor::GetCaretLine() const {
  return int(Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(Send(SCI_GETCURRENTPOS)))) + 1;
}

bool CSciEditor::HasMarker(int line, int marker) const {
  return line >= 1 && (Send(SCI_MARKERGET, static_cast<unsigned long>(line - 1)) & (1L << marker)) != 0;
}

void CSciEditor::SetMarker(int line, int marker, bool on) {
  if (line < 1 || line > Send(SCI_GETLINECOUNT)) return;
  if (on == HasMarker(line, marker)) return;
  if (on) Send(SCI_MARKERADD, static_cast<unsigned long>(line - 1), marker);
  else Send(SCI_MARKERDELETE, static_cast<unsigned long>(line - 1), marker);
}

void CSciEditor::DeleteAllMarkers(int marker) { Send(SCI_MARKERDELETEALL, static_cast<unsigned long>(marker)); }

int CSciEditor::FirstMarkedLine(int marker) const {
  const long line = Send(SCI_MARKERNEXT, 0, 1L << marker);
  return line < 0 ? 0 : int(line) + 1;
}

void CSciEditor::GetSelection(long* start, long* end) const {
  *start = Send(SCI_GETSELECTIONSTART);
  *end = Send(SCI_GETSELECTIONEND);
}

// ---- folding -------------------------------------------------------------------

void CSciEditor::ExpandFold(int* line, bool show, bool force, int visibleLevels, int level) {
  const int lastChild =
      int(Send(SCI_GETLASTCHILD, static_cast<unsigned long>(*line), level == -1 ? -1L : long(level & VN_FOLD_NUMBER)));
  ++*line;
  while (*line <= lastChild) {
    if (force) {
      if (visibleLevels > 0) Send(SCI_SHOWLINES, static_cast<unsigned long>(*line), *line);
      else Send(SCI_HIDELINES, static_cast<unsigned long>(*line), *line);
    } else if (show) {
      Send(SCI_SHOWLINES, static_cast<unsigned long>(*line), *line);
    }
    int levelLine = level;
    if (levelLine == -1) levelLine = int(Send(SCI_GETFOLDLEVEL, static_cast<unsigned long>(*line)));
    if (levelLine & VN_FOLD_HEADER) {
      if (force) {
        Send(SCI_SETFOLDEXPANDED, static_cast<unsigned long>(*line), visibleLevels > 1 ? 1 : 0);
        ExpandFold(line, show, force, visibleLevels - 1, -1);
      } else {
        const bool expanded = Send(SCI_GETFOLDEXPANDED, static_cast<unsigned long>(*line)) != 0;
        ExpandFold(line, show && expanded, force, visibleLevels, -1);
      }
    } else {
      ++*line;
    }
  }
}

CSciEditor::Quiet::Quiet(CSciEditor* editor) : m_editor(editor) {
  // Styling a whole text changes every line's state and fold level; each
  // change would be reported to the container (a signal) and would mark
  // the margin for repainting. Nothing listens for those while folds are
  // set, and the text is painted once at the end.
  m_mask = editor->Send(SCI_GETMODEVENTMASK);
  editor->Send(SCI_SETMODEVENTMASK, 0);
  m_updates = editor->viewport()->updatesEnabled();
  editor->viewport()->setUpdatesEnabled(false);
  // With the fold highlight on, a changed fold level marks the whole margin
  // instead of working out where its line lies on the screen: much cheaper
  // for a whole text, and nothing is painted meanwhile anyway.
  editor->Send(SCI_MARKERENABLEHIGHLIGHT, 1);
}

CSciEditor::Quiet::~Quiet() {
  m_editor->Send(SCI_MARKERENABLEHIGHLIGHT, 0);
  m_editor->viewport()->setUpdatesEnabled(m_updates);
  m_editor->Send(SCI_SETMODEVENTMASK, m_mask);
  m_editor->viewport()->update();
}

void CSciEditor::SetAllFolds(bool expand) {
  Quiet quiet(this);
  Send(SCI_COLOURISE, 0, -1);
  // Scintilla's own pass does what a loop over the top-level headers would
  // (contract: each hides the lines to its last child; expand: every line
  // shown, every header expanded) with one redraw instead of one per header.
  Send(SCI_FOLDALL, expand ? SC_FOLDACTION_EXPAND : SC_FOLDACTION_CONTRACT);
}

void CSciEditor::ToggleAllFolds() {
  {
    Quiet quiet(this);
    Send(SCI_COLOURISE, 0, -1);
  }
  const int lines = int(Send(SCI_GETLINECOUNT));
  bool expand = true;
  for (int line = 0; line < lines; ++line)
    if (Send(SCI_GETFOLDLEVEL, static_cast<unsigned long>(line)) & VN_FOLD_HEADER) {
      expand = Send(SCI_GETFOLDEXPANDED, static_cast<unsigned long>(line)) == 0;
      break;
    }
  SetAllFolds(expand);
}

// ---- printing ------------------------------------------------------------------

int CSciEditor::Paginate(QPainter* painter, const QRect& page, bool selectionOnly) {
  const long length = Send(SCI_GETLENGTH);
  long from = 0, to = length;
  if (selectionOnly) {
    GetSelection(&from, &to);
    if (from > to) std::swap(from, to);
    from = std::clamp(from, 0L, length);
    to = std::clamp(to, 0L, length);
  }
  // A selection that ends at a line's start does not take that line along
  // (Scintilla prints every line the range touches).
  if (to > from) {
    const long line = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(to));
    if (line > 0 && Send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)) == to)
      to = std::max(from, Send(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line - 1)));
  }
  Send(SCI_SETWRAPMODE, 1);
  m_pageStarts.clear();
  m_printEnd = to;
  for (long pos = from; pos < to;) {
    m_pageStarts.push_back(pos);
    const long next = SendScintilla(SCI_FORMATRANGE, 0UL, painter, page, pos, to);
    if (next <= pos) break;
    pos = next;
  }
  return int(m_pageStarts.size());
}

void CSciEditor::PrintPage(QPainter* painter, const QRect& page, int index) {
  if (index < 0 || size_t(index) >= m_pageStarts.size()) return;
  SendScintilla(SCI_FORMATRANGE, 1UL, painter, page, m_pageStarts[size_t(index)], m_printEnd);
}

void CSciEditor::EndPrinting() { Send(SCI_SETWRAPMODE, 0); }

// ---- keys ------------------------------------------------------------------------

int CSciEditor::KeyCode(int key, Qt::KeyboardModifiers modifiers) {
  const Qt::KeyboardModifiers mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (mods == Qt::NoModifier) {
    switch (key) {
      case Qt::Key_F2: return kSciKeyF2;
      case Qt::Key_F3: return kSciKeyF3;
      case Qt::Key_F7: return kSciKeyF7;
      case Qt::Key_F9: return kSciKeyF9;
      case Qt::Key_Escape: return kSciKeyEscape;
      default: return 0;
    }
  }
  if (mods == Qt::ControlModifier && key == Qt::Key_F9) return kSciKeyCtrlF9;
  if (mods == Qt::ShiftModifier && key >= Qt::Key_F2 && key <= Qt::Key_F6) return kSciKeyShiftF2 + (key - Qt::Key_F2);
  return 0;
}

void CSciEditor::keyPressEvent(QKeyEvent* event) {
  if (const int code = KeyCode(event->key(), event->modifiers()); code && onKeyCode) {
    // Escape first closes what the control shows (call tips, lists).
    if (code != kSciKeyEscape || !isCallTipActive()) {
      onKeyCode(code);
      event->accept();
      return;
    }
  }
  QsciScintilla::keyPressEvent(event);
}

void CSciEditor::contextMenuEvent(QContextMenuEvent* event) {
  if (onContextMenu) onContextMenu(event->globalPos());
  event->accept();
}
