// The layer dialog's editor interface: runs the installed editor.
#include "diagram/layer_dlg.h"

namespace {
std::function<int(CLayerDlg&)>& Editor() {
  static std::function<int(CLayerDlg&)> editor;
  return editor;
}
}  // namespace

int CLayerDlg::DoModal() {
  auto& e = Editor();
  if (!e) return 2;
  return e(*this) == 1 ? 1 : 2;
}

void CLayerDlg::SetEditor(std::function<int(CLayerDlg&)> editor) { Editor() = std::move(editor); }
