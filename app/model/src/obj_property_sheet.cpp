// The page-object property sheet's editor interface: runs the installed editor.
#include "model/obj_property_sheet.h"

namespace {
PropertyEditor& Editor() {
  static PropertyEditor editor;
  return editor;
}
}  // namespace

int CObjPropertySheet::DoModal() {
  PropertyEditor& e = Editor();
  if (!e) return IDCANCEL;
  return e(m_pages) == IDOK ? IDOK : IDCANCEL;
}

void CObjPropertySheet::SetEditor(PropertyEditor editor) { Editor() = std::move(editor); }
