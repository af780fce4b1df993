// Texts made from texts, Windows-1252 conversion and growable strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xlib/xlib.h"

namespace {
std::string take(char* p) {
  std::string s = p ? p : "<null>";
  x_free(p);
  return s;
}
}  // namespace

TEST(XStrEdit, FindReplace) {
  struct Case {
    const char *s, *find, *with, *want;
  } cases[] = {
      {"a.b.c", ".", "::", "a::b::c"},
      {"aaaa", "aa", "b", "bb"},  // no overlaps, left to right
      {"abc", "", "x", "abc"},
      {"abc", "b", nullptr, "ac"},
      {"", "a", "b", ""},
      {"xyz", "q", "r", "xyz"},
      {"ab", "ab", "abab", "abab"},
  };
  for (const Case& c : cases) EXPECT_EQ(take(x_str_find_replace(c.s, c.find, c.with)), c.want) << c.s;
  EXPECT_EQ(x_str_find_replace(nullptr, "a", "b"), nullptr);
}

TEST(XStrEdit, XmlEscapeAndBlanks) {
  EXPECT_EQ(take(x_str_xml_escape("a<b>&'\"c\xe4")), "a&lt;b&gt;&amp;&apos;&quot;c\xe4");
  EXPECT_EQ(x_str_xml_escape(nullptr), nullptr);
  EXPECT_EQ(take(x_str_escape("a\"b\\c\n\t\x01\x7f\xe4")), "a\\\"b\\\\c\\n\\t\\001\\177\xe4");
  EXPECT_EQ(x_str_escape(nullptr), nullptr);
  EXPECT_TRUE(x_str_isspace(" \t\r\n"));
  EXPECT_TRUE(x_str_isspace(nullptr));
  EXPECT_FALSE(x_str_isspace(" 1 "));
}

TEST(XStrEdit, OutOfMemoryGivesNull) {
  x_malloc_fail_after(0);
  EXPECT_EQ(x_str_find_replace("abc", "b", "x"), nullptr);
  EXPECT_EQ(x_str_xml_escape("<"), nullptr);
  EXPECT_EQ(x_utf8_to_locale("a"), nullptr);
  EXPECT_EQ(x_locale_to_utf8("a"), nullptr);
  x_malloc_fail_after(-1);
}

TEST(XUtf8, KnownCharacters) {
  struct Case {
    const char* utf8;
    const char* cp1252;
  } cases[] = {
      {"\xe2\x82\xac", "\x80"},           // euro sign
      {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f", "\xe4\xf6\xfc\xdf"},  // ä ö ü ß
      {"\xe2\x80\x9e" "x\xe2\x80\x9c", "\x84x\x93"},              // „x“
      {"\xc5\xb8", "\x9f"},               // Y with diaeresis
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(take(x_utf8_to_locale(c.utf8)), c.cp1252);
    EXPECT_EQ(take(x_locale_to_utf8(c.cp1252)), c.utf8);
  }
}

TEST(XUtf8, EveryByteRoundTrips) {
  // Every byte but the one that stands for a lost character, which shows
  // as '?'.
  std::string all;
  for (int b = 1; b < 256; ++b)
    if (b != X_CP1252_LACKING) all += char(b);
  EXPECT_EQ(take(x_locale_to_utf8("a\x1A" "b")), "a?b");
  char* utf8 = x_locale_to_utf8(all.c_str());
  ASSERT_NE(utf8, nullptr);
  EXPECT_EQ(take(x_utf8_to_locale(utf8)), all);
  x_free(utf8);
}

TEST(XUtf8, UnmappableAndMalformedInput) {
  // A CJK character and an emoji have no byte (they become the substitute
  // byte, not a '?' that a name may really hold); a stray Latin-1 byte, a
  // lone continuation byte, an overlong form and a truncated sequence pass
  // through.
  EXPECT_EQ(take(x_utf8_to_locale("a\xe4\xb8\xad" "b\xf0\x9f\x98\x80" "c")), "a\x1A" "b\x1A" "c");
  EXPECT_EQ(take(x_utf8_to_locale("M\xe4nner")), "M\xe4nner");
  EXPECT_EQ(take(x_utf8_to_locale("\x80x")), "\x80x");
  EXPECT_EQ(take(x_utf8_to_locale("\xc0\xaf")), "\xc0\xaf");
  EXPECT_EQ(take(x_utf8_to_locale("\xe2\x82")), "\xe2\x82");
  EXPECT_EQ(x_utf8_to_locale(nullptr), nullptr);
}

// Texts of unrecorded code page: a whole well-formed UTF-8 text converts, any
// other text is Windows-1252 already and stays byte for byte.
TEST(XUtf8, OutsideTextsByTheWholeText) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"\xC3\xA4 \xC3\xBC \xC3\x9F \xE2\x82\xAC \xC2\xB7", "\xE4 \xFC \xDF \x80 \xB7"},  // UTF-8
      {"\xE4 \xFC \xDF \x80 \xB7", "\xE4 \xFC \xDF \x80 \xB7"},                        // 1252 already
      {"\xC3\xA4 and \xFC", "\xC3\xA4 and \xFC"},  // mixed: not UTF-8 as a whole, so taken as it is
      {"plain", "plain"},
      {"\xE4\xB8\xAD", "\x1A"},  // UTF-8 outside the code page
      {"\xEF\xBB\xBF" "\xC3\xA4", "\xE4"},  // behind a byte-order mark
      {"\xEF\xBB\xBF" "\xE4", "\xE4"},      // a mark before malformed bytes: 1252, the mark dropped
  };
  for (const Case& c : cases) EXPECT_EQ(take(x_outside_to_locale(c.in)), c.want) << c.in;
  EXPECT_EQ(x_outside_to_locale(nullptr), nullptr);
  EXPECT_TRUE(x_utf8_valid("\xC2\xB7", 2));
  EXPECT_FALSE(x_utf8_valid("\xB7", 1));
}

TEST(XUtf8, OneCharacterAtATime) {
  struct Case {
    uint32_t cp;
    const char* utf8;
  } cases[] = {{0x41, "A"}, {0xE9, "\xC3\xA9"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F600, "\xF0\x9F\x98\x80"}};
  for (const Case& c : cases) {
    char buf[4];
    size_t n = x_utf8_encode(c.cp, buf);
    EXPECT_EQ(std::string(buf, n), c.utf8);
    uint32_t back = 0;
    EXPECT_EQ(x_utf8_decode(c.utf8, std::strlen(c.utf8), &back), n);
    EXPECT_EQ(back, c.cp);
  }
  uint32_t cp = 0;
  EXPECT_EQ(x_utf8_decode("\xE2\x82\xAC", 2, &cp), 0u);  // cut short by the length
  EXPECT_EQ(x_utf8_decode("\xED\xA0\x80", 3, &cp), 0u);  // a surrogate
  EXPECT_EQ(x_utf8_decode("", 0, &cp), 0u);
  // The unassigned bytes and their C1 controls, both ways.
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    EXPECT_EQ(x_cp1252_to_unicode(uint8_t(b)), uint32_t(b));
    EXPECT_EQ(x_unicode_to_cp1252(uint32_t(b)), b);
  }
  EXPECT_EQ(x_cp1252_to_unicode(0x80), 0x20ACu);
  EXPECT_EQ(x_unicode_to_cp1252(0x20AC), 0x80);
  EXPECT_EQ(x_unicode_to_cp1252(0x221E), -1);
}

TEST(XString, GrowTruncateAndHandOver) {
  x_string* s = x_string_new_len(2);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->len, 0u);
  EXPECT_STREQ(s->data, "");
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(x_string_append_c(s, char('a' + i % 26)));
  EXPECT_EQ(s->len, 100u);
  ASSERT_TRUE(x_string_append_len(s, "\0z", 2));  // zeros are data
  EXPECT_EQ(s->len, 102u);
  EXPECT_EQ(s->data[100], '\0');
  EXPECT_EQ(s->data[101], 'z');
  ASSERT_TRUE(x_string_set_size(s, 3));
  EXPECT_STREQ(s->data, "abc");
  ASSERT_TRUE(x_string_append_len(s, s->data, s->len));  // a piece of itself
  EXPECT_STREQ(s->data, "abcabc");
  ASSERT_TRUE(x_string_set_size(s, 8));
  EXPECT_EQ(s->len, 8u);
  EXPECT_EQ(s->data[7], '\0');
  char* data = x_string_free(s, 0);
  EXPECT_EQ(std::string(data, 6), "abcabc");
  x_free(data);
  EXPECT_EQ(x_string_free(x_string_new("x"), 1), nullptr);
}

TEST(XString, OutOfMemoryLeavesStringIntact) {
  x_string* s = x_string_new("abc");
  ASSERT_NE(s, nullptr);
  x_malloc_fail_after(0);
  EXPECT_EQ(x_string_new_len(4), nullptr);
  EXPECT_FALSE(x_string_append_len(s, "0123456789012345678901234567890123456789", 40));
  EXPECT_FALSE(x_string_set_size(s, 1000));
  x_malloc_fail_after(-1);
  EXPECT_EQ(s->len, 3u);
  EXPECT_STREQ(s->data, "abc");
  EXPECT_FALSE(x_string_append_c(nullptr, 'a'));
  x_string_free(s, 1);
}
