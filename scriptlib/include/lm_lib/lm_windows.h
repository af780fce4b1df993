// Windows as scripts see them: numbers from a table of our own top-level
// windows, the owner query sent to the main frame, and the rule by which a
// script text becomes a text on screen. Shared with other libraries that
// show windows to scripts (they link lm_lib, so there is one table).
#pragma once
#include <QEvent>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>
#include "lm_lib/lmlib_export.h"

class QDialog;
class QWidget;

namespace lmlib {

// The number of a top-level window, given on first sight and kept for the
// window's life: 32 bits, never 0, never a pointer, never given twice. 0 for
// null.
LMLIB_API uint32_t window_number(QWidget* window);
// The live window of a number; null for 0, a number never given, or one
// whose window is gone (a stale number fails as the system call would).
LMLIB_API QWidget* window_from_number(uint32_t number);
// Forgets a window at once (before it is deleted later), so that its number
// is stale from now on.
LMLIB_API void forget_window(QWidget* window);
// Our top-level windows in stacking-independent creation order, popups and
// tooltips left out; empty without a QApplication.
std::vector<QWidget*> top_level_windows();
// Marks a window as a script dialog or message box: its class name is then
// "#32770".
LMLIB_API void mark_script_dialog(QWidget* window);
// The class name scripts see: "#32770" for script dialogs and message boxes,
// else Qt's class name.
LMLIB_API QString window_class_name(QWidget* window);

// Owner queries: sent synchronously (QCoreApplication::sendEvent) to the
// owner-query window; the main frame answers by setting `answer`. Selector 0
// asks for the owner of a modal script window, 1 for the main window (none
// while the command window is the active child), 2 for the netCDF worksheet
// window (none when it is not open).
class LMLIB_API OwnerQueryEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 7);
  explicit OwnerQueryEvent(int selector) : QEvent(kType), selector(selector) {}
  int selector;
  QWidget* answer = nullptr;
};
// Sends an owner query to the owner-query window; null when there is none or
// it did not answer.
LMLIB_API QWidget* query_owner(int selector);
// The owner-query window (null at load).
LMLIB_API QWidget* owner_query_window();
void set_owner_query_window(QWidget* window);

// A script text (bytes) as shown on screen: behind a UTF-8 byte-order mark
// (texts longer than 3 bytes) decoded as UTF-8; otherwise UTF-8 when the
// bytes are valid UTF-8, else Windows-1252. Null gives the empty text.
LMLIB_API QString text_to_screen(const char* text);
// A text from the screen as a script text (Windows-1252, '?' for characters
// it lacks).
LMLIB_API std::string text_from_screen(const QString& text);

// Runs a modal dialog or box a script waits on (QDialog::exec) and gives its
// result; a request to stop from a signal handler (x_interrupt_request:
// Ctrl-C, or SIGTERM to quillet) closes it as Escape would, so that no one
// need be at the screen for the program to end; the interpreter then asks
// the host whether the script is interrupted.
LMLIB_API int exec_modal(QDialog* dialog);

// True when a QApplication exists, creating one first when a display can be
// reached (QT_QPA_PLATFORM set, a Wayland display, or a local X display
// whose socket exists). Scripts that never show a window never start Qt.
LMLIB_API bool ensure_gui();

// True when a box or dialog a script waits on is shown to someone:
// ensure_gui, except in a console host (x_console_host) on a platform whose
// windows no one can see (Qt's offscreen or minimal platform). Every
// function that asks checks it first and, when false, answers at once as
// it does without a display.
LMLIB_API bool can_ask();

}  // namespace lmlib
