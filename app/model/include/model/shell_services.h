// Stand-ins of the application shell's services that the page model calls:
// the shared measuring context, the script context menus and the string
// resources. The desktop program replaces them with its own.
#pragma once
#include <string>

#include "handles/handl.h"

// A graphics context without a device (1000 by 1000 units) kept for the
// whole run; texts are measured on it.
HANDL GetSharedMeasureContext();

// Calls the named context-menu script function with (handle, x, y) through
// the current interpreter; the popup it builds is the shell's to show.
// Nonzero when the function ran (0 without an interpreter or function).
int ShowScriptMenu(const char* function, int handle, int screenX, int screenY);

// The string resource with this id in the interface language (UTF-8), a
// copy; empty when there is none.
std::string LoadResString(int id);
// The interface language: 0 English, 1 German. At start it follows
// LC_ALL, LC_MESSAGES or LANG ("de..." is German).
void SetResourceLanguage(int language);
int GetResourceLanguage();

// A message box of the application (headless: the installed hook, else
// standard error).
void ShowMessage(const std::string& text);
void SetMessageHook(void (*hook)(const char* text));

// The application's loader document: the document that readers of
// archives refer to; pasting sets it to the target document first.
class CZdxDoc;
void SetLoaderDocument(CZdxDoc* doc);
CZdxDoc* GetLoaderDocument();

class CUndoStack;
// The Edit menu texts of the page view: "Undo: " + name + "\tCtrl+Z" (or
// the redo forms), "Nothing To Undo" when there is no step.
std::string UndoMenuText(const CUndoStack& stack);
std::string RedoMenuText(const CUndoStack& stack);
