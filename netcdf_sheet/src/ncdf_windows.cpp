// Window numbers and the progress step message.
#include "ncdf_windows.h"

#include <QCoreApplication>
#include <QEvent>

namespace ncdf {

QObject* WindowOfNumber(int) { return nullptr; }

void SendProgressStep(QObject* window) {
  if (!window) return;
  QEvent step(QEvent::Type(QEvent::User + 5));
  QCoreApplication::sendEvent(window, &step);
}

}  // namespace ncdf
