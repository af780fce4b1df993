// A tool bar table as the frame's: buttons, boxes and the bars.
constexpr Button kMain[] = {{57603, "S"}, {0, ""}, {57643, "<"}, {32850, "<<"},
                            {32917, "I-"}};
constexpr Button kEdit[] = {{-35000, ""}, {32844, "K"}, {32999, "?"}};
constexpr Button kUser[] = {{-35006, ""}, {0, ""}};
constexpr Button kFormat[] = {{-201, ""}, {32925, "B"}};
constexpr Bar kBars[] = {
    {"CMainBar", 0xE800, 43011, 2, ANY_SIDE, KV_BAR(kMain)},
    {"CEditBar", 0xE801, 43012, 105, TOP_OR_BOTTOM, KV_BAR(kEdit)},
    {"CUserBar", 0xE803, 43014, 0, TOP_OR_BOTTOM, KV_BAR(kUser)},
    {"CFormatBar", 0xE806, 0, 507, TOP_OR_BOTTOM, KV_BAR(kFormat)},
};
