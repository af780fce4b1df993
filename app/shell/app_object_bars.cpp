// The Application object's ids for menus, toolbars, the status bar and user
// commands: script menus and popups, toolbar visibility, the user lists,
// the user toolbar, the status panes and the progress bar.
#include "app_object_bars.h"

#include <QComboBox>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolButton>

#include <strings.h>

#include <cfloat>

#include "editors/app_object_args.h"
#include "script_text.h"
#include "main_frame.h"
#include "script_menus.h"
#include "toolbar_classes.h"
#include "user_commands.h"
#include "zdx_app.h"
#include "xlib/x_ascii.h"

using namespace appobj;

namespace {

// Answers script calls that read or change the main frame's bars, lists, menus and user commands.
// BarGetProperty and BarSetProperty switch on the id, check the arguments, which count from 1, and
// work on the frame in g_mainFrame, which may be null. Their bool says whether the id belongs
// here; the answer itself travels through *result. Bars are found by name through a fixed table,
// and user buttons are tied to command ids that come back to the frame as WM_COMMAND. Get 71 and
// set 56 share one layout, so a script can save the bars' visibility and restore it.
struct NamedBar {
  const char* name;
  int id;      // bar id; 0 the status bar
  bool query;  // known to get 3
};
// The last three bars can be shown and hidden by set 6, but get 3 treats them like unknown names.
constexpr NamedBar kNamedBars[] = {
    {"Standard", 0xE800, true}, {"Diagram", 0xE801, true},   {"Data", 0xE802, true},   {"DatasetStyle", 0xE804, true},
    {"Import", 0xE803, true},   {"Palette", 0xE805, true},   {"Status", 0, true},      {"Format", 0xE806, true},
    {"Cursor", 0xE807, true},   {"Userbar", 0xE808, true},   {"Table", 0xE80C, false}, {"Border", 0xE80B, false},
    {"TextAlign", 0xE80D, false},
};

// Upper and lower case count as equal, so "standard" finds "Standard". A null name gives null,
// just like an unknown one.
const NamedBar* named_bar(const char* name) {
  if (!name) return nullptr;
  for (const NamedBar& b : kNamedBars)
    if (!x_ascii_casecmp(b.name, name)) return &b;
  return nullptr;
}

// Id 0 must not reach Bar(): it stands for the status bar, which is no toolbar.
QWidget* bar_widget(CMainFrame* f, const NamedBar& b) {
  if (!f) return nullptr;
  return b.id ? static_cast<QWidget*>(f->Bar(b.id)) : f->statusBar();
}

// The frame's toolbars in its control-bar order. Pages are never edited in
// place inside another program here (no OLE server), so the main frame
// always holds the toolbars and the user lists.
const std::vector<QToolBar*>* toolbars(CMainFrame* f) { return f ? &f->Bars() : nullptr; }

// The value is compared without truncation, so 1.5 gives 0 just as 3 does. Callers then rely on
// UserList's result being tested for null.
int list_number(const Datum& d) {
  double x = num_of(d);
  return x == 1.0 ? 1 : x == 2.0 ? 2 : 0;
}

// Lays the frame out again after the user toolbar changed.
void relayout(CMainFrame* f, CUserBar3* bar) {
  if (bar) bar->adjustSize();
  if (f) f->updateGeometry();
}

// Set 1 takes two to seven arguments: slot, function, then optional texts. It answers 1 when the
// command was defined, otherwise 0.
int define_command(Datum* a, ObjStatus* st) {
  int n = st->nargs;
  if (n < 2) {
    st->error = QL_E_NARGS;
    return 0;
  }
  if (n > 7) {
    st->error = QL_E_NARGS;
    return 0;
  }
  // Five or six arguments count as four: with n = 6 the last two are neither checked nor read, and
  // item, extra and bitmap stay null.
  int used = n == 2 ? 2 : n == 3 ? 3 : n == 7 ? 7 : 4;
  static const char letters[] = "nttttttt";
  char want[8] = {};
  // Copies as many type letters as there are arguments in use; used = 3 gives "ntt". The zeroed
  // array of 8 keeps the text terminated even with 7 letters.
  std::memcpy(want, letters, size_t(used));
  // The check gets its own status holding the reduced count, since st->nargs may be larger. Its
  // error must therefore be copied back by hand.
  ObjStatus sub{0, used};
  if (!check_args(want, a, &sub)) {
    st->error = sub.error;
    return 0;
  }
  double slotArg = num_of(a[1]);
  // The range is tested before the cast, because converting a double that does not fit is
  // undefined. Such a value, or one that is not a number, becomes -2 and is turned away below; 3.9
  // becomes 3.
  long slot = std::fabs(slotArg) < 2147483648.0 ? long(std::trunc(slotArg)) : -2;
  int id;
  // -1 is passed on as it is. Slots 0 to 1024 are offset, so 5 becomes 40005, while a larger
  // number is taken as the command id itself: 40005 names the same command as slot 5.
  if (slot == -1) id = -1;
  else if (slot < -1) return 0;
  else if (slot <= 1024) id = int(40000 + slot);
  else id = int(slot);
  const char* fn = text_of(a[2]);
  const char *tip = nullptr, *status = nullptr, *item = nullptr, *extra = nullptr, *bitmap = nullptr;
  // A single text serves as both tooltip and status text.
  if (used == 3) tip = status = text_of(a[3]);
  if (used >= 4) {
    tip = text_of(a[3]);
    status = text_of(a[4]);
  }
  if (used == 7) {
    item = text_of(a[5]);
    extra = text_of(a[6]);
    bitmap = text_of(a[7]);
  }
  return DefineUserCommand(id, fn ? fn : "", tip, status, item, extra, bitmap) ? 1 : 0;
}

// Set 31 appends a button for a script function and answers its position counted from 1, or 0 on
// failure. The picture's name is resolved before the bar is touched, so a refused name leaves the
// bar unchanged.
int add_user_button(CMainFrame* f, Datum* a, ObjStatus* st) {
  if (!check_args("ttttt", a, st)) return 0;
  const char* fn = text_of(a[1]);
  const char* label = text_of(a[2]);
  const char* tip = text_of(a[3]);
  const char* status = text_of(a[4]);
  const char* bitmap = text_of(a[5]);
  CUserBar3* bar = f ? f->UserBar() : nullptr;
  if (!fn || !bar) return 0;
  // A picture name that lost a character names no file: no button is made.
  std::string bitmapPath;
  if (bitmap && *bitmap) {
    const auto path = file_name_of("ObjSet", bitmap);
    if (!path) return 0;
    bitmapPath = *path;
  }
  int id = -1;
  // A function that already has a command shares its id with the new button; otherwise a new slot
  // is taken, and slot 3 gives id 40003.
  bool known = FindUserCommand(fn, &id) != 0;
  if (!known) {
    int slot = AllocUserCommandId();
    if (!slot) return 0;
    id = 40000 + slot;
  }
  // The count before the insertion is the new button's index from 0, which the calls below use;
  // the script gets n + 1.
  int n = bar->ButtonCount();
  QAction* button = bar->AddButton(id, n);
  // The click takes the same WM_COMMAND route as other commands. With the frame as context object,
  // Qt drops the connection when the frame is destroyed.
  QObject::connect(button, &QAction::triggered, f, [f, id] { f->SendMessage(WM_COMMAND, uintptr_t(id), 0); });
  if (!bitmapPath.empty()) {
    int image = bar->AddButtonBitmap(bitmapPath);
    // The result counts from 1 and the image index from 0, so 3 selects image 2; 0 or less sets no
    // image.
    if (image > 0) bar->SetButtonImage(n, image - 1);
  }
  if (!known && !DefineUserCommand(id, fn, tip, status, label, nullptr, bitmap)) return 0;
  if (label) bar->SetButtonText(n, ScriptQText(label));
  int id2 = -1;
  // The tip is read back from the command's entry, so a button for an already known function shows
  // that command's tip and not the one passed in.
  if (int pos = FindUserCommand(fn, &id2))
    if (const char* t = GetUserCommandTooltip(pos); t && *t) bar->SetButtonTip(n, ScriptQText(t));
  relayout(f, bar);
  return n + 1;
}

}  // namespace

// True claims the id even when *result stays null, as after failed arguments; only false lets
// ScriptGetProperty's search go on to the next group.
bool BarGetProperty(int id, Datum* a, ObjStatus* st, Datum** result) {
  CMainFrame* f = g_mainFrame;
  *result = nullptr;
  switch (id) {
    case 3: {
      if (!check_args("t", a, st)) return true;
      const NamedBar* b = named_bar(text_of(a[1]));
      // DBL_MAX sets a name that cannot be queried apart from a hidden bar, which answers 0.
      if (!b || !b->query) {
        *result = number(DBL_MAX, st);
        return true;
      }
      // isHidden looks at the bar's own state, so a bar switched on still counts as shown while
      // the frame itself is not visible.
      QWidget* w = bar_widget(f, *b);
      *result = number(w && !w->isHidden() ? 1 : 0, st);
      return true;
    }
    case 10: {
      if (!check_args("n", a, st)) return true;
      QComboBox* box = f ? f->UserList(list_number(a[1])) : nullptr;
      *result = text(box ? ScriptTextOf(box->currentText()).substr(0, 259) : "", st);
      return true;
    }
    case 17:
      *result = number(AllocUserCommandId(), st);
      return true;
    case 29:
      if (!check_args("", a, st)) return true;
      *result = number(f && f->UserBar() ? f->UserBar()->ButtonCount() : 0, st);
      return true;
    case 30: {
      if (!check_args("n", a, st)) return true;
      int k = int_of(a[1]);
      QAction* b = k >= 1 && k <= 32 && f && f->UserBar() ? f->UserBar()->Button(k - 1) : nullptr;
      *result = text(b ? ScriptTextOf(b->text()) : "", st);
      return true;
    }
    case 33:
      // Without a progress bar the result stays null, yet the id is still claimed.
      if (f && f->Progress()) *result = number(double(f->Progress()->winId()), st);
      return true;
    case 53: {
      if (!check_args("n", a, st)) return true;
      // The presets matter if the call fills nothing in: the script then gets "-1" and six empty
      // texts.
      int cid = -1;
      char fn[80] = {}, status[256] = {}, tip[256] = {}, item[256] = {}, extra[256] = {}, bitmap[256] = {};
      GetUserCommandEntry(int_of(a[1]), &cid, fn, status, tip, item, extra, bitmap);
      *result = text_list(7, 1, {std::to_string(cid), fn, status, tip, item, extra, bitmap}, st);
      return true;
    }
    case 71: {
      if (!check_args("", a, st)) return true;
      const std::vector<QToolBar*>* bars = toolbars(f);
      std::vector<std::string> titles, shown;
      if (bars)
        for (QToolBar* b : *bars) {
          titles.push_back(ScriptTextOf(b->windowTitle()));
          shown.push_back(b->isHidden() ? "0" : "1");
        }
      // Lists are stored column by column, so the flags follow all the titles: with three bars,
      // elements 1 to 3 are titles and 4 to 6 their "0" or "1".
      titles.insert(titles.end(), shown.begin(), shown.end());
      // The row count comes from shown, as titles now holds both columns.
      int n = int(shown.size());
      *result = text_list(n, 2, titles, st);
      return true;
    }
    case 20: {  // menu texts
      if (st->nargs < 1 || st->nargs > 2) {
        st->error = QL_E_NARGS;
        return true;
      }
      if (!check_args(st->nargs == 1 ? "t" : "tn", a, st)) return true;
      const char* name = text_of(a[1]);
      std::vector<std::string> texts;
      int rows = 0;
      if (!name || !GetMenuTexts(name, st->nargs == 2 ? int_of(a[2]) : 0, &texts, &rows) || rows == 0) {
        *result = text("", st);
        return true;
      }
      *result = text_list(rows, 1, texts, st);
      return true;
    }
    case 54:
      if (!check_args("L", a, st)) return true;
      *result = number(BuildScriptPopup(list_of(a[1])), st);
      return true;
    default:
      return false;
  }
}

// The answer starts at 0, so each early return after a bad argument or a missing frame, list or
// bar reports failure without setting it again.
bool BarSetProperty(int id, Datum* a, ObjStatus* st, int* result) {
  CMainFrame* f = g_mainFrame;
  *result = 0;
  switch (id) {
    case 1:
      *result = define_command(a, st);
      return true;
    case 2: {
      if (!check_args("tnnntn", a, st)) return true;
      const char* name = text_of(a[1]);
      const char* label = text_of(a[5]);
      if (!name) return true;
      *result = MenuInsert(name, int_of(a[2]), int_of(a[3]), int_of(a[4]), label ? label : "", int_of(a[6]));
      return true;
    }
    case 3: {
      if (!check_args("tnnn", a, st)) return true;
      const char* name = text_of(a[1]);
      *result = name ? MenuCheck(name, int_of(a[2]), int_of(a[3]), int_of(a[4]) != 0) : 0;
      return true;
    }
    case 4: {
      if (!check_args("tnn", a, st)) return true;
      const char* name = text_of(a[1]);
      *result = name ? MenuDelete(name, int_of(a[2]), int_of(a[3])) : 0;
      return true;
    }
    case 5: {
      if (!check_args("ttt", a, st)) return true;
      // The panes show UTF-8; a missing text leaves its pane.
      std::string t[3];
      // These pointers lead into the strings in t, which must therefore live until SetStatusTexts
      // has returned.
      const char* p[3] = {};
      for (int k = 0; k < 3; ++k)
        if (const char* s = text_of(a[k + 1])) p[k] = (t[k] = SystemTextOf(s)).c_str();
      if (f) f->SetStatusTexts(p[0], p[1], p[2]);
      *result = 1;
      return true;
    }
    case 6: {
      if (!check_args("tn", a, st)) return true;
      const NamedBar* b = named_bar(text_of(a[1]));
      QWidget* w = b ? bar_widget(f, *b) : nullptr;
      if (!w) return true;
      w->setVisible(int_of(a[2]) != 0);
      // The toolbars other than 0xE806 are painted at once instead of waiting for the event loop.
      if (b->id && b->id != 0xE806) w->repaint();
      *result = 1;
      return true;
    }
    case 9: {
      if (!check_args("Ln", a, st)) return true;
      QComboBox* box = f ? f->UserList(list_number(a[2])) : nullptr;
      if (!box) return true;
      // Adding entries selects nothing and sends no command.
      QSignalBlocker quiet(box);
      // Qt selects the first entry added to an empty list, so the old index, -1 in that case, is
      // put back afterwards.
      int before = box->currentIndex();
      for (const char* e : list_of(a[1])) box->addItem(ScriptQText(e));
      box->setCurrentIndex(before);
      *result = 1;
      return true;
    }
    case 10: {
      if (!check_args("tn", a, st)) return true;
      QComboBox* box = f ? f->UserList(list_number(a[2])) : nullptr;
      if (!box) return true;
      QSignalBlocker quiet(box);
      const char* t = text_of(a[1]);
      // An empty text clears the selection and answers 1, whereas a search answers an index.
      if (!t || !*t) {
        box->setCurrentIndex(-1);
        *result = 1;
        return true;
      }
      // The start of an entry is enough, and case is ignored: "ab" finds "Abc". The index counts
      // from 0, so 0 means the first entry was found; with no match the selection stays.
      int i = box->findText(ScriptQText(t), Qt::MatchStartsWith);
      if (i >= 0) box->setCurrentIndex(i);
      *result = i;  // CB_ERR (-1) when none
      return true;
    }
    case 11: {
      if (!check_args("n", a, st)) return true;
      QComboBox* box = f ? f->UserList(list_number(a[1])) : nullptr;
      if (!box) return true;
      QSignalBlocker quiet(box);
      box->clear();
      *result = 1;
      return true;
    }
    case 29: {
      if (!check_args("nt", a, st)) return true;
      int k = int_of(a[1]);
      const char* t = text_of(a[2]);
      CUserBar3* bar = f ? f->UserBar() : nullptr;
      if (k < 1 || k > 32 || !t || !bar) return true;
      bar->SetButtonText(k - 1, ScriptQText(t));
      relayout(f, bar);
      *result = 1;
      return true;
    }
    case 30: {
      if (!check_args("t", a, st)) return true;
      const char* path = text_of(a[1]);
      CUserBar3* bar = f ? f->UserBar() : nullptr;
      if (!path || !bar) return true;
      const auto strip = file_name_of("ObjSet", path);
      if (!strip || !bar->LoadImageStrip(*strip)) return true;
      relayout(f, bar);
      *result = 1;
      return true;
    }
    case 31:
      *result = add_user_button(f, a, st);
      return true;
    case 32: {
      if (!check_args("n", a, st)) return true;
      int k = int_of(a[1]);
      CUserBar3* bar = f ? f->UserBar() : nullptr;
      if (k < 1 || k > 32 || !bar) return true;
      bar->DeleteButton(k - 1);
      // The pictures are cleared only once the last button is gone, as remaining buttons may still
      // use theirs.
      if (bar->ButtonCount() == 0) bar->ClearButtonBitmaps();
      relayout(f, bar);
      *result = 1;
      return true;
    }
    case 35: {
      int lo = 0, hi = 100, step = 1, style = 0;
      if (st->nargs == 0) {
      } else if (st->nargs == 1) {
        if (!check_args("n", a, st)) return true;
        style = int_of(a[1]);
      } else if (st->nargs == 4) {
        if (!check_args("nnnn", a, st)) return true;
        lo = int_of(a[1]);
        // A given upper end is passed on one higher: 0 and 50 arrive as 0 and 51, while the
        // default of 100 goes through unchanged.
        hi = int_of(a[2]) + 1;
        step = int_of(a[3]);
        style = int_of(a[4]);
      } else {
        st->error = QL_E_NARGS;
        return true;
      }
      if (f) f->CreateProgress(lo, hi, step, style);
      *result = 1;
      return true;
    }
    case 36:
      if (f) f->StepProgress();
      *result = 1;
      return true;
    case 37:
      if (f) f->DestroyProgress();
      *result = 1;
      return true;
    case 49:
      if (!check_args("L", a, st)) return true;
      *result = DefineScriptPopup(0, list_of(a[1]));
      return true;
    case 50: {
      if (!check_args("nL", a, st)) return true;
      // Only 0 to 9 are accepted; 0 is the popup that id 49 defines.
      int k = int_of(a[1]);
      *result = k >= 0 && k <= 9 ? DefineScriptPopup(k, list_of(a[2])) : 0;
      return true;
    }
    case 56: {
      if (!check_args("Ln", a, st)) return true;
      const std::vector<QToolBar*>* bars = toolbars(f);
      const MatrixDesc& m = a[1].u.m;
      // The matrix must have get 71's shape, one row per present toolbar and two columns;
      // otherwise no bar is changed.
      if (!bars || m.rows != int(bars->size()) || m.cols != 2) return true;
      for (QToolBar* b : *bars)
        for (int r = 1; r <= m.rows; ++r) {
          // With three rows, row 2 has its title in element 2 and its flag in element 5.
          const char* title = m.str[r];
          const char* on = m.str[r + m.rows];
          // Bars are matched by title, so the order of the rows is free and a row with an unknown
          // title has no effect.
          if (!title || b->windowTitle().compare(ScriptQText(title), Qt::CaseInsensitive) != 0) continue;
          // Only the exact text "0" hides a bar; a missing flag or different text shows it.
          b->setVisible(!(on && std::strcmp(on, "0") == 0));
        }
      // The default layout of the main frame, answered with 0: the reset of
      // an in-place frame (answered with 1) has no counterpart here.
      if (int_of(a[2]) != 0) f->ResetBarLayout();
      return true;
    }
    default:
      return false;
  }
}
