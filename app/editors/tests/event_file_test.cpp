// The event file "korvane.evt": rows to lines and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/event_file.h"
#include "event/event_log.h"

namespace {

TEST(EventFile, RowsRoundTrip) {
  const std::vector<EventRow> rows = {
      {2, "12/15/26", "10:00:01", "Script", "error in line 3"},
      {1, "12/15/26", "10:00:00", "Import", "warning: \xC3\xA4 and \xE2\x82\xAC"},
      {0, "12/14/26", "09:59:59", "", ""},
  };
  EXPECT_EQ(ParseEventFile(FormatEventFile(rows)), rows);
}

TEST(EventFile, Lines) {
  const struct {
    EventRow row;
    std::string line;
    EventRow back;  // what reading the line gives
  } cases[] = {
      // A "$" in the text is written as is and read back whole.
      {{0, "d", "t", "s", "cost $5 $6"}, "0$d$t$s$cost $5 $6\n", {0, "d", "t", "s", "cost $5 $6"}},
      // A trailing line end goes; line ends inside become blanks.
      {{2, "d", "t", "s", "one\ntwo\r\nthree\n"}, "2$d$t$s$one two  three\n", {2, "d", "t", "s", "one two  three"}},
      {{1, "d", "t", "src\n", "x"}, "1$d$t$src$x\n", {1, "d", "t", "src", "x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatEventLine(c.row), c.line);
    EventRow r;
    ASSERT_TRUE(ParseEventLine(c.line, &r)) << c.line;
    EXPECT_EQ(r, c.back) << c.line;
  }
  // A text of 2000 characters comes back whole.
  EventRow longRow{0, "d", "t", "s", std::string(2000, 'z')};
  EventRow r;
  ASSERT_TRUE(ParseEventLine(FormatEventLine(longRow), &r));
  EXPECT_EQ(r, longRow);
}

TEST(EventFile, MalformedLinesAreSkipped) {
  const std::string file =
      "2$d1$t1$s1$first\n"
      "not a row\n"
      "1$d$t$only four\n"
      "x$d$t$s$kind no number\n"
      "7$d$t$s$unknown kind\n"
      "\n"
      "0$d2$t2$s2$last";  // no line end at the end of the file
  const std::vector<EventRow> want = {{2, "d1", "t1", "s1", "first"}, {0, "d2", "t2", "s2", "last"}};
  EXPECT_EQ(ParseEventFile(file), want);
}

TEST(EventFile, Windows1252AndCrLf) {
  // "caf\xE9" and the euro sign (0x80) in Windows-1252, with CR LF ends.
  const std::string file = "1$d$t$Caf\xE9$\x80 5\r\n0$d$t$s$plain\r\n";
  const std::vector<EventRow> want = {{1, "d", "t", "Caf\xC3\xA9", "\xE2\x82\xAC 5"}, {0, "d", "t", "s", "plain"}};
  EXPECT_EQ(ParseEventFile(file), want);
}

TEST(EventFile, KindsOfLogCategories) {
  EXPECT_EQ(EventRowKind(EVENT_ERROR), EVENT_ROW_ERROR);
  EXPECT_EQ(EventRowKind(EVENT_WARNING), EVENT_ROW_WARNING);
  EXPECT_EQ(EventRowKind(EVENT_INFO), EVENT_ROW_INFORMATION);
  EXPECT_EQ(EventRowKind(EVENT_MESSAGE), EVENT_ROW_INFORMATION);
}

}  // namespace
