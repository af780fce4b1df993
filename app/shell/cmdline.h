// The command line of the desktop program: the framework's standard
// arguments (files, printing, embedding, automation, DDE) and the
// program's own options ini/StartupFileName, IniFileName, user, RegServer
// and UnregServer.
#pragma once
#include <string>
#include <vector>

// The framework's command-line record.
class CCommandLineInfo {
 public:
  enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing };
  virtual ~CCommandLineInfo() = default;
  // Called for each argument: `text` without its "-" or "/" when `is_option`.
  virtual void ParseParam(const char* text, bool is_option, bool is_last);

  bool m_bShowSplash = true;
  bool m_bRunEmbedded = false;
  bool m_bRunAutomated = false;
  ShellCommand m_nShellCommand = FileNew;
  std::string m_strFileName, m_strPrinterName, m_strDriverName, m_strPortName;
  // Plain arguments that fill none of the above: a document after the first
  // (one document is opened from the command line).
  std::vector<std::string> m_ignored;

 protected:
  void ParseParamFlag(const char* text);
  void ParseParamNotFlag(const char* text);
  void ParseLast(bool is_last);
};

class CCmdLineInfo : public CCommandLineInfo {
 public:
  void ParseParam(const char* text, bool is_option, bool is_last) override;

  bool m_scriptFollows = false, m_iniFollows = false, m_userFollows = false;
  bool m_regServer = false, m_unregServer = false;
  std::string m_startupScript, m_iniFile, m_userName;
};

// The framework's parser: hands each argument after the program name to
// info.ParseParam (options start with "-" or "/").
void ParseCommandLine(const std::vector<std::string>& args, CCommandLineInfo& info);

// The first word of the command line that starts with "-" and names no
// option of the program ("--bogus"), or "" when there is none. Values of
// the options that take one (-ini FILE, -IniFileName FILE, -user NAME) are
// not looked at. Qt's own options are taken from the line before.
std::string UnknownCommandLineOption(const std::vector<std::string>& args);
// The names of the program's own options (after "-" or "/"), which match
// in any case of their ASCII letters, whatever the locale.
const std::vector<const char*>& CommandLineOptionNames();
