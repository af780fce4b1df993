// CZdxApp: start-up, the message loop, shut-down and the process-wide handlers.
#include "zdx_app.h"
#include "rich/header_footer.h"
#include "rich/rich_doc.h"
#include "toolbar_classes.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "diagram/layer_tools.h"
#include "app_object.h"
#include "dialogs/app_help.h"
#include "dialogs/dialog_bases.h"
#include "dialogs/owner_drawn.h"
#include "app_object_files.h"
#include "automation.h"
#include "model/app_services.h"
#include "model/date_formats.h"
#include "dialogs/property_dialogs.h"
#include "doc_templates.h"
#include "model/options_file.h"
#include "editors/sci_doc.h"
#include "editors/console_bridge.h"
#include "editors/console_buffer.h"
#include "duv2a/duv2a.h"
#include "lm_data/scatter.h"
#include "frame_services.h"
#include "event/event_log.h"
#include "fc/fc_codepage.h"
#include "fc/fc_resource.h"
#include "lm_sl/ql_text.h"
#include "lm_sl/quillet.h"
#include "main_frame.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "obj/objreg.h"
#include "printers.h"
#include "script_menus.h"
#include "script_text.h"
#include "shell_frame_host.h"
#include "dialogs/shell_base.h"
#include "model/shell_services.h"
#include "lm_lib/lm_lib.h"
#include "ncdf/ncdf_host.h"
#include "dialogs/startup_splash.h"
#include "editors/user_home.h"
#include "util/util_profile.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"

int g_sharedContext = 0;
int g_menuColors[3];
QCursor g_cursors[13];
std::atomic<unsigned long> g_moduleThreadId{0};

namespace {

CZdxApp* g_app = nullptr;
int g_signalPipe[2] = {-1, -1};
std::atomic<long> g_moduleLocks{0};

pthread_t g_mainThread;
// The first signal's number, set by the handler itself: a wait it ended
// returns before the event loop has taken the signal.
volatile std::sig_atomic_t g_signalCaught = 0;

void on_signal(int sig) {
  const int saved = errno;
  if (!pthread_equal(pthread_self(), g_mainThread)) {
    // Another thread (Qt's, a library's) took it: the call to end, a read
    // the program waits in, is the main thread's.
    pthread_kill(g_mainThread, sig);
    errno = saved;
    return;
  }
  if (!g_signalCaught) g_signalCaught = sig;
  // The signal's number: the program ends by it once it has shut down.
  char c = char(sig);
  [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &c, 1);
  // A script that does not allow interruption (a start-up script before
  // ObjSet(app, 39)) never runs the event loop: the interpreter is asked
  // directly, and its abort poll then runs the loop that takes the signal.
  // The request stays until the program has ended: the interrupt of the
  // script running now does not take it back, and a read of a pipe the
  // start would still begin (the file named on the command line) ends at
  // once instead of waiting on its writer.
  x_interrupt_request_end();
  errno = saved;
}

// A fault the program cannot continue from: the message, then abort.
char g_crashText[256];
[[maybe_unused]] void on_crash(int sig) {
  [[maybe_unused]] ssize_t n = write(2, g_crashText, std::strlen(g_crashText));
  signal(sig, SIG_DFL);
  abort();
}

void install_crash_handler() {
  std::string t = Tr("Internal Error - please call the telefon number in the AboutBox !") + "\n";
  std::strncpy(g_crashText, t.c_str(), sizeof g_crashText - 1);
#if !defined(__SANITIZE_ADDRESS__)
  // Floating-point traps stay masked (results become inf or NaN and the
  // program goes on); the signals below are faults that cannot be continued.
  // Under the address sanitizer its own reports stay in charge.
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) signal(sig, on_crash);
#endif
}

// The German texts of a text domain ("korvane", "lm_sl"), from the language
// library's .po file, kept for the process's life as x_get_text wants them.
std::string po_unquote(const std::string& line, bool* ok) {
  size_t a = line.find('"'), b = line.rfind('"');
  *ok = a != std::string::npos && b > a;
  std::string out;
  if (!*ok) return out;
  for (size_t i = a + 1; i < b; ++i) {
    if (line[i] != '\\' || i + 1 >= b) {
      out.push_back(line[i]);
      continue;
    }
    char n = line[++i];
    out.push_back(n == 'n' ? '\n' : n == 't' ? '\t' : n);
  }
  return out;
}

// `cp1252`: the domain's texts are the scripts' (the interpreter's
// messages), kept in Windows-1252 as the interpreter keeps every text.
void register_po(const char* domain, const unsigned char* data, size_t size, bool cp1252 = false) {
  static std::vector<std::unique_ptr<std::string>> texts;
  static std::vector<std::array<const char*, 2>> pairs;
  std::string all(reinterpret_cast<const char*>(data), size);
  std::string id, str, line;
  int which = 0;  // 1 msgid, 2 msgstr
  pairs.clear();
  auto flush = [&] {
    if (!id.empty() && !str.empty()) {
      if (cp1252) {
        id = fc::Utf8ToCp1252(id);
        str = fc::Utf8ToCp1252(str);
      }
      texts.push_back(std::make_unique<std::string>(id));
      const char* en = texts.back()->c_str();
      texts.push_back(std::make_unique<std::string>(str));
      pairs.push_back({en, texts.back()->c_str()});
    }
    id.clear();
    str.clear();
    which = 0;
  };
  size_t pos = 0;
  while (pos <= all.size()) {
    size_t end = all.find('\n', pos);
    if (end == std::string::npos) end = all.size();
    line = all.substr(pos, end - pos);
    pos = end + 1;
    bool ok = false;
    if (line.rfind("msgid ", 0) == 0) {
      flush();
      id = po_unquote(line, &ok);
      which = 1;
    } else if (line.rfind("msgstr ", 0) == 0) {
      str = po_unquote(line, &ok);
      which = 2;
    } else if (!line.empty() && line[0] == '"') {
      std::string more = po_unquote(line, &ok);
      (which == 1 ? id : str) += more;
    }
  }
  flush();
  pairs.push_back({nullptr, nullptr});
  x_get_text_register(domain, reinterpret_cast<const char* const(*)[2]>(pairs.data()));
}

bool user_is_german_by_locale() {
  for (const char* var : {"LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return std::strncmp(v, "de", 2) == 0;
  }
  return false;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

CZdxApp* GetApp() { return g_app; }
ScriptContext* GetInterpreter() { return g_app ? g_app->m_interpreter : nullptr; }
bool ScriptRunning() {
  ScriptContext* ctx = GetInterpreter();
  return ctx && g_app->m_interpreterRuns > 0 && ql_is_abortable(ctx);
}

int64_t TickCount() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

CZdxApp::CZdxApp() {
  g_app = this;
  g_exitRequest = g_loopDone = g_leaveLoop = g_quitPosted = g_quitBySignal = g_atPrompt = 0;
  g_signalCaught = 0;
  // A signal is answered by the quit of the program it came to, and its
  // request to stop stays marked until then: a program made after that one
  // in the same process (a test's next) reads its pipes without it.
  x_interrupt_reset();
  m_userLanguageIsGerman = user_is_german_by_locale;
  // Page objects' context menus show the script popup of this program.
  SetScriptMenuHandler(ShowScriptContextMenu);
  // The dialogs and editors reach the frame and this object through it.
  InstallShellFrameHost();
}

CZdxApp::~CZdxApp() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
  delete m_splash;
  delete m_pMainWnd;
  if (m_interpreter) ql_destroy(m_interpreter);
  if (g_signalPipe[0] >= 0) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
    close(g_signalPipe[0]);
    close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
  }
  x_message_box_set_handler(nullptr);
  x_log_set_handler(nullptr);
  SetHostWindow(nullptr);
  SetDebugWindow(nullptr);
  SetOutputWindow(nullptr, 0);
  SetScriptMenuHandler(nullptr);
  RemoveFrameServices();
  if (g_app == this) g_app = nullptr;
}

// ---- command line, profile and language ----------------------------------

void CZdxApp::ChooseProfile() {
  util_set_registry_key("Halvek");
  std::string ini = m_cmdInfo.m_iniFile;
  if (ini.empty()) {
    const char* env = std::getenv("KORVANE_INI");
    if (env && *env) {
      std::string v(env, strnlen(env, 999));
      size_t slash = v.rfind('/');
      size_t dot = v.rfind('.');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) v.erase(dot);
      ini = v + ".ini";
    }
  }
  const std::string& user = m_cmdInfo.m_userName;
  m_userNamed = !user.empty();
  m_userName = user;
  if (user.empty()) {
    util_set_profile_location(ini.empty() ? nullptr : ini.c_str(), nullptr);
    return;
  }
  if (!ini.empty()) {
    std::string file = ini + "-" + user + ".ini";
    util_set_profile_location(file.c_str(), user.c_str());
  } else {
    std::string profile = "Korvane-Users\\" + user;
    util_set_profile_location(nullptr, profile.c_str());
  }
  setenv("KORVANE_USER_NAME", user.c_str(), 1);
  m_userDirectory = GetUserHomeDirectory();
  const char* hint = "\n\nChoose 'Tools=>More Options' to set the user directory.";
  if (m_userDirectory.empty()) {
    AppMessageBox(nullptr,
                  Tr("Please create a user directory\n\nChoose 'Tools=>More Options' to set the user directory."),
                  MB_OK | MB_ICONINFORMATION);
  } else if (!is_directory(m_userDirectory)) {
    AppMessageBox(nullptr, Tr("Cannot find user directory: ") + m_userDirectory + Tr(hint),
                  MB_OK | MB_ICONINFORMATION);
  }
}

int CZdxApp::LoadLanguageLibrary(int language, bool store) {
  if (store) {
    int value = language == 1 ? 1 : 0;
    m_english = value == 1;
    util_write_profile_int("Settings", "Language", value);
    return 1;
  }
  m_english = language == 1;
  std::string folder = m_programFolder.empty() ? ProgramFolder() : m_programFolder;
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  std::unique_ptr<fc::ResourceLibrary> lib;
  std::string why;
  const char* lang = "en";
  if (m_english) {
    lib = fc::ResourceLibrary::Load(folder + fc::LanguageLibraryFile(1), &why);
  } else {
    lang = "de";
    lib = fc::ResourceLibrary::Load(folder + fc::LanguageLibraryFile(0), &why);
    if (!lib) {
      lib = fc::ResourceLibrary::Load(folder + fc::LanguageLibraryFile(1), &why);
      if (!lib) {
        AppMessageBox(nullptr, Tr("Can't load resource DLL lm_res_e.dll - Please reinstall Korvane!"),
                      MB_OK | MB_ICONERROR);
        return 0;
      }
      util_write_profile_int("Settings", "Language", 1);
      lang = "en";
      m_english = true;
    }
  }
  x_get_text_set_lang(lang);
  if (!lib) {
    AppMessageBox(nullptr, Tr("Can't load resources DLL lm_res_x.dll"), MB_OK | MB_ICONERROR);
    return 0;
  }
  size_t size = 0;
  if (const unsigned char* po = lib->block().find(kvres::TEXT_DOMAIN, 0, "korvane", &size))
    register_po("korvane", po, size);
  // The interpreter's messages: its errors at the prompt, in the Event
  // Viewer and in GetExceptionInfo speak the interface's language too.
  if (const unsigned char* po = lib->block().find(kvres::TEXT_DOMAIN, 0, "lm_sl", &size))
    register_po("lm_sl", po, size, true);
  // The menus, the page model's texts (LoadResString) and the datasets'
  // messages all come from this library.
  fc::AfxSetResourceLibrary(std::move(lib));
  lmdata::SetResStringLoader(fc::LoadResText);
  return 1;
}

int CZdxApp::ChooseLanguage(int* language) {
  std::string folder = m_programFolder.empty() ? ProgramFolder() : m_programFolder;
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  std::string why;
  if (!fc::ResourceLibrary::Load(folder + fc::LanguageLibraryFile(0), &why)) {
    if (LoadLanguageLibrary(1, false)) {
      *language = 1;
      return 1;
    }
    AppMessageBox(nullptr, Tr("can't set language"), MB_OK | MB_ICONERROR);
    return 0;
  }
  int value = util_get_profile_int("Settings", "Language", 999);
  int choice = 1;
  if (value == 999) {
    choice = m_userLanguageIsGerman && m_userLanguageIsGerman() ? 0 : 1;
    LoadLanguageLibrary(choice, true);
  } else if (value == 0 || value == 1) {
    choice = value;
  } else {
    AppMessageBox(nullptr, Tr("can't set language - default to english language"), MB_OK | MB_ICONWARNING);
    choice = 1;
  }
  if (!LoadLanguageLibrary(choice, false)) {
    AppMessageBox(nullptr, Tr("can't set language"), MB_OK | MB_ICONERROR);
    return 0;
  }
  *language = m_english ? 1 : 2;
  return 1;
}

// ---- start-up -------------------------------------------------------------

void CZdxApp::RegisterObjectTypes() {
  static const struct {
    int id;
    const char* name;
  } types[] = {
      {1, "OBJ_APPLICATION"}, {2, "OBJ_DOCUMENT"}, {19, "OBJ_PAGE"},      {3, "OBJ_EDITOR"},
      {24, "OBJ_SYNEDITOR"},  {16, "OBJ_CONTAINER"}, {22, "OBJ_MAP"},      {4, "OBJ_LAYER"},
      {5, "OBJ_XYDATASET"},   {6, "OBJ_XYZDATASET"}, {7, "OBJ_TEXT"},      {25, "OBJ_TABLE"},
      {8, "OBJ_RECT"},        {9, "OBJ_ELLIPSE"},    {10, "OBJ_LINE"},     {11, "OBJ_LINK"},
      {17, "OBJ_OLEITEM"},    {12, "OBJ_PEN"},       {13, "OBJ_MARKER"},   {14, "OBJ_FONT"},
      {20, "OBJ_HATCH"},
  };
  // The page model, its blocks and the diagram layers register their own
  // callbacks first; the loop below keeps them (every type has its owner).
  kv_register_page_model();
  RegisterEditorObjectType();
  objreg_register_type(OBJ_SYNEDITOR, "OBJ_SYNEDITOR", ObjSynEditorCallback);
  for (const auto& t : types) {
    ObjClassCallback cb = t.id == OBJ_APPLICATION ? ObjApplicationCallback : objreg_get_type_callback(t.id);
    // A type without an owner would be a fault of the build: scripts meet
    // it as an unknown type rather than a silent one.
    if (!cb) continue;
    objreg_register_type(t.id, t.name, cb);
  }
  m_appHandle = objreg_create_handle(OBJ_APPLICATION, this, "Application");
  objreg_set_options(m_appHandle, 14);
}

void CZdxApp::LoadCursors() {
  static const unsigned ids[12] = {CUR_CROSS, CUR_MOVE,  CUR_NESW,  CUR_NS,  CUR_NWSE, CUR_WE,
                                   CUR_AXIS,  CUR_LABEL, CUR_TITLE, CUR_NEW, CUR_ISO,  CUR_ZOOM};
  g_cursors[0] = QCursor(Qt::ArrowCursor);
  for (int i = 0; i < 12; ++i) {
    size_t size = 0;
    const unsigned char* d = fc::FindResourceData(kvres::CURSOR, ids[i], nullptr, &size);
    QPixmap pm;
    if (!d || size < 4 || !pm.loadFromData(d + 4, uint(size - 4))) {
      g_cursors[i + 1] = QCursor(Qt::CrossCursor);
      continue;
    }
    g_cursors[i + 1] = QCursor(pm, d[0] | d[1] << 8, d[2] | d[3] << 8);
  }
}

bool CZdxApp::OpenDocumentFile(const std::string& path) { return AppOpenDocumentFile(path) != nullptr; }

bool CZdxApp::ProcessShellCommand() {
  switch (m_cmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileOpen:
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
      if (AppOpenDocumentFile(m_cmdInfo.m_strFileName, false)) return true;
      // Start-up ends: whoever started the program learns why. A signal
      // that ended the read (a FIFO whose writer is slow) is said as such,
      // not as a file that cannot be read.
      if (g_signalCaught)
        std::fprintf(stderr, "korvane: %s: interrupted\n", m_cmdInfo.m_strFileName.c_str());
      else if (!LastOpenFailure().empty())
        std::fprintf(stderr, "korvane: %s\n", LastOpenFailure().c_str());
      return false;
    default:
      return true;
  }
}

namespace {

// The interactive run starts once no box is up. A box's own loop runs the
// queued events: the prompt started there (the start-up script's File >
// Exit asking about a modified document) would hold the box's caller under
// it, and the exit the box answered would never end.
void StartInteractiveRun() {
  if (!g_mainFrame) return;  // the program ends
  if (g_boxDepth > 0 || QApplication::activeModalWidget()) {
    QTimer::singleShot(50, g_mainFrame, StartInteractiveRun);
    return;
  }
  g_mainFrame->SendMessage(WM_COMMAND, ID_RUN_INTERPRETER, 0);
}

}  // namespace

bool CZdxApp::InitInstance(const std::vector<std::string>& args) {
  for (const std::string& a : args) m_commandLine += (m_commandLine.empty() ? "" : " ") + a;
  // 1: the editing component is linked (QScintilla); nothing to load.
  Step("2 handlers");
  x_message_box_set_handler(MessageBoxHandler);
  x_log_set_handler(LogHandler);
  // 3, 4: no OLE to initialise and no Win32s here.
  g_moduleThreadId = 0;
  Step("5 command line");
  g_sharedContext = 0;
  ParseCommandLine(args, m_cmdInfo);
  // One document is opened from the command line: whoever named more learns
  // which ones were left, rather than finding them missing.
  for (const std::string& left : m_cmdInfo.m_ignored)
    std::fprintf(stderr, "korvane: only the first document named is opened; \"%s\" is not opened\n", left.c_str());
  Step("6 profile");
  ChooseProfile();
  Step("7 language");
  int language = 0;
  if (!ChooseLanguage(&language)) return false;
  Step("8 flags");
  m_newShell = true;
  m_simpleScrolling = util_get_profile_int("Settings", "simple-scrolling", 0);
  Step("9 netcdf");
  Init_NetCDF_DLL();
  NC_SetHelpHandler([](const char* keyword) { ShowHelpKeyword(keyword); });
  // The worksheet grid's context menu: the popup its script prepared.
  NC_SetGridMenuHandler([](void*, int x, int y) {
    if (QMenu* popup = MenuOfHandle(ScriptPopupHandle(0))) popup->exec(QPoint(x, y));
  });
  g_timerFunction.clear();
  Step("10 object types");
  RegisterObjectTypes();
  Step("11 language");
  if (!ChooseLanguage(&language)) return false;
  InstallInterfaceTranslator();
  InstallCaptionFitter();
  Step("12 automation");
  g_moduleThreadId = (unsigned long)(uintptr_t)QThread::currentThreadId();
  bool reg = m_cmdInfo.m_regServer || m_cmdInfo.m_unregServer;
  if (reg) {
    // The bus starts the program on demand through its service file;
    // start-up goes on and ends at step 32.
    Step("13 registration");
    std::string why;
    bool ok = m_cmdInfo.m_regServer
                  ? automation::WriteServiceFile(QCoreApplication::applicationFilePath().toStdString(), &why)
                  : automation::RemoveServiceFile(&why);
    if (!ok) AppMessageBox(nullptr, why, MB_OK | MB_ICONERROR);
    g_moduleThreadId = 0;
  }
  Step("14 exception filter");
  install_crash_handler();
  Step("15 help path");
  m_helpFilePath = GetHelpFilePath();
  // 16: the clipboard formats "Brenvik2" and "Biff" are MIME types of the page model.
  Step("17 recent files");
  m_recentFileCount = util_get_policy_int("Settings", "nRecentFiles", 12);
  LoadRecentFileList(m_recentFileCount);
  CHeaderFooterSettings::Global().Load();
  // Documents put their paths on the list and ask for file names through
  // the program's file dialog.
  zdxapp::SetRecentFileSink([](const std::string& path) { AddToRecentFileList(path); });
  zdxapp::SetFileNamePrompt([](std::string* path, unsigned titleId) { return DoPromptFileName(path, titleId, false); });
  // 18 (rich-text page setup): every text window starts with a page of its
  // own (CRichView::m_page); the header and footer settings are read above.
  Step("19 default page");
  zdxapp::SetPageDefaults(PAGESETUP{});
  InstallPrinterServices();
  InstallPropertyDialogs();
  ReadPrinterDefaults(nullptr);
  Step("20 numeric locale");
  std::setlocale(LC_NUMERIC, "C");
  Step("21 document templates");
  CreateDocTemplates(nullptr);
  // The flag that get 65 reports and exit writes back is the profile's.
  m_showPageNumbers = util_get_profile_int("Settings", "bShowPageNumbers", 1);
  zdxapp::SetShowPageNumbers(m_showPageNumbers != 0);
  Step("22 global options");
  SetOptionsHomeFolder(GetUserHomeDirectory);
  LoadStartupOptions();
  // The Application object's options ids (get 12, sets 16 and 17): a load
  // replaces the options only when the whole file was read.
  SetOptionsFileAccess({[] { return GetBrenvikSettings().GetPath(); },
                        [](const std::string& p) {
                          CBrenvikSettings t;
                          if (!t.Load(p)) return false;
                          ReplaceBrenvikSettings(t);
                          return true;
                        },
                        [](const std::string& p) { return GetBrenvikSettings().Save(p.c_str()); }});
  Step("23 cursors");
  LoadCursors();
  Step("24 shared context");
  g_sharedContext = G_Create(nullptr, 0, 1000, 1000);
  if (!g_sharedContext) {
    AppMessageBox(nullptr, Tr("internal startup error 1"), MB_OK | MB_ICONERROR);
    return false;
  }
  G_SetWindow(g_sharedContext, 0, 1, 0, 1);
  G_SetViewport(g_sharedContext, 0, 1, 0, 1);
  Step("25 main frame");
  auto* frame = new CMainFrame;
  if (!frame->LoadFrame()) {
    delete frame;
    AppMessageBox(nullptr, Tr("internal startup error 2"), MB_OK | MB_ICONERROR);
    return false;
  }
  m_pMainWnd = frame;
  Step("26 main window");
  SetMainFrameWnd(frame);
  InstallFrameServices(frame);
  // Page windows made before the first file is opened (scripts creating
  // documents) belong in the frame's window area too.
  CreateDocTemplates(frame->MdiArea());
  // The page model's status texts go to the main frame's panes.
  zdxapp::SetStatusSink([](int pane, const std::string& text) {
    if (!g_mainFrame) return;
    const char* t[3] = {nullptr, nullptr, nullptr};
    t[pane] = text.c_str();
    g_mainFrame->SetStatusTexts(t[0], t[1], t[2]);
  });
  bool hidden = m_cmdInfo.m_bRunEmbedded || m_cmdInfo.m_bRunAutomated ||
                m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileDDE || reg;
  if (!reg && util_get_policy_int("Settings", "StartUp", 1) != 0 && !hidden) {
    Step("27 splash");
    m_splash = new CStartUp(nullptr);
    m_splashTick = TickCount();
    if (!m_splash->HasBitmap()) {
      delete m_splash;
      m_splash = nullptr;
    }
  }
  Step("28 icon");
  size_t size = 0;
  if (const unsigned char* icon = fc::FindResourceData(kvres::ICON, 2, nullptr, &size)) {
    QPixmap pm;
    // Every window of the program (page windows, dialogs) carries it too.
    if (pm.loadFromData(icon, uint(size))) {
      frame->setWindowIcon(QIcon(pm));
      QApplication::setWindowIcon(QIcon(pm));
    }
  }
  frame->setAcceptDrops(true);
  Step("29 interpreter");
  m_interpreter = ql_create();
  if (!m_interpreter) {
    AppMessageBox(nullptr, Tr("internal startup error 1"), MB_OK | MB_ICONERROR);
    return false;
  }
  ql_set_command_line(m_interpreter,
                      xtext::entering_script(xtext::SystemText::of_utf8(m_commandLine), "command line"));
  std::string script = m_cmdInfo.m_startupScript;
  if (script.empty()) script = (m_programFolder.empty() ? ProgramFolder() : m_programFolder) + "startup/startup.vn";
  ql_load(m_interpreter, script.c_str());
  ql_set_output_callback(m_interpreter, OutputHook);
  ql_set_input_callback(m_interpreter, InputHook);
  ql_set_abort_callback(m_interpreter, AbortHook);
  ql_set_debug_callback(m_interpreter, DebugHook);
  ql_set_filename_callback(m_interpreter, FileNameHook);
  ql_set_busy_callback(m_interpreter, BusyHook);
  if (!hidden) {
    Step("30 show");
    frame->ShowWithPlacement(SW_SHOWNORMAL);
    if (m_splash) m_splash->raise();
  }
  // 31: no OLE server registry entries here.
  if (reg) {
    Step("32 end after registration");
    return false;
  }
  Step("33 start-up script");
  QCoreApplication::instance()->installEventFilter(this);
  InstallSignalHandlers();
  event_log_init(
      [](const EventEntry* e, void*) {
        if (g_mainFrame) g_mainFrame->AddEventRow(*e);
      },
      nullptr);
  frame->SendMessage(WM_COMMAND, ID_COMMAND_WINDOW, 0);
  // A DebugBreak() or breakpoint in the start-up script stops in the
  // debugger although the host window comes only after the script.
  SetDebugWindow(frame);
  g_leaveLoop = 0;
  ++m_interpreterRuns;
  ql_run(m_interpreter);
  --m_interpreterRuns;
  // A signal that came while the handlers were in place and before now
  // ends the start here: the file named on the command line is not opened.
  if (g_signalCaught) {
    if (!g_quitBySignal) g_quitBySignal = g_signalCaught;
    return false;
  }
  Step("34 custom colours");
  for (int i = 0; i < 16; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "custcolor%d", i);
    g_customColors[i] = uint32_t(util_get_profile_int("Settings", key, 0xFFFFFF));
  }
  Step("35 shell command");
  if (m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileNew) m_cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
  if (m_cmdInfo.m_startupScript.empty() && !ProcessShellCommand()) return false;
  if (!g_mainFrame) return false;  // the start-up script ended the program
  Step("36 host window");
  SetHostWindow(frame);
  Step("37 XY data format");
  m_xyDataFormat = util_get_profile_int("Settings", "XYDataFormat", kDefaultXYDataFormat);
  if (m_xyDataFormat != 9 && m_xyDataFormat != 10) {
    AppMessageBox(frame, Tr(kXYDataFormatMessage), MB_OK | MB_ICONWARNING);
    m_xyDataFormat = kDefaultXYDataFormat;
    util_write_profile_int("Settings", "XYDataFormat", kDefaultXYDataFormat);
  }
  // The datasets scripts make take the same format.
  GetBrenvikSettings().SetXYDataFormat(m_xyDataFormat);
  Step("38 date formats");
  m_timeLocale = std::make_unique<CSetLocale>(LC_TIME, "");
  GetDateFormats().Load();
  Step("39 automation");
  automation::RegisterAutomationServer();
  Step("40 interactive run");
  QMetaObject::invokeMethod(frame, StartInteractiveRun, Qt::QueuedConnection);
  for (int i = 0; i < 3; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "menucolor%d", i + 1);
    g_menuColors[i] = util_get_profile_int("Settings", key, 0);
  }
  frame->UpdateTableBarColours();
  return true;
}

// ---- the loop -------------------------------------------------------------

int CZdxApp::Run() {
  if (!m_pMainWnd || !g_mainFrame) PostQuitMessage();
  if (g_loopDone) return 0;
  ++m_loopDepth;
  for (;;) {
    if (g_exitRequest || g_quitPosted) break;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Idle phase, then one wait for events and their dispatch.
    long count = 0;
    bool more = OnIdle(count++);
    if (more) {
      // While idle work wants more calls (the splash is up), wake up soon.
      QTimer::singleShot(50, this, [] {});
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    // A run inside the interpreter's input (nested in its run) hands the
    // line back; the outermost run has no caller waiting for one.
    bool nested = m_loopDepth > 1 || m_interpreterRuns > 0;
    if (g_leaveLoop && nested) {
      g_leaveLoop = 0;
      --m_loopDepth;
      return 1;
    }
    g_leaveLoop = 0;  // the outermost loop has no caller waiting for a line
    if (g_loopDone) {
      --m_loopDepth;
      return 0;
    }
  }
  // A nested loop only returns: the interpreter's input then ends, its run
  // returns, and the outermost loop shuts the program down once, when
  // nothing of the interpreter is on the stack any more.
  if (m_loopDepth > 1 || m_interpreterRuns > 0) {
    --m_loopDepth;
    return 0;
  }
  --m_loopDepth;
  g_loopDone = 1;
  return ExitInstance();
}

bool CZdxApp::OnIdle(long count) {
  bool more = false;
  if (m_splash) {
    if (TickCount() - m_splashTick > 2500)
      CloseSplash();
    else
      more = true;
  }
  if (count == 0 && g_mainFrame) g_mainFrame->UpdateBarButtons();
  if (count % 100000 == 0 && TickCount() - m_lastNcPoll > 1500) {
    m_lastNcPoll = TickCount();
    NC_UpdateReadWriteMode();
  }
  return more;
}

void CZdxApp::CloseSplash() {
  if (!m_splash) return;
  m_splash->hide();
  m_splash->deleteLater();
  m_splash = nullptr;
  if (g_mainFrame) {
    g_mainFrame->ShowWithPlacement(SW_SHOW);
    g_mainFrame->update();
  }
}

bool CZdxApp::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
      if (m_splash) CloseSplash();
      break;
    default:
      break;
  }
  // Escape interrupts a running script, whichever window has the focus,
  // except in a dialog or drop-down list the script waits on: there Escape
  // closes the list or cancels the dialog, and the script goes on with the
  // dialog's answer.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      !g_atPrompt && ScriptRunning() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
    RequestScriptAbort();
  return QObject::eventFilter(watched, event);
}

void CZdxApp::InstallSignalHandlers() {
  if (g_signalPipe[0] >= 0) return;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
  m_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
  connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] { OnSignal(); });
  g_mainThread = pthread_self();
  // Without SA_RESTART: the signal also ends a system call the program is
  // blocked in (the read of a FIFO whose writer is slow, named on the
  // command line or read by a script), whose loop asks x_interrupt_retry
  // before it waits again; the handler has asked to stop. Qt and the
  // libraries under the event loop make their own calls again.
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sa.sa_flags = 0;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

void CZdxApp::OnSignal() {
  char buf[16];
  const ssize_t n = read(g_signalPipe[0], buf, sizeof buf);
  // A quit while a script runs interrupts the script first, also one that
  // allows no interruption by keys (a start-up script before ObjSet(app,
  // 39)); the loop then ends the program at the prompt.
  if (ScriptRunning() || m_interpreterRuns > 0) RequestScriptAbort();
  // The number of the first signal, which main raises again at the end.
  if (!g_quitBySignal) g_quitBySignal = n > 0 && buf[0] > 0 ? buf[0] : SIGTERM;
  PostQuitMessage();
  // Modal boxes and dialogs run event loops of their own: the quit reaches
  // the program's loop only once they close, so they close now.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->isModal()) d->reject();
}

// ---- shut-down ------------------------------------------------------------

int CZdxApp::ExitInstance() {
  if (m_exitRan) return 0;
  m_exitRan = true;
  ++m_exitCount;
  m_exitInsideRun = m_interpreterRuns > 0;
  // A quit by signal closes no window: the frame keeps its state here, as
  // its closing does.
  if (g_quitBySignal && g_mainFrame && g_mainFrame->isVisible()) g_mainFrame->SaveFrameState();
  if (g_sharedContext) G_Destroy(g_sharedContext);
  g_sharedContext = 0;
  SaveRecentFileList();
  CHeaderFooterSettings::Global().Save();
  zdxapp::SetRecentFileSink(nullptr);
  zdxapp::SetFileNamePrompt(nullptr);
  // The open documents and their windows go while the interpreter that
  // holds their script objects still lives.
  DestroyDocTemplates();
  RemovePropertyDialogs();
  if (m_timeLocale) {
    GetDateFormats().Save();
    m_timeLocale.reset();
  }
  ReleaseAppPrinter();
  // The language library stays loaded until the process ends.
  automation::RevokeAutomationServer();
  if (m_interpreter) ql_destroy(m_interpreter);
  m_interpreter = nullptr;
  g_moduleThreadId = 0;
  util_write_profile_int("Settings", "bShowPageNumbers", m_showPageNumbers);
  for (int i = 0; i < 3; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "menucolor%d", i + 1);
    util_write_profile_int("Settings", key, g_menuColors[i]);
  }
  return 0;
}

// ---- handlers -------------------------------------------------------------

int MessageBoxHandler(void*, int kind, int flags, const char* text) {
  unsigned style = 0;
  switch (kind) {
    case 1: style = MB_OK | MB_ICONINFORMATION; break;
    case 2: style = MB_OK | MB_ICONWARNING; break;
    case 3: style = MB_OK | MB_ICONERROR; break;
    case 4:
      style = MB_ICONQUESTION | ((flags & 1) ? MB_YESNO : (flags & 2) ? MB_YESNOCANCEL : MB_OK);
      if (flags & 4) break;
      if (flags & 8) style |= MB_DEFBUTTON2;
      else if (flags & 16) style |= MB_DEFBUTTON3;
      break;
    default: style = unsigned(kind); break;
  }
  int answer = AppMessageBox(g_mainFrame, text ? text : "", style);
  switch (answer) {
    case IDCANCEL: return 16;
    case IDYES: return 4;
    case IDNO: return 8;
    default: return answer;
  }
}

void LogHandler(int kind, const char* source, const char* text) {
  if (g_mainFrame) {
    LogEntryMessage entry{kind, source, text};
    g_mainFrame->SendMessage(WM_USER + 5, 0, reinterpret_cast<intptr_t>(&entry));
    return;
  }
  event_log_add(kind, source, text);
}

int ShowMessageBoxByType(void* owner, int kind, const char* text) {
  std::string t = text ? std::string(text).substr(0, 255) : "";
  QWidget* w = owner ? static_cast<QWidget*>(owner) : g_mainFrame;
  switch (kind) {
    case 1: return AppMessageBox(w, t, MB_YESNO | MB_ICONWARNING, ResString(IDS_WARNING));
    case 2:
      AppMessageBox(w, t, MB_OK | MB_ICONWARNING, ResString(IDS_FATAL_ERROR));
      std::exit(3);
    case 3: return AppMessageBox(w, t, MB_OK | MB_ICONWARNING, ResString(IDS_ERROR));
    default: return 0;
  }
}

long ModuleLock() { return ++g_moduleLocks; }

long ModuleUnlock() {
  long n = --g_moduleLocks;
  // The last automation client has gone and the user never took control:
  // the program ends.
  if (n == 0 && g_moduleThreadId != 0 && !(g_mainFrame && g_mainFrame->isVisible())) PostQuitMessage();
  return n;
}
