// The axis label dialog (dialog 109) as an editor interface the desktop
// installs: the caller fills copies of the label style, the shifts, the axis
// limits and the tick table, runs it modally and copies them back on OK.
// Without an installed editor (no display) it answers Cancel.
#pragma once
#include <functional>
#include <vector>

#include "model/axis_config.h"
#include "model/axis_data.h"
#include "records/records.h"
#include "model/model_export.h"

class CLayer;

struct MODEL_API CLabelDlg {
  CLayer* layer = nullptr;
  int axis = 0;  // 0 x, 1 y
  TEXTFORMAT labelFormat{};
  int16_t shiftX = 0, shiftY = 0;
  double minimum = 0, maximum = 0;
  int tickCount = 0;
  std::vector<CTickLabel> ticks;
  // 0 upright, 1 turned by exactly 90 degrees, 2 any other angle; the
  // dialog offers 0, 90 and -90 degrees.
  int direction = 0;
  // The copies taken from an axis's label style and ticks, and given back
  // after OK.
  void ReadFrom(const CAxisConfig& cf, const CAxisData& data);
  void WriteBack(CAxisConfig& cf, CAxisData& data) const;
  int DoModal();  // IDOK (1) or IDCANCEL (2)
  static void SetEditor(std::function<int(CLabelDlg&)> editor);
};
