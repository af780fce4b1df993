// The script object of script editors, OBJ_SYNEDITOR (type 24): scripts open
// editors, read and change their text, move the caret, search, fold and
// save. Lines and positions seen by scripts count characters from 1; texts
// are Windows-1252 on the script side.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <algorithm>
#include <string>

#include "lm_sl/ql_extension.h"
#include "obj/objreg.h"
#include "sci_doc.h"
#include "sci_editor.h"
#include "sci_view.h"
#include "app_object_args.h"
#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"

using namespace appobj;

namespace {

using Sci = QsciScintillaBase;

// A script's text for the control: a character lost on the way into the
// script is the '?' it is shown as, so that the editor neither shows nor
// saves the control byte that stands for it.
std::string to_utf8(const char* text) {
  // A null text becomes an empty string, so the callers hand over the result of text_of without a
  // check of their own.
  return text ? xtext::to_system(xtext::ScriptText::of_bytes(text)).utf8() : std::string();
}

// A script text of UTF-8 (characters without a byte become '?').
Datum* script_text(const std::string& utf8, ObjStatus* st) {
  char* t = x_utf8_to_locale(utf8.c_str());
  // A failed conversion is reported as QL_E_NOMEM with a null result. Past this check the buffer
  // belongs to this function, which frees it once the Datum has been built.
  if (!t) {
    st->error = QL_E_NOMEM;
    return nullptr;
  }
  Datum* r = text(t, st);
  x_free(t);
  return r;
}

// Takes byte positions, with to left out. The control ends the text with a NUL and does not count
// it, hence the extra byte: from 3 to 7 needs a buffer of 5, the control returns 4, and the resize
// drops the NUL.
std::string range_text(CSciEditor* e, long from, long to) {
  if (to <= from) return "";
  std::string buf(size_t(to - from) + 1, '\0');
  const long got = e->SendScintilla(Sci::SCI_GETTEXTRANGE, from, to, buf.data());
  buf.resize(size_t(std::max(got, 0L)));
  return buf;
}

// The line (from 0) as text without its line end, whatever that end is.
std::string line_text(CSciEditor* e, long line) {
  // The check has to come before the calls below: Scintilla takes a negative line as the line of
  // the selection and would return text the script did not ask for.
  if (line < 0 || line >= e->Send(Sci::SCI_GETLINECOUNT)) return "";
  const long start = e->Send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const long end = e->Send(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
  return range_text(e, start, end);
}

long line_of(const Datum& d) { return long(int_of(d)) - 1; }

Datum* vector2(double a, double b, ObjStatus* st) { return real_matrix(1, 2, {a, b}, st); }

void goto_line_visible(CSciView* view, long line) {
  CSciEditor* e = view->Editor();
  line = std::clamp(line, 0L, std::max(0L, e->Send(Sci::SCI_GETLINECOUNT) - 1));
  e->Send(Sci::SCI_ENSUREVISIBLEENFORCEPOLICY, static_cast<unsigned long>(line));
  e->Send(Sci::SCI_GOTOLINE, static_cast<unsigned long>(line));
  e->setFocus();
}

// The script's arguments start at a[1], and check_args has to pass before one of them is read ("n"
// stands for a number, "t" for a text). Refused arguments, an unknown id and a document without a
// view all give null, which the callback returns as 0.
Datum* get_method(CSciDoc* doc, int id, Datum* a, ObjStatus* st) {
  CSciView* view = doc->GetSciView();
  if (!view) return nullptr;
  CSciEditor* e = view->Editor();
  switch (id) {
    case 1:
      if (!check_args("n", a, st)) return nullptr;
      return script_text(line_text(e, line_of(a[1])), st);
    case 2: return number(double(e->Send(Sci::SCI_GETLINECOUNT)), st);
    case 3: return number(e->Send(Sci::SCI_GETMODIFY) ? 1 : 0, st);
    case 4: {
      long s, t;
      // The selection comes as byte positions, which range_text takes as they are; method 12 turns
      // the same pair into character positions. An empty selection gives an empty text.
      e->GetSelection(&s, &t);
      return script_text(range_text(e, s, t), st);
    }
    case 5:
      if (!check_args("", a, st)) return nullptr;
      return script_text(range_text(e, 0, e->Send(Sci::SCI_GETLENGTH)), st);
    case 6: {
      if (!check_args("n", a, st)) return nullptr;
      // A character position from 1 becomes a byte position from 0, because the control counts
      // UTF-8 bytes. In a text starting with "é", the script's position 2 is byte 2, since that
      // letter takes two bytes.
      const long pos = e->BytePos(long(int_of(a[1])) - 1);
      return number(double(e->Send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)) + 1), st);
    }
    case 7: {
      if (!check_args("n", a, st)) return nullptr;
      const long line = line_of(a[1]);
      // Found positions start at 1, so 0 can only mean that there is no such line.
      if (line < 0 || line >= e->Send(Sci::SCI_GETLINECOUNT)) return number(0, st);
      return number(double(e->CharPos(e->Send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line))) + 1), st);
    }
    case 8: {
      long line;
      // Without an argument the caret's line is measured; GetCaretLine counts from 1, hence the
      // -1. A given argument is used as it is, unlike in methods 1 and 7, which go through
      // line_of.
      if (st->nargs == 0) {
        line = e->GetCaretLine() - 1;
      } else {
        if (!check_args("n", a, st)) return nullptr;
        line = int_of(a[1]);  // an index from 0
      }
      if (line < 0 || line >= e->Send(Sci::SCI_GETLINECOUNT)) return number(0, st);
      const long start = e->Send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
      // SCI_LINELENGTH is in bytes and includes the line end, so the count does too: "aé" with its
      // LF is 4 bytes and gives 3 characters.
      const long end = start + e->Send(Sci::SCI_LINELENGTH, static_cast<unsigned long>(line));
      return number(double(e->Send(Sci::SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), end)), st);
    }
    case 9: return script_text(doc->GetPathName(), st);
    case 10: return number(double(view->winId()), st);
    case 11:
      if (!check_args("", a, st)) return nullptr;
      return number(e->IsReadOnly() ? 1 : 0, st);
    case 12: {
      long s, t;
      e->GetSelection(&s, &t);
      return vector2(double(e->CharPos(s) + 1), double(e->CharPos(t) + 1), st);
    }
    case 100: {
      if (!check_args("", a, st)) return nullptr;
      const long pos = e->Send(Sci::SCI_GETCURRENTPOS);
      const long line = e->Send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
      const long start = e->Send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
      return vector2(double(e->Send(Sci::SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), pos) + 1),
                     double(line + 1), st);
    }
    case 102:
      if (!check_args("", a, st)) return nullptr;
      return number(double(e->CharPos(e->Send(Sci::SCI_GETCURRENTPOS)) + 1), st);
    case 200: {
      if (!check_args("", a, st)) return nullptr;
      // Either the clipboard or its data may be null; both cases answer 0.
      const QMimeData* m = QApplication::clipboard() ? QApplication::clipboard()->mimeData() : nullptr;
      return number(m && m->hasText() ? 1 : 0, st);
    }
    case 203: {
      if (!check_args("tnnn", a, st)) return nullptr;
      const std::string what = to_utf8(text_of(a[1]));
      const long from = e->BytePos(long(int_of(a[2])) - 1), to = e->BytePos(long(int_of(a[3])) - 1);
      e->Send(Sci::SCI_SETSEARCHFLAGS, static_cast<unsigned long>(int_of(a[4])));
      // The range is passed on in the order given. Scintilla searches backwards when the start
      // lies behind the end, so a script reverses the search by swapping the two positions.
      e->Send(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
      const long found = e->SendScintilla(Sci::SCI_SEARCHINTARGET, what.size(), what.c_str());
      // An empty search text counts as not found, whatever the control returned. Real positions
      // start at 1, so 0, 0 cannot be taken for a match.
      if (what.empty() || found < 0) return vector2(0, 0, st);
      // After a hit Scintilla sets the target to the match, so its end is read from there and not
      // worked out from the length of the search text.
      const long end = e->Send(Sci::SCI_GETTARGETEND);
      return vector2(double(e->CharPos(found) + 1), double(e->CharPos(end) + 1), st);
    }
    case 204: {
      if (!check_args("n", a, st)) return nullptr;
      const int m = int_of(a[1]);
      if (m < 0 || m > 4) return number(0, st);
      return number(e->Send(Sci::SCI_GETMARGINWIDTHN, static_cast<unsigned long>(m)) != 0 ? 1 : 0, st);
    }
    default: return nullptr;
  }
}

void show_frame(CSciDoc* doc, int command) {
  QMdiSubWindow* f = doc->Frame();
  if (!f) return;
  switch (command) {
    case 0: f->hide(); break;                     // SW_HIDE
    case 2: case 6: case 7: f->showMinimized(); break;  // minimised
    case 3: f->showMaximized(); break;            // SW_SHOWMAXIMIZED
    default:
      // Commands not listed above end here: 1, for example, shows the frame at normal size and
      // then calls RestoreFrame, while 4 and 8 stop after showNormal.
      f->showNormal();
      if (command != 4 && command != 8) doc->RestoreFrame();  // SW_SHOWNOACTIVATE, SW_SHOWNA keep the active one
      break;
  }
}

// Returns 1 when the method was carried out and 0 for refused arguments, an unknown id or a
// missing view. Methods 2, 16 and 18 return the outcome of their own question or save instead.
intptr_t set_method(CSciDoc* doc, int id, Datum* a, ObjStatus* st) {
  CSciView* view = doc->GetSciView();
  if (!view) return 0;
  CSciEditor* e = view->Editor();
  auto args = [&](const char* letters) { return check_args(letters, a, st); };
  switch (id) {
    case 1: {
      if (!args("t")) return 0;
      const std::string t = to_utf8(text_of(a[1]));
      e->SendScintilla(Sci::SCI_SETTEXT, t.c_str());
      return 1;
    }
    case 2:
      if (!args("")) return 0;
      return e->Send(Sci::SCI_CANUNDO) ? 1 : 0;
    case 3: if (!args("")) return 0; e->Send(Sci::SCI_CLEAR); return 1;
    case 4: if (!args("")) return 0; e->Send(Sci::SCI_COPY); return 1;
    case 5: if (!args("")) return 0; e->Send(Sci::SCI_CUT); return 1;
    // Scintilla also sets its save point here, so get method 3 answers 0 afterwards.
    case 6: if (!args("")) return 0; e->Send(Sci::SCI_EMPTYUNDOBUFFER); return 1;
    case 8: if (!args("")) return 0; e->Send(Sci::SCI_PASTE); return 1;
    case 9: {
      if (!args("t")) return 0;
      const std::string t = to_utf8(text_of(a[1]));
      e->SendScintilla(Sci::SCI_REPLACESEL, t.c_str());
      return 1;
    }
    case 12: {
      if (!args("nn")) return 0;
      // The first position becomes the anchor and the second the caret: 5, 2 selects the same
      // characters as 2, 5 but leaves the caret at the front.
      e->Send(Sci::SCI_SETSEL, static_cast<unsigned long>(e->BytePos(long(int_of(a[1])) - 1)),
              e->BytePos(long(int_of(a[2])) - 1));
      return 1;
    }
    case 13: {
      if (!args("n")) return 0;
      const int w = int_of(a[1]);
      // Widths from 1 to 16 are accepted; 0 or 17 returns 0 and leaves the old width in place.
      if (w < 1 || w > 16) return 0;
      e->Send(Sci::SCI_SETTABWIDTH, static_cast<unsigned long>(w));
      return 1;
    }
    case 14: e->Send(Sci::SCI_UNDO); return 1;
    case 15:
      if (!args("n")) return 0;
      goto_line_visible(view, line_of(a[1]));
      return 1;
    case 16: {
      // The count is checked by hand because the argument is optional. This comes before the test
      // for changes, so a wrong count is an error for an unmodified document too.
      if (st->nargs > 1) {
        st->error = QL_E_NARGS;
        return 0;
      }
      if (st->nargs == 1 && !args("n")) return 0;
      if (!doc->IsModified()) return 1;
      // A nonzero argument takes the way of a closing window, SaveModified; 0 or no argument saves
      // directly under the present name.
      if (st->nargs == 1 && int_of(a[1]) != 0) return doc->SaveModified() ? 1 : 0;
      return doc->DoSave(doc->GetPathName()) ? 1 : 0;
    }
    case 17:
      if (!args("n")) return 0;
      show_frame(doc, int_of(a[1]));
      return 1;
    case 18: {
      if (!args("t")) return 0;
      const char* name = text_of(a[1]);
      if (!name || !*name) return doc->DoSave("") ? 1 : 0;  // asks for a name
      const auto path = file_name_of("ObjSet", name);
      // A name that file_name_of cannot turn into a path returns 0 and nothing is saved.
      return path && doc->DoSave(*path) ? 1 : 0;
    }
    case 19: {
      if (!args("t")) return 0;
      const char* name = text_of(a[1]);
      if (name && *name) {
        const auto path = file_name_of("ObjSet", name);
        if (!path) return 0;
        doc->SetPathName(*path, false);
      } else {
        doc->ClearPathName();
      }
      // Only the name changes here, nothing is written. Method 16 skips an unmodified document, so
      // the flag is what makes the next save write the text under the new name.
      doc->SetModifiedFlag(true);
      return 1;
    }
    case 26:
      if (!args("n")) return 0;
      e->SetReadOnly(int_of(a[1]) != 0);
      doc->UpdateTitle();
      return 1;
    case 104: {
      if (!args("n")) return 0;
      const long pos = e->BytePos(long(int_of(a[1])) - 1);
      // As in goto_line_visible, the fold around the position is opened before the caret goes
      // there.
      e->Send(Sci::SCI_ENSUREVISIBLEENFORCEPOLICY,
              static_cast<unsigned long>(e->Send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos))));
      e->Send(Sci::SCI_GOTOPOS, static_cast<unsigned long>(pos));
      e->setFocus();
      return 1;
    }
    case 201:
      if (!args("")) return 0;
      e->ToggleAllFolds();
      return 1;
    case 202:
      e->Send(Sci::SCI_SETMARGINLEFT, 0, 1);
      // The range 0 to -1 means the whole document. With a container lexer Scintilla asks for the
      // styles, which leads to the lexer's styleText.
      e->Send(Sci::SCI_COLOURISE, 0, -1);
      e->viewport()->update();
      return 1;
    case 203: {
      if (!args("nn")) return 0;
      const int m = int_of(a[1]);
      const bool on = int_of(a[2]) != 0;
      long width = 0;
      // A width of 0 hides a margin, and get method 204 reads it back that way. The line number
      // margin is measured in its own style, with room for five digits and one more character;
      // margins 1 and 2 get 16 pixels. Other numbers change nothing and still return 1.
      if (m == 0) width = on ? e->SendScintilla(Sci::SCI_TEXTWIDTH, uintptr_t(Sci::STYLE_LINENUMBER), "_99999") : 0;
      else if (m == 1 || m == 2) width = on ? 16 : 0;
      else return 1;
      e->Send(Sci::SCI_SETMARGINWIDTHN, static_cast<unsigned long>(m), width);
      return 1;
    }
    case 204:
      if (!args("n")) return 0;
      e->SetAllFolds(int_of(a[1]) == 1);
      return 1;
    default: return 0;
  }
}

}  // namespace

intptr_t ObjSynEditorCallback(void* object, int message, int method, Datum* args, ObjStatus* status) {
  ObjStatus scratch{0, 0};
  // The caller may pass no status. The scratch one then stands for a call with no arguments, and
  // an error stored in it is dropped.
  ObjStatus* st = status ? status : &scratch;
  auto* doc = static_cast<CSciDoc*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: {
      CSciDoc* d = nullptr;
      // No argument makes a new document, and a single text opens that file. Other arguments leave
      // d null, so the script gets handle 0.
      if (st->nargs == 0) {
        d = NewScriptDocument();
      } else if (st->nargs == 1 && args && args[1].type == DT_STRING_MATRIX && args[1].u.m.count == 1 && text_of(args[1])) {
        const auto named = file_name_of("ObjCreate", text_of(args[1]));
        if (!named) return 0;
        const std::string& path = *named;
        // A file that is already open is reused, so creating an object twice for one path gives
        // the same document and handle.
        d = FindOpenScriptDocument(path, true);
        if (!d) d = OpenScriptDocument(path);
      }
      return d ? d->GetHandle() : 0;
    }
    case OBJ_MSG_DESTROY:
      if (doc) CloseScriptDocument(doc);
      return 0;
    case OBJ_MSG_FIRST_CHILD:
    case OBJ_MSG_NEXT_CHILD:
    case OBJ_MSG_NAME_CHANGED:
      return 0;
    case OBJ_MSG_GET:
      // The Datum pointer travels back as an integer, so 0 here is the null of get_method.
      return doc ? reinterpret_cast<intptr_t>(get_method(doc, method, args, st)) : 0;
    case OBJ_MSG_SET:
      return doc ? set_method(doc, method, args, st) : 0;
    default:
      return 0;
  }
}
