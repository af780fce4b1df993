#include "frame_services.h"

#include <string>

#include "dialogs/app_help.h"
#include "editors/console_buffer.h"
#include "escape_key.h"
#include "gdi/gdi.h"
#include "lm_data/scatter.h"
#include "lm_lib/lm_lib.h"
#include "model/undo.h"
#include "progress/progress_dlg.h"
#include "read_wait.h"

namespace {

// A script dialog's Help (button or F1) opens the help the script named:
// the page of its keyword in its help folder (an unknown keyword shows that
// folder's index); when the named file holds no help of ours, the keyword
// is looked up in the program's help, so the button always answers.
void ScriptDialogHelp(const char* keyword, const char* file) {
  const char* k = keyword ? keyword : "";
  const std::string named = file ? file : "";
  if (!ShowHelpKeyword(k, named) && !named.empty()) ShowHelpKeyword(k);
}

// The empty Undo or Redo sounds the desktop's simple beep.
void UndoBeep() { ConsoleBeep(0); }

}  // namespace

void InstallFrameServices(QWidget* mainFrame) {
  // Large XYZ datasets grid under the "Interpolation" window, the main
  // frame disabled meanwhile.
  InstallProgressDialog(mainFrame);
  SetScriptDialogHelpHandler(ScriptDialogHelp);
  SetUndoBeepHook(UndoBeep);
  // Holding Escape stops a long drawing between its pieces.
  gdi_set_escape_poll(EscapeKeyDown);
  // A data file a script reads keeps the windows painting, and Escape
  // ends its reading.
  InstallReadWait();
}

void RemoveFrameServices() {
  lmdata::SetProgressWindowFactory(nullptr);
  SetScriptDialogHelpHandler(nullptr);
  SetUndoBeepHook(nullptr);
  gdi_set_escape_poll(nullptr);
  RemoveReadWait();
}
