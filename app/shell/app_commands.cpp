// The application object's own commands (see the header).
#include "app_commands.h"

#include "dialogs/options_dialog.h"
#include "dialogs/small_dialogs.h"
#include "doc_templates.h"
#include "main_frame.h"
#include "model/options_file.h"
#include "page_frame.h"
#include "page_window.h"
#include "printers.h"
#include "dialogs/shell_base.h"
#include "util/util_profile.h"
#include "zdx_app.h"

// Runs the application-wide dialogs by command id. AppServiceCommand picks the dialog, and
// OnToolsOptions hands it the global settings together with a local copy of the XY format. That
// copy reaches the application object, the settings and the profile only after OK.
bool OnToolsOptions() {
  CZdxApp* app = GetApp();
  int format = app ? app->m_xyDataFormat : GetBrenvikSettings().XYDataFormat();
  CGlobalSettingsDlg dlg(&GetBrenvikSettings(), &format, g_mainFrame);
  if (dlg.DoModal() != 1) return false;
  if (app) app->m_xyDataFormat = format;
  GetBrenvikSettings().SetXYDataFormat(format);
  // The options change how pages draw (handles, grids, gradients).
  if (CWorkbookTemplate* t = GetPageTemplate())
    for (CZdxDoc* doc : t->Documents())
      if (CZdFrame* frame = t->FrameOf(doc))
        if (CZdxViewWnd* view = frame->GetActiveView()) view->update();
  util_write_profile_int("Settings", "XYDataFormat", format);
  return true;
}

int AppServiceCommand(unsigned id) {
  switch (id) {
    case ID_FILE_PRINT_SETUP:
      return OnFilePrintSetup();
    case ID_APP_ABOUT: {
      CAboutDlg dlg(g_mainFrame);
      // The dialog's result is dropped: closing it either way answers 1, as only -1 tells the
      // caller that the id was not handled here.
      dlg.DoModal();
      return 1;
    }
    case ID_OPTIONS:
      OnToolsOptions();
      return 1;
    default:
      return -1;
  }
}
