// MessageBox with style keywords, the formatted boxes over the base
// runtime's boxes, MessageBeep and SetDlgParentWnd; Qt boxes where a
// QApplication can be had, else the terminal.
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib_args.h"
#include "lm_lib/lib_format.h"
#include "lib_functions.h"
#include "lib_msgbox.h"
#include "lib_text.h"
#include "lm_lib/lm_windows.h"
#include "xlib/x_ascii.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_msgbox.h"

namespace lmlib {
namespace {

struct Keyword {
  const char* name;
  unsigned value;
};
const Keyword kStyles[] = {
    {"ABORTRETRYIGNORE", 2},  {"APPLMODAL", 0},         {"SYSTEMMODAL", 4096},
    {"TASKMODAL", 8192},      {"DEFAULT_DESKTOP_ONLY", 131072},
    {"DEFBUTTON1", 0},        {"DEFBUTTON2", 256},      {"DEFBUTTON3", 512},
    {"ICONASTERISK", 64},     {"YESNO", 4},             {"ICONEXCLAMATION", 48},
    {"ICONHAND", 16},         {"ICONINFORMATION", 64},  {"ICONQUESTION", 32},
    {"ICONSTOP", 16},         {"OK", 0},                {"OKCANCEL", 1},
    {"RETRYCANCEL", 5},       {"SETFOREGROUND", 65536}, {"YESNOCANCEL", 3},
};

// Button sets by the low four style bits; answers are the system's codes.
struct ButtonDef {
  int answer;
  const char* english;
  QMessageBox::ButtonRole role;
};
std::vector<ButtonDef> buttons_of(unsigned style) {
  const ButtonDef ok{kIdOk, "&OK", QMessageBox::ActionRole}, cancel{kIdCancel, "Cancel", QMessageBox::ActionRole},
      abort{kIdAbort, "&Abort", QMessageBox::ActionRole}, retry{kIdRetry, "&Retry", QMessageBox::ActionRole},
      ignore{kIdIgnore, "&Ignore", QMessageBox::ActionRole}, yes{kIdYes, "&Yes", QMessageBox::ActionRole},
      no{kIdNo, "&No", QMessageBox::ActionRole};
  switch (style & 0xF) {
    case 1: return {ok, cancel};
    case 2: return {abort, retry, ignore};
    case 3: return {yes, no, cancel};
    case 4: return {yes, no};
    case 5: return {retry, cancel};
    default: return {ok};
  }
}

// The answer a box gives when closed without a button: Cancel where there
// is one, the only button of a one-button box, else none (the close button
// of such a box does nothing).
int escape_answer(const std::vector<ButtonDef>& b) {
  for (const ButtonDef& d : b)
    if (d.answer == kIdCancel) return kIdCancel;
  return b.size() == 1 ? b[0].answer : 0;
}

QMessageBox::Icon icon_of(unsigned style) {
  switch (style & 0xF0) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

std::string strip_ampersand(const char* s) {
  std::string out;
  for (; *s; ++s)
    if (*s != '&') out += *s;
  return out;
}

// On the terminal: the text, the buttons, and an answer typed when standard
// input is a terminal, else the default button.
int terminal_box(const std::string& caption, const std::string& text, const std::vector<ButtonDef>& b,
                 size_t default_index) {
  std::string choices;
  for (size_t i = 0; i < b.size(); ++i)
    choices += (i ? "/" : "") + strip_ampersand(tr(b[i].english));
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  if (b.size() > 1 && isatty(0)) {
    for (;;) {
      std::fprintf(stderr, "[%s] (default %s)? ", choices.c_str(),
                   strip_ampersand(tr(b[default_index].english)).c_str());
      // A line of the terminal, read as every pipe and terminal is: a
      // request to stop ends the wait for it (the default button then).
      char line[64];
      const ssize_t got = x_read_or_stop(0, line, sizeof line - 1);
      if (got <= 0) break;
      line[got] = 0;
      if (line[0] == '\n') break;
      for (const ButtonDef& d : b)
        if (x_ascii_lower(static_cast<unsigned char>(line[0])) ==
            x_ascii_lower(static_cast<unsigned char>(strip_ampersand(tr(d.english))[0])))
          return d.answer;
    }
  }
  return b[default_index].answer;
}

}  // namespace

int show_box(QWidget* owner, const std::string& caption_utf8, const std::string& text_utf8, unsigned style) {
  std::vector<ButtonDef> b = buttons_of(style);
  size_t def = (style >> 8) & 0xF;
  if (def >= b.size()) def = 0;
  if (!can_ask()) return terminal_box(caption_utf8, text_utf8, b, def);
  QMessageBox box(icon_of(style), QString::fromStdString(caption_utf8), QString::fromStdString(text_utf8),
                  QMessageBox::NoButton, owner);
  mark_script_dialog(&box);
  std::vector<QAbstractButton*> made;
  for (const ButtonDef& d : b) {
    QPushButton* p = box.addButton(QString::fromUtf8(tr(d.english)), d.role);
    p->setProperty("kvAnswer", d.answer);
    made.push_back(p);
  }
  box.setDefaultButton(static_cast<QPushButton*>(made[def]));
  int esc = escape_answer(b);
  for (QAbstractButton* p : made)
    if (p->property("kvAnswer").toInt() == esc) box.setEscapeButton(p);
  exec_modal(&box);
  QAbstractButton* clicked = box.clickedButton();
  return clicked ? clicked->property("kvAnswer").toInt() : esc;
}

QWidget* box_owner() {
  if (QWidget* w = query_owner(0)) return w;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  if (QWidget* f = QApplication::focusWidget()) return f->window();
  return QApplication::activeWindow();
}

namespace {

// The base runtime's boxes as Qt boxes (kinds and flags of x_msgbox.h).
int box_handler(void*, int kind, int flags, const char* text) {
  unsigned style = 0;
  switch (kind) {
    case X_MB_INFO: style = 64; break;
    case X_MB_WARNING: style = 48; break;
    case X_MB_ERROR: style = 16; break;
    default:
      style = 32 | ((flags & X_MB_YESNOCANCEL) ? 3 : 4);
      if (flags & X_MB_DEFAULT_SECOND) style |= 256;
      if (flags & X_MB_DEFAULT_THIRD) style |= 512;
      break;
  }
  // Every caller of the base runtime's boxes hands UTF-8, the system's text.
  int answer = show_box(can_ask() ? box_owner() : nullptr, "Korvane", text ? text : "", style);
  switch (answer) {
    case kIdYes: return X_MB_ANSWER_YES;
    case kIdNo: return X_MB_ANSWER_NO;
    case kIdCancel: return X_MB_ANSWER_CANCEL;
    default: return answer;
  }
}

}  // namespace

void install_box_handler() {
  // The host's own handler stays; ours only fills the gap.
  x_message_box_handler prev = x_message_box_set_handler(box_handler);
  if (prev && prev != box_handler) x_message_box_set_handler(prev);
}

const char* answer_word(int answer) {
  switch (answer) {
    case kIdOk: return "OK";
    case kIdCancel: return "CANCEL";
    case kIdAbort: return "ABORT";
    case kIdRetry: return "RETRY";
    case kIdIgnore: return "IGNORE";
    case kIdYes: return "YES";
    case kIdNo: return "NO";
    default: return "Internal Error";
  }
}

bool style_keyword(const char* word, unsigned* value) {
  for (const Keyword& k : kStyles)
    if (x_ascii_casecmp(word, k.name) == 0) {
      *value = k.value;
      return true;
    }
  return false;
}

}  // namespace lmlib

using namespace lmlib;

Datum* MessageBeep_(Datum* a, CallInfo* ci) {
  if (ci->nargs > 1) return fail(ci, QL_E_NARGS);
  if (ci->nargs == 1)
    if (uint32_t e = check_number(a[1])) return fail(ci, e);
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
  else if (isatty(2)) std::fputc('\a', stderr);
  return or_no_memory(new_number(1), ci);
}

Datum* SetDlgParentWnd_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_number(a[1])) return fail(ci, e);
  QWidget* w = window_from_number(low32(number_of(a[1])));
  if (w) set_owner_query_window(w);
  return or_no_memory(new_number(w ? 1 : 0), ci);
}

Datum* MessageBox_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 1 || ci->nargs > 2) return fail(ci, QL_E_NARGS);
  if (a[1].type != DT_STRING_MATRIX || a[1].u.m.count < 1 || !a[1].u.m.str[1]) return fail(ci, QL_E_ARGTYPE);
  unsigned style = 0;
  std::string caption = "Korvane";
  if (ci->nargs == 2) {
    const MatrixDesc& m = a[2].u.m;
    if (a[2].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
    for (int32_t k = 1; k <= m.count; ++k)
      if (!m.str[k]) return fail(ci, QL_E_ARGTYPE);
    for (int32_t k = 1; k <= m.count; ++k) {
      unsigned v = 0;
      if (style_keyword(m.str[k], &v)) {
        style |= v;
      } else if (k == 1) {
        caption = script_text_to_utf8(m.str[k]);
        if (caption.size() > 254) caption.resize(254);  // may cut a character: the system's limit
      }
    }
  }
  std::string text = script_text_to_utf8(a[1].u.m.str[1]);
  // The two windows of the main program stay disabled while the box is up.
  QPointer<QWidget> disabled[2];
  QWidget* owner = nullptr;
  if (can_ask()) {
    owner = box_owner();
    for (int s = 1; s <= 2; ++s) {
      QWidget* w = query_owner(s);
      if (w && w->isEnabled()) {
        w->setEnabled(false);
        disabled[s - 1] = w;
      }
    }
  }
  int answer = show_box(owner, caption, text, style | 65536);
  for (QPointer<QWidget>& w : disabled)
    if (w) w->setEnabled(true);
  return or_no_memory(new_text(answer_word(answer)), ci);
}

namespace {

// Formats args[first..] (the format, then the values) into *text.
Datum* format_args(Datum* a, CallInfo* ci, int first, std::string* text) {
  if (a[first].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
  const char* fmt = a[first].u.m.count >= 1 ? a[first].u.m.str[1] : nullptr;
  if (uint32_t e = format_values(fmt, &a[first + 1], ci->nargs - first, text)) return fail(ci, e);
  return reinterpret_cast<Datum*>(1);
}

Datum* plain_box(Datum* a, CallInfo* ci, void (*show)(void*, const char*, ...)) {
  if (ci->nargs < 1) return fail(ci, QL_E_NARGS);
  std::string text;
  if (!format_args(a, ci, 1, &text)) return nullptr;
  show(nullptr, "%s", script_text_to_utf8(text.c_str()).c_str());  // the base runtime's boxes take UTF-8
  return or_no_memory(new_number(1), ci);
}

// The default word of a question box, when the first of several arguments
// is one: 4 yes, 8 no, 16 cancel (also spelt "cancle"); 0 when it is none.
int default_word(Datum* a, CallInfo* ci, bool three) {
  if (ci->nargs < 2 || a[1].type != DT_STRING_MATRIX || a[1].u.m.count < 1) return 0;
  const char* w = a[1].u.m.str[1];
  if (!w || std::strlen(w) > 6) return 0;
  if (x_ascii_casecmp(w, "yes") == 0) return X_MB_ANSWER_YES;
  if (x_ascii_casecmp(w, "no") == 0) return X_MB_ANSWER_NO;
  if (three && (x_ascii_casecmp(w, "cancel") == 0 || x_ascii_casecmp(w, "cancle") == 0)) return X_MB_ANSWER_CANCEL;
  return 0;
}

Datum* question_box(Datum* a, CallInfo* ci, bool three) {
  if (ci->nargs < 1) return fail(ci, QL_E_NARGS);
  int def = default_word(a, ci, three);
  std::string text;
  if (!format_args(a, ci, def ? 2 : 1, &text)) return nullptr;
  if (!def) def = X_MB_ANSWER_YES;
  const std::string shown = script_text_to_utf8(text.c_str());  // the base runtime's boxes take UTF-8
  int answer = three ? x_message_box_question_yesnocancel_0(nullptr, def, "%s", shown.c_str())
                     : x_message_box_question_yesno_0(nullptr, def, "%s", shown.c_str());
  const char* word = answer == X_MB_ANSWER_NO ? "NO" : (three && answer == X_MB_ANSWER_CANCEL) ? "CANCEL" : "YES";
  return or_no_memory(new_text(word), ci);
}

}  // namespace

Datum* MessageBoxError_(Datum* a, CallInfo* ci) { return plain_box(a, ci, x_message_box_error_0); }
Datum* MessageBoxWarning_(Datum* a, CallInfo* ci) { return plain_box(a, ci, x_message_box_warning_0); }
Datum* MessageBoxInfo_(Datum* a, CallInfo* ci) { return plain_box(a, ci, x_message_box_info_0); }
Datum* MessageBoxQuestionYesNo_(Datum* a, CallInfo* ci) { return question_box(a, ci, false); }
Datum* MessageBoxQuestionYesNoCancel_(Datum* a, CallInfo* ci) { return question_box(a, ci, true); }
