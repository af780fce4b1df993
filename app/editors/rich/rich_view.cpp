// The text editor's view (see the header).
#include "rich_view.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <memory>

#include "header_footer.h"
#include "dialogs/frame_host.h"
#include "dialogs/print_guard.h"
#include "dialogs/shell_base.h"
#include "model/shell_services.h"
#include "page_setup_dlg.h"
#include "rich_doc.h"
#include "rich_text.h"
#include "ruler_bar.h"
#include "kv_command_ids.h"
#include "xlib/x_text.h"
#include "xlib/x_reason.h"

// Implements the editing control of one document in two modes, plain (m_mode 1) and rich (m_mode
// 2); the mode decides what can be pasted, which commands act and where tab stops are kept.
// Commands and the format shortcuts run through OnCommand, and changes come back through
// OnTextChanged, which brings the document's modified flag in line with the control's. Line
// numbers follow the laid-out lines while m_wrap is on and the paragraphs otherwise. Page measures
// sit in m_page in twips, shared by wrapping, page setup, preview and printing, the last two by
// way of Paginate.
int CRichView::s_beeps = 0;

namespace {

// The product is taken in 64 bits so that two large factors do not overflow. Rounding works on
// absolute values and the sign is put back after it, so -5 / 2 gives -3. A zero divisor gives 0.
int MulDiv(int a, int b, int c) {
  if (!c) return 0;
  const long long p = (long long)a * b;
  // Rounded to the nearest, halves away from zero.
  const long long q = (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c);
  return int(((p < 0) != (c < 0)) ? -q : q);
}

const char* const kPlainFace = "Courier New";
const char* const kRichFace = "Times New Roman";

// Both modes start at 10 points and differ only in the face. The plain settings are spelled out so
// that merging this format would also switch bold, italic and the rest off.
QTextCharFormat ModeFormat(bool rich) {
  QTextCharFormat f;
  f.setFontFamilies(QStringList{rich ? kRichFace : kPlainFace});
  f.setFontPointSize(10);
  f.setFontWeight(QFont::Normal);
  f.setFontItalic(false);
  f.setFontUnderline(false);
  f.setFontStrikeOut(false);
  f.setVerticalAlignment(QTextCharFormat::AlignNormal);
  f.clearForeground();
  return f;
}

}  // namespace

CRichView::CRichView(CRichDoc* doc, QWidget* parent) : QTextEdit(parent), m_doc(doc) {
  setObjectName("CRichView");
  // The selection bar: a left margin in which a click selects a line.
  setViewportMargins(8, 0, 0, 0);
  // This connection belongs to the document the control was born with, so ReplaceDocument has to
  // make it again for a new one. textChanged below comes from the control itself and stays
  // connected.
  connect(document(), &QTextDocument::modificationChanged, this, [this](bool) { OnTextChanged(); });
  connect(this, &QTextEdit::textChanged, this, [this] { OnTextChanged(); });
  ApplyDefaultTabStops();
}

void CRichView::ApplyDefaultTabStops() {
  // Rich text without stops of its own tabs to the ruler's default stops.
  if (m_mode != 1) setTabStopDistance(CRulerBar::kDefaultTabTwips / 15.0);
}

void CRichView::ReplaceDocument(QTextDocument* text) {
  // The old document goes with the change (its control owns it).
  text->setParent(this);
  setDocument(text);
  // Needed besides textChanged because the modified flag can change without any change of text,
  // for instance when it is cleared after a save.
  connect(text, &QTextDocument::modificationChanged, this, [this](bool) { OnTextChanged(); });
  // The tab distance is kept in the document's text options, so for rich text it left with the old
  // document and must be set anew.
  ApplyDefaultTabStops();
  ApplyWrap();
}

// Lets the format bar go, which could otherwise still name this view as its owner.
CRichView::~CRichView() { GetFrameHost().ReleaseFormatBar(this); }

void CRichView::OnActivateView(bool activate) {
  FrameHost& host = GetFrameHost();
  if (activate) {
    host.SetFormatBarOwner(this, m_mode);
    if (m_doc) host.SetStatusTexts(m_doc->GetPathName().c_str(), " ", nullptr);
  } else {
    m_formatBarFocus = false;
    host.ReleaseFormatBar(this);
  }
  host.EmptyDiagramBox();
}

void CRichView::OnTextChanged() {
  if (!m_doc) return;
  const bool modified = document()->isModified();
  // This runs on each change of the text as well as of the flag, so only a real difference is
  // passed on to the document.
  if (modified != m_doc->IsModified()) m_doc->SetModifiedFlag(modified);
}

void CRichView::Beep() {
  ++s_beeps;
  QApplication::beep();
}

void CRichView::SetMode(int mode) {
  // Stored before the calls below, since SetTabWidth and ApplyDefaultTabStops decide by m_mode.
  // Going to mode 1 also resets the formats of the whole text, the undo steps and the modified
  // flag through ApplyDefaultFormat, so it belongs before any editing.
  m_mode = mode;
  GetFrameHost().SetFormatBarOwner(this, mode);
  if (mode == 1) {
    setAcceptRichText(false);
    // The ruler is a sibling under the same parent widget and is found by its id used as the
    // object name; a view without a parent or a ruler skips this.
    if (QWidget* ruler = parentWidget() ? parentWidget()->findChild<QWidget*>(QString::number(kRulerBarId)) : nullptr) ruler->hide();
    ApplyDefaultFormat(false);
    SetTabWidth(m_tabWidth);
    ApplyWrap();
    return;
  }
  setAcceptRichText(true);
  ApplyDefaultTabStops();
  SetWordWrap(true);
}

void CRichView::ApplyDefaultFormat(bool rich) {
  const QTextCharFormat f = ModeFormat(rich);
  QFont font(rich ? kRichFace : kPlainFace);
  font.setPointSizeF(10);
  document()->setDefaultFont(font);
  QTextCursor c(document());
  c.select(QTextCursor::Document);
  c.setCharFormat(f);
  QTextBlockFormat para;
  c.setBlockFormat(para);
  // The paragraphs carry a character format of their own. An empty one has no characters to show
  // it, and InsertParagraph reads it from there.
  c.setBlockCharFormat(f);
  setCurrentCharFormat(f);
  c.setPosition(0);
  setTextCursor(c);
  // Setting defaults does not count as an edit, so the undo steps and the flag it raised are
  // dropped. This has to come after the last format change, and it takes earlier undo steps with
  // it.
  document()->clearUndoRedoStacks();
  document()->setModified(false);
}

void CRichView::ApplyWrap() {
  if (!m_wrap) {
    setLineWrapMode(QTextEdit::NoWrap);
    return;
  }
  // Wrap to the printer page: the printable width at 96 units per inch.
  const int printable = std::max(1440, m_page.paperWidth - m_page.left - m_page.right);
  setLineWrapMode(QTextEdit::FixedPixelWidth);
  setLineWrapColumnOrWidth(printable / 15);
}

int CRichView::SetWordWrap(bool on) {
  m_wrap = on;
  ApplyWrap();
  return 1;
}

void CRichView::SetTabWidth(int width) {
  m_tabWidth = width;
  // One step of width is 250 hundredths of a millimetre, turned into twips at 2540 to 1440 per
  // inch. A width of 4 gives 1000 * 1440 / 2540, rounded to 567 twips, which is 37.8 units.
  const int step = MulDiv(width * 250, 1440, 2540);
  QList<QTextOption::Tab> tabs;
  for (int k = 1; k <= 32; ++k) tabs.append(QTextOption::Tab(k * step / 15.0, QTextOption::LeftTab));
  // Past the 32 explicit stops the tabs go on at this distance, so the spacing stays even.
  setTabStopDistance(step / 15.0);
  if (m_mode == 1) {
    // In plain text the stops are a property of the view, not an edit of
    // the text: they go into the document's default layout options, which
    // neither the undo stack nor the modified flag see.
    QTextOption option = document()->defaultTextOption();
    option.setTabs(tabs);
    document()->setDefaultTextOption(option);
    return;
  }
  // Rich text keeps stops per paragraph; these replace them everywhere.
  const bool wasModified = document()->isModified();
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  QTextBlockFormat f;
  f.setTabPositions(tabs);
  all.mergeBlockFormat(f);
  document()->setModified(wasModified);
}

// ---- counting ------------------------------------------------------------------

namespace {
// A block without a layout yet counts as one line, so the sums below stay at least the number of
// paragraphs.
int LinesOf(const QTextBlock& b) {
  const QTextLayout* l = b.layout();
  return l && l->lineCount() > 0 ? l->lineCount() : 1;
}
}  // namespace

// characterCount includes the last paragraph's end mark, which is not text: an empty document
// counts 1 and gives 0 here.
int CRichView::TextLength() const { return std::max(0, document()->characterCount() - 1); }

int CRichView::LineCount() const {
  if (!m_wrap) return document()->blockCount();
  document()->documentLayout()->documentSize();  // lays the whole text out
  int n = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) n += LinesOf(b);
  return n;
}

// Gives a line number from 0; a position outside the text is moved to its nearest end. With
// wrapping it adds up the lines of the blocks before the position: after blocks of 3 and 1 lines,
// the second line of the third block is 3 + 1 + 1 = 5. The full layout is forced first, because
// blocks not yet laid out would count as one line.
int CRichView::LineFromChar(int pos) const {
  pos = std::clamp(pos, 0, TextLength());
  const QTextBlock block = document()->findBlock(pos);
  if (!m_wrap) return block.blockNumber();
  document()->documentLayout()->documentSize();
  int n = 0;
  for (QTextBlock b = document()->begin(); b.isValid() && b != block; b = b.next()) n += LinesOf(b);
  const QTextLayout* l = block.layout();
  if (!l || l->lineCount() == 0) return n;
  const QTextLine line = l->lineForTextPosition(pos - block.position());
  return n + (line.isValid() ? line.lineNumber() : l->lineCount() - 1);
}

int CRichView::LineIndex(int line) const {
  if (line < 0) return -1;
  if (!m_wrap) {
    const QTextBlock b = document()->findBlockByNumber(line);
    return b.isValid() ? b.position() : -1;
  }
  document()->documentLayout()->documentSize();
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    const int n = LinesOf(b);
    if (line < n) {
      const QTextLayout* l = b.layout();
      return b.position() + (l && l->lineCount() ? l->lineAt(line).textStart() : 0);
    }
    line -= n;
  }
  return -1;
}

// Takes a character position, not a line number. The clamp turns the -1 of LineIndex into the
// first line, so a caller that cares has to test for it first, as LineText does.
int CRichView::LineLength(int pos) const {
  pos = std::clamp(pos, 0, TextLength());
  const QTextBlock b = document()->findBlock(pos);
  // The length of a block includes its end mark, hence the -1 wherever the whole paragraph is the
  // line.
  if (!m_wrap) return b.length() - 1;
  const QTextLayout* l = b.layout();
  if (!l || l->lineCount() == 0) return b.length() - 1;
  const QTextLine line = l->lineForTextPosition(pos - b.position());
  return line.isValid() ? line.textLength() : b.length() - 1;
}

QString CRichView::LineText(int line) const {
  const int start = LineIndex(line);
  if (start < 0) return {};
  const int len = LineLength(start);
  QTextCursor c(document());
  c.setPosition(start);
  c.setPosition(std::min(start + len, TextLength()), QTextCursor::KeepAnchor);
  QString t = c.selectedText();
  t.replace(QChar::ParagraphSeparator, ' ');
  t.replace(QChar::LineSeparator, ' ');
  // A wrapped line's trailing space belongs to it; the paragraph end does not.
  while (t.endsWith('\r') || t.endsWith('\n')) t.chop(1);
  return t.left(1025);
}

// ---- formats --------------------------------------------------------------------

RichCharFormat CRichView::SelectionFormat() const {
  // At the start of a paragraph the caret takes the format of what follows.
  QTextCursor c = textCursor();
  if (!c.hasSelection() && c.atBlockStart() && !c.atBlockEnd()) c.movePosition(QTextCursor::NextCharacter);
  const QTextCharFormat f = c.charFormat();
  RichCharFormat r;
  const QStringList fam = f.fontFamilies().toStringList();
  r.face = (fam.isEmpty() ? document()->defaultFont().family() : fam.first()).toStdString();
  // A face or size missing from the format falls back to the document's default font. The size
  // goes out in twentieths of a point: 10.5 points give 210.
  const double pt = f.fontPointSize() > 0 ? f.fontPointSize() : document()->defaultFont().pointSizeF();
  r.twips = int(std::lround(pt * 20));
  r.bold = f.fontWeight() >= QFont::Bold;
  r.italic = f.fontItalic();
  r.underline = f.fontUnderline();
  r.strike = f.fontStrikeOut();
  return r;
}

// Only the parts flagged in r go into f, and a merge leaves the other properties as they are: a
// size of 240 twips alone sets 12 points and keeps the face.
void CRichView::SetFormatFromBar(const RichCharFormat& r) {
  QTextCharFormat f;
  if (r.hasFace && !r.face.empty()) f.setFontFamilies(QStringList{QString::fromStdString(r.face)});
  if (r.hasSize && r.twips > 0) f.setFontPointSize(r.twips / 20.0);
  if (m_mode == 1) {
    // One format for the whole text, and the default for what is typed.
    const bool wasModified = document()->isModified();
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(f);
    QFont font = document()->defaultFont();
    if (r.hasFace && !r.face.empty()) font.setFamily(QString::fromStdString(r.face));
    if (r.hasSize && r.twips > 0) font.setPointSizeF(r.twips / 20.0);
    document()->setDefaultFont(font);
    document()->setModified(wasModified);
  }
  mergeCurrentCharFormat(f);
}

// Red sits in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue.
void CRichView::SetSelectionColor(unsigned ref) {
  QTextCharFormat f;
  f.setForeground(QColor(int(ref & 255), int(ref >> 8 & 255), int(ref >> 16 & 255)));
  mergeCurrentCharFormat(f);
}

// ---- commands ---------------------------------------------------------------------

bool CRichView::CanPasteNow() const {
  const QMimeData* m = QApplication::clipboard()->mimeData();
  if (!m) return false;
  return m_mode == 1 ? m->hasText() : canInsertFromMimeData(m);
}

// Ids not named here count as enabled, even those the view does not know. OnCommand makes its own
// mode tests and does not rely on this answer.
bool CRichView::CommandEnabled(int id) const {
  switch (id) {
    case kvcmd::ID_FILE_PAGE_HEADER_SETUP:
    case kvcmd::ID_EDIT_SET_TAB_STOPS: return m_mode == 1;
    case kvcmd::ID_EDIT_PASTE: return CanPasteNow();
    // Undo and redo while the control has a step to take back or repeat.
    case kvcmd::ID_EDIT_UNDO: return document()->isUndoAvailable();
    case kvcmd::ID_EDIT_REDO: return document()->isRedoAvailable();
    case kvcmd::ID_FORMAT_BOLD:
    case kvcmd::ID_FORMAT_ITALIC:
    case kvcmd::ID_FORMAT_UNDERLINE:
    case kvcmd::ID_FORMAT_TEXT_COLOUR: return m_mode == 2;
    default: return true;
  }
}

bool CRichView::CommandChecked(int id) const {
  if (id == 1006) return m_wrap;
  // The character buttons show the format at the caret (or of the selection).
  if (m_mode != 2) return false;
  if (id == kvcmd::ID_FORMAT_BOLD) return SelectionFormat().bold;
  if (id == kvcmd::ID_FORMAT_ITALIC) return SelectionFormat().italic;
  if (id == kvcmd::ID_FORMAT_UNDERLINE) return SelectionFormat().underline;
  // The alignment buttons show the caret's paragraph (justified: none).
  const QTextCursor c = textCursor();
  // Left and right may be meant relative to the writing direction, so they are resolved first:
  // AlignLeft in a right-to-left paragraph lights the right button. The mask then drops vertical
  // and absolute bits, which would spoil the comparisons below.
  const Qt::Alignment a = QStyle::visualAlignment(c.block().textDirection(), c.blockFormat().alignment()) &
                          (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify);
  if (id == kvcmd::ID_FORMAT_LEFT) return a == Qt::AlignLeft;
  if (id == kvcmd::ID_FORMAT_CENTRE) return a == Qt::AlignHCenter;
  if (id == kvcmd::ID_FORMAT_RIGHT) return a == Qt::AlignRight;
  return false;
}

// Gives 1 for an id the view knows, even when the mode refuses it or the user cancels, and 0 for
// one it does not handle.
int CRichView::OnCommand(int id) {
  FrameHost& host = GetFrameHost();
  if (id >= 33782 && id <= 33798) {
    unsigned ref = 0;
    if (!host.ColorOfCommand(id, &ref) && id == 33798) ref = palette().color(QPalette::Text).rgb() & 0xFFFFFF;
    SetSelectionColor(ref);
    return 1;
  }
  switch (id) {
    case kvcmd::ID_VIEW_FULL_SCREEN:
      host.ToggleFullScreen();
      return 1;
    case kvcmd::ID_FILE_PAGE_HEADER_SETUP: {
      if (m_mode != 1) return 1;
      CPageSetupDlg dlg(this);
      dlg.Run(&CHeaderFooterSettings::Global());
      return 1;
    }
    case kvcmd::ID_EDIT_SET_TAB_STOPS: {
      if (m_mode != 1) return 1;
      int width = m_tabWidth;
      bool ok = false;
      // A negative answer from the host leads to the plain number box, with 1 to 16 allowed.
      // Otherwise 1 means OK, and other answers leave the width alone.
      if (const int answer = host.RunTabStopsDialog(this, &width); answer >= 0) ok = answer == 1;
      else width = QInputDialog::getInt(this, RichTr("Set Tab Stops"), RichTr("Tab stops:"), width, 1, 16, 1, &ok);
      if (ok) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SetTabWidth(width);
        QApplication::restoreOverrideCursor();
      }
      return 1;
    }
    case kvcmd::ID_EDIT_WORD_WRAP:
      QApplication::setOverrideCursor(Qt::WaitCursor);
      SetWordWrap(!m_wrap);
      QApplication::restoreOverrideCursor();
      return 1;
    case kvcmd::ID_FILE_PRINT_SETUP: OnPageSetup(); return 1;
    case kvcmd::ID_FILE_PRINT: OnFilePrint(m_printDirect); return 1;
    case ID_FILE_PRINT_DIRECT: OnFilePrint(true); return 1;
    case kvcmd::ID_FILE_PRINT_PREVIEW: OnFilePrintPreview(); return 1;
    case kvcmd::ID_EDIT_PASTE:
      if (CanPasteNow()) paste();
      return 1;
    case kvcmd::ID_EDIT_PASTE_SPECIAL: {
      // Paste Special: our list over the clipboard's kinds.
      const QMimeData* m = QApplication::clipboard()->mimeData();
      if (!m) return 1;
      QStringList kinds;
      std::string plainName = LoadResString(61591);
      // Only the part before the first newline serves as the name; without a newline the whole
      // string is kept.
      plainName = plainName.substr(0, plainName.find('\n'));
      const QString unformatted = plainName.empty() ? QString("Unformatted Text") : QString::fromStdString(plainName);
      if (m_mode == 2 && m->hasFormat("text/rtf")) kinds << RichTr("Rich Text Format");
      if (m_mode == 2 && m->hasHtml()) kinds << "HTML";
      if (m_mode == 2 && m->hasImage()) kinds << RichTr("Picture");
      if (m->hasText()) kinds << unformatted;
      if (kinds.isEmpty()) return 1;
      bool ok = false;
      const QString k = QInputDialog::getItem(this, RichTr("Paste Special"), RichTr("As:"), kinds, 0, false, &ok);
      if (!ok) return 1;
      if (k == unformatted) insertPlainText(m->text());
      else insertFromMimeData(m);
      return 1;
    }
    case ID_EDIT_CLEAR: textCursor().removeSelectedText(); return 1;
    case kvcmd::ID_EDIT_COPY: copy(); return 1;
    case kvcmd::ID_EDIT_CUT: cut(); return 1;
    case ID_EDIT_SELECT_ALL: selectAll(); return 1;
    case kvcmd::ID_EDIT_UNDO: undo(); return 1;
    case kvcmd::ID_EDIT_REDO: redo(); return 1;
    case kvcmd::ID_FORMAT_BOLD:
    case kvcmd::ID_FORMAT_ITALIC:
    case kvcmd::ID_FORMAT_UNDERLINE: {
      if (m_mode == 1) {
        Beep();
        return 1;
      }
      const QTextCharFormat cur = currentCharFormat();
      QTextCharFormat f;
      // The case labels use names but these tests use numbers, the same ones keyPressEvent sends.
      // If a constant were renumbered, both places would have to follow, or the command would do
      // nothing.
      if (id == 32925) f.setFontWeight(cur.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
      if (id == 32926) f.setFontItalic(!cur.fontItalic());
      if (id == 32928) f.setFontUnderline(!cur.fontUnderline());
      mergeCurrentCharFormat(f);
      return 1;
    }
    case kvcmd::ID_FORMAT_LEFT:
    case kvcmd::ID_FORMAT_CENTRE:
    case kvcmd::ID_FORMAT_RIGHT:
      if (m_mode == 1) {
        Beep();
        return 1;
      }
      setAlignment(id == 32929 ? Qt::AlignLeft : id == 32930 ? Qt::AlignHCenter : Qt::AlignRight);
      return 1;
    case kvcmd::ID_FORMAT_TEXT_COLOUR: {
      if (m_mode != 2) return 1;
      unsigned ref = 0;
      if (host.RunColorMenu(this, &ref)) SetSelectionColor(ref);
      return 1;
    }
    case kvcmd::ID_FILE_SAVE:
      if (m_doc) m_doc->DoSave(m_doc->GetPathName().empty());
      return 1;
    case kvcmd::ID_FILE_SAVE_AS:
      if (m_doc) m_doc->DoSave(true);
      return 1;
    case kvcmd::ID_FILE_CLOSE:
      if (m_doc && m_doc->SaveModified()) CRichDocList::Get().CloseDocument(m_doc);
      return 1;
    default: return 0;
  }
}

// ---- keys, mouse, clipboard ------------------------------------------------------

void CRichView::ShowLine(int line) {
  if (!m_doc) return;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%05d", line);
  GetFrameHost().SetStatusTexts(m_doc->GetPathName().c_str(), buf, nullptr);
}

// Enter starts a paragraph in the paragraph and character format at the
// caret, an empty paragraph's too (the text control would clear an empty
// paragraph's format instead of breaking it, and its next text would fall
// back to the document's default face).
void CRichView::InsertParagraph() {
  QTextCursor c = textCursor();
  const QTextCharFormat f = c.atBlockStart() && c.atBlockEnd() ? c.block().charFormat() : c.charFormat();
  c.insertBlock(c.blockFormat(), f);
  setTextCursor(c);
  ensureCursorVisible();
}

void CRichView::keyPressEvent(QKeyEvent* e) {
  FrameHost& host = GetFrameHost();
  if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
    if (m_doc) m_doc->ShowKeywordHelp();
    return;
  }
  if (e->modifiers() == Qt::ControlModifier && (e->key() == Qt::Key_B || e->key() == Qt::Key_I || e->key() == Qt::Key_U)) {
    OnCommand(e->key() == Qt::Key_B ? 32925 : e->key() == Qt::Key_I ? 32926 : 32928);
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    if (host.IsFullScreen()) host.ToggleFullScreen();
    host.RequestScriptAbort();
    return;
  }
  // A printable key replaces the selection, so that is taken off before the one new character is
  // added. At a limit of 10 with 10 characters, typing makes 11 and beeps; with 2 of them selected
  // it makes 9 and passes. Backspace and Enter carry no printable text and are not tested.
  if (m_maxLength > 0 && !e->text().isEmpty() && e->text()[0].isPrint() &&
      TextLength() - (textCursor().selectionEnd() - textCursor().selectionStart()) + 1 > m_maxLength) {
    Beep();
    return;
  }
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
      (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !isReadOnly()) {
    InsertParagraph();
  } else {
    QTextEdit::keyPressEvent(e);
  }
  const int line = LineFromChar(textCursor().position());
  switch (e->key()) {
    case Qt::Key_Backspace: ShowLine(std::max(1, line)); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: ShowLine(line + 2); break;
    case Qt::Key_PageUp:
    case Qt::Key_Up:
    case Qt::Key_Right: ShowLine(std::max(1, line + 1)); break;
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Down: ShowLine(std::min(line + 1, LineCount())); break;
    default: break;
  }
}

void CRichView::mouseDoubleClickEvent(QMouseEvent* e) {
  // The base class goes first, as it moves the caret to the word clicked, and the line is then
  // taken from the caret.
  QTextEdit::mouseDoubleClickEvent(e);
  if (!m_doc) return;
  const QString line = LineText(LineFromChar(textCursor().position())).left(1024);
  GetFrameHost().CallEditorScript("EdLButtonDblClkCallback", m_doc->GetHandle(), line.toStdString());
}

void CRichView::mouseReleaseEvent(QMouseEvent* e) {
  QTextEdit::mouseReleaseEvent(e);
  // LineFromChar counts from 0, the number shown from 1.
  if (e->button() == Qt::LeftButton) ShowLine(LineFromChar(textCursor().position()) + 1);
}

// The base class is not called, so the control's own context menu stays away and the script menu
// takes its place. The event is accepted even without a document.
void CRichView::contextMenuEvent(QContextMenuEvent* e) {
  if (m_doc) GetFrameHost().ShowEditorMenu(m_doc->GetHandle(), e->globalPos());
  e->accept();
}

void CRichView::focusInEvent(QFocusEvent* e) {
  QTextEdit::focusInEvent(e);
  // The same notices as on activation, repeated because focus can come back to the view without
  // the sub-window's active state changing, and OnActivateView would not run then.
  GetFrameHost().SetFormatBarOwner(this, m_mode);
  if (m_doc) GetFrameHost().SetStatusTexts(m_doc->GetPathName().c_str(), " ", nullptr);
}

bool CRichView::canInsertFromMimeData(const QMimeData* source) const {
  if (m_mode == 1) return source && source->hasText();
  return QTextEdit::canInsertFromMimeData(source);
}

void CRichView::insertFromMimeData(const QMimeData* source) {
  // Too long a text is refused whole, not cut to fit: at a limit of 10, with 8 characters and
  // nothing selected, pasting 3 makes 11 and beeps. Dropped text passes through here as well.
  if (m_maxLength > 0 && source && source->hasText() &&
      TextLength() - (textCursor().selectionEnd() - textCursor().selectionStart()) + source->text().size() > m_maxLength) {
    Beep();
    return;
  }
  if (m_mode == 1) {
    // Plain text takes only plain text.
    if (source && source->hasText()) insertPlainText(source->text());
    return;
  }
  QTextEdit::insertFromMimeData(source);
}

void CRichView::resizeEvent(QResizeEvent* e) { QTextEdit::resizeEvent(e); }

// ---- page setup and printing ---------------------------------------------------------

namespace {
// Hundredths of a millimetre to the nearest tenth of a millimetre, halves
// away from zero.
int RoundHmm(int hmm) { return (hmm >= 0 ? (hmm + 5) / 10 : -((-hmm + 5) / 10)) * 10; }
}  // namespace

// For 1000 twips the product gives 1764 hundredths, rounded to 1760, which is 17.6 mm.
int CRichView::MarginHmm(int twips) { return RoundHmm(MulDiv(twips, 2540, 1440)); }

// The way back from MarginHmm. A margin can shift once on a round trip and then holds: 1000 twips
// show as 17.6 mm and come back as 998, which again show as 17.6 mm.
int CRichView::MarginTwipsFromMm(double mm) {
  return MulDiv(RoundHmm(int(std::lround(mm * 100))), 1440, 2540);
}

void CRichView::OnPageSetup() {
  QPrinter* printer = GetFrameHost().Printer();
  // Holds a stand-by printer for as long as this method runs when the host has none, so the
  // pointer must not be kept beyond it.
  std::unique_ptr<QPrinter> own;
  if (!printer) {
    own = std::make_unique<QPrinter>();
    printer = own.get();
  }
  const auto mm = [](int twips) { return MarginHmm(twips) / 100.0; };
  printer->setPageMargins(QMarginsF(mm(m_page.left), mm(m_page.top), mm(m_page.right), mm(m_page.bottom)),
                          QPageLayout::Millimeter);
  QPageSetupDialog dlg(printer, this);
  if (dlg.exec() != QDialog::Accepted) return;
  const QMarginsF m = printer->pageLayout().margins(QPageLayout::Millimeter);
  const auto twips = [](double mmValue) { return MarginTwipsFromMm(mmValue); };
  m_page.left = twips(m.left());
  m_page.top = twips(m.top());
  m_page.right = twips(m.right());
  m_page.bottom = twips(m.bottom());
  const QSizeF paper = printer->pageLayout().fullRect(QPageLayout::Point).size();
  // The size comes in points, 20 twips each: a width of 612 points gives 12240.
  m_page.paperWidth = int(std::lround(paper.width() * 20));
  m_page.paperHeight = int(std::lround(paper.height() * 20));
  // The wrap width depends on the paper and the margins, so the text on screen is wrapped anew.
  ApplyWrap();
}

namespace {

// The document laid out in pages of the printable area of the device.
struct PagedText {
  // A copy of the text, so that laying it out for a device leaves the wrapping and the layout on
  // screen alone.
  std::unique_ptr<QTextDocument> doc;
  // The area inside the margins, in units of the device.
  QSizeF body;
  int dpiX = 96, dpiY = 96;
  int pages = 1;
};

PagedText Paginate(const QTextDocument* source, const PageTwips& page, QPagedPaintDevice* device) {
  PagedText t;
  t.dpiX = device->logicalDpiX();
  t.dpiY = device->logicalDpiY();
  t.doc.reset(source->clone());
  // Set before the page size so that the fonts are measured at the resolution of the device and
  // not of the screen.
  t.doc->documentLayout()->setPaintDevice(device);
  // For paper of 12240 twips with 1440 on both sides, 9360 twips at 600 dots per inch give a width
  // of 9360 * 600 / 1440 = 3900.
  t.body = QSizeF(double(page.paperWidth - page.left - page.right) * t.dpiX / 1440,
                  double(page.paperHeight - page.top - page.bottom) * t.dpiY / 1440);
  t.doc->setPageSize(t.body);
  t.pages = std::max(1, t.doc->pageCount());
  return t;
}

}  // namespace

int CRichView::PageOfPosition(QPagedPaintDevice* device, int pos) {
  PagedText t = Paginate(document(), m_page, device);
  const QTextBlock b = t.doc->findBlock(pos);
  const QRectF r = t.doc->documentLayout()->blockBoundingRect(b);
  double y = r.top();
  if (const QTextLayout* l = b.layout(); l && l->lineCount()) {
    const QTextLine line = l->lineForTextPosition(pos - b.position());
    if (line.isValid()) y += line.y();
  }
  // The paged layout is one tall column, so the height of the line tells its page: with pages 900
  // high, y = 1850 gives 2 + 1 = 3. The clamp covers a result beyond the last page.
  return std::clamp(int(y / t.body.height()) + 1, 1, t.pages);
}

// Gives the number of pages drawn. 0 means that the painter could not start or the range held no
// page, and OnFilePrint takes it as a failed job. A fromPage below 1 starts at page 1, and a
// toPage of 0 or less runs to the end.
int CRichView::PrintTo(QPagedPaintDevice* device, bool preview, int fromPage, int toPage) {
  device->setPageSize(QPageSize(QSizeF(m_page.paperWidth / 20.0, m_page.paperHeight / 20.0), QPageSize::Point));
  // The device gets no margins of its own because the drawing below shifts the text by those of
  // m_page; otherwise they would count twice.
  device->setPageMargins(QMarginsF(0, 0, 0, 0));
  if (auto* printer = dynamic_cast<QPrinter*>(device)) printer->setFullPage(true);
  PagedText t = Paginate(document(), m_page, device);
  const std::time_t now = GetFrameHost().Now();
  const CHeaderFooterSettings& hf = CHeaderFooterSettings::Global();
  const std::string path = m_doc ? m_doc->GetPathName() : std::string();
  // Both times are chosen once before the loop, so that the pages of one job agree even when the
  // clock moves on while they are drawn.
  m_headerTime = ChooseHeaderFooterTime(hf.m_headerTime, path, now);
  m_footerTime = ChooseHeaderFooterTime(hf.m_footerTime, path, now);
  const std::string name = m_doc ? (path.empty() ? m_doc->GetTitle() : path) : std::string();
  QPainter p(device);
  if (!p.isActive()) return 0;
  const int last = toPage > 0 ? std::min(toPage, t.pages) : t.pages;
  const double left = double(m_page.left) * t.dpiX / 1440, top = double(m_page.top) * t.dpiY / 1440;
  QFont face = document()->defaultFont();
  const int sizeTwips = int(std::lround((face.pointSizeF() > 0 ? face.pointSizeF() : 10) * 20));
  int printed = 0;
  for (int page = std::max(1, fromPage); page <= last; ++page) {
    // The painter starts on a fresh page, so newPage comes only before the second page and later
    // ones.
    if (printed++) device->newPage();
    p.save();
    // Moves the wanted strip of the column under the top margin. For page 3 with a body 900 high
    // the column goes up by 1800, and the clip lets only the heights from 1800 to 2700 through.
    p.translate(left, top - (page - 1) * t.body.height());
    const QRectF area(0, (page - 1) * t.body.height(), t.body.width(), t.body.height());
    p.setClipRect(area);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = area;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    t.doc->documentLayout()->draw(&p, ctx);
    // Takes back the shift and the clip before the header, footer or guides are drawn; the clip
    // would cut off what lies outside the body.
    p.restore();
    p.setPen(Qt::black);
    if (m_mode == 1) {
      DrawHeaderFooter(&p, m_page, t.dpiX, t.dpiY, face, sizeTwips, false,
                       BuildHeaderFooter(hf.m_header, page, name, m_headerTime),
                       BuildHeaderFooter(hf.m_footer, page, name, m_footerTime));
    } else if (preview) {
      DrawMarginGuides(&p, m_page, t.dpiX, t.dpiY);
    }
  }
  return printed;
}

// Gives false only when the job could not start; a cancelled dialog gives true. With box false the
// failure goes to the log without a message box, so a script calling this does not have to wait
// for the user.
bool CRichView::OnFilePrint(bool direct, bool box) {
  QPrinter* printer = GetFrameHost().Printer();
  std::unique_ptr<QPrinter> own;
  if (!printer) {
    own = std::make_unique<QPrinter>();
    printer = own.get();
  }
  // The flag holds for one print: the command handler has already passed its value in as direct,
  // so it can be cleared here, also when the dialog is cancelled.
  m_printDirect = false;
  if (!direct) {
    QPrintDialog dlg(printer, this);
    RefuseUnwritablePrintFile(&dlg, [](QWidget*, const std::string& text) {
      if (!GetFrameHost().WarningBox(text)) ShowMessage(text);
    });
    if (dlg.exec() != QDialog::Accepted) return true;
  }
  if (PrintTo(printer, false) != 0) return true;
  // The printer says nothing of why; a file it was to write is asked.
  std::string why;
  if (printer->printerName().isEmpty()) {
    why = x_said("the print job could not start on the printer");
  } else {
    char text[600];
    std::snprintf(text, sizeof text, x_said("the print job could not start on \"%s\""),
                  printer->printerName().toStdString().c_str());
    why = text;
  }
  if (const QString out = printer->outputFileName(); !out.isEmpty()) {
    const std::string file = out.toStdString();
    const std::string folder = QFileInfo(out).absolutePath().toStdString();
    char text[4200];
    std::snprintf(text, sizeof text, x_said("cannot write %s"), file.c_str());
    why = text;
    // The folder is tested first, since a new file needs write access there. The file is tested
    // only if it exists, so that one not yet made is not taken for the reason. errno must be read
    // before another call can change it.
    if (access(folder.c_str(), W_OK) != 0) why += ": " + folder + ": " + x_reason(errno);
    else if (access(file.c_str(), F_OK) == 0 && access(file.c_str(), W_OK) != 0)
      why += std::string(": ") + x_reason(errno);
  }
  const std::string name = m_doc ? (m_doc->GetPathName().empty() ? m_doc->GetTitle() : m_doc->GetPathName()) : "";
  x_log_error(x_said("Print: %s was not printed: %s"), name.c_str(), why.c_str());
  if (box) {
    const std::string text = LoadResString(61702);
    GetFrameHost().WarningBox(text.empty() ? "Could not start print job." : text);
  }
  return false;
}

void CRichView::OnFilePrintPreview() {
  QPrinter* printer = GetFrameHost().Printer();
  std::unique_ptr<QPrinter> own;
  if (!printer) {
    own = std::make_unique<QPrinter>();
    printer = own.get();
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Worked out before the dialog opens, from the start of the selection, under a wait cursor
  // because the whole text is laid out for the printer.
  const int startPage = PageOfPosition(printer, textCursor().selectionStart());
  QApplication::restoreOverrideCursor();
  QPrintPreviewDialog dlg(printer, this);
  connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(p, true); });
  QPrintPreviewWidget* w = dlg.findChild<QPrintPreviewWidget*>();
  // Once the pages are there: the page of the selection, and the dialog's
  // page box told (it follows the widget's change notice).
  if (w)
    QTimer::singleShot(0, w, [w, startPage] {
      w->setCurrentPage(startPage);
      emit w->previewChanged();
    });
  dlg.exec();
  const int shown = w ? w->currentPage() : startPage;
  // When the user ends on the page the preview opened at, or the widget reports no page, the caret
  // and the selection stay where they were.
  if (shown == startPage || shown < 1) return;
  // The caret goes to the start of the page shown last.
  PagedText t = Paginate(document(), m_page, printer);
  // One unit below the top edge, so that the point falls on this page and not on the border with
  // the one before: page 3 with a body 900 high gives y = 1801. The copy has the same positions as
  // the text, so the hit can be used for the caret; a miss gives -1, which the clamp turns into 0.
  const int pos = t.doc->documentLayout()->hitTest(QPointF(0, (shown - 1) * t.body.height() + 1), Qt::FuzzyHit);
  QTextCursor c = textCursor();
  c.setPosition(std::clamp(pos, 0, TextLength()));
  setTextCursor(c);
}
