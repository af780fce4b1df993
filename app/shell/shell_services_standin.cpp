// The shell services the page model calls: the shared measuring context,
// the seam of script context menus and the string resources, whose
// tables are compiled in from resources/<language>/strings.txt.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "duv2a/duv2a.h"
#include "lm_sl/ql_extension.h"
#include "shell_services.h"

// The two string tables as the build copied them (res_strings_data.cpp).
extern const char* const kv_res_strings_en;
extern const char* const kv_res_strings_de;

HANDL GetSharedMeasureContext() {
  // Made on first use, destroyed at exit.
  static struct Shared {
    // Callers borrow this handle: destroying it elsewhere would leave the destructor to destroy it
    // a second time at exit.
    HANDL h = G_Create(nullptr, 0, 1000, 1000);
    ~Shared() { G_Destroy(h); }
  } shared;
  return shared.h;
}

namespace {
ScriptMenuHandler g_scriptMenuHandler = nullptr;
}

void SetScriptMenuHandler(ScriptMenuHandler handler) { g_scriptMenuHandler = handler; }

// An installed handler replaces the script call entirely and its result is passed on unchanged.
// Otherwise the named script function runs, and 0 means the arguments could not be made or the
// function did not run.
int ShowScriptMenu(const char* function, int handle, int screenX, int screenY) {
  if (g_scriptMenuHandler) return g_scriptMenuHandler(function, handle, screenX, screenY);
  Datum* args = nullptr;
  CallInfo ci{};
  if (!ql_CreateArgs(&args, 3, 0, 1, &ci)) return 0;
  // Script arguments count from 1, so slot 0 is left alone.
  ql_Number(&args[1], handle);
  ql_Number(&args[2], screenX);
  ql_Number(&args[3], screenY);
  Datum* results = nullptr;
  int ran = vn_ExecuteFunction(function, args, &results, &ci);
  // The arguments are freed on both paths, the results only when the call ran.
  ql_FreeArgs(args, ran ? results : nullptr, &ci);
  return ran ? 1 : 0;
}

namespace {

// -1 means undecided; the first GetResourceLanguage call then settles it as 0 (English) or 1
// (German).
int g_language = -1;

// "ID<TAB>TEXT" lines; blank lines and # comments skipped; \n \t \\ escapes.
std::map<int, std::string> ParseTable(const char* text) {
  std::map<int, std::string> table;
  const char* p = text;
  while (*p) {
    const char* end = std::strchr(p, '\n');
    if (!end) end = p + std::strlen(p);
    std::string line(p, size_t(end - p));
    // A last line without a newline leaves p on the terminator, which ends the loop.
    p = *end ? end + 1 : end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    int id = std::atoi(line.substr(0, tab).c_str());
    std::string out;
    for (size_t i = tab + 1; i < line.size(); ++i) {
      char c = line[i];
      if (c == '\\' && i + 1 < line.size()) {
        // Stepping past the escaped character keeps it from being read again: two backslashes and
        // an n give one backslash and an n. An unknown escape loses just its backslash.
        char n = line[++i];
        out.push_back(n == 'n' ? '\n' : n == 't' ? '\t' : n);
      } else {
        out.push_back(c);
      }
    }
    // A repeated ID replaces the earlier text.
    table[id] = out;
  }
  return table;
}

int LanguageFromEnvironment() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // The first non-empty variable decides, even against German: LC_ALL=C with LANG=de_DE gives 0.
    if (v && *v) return std::strncmp(v, "de", 2) == 0 ? 1 : 0;
  }
  return 0;
}

}  // namespace

// Passing -1 selects English; it does not bring back the environment lookup.
void SetResourceLanguage(int language) { g_language = language == 1 ? 1 : 0; }

int GetResourceLanguage() {
  if (g_language < 0) g_language = LanguageFromEnvironment();
  return g_language;
}

std::string LoadResString(int id) {
  static const std::map<int, std::string> en = ParseTable(kv_res_strings_en);
  static const std::map<int, std::string> de = ParseTable(kv_res_strings_de);
  // The language is asked on each call, so a switch takes effect without parsing the tables again.
  const auto& table = GetResourceLanguage() == 1 ? de : en;
  auto it = table.find(id);
  if (it != table.end()) return it->second;
  // A string the German table lacks falls back to English.
  it = en.find(id);
  return it != en.end() ? it->second : std::string();
}

#include <cstdio>

#include "model/undo.h"

namespace {
void (*g_message)(const char*) = nullptr;
}

namespace {
CZdxDoc* g_loader = nullptr;
}
void SetLoaderDocument(CZdxDoc* doc) { g_loader = doc; }
CZdxDoc* GetLoaderDocument() { return g_loader; }

// A null hook sends messages back to stderr.
void SetMessageHook(void (*hook)(const char*)) { g_message = hook; }

void ShowMessage(const std::string& text) {
  if (g_message)
    g_message(text.c_str());
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Text 10002 serves both menus when there is no step; otherwise the step's name stands between a
// leading and a closing text.
std::string UndoMenuText(const CUndoStack& stack) {
  if (!stack.CanUndo()) return LoadResString(10002);
  return LoadResString(10000) + stack.GetUndoName() + LoadResString(10003);
}

std::string RedoMenuText(const CUndoStack& stack) {
  if (!stack.CanRedo()) return LoadResString(10002);
  return LoadResString(10001) + stack.GetRedoName() + LoadResString(10004);
}
