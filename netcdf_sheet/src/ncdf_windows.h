// Window numbers as scripts hold them: the 32-bit numbers of our top-level
// windows, from the script library's table (one table in the process).
#pragma once

class QObject;

namespace ncdf {

// The window behind a number, or null when the number names no window.
QObject* WindowOfNumber(int number);
// One step of a progress bar: QEvent::User + 5 sent (not posted) to the window.
void SendProgressStep(QObject* window);

}  // namespace ncdf
