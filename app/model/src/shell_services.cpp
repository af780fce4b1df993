// The shell services the page model calls: the shared measuring context,
// the seam of script context menus, the string resources of the process's
// language library, messages and the loader document.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "duv2a/duv2a.h"
#include "fc/fc_resource.h"
#include "lm_data/scatter.h"
#include "lm_sl/ql_extension.h"
#include "model/shell_services.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"

HANDL GetSharedMeasureContext() {
  // Made on first use, destroyed at exit.
  static struct Shared {
    HANDL h = G_Create(nullptr, 0, 1000, 1000);
    ~Shared() { G_Destroy(h); }
  } shared;
  return shared.h;
}

namespace {
ScriptMenuHandler g_scriptMenuHandler = nullptr;
}

void SetScriptMenuHandler(ScriptMenuHandler handler) { g_scriptMenuHandler = handler; }

int ShowScriptMenu(const char* function, int handle, int screenX, int screenY) {
  if (g_scriptMenuHandler) return g_scriptMenuHandler(function, handle, screenX, screenY);
  Datum* args = nullptr;
  CallInfo ci{};
  if (!ql_CreateArgs(&args, 3, 0, 1, &ci)) return 0;
  ql_Number(&args[1], handle);
  ql_Number(&args[2], screenX);
  ql_Number(&args[3], screenY);
  Datum* results = nullptr;
  int ran = vn_ExecuteFunction(function, args, &results, &ci);
  ql_FreeArgs(args, ran ? results : nullptr, &ci);
  return ran ? 1 : 0;
}

namespace {

// The base runtime's rule, so that the page model's texts and the system's
// reasons in them are of one language.
int LanguageFromEnvironment() { return x_get_text_lang_of_environment() ? 0 : 1; }

// The folder of this library (with a final slash): the language libraries
// lie beside it.
std::string LibraryFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&LanguageFromEnvironment), &info) || !info.dli_fname) return "./";
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

}  // namespace

int SetResourceLanguage(int language) {
  std::string why;
  auto lib = fc::ResourceLibrary::Load(LibraryFolder() + fc::LanguageLibraryFile(language), &why);
  if (!lib) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 0;
  }
  fc::AfxSetResourceLibrary(std::move(lib));
  lmdata::SetResStringLoader(fc::LoadResText);
  return 1;
}

int UseDefaultResourceLanguage() {
  if (fc::AfxGetResourceLibrary()) return 1;
  return SetResourceLanguage(LanguageFromEnvironment());
}

std::string LoadResString(int id) {
  // A process that asks for a text before it chose a language library
  // (a test of a few blocks) gets the environment's, once.
  static const bool chosen = UseDefaultResourceLanguage() != 0;
  (void)chosen;
  std::string text;
  fc::LoadResText(unsigned(id) & 0xFFFF, &text);
  return text;
}

#include "model/undo.h"

namespace {
void (*g_message)(const char*) = nullptr;
}

namespace {
CZdxDoc* g_loader = nullptr;
}
void SetLoaderDocument(CZdxDoc* doc) { g_loader = doc; }
CZdxDoc* GetLoaderDocument() { return g_loader; }

void SetMessageHook(void (*hook)(const char*)) { g_message = hook; }

// Without a hook of its own the message is a box of the base runtime, which
// the desktop shows and a console program writes to its report channel: a
// message printed to standard error only would never reach a desktop user.
void ShowMessage(const std::string& text) {
  if (g_message)
    g_message(text.c_str());
  else
    x_message_box_warning_0(nullptr, "%s", text.c_str());
}

std::string UndoMenuText(const CUndoStack& stack) {
  if (!stack.CanUndo()) return LoadResString(10002);
  return LoadResString(10000) + stack.GetUndoName() + LoadResString(10003);
}

std::string RedoMenuText(const CUndoStack& stack) {
  if (!stack.CanRedo()) return LoadResString(10067);
  return LoadResString(10001) + stack.GetRedoName() + LoadResString(10004);
}
