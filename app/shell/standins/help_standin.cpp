// Stand-in of the help service: records what was asked and opens nothing.
#include "help_standin.h"

#include <string>

unsigned long g_plainDialogHelpContext = 0;

HelpCalls& HelpCallLog() {
  static HelpCalls calls;
  return calls;
}

void AppHelpContents() { ++HelpCallLog().contents; }

void AppWinHelp(unsigned long data, unsigned command) {
  HelpCalls& c = HelpCallLog();
  ++c.winHelp;
  c.lastData = data;
  c.lastCommand = command;
}

void ShowHelpKeyword(const char* keyword) {
  static std::string last;
  last = keyword ? keyword : "";
  ++HelpCallLog().keywords;
  HelpCallLog().lastKeyword = last.c_str();
}
