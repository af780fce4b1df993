// The two text types of the crossing: the rule for texts of unrecorded code
// page, lost characters and the door to names of the file system.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"

using xtext::ScriptText;
using xtext::SystemText;

// Neither text becomes the other without a conversion.
static_assert(!std::is_convertible_v<ScriptText, SystemText>);
static_assert(!std::is_convertible_v<SystemText, ScriptText>);
static_assert(!std::is_convertible_v<const char*, ScriptText>);
static_assert(!std::is_convertible_v<std::string, SystemText>);

// One table of the rule, for every reader of such texts (script files, the
// editors, ini lines, x_outside_to_locale).
TEST(Crossing, TheRuleForTextsOfUnrecordedCodePage) {
  struct Case {
    const char* what;
    std::string bytes;
    bool utf8;
    size_t mark;
    std::string script;  // as a script text
  } cases[] = {
      {"ASCII", "x = 1", false, 0, "x = 1"},
      {"UTF-8", "\xC2\xB0" "C \xC3\xA4", true, 0, "\xB0" "C \xE4"},
      {"Windows-1252", "\xB0" "C \xE4", false, 0, "\xB0" "C \xE4"},
      {"mixed", "\xC3\xA4 \xE4", false, 0, "\xC3\xA4 \xE4"},
      {"mark, UTF-8", "\xEF\xBB\xBF" "\xC3\xA4", true, 3, "\xE4"},
      {"mark, ASCII", "\xEF\xBB\xBF" "x", false, 3, "x"},
      {"mark, malformed", "\xEF\xBB\xBF" "\xE4 \xC3\xA4", false, 3, "\xE4 \xC3\xA4"},
      {"mark alone", "\xEF\xBB\xBF", false, 3, ""},
      {"mark cut short", "\xEF\xBB", false, 0, "\xEF\xBB"},
      {"lacking", "a\xCE\xA9" "b", true, 0, "a\x1A" "b"},
      {"mark, lacking", "\xEF\xBB\xBF" "\xCE\xA9", true, 3, "\x1A"},
  };
  for (const Case& c : cases) {
    const xtext::Outside o = xtext::read_outside(c.bytes);
    EXPECT_EQ(o.utf8, c.utf8) << c.what;
    EXPECT_EQ(o.mark, c.mark) << c.what;
    EXPECT_EQ(xtext::outside_to_script(c.bytes).bytes(), c.script) << c.what;
    // As the system's text nothing is lost.
    if (!xtext::outside_to_script(c.bytes).lost_a_character()) {
      EXPECT_EQ(xtext::outside_to_system(c.bytes), xtext::to_system(ScriptText::of_bytes(c.script))) << c.what;
    }
  }
}

TEST(Crossing, LostCharactersAreToldWithTheirLine) {
  std::optional<xtext::Lost> lost;
  const ScriptText t = xtext::to_script(SystemText::of_utf8("a\nb\n\xCE\xA9 \xE4\xB8\xAD\n"), &lost);
  EXPECT_EQ(t.bytes(), "a\nb\n\x1A \x1A\n");
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->character, "\xCE\xA9");
  EXPECT_EQ(lost->line, 3);
  EXPECT_EQ(xtext::lost_message(*lost), "line 3: '\xCE\xA9' cannot be held in a script's text; it is read as '?'");
  EXPECT_EQ(xtext::lost_message(*lost, false), "'\xCE\xA9' cannot be held in a script's text; it is read as '?'");
  // Nothing lost: nothing told, also when the text had a loss before.
  xtext::to_script(SystemText::of_utf8("\xC2\xB0" "C"), &lost);
  EXPECT_FALSE(lost);
  xtext::outside_to_script("\xEF\xBB\xBF" "x\n\xE2\x86\x92", &lost);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->line, 2);
}

TEST(Crossing, ShownAndNamed) {
  // A lost character shows as '?'; every other byte is its character.
  const ScriptText lost = xtext::to_script(SystemText::of_utf8("Messung_\xCE\xA9.nc"));
  EXPECT_TRUE(lost.lost_a_character());
  EXPECT_EQ(xtext::to_system(lost).utf8(), "Messung_?.nc");
  EXPECT_EQ(xtext::to_system(ScriptText::of_bytes("\x80 \xB0" "C")).utf8(), "\xE2\x82\xAC \xC2\xB0" "C");
  // It never names a file; a real '?' does, and so does every 1252 character.
  EXPECT_FALSE(xtext::to_system_name(lost));
  EXPECT_FALSE(xtext::to_system_name(xtext::to_script(SystemText::of_utf8("Messung_\xE4\xB8\xAD.nc"))));
  EXPECT_EQ(xtext::lost_name_message("nc_open", lost),
            "nc_open: Messung_?.nc: the name holds a character a script cannot hold");
  ASSERT_TRUE(xtext::to_system_name(ScriptText::of_bytes("Messung_?.nc")));
  EXPECT_EQ(xtext::to_system_name(ScriptText::of_bytes("Messung_\xE4.nc"))->utf8(), "Messung_\xC3\xA4.nc");
  // Behind a byte-order mark a script hands over UTF-8 on purpose; bytes
  // there that are not UTF-8 are Windows-1252, as in every text of
  // unrecorded code page: one name either way, never raw 8-bit bytes and
  // never the mark's own three characters. A lost character is refused.
  const struct {
    const char* given;
    const char* named;
  } marked[] = {
      {"\xEF\xBB\xBF\xC3\xA4.nc", "\xC3\xA4.nc"},
      {"\xEF\xBB\xBFW_\xE4.ini", "W_\xC3\xA4.ini"},
      {"\xEF\xBB\xBFW_\xC3\xA4.ini", "W_\xC3\xA4.ini"},
      {"\xEF\xBB\xBF\xCE\xA9.nc", "\xCE\xA9.nc"},
      {"\xEF\xBB\xBF" "a?.nc", "a?.nc"},
      {"\xEF\xBB\xBF", "\xC3\xAF\xC2\xBB\xC2\xBF"},  // the mark alone is no mark before a name
  };
  for (const auto& m : marked) EXPECT_EQ(xtext::to_system_name(ScriptText::of_bytes(m.given))->utf8(), m.named) << m.given;
  EXPECT_FALSE(xtext::to_system_name(ScriptText::of_bytes("\xEF\xBB\xBF\x1A.nc")));
}

// A name for the file system comes only out of a door: no text, string or
// pointer turns into one by itself, so a route that skips the door does not
// compile.
static_assert(!std::is_constructible_v<xtext::SystemName, std::string>);
static_assert(!std::is_constructible_v<xtext::SystemName, const char*>);
static_assert(!std::is_constructible_v<xtext::SystemName, SystemText>);
static_assert(!std::is_constructible_v<xtext::SystemName, ScriptText>);
static_assert(!std::is_default_constructible_v<xtext::SystemName>);

TEST(Crossing, TheDoorSaysItsRefusalNamingTheFunction) {
  const ScriptText lost = xtext::to_script(SystemText::of_utf8("/d/N_\xCE\xA9.ini"));
  static std::vector<std::string> said;
  said.clear();
  x_set_report_handler([](int, const char* text) { said.push_back(text); });
  EXPECT_FALSE(xtext::name_for("WriteProfileString", lost));
  ASSERT_TRUE(xtext::name_for("WriteProfileString", ScriptText::of_bytes("/d/N_?.ini")));
  x_set_report_handler(nullptr);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("WriteProfileString: /d/N_?.ini: the name holds a character a script cannot hold"),
            std::string::npos);
}

TEST(Crossing, StringWrappersOfTheCFunctions) {
  EXPECT_EQ(xtext::locale_to_utf8("\xE4"), "\xC3\xA4");
  EXPECT_EQ(xtext::utf8_to_locale("\xC3\xA4"), "\xE4");
  EXPECT_EQ(xtext::locale_to_utf8(nullptr), "");
  EXPECT_EQ(xtext::utf8_to_locale(nullptr), "");
  // A failed allocation is an error, never the text unconverted.
  x_malloc_fail_after(0);
  EXPECT_THROW(xtext::locale_to_utf8("\xE4"), std::bad_alloc);
  EXPECT_THROW(xtext::utf8_to_locale("\xC3\xA4"), std::bad_alloc);
  x_malloc_fail_after(-1);
}
