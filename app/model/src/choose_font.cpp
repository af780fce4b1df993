// The seam of the font dialog.
#include "model/choose_font.h"

namespace {
// Passes a font request to the one installed editor, which works on a copy, so a refused edit
// leaves the caller's style untouched.
std::function<bool(G_TEXTSTYLE&)>& Editor() {
  static std::function<bool(G_TEXTSTYLE&)> e;
  return e;
}
}  // namespace

bool ChooseFontDlg(void*, G_TEXTSTYLE* font) {
  if (!font || !Editor()) return false;
  G_TEXTSTYLE copy = *font;
  if (!Editor()(copy)) return false;
  *font = copy;
  return true;
}

void SetChooseFontEditor(std::function<bool(G_TEXTSTYLE&)> editor) { Editor() = std::move(editor); }
