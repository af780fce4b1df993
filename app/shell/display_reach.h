// Whether the X display the desktop programs are about to open answers.
// Qt aborts (status 134, a core) when its X platform cannot connect; the
// programs ask first and say which display could not be reached.
#pragma once

#include <string>

// The display named by DISPLAY when Qt would open it through X (no other
// platform chosen by QT_QPA_PLATFORM, WAYLAND_DISPLAY or a -platform or
// -display argument) and no X server answers there; empty otherwise.
std::string UnreachableDisplay(int argc, char** argv);
