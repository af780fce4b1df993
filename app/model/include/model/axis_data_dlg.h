// The axis scaling dialog (dialog 243) as an editor interface: the caller
// fills it, runs it modally and copies the edited range back on OK. The
// desktop program installs the Qt dialog (app/dialogs/axis_dialogs.cpp);
// without an installed editor (no display) it answers Cancel.
#pragma once
#include <functional>
#include <string>

#include "records/records.h"
#include "model/model_export.h"

class CLayer;

struct MODEL_API CAxisDataDlg {
  CLayer* layer = nullptr;
  int axis = 0;  // 0 x, 1 y
  std::string format;
  int tickCount = 0;
  AXISRANGE range{};
  int DoModal();  // IDOK (1) or IDCANCEL (2)
  static void SetEditor(std::function<int(CAxisDataDlg&)> editor);
};
