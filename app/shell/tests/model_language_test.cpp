// The page model's texts and the menus: one language library for both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fc/fc_resource.h"
#include "gui_test_app.h"
#include "model/undo.h"
#include "shell/res_menu.h"
#include "model/shell_services.h"
#include "shell/zdx_app.h"

namespace {

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

// The page model's texts speak the menus' language: both come from the one
// language library, whichever language the environment names, whether the
// desktop program chose it (1 English, 0 German, as the Settings key
// "Language") or a program without one of its own set it.
TEST(ModelTexts, SpeakTheMenusLanguage) {
  EnsureGuiTestApp();
  struct Case {
    int language;
    const char* environment;  // LC_ALL naming the other language
    const char* file_menu;
    const char* nothing_to_undo;
    const char* nothing_to_redo;
  } cases[] = {
      // German first: the program's choice of English last leaves the
      // process's other texts as the next tests expect them.
      {0, "en_US.UTF-8", "&Datei", "Nichts r\u00fcckg\u00e4ngig zu machen", "Nichts wiederherzustellen"},
      {1, "de_DE.UTF-8", "&File", "Nothing To Undo", "Nothing To Redo"},
  };
  const char* had = std::getenv("LC_ALL");
  const std::string saved = had ? had : "";
  auto first_menu = [] {
    ResMenuItem m;
    return LoadResMenu(10, &m) && !m.items.empty() ? m.items[0].text : std::string("(no menu)");
  };
  CUndoStack stack;
  for (const Case& c : cases) {
    setenv("LC_ALL", c.environment, 1);
    fc::AfxResetResourceLibraries();
    {
      CZdxApp app;
      app.m_programFolder = bin_dir();
      ASSERT_EQ(app.LoadLanguageLibrary(c.language, false), 1);
      EXPECT_EQ(first_menu(), c.file_menu) << c.language;
      EXPECT_EQ(UndoMenuText(stack), c.nothing_to_undo) << c.language;
    }
    fc::AfxResetResourceLibraries();
    ASSERT_EQ(SetResourceLanguage(c.language), 1);
    EXPECT_EQ(first_menu(), c.file_menu) << c.language;
    EXPECT_EQ(UndoMenuText(stack), c.nothing_to_undo) << c.language;
    EXPECT_EQ(RedoMenuText(stack), c.nothing_to_redo) << c.language;
  }
  // Without a language library of its own a program takes the
  // environment's language.
  fc::AfxResetResourceLibraries();
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  ASSERT_EQ(UseDefaultResourceLanguage(), 1);
  EXPECT_EQ(first_menu(), "&Datei");
  EXPECT_EQ(UseDefaultResourceLanguage(), 1);  // keeps the library it has
  EXPECT_EQ(UndoMenuText(stack), "Nichts r\u00fcckg\u00e4ngig zu machen");
  if (had)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  fc::AfxResetResourceLibraries();
}

}  // namespace
