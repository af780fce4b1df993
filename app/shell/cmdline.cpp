// Reading the command line.
#include "cmdline.h"

#include "xlib/x_ascii.h"

namespace {

bool same(const char* a, const char* b) { return x_ascii_casecmp(a, b) == 0; }

bool known_option(const char* word) {
  for (const char* o : CommandLineOptionNames())
    if (same(word, o)) return true;
  return false;
}

}  // namespace

// Must hold every word the ParseParam methods compare with. One left out would be taken for a file
// name after "/" and reported as unknown after "-".
const std::vector<const char*>& CommandLineOptionNames() {
  static const std::vector<const char*> names{"ini", "StartupFileName", "IniFileName", "user", "RegServer",
                                              "UnregServer", "pt", "p", "dde", "Embedding", "Automation",
                                              "Unregister"};
  return names;
}

void CCommandLineInfo::ParseParam(const char* text, bool is_option, bool is_last) {
  if (is_option)
    ParseParamFlag(text);
  else
    ParseParamNotFlag(text);
  // Comes after the word is stored, because the final decision looks at the file name and command.
  ParseLast(is_last);
}

void CCommandLineInfo::ParseParamFlag(const char* text) {
  if (same(text, "pt")) {
    m_nShellCommand = FilePrintTo;
  } else if (same(text, "p")) {
    m_nShellCommand = FilePrint;
  } else if (same(text, "Unregister") || same(text, "Unregserver")) {
    m_nShellCommand = AppUnregister;
  } else if (same(text, "dde")) {
    m_nShellCommand = FileDDE;
  } else if (same(text, "Embedding")) {
    m_bRunEmbedded = true;
    m_bShowSplash = false;
  } else if (same(text, "Automation")) {
    m_bRunAutomated = true;
    m_bShowSplash = false;
  }
}

// The slots fill in order, and the last three only once pt has been seen: "-pt a b c d" gives file
// a, printer b, driver c and port d. Without pt, b and the rest go to m_ignored.
void CCommandLineInfo::ParseParamNotFlag(const char* text) {
  if (m_strFileName.empty())
    m_strFileName = text;
  else if (m_nShellCommand == FilePrintTo && m_strPrinterName.empty())
    m_strPrinterName = text;
  else if (m_nShellCommand == FilePrintTo && m_strDriverName.empty())
    m_strDriverName = text;
  else if (m_nShellCommand == FilePrintTo && m_strPortName.empty())
    m_strPortName = text;
  else
    m_ignored.emplace_back(text);
}

void CCommandLineInfo::ParseLast(bool is_last) {
  // A file name turns only an untouched FileNew into FileOpen. This comes before the splash test,
  // so that opening a document keeps the splash screen.
  if (is_last && m_nShellCommand == FileNew && !m_strFileName.empty()) m_nShellCommand = FileOpen;
  if (is_last && m_nShellCommand != FileNew && m_nShellCommand != FileOpen) m_bShowSplash = false;
}

void CCmdLineInfo::ParseParam(const char* text, bool is_option, bool is_last) {
  // Neither flag ends the parsing: the word still goes on to the base class, where UnregServer
  // also selects AppUnregister.
  if (same(text, "RegServer")) m_regServer = true;
  if (same(text, "UnregServer")) m_unregServer = true;
  if (is_option) {
    if (same(text, "ini") || same(text, "StartupFileName")) {
      m_scriptFollows = true;
      ParseLast(is_last);
      return;
    }
    if (same(text, "IniFileName")) {
      m_iniFollows = true;
      ParseLast(is_last);
      return;
    }
    if (same(text, "user")) {
      m_userFollows = true;
      ParseLast(is_last);
      return;
    }
    CCommandLineInfo::ParseParam(text, true, is_last);
    return;
  }
  // The flags stay set; a slot closes when its string is filled. With several options waiting,
  // words go to script, user, then ini file: "-user -ini a b" makes a the script and b the user.
  if (m_scriptFollows && m_startupScript.empty()) {
    m_startupScript = text;
  } else if (m_userFollows && m_userName.empty()) {
    m_userName = text;
  } else if (m_iniFollows && m_iniFile.empty()) {
    m_iniFile = text;
  } else {
    CCommandLineInfo::ParseParam(text, false, is_last);
    return;
  }
  // A value can be the last word too, as in "plan -user bob", and the file given earlier must
  // still become FileOpen.
  ParseLast(is_last);
}

void ParseCommandLine(const std::vector<std::string>& args, CCommandLineInfo& info) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" or "/" counts as a plain word.
    bool option = a.size() > 1 && (a[0] == '-' || a[0] == '/');
    // Here "/" also starts every absolute path, so a word after "/" is an
    // option only when it is one of the known option names.
    if (option && a[0] == '/' && !known_option(a.c_str() + 1)) option = false;
    info.ParseParam(option ? a.c_str() + 1 : a.c_str(), option, i + 1 == args.size());
  }
}

std::string UnknownCommandLineOption(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Unknown words after "/" are not reported, since they are read as paths.
    if (a.size() < 2 || a[0] != '-') continue;
    if (!known_option(a.c_str() + 1)) return a;
    // Steps over the option's value. When the option is the last word, the index passes the end
    // and the loop stops.
    for (const char* valued : {"ini", "StartupFileName", "IniFileName", "user"})
      if (same(a.c_str() + 1, valued)) ++i;
  }
  return "";
}
