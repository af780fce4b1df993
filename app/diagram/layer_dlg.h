// The "Diagram Settings" dialog (dialog 134) as an editor interface: the
// editor works on the page's layer list directly (names, rectangles, axis
// positions and links, clipping, protection, order, copies and deletions)
// and answers IDOK (1) or IDCANCEL (2). The desktop installs its dialog
// (app/dialogs/diagram_dialogs.*); without one (no display) it answers
// Cancel.
#pragma once
#include <functional>
#include "diagram/diagram_export.h"

class CLayerList;

struct DIAGRAM_API CLayerDlg {
  CLayerList* list = nullptr;
  int DoModal();  // IDOK (1) or IDCANCEL (2)
  static void SetEditor(std::function<int(CLayerDlg&)> editor);
};
