// Window numbers (the script library's table of our top-level windows) and
// the progress step message.
#include "ncdf_windows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "lm_lib/lm_windows.h"

namespace ncdf {

QObject* WindowOfNumber(int number) { return lmlib::window_from_number(uint32_t(number)); }

void SendProgressStep(QObject* window) {
  if (!window) return;
  QEvent step(QEvent::Type(QEvent::User + 5));
  QCoreApplication::sendEvent(window, &step);
}

}  // namespace ncdf
