// The axis label dialog: runs the installed editor.
#include "model/label_dlg.h"

namespace {
// Holds one editor callback for the whole process, which DoModal runs on the dialog. ReadFrom
// copies axis settings in; WriteBack returns the format, shifts and ticks but not the range.
std::function<int(CLabelDlg&)>& Editor() {
  static std::function<int(CLabelDlg&)> editor;
  return editor;
}
}  // namespace

int CLabelDlg::DoModal() {
  auto& e = Editor();
  if (!e) return 2;
  return e(*this) == 1 ? 1 : 2;
}

void CLabelDlg::SetEditor(std::function<int(CLabelDlg&)> editor) { Editor() = std::move(editor); }

void CLabelDlg::ReadFrom(const CAxisConfig& cf, const CAxisData& data) {
  labelFormat = cf.labelFormat;
  shiftX = cf.labelShiftX;
  shiftY = cf.labelShiftY;
  minimum = data.range.minimum;
  maximum = data.range.maximum;
  tickCount = int(data.ticks.size());
  ticks = data.ticks;
  const double angle = cf.labelFormat.angle;
  // The comparison is exact: 0 gives 0, 90 gives 1, and other angles such as 45 or -90 give 2.
  direction = angle == 0 ? 0 : angle == 90 ? 1 : 2;
}

void CLabelDlg::WriteBack(CAxisConfig& cf, CAxisData& data) const {
  cf.labelFormat = labelFormat;
  cf.labelShiftX = shiftX;
  cf.labelShiftY = shiftY;
  data.ticks = ticks;
}
