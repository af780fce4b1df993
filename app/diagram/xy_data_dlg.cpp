// The XY dataset dialog's editor interface.
#include "diagram/xy_data_dlg.h"

#include "model/undo.h"
#include "model/shell_services.h"

namespace {
std::function<int(CXYDataDlg&)>& Editor() {
  static std::function<int(CXYDataDlg&)> e;
  return e;
}
}  // namespace

int CXYDataDlg::DoModal() {
  if (!Editor() || Editor()(*this) != 1) return 2;
  // Confirmed: the changes the caller applies now form one undo step.
  if (undo && !undoOpened) undo->AppendStart(LoadResString(10040).c_str());
  return 1;
}

void CXYDataDlg::SetEditor(std::function<int(CXYDataDlg&)> editor) { Editor() = std::move(editor); }
