// Window numbers as scripts hold them: the 32-bit numbers of our top-level
// windows. Private to lm_ncdf until the script library's window table is
// linked here; until then no number names a window.
#pragma once

class QObject;

namespace ncdf {

// The window behind a number, or null when the number names no window.
QObject* WindowOfNumber(int number);
// One step of a progress bar: QEvent::User + 5 sent (not posted) to the window.
void SendProgressStep(QObject* window);

}  // namespace ncdf
