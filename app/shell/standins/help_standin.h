// Stand-in of the help service of the printing-and-help subsystem: the
// help file's contents and the application's context help. Nothing opens
// yet; the calls are counted so that callers can be checked.
#pragma once

enum : unsigned { HELP_CONTEXT = 0x0001, HELP_FINDER = 0x000B };

// Opens the help file at its table of contents.
void AppHelpContents();
// The application's help (`CZdxApp::WinHelp`): data and command.
void AppWinHelp(unsigned long data, unsigned command);
// Help on a keyword (a dialog's menu path, a function name).
void ShowHelpKeyword(const char* keyword);
// The help context of the plain dialog that has the focus, 0 for none.
extern unsigned long g_plainDialogHelpContext;

struct HelpCalls {
  int contents = 0;
  int winHelp = 0;
  unsigned long lastData = 0;
  unsigned lastCommand = 0;
  int keywords = 0;
  const char* lastKeyword = "";
};
HelpCalls& HelpCallLog();
