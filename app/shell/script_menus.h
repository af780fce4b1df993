// Menus shaped by scripts: the named menus of the program that scripts
// edit in place, the ten script popups (popup 0 is the context menu), the
// item syntax of their text lists, and the context-menu request.
#pragma once
#include <string>
#include <vector>

class QWidget;
class QMenu;

// Menus are numbers to scripts: a handle table that only grows (script
// popups are never destroyed while the program runs).
int MenuHandle(QMenu* menu);
QMenu* MenuOfHandle(int handle);

// A named menu ("Main", "Command", "Document", "DocumentServer",
// "DocumentServerInPlace", "Editor", "SynEditor"; any case): the widget
// whose actions are its top-level items (a menu bar or a menu), or null.
// The owner of a menu registers it; a null widget removes it.
QWidget* GetNamedMenu(const std::string& name);
void SetNamedMenu(const std::string& name, QWidget* menu);

// The edits of set 2, 3 and 4 (positions 1-based, -1 not given) and the
// texts of get 20. Nonzero on success.
int MenuInsert(const std::string& name, int pos1, int pos2, int id, const std::string& label, int kind);
int MenuCheck(const std::string& name, int pos1, int pos2, bool checked);
int MenuDelete(const std::string& name, int pos1, int pos2);
// Top-level texts (one row per item, those with a text first; null rows
// stay null: returned as absent) or a submenu's texts; false when the name
// or the submenu does not exist.
bool GetMenuTexts(const std::string& name, int pos, std::vector<std::string>* texts, int* rows);

// set 49 / 50: (re)defines popup k from the elements (null or empty: a
// separator mark). 1, or 0 for k outside 0 to 9.
int DefineScriptPopup(int k, const std::vector<const char*>& elements);
// get 54: a new popup from the elements; its handle.
int BuildScriptPopup(const std::vector<const char*>& elements);
// Handle of popup k, 0 when absent.
int ScriptPopupHandle(int k);

// The desktop program's context-menu request (the page model's
// ScriptMenuHandler, installed by CZdxApp): calls the hook function (no
// arguments) and shows popup 0 at the screen point. Hooks run only where
// user commands may run (at the prompt, or in the debugger); a failing hook
// shows nothing. Returns 0.
int ShowScriptContextMenu(const char* function, int handle, int screenX, int screenY);
// For tests: the popup is not shown but handed here (null: shown).
void SetScriptMenuShowHook(void (*hook)(QMenu* menu, int x, int y));
// Wires a menu's items to the main frame's command path and item update.
void WireScriptMenu(QMenu* menu);
