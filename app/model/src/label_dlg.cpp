// Stand-in of the axis label dialog: runs the installed editor.
#include "model/label_dlg.h"

namespace {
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
