// The XYZ dataset's property sheet's editor interface.
#include "diagram/iso_sheet.h"

namespace {
std::function<int(CIsoSheet&)>& Editor() {
  static std::function<int(CIsoSheet&)> e;
  return e;
}
}  // namespace

int CIsoSheet::DoModal() { return Editor() && Editor()(*this) == 1 ? 1 : 2; }
void CIsoSheet::SetEditor(std::function<int(CIsoSheet&)> editor) { Editor() = std::move(editor); }
