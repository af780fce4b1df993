// The item-state hook of script-bound menu items.
#include "menu_item_state.h"

#include <strings.h>

#include "lm_sl/ql_extension.h"
#include "dialogs/frame_host.h"
#include "dialogs/shell_base.h"
#include "xlib/x_ascii.h"

// Runs a script function that describes a menu item and turns its string-matrix result into a
// hidden flag, state bits and a label. The outputs are reset first, so a failed call leaves a
// plain item. ScriptHooksMayRun tells whether such a call may start, and a HookRun clears
// g_atPrompt for its lifetime and then restores it.
bool QueryMenuItemState(const char* function, bool* hidden, int* flags, std::string* label) {
  *hidden = false;
  *flags = 0;
  label->clear();
  ScriptContext* ctx = GetFrameHost().Interpreter();
  if (!ctx || !function) return false;
  Datum* result = nullptr;
  CallInfo ci{0, 0, 1, ctx};
  if (!vn_ExecuteFunction_2(ctx, function, nullptr, &result, &ci)) return false;
  bool ok = result && result[1].type == DT_STRING_MATRIX;
  if (ok) {
    const MatrixDesc& m = result[1].u.m;
    // Elements count from 1: "@g", "Cut", "@c" give flags 1 | 2 = 3 and the label "Cut".
    for (int k = 1; k <= m.count; ++k) {
      const char* e = m.str[k] ? m.str[k] : "";
      if (!x_ascii_casecmp(e, "@hide") || !x_ascii_casecmp(e, "@h")) {
        *hidden = true;
        break;
      }
      if (!x_ascii_casecmp(e, "@grayed") || !x_ascii_casecmp(e, "@g")) *flags |= MENU_STATE_GRAYED;
      else if (!x_ascii_casecmp(e, "@checked") || !x_ascii_casecmp(e, "@c")) *flags |= MENU_STATE_CHECKED;
      else *label = std::string(e).substr(0, 255);
    }
  }
  ql_FreeArgs(nullptr, result, &ci);
  return ok;
}

bool ScriptHooksMayRun() { return GetFrameHost().Interpreter() && (g_atPrompt || g_debuggerContext); }

HookRun::HookRun() : m_atPrompt(g_atPrompt) { g_atPrompt = 0; }
HookRun::~HookRun() { g_atPrompt = m_atPrompt; }
