// OBJ_EDITOR: the script object of the text editor's documents.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "obj/objreg.h"
#include "rich_doc.h"
#include "rich_frame.h"
#include "dialogs/frame_host.h"
#include "rich_view.h"
#include "rtf/rtf_codec.h"
#include "xlib/x_crossing.h"

namespace {

// Lets scripts create, read and change the editor's documents. ObjEditorCallback receives the
// messages and hands get and set to ScriptGetProperty and ScriptSetProperty, which switch on a
// numeric id and work mainly through the document's view; without a view a get gives null and a
// set gives 0. Arguments start at a[1], and a failed Check leaves its code in st->error. Text
// leaves through To1252 and comes in through From1252, while file names go through FileName.
bool IsNumber(const Datum& d) { return d.type == DT_REAL_SCALAR || d.type == DT_REAL_MATRIX; }
int Count(const Datum& d) { return d.type == DT_REAL_SCALAR ? 1 : d.u.m.count; }
// Matrix elements count from 1. For a scalar k is ignored, so a caller that reads past element 1
// has to test Count first.
double Element(const Datum& d, int k) { return d.type == DT_REAL_SCALAR ? d.u.num : d.u.m.re[k]; }

// Argument letters: n number of one element, t text of one element, V real
// matrix of any size. False with the status code set.
bool Check(const char* letters, Datum* a, ObjStatus* st) {
  // There is one letter for each argument, so the length of the string is the exact count
  // demanded: "nn" with a single argument gives QL_E_NARGS.
  const int want = int(std::strlen(letters));
  if (st->nargs != want) {
    st->error = int32_t(QL_E_NARGS);
    return false;
  }
  for (int k = 1; k <= want; ++k) {
    const char c = letters[k - 1];
    const bool number = c == 'n' || c == 'V';
    if (number ? !IsNumber(a[k]) : a[k].type != DT_STRING_MATRIX) {
      st->error = int32_t(QL_E_ARGTYPE);
      return false;
    }
    // A 1 by 1 matrix passes for "n" just as a scalar does, since Element reads both. For "V" the
    // caller tests the size itself.
    if (c != 'V' && Count(a[k]) != 1) {
      st->error = int32_t(QL_E_ARGFORMAT);
      return false;
    }
  }
  return true;
}

int Int(const Datum& d) {
  const double x = Element(d, 1);
  // The test is a negated less-than so that NaN, for which the comparison is false, also gives 0;
  // converting NaN or an out-of-range value to int would be undefined. In range the fraction is
  // dropped: 2.9 gives 2 and -2.9 gives -2.
  if (!(std::fabs(x) < 2147483648.0)) return 0;
  return int(std::trunc(x));
}

std::string Text(const Datum& d) {
  // An empty matrix and a null element both read as the empty text.
  const char* s = d.u.m.count >= 1 ? d.u.m.str[1] : nullptr;
  return s ? s : "";
}

// Scripts get Windows-1252 texts; a character 1252 lacks becomes "?".
std::string To1252(const QString& s) {
  std::string out;
  out.reserve(size_t(s.size()));
  for (QChar c : s) {
    unsigned char b = 0;
    // One byte goes out for each UTF-16 unit, so offsets into the result match offsets into the
    // QString.
    out += rtf::ToCp1252(c.unicode(), &b) ? char(b) : '?';
  }
  return out;
}
// A character lost on the way into the script comes in as the '?' it is
// shown as: the editor neither shows nor saves the control byte for it.
QString From1252(const std::string& s) {
  return QString::fromStdString(xtext::to_system(xtext::ScriptText::of_bytes(s)).utf8());
}

// A file name of a script as the system names it; none (refused on the
// event log, naming the function) for a name that lost a character.
std::optional<std::string> FileName(const char* function, const std::string& text) {
  const auto name = xtext::name_for(function, xtext::ScriptText::of_bytes(text));
  if (!name) return std::nullopt;
  return name->utf8();
}

Datum* Number(double x, ObjStatus* st) {
  Datum* r = ql_number(x);
  if (!r) st->error = int32_t(QL_E_NOMEM);
  return r;
}

Datum* String(const std::string& s, ObjStatus* st) {
  Datum* r = CreateString(s.c_str());
  if (!r) st->error = int32_t(QL_E_NOMEM);
  return r;
}

// The plain text the way the control gives it: paragraphs end in "\r\n".
QString ControlText(const QTextDocument* doc) {
  // Soft breaks become "\n" first so that the next step widens them together with the paragraph
  // ends. The result is longer than the document's own count: two paragraphs "a" and "b" take 3
  // positions there but 4 characters here.
  QString t = doc->toPlainText();
  t.replace(QChar::LineSeparator, '\n');
  t.replace("\n", "\r\n");
  return t;
}

}  // namespace

// A null result without st->error means there is nothing to give: no view, an unknown id, or an
// empty document for id 5.
Datum* CRichDoc::ScriptGetProperty(int id, Datum* a, ObjStatus* st) {
  CRichView* view = GetView();
  if (!view) return nullptr;
  QTextDocument* doc = view->document();
  switch (id) {
    case 1: {
      if (!Check("n", a, st)) return nullptr;
      const int line = Int(a[1]);
      // Lines count from 0, and a line out of range gives the empty text instead of an error.
      if (line < 0 || line >= view->LineCount()) return String("", st);
      return String(To1252(view->LineText(line).left(1025)), st);
    }
    case 2:
      return Number(view->LineCount(), st);
    case 3:
      return Number(doc->isModified() ? 1 : 0, st);
    case 4: {
      // selectedText marks breaks with U+2029 and U+2028, not newlines. A paragraph end becomes
      // "\r\n" but a soft break a bare "\n", unlike id 5, where both become "\r\n".
      QString sel = view->textCursor().selectedText();
      sel.replace(QChar::ParagraphSeparator, "\r\n");
      sel.replace(QChar::LineSeparator, "\n");
      return String(To1252(sel), st);
    }
    case 5: {
      if (doc->isEmpty()) return nullptr;
      return String(To1252(ControlText(doc)), st);
    }
    case 6:
      if (!Check("n", a, st)) return nullptr;
      return Number(view->LineFromChar(Int(a[1])), st);
    case 7:
      if (!Check("n", a, st)) return nullptr;
      return Number(view->LineIndex(Int(a[1])), st);
    case 8: {
      if (st->nargs >= 1) {
        if (!Check("n", a, st)) return nullptr;
        // The argument is a character position, not a line number: LineLength looks up the line
        // around it.
        return Number(view->LineLength(Int(a[1])), st);
      }
      // The unselected characters on the lines that hold the selection.
      const QTextCursor c = view->textCursor();
      // With a line that starts at 10 and is 20 long, and a selection from 13 to 18, first is 10
      // and end is 30, so the answer is (13 - 10) + (30 - 18) = 15.
      const int first = view->LineIndex(view->LineFromChar(c.selectionStart()));
      const int lastLine = view->LineFromChar(c.selectionEnd());
      const int end = view->LineIndex(lastLine) + view->LineLength(view->LineIndex(lastLine));
      return Number((c.selectionStart() - first) + std::max(0, end - c.selectionEnd()), st);
    }
    case 9:
      return String(GetPathName(), st);
    case 10:
      return Number(double(view->winId()), st);
    case 11:
      return Number(view->isReadOnly() ? 1 : 0, st);
    case 12: {
      Datum* r = CreateRealMatrix(1, 2);
      if (!r) {
        st->error = int32_t(QL_E_NOMEM);
        return nullptr;
      }
      const QTextCursor c = view->textCursor();
      r[1].u.m.re[1] = c.selectionStart() + 1;
      r[1].u.m.re[2] = c.selectionEnd() + 1;
      return r;
    }
    case 200: {
      if (st->nargs != 0) {
        st->error = int32_t(QL_E_NARGS);
        return nullptr;
      }
      const QMimeData* m = QApplication::clipboard()->mimeData();
      return Number(m && m->hasText() ? 1 : 0, st);
    }
    default:
      return nullptr;
  }
}

// Gives 1 when the change was made and 0 when it was refused or there was nothing to do; argument
// faults found by Check also set st->error. Id 2 changes nothing and answers whether an undo step
// exists.
int CRichDoc::ScriptSetProperty(int id, Datum* a, ObjStatus* st) {
  CRichView* view = GetView();
  if (!view) return 0;
  QTextDocument* doc = view->document();
  switch (id) {
    case 1: {
      if (!Check("t", a, st)) return 0;
      QTextCursor c(doc);
      // The text is replaced through a cursor over the whole document, which undo can take back;
      // setPlainText would reset the undo history.
      c.select(QTextCursor::Document);
      QString text = From1252(Text(a[1]));
      text.replace("\r\n", "\n");
      c.insertText(text);
      return 1;
    }
    case 2: return doc->isUndoAvailable() ? 1 : 0;
    case 3: view->textCursor().removeSelectedText(); return 1;
    case 4: view->copy(); return 1;
    case 5: view->cut(); return 1;
    case 6: doc->clearUndoRedoStacks(); return 1;
    case 7:
      if (!Check("n", a, st)) return 0;
      // Negative numbers become 0, which the view takes as no limit. The limit is tested in the
      // view's key and paste handlers, so text set through ids 1 and 9 is not measured against it.
      view->m_maxLength = std::max(0, Int(a[1]));
      return 1;
    case 8: view->OnCommand(57637); return 1;
    case 9: {
      if (!Check("t", a, st)) return 0;
      QString text = From1252(Text(a[1]));
      text.replace("\r\n", "\n");
      view->textCursor().insertText(text);
      return 1;
    }
    case 10: {
      int flag = 1;
      if (st->nargs >= 1) {
        if (!Check("n", a, st)) return 0;
        flag = Int(a[1]);
      }
      doc->setModified(flag != 0);
      // The change notice of the control comes only when its flag really changes, so the
      // document's own flag is also set directly.
      SetModifiedFlag(flag != 0);
      return 1;
    }
    case 12: {
      if (!Check("nn", a, st)) return 0;
      const int len = view->TextLength();
      int start = Int(a[1]), end = Int(a[2]);
      // -1 as the end selects to the end of the text, as the control does.
      if (end < 0) end = len;
      QTextCursor c(doc);
      // The start is the anchor and the end the caret, so a start greater than the end gives a
      // backward selection. In a text of length 10, (3, -1) selects from 3 to 10.
      c.setPosition(std::clamp(start, 0, len));
      c.setPosition(std::clamp(end, 0, len), QTextCursor::KeepAnchor);
      view->setTextCursor(c);
      return 1;
    }
    case 13: {
      if (!Check("n", a, st)) return 0;
      const int width = Int(a[1]);
      // The same range as the number box of the view's tab stop command.
      if (width < 1 || width > 16) return 0;
      view->SetTabWidth(width);
      return 1;
    }
    case 14: {
      if (!doc->isUndoAvailable()) return 0;
      view->undo();
      return 1;
    }
    case 15: {
      if (!Check("n", a, st)) return 0;
      QScrollBar* bar = view->verticalScrollBar();
      // The scroll bar counts pixels, so lines are turned into line spacings: 3 lines at a spacing
      // of 16 move it by 48. Negative numbers scroll up, and the bar keeps itself within its
      // range.
      bar->setValue(bar->value() + Int(a[1]) * view->fontMetrics().lineSpacing());
      return 1;
    }
    case 16: {
      if (st->nargs >= 1 && !IsNumber(a[1])) {
        st->error = int32_t(QL_E_ARGTYPE);
        return 0;
      }
      // An unmodified document counts as saved. A nonzero argument goes through SaveModified, the
      // call the frame makes before closing; otherwise DoSave runs directly, told whether the
      // document still lacks a path.
      if (!m_modified) return 1;
      if (st->nargs >= 1 && Element(a[1], 1) != 0) return SaveModified() ? 1 : 0;
      return DoSave(m_path.empty()) ? 1 : 0;
    }
    case 17: {
      if (!Check("n", a, st)) return 0;
      return GetFrame() && GetFrame()->ActivateFrame(Int(a[1])) ? 1 : 0;
    }
    case 18: {
      if (!Check("t", a, st)) return 0;
      const auto named = FileName("ObjSet", Text(a[1]));
      if (!named) return 0;
      const std::string& path = *named;
      // The new name is taken only after the write succeeded, so a failed save leaves the old one.
      // realpath needs an existing file, which is why it comes after the save; if it fails, the
      // path stays as given.
      if (!OnSaveDocument(path)) return 0;
      char full[4096];
      SetPathName(realpath(path.c_str(), full) ? full : path, true);
      return 1;
    }
    case 19: {
      std::string path;
      if (st->nargs >= 1 && a[1].type == DT_STRING_MATRIX) path = Text(a[1]);
      // Changes the name without writing a file here. The path is made absolute by its text alone,
      // so the file need not exist; an empty or absent text makes the document untitled again.
      // Both ways end with the modified flag set, as nothing is saved under the new name yet.
      if (!path.empty()) {
        const auto named = FileName("ObjSet", path);
        if (!named) return 0;
        path = *named;
        SetPathName(std::filesystem::absolute(path).lexically_normal().string(), true);
      } else {
        m_path.clear();
        SetTitle(CRichDocList::Get().NextTitle());
        objreg_set_name(m_handle, m_title.c_str());
      }
      doc->setModified(true);
      SetModifiedFlag(true);
      return 1;
    }
    case 21:
      // 0 when the job could not start (the reason in the event log), not
      // a success for a page that never came out; no box a script would
      // wait on.
      return view->OnFilePrint(true, false) ? 1 : 0;
    case 22: {
      if (!Check("n", a, st)) return 0;
      QTextCharFormat f;
      // The size comes in twentieths of a point and is at least 1: 240 gives 12 points.
      f.setFontPointSize(std::max(1, Int(a[1])) / 20.0);
      view->mergeCurrentCharFormat(f);
      return 1;
    }
    case 23: {
      if (!Check("t", a, st)) return 0;
      QTextCharFormat f;
      f.setFontFamilies(QStringList{QString::fromStdString(Text(a[1]).substr(0, 32))});
      view->mergeCurrentCharFormat(f);
      return 1;
    }
    case 24: {
      if (!Check("V", a, st)) return 0;
      if (Count(a[1]) < 3) {
        st->error = int32_t(QL_E_ARGFORMAT);
        return 0;
      }
      // Brings a number into 0 to 255 even when it is negative, where % alone would keep the sign:
      // -1 gives 255 and 256 gives 0. The first part lands in the lowest byte, where
      // SetSelectionColor looks for red.
      const auto part = [&](int k) { return unsigned(((long long)Element(a[1], k) % 256 + 256) % 256); };
      view->SetSelectionColor(part(1) | part(2) << 8 | part(3) << 16);
      return 1;
    }
    case 25: {
      if (!Check("n", a, st)) return 0;
      const int v = Int(a[1]);
      view->setAlignment(v == 1 ? Qt::AlignRight : v == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
      return 1;
    }
    case 26:
      if (!Check("n", a, st)) return 0;
      view->setReadOnly(Int(a[1]) != 0);
      return 1;
    default:
      return 0;
  }
}

// The meaning of the result follows the message: a handle or 0 for create, a Datum pointer as an
// integer for get, 1 or 0 for set. Create accepts nothing, a number (nonzero for rich), a path, or
// a path and a number; other arguments give 0.
intptr_t ObjEditorCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* doc = static_cast<CRichDoc*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: {
      std::string path;
      int rich = 0;
      if (st->nargs == 1 && IsNumber(args[1]) && Count(args[1]) == 1) {
        rich = Element(args[1], 1) != 0;
      } else if (st->nargs == 1 && args[1].type == DT_STRING_MATRIX && Count(args[1]) == 1) {
        path = Text(args[1]);
      } else if (st->nargs == 2 && args[1].type == DT_STRING_MATRIX && Count(args[1]) == 1 && IsNumber(args[2]) &&
                 Count(args[2]) == 1) {
        path = Text(args[1]);
        rich = Element(args[2], 1) != 0;
      } else if (st->nargs != 0) {
        return 0;
      }
      CRichDocList& list = CRichDocList::Get();
      if (!path.empty()) {
        const auto named = FileName("ObjCreate", path);
        if (!named) return 0;
        path = *named;
        const std::string full = std::filesystem::absolute(path).lexically_normal().string();
        // A file already open gives the handle it has, so creating it twice does not make a second
        // document. The path is made absolute first so that a relative spelling is found too.
        if (CRichDoc* open = list.FindDocument(full, true)) return open->GetHandle();
        if (GetFrameHost().ActivateOtherDocument(full)) return 0;
        path = full;
      }
      CRichDoc* made = list.OpenDocumentFile(path.empty() ? nullptr : path.c_str(), true, rich);
      return made ? made->GetHandle() : 0;
    }
    case OBJ_MSG_DESTROY:
      // The list is asked before the pointer is used, since the document may already have been
      // closed from its window.
      if (doc && CRichDocList::Get().Holds(doc)) CRichDocList::Get().CloseDocument(doc);
      return 0;
    case OBJ_MSG_GET:
      return doc ? reinterpret_cast<intptr_t>(doc->ScriptGetProperty(method, args, st)) : 0;
    case OBJ_MSG_SET:
      return doc ? doc->ScriptSetProperty(method, args, st) : 0;
    default:
      return 0;
  }
}

int RegisterEditorObjectType() { return objreg_register_type(OBJ_EDITOR, "OBJ_EDITOR", ObjEditorCallback); }
