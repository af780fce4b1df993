// The command line: the program's own options and the framework's arguments.
#include <gtest/gtest.h>

#include <clocale>

#include "shell/cmdline.h"
#include "xlib/x_ascii.h"

#include "test_locales.h"

namespace {

TEST(CommandLine, OptionsAndPlainArgumentsAsATable) {
  using SC = CCommandLineInfo::ShellCommand;
  struct Case {
    std::vector<std::string> args;
    std::string script, ini, user, file;
    bool reg, unreg;
    SC shell;
  } cases[] = {
      {{}, "", "", "", "", false, false, CCommandLineInfo::FileNew},
      {{"doc.zdx"}, "", "", "", "doc.zdx", false, false, CCommandLineInfo::FileOpen},
      {{"-ini", "s.vn", "doc.zdx"}, "s.vn", "", "", "doc.zdx", false, false, CCommandLineInfo::FileOpen},
      {{"/StartupFileName", "s.vn"}, "s.vn", "", "", "", false, false, CCommandLineInfo::FileNew},
      {{"-IniFileName", "t.ini", "-user", "bob"}, "", "t.ini", "bob", "", false, false, CCommandLineInfo::FileNew},
      // Precedence of a plain argument: script, then user, then ini file.
      {{"-IniFileName", "-user", "-ini", "a", "b", "c"}, "a", "c", "b", "", false, false, CCommandLineInfo::FileNew},
      {{"RegServer"}, "", "", "", "RegServer", true, false, CCommandLineInfo::FileOpen},
      {{"/regserver"}, "", "", "", "", true, false, CCommandLineInfo::FileNew},
      {{"-UnregServer"}, "", "", "", "", false, true, CCommandLineInfo::AppUnregister},
      {{"-p", "doc.zdx"}, "", "", "", "doc.zdx", false, false, CCommandLineInfo::FilePrint},
      // An absolute path is a file here, not an option.
      {{"/home/anna/doc.zdx"}, "", "", "", "/home/anna/doc.zdx", false, false, CCommandLineInfo::FileOpen},
      {{"-IniFileName", "/x/my.cfg"}, "", "/x/my.cfg", "", "", false, false, CCommandLineInfo::FileNew},
  };
  for (const Case& c : cases) {
    CCmdLineInfo info;
    ParseCommandLine(c.args, info);
    std::string where = c.args.empty() ? "(none)" : c.args[0] + "...";
    EXPECT_EQ(info.m_startupScript, c.script) << where;
    EXPECT_EQ(info.m_iniFile, c.ini) << where;
    EXPECT_EQ(info.m_userName, c.user) << where;
    EXPECT_EQ(info.m_strFileName, c.file) << where;
    EXPECT_EQ(info.m_regServer, c.reg) << where;
    EXPECT_EQ(info.m_unregServer, c.unreg) << where;
    EXPECT_EQ(info.m_nShellCommand, c.shell) << where;
  }
}

// One document is opened: the others are kept aside to be named, the
// printer names of a print-to are not among them.
TEST(CommandLine, DocumentsAfterTheFirstAreLeft) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> left;
  } cases[] = {
      {{"a.zdx", "b.zdx", "c.zdx"}, {"b.zdx", "c.zdx"}},
      {{"-ini", "s.vn", "a.zdx", "b.zdx"}, {"b.zdx"}},
      {{"-pt", "a.zdx", "printer", "driver", "port"}, {}},
      {{"a.zdx"}, {}},
  };
  for (const auto& c : cases) {
    CCmdLineInfo info;
    ParseCommandLine(c.args, info);
    EXPECT_EQ(info.m_ignored, c.left) << c.args[0];
  }
}

TEST(CommandLine, EmbeddingAndAutomationHideTheSplash) {
  CCmdLineInfo info;
  ParseCommandLine({"-Embedding"}, info);
  EXPECT_TRUE(info.m_bRunEmbedded);
  EXPECT_FALSE(info.m_bShowSplash);
  CCmdLineInfo auto_info;
  ParseCommandLine({"/Automation"}, auto_info);
  EXPECT_TRUE(auto_info.m_bRunAutomated);
}

// Every option in small and in capital letters is known in every locale the
// can have, Turkish among them ("-INI" is "-ini" there too).
TEST(CommandLine, OptionsInAnyCaseInEveryLocale) {
  for (const char* locale : {"C", "tr_TR.UTF-8"}) {
    if (!test_locales::UseLocale(locale)) continue;
    for (const char* name : CommandLineOptionNames()) {
      for (const std::string& word : {x_ascii_lowered(name), x_ascii_uppered(name)}) {
        EXPECT_EQ(UnknownCommandLineOption({"-" + word, "value"}), "") << locale << " -" << word;
        CCmdLineInfo info;
        ParseCommandLine({"/" + word, "value"}, info);
        EXPECT_NE(info.m_strFileName, "/" + word) << locale << " /" << word << " read as a file";
      }
    }
  }
  std::setlocale(LC_ALL, "C");
}

}  // namespace
