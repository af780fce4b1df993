// The command window: draws the console buffer, edits the input behind the
// prompt, hands lines to the interpreter and keeps the history.
#include "cmd_window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMdiArea>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstring>
#include <string>

#include "console_buffer.h"
#include "dialogs/small_dialogs.h"
#include "dialogs/mdi_place.h"
#include "model/shell_services.h"
#include "dialogs/app_help.h"
#include "dialogs/frame_host.h"
#include "dialogs/shell_base.h"
#include "user_home.h"
#include "xlib/x_atomic.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"
#include "xlib/x_reason.h"
#include "xlib/x_regular.h"

namespace {

// Shows the process-wide console buffer and lets the user edit the input behind its prompt.
// CCmdView turns keys, input methods and mouse events into calls on CCmd. Its OnChar and OnKeyDown
// change the buffer, and Enter gives the finished line to the interpreter and the history. Output
// comes back through SendMessage and is appended to the same buffer. Refresh scrolls the cursor
// into view and asks for a repaint. Buffer and history outlive the window, and editing works only
// while g_atPrompt is set.
constexpr int kMaxFirstColumn = 135;
constexpr int kRepaintMs = 20;

CConsoleBuffer& Buf() { return CConsoleBuffer::Global(); }

// The result is copied before the converter's buffer is freed; a failed conversion yields empty
// text.
std::string to_cp1252(const std::string& utf8) {
  char* cp = x_utf8_to_locale(utf8.c_str());
  std::string out = cp ? cp : "";
  x_free(cp);
  return out;
}

// The buffer's input is held with one byte per character, while the interpreter, the history and
// the clipboard get UTF-8, so text leaving the input line passes through here.
std::string to_utf8(const std::string& cp1252) {
  char* u = x_locale_to_utf8(cp1252.c_str());
  std::string out = u ? u : "";
  x_free(u);
  return out;
}

// A typed character a script's text cannot hold is not typed: as '?' it
// would silently be another character (a folder "dir_\u03A9" typed as
// "dir_?" names another folder). Said once per typed text, with a beep.
void say_not_typed(char32_t u) {
  // Four bytes hold the longest UTF-8 sequence. No terminator is written, so the string is built
  // from the returned length.
  char buf[4];
  const std::string ch(buf, x_utf8_encode(uint32_t(u), buf));
  x_log_entry(X_REPORT_WARNING, "Command Window", x_said("'%s' cannot be held in a script's text; it is not typed"),
              ch.c_str());
  ConsoleBeep(CONSOLE_BEEP_HAND);
}

// The typed characters of a key press or an input method, as OnChar takes
// them: those a script's text cannot hold are left out and said once.
std::string typed_bytes(const QString& text) {
  std::string out;
  bool said = false;
  // Going by code points makes a character outside the 16-bit range one unit, not two halves that
  // would be judged separately.
  for (char32_t u : text.toUcs4()) {
    const int c = x_unicode_to_cp1252(uint32_t(u));
    if (c >= 0) {
      out.push_back(char(c));
    } else if (!said) {
      say_not_typed(u);
      said = true;
    }
  }
  return out;
}

bool valid_utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    uint32_t cp;
    size_t n = x_utf8_decode(s.data() + i, s.size() - i, &cp);
    // A decoded length of 0 marks a broken sequence and also has to end the loop, since i would no
    // longer advance.
    if (!n) return false;
    i += n;
  }
  return true;
}

size_t utf8_chars(const std::string& s) {
  // Bytes of the form 10xxxxxx continue a character and are not counted, so the two bytes C3 A9
  // count as one.
  return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Only ASCII letters, digits and the underscore count, so an accented letter ends the word that
// OnHelp looks up.
bool is_word_char(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// The characters of the code page, for drawing.
const QChar* glyph_table() {
  static QChar table[256];
  static bool made = false;
  // The table is filled at the first paint and reused. Paint indexes it with the unsigned byte,
  // since a negative char would reach before its start.
  if (!made) {
    for (int i = 0; i < 256; ++i) table[i] = QChar(char16_t(x_cp1252_to_unicode(static_cast<unsigned char>(i))));
    made = true;
  }
  return table;
}

}  // namespace

// ---- history --------------------------------------------------------------

CCmdHistory& CCmdHistory::Global() {
  static CCmdHistory history;
  return history;
}

std::string CCmdHistory::FilePath() {
  std::string home = GetUserHomeDirectory();
  // The name is appended without a separator, so the directory text has to end in one. Without a
  // home directory the path is empty, which Load and Save both refuse.
  return home.empty() ? std::string() : home + "korvane.his";
}

void CCmdHistory::Load(const std::string& path) {
  entries.clear();
  position = 0;
  // The history is the program's own regular file: anything else put in its
  // place (a FIFO would wait for a writer) is no history.
  if (path.empty() || !x_not_regular_input(path.c_str()).empty()) return;
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return;
  QByteArray all = f.readAll();
  size_t start = 0;
  const size_t n = size_t(all.size());
  while (start < n) {
    size_t end = start;
    while (end < n && all[qsizetype(end)] != '\n') ++end;
    std::string line(all.constData() + start, end - start);
    start = end + 1;
    // Files with CR LF line ends read the same as those with LF alone.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // A line that is not valid UTF-8 is taken as code page text and converted, so that the list
    // holds UTF-8 throughout.
    if (!valid_utf8(line)) line = to_utf8(line);
    if (int(entries.size()) > limit) entries.erase(entries.begin());
    entries.push_back(std::move(line));
  }
}

bool CCmdHistory::Save(const std::string& path) const {
  if (path.empty()) return false;
  x_atomic_file* f = x_atomic_open(path.c_str(), nullptr);
  if (!f) return false;
  // Entries are written one to a line, the form Load splits on. The result is that of the commit.
  for (const std::string& e : entries) {
    x_atomic_write(f, e.data(), e.size());
    x_atomic_write(f, "\n", 1);
  }
  return x_atomic_commit(f, nullptr) != 0;
}

void CCmdHistory::Add(const std::string& line) {
  // Lines of a single character are not worth recalling and are left out, and a limit of 0 turns
  // the history off.
  if (utf8_chars(line) < 2 || limit <= 0) return;
  // A repeated line moves to the end: "aa", "bb", "cc" and another "aa" become "bb", "cc", "aa".
  // Its old copy goes before the limit is tested, so repeating a line does not push out the oldest
  // one.
  auto same = std::find(entries.begin(), entries.end(), line);
  if (same != entries.end()) entries.erase(same);
  if (int(entries.size()) > limit) entries.erase(entries.begin());
  entries.push_back(line);
  // The position points at the newest entry, so the next Up shows the line just entered.
  position = int(entries.size()) - 1;
}

// ---- the text area --------------------------------------------------------

class CCmdView : public QAbstractScrollArea {
 public:
  // Both bars are permanently visible, so the viewport, from which Rows and Columns are worked
  // out, keeps its size as text arrives.
  explicit CCmdView(CCmd* cmd) : m_cmd(cmd) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    viewport()->setPalette(pal);
    viewport()->setBackgroundRole(QPalette::Base);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
      CConsoleBuffer& b = Buf();
      if (!b.IsAllocated()) return;
      // topLine points to the start of the line numbered topLineIndex, so the two are changed
      // together.
      b.topLineIndex = std::clamp(v, 0, b.lastLineIndex);
      b.topLine = b.LineAt(b.topLineIndex);
      viewport()->update();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
      // Scrolling by hand may take the cursor out of view; the next Refresh brings it back.
      Buf().firstColumn = std::clamp(v, 0, kMaxFirstColumn);
      viewport()->update();
    });
  }

 public:
  // The window is going: its members are no longer there to call.
  void Detach() { m_cmd = nullptr; }

 protected:
  // Both event and keyPressEvent ask here, so the keys claimed from the frame are those handled
  // later. Other modifiers, such as the keypad's, are masked out and do not spoil a match.
  static bool IsAccelerator(const QKeyEvent* e) {
    Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    int k = e->key();
    if (k == Qt::Key_F1 && m == Qt::NoModifier) return true;
    if (k == Qt::Key_C && (m == Qt::ControlModifier || m == (Qt::ControlModifier | Qt::AltModifier))) return true;
    if (k == Qt::Key_V && m == Qt::ControlModifier) return true;
    return k == Qt::Key_Insert && m == Qt::ShiftModifier;
  }
  // This list has to match the cases of CCmd::OnKeyDown: a key missing here would never get there.
  static bool IsEditKey(int k) {
    switch (k) {
      case Qt::Key_End: case Qt::Key_Home: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up:
      case Qt::Key_Down: case Qt::Key_Insert: case Qt::Key_Delete: case Qt::Key_F7: case Qt::Key_F8:
        return true;
      default:
        return false;
    }
  }

  bool event(QEvent* e) override {
    // The window's own keys win over the frame's shortcuts.
    if (e->type() == QEvent::ShortcutOverride) {
      auto* k = static_cast<QKeyEvent*>(e);
      bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
      // Accepting the override makes Qt deliver the key as a normal key press instead of firing a
      // shortcut. Other Ctrl and Alt combinations are not claimed, so the frame's shortcuts keep
      // working.
      if (IsAccelerator(k) || (plain && (IsEditKey(k->key()) || !k->text().isEmpty()))) {
        e->accept();
        return true;
      }
    }
    return QAbstractScrollArea::event(e);
  }

  bool focusNextPrevChild(bool) override { return false; }  // TAB is typed

  void keyPressEvent(QKeyEvent* e) override {
    if (!m_cmd) return;
    Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    int k = e->key();
    // Accelerators come before the edit keys; otherwise Shift+Insert would switch the insert mode
    // instead of pasting.
    if (IsAccelerator(e)) {
      if (k == Qt::Key_F1) m_cmd->OnHelp();
      else if (k == Qt::Key_C && (m & Qt::AltModifier)) m_cmd->OnCopyAll();
      else if (k == Qt::Key_C) m_cmd->OnCopy();
      else m_cmd->OnPaste();
      return;
    }
    if (IsEditKey(k)) {
      m_cmd->OnKeyDown(k);
      return;
    }
    // Enter, Escape, Backspace and Tab are passed as the control codes 13, 27, 8 and 9, whatever
    // text the key event carries.
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
      m_cmd->OnChar(13);
      return;
    }
    if (k == Qt::Key_Escape) {
      m_cmd->OnChar(27);
      return;
    }
    if (k == Qt::Key_Backspace) {
      m_cmd->OnChar(8);
      return;
    }
    if (k == Qt::Key_Tab) {
      m_cmd->OnChar(9);
      return;
    }
    // Without this test a combination such as Ctrl+A would type the control character in its event
    // text.
    if (m & (Qt::ControlModifier | Qt::AltModifier)) return;
    for (char c : typed_bytes(e->text())) m_cmd->OnChar(static_cast<unsigned char>(c));
  }

  void inputMethodEvent(QInputMethodEvent* e) override {
    e->accept();
    if (!m_cmd) return;
    // Only committed text is typed; what is still being composed does not reach the buffer.
    for (char c : typed_bytes(e->commitString())) m_cmd->OnChar(static_cast<unsigned char>(c));
  }

  void mousePressEvent(QMouseEvent* e) override {
    setFocus(Qt::MouseFocusReason);  // the mouse does not move the cursor
    e->accept();
  }

  void contextMenuEvent(QContextMenuEvent* e) override {
    setFocus(Qt::MouseFocusReason);
    if (m_cmd) m_cmd->OnContextMenu(e->globalPos().x(), e->globalPos().y());
    e->accept();
  }

  void paintEvent(QPaintEvent* e) override {
    if (!m_cmd) return;
    QPainter p(viewport());
    m_cmd->Paint(p, e->rect());
  }

  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    // A new size changes how many lines and columns fit, and with them the page steps.
    if (m_cmd) m_cmd->UpdateScrollBars();
  }

  void focusInEvent(QFocusEvent* e) override {
    QAbstractScrollArea::focusInEvent(e);
    if (!m_cmd) return;
    // The caret starts its blinking in the visible phase, so gaining the focus shows at once.
    m_cmd->m_caretOn = true;
    m_cmd->m_blinkTimer.start();
    viewport()->update();
  }

  void focusOutEvent(QFocusEvent* e) override {
    QAbstractScrollArea::focusOutEvent(e);
    if (!m_cmd) return;
    m_cmd->m_blinkTimer.stop();
    // The buffer's flag is cleared here as well, because the repaint that removes the caret comes
    // later.
    Buf().caretShown = 0;
    viewport()->update();
  }

 private:
  CCmd* m_cmd;
};

// ---- the window -----------------------------------------------------------

CCmd* CCmd::Create(QWidget* frame, CMessageTarget* output, const char* title) {
  QMdiArea* area = GetFrameHost().MdiArea();
  if (!frame || !area) return nullptr;
  // A buffer that already exists is kept, so a reopened window shows the earlier text.
  if (!Buf().IsAllocated() && !Buf().Allocate()) return nullptr;
  CCmd* cmd = new CCmd(frame, output);
  cmd->setWindowTitle(QString::fromUtf8(title));
  cmd->setWindowIcon(frame->windowIcon());
  PlaceNewChildWindow(area, cmd, QSize(640, 360));
  cmd->show();
  SetOutputWindow(cmd, ID_INTERPRETER_OUTPUT);
  // The history is read once, at the first creation; it lives until the
  // program ends and is written whenever the window goes.
  CCmdHistory& h = CCmdHistory::Global();
  if (!h.loaded) {
    // The limit has to be set before Load, which trims the entries by it.
    h.limit = 100;
    h.Load(CCmdHistory::FilePath());
    h.loaded = true;
  }
  // Where the window starts: the end of the text in view.
  Buf().firstColumn = CConsoleBuffer::kRepaintRequest;
  // Refresh replaces the request just stored in firstColumn by column 0 and then scrolls to the
  // last line.
  cmd->Refresh();
  return cmd;
}

CCmd::CCmd(QWidget* frame, CMessageTarget* output) : m_frame(frame), m_output(output) {
  // The window deletes itself on closing, so a caller of Create must not delete it or use the
  // pointer after that.
  setAttribute(Qt::WA_DeleteOnClose);
  m_view = new CCmdView(this);
  QFont mono("DejaVu Sans Mono");
  mono.setStyleHint(QFont::Monospace);
  mono.setFixedPitch(true);
  mono.setPixelSize(13);
  m_view->setFont(mono);
  m_view->viewport()->setFont(mono);
  QFontMetrics fm(mono);
  // One character width serves as the cell for the whole text, which works because the font is
  // fixed-pitch. The minimum of 1 here and for the line height protects the divisions in Columns,
  // Rows and Paint.
  m_charWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
  m_lineHeight = std::max(1, fm.lineSpacing());
  m_ascent = fm.ascent();
  setWidget(m_view);
  setFocusProxy(m_view);
  m_repaintTimer.setSingleShot(true);
  connect(&m_repaintTimer, &QTimer::timeout, this, [this] { RepaintNow(); });
  int flash = QApplication::cursorFlashTime();
  // The flash time covers a full on and off cycle, so 1000 ms gives a change every 500 ms.
  m_blinkTimer.setInterval(flash > 0 ? flash / 2 : 500);
  connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
    m_caretOn = !m_caretOn;
    m_view->viewport()->update();
  });
  connect(this, &QMdiSubWindow::aboutToActivate, this, [this] {
    if (m_frame) {
      GetFrameHost().SetStatusTexts("", Buf().insertMode ? "INS" : "OVR", nullptr);
      // The console has no character formats: the format bar's face list,
      // which text views refill when they become active, is left empty.
      GetFrameHost().ClearFormatBarFaces();
    }
    m_caretOn = true;
  });
  // Both clocks must be running before ScheduleRepaint and SendMessage read the elapsed time.
  m_sinceRepaint.start();
  m_sincePump.start();
}

CCmd::~CCmd() {
  // The view is a child and is destroyed after this body has run. Late events must find no window
  // to call.
  m_view->Detach();
  // The output goes back to the frame, which keeps it in the buffer.
  if (GetOutputWindow() == this) SetOutputWindow(m_output, ID_INTERPRETER_OUTPUT);
  CCmdHistory& h = CCmdHistory::Global();
  // An unread history is not saved, since its empty list would overwrite the file.
  if (h.loaded) h.Save(CCmdHistory::FilePath());
  if (m_frame) GetFrameHost().CommandWindowClosed(this);
}

QWidget* CCmd::InputLine() const { return m_view; }
QAbstractScrollArea* CCmd::View() const { return m_view; }

// Counts whole cells: a viewport of 640 pixels with characters 8 wide has 80 columns. At least 1
// is reported even for a tiny window.
int CCmd::Columns() const { return std::max(1, m_view->viewport()->width() / m_charWidth); }
int CCmd::Rows() const { return std::max(1, m_view->viewport()->height() / m_lineHeight); }

void CCmd::UpdateScrollBars() {
  CConsoleBuffer& b = Buf();
  if (!b.IsAllocated()) return;
  QScrollBar* v = m_view->verticalScrollBar();
  QScrollBar* hz = m_view->horizontalScrollBar();
  // The bars are only following the buffer here. Unblocked, setRange and setValue would call the
  // handlers, which write the position back while the bars are half updated.
  QSignalBlocker bv(v), bh(hz);
  v->setRange(0, b.lastLineIndex);
  v->setSingleStep(1);
  // Paging keeps one line of the previous page in view.
  v->setPageStep(std::max(1, Rows() - 1));
  v->setValue(b.topLineIndex);
  hz->setRange(0, kMaxFirstColumn);
  hz->setSingleStep(1);
  hz->setPageStep(std::max(1, Columns() / 2));
  hz->setValue(std::max(0, b.firstColumn));
}

void CCmd::ScheduleRepaint() {
  // At most one repaint per 20 ms: a flood of output draws its last state.
  // The scroll bars follow with the repaint, not with every write.
  if (m_repaintTimer.isActive()) return;
  qint64 since = m_sinceRepaint.elapsed();
  // If the last repaint was 5 ms ago, the timer runs for the remaining 15 ms. Requests made
  // meanwhile return early and are covered by that repaint, since it draws the buffer as it is
  // then.
  if (since >= kRepaintMs) {
    RepaintNow();
    return;
  }
  m_repaintTimer.start(int(kRepaintMs - since));
}

void CCmd::RepaintNow() {
  // This is called directly as well as by the timer, so a repaint still pending is dropped here.
  m_repaintTimer.stop();
  m_sinceRepaint.restart();
  UpdateScrollBars();
  m_view->viewport()->update();
}

void CCmd::Refresh() {
  CConsoleBuffer& b = Buf();
  if (!b.IsAllocated()) return;
  // The request value is no real column and is replaced before any comparison uses it.
  if (b.firstColumn == CConsoleBuffer::kRepaintRequest) b.firstColumn = 0;
  const int rows = Rows(), cols = Columns();
  // The last line, and the cursor with it, stay in view.
  const int cursorLine = b.CursorLine();
  if (b.lastLineIndex >= b.topLineIndex + rows) b.topLineIndex = std::max(0, b.lastLineIndex - rows + 1);
  // Comes after the step above, so if both cannot be in view, the cursor's line wins over the last
  // line.
  if (cursorLine < b.topLineIndex) b.topLineIndex = cursorLine;
  b.topLineIndex = std::clamp(b.topLineIndex, 0, b.lastLineIndex);
  b.topLine = b.LineAt(b.topLineIndex);
  // A cursor outside the visible columns is brought near the middle. With 80 columns and the
  // cursor in column 90, the first column becomes 90 - 40 = 50.
  if (b.column < b.firstColumn || b.column >= b.firstColumn + cols)
    b.firstColumn = std::clamp(b.column - (cols + 1) / 2, 0, kMaxFirstColumn);
  // The caret is set visible after a change, so it does not vanish while the user is typing.
  m_caretOn = true;
  ScheduleRepaint();
}

void CCmd::Paint(QPainter& p, const QRect& area) {
  ++m_repaints;
  CConsoleBuffer& b = Buf();
  if (!b.IsAllocated()) return;
  const QChar* glyphs = glyph_table();
  p.setPen(m_view->viewport()->palette().color(QPalette::Text));
  p.setFont(m_view->viewport()->font());
  const int first = std::max(0, b.firstColumn);
  const int firstRow = std::max(0, area.top() / m_lineHeight);
  const int lastRow = area.bottom() / m_lineHeight;
  // The extra columns cover the one cut off at the right edge, so no gap is left there.
  const int maxCols = area.right() / m_charWidth + 2;
  const char* end = b.text + b.length;
  const char* line = b.LineAt(b.topLineIndex + firstRow);
  // Rows below the last line have nothing to draw; the null pointer skips the loop.
  if (b.topLineIndex + firstRow > b.lastLineIndex) line = nullptr;
  QString row;
  for (int r = firstRow; r <= lastRow && line; ++r, line = b.NextLine(line)) {
    row.clear();
    const char* c = line;
    // A line ends at its zero byte or at the end of the text. Columns left of the first visible
    // one are counted but not drawn.
    for (int col = 0; c < end && *c && col < first + maxCols; ++c, ++col)
      if (col >= first) row.append(glyphs[static_cast<unsigned char>(*c)]);
    // The drawing point is the baseline, hence the ascent added to the top of the row.
    if (!row.isEmpty()) p.drawText(QPoint(0, r * m_lineHeight + m_ascent), row);
  }
  // The caret: 2 pixels wide, one line high, where the cursor is in view.
  b.caretShown = 0;
  // Both values are relative to the view and turn negative when the cursor is scrolled out above
  // or to the left.
  const int cursorRow = b.CursorLine() - b.topLineIndex;
  const int cursorCol = b.column - first;
  if (m_view->hasFocus() && m_caretOn && cursorRow >= 0 && cursorRow < Rows() + 1 && cursorCol >= 0 &&
      cursorCol <= Columns()) {
    p.fillRect(QRect(cursorCol * m_charWidth, cursorRow * m_lineHeight, 2, m_lineHeight),
               m_view->viewport()->palette().color(QPalette::Text));
    b.caretShown = 1;
  }
}

void CCmd::WriteAndRefresh(const char* text, int count) {
  Buf().Write(text, count);
  Refresh();
}

intptr_t CCmd::SendMessage(unsigned message, uintptr_t wParam, intptr_t) {
  // 0 tells the sender that the message is not for this window; 1 that it was taken.
  if (message != WM_COMMAND || wParam != ID_INTERPRETER_OUTPUT) return 0;
  CConsoleBuffer& b = Buf();
  char buf[kConsoleOutputPiece + 1];
  // The output is fetched before the buffer is tested, so it is taken from the console even if
  // there is nowhere to show it.
  int n = ConsoleFetchOutput(buf, sizeof buf);
  if (n <= 0 || !b.IsAllocated()) return 1;
  int lines = b.lastLineIndex;
  b.cursor = b.length;  // output goes at the end of the text
  b.UpdateColumn();
  b.WriteUtf8(buf, n);
  b.MarksToEnd();
  Refresh();
  // New lines: let the window (and Escape) keep up with a flood of output,
  // as often as it repaints.
  if (b.lastLineIndex != lines && m_sincePump.elapsed() >= kRepaintMs) {
    // Restarted before the events run, because they can bring more output and enter this function
    // again.
    m_sincePump.restart();
    // An event handled here may destroy the window; the guarded pointer turns null then, and no
    // member may be touched.
    QPointer<CCmd> self(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!self) return 1;
  }
  return 1;
}

bool CCmd::IsActiveChild() const { return mdiArea() && mdiArea()->activeSubWindow() == this; }

void CCmd::TakeKeyboard() {
  if (QMdiArea* area = mdiArea()) {
    // A minimized window is restored first, so that the prompt is visible when it gets the
    // keyboard.
    if (isMinimized()) showNormal();
    area->setActiveSubWindow(this);
  }
  if (m_view) m_view->setFocus(Qt::OtherFocusReason);
}

// Brings the keyboard back after a command that was entered here, in case it activated another
// window. The flag is cleared at once, so one entered line takes the focus back at most once, and
// a command started from elsewhere does not.
void CCmd::PromptReady() {
  if (!m_keysHere) return;
  m_keysHere = false;
  if (!IsActiveChild() || (m_view && !m_view->hasFocus())) TakeKeyboard();
}

void CCmd::Enter(const std::string& utf8) {
  // Noted before the line is handed over, since the command may change which window is active.
  m_keysHere = IsActiveChild();
  CCmdHistory::Global().Add(utf8);
  g_leaveLoop = 1;
  ConsoleSupplyInputLine(utf8.c_str());
  // From here on OnChar and OnKeyDown no longer edit; Escape asks for an abort instead.
  g_atPrompt = 0;
  CConsoleBuffer& b = Buf();
  // Enter may be pressed in the middle of the line; the line break still has to go behind all of
  // it.
  b.cursor = b.length;
  b.Write("\r", 1);
  b.MarksToEnd();
  Refresh();
}

bool CCmd::SubmitLine(const QString& line) {
  if (!g_atPrompt) {
    ConsoleBeep(CONSOLE_BEEP_HAND);
    return false;
  }
  std::string utf8 = line.toStdString();
  // The line stands in the window behind the prompt, as if typed.
  std::string cp = to_cp1252(utf8);
  CConsoleBuffer& b = Buf();
  // The escape character discards what was already typed, as in Recall, so the submitted line does
  // not mix with it.
  b.Write("\x1b", 1);
  b.Write(cp.data(), int(cp.size()));
  // The interpreter and the history get the text as given, so what the code page cannot show
  // alters only the display.
  Enter(utf8);
  return true;
}

void CCmd::OnChar(unsigned char c) {
  if (!g_atPrompt) {
    // While a command runs, Escape is the one character with an effect.
    if (c == 27) RequestScriptAbort();
    return;
  }
  CConsoleBuffer& b = Buf();
  if (!b.IsAllocated()) return;
  if (c == 13) {
    Enter(to_utf8(b.Input()));
    return;
  }
  // The input line holds 132 characters; controls other than TAB still act.
  if (b.InputLength() >= kInputLimit && (c == 9 || c > 27)) {
    // At the limit a letter is refused, but Backspace (8) and Escape (27) still pass, since they
    // make room.
    ConsoleBeep(CONSOLE_BEEP_HAND);
    return;
  }
  char ch = char(c);
  WriteAndRefresh(&ch, 1);
}

void CCmd::Recall(const std::string& utf8) {
  std::string cp = to_cp1252(utf8);
  // SubmitLine sets no limit, so an entry may be longer than the input line holds; it is cut here.
  // Callers refresh the window themselves.
  if (int(cp.size()) > kInputLimit) cp.resize(size_t(kInputLimit));
  CConsoleBuffer& b = Buf();
  b.Write("\x1b", 1);
  b.Write(cp.data(), int(cp.size()));
}

void CCmd::ShowInsertMode() {
  if (m_frame) GetFrameHost().SetStatusTexts(nullptr, Buf().insertMode ? "INS" : "OVR", nullptr);
}

bool CCmd::OnKeyDown(int key) {
  CConsoleBuffer& b = Buf();
  // The edit keys act only at a prompt, as the cursor would otherwise move through text that is
  // still being written.
  if (!g_atPrompt || !b.IsAllocated()) return false;
  CCmdHistory& h = CCmdHistory::Global();
  const int count = int(h.entries.size());
  switch (key) {
    case Qt::Key_End:
      b.cursor = b.length;
      b.UpdateColumn();
      break;
    case Qt::Key_Home:
      // Home goes to the start of the input, not of the line, and so stays behind the prompt.
      b.cursor = std::min(b.inputStart, b.length);
      b.UpdateColumn();
      break;
    case Qt::Key_Left:
      // Stopping at the input start keeps the prompt and the earlier output from being edited.
      if (b.cursor > b.inputStart) --b.cursor;
      b.UpdateColumn();
      break;
    case Qt::Key_Right:
      if (b.cursor < b.length) ++b.cursor;
      b.UpdateColumn();
      break;
    case Qt::Key_Up:
      // Shows the entry at the position, then moves back; at the oldest
      // entry it beeps.
      if (count > 0 && h.position >= 0) {
        // With three entries and position 2, Up shows entry 2, then 1, then 0. The last one comes
        // with the beep, and the position stays at 0.
        h.position = std::min(h.position, count - 1);
        Recall(h.entries[size_t(h.position)]);
        if (h.position > 0) --h.position;
        else ConsoleBeep(CONSOLE_BEEP_QUESTION);
      } else {
        ConsoleBeep(CONSOLE_BEEP_QUESTION);
      }
      break;
    case Qt::Key_Down:
      // Down moves first and shows afterwards; at the newest entry it beeps and leaves the input
      // alone.
      if (h.position < count - 1) {
        ++h.position;
        Recall(h.entries[size_t(h.position)]);
      } else {
        ConsoleBeep(CONSOLE_BEEP_QUESTION);
      }
      break;
    case Qt::Key_Insert:
      b.insertMode = !b.insertMode;
      ShowInsertMode();
      break;
    case Qt::Key_Delete:
      if (b.cursor < b.length) {
        // Deleting to the right is done as one step right and a backspace, so both deletions take
        // the same way through the buffer.
        ++b.cursor;
        b.UpdateColumn();
        b.Write("\b", 1);
      }
      break;
    case Qt::Key_F7: {
      int pos = std::clamp(h.position, 0, std::max(0, count - 1));
      CHistoryDlg dlg(&h.entries, &pos, m_frame);
      // The dialog works on the history's own list through a pointer, so emptiness and range are
      // checked afresh and not taken from count.
      if (dlg.DoModal() == 1 && !h.entries.empty()) {
        h.position = std::clamp(pos, 0, int(h.entries.size()) - 1);
        Recall(h.entries[size_t(h.position)]);
      }
      break;
    }
    case Qt::Key_F8: {
      if (count == 0) break;
      std::string prefix;
      // The prefix is the input left of the cursor, not the whole line.
      for (int i = std::max(0, b.inputStart); i < b.cursor && i < b.length; ++i)
        if (b.text[i]) prefix.push_back(b.text[i]);
      // With five entries, position 2 goes to 1, and position 0 wraps to 4.
      if (prefix.empty()) {
        // Steps back through the entries, the cursor at the input start.
        h.position = h.position > 0 && h.position < count ? h.position - 1 : count - 1;
        Recall(h.entries[size_t(h.position)]);
        // Kept at the start so that the next F8 again finds no prefix and steps on.
        b.cursor = std::min(b.inputStart, b.length);
        b.UpdateColumn();
        break;
      }
      // The next entry after the position that begins with the prefix
      // (letter case aside), wrapping around.
      const QString want = QString::fromStdString(to_utf8(prefix));
      const int from = std::clamp(h.position, 0, count - 1);
      int found = -1;
      for (int i = 1; i <= count && found < 0; ++i) {
        // With four entries and position 2 the order is 3, 0, 1, 2. The current entry comes last,
        // so it is found again only if no other matches.
        int at = (from + i) % count;
        // Comparing as QString also ignores the case of letters outside ASCII.
        if (QString::fromStdString(h.entries[size_t(at)]).startsWith(want, Qt::CaseInsensitive)) found = at;
      }
      if (found < 0) {
        ConsoleBeep(CONSOLE_BEEP_QUESTION);
        break;
      }
      h.position = found;
      // Saved because Recall rewrites the input and takes the cursor with it.
      const int cursor = b.cursor;
      Recall(h.entries[size_t(found)]);
      b.cursor = std::min(cursor, b.length);  // behind the prefix, for the next F8
      b.UpdateColumn();
      break;
    }
    default:
      return false;
  }
  Refresh();
  return true;
}

void CCmd::OnHelp() {
  CConsoleBuffer& b = Buf();
  if (!b.IsAllocated()) return;
  const char* at = b.text + std::clamp(b.cursor, 0, b.length);
  // The character at the cursor decides. With the cursor behind the last word of the input there
  // is none, and the general help page opens.
  if (!is_word_char(*at)) {
    AppWinHelp(kHelpContext, HELP_CONTEXT);
    return;
  }
  // The word around the cursor, at most 254 characters.
  const char* s = at;
  while (s > b.text && is_word_char(s[-1]) && at - s < 254) --s;
  const char* e = at;
  while (e < b.text + b.length && is_word_char(*e) && e - s < 254) ++e;
  std::string word(s, size_t(e - s));
  // Without a help file the keyword search is left out silently.
  if (GetHelpFilePath().empty()) return;
  ShowHelpKeyword(word.c_str());
}

void CCmd::OnCopy() {
  CConsoleBuffer& b = Buf();
  if (!b.IsAllocated()) return;
  // Copies the input behind the prompt, not the prompt itself or the output.
  if (QClipboard* c = QGuiApplication::clipboard()) c->setText(QString::fromStdString(to_utf8(b.Input())));
}

void CCmd::OnCopyAll() {
  // Every line with its line end.
  std::string all = CConsoleBuffer::Text();
  all.push_back('\n');
  // This text is passed on without to_utf8, unlike the input in OnCopy.
  if (QClipboard* c = QGuiApplication::clipboard()) c->setText(QString::fromStdString(all));
}

void CCmd::OnPaste() {
  QClipboard* c = QGuiApplication::clipboard();
  if (!c) return;
  QString t = c->text();
  // Only the first line is typed, character by character, as if keyed in.
  qsizetype end = 0;
  while (end < t.size() && t[end] != QLatin1Char('\r') && t[end] != QLatin1Char('\n') && t[end] != QChar(0)) ++end;
  // Filtering comes before counting, so characters that cannot be typed do not use up room in the
  // line.
  const std::string typed = typed_bytes(t.left(end));
  int counted = 0;
  for (char ch : typed) {
    const auto c = static_cast<unsigned char>(ch);
    // The same test as in OnChar decides what takes up a place.
    if (c == 9 || c > 27) ++counted;
  }
  // A statement that does not fit the line is not typed at all: cut, it
  // would run as another statement when Enter follows.
  CConsoleBuffer& b = Buf();
  // With 100 characters typed and 40 to paste, 140 exceeds 132 and nothing is pasted. Without a
  // prompt the check is skipped, since OnChar does not type anything then.
  if (g_atPrompt && b.IsAllocated() && b.InputLength() + counted > kInputLimit) {
    ConsoleBeep(CONSOLE_BEEP_HAND);
    std::string text = Tr("The text to paste has %1 characters; a line of the command window holds at most %2 "
                          "(%3 typed already). Nothing was pasted.");
    const int values[3] = {counted, kInputLimit, b.InputLength()};
    // The three marks are filled in by number, so a translation may put them in any order.
    for (int k = 0; k < 3; ++k) {
      const std::string mark = "%" + std::to_string(k + 1);
      if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, 2, std::to_string(values[k]));
    }
    AppMessageBox(this, text, MB_OK | MB_ICONWARNING);
    return;
  }
  // Passing through OnChar gives pasted text the same treatment as typed text.
  for (char c : typed) OnChar(static_cast<unsigned char>(c));
}

void CCmd::OnContextMenu(int screenX, int screenY) { ShowScriptMenu("CmdWndOnShowMenu", 0, screenX, screenY); }

void CCmd::closeEvent(QCloseEvent* event) {
  if (GetFrameHost().ScriptRunning()) {
    // The close is refused before the question is asked, and no answer closes the window. After an
    // abort the user has to close it again.
    event->ignore();
    // No interrupts the script at its next abort poll; the window stays.
    if (AppMessageBox(this, ResString(IDS_QUILLET_BUSY), MB_YESNO | MB_ICONQUESTION) == IDNO)
      RequestScriptAbort();
    return;
  }
  // With no script running the window closes and deletes itself, and the destructor then saves the
  // history and gives the output back.
  QMdiSubWindow::closeEvent(event);
}

void CCmd::CloseWindow() { close(); }

void CCmd::ClearWindow() {
  Buf().Clear();
  // Clearing alone would leave the old horizontal position; the request makes Refresh start again
  // from column 0.
  Buf().firstColumn = CConsoleBuffer::kRepaintRequest;
  Refresh();
}
