// CZdxApp: the one application object of the desktop program: start-up
// (InitInstance), the re-entrant message loop (Run, OnIdle), shut-down
// (ExitInstance), the command line, settings profile and interface
// language, and the process-wide handlers.
#pragma once
#include <QCursor>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmdline.h"
#include "model/options_file.h"

struct ScriptContext;
class CMainFrame;
class CSetLocale;
class CStartUp;
class QSocketNotifier;

// Show commands of the window system.
enum { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOW = 5,
       SW_MINIMIZE = 6, SW_RESTORE = 9 };

class CZdxApp : public QObject {
 public:
  CZdxApp();
  ~CZdxApp() override;

  // The start-up sequence; false ends the process before the loop (the
  // caller then runs ExitInstance).
  bool InitInstance(const std::vector<std::string>& args);
  // The shut-down sequence; returns 0.
  int ExitInstance();
  // One run of the loop: 1 when a nested run left because of g_leaveLoop;
  // when the program ends, the outermost run returns ExitInstance()'s result
  // and nested runs 0.
  int Run();
  // Idle work; true asks for more idle calls.
  bool OnIdle(long count);

  // Command line, profile and language.
  void ChooseProfile();
  int ChooseLanguage(int* language);  // 1 on success; language 1 English, 2 German
  int LoadLanguageLibrary(int language, bool store);

  void RegisterObjectTypes();
  void LoadCursors();
  // Deletes the splash and shows the main frame (splash timeout or first input).
  void CloseSplash();
  // Opening a document named on the command line or dropped (the document
  // templates come later); false on failure.
  bool OpenDocumentFile(const std::string& path);

  ScriptContext* m_interpreter = nullptr;
  int m_showPageNumbers = 1;
  bool m_userNamed = false;
  std::string m_userName, m_userDirectory;
  CMainFrame* m_pMainWnd = nullptr;
  bool m_newShell = true;
  int m_simpleScrolling = 0;
  bool m_english = true;
  CStartUp* m_splash = nullptr;
  int64_t m_splashTick = 0;
  int m_xyDataFormat = kDefaultXYDataFormat;
  int m_appHandle = 0;             // script handle of the Application object
  int m_recentFileCount = 12;      // size of the recent-file list
  std::string m_helpFilePath;
  std::string m_commandLine;       // the arguments as the program got them (UTF-8)
  CCmdLineInfo m_cmdInfo;

  // What tests and the program may set before InitInstance: the folder of
  // the language libraries and of startup/ (default: the program's folder),
  // and whether the user's own language is German (default: LANG or
  // LC_MESSAGES start with "de").
  std::string m_programFolder;
  std::function<bool()> m_userLanguageIsGerman;
  // Start-up steps in the order they ran ("7 language", ...).
  std::vector<std::string> m_stepLog;
  // Times ExitInstance ran; whether an interpreter run was still on the
  // stack then; runs of the interpreter now active.
  int m_exitCount = 0;
  bool m_exitInsideRun = false;
  int m_interpreterRuns = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Step(const std::string& what) { m_stepLog.push_back(what); }
  bool ProcessShellCommand();
  void InstallSignalHandlers();
  void OnSignal();

  int m_loopDepth = 0;
  int64_t m_lastNcPoll = 0;
  bool m_exitRan = false;
  // LC_TIME set to the user's locale from step 38 to shut-down.
  std::unique_ptr<CSetLocale> m_timeLocale;
  QSocketNotifier* m_signalNotifier = nullptr;
};

CZdxApp* GetApp();
ScriptContext* GetInterpreter();
// True while a script runs (an interpreter run is active and interruptible),
// false at the prompt, between runs and before the interpreter exists.
bool ScriptRunning();

// Milliseconds of a steady clock.
int64_t TickCount();

// Process-wide values made by start-up.
extern int g_sharedContext;         // graphics context for measuring without a window
extern int g_menuColors[3];
extern QCursor g_cursors[13];
extern std::atomic<unsigned long> g_moduleThreadId;

// Handlers installed into the base runtime.
int MessageBoxHandler(void* owner, int kind, int flags, const char* text);
void LogHandler(int kind, const char* source, const char* text);
// Boxes of the property dialogs: 1 warning Yes/No, 2 fatal (the process
// ends with exit code 3), 3 error; others show nothing and give 0.
int ShowMessageBoxByType(void* owner, int kind, const char* text);

// The automation module's lock count.
long ModuleLock();
long ModuleUnlock();
