// The position text of the status bar's second pane.
#include <cstdio>
#include <cstdlib>

#include "model/page_view.h"

std::string FormatCursorPosition(GdiPoint logical, const GdiRect* rect) {
  // Page units are 0.1 mm: a hundredth of them is a centimetre.
  char text[160];
  if (rect)
    std::snprintf(text, sizeof text, "x=%5.2lf, y=%5.2lf   (dx=%5.2lf, dy=%5.2lf)", logical.x * 0.01, logical.y * 0.01,
                  std::abs(double(rect->right) - rect->left) * 0.01, std::abs(double(rect->bottom) - rect->top) * 0.01);
  else
    std::snprintf(text, sizeof text, "x=%5.2lf, y=%5.2lf", logical.x * 0.01, logical.y * 0.01);
  return text;
}

void CZdxView::ShowCursorPosition(GdiPoint logical, const GdiRect* rect) {
  SetStatusText(FormatCursorPosition(logical, rect), "");
}
