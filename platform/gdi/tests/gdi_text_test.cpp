// Text on the raster device and in recordings: control characters draw
// nothing and take no width, and every glyph comes from the face's own
// chain of families; a character none of them has is the first family's
// missing-glyph box, never a glyph of some other installed font.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gdi/gdi.h"

namespace {

constexpr int W = 240, H = 60;

GdiFont Face(const char* name, int height = -24) {
  GdiFont f;
  f.height = height;
  std::strcpy(f.faceName, name);
  return f;
}

// What a text leaves on a white image, drawn at (x, 30) with the given
// alignment and advances (none: the font's), and where the current
// position ends when the text moves it.
struct Shot {
  std::vector<uint8_t> pixels;
  GdiSize extent{0, 0};
  int endX = 0;
  bool operator==(const Shot& o) const { return pixels == o.pixels && extent.cx == o.extent.cx; }
};

Shot Draw(const GdiFont& font, const std::string& text, uint32_t align = GDI_TA_LEFT,
          const std::vector<int>& dx = {}) {
  GdiImageDC img(W, H, 96);
  img.SelectFont(font);
  img.SetBkMode(GDI_TRANSPARENT);
  img.SetTextAlign(align | GDI_TA_BASELINE | GDI_TA_UPDATECP);
  img.MoveTo(align == GDI_TA_CENTER ? W / 2 : 10, 40);
  EXPECT_TRUE(img.ExtTextOut(0, 0, 0, nullptr, text.data(), int(text.size()), dx.empty() ? nullptr : dx.data()));
  Shot s;
  EXPECT_TRUE(img.GetTextExtent(text.data(), int(text.size()), &s.extent));
  s.endX = img.State().position.x;
  s.pixels.assign(img.Bits(), img.Bits() + size_t(img.BytesPerLine()) * H);
  return s;
}

bool Blank(const Shot& s) {
  for (size_t i = 0; i < s.pixels.size(); i += 4)
    if (s.pixels[i] != 0xFF || s.pixels[i + 1] != 0xFF || s.pixels[i + 2] != 0xFF) return false;
  return true;
}

// Every C0 control (tab and line ends too: the device writes one line),
// DEL and the C1 controls, at the start, between and at the end: the same
// picture, extent and end of the current position as without them, also
// centred (which places by the measured width).
TEST(GdiText, ControlCharactersDrawNothingAndTakeNoWidth) {
  struct Case {
    const char* text;
    const char* plain;
  } cases[] = {
      {"A\aB", "AB"},
      {"\tA\nB\r", "AB"},
      {"A\x01\x08\x1b\x1f" "B", "AB"},
      {"A\x7f" "B", "AB"},
      {"A\xc2\x80\xc2\x85\xc2\x9f" "B", "AB"},          // U+0080, U+0085, U+009F
      {"\xe2\x82\xac\a1\x0b" "2", "\xe2\x82\xac" "12"},  // the euro sign stays
      {"\a\a", ""},
  };
  for (const char* face : {"Arial", "Times New Roman", "Symbol", "Courier New"})
    for (const Case& c : cases)
      for (uint32_t align : {GDI_TA_LEFT, GDI_TA_CENTER}) {
        SCOPED_TRACE(testing::Message() << face << " \"" << c.plain << "\" align " << align);
        const Shot with = Draw(Face(face), c.text, align), without = Draw(Face(face), c.plain, align);
        EXPECT_TRUE(with == without);
        EXPECT_EQ(with.extent.cx, without.extent.cx);
        EXPECT_EQ(with.endX, without.endX);
        EXPECT_EQ(Blank(with), *c.plain == 0);
      }
}

// With advances given (one per character), a control character's advance
// goes with it: the characters after it sit where they would without it.
TEST(GdiText, AControlCharacterTakesItsAdvanceAlong) {
  const Shot with = Draw(Face("Arial"), "A\aB\x7f" "C", GDI_TA_LEFT, {20, 55, 20, 9, 20});
  const Shot without = Draw(Face("Arial"), "ABC", GDI_TA_LEFT, {20, 20, 20});
  EXPECT_TRUE(with == without);
  EXPECT_EQ(with.endX, without.endX);
  EXPECT_EQ(with.endX, 10 + 60);
}

// A recording keeps the text without its control characters and their
// advances, so a metafile written from it carries none either.
TEST(GdiText, RecordingsKeepNoControlCharacters) {
  GdiRecordDC rec;
  rec.SelectFont(Face("Arial"));
  const int dx[] = {10, 99, 11, 98};
  rec.ExtTextOut(5, 6, 0, nullptr, "A\aB\n", -1, dx);
  rec.TextOut(5, 40, "\x1b[1mX", -1);
  std::vector<const GdiRecord*> texts;
  for (const GdiRecord& r : rec.Records())
    if (r.op == GdiOp::ExtTextOut) texts.push_back(&r);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->text, "AB");
  ASSERT_EQ(texts[0]->args.size(), 8u + 2);  // position, options, clip, then the advances
  EXPECT_EQ(texts[0]->args[8], 10);
  EXPECT_EQ(texts[0]->args[9], 11);
  EXPECT_EQ(texts[1]->text, "[1mX");
}

// Characters none of a face's families has (a CJK ideograph, a bracket only
// URW's fonts carry, a Hangul letter, whatever fonts are installed) draw as
// the first family's missing-glyph box, exactly as an unassigned code point
// does, with its width. A character a later family of the chain has (the
// snowman of DejaVu Sans) is drawn from it: ink, and not the box.
TEST(GdiText, GlyphsComeOnlyFromTheFacesChain) {
  const char* const unassigned = "A\xcd\xb8" "B";  // U+0378
  const char* const foreign[] = {"A\xe4\xb8\xad" "B", "A\xe3\x80\x9a" "B", "A\xe3\x84\xb1" "B"};
  for (const char* face : {"Arial", "Times New Roman", "Courier New", "Symbol"}) {
    SCOPED_TRACE(face);
    const Shot box = Draw(Face(face), unassigned);
    for (const char* text : foreign) {
      const Shot s = Draw(Face(face), text);
      EXPECT_TRUE(s == box) << text;
      EXPECT_EQ(s.extent.cx, box.extent.cx) << text;
    }
  }
  const Shot snowman = Draw(Face("Arial"), "A\xe2\x98\x83" "B");
  EXPECT_FALSE(snowman == Draw(Face("Arial"), unassigned));
  EXPECT_FALSE(Blank(snowman));
}

}  // namespace
