// The application shell's services that the page model calls: the shared
// measuring context, the script context menus (a seam the desktop program
// installs its handler into), the string resources of the process's
// language library, message boxes and the loader document. One definition
// for every program: the desktop program installs, it never redefines.
#pragma once
#include <string>

#include "handles/handl.h"
#include "model/model_export.h"

// A graphics context without a device (1000 by 1000 units) kept for the
// whole run; texts are measured on it.
MODEL_API HANDL GetSharedMeasureContext();

// The context-menu request of a page object (its hook function's name, its
// handle, the screen point): handed to the installed handler. Without one
// (quillet, kvpage) the function is called with (handle, x, y) through the
// current interpreter and nothing is shown: nonzero when it ran (0 without
// an interpreter or function).
MODEL_API int ShowScriptMenu(const char* function, int handle, int screenX, int screenY);
// The seam of that request: the desktop program installs its own handler
// at start-up (it runs the hook and shows the script popup, see
// ShowScriptContextMenu); null restores the headless call.
using ScriptMenuHandler = int (*)(const char* function, int handle, int screenX, int screenY);
MODEL_API void SetScriptMenuHandler(ScriptMenuHandler handler);

// The string resource with this id (UTF-8), a copy; empty when there is
// none. The texts come from the process's language library
// (fc::AfxGetResourceLibrary), the one the menus come from; the first call
// in a process that has none yet calls UseDefaultResourceLanguage.
MODEL_API std::string LoadResString(int id);
// For programs without a language library of their own (quillet, kvpage,
// tests; the desktop program loads its own at start): loads the library of
// `language` (1 English, 0 German, as the Settings key "Language" numbers
// them) from the folder of the page-model library and makes it the
// process's. Nonzero on success.
MODEL_API int SetResourceLanguage(int language);
// When the process has no language library yet, SetResourceLanguage for
// the environment's language (LC_ALL, LC_MESSAGES or LANG: "de..." is
// German, anything else English); registering the page model
// (kv_register_page_model) calls it. Nonzero when the process has a
// language library afterwards.
MODEL_API int UseDefaultResourceLanguage();

// A message box of the application: the installed hook, else the base
// runtime's warning box (the desktop's box; standard error without one).
MODEL_API void ShowMessage(const std::string& text);
void SetMessageHook(void (*hook)(const char* text));

// The application's loader document: the document that readers of
// archives refer to; pasting sets it to the target document first.
class CZdxDoc;
MODEL_API void SetLoaderDocument(CZdxDoc* doc);
MODEL_API CZdxDoc* GetLoaderDocument();

class CUndoStack;
// The Edit menu texts of the page view: "Undo: " + name + "\tCtrl+Z" (or
// the redo forms), "Nothing To Undo" ("Nothing To Redo") when there is no
// step.
MODEL_API std::string UndoMenuText(const CUndoStack& stack);
MODEL_API std::string RedoMenuText(const CUndoStack& stack);
