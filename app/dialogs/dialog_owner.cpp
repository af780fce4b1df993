// The safe owner window of dialogs (see the header).
#include "dialog_owner.h"

#include <QApplication>
#include <QWidget>

#include "frame_host.h"

namespace {

// Whether `w` is `top` or a window owned by it, directly or through
// other windows.
bool owned_by(QWidget* w, QWidget* top) {
  for (QWidget* p = w; p; p = p->parentWidget() ? p->parentWidget()->window() : nullptr)
    if (p == top) return true;
  return false;
}

}  // namespace

QWidget* GetDialogOwner() {
  // A child window cannot own a dialog: start from the main window's
  // top-level window.
  QWidget* main = GetFrameHost().MainWindow();
  QWidget* top = main ? main->window() : nullptr;
  if (!top) return nullptr;
  // The last active popup of that window: a modal dialog it owns comes
  // first, then the active window when the main window owns it.
  for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()})
    if (w && w->isVisible() && owned_by(w->window(), top)) return w->window();
  return top;
}
