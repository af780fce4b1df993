// korvane: the desktop program. Without a graphical session it says so and
// names the console host.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/shell_base.h"
#include "zdx_app.h"

int main(int argc, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(platform && *platform) && !(display && *display) && !(wayland && *wayland)) {
    std::fprintf(stderr,
                 "korvane: no display: the desktop program needs a graphical session (DISPLAY or "
                 "WAYLAND_DISPLAY). Run scripts without one with quillet.\n");
    return 1;
  }
  QApplication qapp(argc, argv);
  QApplication::setApplicationName("Korvane");
  // Our own arguments, after Qt has taken its own (-platform, -display...).
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  CZdxApp app;
  if (!app.InitInstance(args)) {
    // Registration, or a start-up script that ended the program, is a normal
    // end; anything else is a failed start.
    bool normal = app.m_cmdInfo.m_regServer || app.m_cmdInfo.m_unregServer || g_exitRequest;
    int rc = app.ExitInstance();
    return normal ? rc : 1;
  }
  return app.Run();
}
