// korvane: the desktop program. Without a graphical session it says so and
// names the console host.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/shell_base.h"
#include "kv_version.h"
#include "zdx_app.h"
#include "xlib/x_numbers.h"
#include "xlib/x_file.h"

namespace {

const char kUsage[] =
    "usage: korvane [options] [FILE]\n"
    "  FILE                   a document (.zdx) or script (.vn) to open\n"
    "  -ini FILE.vn           run this start-up script instead of the shipped one\n"
    "  -IniFileName FILE.ini  use this profile\n"
    "  -user NAME             a profile and home folder of the user's own\n"
    "  -RegServer, -UnregServer  write or remove the session bus's service file\n"
    "  -Automation            started by the session bus: hidden until made visible\n"
    "  --help, --version      this text; the version\n"
    "Without a graphical session, run scripts with quillet.\n";

}  // namespace

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  // Answered before anything looks for a display, so that they work anywhere.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("korvane (Korvane) %s\n", KV_VERSION), 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return std::fputs(kUsage, stdout), 0;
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
  x_numeric_locale_c();  // the scripts of start-up read numbers with the point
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
