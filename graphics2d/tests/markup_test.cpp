// The label markup lexers: token streams of the drawing lexer and of the
// field-extraction lexer, item values, and the group stack's limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "g_markup_p.h"

namespace {

// A token stream written compactly: "T:x" plain text x, "5" a kind.
std::vector<std::string> Lex(const char* text, bool field = false, bool single = false) {
  std::vector<std::string> out;
  EXPECT_TRUE(g_lex_start(text, single));
  // The bound turns a lexer that never reports its end into a failed comparison instead of a hang.
  // A stream is cut after 1000 tokens, so a test expecting more than that needs a larger bound.
  for (int guard = 0; guard < 1000; ++guard) {
    int k = field ? g_lex_next_field() : g_lex_next();
    if (k == G_TOK_END) break;
    if (k == G_TOK_TEXT)
      out.push_back("T:" + std::string(g_lex_token(), g_lex_token_len()));
    else if (k == G_TOK_FIELD)
      out.push_back("F:" + std::string(g_lex_token(), g_lex_token_len()));
    else
      out.push_back(std::to_string(k));
  }
  return out;
}

using V = std::vector<std::string>;

struct Case {
  const char* text;
  V tokens;
};

TEST(Markup, DrawingLexerTokenStreams) {
  // The numbers work in pairs: 5 and 6 enclose a superscript, 7 and 8 a subscript, 9 and 10 a
  // Symbol character. ^ and _ open a script only before a brace, so "a^b" stays text. Plain group
  // braces vanish, while a closing brace with no open group is text. A lone backslash at the end
  // gives 9 without its 10.
  const Case cases[] = {
      {"x^{2}", {"T:x", "5", "T:2", "6"}},
      {"H_{2}O", {"T:H", "7", "T:2", "8", "T:O"}},
      {"a^b", {"T:a", "T:^", "T:b"}},
      {"a_b", {"T:a", "T:_", "T:b"}},
      {"\\a", {"9", "T:a", "10"}},
      {"\\abc", {"9", "T:a", "10", "T:bc"}},
      {"\\{", {"T:{"}},
      {"\\}\\\\\\@", {"T:}", "T:\\", "T:@"}},
      {"@@", {"T:@"}},
      {"@x", {"T:x"}},
      {"@s{abc}", {"T:@s", "T:abc"}},
      {"{a}b", {"T:a", "T:b"}},
      {"}", {"T:}"}},
      {"a}b", {"T:a", "T:}", "T:b"}},
      {"T = @f{temp}{20.5} K", {"T:T = ", "T:20.5", "T: K"}},
      {"@f{a\\}b}c", {"T:c"}},
      {"@fxy", {"T:y"}},
      {"@f", {}},
      {"@", {}},
      {"x^", {"T:x", "T:^"}},
      {"\\", {"9"}},
      // Bytes from 126 up are text, also right after a backslash.
      {"\xB0" "C \\\xA5", {"T:\xB0" "C ", "9", "T:\xA5", "10"}},
      {"~a", {"T:~a"}},
      // Scripts nest; a Symbol character inside a superscript.
      {"e^{-\\a t}", {"T:e", "5", "T:-", "9", "T:a", "10", "T: t", "6"}},
      {"x^{a_{i}}", {"T:x", "5", "T:a", "7", "T:i", "8", "6"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lex(c.text), c.tokens) << c.text;
}

TEST(Markup, SingleCharacterModeSplitsText) {
  // Only text is split: the script's start and end still arrive as one token each.
  EXPECT_EQ(Lex("ab^{cd}", false, true), (V{"T:a", "T:b", "5", "T:c", "T:d", "6"}));
}

TEST(Markup, FieldExtractionTokenStreams) {
  // A field token is the name, the separator "#:->#" and then the second group with its braces,
  // which is empty if that group is absent. Nested braces and an escaped brace in the name are
  // kept as written. Scripts are not interpreted here, so "x^{2}" yields text only.
  const Case cases[] = {
      {"T = @f{temp}{20.5} K", {"T:T = ", "F:temp#:->#{20.5}", "T: K"}},
      {"@f{name}", {"F:name#:->#"}},
      {"@f{a}{{x}y}z", {"F:a#:->#{{x}y}", "T:z"}},
      {"@f{a\\}b}", {"F:a\\}b#:->#"}},
      {"{@x}abc", {"T:{@x}abc"}},
      {"{a}bc}d", {"T:{a}", "T:bc}", "T:d"}},
      {"x^{2}", {"T:x^", "T:{2}"}},
      {"ab@@", {"T:ab"}},
      {"@f x", {"T:x"}},
      {"@f{unterminated", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lex(c.text, true), c.tokens) << c.text;
}

TEST(Markup, ItemValues) {
  ASSERT_TRUE(g_lex_start("@s{1.5}@t{ 5 }", false));
  EXPECT_EQ(g_lex_next(), G_TOK_SPACE);
  // The item describes the latest token, so its values are read before the next g_lex_next call.
  EXPECT_DOUBLE_EQ(g_lex_item().length, 1.5);
  EXPECT_EQ(g_lex_next(), G_TOK_TAB);
  EXPECT_DOUBLE_EQ(g_lex_item().length, 5);

  // The numbers are length, style, width and three colour parts, lowest byte first: 255, 0, 0
  // gives 0x0000FF. Spaces around them are allowed.
  ASSERT_TRUE(g_lex_start("@l{ 5 , 1 , 2 , 255 , 0 , 0 }@l{50,1,-3,0,0,300}", false));
  EXPECT_EQ(g_lex_next(), G_TOK_LINE);
  EXPECT_DOUBLE_EQ(g_lex_item().length, 5);
  EXPECT_EQ(g_lex_item().lineStyle, 1);
  EXPECT_EQ(g_lex_item().lineWidth, 2);
  EXPECT_EQ(g_lex_item().lineColor, 0x0000FFu);
  EXPECT_EQ(g_lex_next(), G_TOK_LINE);
  EXPECT_DOUBLE_EQ(g_lex_item().length, 1.0);  // outside 0..40
  EXPECT_EQ(g_lex_item().lineWidth, 1);        // negative
  // Colour parts are not clamped to a byte: 300 in the third place spills past bit 23.
  EXPECT_EQ(g_lex_item().lineColor, 300u * 0x10000u);

  // The order is size, shape, line width, three fill parts, three line parts. A first fill part of
  // 256 gives the hollow value instead of a plain sum.
  ASSERT_TRUE(g_lex_start("@m{0.3,4,1,256,0,0,0,0,255}@m{-1,2,3,1,2,3,4,5,6}", false));
  EXPECT_EQ(g_lex_next(), G_TOK_MARKER);
  EXPECT_EQ(g_lex_item().marker.shape, 4);
  EXPECT_DOUBLE_EQ(g_lex_item().marker.size, 0.3);
  EXPECT_EQ(g_lex_item().marker.fillColor, 0x010000FFu);  // hollow
  EXPECT_EQ(g_lex_item().marker.lineColor, 0xFF0000u);
  EXPECT_EQ(g_lex_next(), G_TOK_MARKER);
  EXPECT_DOUBLE_EQ(g_lex_item().marker.size, 0.3);  // negative
  EXPECT_EQ(g_lex_item().marker.fillColor, 0x030201u);
  EXPECT_EQ(g_lex_item().marker.lineColor, 0x060504u);
  EXPECT_EQ(g_lex_item().marker.lineWidth, 3);

  // The last three numbers are head type, head length and head width; each bad one is replaced on
  // its own, and the token is still an arrow.
  ASSERT_TRUE(g_lex_start("@a{5,0,1,0,0,0,2,0.5,0.4}@a{2,0,1,0,0,0,7,3,-1}", false));
  EXPECT_EQ(g_lex_next(), G_TOK_ARROW);
  EXPECT_EQ(g_lex_item().arrowType, 2);
  EXPECT_DOUBLE_EQ(g_lex_item().headLength, 0.5);
  EXPECT_DOUBLE_EQ(g_lex_item().headWidth, 0.4);
  EXPECT_EQ(g_lex_next(), G_TOK_ARROW);
  EXPECT_EQ(g_lex_item().arrowType, 0);          // unknown head type
  EXPECT_DOUBLE_EQ(g_lex_item().headLength, 0.3);  // longer than the arrow
  EXPECT_DOUBLE_EQ(g_lex_item().headWidth, 0.2);   // negative
}

TEST(Markup, HatchedBoxFormsAndDefaults) {
  ASSERT_TRUE(g_lex_start("@h{2,3,1,0.5}", false));
  EXPECT_EQ(g_lex_next(), G_TOK_HATCHBOX);
  // The reference is taken once and read after later lexer calls, so g_lex_item must keep
  // returning the same object.
  const G_LEXITEM& it = g_lex_item();
  EXPECT_DOUBLE_EQ(it.length, 2);
  EXPECT_EQ(it.hatchFlags, 3);
  // Spacing is held in hundredths: 0.5 becomes 50.
  EXPECT_EQ(it.hatchSpacing, 50);
  EXPECT_EQ(it.hatchColor, 0u);
  EXPECT_EQ(it.fillFlag, 0);
  EXPECT_EQ(it.frameColor, 0u);

  ASSERT_TRUE(g_lex_start("@h{0,0x105,1,1}", false));  // not a number form: text
  EXPECT_EQ(g_lex_next(), G_TOK_TEXT);
  // EXPECT_STREQ reads up to a zero byte, so the token must be terminated as well as have a
  // length.
  EXPECT_STREQ(g_lex_token(), "@h");

  // Colours of the longer forms, then the defaults are back for the next box.
  ASSERT_TRUE(g_lex_start("@h{1,261,2,0.2,1,2,3,4,5,6,7,8,9}@h{1,1,1,0.2,9,9,9}", false));
  // 261 is 256 + 5: the low byte goes to hatchFlags and the 1 above it matches hatchSpare. The
  // nine numbers after the first four are hatch, fill and frame colours, and giving a fill colour
  // sets fillFlag.
  EXPECT_EQ(g_lex_next(), G_TOK_HATCHBOX);
  EXPECT_EQ(it.hatchFlags, 5);
  EXPECT_EQ(it.hatchSpare, 1);
  EXPECT_EQ(it.hatchColor, 0x030201u);
  EXPECT_EQ(it.fillColor, 0x060504u);
  EXPECT_EQ(it.fillFlag, 1);
  EXPECT_EQ(it.frameColor, 0x090807u);
  EXPECT_EQ(g_lex_next(), G_TOK_HATCHBOX);
  EXPECT_EQ(it.hatchColor, 0x090909u);
  EXPECT_EQ(it.fillColor, 0xFFFFFFu);
  EXPECT_EQ(it.fillFlag, 0);
  EXPECT_EQ(it.frameColor, 0u);

  // Five or eight numbers fit no form.
  EXPECT_EQ(Lex("@h{1,1,1,0.2,9}"), (V{"T:@h", "T:1,1,1,0.2,9"}));
}

TEST(Markup, MalformedItemsBecomeText) {
  // A refused item yields its two-character name as text, and the brace then opens an ordinary
  // group, so the contents follow without braces. Non-finite or overflowing numbers, a wrong count
  // and a fraction where an integer is needed are refused.
  const Case cases[] = {
      {"@s{1.5", {"T:@s", "T:1.5"}},
      {"@s{1.5,2}", {"T:@s", "T:1.5,2"}},
      {"@s{nan}", {"T:@s", "T:nan"}},
      {"@s{inf}", {"T:@s", "T:inf"}},
      {"@s{1e999}", {"T:@s", "T:1e999"}},
      {"@l{1,2,3}", {"T:@l", "T:1,2,3"}},
      {"@l{1,2.5,3,4,5,6}", {"T:@l", "T:1,2.5,3,4,5,6"}},
      {"@sx", {"T:@s", "T:x"}},
      {"@s { 2 } x", {"3", "T: x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lex(c.text), c.tokens) << c.text;
  // Huge integers saturate instead of wrapping.
  ASSERT_TRUE(g_lex_start("@l{1,0,99999999999999999999,0,0,0}", false));
  EXPECT_EQ(g_lex_next(), G_TOK_LINE);
  EXPECT_EQ(g_lex_item().lineWidth, 2147483647);
}

TEST(Markup, GroupStackLimitsAndReset) {
  // 128 open groups fill the stack; the 129th push empties it, so the
  // closing braces that follow find nothing to close and are text.
  std::string deep(129, '{');
  deep += "x}}";
  EXPECT_EQ(Lex(deep.c_str()), (V{"T:x", "T:}", "T:}"}));

  std::string full(128, '{');
  full += "x" + std::string(128, '}');
  // Exactly 128 groups still fit, so each closing brace finds its partner and none shows up as
  // text.
  EXPECT_EQ(Lex(full.c_str()), (V{"T:x"}));
  EXPECT_EQ(g_lex_depth(), 0);

  // An unclosed superscript does not reach into the next text.
  EXPECT_EQ(Lex("x^{2"), (V{"T:x", "5", "T:2"}));
  // The depth outlives the end of the text; the next g_lex_start clears it, which is why the brace
  // in "a}" is text.
  EXPECT_EQ(g_lex_depth(), 1);
  EXPECT_EQ(Lex("a}"), (V{"T:a", "T:}"}));
  G_LexTextStart();
  EXPECT_EQ(g_lex_depth(), 0);
}

TEST(Markup, LongTextsGrowTheBuffers) {
  std::string s(100000, 'a');
  s += "^{b}";
  auto t = Lex(s.c_str());
  ASSERT_EQ(t.size(), 4u);
  // 100000 letters plus the two characters of the "T:" prefix: the run comes back as one token.
  EXPECT_EQ(t[0].size(), 100002u);
  // A null text is accepted by g_lex_start and gives no tokens, like an empty one.
  EXPECT_EQ(Lex(nullptr), V{});
  EXPECT_EQ(Lex("short"), (V{"T:short"}));
}

}  // namespace
