// One connection opened and closed before Qt starts: the cost of a round
// trip to a display that answers, and a clear message for one that does not.
#include "display_reach.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

std::string UnreachableDisplay(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return {};
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0) return {};
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(platform && *platform) && wayland && *wayland) return {};
  // Qt's own arguments choose the platform or the display: left to Qt.
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    while (*a == '-') ++a;
    if (a != argv[i] && (std::strcmp(a, "platform") == 0 || std::strcmp(a, "display") == 0)) return {};
  }
  Display* x = XOpenDisplay(display);
  if (!x) return display;
  XCloseDisplay(x);
  return {};
}
