// Every Symbol character leaves ink, inside the width it was measured with:
// the face table must reach a font that has the glyph, and measuring and
// drawing must use that same font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "g_text_p.h"
#include "gdi/gdi.h"

namespace {

TEST(SymbolGlyphs, EveryCharacterLeavesInkWithinItsMeasuredWidth) {
  constexpr int W = 160, H = 100, X = 40, Base = 70, Size = 48;
  GdiFont font;
  font.height = -Size;
  std::strcpy(font.faceName, "Symbol");
  int checked = 0;
  for (int b = 0x21; b <= 0xFE; ++b) {
    const char32_t cp = g_text_codepoint(static_cast<unsigned char>(b), true);
    if (cp < 0x21 || (cp >= 0x7F && cp <= 0xA0)) continue;  // unassigned or blank
    std::string utf8;
    const char byte = char(b);
    g_text_to_utf8(&byte, 1, true, &utf8);
    GdiImageDC img(W, H);
    img.SelectFont(font);
    img.SetBkMode(GDI_TRANSPARENT);
    img.SetTextAlign(GDI_TA_BASELINE);
    GdiSize ext{0, 0};
    ASSERT_TRUE(img.GetTextExtent(utf8.c_str(), -1, &ext));
    ASSERT_TRUE(img.TextOut(X, Base, utf8.c_str(), -1));
    int x0 = W, x1 = -1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if ((img.GetPixel(x, y) & 0xFF) < 128) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
        }
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b << " U+" << uint32_t(cp));
    ASSERT_GE(x1, 0) << "no ink";
    EXPECT_GT(ext.cx, Size / 10);
    // Glyphs may overhang their advance by a little (bracket pieces, the
    // integral), never by a character.
    const int slack = Size / 4;
    EXPECT_GE(x0, X - slack);
    EXPECT_LE(x1, X + ext.cx + slack);
    ++checked;
  }
  EXPECT_GT(checked, 150);
}

}  // namespace
