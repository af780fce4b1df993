// korvane: the desktop program. Without a graphical session it says so and
// names the console host.
#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline.h"
#include "display_reach.h"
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

// Qt's own options, which Qt takes with one dash or two; those that take a
// value are marked.
struct QtOption {
  const char* name;
  bool value;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"geometry", true}, {"qwindowicon", true}, {"icon", true},
    {"qwindowtitle", true}, {"title", true}, {"display", true}, {"name", true},
    {"style", true}, {"stylesheet", true}, {"session", true}, {"reverse", false},
    {"widgetcount", false}, {"nograb", false}, {"dograb", false}, {"sync", false},
    {"visual", true}, {"testability", false}, {"qmljsdebugger", true}};

// The first word of two dashes that is neither one of Qt's options nor
// --help or --version: answered before anything looks for a display. Words
// of one dash are the program's options and Qt's, told apart once Qt has
// taken its own.
const char* UnknownLongOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) != 0 || !argv[i][2]) continue;
    const std::string word = argv[i] + 2;
    const std::string name = word.substr(0, word.find('='));
    const QtOption* qt = nullptr;
    for (const QtOption& o : kQtOptions)
      if (name == o.name) qt = &o;
    if (!qt) return argv[i];
    if (qt->value && name == word) ++i;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  // Answered before anything looks for a display, so that they work anywhere.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("korvane (Korvane) %s\n", KV_VERSION), 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return std::fputs(kUsage, stdout), 0;
  if (const char* unknown = UnknownLongOption(argc, argv)) {
    std::fprintf(stderr, "korvane: unknown option %s\n%s", unknown, kUsage);
    return 2;
  }
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(platform && *platform) && !(display && *display) && !(wayland && *wayland)) {
    std::fprintf(stderr,
                 "korvane: no display: the desktop program needs a graphical session (DISPLAY or "
                 "WAYLAND_DISPLAY). Run scripts without one with quillet.\n");
    return 1;
  }
  if (const std::string x = UnreachableDisplay(argc, argv); !x.empty()) {
    std::fprintf(stderr,
                 "korvane: cannot reach the display %s: no X server answers there. Run scripts without one "
                 "with quillet.\n",
                 x.c_str());
    return 1;
  }
  int rc = 0, sig = 0;
  {
    QApplication qapp(argc, argv);
    x_numeric_locale_c();  // the scripts of start-up read numbers with the point
    QApplication::setApplicationName("Korvane");
    // Our own arguments, after Qt has taken its own (-platform, -display...).
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    // An option the program does not know is named, not ignored.
    if (const std::string unknown = UnknownCommandLineOption(args); !unknown.empty()) {
      std::fprintf(stderr, "korvane: unknown option %s\n%s", unknown.c_str(), kUsage);
      return 2;
    }
    CZdxApp app;
    if (!app.InitInstance(args)) {
      // Registration, or a start-up script that ended the program, is a
      // normal end; anything else is a failed start.
      bool normal = app.m_cmdInfo.m_regServer || app.m_cmdInfo.m_unregServer || g_exitRequest;
      rc = app.ExitInstance();
      if (!normal) rc = 1;
    } else {
      rc = app.Run();
    }
    sig = g_quitBySignal;
  }
  // Ended by SIGTERM, SIGINT or SIGHUP: once everything is shut down and
  // saved, the program ends by that signal, as quillet does, so that whoever
  // sent it sees it (status 143 for SIGTERM in a shell), not a success.
  if (sig > 0) {
    std::fflush(nullptr);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
  return rc;
}
