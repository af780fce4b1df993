// The script editor's frame and view (see the header).
#include "sci_view.h"

#include <QCloseEvent>
#include <QColor>
#include <QMdiArea>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <strings.h>

#include "console_bridge.h"
#include "console_buffer.h"
#include "breakpoints.h"
#include "file_watch.h"
#include "lm_sl/ql_debug.h"
#include "lm_sl/ql_extension.h"
#include "model/shell_services.h"
#include "sci_doc.h"
#include "sci_editor.h"
#include "dialogs/app_help.h"
#include "dialogs/frame_host.h"
#include "dialogs/print_guard.h"
#include "menu_item_state.h"
#include "xlib/x_ascii.h"
#include "dialogs/shell_base.h"

namespace {

// A new view command has to be added to is_view_command as well as to OnCommand: missing in the
// first it never reaches the view, missing in the second it is reported as not handled.
enum : int {
  ID_EDIT_COPY = 57634, ID_EDIT_CUT = 57635, ID_EDIT_PASTE = 57637, ID_EDIT_UNDO = 57643, ID_EDIT_REDO = 57644,
  ID_FILE_PRINT = 57607, ID_FILE_PRINT_PREVIEW = 57609,
  ID_HELP_F1 = 57670, ID_TOGGLE_BREAKPOINT = 34778, ID_REMOVE_BREAKPOINTS = 34780, ID_SAVE_EXECUTE = 34783,
  ID_FILE_CLOSE_ = 57602, ID_FILE_SAVE_ = 57603, ID_FILE_SAVE_AS_ = 57604,
};

// The cast keeps bytes from 0x80 up from arriving as negative numbers. Unlike the test in
// ShowDataTip, this one does not count a dot as part of the word.
bool word_char(char c) { return x_ascii_isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

// ---- the frame -------------------------------------------------------------------

CSciFrame::CSciFrame(CSciDoc* doc) : m_doc(doc) { setAttribute(Qt::WA_DeleteOnClose, false); }

void CSciFrame::closeEvent(QCloseEvent* event) {
  // When SaveModified returns false, the window stays open and the document is untouched.
  if (m_doc && !m_doc->SaveModified()) {
    event->ignore();
    return;
  }
  event->accept();
  // The document goes with its window, after this event has been handled.
  if (CSciDoc* doc = m_doc) {
    // Closing the document from inside the frame's own event handler could destroy objects still
    // in use, so the call waits for the event loop. With the frame as context, Qt drops the call
    // if the frame is gone by then.
    QMetaObject::invokeMethod(
        this, [doc] { CloseScriptDocument(doc); }, Qt::QueuedConnection);
  }
}

// ---- the view ----------------------------------------------------------------------

CSciView::CSciView(CSciDoc* doc) : m_doc(doc) {
  setFocusPolicy(Qt::StrongFocus);
  m_editor = new CSciEditor(this);
  m_editor->SetupMargins();
  m_editor->SetupLexer();
  // Scintilla's own context menu is switched off, which leaves the right click to the script menu
  // set up below.
  m_editor->Send(QsciScintillaBase::SCI_USEPOPUP, 0);
  // The key code is in the low 16 bits and the modifier above them: 0x20047 is 0x47, the letter G,
  // with 2, Ctrl; the next line does the same for H. SCI_NULL makes the control do nothing on
  // these keys.
  m_editor->Send(QsciScintillaBase::SCI_ASSIGNCMDKEY, 0x20047, QsciScintillaBase::SCI_NULL);
  m_editor->Send(QsciScintillaBase::SCI_ASSIGNCMDKEY, 0x20048, QsciScintillaBase::SCI_NULL);
  // 13 is CARET_SLOP (1) + CARET_STRICT (4) + CARET_EVEN (8): the view scrolls so that the caret
  // keeps out of the top and bottom five lines.
  m_editor->Send(QsciScintillaBase::SCI_SETYCARETPOLICY, 13, 5);
  // With 0 the text can be scrolled on past its last line.
  m_editor->Send(QsciScintillaBase::SCI_SETENDATLASTLINE, 0);
  // 2 is SCWS_VISIBLEAFTERINDENT: blanks are drawn as marks, except those of the indentation.
  m_editor->Send(QsciScintillaBase::SCI_SETVIEWWS, 2);
  // This sets the line end for newly typed lines; those already in a loaded text are not
  // converted.
  m_editor->Send(QsciScintillaBase::SCI_SETEOLMODE, QsciScintillaBase::SC_EOL_LF);
  setFocusProxy(m_editor);
  // The control's save point drives the document's modified flag: undoing back to the saved text
  // clears the flag again without a save.
  connect(m_editor, &QsciScintillaBase::SCN_SAVEPOINTREACHED, this, [this] { OnNotify(kSciSavePointReached); });
  connect(m_editor, &QsciScintillaBase::SCN_SAVEPOINTLEFT, this, [this] { OnNotify(kSciSavePointLeft); });
  connect(m_editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { OnNotify(kSciUpdateUi); });
  connect(m_editor, &QsciScintillaBase::SCN_MARGINCLICK, this,
          [this](int position, int, int margin) { OnNotify(kSciMarginClick, position, margin); });
  // Data tips: the value under a resting mouse while a script is held.
  // Black on the pale yellow of tool tips, whatever the style's palette:
  // the control's own default, grey text, is hard to read on a grey tip.
  m_editor->setCallTipsBackgroundColor(QColor(0xFF, 0xFF, 0xE1));
  m_editor->setCallTipsForegroundColor(QColor(0, 0, 0));
  m_editor->setCallTipsHighlightColor(QColor(0, 0, 0x80));
  m_editor->Send(QsciScintillaBase::SCI_SETMOUSEDWELLTIME, 500);
  connect(m_editor, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int position, int, int) { ShowDataTip(position); });
  connect(m_editor, &QsciScintillaBase::SCN_DWELLEND, this,
          [this](int, int, int) { m_editor->Send(QsciScintillaBase::SCI_CALLTIPCANCEL); });
  // The editor's key codes go into the same switch as the notifications, so they must not collide
  // with the other kSci codes.
  m_editor->onKeyCode = [this](int code) { OnNotify(code); };
  m_editor->onContextMenu = [this](const QPoint& global) {
    ShowScriptMenu("SynEdOnShowMenu", m_doc ? m_doc->GetHandle() : 0, global.x(), global.y());
  };
}

// There is no layout; the control is stretched over the whole view by hand at each resize.
void CSciView::resizeEvent(QResizeEvent*) { m_editor->setGeometry(0, 0, width(), height()); }

void CSciView::focusInEvent(QFocusEvent*) {
  m_editor->setFocus();
  if (m_doc) SetActiveScriptDocument(m_doc);
}

// Scintilla's signals, the editor's keys and the view's own queued call all meet here. Position
// and margin carry a meaning only for kSciMarginClick.
void CSciView::OnNotify(int code, int position, int margin) {
  switch (code) {
    case kSciSavePointReached:
    case kSciSavePointRestored:
      if (m_doc) m_doc->SetModifiedFlag(false);
      return;
    case kSciSavePointLeft:
      if (m_doc) m_doc->SetModifiedFlag(true);
      return;
    case kSciUpdateUi: {
      // Scintilla reports this while it paints: the status bar (which may
      // repaint at once while a script runs) follows from the loop.
      if (!m_statusQueued) {
        m_statusQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { m_statusQueued = false; OnNotify(kSciShowCaretPosition); }, Qt::QueuedConnection);
      }
      return;
    }
    case kSciShowCaretPosition: {
      const long pos = m_editor->Send(QsciScintillaBase::SCI_GETCURRENTPOS);
      const long line = m_editor->Send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
      const long start = m_editor->Send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
      // The column counts characters, not bytes or screen cells: behind "é" or behind a tab at the
      // line start it is 1, shown as Col 2.
      const long column = m_editor->Send(QsciScintillaBase::SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), pos);
      char text[96];
      std::snprintf(text, sizeof text, Tr("Ln %ld, Col %ld").c_str(), line + 1, column + 1);
      GetFrameHost().SetStatusTexts(nullptr, text, nullptr);
      return;
    }
    case kSciMarginClick: {
      const int line = int(m_editor->Send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position))) + 1;
      // Margins 0 and 1 toggle a breakpoint, the others a fold. Breakpoint lines count from 1 and
      // Scintilla's from 0: a click beside the tenth line gives 10 to the first and 9 to the
      // second.
      if (margin <= 1) ToggleBreakpoint(GetFrameHost().Interpreter(), m_doc, line);
      else m_editor->Send(QsciScintillaBase::SCI_TOGGLEFOLD, static_cast<unsigned long>(line - 1));
      return;
    }
    case kSciKeyF2:
    case kSciKeyF3:
    case kSciKeyF7:
    case kSciKeyShiftF2:
    case kSciKeyShiftF3:
    case kSciKeyShiftF4:
    case kSciKeyShiftF5:
    case kSciKeyShiftF6:
      // The hook's success is ignored, so a missing OnEditKeyDown has no effect on the key.
      CallKeyHook(code);
      return;
    case kSciKeyF9:
      OnToggleBreakpoint();
      return;
    case kSciKeyCtrlF9:
      RemoveAllBreakpoints();
      return;
    case kSciKeyEscape:
      // Escape does both: it leaves full screen, if that is on, and asks the running script to
      // stop.
      if (GetFrameHost().IsFullScreen()) GetFrameHost().ToggleFullScreen();
      RequestScriptAbort();
      return;
    default:
      return;
  }
}

// Calls the script function OnEditKeyDown with the key code as its one argument. Returns true only
// if the call succeeded; what the function returned is not looked at.
bool CSciView::CallKeyHook(int code) {
  ScriptContext* ctx = GetFrameHost().Interpreter();
  // The hook runs where other hooks run: at the prompt or in a held script.
  if (!ctx || !ScriptHooksMayRun()) return false;
  // The object is not used by name; as a local it lives until the return and so spans the script
  // call and the freeing of the arguments.
  HookRun run;
  Datum* args = nullptr;
  CallInfo ci{0, 0, 1, ctx};
  if (!ql_CreateArgs(&args, 1, 0, 1, &ci)) return false;
  ql_Number(&args[1], code);
  ci.ctx = ctx;
  Datum* result = nullptr;
  const int ok = vn_ExecuteFunction_2(ctx, "OnEditKeyDown", args, &result, &ci);
  // The arguments are freed on success and failure alike, but result is handed over only after a
  // successful call.
  ql_FreeArgs(args, ok ? result : nullptr, &ci);
  return ok != 0;
}

bool CSciView::ShowDataTip(int position) {
  if (position < 0) return false;
  // The expression under the mouse: word characters and the dots between
  // them, in the control's UTF-8 bytes (names are ASCII).
  const long length = m_editor->Send(QsciScintillaBase::SCI_GETLENGTH);
  // SCI_GETCHARAT may return a byte from 0x80 up as a negative number; the mask brings it back to
  // 0 to 255 before the test.
  auto part_of_name = [&](long at) {
    const int c = int(m_editor->Send(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(at)));
    return x_ascii_isalnum(c & 0xFF) || c == '_' || c == '.';
  };
  // The range grows both ways from the mouse. In "sum = p.val;" with the mouse on the v, position
  // 8, start goes down to 6 and end up to 11, which gives "p.val".
  long start = position, end = position;
  while (start > 0 && part_of_name(start - 1)) --start;
  while (end < length && part_of_name(end)) ++end;
  // Nothing is asked for when the mouse is not on a name, or when the run is longer than 255
  // bytes.
  if (end <= start || end - start > 255) return false;
  std::string word;
  for (long at = start; at < end; ++at)
    word.push_back(char(m_editor->Send(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(at))));
  std::string tip;
  // The last argument is the mouse's offset within the expression, 2 for the v of "p.val", so that
  // the host can tell which part is meant.
  if (!GetFrameHost().DataTipText(word.c_str(), &tip, int(position - start))) return false;
  // The tip is anchored at the start of the expression and so appears in the same place whichever
  // letter the mouse rests on.
  m_editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPSHOW, static_cast<unsigned long>(start), tip.c_str());
  return true;
}

void CSciView::OnToggleBreakpoint() { ToggleBreakpoint(GetFrameHost().Interpreter(), m_doc, m_editor->GetCaretLine()); }

void CSciView::RemoveAllBreakpoints() {
  // Ctrl+F9: every breakpoint goes, from the list and the interpreter, and
  // with it every marker of the open editors.
  CBreakPointList::RemoveAll(GetFrameHost().Interpreter());
  for (CSciDoc* d : ScriptDocuments())
    if (CSciEditor* e = d->Editor()) e->DeleteAllBreakpointMarkers();
}

// Looks up the selection or, without one, the word at the caret, and returns it. An empty result
// means there was no word.
std::string CSciView::OnHelp() {
  std::string word;
  if (m_editor->HasSelection()) {
    word = m_editor->selectedText().toStdString();
  } else {
    int index = 0, line = 0;
    m_editor->getCursorPosition(&line, &index);
    // Only the first 999 characters of the line are examined; a caret behind them finds no word.
    const std::string text = m_editor->text(line).left(999).toStdString();
    // index counts characters; the line text is UTF-8.
    const long lineStart = m_editor->Send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    // The caret's offset is taken in bytes to match the UTF-8 text. In "é=foo" the caret before
    // the f has index 2 but byte offset 3.
    const size_t caret = size_t(m_editor->Send(QsciScintillaBase::SCI_GETCURRENTPOS) - lineStart);
    // The character after the caret decides: a caret directly behind the last letter of a word
    // finds nothing, and neither does one at the line end.
    if (caret >= text.size() || !word_char(text[caret])) return "";
    size_t b = caret, e = caret;
    while (b > 0 && word_char(text[b - 1])) --b;
    while (e < text.size() && word_char(text[e])) ++e;
    word = text.substr(b, e - b);
  }
  if (word.empty()) return "";
  const std::string help = GetHelpFilePath();
  // Without a help file nothing is shown, but the word is still returned.
  if (!help.empty()) ShowHelpKeyword(word.c_str(), help);
  return word;
}

void CSciView::OnFileWatchNotify(int watch) {
  if (AskReloadModifiedFile(watch) && m_doc) m_doc->ReloadFromFile();
}

bool CSciView::CommandEnabled(int id) const {
  switch (id) {
    case ID_EDIT_COPY:
    case ID_EDIT_CUT:
    // Scintilla's SCI_CLEAR would delete the next character when nothing is selected; this test
    // keeps the command to selections.
    case ID_EDIT_CLEAR: return m_editor->HasSelection();
    case ID_EDIT_PASTE: return m_editor->Send(QsciScintillaBase::SCI_CANPASTE) != 0;
    case ID_EDIT_UNDO: return m_editor->Send(QsciScintillaBase::SCI_CANUNDO) != 0;
    case ID_EDIT_REDO: return m_editor->Send(QsciScintillaBase::SCI_CANREDO) != 0;
    // Commands without a condition count as enabled, unknown numbers too, so callers have to check
    // the number first as SciViewCommandState does.
    default: return true;
  }
}

bool CSciView::OnCommand(int id) {
  const struct {
    int id;
    unsigned message;
  } edits[] = {{ID_EDIT_COPY, QsciScintillaBase::SCI_COPY},   {ID_EDIT_CUT, QsciScintillaBase::SCI_CUT},
               {ID_EDIT_CLEAR, QsciScintillaBase::SCI_CLEAR}, {ID_EDIT_PASTE, QsciScintillaBase::SCI_PASTE},
               {ID_EDIT_UNDO, QsciScintillaBase::SCI_UNDO},   {ID_EDIT_REDO, QsciScintillaBase::SCI_REDO},
               {ID_EDIT_SELECT_ALL, QsciScintillaBase::SCI_SELECTALL}};
  for (const auto& e : edits)
    if (e.id == id) {
      // A disabled edit command is dropped but still counts as handled, so it is not offered
      // elsewhere.
      if (CommandEnabled(id)) m_editor->Send(e.message);
      return true;
    }
  switch (id) {
    case ID_HELP_F1: OnHelp(); return true;
    case ID_TOGGLE_BREAKPOINT: OnToggleBreakpoint(); return true;
    case ID_REMOVE_BREAKPOINTS: RemoveAllBreakpoints(); return true;
    case ID_SAVE_EXECUTE: return true;
    case ID_FILE_PRINT: OnPrint(true, false); return true;
    case ID_FILE_PRINT_DIRECT: OnPrint(false, false); return true;
    case ID_FILE_PRINT_PREVIEW: OnPrint(false, true); return true;
    case ID_FILE_SAVE_: if (m_doc) m_doc->DoSave(m_doc->GetPathName()); return true;
    case ID_FILE_SAVE_AS_: if (m_doc) m_doc->DoSave(""); return true;
    case ID_FILE_CLOSE_:
      // Closing goes through the frame, so that its closeEvent can ask about unsaved changes.
      if (m_doc && m_doc->Frame()) m_doc->Frame()->close();
      return true;
    default: return false;
  }
}

int CSciView::Print(QPrinter* printer, bool selectionOnly) {
  QPainter painter;
  // Returns the number of pages, or 0 if there is no printer or the painter cannot start on it.
  if (!printer || !painter.begin(printer)) return 0;
  const QRect page(0, 0, printer->width(), printer->height());
  // A wish for the selection is honoured only if there is one; otherwise the whole text is
  // printed.
  const int pages = m_editor->Paginate(&painter, page, selectionOnly && m_editor->HasSelection());
  for (int i = 0; i < pages; ++i) {
    // The printer already starts on a first page, so a new one is asked for only between pages;
    // three pages need two calls.
    if (i > 0) printer->newPage();
    m_editor->PrintPage(&painter, page, i);
  }
  painter.end();
  m_editor->EndPrinting();
  return pages;
}

// A preview takes precedence over the dialog. With both flags false the whole text goes to the
// printer at once, even if something is selected.
void CSciView::OnPrint(bool dialog, bool preview) {
  QPrinter* printer = GetFrameHost().Printer();
  if (!printer) return;
  const bool selection = m_editor->HasSelection();
  if (preview) {
    QPrintPreviewDialog dlg(printer, window());
    // The preview can ask for its pages again, for example after a change of paper, and each
    // request runs a complete Print. The selection state is captured by value from before the
    // dialog opened.
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this, selection](QPrinter* p) { Print(p, selection); });
    dlg.exec();
    return;
  }
  bool selectionOnly = false;
  if (dialog) {
    QPrintDialog dlg(printer, window());
    RefuseUnwritablePrintFile(
        &dlg, [](QWidget* owner, const std::string& text) { AppMessageBox(owner, text, MB_OK | MB_ICONWARNING); });
    // "Selection" is offered, and chosen, only when there is one.
    dlg.setOption(QAbstractPrintDialog::PrintSelection, selection);
    // The range is set before each dialog because the printer object comes from the frame host and
    // would otherwise still hold an earlier choice.
    printer->setPrintRange(selection ? QPrinter::Selection : QPrinter::AllPages);
    if (dlg.exec() != QDialog::Accepted) return;
    selectionOnly = printer->printRange() == QPrinter::Selection;
  }
  Print(printer, selectionOnly);
}

// ---- the debugger's entry points ----------------------------------------------------

void CSciView::ShowCurrentLine(CSciDoc* doc, int line) {
  if (!doc) return;
  // The marker is taken out of the other editors first, so that a single line in all open scripts
  // is shown as the current one.
  for (CSciDoc* d : ScriptDocuments())
    if (d != doc)
      if (CSciEditor* e = d->Editor()) e->DeleteAllMarkers(SCI_MARKER_CURRENT);
  doc->RestoreFrame();
  SetActiveScriptDocument(doc);
  CSciEditor* e = doc->Editor();
  if (!e) return;
  e->DeleteAllMarkers(SCI_MARKER_CURRENT);
  e->SetMarker(line, SCI_MARKER_CURRENT, true);
  e->Send(QsciScintillaBase::SCI_ENSUREVISIBLEENFORCEPOLICY, static_cast<unsigned long>(std::max(line - 1, 0)));
  e->Send(QsciScintillaBase::SCI_GOTOLINE, static_cast<unsigned long>(std::max(line - 1, 0)));
}

void CSciView::ClearCurrentLine(CSciDoc* doc) {
  if (!doc) return;
  if (CSciEditor* e = doc->Editor()) e->DeleteAllMarkers(SCI_MARKER_CURRENT);
}

bool CSciView::ToggleBreakpoint(ScriptContext* ctx, CSciDoc* doc, int line) {
  // Breakpoints are listed by path, so a document that has no name yet cannot have one.
  if (!ctx || !doc || doc->GetPathName().empty()) return false;
  CSciEditor* e = doc->Editor();
  if (!e) return false;
  // The list's rules: a blank line's breakpoint goes to the next
  // statement; one the interpreter no longer knows is cleared where its
  // marker stands.
  const CBreakPointList::ToggleResult r =
      CBreakPointList::Toggle(ctx, doc->GetPathName(), line, e->HasMarker(line, SCI_MARKER_BREAKPOINT));
  if (r.kind == CBreakPointList::ToggleResult::Refused) {
    // A line without code: a beep, and the reason where the user looks
    // (a script that was never loaded has no code anywhere yet).
    ConsoleBeep(CONSOLE_BEEP_QUESTION);
    char text[512];
    std::snprintf(text, sizeof text, ResString(61239).c_str(), doc->FileTitle().c_str(), line);
    GetFrameHost().SetStatusTexts(text, nullptr, nullptr);
    return false;
  }
  e->SetMarker(r.markerLine, SCI_MARKER_BREAKPOINT, r.kind == CBreakPointList::ToggleResult::Set);
  return true;
}

void CSciView::ApplyBreakpoints(ScriptContext* ctx, CSciDoc* doc) {
  if (!doc) return;
  CSciEditor* e = doc->Editor();
  // Old markers go first, even when there is no path or interpreter, so that none is left from an
  // earlier state.
  if (e) e->DeleteAllBreakpointMarkers();
  if (doc->GetPathName().empty() || !ctx) return;
  // Apply runs even if the document has no editor; only the drawing of the markers is skipped
  // then.
  for (int line : CBreakPointList::Apply(ctx, doc->GetPathName()))
    if (e) e->SetMarker(line, SCI_MARKER_BREAKPOINT, true);
}

// ---- the main frame's command path ------------------------------------------------

CSciView* ActiveSciView() {
  QMdiArea* mdi = GetFrameHost().MdiArea();
  QMdiSubWindow* active = mdi ? mdi->activeSubWindow() : nullptr;
  // The cast gives null for a missing window and for one of another kind, so the single test below
  // covers both.
  auto* frame = dynamic_cast<CSciFrame*>(active);
  if (!frame || !frame->Document()) return nullptr;
  return frame->Document()->GetSciView();
}

namespace {
// Keeps other commands away from the view, and so has to list each number that OnCommand handles.
bool is_view_command(int id) {
  switch (id) {
    case ID_EDIT_CLEAR: case ID_EDIT_COPY: case ID_EDIT_CUT: case ID_EDIT_PASTE: case ID_EDIT_SELECT_ALL:
    case ID_EDIT_UNDO: case ID_EDIT_REDO: case ID_HELP_F1: case ID_TOGGLE_BREAKPOINT: case ID_REMOVE_BREAKPOINTS:
    case ID_SAVE_EXECUTE: case ID_FILE_SAVE_: case ID_FILE_SAVE_AS_: case ID_FILE_CLOSE_:
    case ID_FILE_PRINT: case ID_FILE_PRINT_DIRECT: case ID_FILE_PRINT_PREVIEW:
      return true;
    default:
      return false;
  }
}
}  // namespace

// Returns 1 if the active script view handled the command and -1 if it is not one for a script
// view or none is active.
int SciViewCommand(int id) {
  CSciView* v = ActiveSciView();
  if (!v || !is_view_command(id)) return -1;
  return v->OnCommand(id) ? 1 : -1;
}

// Returns 1 for enabled, 0 for disabled and -1 for not concerned: Copy without a selection gives
// 0, but -1 while another kind of window is active.
int SciViewCommandState(int id) {
  CSciView* v = ActiveSciView();
  if (!v || !is_view_command(id)) return -1;
  return v->CommandEnabled(id) ? 1 : 0;
}
