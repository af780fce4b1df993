// The main frame's toolbars: ids, captions, docking sides, image strips and
// buttons in order. Shared by the frame and by the tool that draws the
// strips' images, so that both agree on the order of the images.
#pragma once

namespace toolbars {

enum Dock { ANY_SIDE = 0, TOP_OR_BOTTOM = 1 };

// A button: its command id and the short mark drawn on its image; id 0 is a
// separator, a negative id a placeholder separator holding a combo box.
struct Button {
  int id;
  const char* mark;
};

struct Bar {
  const char* cls;
  int id;          // control id (0xE800...)
  unsigned caption;  // string id, 0 for the untranslated "Format"
  int bitmap;      // image strip, 0 for none
  Dock dock;
  const Button* buttons;
  int count;
};

constexpr Button kMain[] = {{57600, "N"}, {57601, "O"}, {57603, "S"}, {0, ""}, {57607, "P"}, {57609, "Pv"},
                            {0, ""},      {57635, "X"}, {57634, "C"}, {57637, "V"}, {0, ""}, {32817, "Q"},
                            {0, ""},      {57643, "<"}, {32850, "<<"}, {57644, ">"}, {32851, ">>"}};
constexpr Button kEdit[] = {{32822, "D"}, {32836, "Yl"}, {32837, "Yr"}, {0, ""}, {32853, "Po"}, {32852, "Wf"},
                            {32819, "2D"}, {32820, "3D"}, {0, ""}, {-35000, ""}, {0, ""}, {32823, "L"}, {0, ""},
                            {32824, "X"}, {32827, "Y"}, {32830, "Z"}, {0, ""}, {32781, "+"}, {32782, "-"}, {0, ""},
                            {32780, "R"}};
constexpr Button kData[] = {{32840, "DL"}, {0, ""}, {32841, "2"}, {32842, "3"}, {0, ""}, {32833, "V"}, {0, ""},
                            {32914, "L+"}, {32915, "L-"}, {32916, "I+"}, {32917, "I-"}, {0, ""}, {32918, "Ey"}};
constexpr Button kPalette[] = {{32898, "S"},  {0, ""},      {32899, "M"},  {0, ""},      {32900, "T"},
                               {32901, "Tb"}, {32902, "/"}, {32903, "->"}, {32904, "R"}, {32905, "RF"},
                               {32906, "E"},  {32907, "EF"}, {0, ""},     {32908, "U"}, {32909, "D"},
                               {32910, "F"},  {32911, "B"}, {32912, "G"},  {32913, "Ug"}};
constexpr Button kCursor[] = {{32919, "+"}, {0, ""}, {32942, "X+"}, {32943, "X-"}, {0, ""}, {32944, "Y+"},
                              {32945, "Y-"}, {0, ""}, {32946, "<"}, {32947, ">"}, {32948, "<|"}, {32949, "|>"},
                              {32950, "Cy"}, {0, ""}, {32951, "Z+"}, {32952, "Z-"}};
constexpr Button kBorder[] = {{33820, "[]"}, {33821, "#"}, {33822, "T"}, {33823, "L"}, {33824, "="},
                              {33825, "+"}, {33826, "0"}, {33827, "B"}, {33828, "R"}, {33829, "||"}};
constexpr Button kTable[] = {{-33840, ""}, {33841, "Lc"}, {33842, "Ln"}, {0, ""}, {33843, "F"}, {0, ""}, {33844, "A"}};
constexpr Button kAlign[] = {{32970, "TL"}, {32971, "TC"}, {32972, "TR"}, {32973, "CL"}, {32974, "CC"},
                             {32975, "CR"}, {32976, "BL"}, {32977, "BC"}, {32978, "BR"}};
constexpr Button kUser[] = {{-35006, ""}, {0, ""}, {0, ""}};
constexpr Button kUser2[] = {{-35007, ""}, {0, ""}, {0, ""}};
// The format bar: face box 201, size box 202, then its character buttons.
constexpr Button kFormat[] = {{-201, ""},    {0, ""},      {-202, ""},   {0, ""},      {32925, "B"},
                              {32926, "I"}, {32928, "U"}, {32927, "A"}, {0, ""},      {32929, "L"},
                              {32930, "C"}, {32931, "R"}, {0, ""},      {32932, "*"}};

#define KV_BAR(b) b, int(sizeof(b) / sizeof(b[0]))
// In the order the frame creates them.
constexpr Bar kBars[] = {
    {"CMainBar", 0xE800, 43011, 2, ANY_SIDE, KV_BAR(kMain)},
    {"CDataBar", 0xE802, 43013, 166, ANY_SIDE, KV_BAR(kData)},
    {"CBorderBar", 0xE80B, 43025, 525, ANY_SIDE, KV_BAR(kBorder)},
    {"CAlignBar", 0xE80D, 43024, 528, ANY_SIDE, KV_BAR(kAlign)},
    {"CTableBar", 0xE80C, 43023, 527, TOP_OR_BOTTOM, KV_BAR(kTable)},
    {"CFormatBar", 0xE806, 0, 507, TOP_OR_BOTTOM, KV_BAR(kFormat)},
    {"CEditBar", 0xE801, 43012, 105, TOP_OR_BOTTOM, KV_BAR(kEdit)},
    {"CUserBar", 0xE803, 43014, 0, TOP_OR_BOTTOM, KV_BAR(kUser)},
    {"CUserBar2", 0xE804, 43015, 0, TOP_OR_BOTTOM, KV_BAR(kUser2)},
    {"CPaletteBar", 0xE805, 43016, 106, ANY_SIDE, KV_BAR(kPalette)},
    {"CCursorBar", 0xE807, 43021, 515, ANY_SIDE, KV_BAR(kCursor)},
    {"CUserBar3", 0xE808, 43022, 252, ANY_SIDE, nullptr, 0},
};
#undef KV_BAR

}  // namespace toolbars
