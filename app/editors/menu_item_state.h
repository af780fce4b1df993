// The item-state hook of menu items bound to script functions: the
// function named after the command with "UI" appended tells whether its
// item is hidden, grayed or checked, and may give it a label.
#pragma once
#include <string>

enum { MENU_STATE_GRAYED = 1, MENU_STATE_CHECKED = 2 };

// Calls the script function (no arguments, one result). False when the call
// fails or gives no string matrix (the hook counts as absent); otherwise
// reads its elements: "@hide"/"@h" hides and ends the reading, "@grayed"/"@g"
// and "@checked"/"@c" add flags (any case), any other element is the label
// (the last wins, at most 255 characters).
bool QueryMenuItemState(const char* function, bool* hidden, int* flags, std::string* label);

// Hooks (item states, context menus) run only where user commands may run:
// at the prompt, or with the debugger holding a script. While one runs the
// prompt counts as busy, so no hook runs nested in another.
bool ScriptHooksMayRun();
class HookRun {
 public:
  HookRun();
  ~HookRun();
  HookRun(const HookRun&) = delete;
  HookRun& operator=(const HookRun&) = delete;

 private:
  int m_atPrompt;
};
