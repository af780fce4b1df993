// The axis scaling dialog's editor interface: runs the installed editor.
#include "model/axis_data_dlg.h"

namespace {
std::function<int(CAxisDataDlg&)>& Editor() {
  static std::function<int(CAxisDataDlg&)> e;
  return e;
}
}  // namespace

int CAxisDataDlg::DoModal() { return Editor() && Editor()(*this) == 1 ? 1 : 2; }
void CAxisDataDlg::SetEditor(std::function<int(CAxisDataDlg&)> editor) { Editor() = std::move(editor); }
