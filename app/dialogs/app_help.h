// The program's help: a local HTML help folder per language (help/en/,
// help/de/ below the installation folder) whose keywords.txt maps keywords
// (dialogs' menu paths, script function names) and help contexts
// (0x20000 + n) to pages; the page is shown in the desktop's browser, or a
// box says that none could be started. An unknown keyword shows the index.
#pragma once
#include <functional>
#include <string>

class QUrl;

// Commands of the application's help entry.
enum : unsigned { HELP_CONTEXT = 0x0001, HELP_FINDER = 0x000B };

// The help context of the plain dialog that is open, 0 for none; the
// plain dialog sets it when it opens and clears it when it closes.
extern unsigned long g_plainDialogHelpContext;

// Settings/"HtmlHelp" (default 1), read once. There is no older help to
// fall back to: either value shows the same help folder.
bool UseHtmlHelp();
// The help folder of the interface language, with a trailing "/":
// <installation folder>help/en/ or help/de/.
std::string GetHelpFilePath();
// The folder that holds en/ and de/ (tests point it elsewhere); empty: the
// installation folder's help/.
void SetHelpRoot(const std::string& folder);

// The page of `key` in the help folder's keywords.txt (case-insensitive;
// "" when it is not listed or the folder has none).
std::string HelpPageFor(const std::string& folder, const std::string& key);

// Shows the page of the keyword; `helpFile` names another help folder (or a
// file in it), empty: the language's. An unknown or empty keyword shows the
// index. False when there is no help folder to show from.
bool ShowHelpKeyword(const char* keyword, const std::string& helpFile = std::string());
// The index of the help folder.
void AppHelpContents();
// The application's help entry (`CZdxApp::WinHelp`): data 0x10000 + n with
// n a user command's id shows the page of its script function (n <= 0: the
// index); other data is a help context looked up as "0x%X" in the keywords.
// The command is not used.
void AppWinHelp(unsigned long data, unsigned command);

// What opens a page (default the desktop's opener, xdg-open); tests record.
// An opener that answers false, or the default one failing later, shows a
// box that names the page's file.
void SetHelpOpener(std::function<bool(const QUrl&)> opener);
// The default opener: xdg-open where it is installed, else the browser the
// window system's services find; false when none could be started at once.
bool OpenInDesktopViewer(const QUrl& url);

// What was asked of the help, for checking callers.
struct HelpCalls {
  int contents = 0;
  int winHelp = 0;
  unsigned long lastData = 0;
  unsigned lastCommand = 0;
  int keywords = 0;
  const char* lastKeyword = "";
  std::string lastPage;  // the file of the last page shown
};
HelpCalls& HelpCallLog();
