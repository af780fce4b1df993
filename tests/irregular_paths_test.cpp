// Every built-in the script libraries register, walked from their function
// tables (the interpreter's symbol list after loading each library), given
// a folder, a FIFO no one writes and a device that never ends as its first
// argument, followed by texts or by numbers for every other argument it
// takes: each call answers at once, with a result or an error. A call that
// waits for the FIFO's writer or reads the device without end hangs the
// test, and the name written before each call says which one it was.
// Under the German interface every sentence a call says of the folder is
// German throughout and gives its reason, "es ist ein Ordner".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "lm_sl/ql_debug.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"

namespace {

void quiet_output(ScriptContext*, const char*, int) {}
void quiet_report(int, const char*) {}

// The libraries a script loads with loadlib, as the program ships them.
const char* const kLibraries[] = {"lm_lib", "lm_lib2", "lm_biff", "lm_mdf", "lm_fevis", "lm_ncdf", "lm_xml", "lm_date"};

// A new folder under /tmp made the working folder, with no screen: boxes
// and dialogs answer on their own instead of waiting. "" where it fails.
std::string ScratchFolderWithoutScreen() {
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  char tmpl[] = "/tmp/special-paths-XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) return "";
  return tmpl;
}

// Every built-in of the libraries a script loads, with the most arguments
// it takes (those that take one or more).
std::vector<std::pair<std::string, int>> LoadedBuiltins(ScriptContext* ctx) {
  for (const char* lib : kLibraries)
    EXPECT_EQ(ql_eval(ctx, ("loadlib(\"" + std::string(lib) + "\");").c_str(), nullptr), 0u) << lib;
  const int n = vn_GetSymbolNames(ctx, nullptr, 1);
  std::vector<SymbolInfo> symbols(size_t(n > 0 ? n : 0));
  EXPECT_EQ(vn_GetSymbolNames(ctx, symbols.data(), 0), n);
  std::vector<std::pair<std::string, int>> builtins;
  for (const SymbolInfo& s : symbols) {
    int in = 0, out = 0;
    if (s.kind == 16 && ql_get_max_args(ctx, s.name, &in, &out) && in > 0) builtins.emplace_back(s.name, in);
  }
  return builtins;
}

TEST(SpecialPaths, EveryBuiltinAnswersAtOnce) {
  const std::string dir = ScratchFolderWithoutScreen();
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(mkdir("folder", 0700), 0);
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  x_set_report_handler(quiet_report);
  ScriptContext* ctx = ql_create();
  ASSERT_NE(ctx, nullptr);
  ql_set_output_callback(ctx, quiet_output);
  const std::vector<std::pair<std::string, int>> builtins = LoadedBuiltins(ctx);
  // The tables of the libraries are there: the walk is not empty.
  ASSERT_GT(builtins.size(), 150u);
  int calls = 0;
  for (const char* path : {"folder", "fifo", "/dev/zero"}) {
    for (const auto& [name, most] : builtins) {
      for (int count = 1; count <= std::min(most, 4); ++count) {
        for (const char* filler : {"\"s\"", "0"}) {
          std::string call = name + "(\"" + path + "\"";
          for (int k = 2; k <= count; ++k) call += std::string(", ") + filler;
          call += ");";
          std::fprintf(stderr, "%s\n", call.c_str());
          ExceptionInfo* info = nullptr;
          ql_eval(ctx, call.c_str(), &info);
          free_exception_info(info);
          ++calls;
        }
      }
    }
  }
  EXPECT_GT(calls, 0);
  ql_destroy(ctx);
  x_set_report_handler(nullptr);
  ASSERT_EQ(chdir("/"), 0);
  [[maybe_unused]] int rc = std::system(("rm -rf '" + dir + "'").c_str());
}

// What the calls of the test below said: every report and every error's
// text, each with the call that said it.
std::vector<std::pair<std::string, std::string>>* g_said = nullptr;
std::string g_call;

void keep_report(int, const char* text) {
  if (g_said && text) g_said->emplace_back(g_call, text);
}

// Words of the runtime's English sentences about files, and the bare
// reasons of the system a read of a folder may fail with: none of them
// belongs in a German sentence about the folder.
const char* const kEnglish[] = {" cannot ", " is ", " not ", "it is ", " the ", " read", "written", " file",
                                "folder", "directory", "Input/output", "Eingabe-/Ausgabefehler", "Verzeichnis"};

TEST(SpecialPaths, AFolderIsSaidInGermanByEveryBuiltin) {
  const std::string dir = ScratchFolderWithoutScreen();
  ASSERT_FALSE(dir.empty());
  // A name no English word of a message holds, given with a slash so that
  // no reader takes it for a bare name of its own folder.
  ASSERT_EQ(mkdir("Mappe7", 0700), 0);
  const std::string folder = "./Mappe7";
  std::vector<std::pair<std::string, std::string>> said;
  g_said = &said;
  x_set_report_handler(keep_report);
  x_get_text_set_lang("de");
  ScriptContext* ctx = ql_create();
  ASSERT_NE(ctx, nullptr);
  ql_set_output_callback(ctx, quiet_output);
  const std::vector<std::pair<std::string, int>> builtins = LoadedBuiltins(ctx);
  ASSERT_GT(builtins.size(), 150u);
  // The folder as any of the first four arguments, texts or numbers for
  // the others.
  for (const auto& [name, most] : builtins) {
    for (int at = 1; at <= std::min(most, 4); ++at) {
      for (int count = at; count <= std::min(most, 4); ++count) {
        for (const char* filler : {"\"s\"", "0"}) {
          std::string call = name + "(";
          for (int k = 1; k <= count; ++k) call += (k > 1 ? ", " : "") + (k == at ? "\"" + folder + "\"" : filler);
          call += ");";
          g_call = call;
          ExceptionInfo* info = nullptr;
          ql_eval(ctx, call.c_str(), &info);
          if (info && info->message[0]) said.emplace_back(call, info->message);
          free_exception_info(info);
        }
      }
    }
  }
  ql_destroy(ctx);
  g_said = nullptr;
  x_set_report_handler(nullptr);
  x_get_text_set_lang("en");

  // Every sentence that names the folder is German from end to end and
  // says what it is. An argument that is a name and no path (the sources
  // savevnlib keeps) names the folder as a name.
  const std::set<std::pair<std::string, size_t>> names = {{"savevnlib", 2}};
  std::set<std::string> speakers;
  for (const auto& [call, text] : said) {
    if (text.find("Mappe7") == std::string::npos) continue;
    const std::string function = call.substr(0, call.find('('));
    const std::string before = call.substr(0, call.find(folder));
    const size_t at = 1 + size_t(std::count(before.begin(), before.end(), ','));
    if (names.count({function, at})) continue;
    speakers.insert(function);
    EXPECT_NE(text.find("es ist ein Ordner"), std::string::npos) << call << " said: " << text;
    for (const char* word : kEnglish)
      EXPECT_EQ(text.find(word), std::string::npos) << call << " said: " << text << " (\"" << word << "\")";
  }
  // The walk reached the readers and writers of named files (loadlib says
  // it in a box, WriteProfileInt's file comes after a number).
  for (const char* function : {"GetProfileString", "GetProfileInt", "FileToField2", "eval_file", "nc_open",
                               "ExcelWrite", "nc_create", "savevnlib", "WriteProfileString", "RegSave"})
    EXPECT_TRUE(speakers.count(function)) << function << " said nothing of the folder";
  ASSERT_EQ(chdir("/"), 0);
  [[maybe_unused]] int rc = std::system(("rm -rf '" + dir + "'").c_str());
}

// loadlib says a path that is no library file in a box: what the file is,
// in the interface's language, and never the system loader's own text.
std::vector<std::string>* g_boxes = nullptr;

int keep_box(void*, int, int, const char* text) {
  if (g_boxes && text) g_boxes->emplace_back(text);
  return 0;
}

TEST(SpecialPaths, LoadlibSaysWhatThePathIs) {
  char tmpl[] = "/tmp/special-paths-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  ASSERT_EQ(mkdir((dir + "/Mappe7").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir + "/Rohr7").c_str(), 0600), 0);
  const struct {
    const char* name;
    const char* lang;
    const char* said;
  } cases[] = {
      {"Mappe7", "de", " ist keine reguläre Datei: es ist ein Ordner"},
      {"Rohr7", "de", " ist keine reguläre Datei: es ist ein FIFO"},
      {"Mappe7", "en", " is no regular file: it is a folder"},
  };
  std::vector<std::string> boxes;
  g_boxes = &boxes;
  const x_message_box_handler before = x_message_box_set_handler(keep_box);
  x_set_report_handler(quiet_report);
  ScriptContext* ctx = ql_create();
  ASSERT_NE(ctx, nullptr);
  ql_set_output_callback(ctx, quiet_output);
  for (const auto& c : cases) {
    boxes.clear();
    x_get_text_set_lang(c.lang);
    const std::string path = dir + "/" + c.name;
    ExceptionInfo* info = nullptr;
    EXPECT_EQ(ql_eval(ctx, ("r = loadlib(\"" + path + "\");").c_str(), &info), 0u) << path;
    free_exception_info(info);
    ASSERT_EQ(boxes.size(), 1u) << c.name << " " << c.lang;
    EXPECT_NE(boxes[0].find(path + c.said), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[0].find("cannot read file data"), std::string::npos) << boxes[0];
  }
  ql_destroy(ctx);
  x_get_text_set_lang("en");
  x_set_report_handler(nullptr);
  x_message_box_set_handler(before);
  g_boxes = nullptr;
  [[maybe_unused]] int rc = std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
