// Script dialog descriptions into control records, without widgets.
#include <gtest/gtest.h>

#include "dlg_layout.h"

namespace {

using namespace lmlib::dlg;

// Builds the records for a description with a fixed caption and default button texts. Controls
// without a starting value get an empty one, so most cases leave values out.
Layout lay(std::vector<std::string> lines, bool help = false, std::vector<const char*> values = {}) {
  return build_layout(lines, values, "Cap", help, ButtonTexts{});
}

// The first record of the description (after the fixed buttons).
const ControlRecord& first(const Layout& l, int k = 0) { return l.records[size_t(l.first_control() + k)]; }

TEST(DialogLayout, StaticTextAndEditField) {
  Layout l = lay({"Name: |          |"}, false, {"abc"});
  // Records 0 to 2 are the dialog, OK and Cancel, so the two elements of this line make five.
  ASSERT_EQ(l.records.size(), 5u);
  const ControlRecord& s = first(l);
  EXPECT_EQ(s.kind, kStatic);
  EXPECT_EQ(s.id, -1);
  EXPECT_EQ(s.value_index, -1);
  EXPECT_EQ(s.text, "Name: ");
  // Static text takes 4 units per character, so "Name: " is 24 wide. It starts 2 units lower than
  // the edit field next to it and is 2 less high, which centres it on the field.
  EXPECT_EQ((std::array{s.x, s.y, s.cx, s.cy}), (std::array{8, 10, 24, 10}));
  const ControlRecord& e = first(l, 1);
  EXPECT_EQ(e.kind, kEdit);
  EXPECT_EQ(e.id, 32000);
  EXPECT_EQ(e.value_index, 1);
  EXPECT_EQ(e.text, "abc");
  // x is the left margin 8, the 24 of the text and 4 for the bar. The width is 4 for each of the
  // ten blanks plus 4 more.
  EXPECT_EQ((std::array{e.x, e.y, e.cx, e.cy}), (std::array{36, 8, 44, 12}));
  EXPECT_EQ(l.value_count, 1);
  // Record 0: the dialog with its width, the caption and the item count.
  EXPECT_EQ(l.records[0].cx, 88);
  EXPECT_EQ(l.records[0].text, "Cap");
  // The count covers OK, Cancel, the text and the field, but not the dialog record itself.
  EXPECT_EQ(l.records[0].id, 4);
}

TEST(DialogLayout, OnlyStaticTextHasNoValues) {
  // A count of 0 is the case in which DialogBox opens nothing and returns -1.
  EXPECT_EQ(lay({"Just text", "|THello|"}).value_count, 0);
  Layout l = lay({"|THello|"});
  EXPECT_EQ(first(l).text, "Hello");
  EXPECT_EQ(first(l).cx, 24);
  EXPECT_EQ(first(l).y, 10);
}

TEST(DialogLayout, ElementsByCode) {
  // Geometry is in dialog units. Lists and edit fields are 14 high per line, so L3 gives 42 and A6
  // gives 84, while 45 or 99 lines end at 70, the height of a C without a number. Case matters for
  // some codes: "n4 " is an edit field, not a property list. Blanks in a callback name are
  // dropped, so "@ na me " becomes "name".
  struct Case {
    const char* line;
    int kind, x, y, cx, cy, flags;
    const char* text;
    const char* callback;
  } cases[] = {
      {"|2   |", kEdit, 8, 8, 20, 28, 0, "", ""},
      {"|45  |", kEdit, 8, 8, 20, 70, 0, "", ""},
      {"|Ca3 @ na me |", kDropList, 8, 8, 16, 56, kFlagFilter, "", "name"},
      {"|C|", kDropList, 8, 8, 4, 70, 0, "", ""},
      {"|D2@x|", kEditCombo, 8, 8, 12, 42, 0, "", "x"},
      {"|BActive@onAct|", kCheckBox, 8, 8, 28, 12, 0, "Active", "onAct"},
      {"|POK now@go|", kPushButton, 8, 8, 24, 12, 0, "OK now", "go"},
      {"|L3@pick|", kListBox, 8, 8, 12, 42, 0, "", "pick"},
      {"|L99   |", kListBox, 8, 8, 24, 70, 0, "", ""},
      {"|M2    @m|", kMultiList, 8, 8, 16, 28, 0, "", "m"},
      {"|N4      @p|", kPropList, 8, 8, 36, 56, 0, "", "p"},
      {"|n4 |", kEdit, 8, 8, 16, 12, 0, "", ""},
      {"|A6     @t|", kTree, 8, 8, 32, 84, 0, "", "t"},
      {"|G3 Box  |", kGroup, 8, 10, 32, 42, 0, "", ""},
      {"|G  |", kGroup, 8, 10, 12, 10, 0, "", ""},
      {"|S2 abc|", kValueText, 8, 8, 24, 26, 0, "2 abc", ""},
      {"|SF  |", kValueText, 8, 8, 12, 12, kFlagReadOnly, "  ", ""},
      {"|Sf3 |", kValueText, 8, 8, 12, 40, kFlagReadOnly, "3 ", ""},
      {"|S |", kValueText, 8, 8, 8, 10, 0, " ", ""},
      {"|X     |", kPassword, 8, 8, 24, 12, 0, "", ""},
      {"|RMB3,40 Name\tValue@click@sort|", kReport, 8, 8, 160, 42, kFlagMulti | kFlagChecks, " Name\tValue", "click"},
      {"|Rb2 H1\tH2@@@cell|", kReport, 8, 8, 36, 28, kFlagVirtual, " H1\tH2", ""},
  };
  for (const Case& c : cases) {
    // Names the description in a failure message, since all cases share the same checks.
    SCOPED_TRACE(c.line);
    Layout l = lay({c.line});
    ASSERT_EQ(l.records.size(), 4u);
    const ControlRecord& r = first(l);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ((std::array{r.x, r.y, r.cx, r.cy}), (std::array{c.x, c.y, c.cx, c.cy}));
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.callback, c.callback);
    // A push button has an id but no value and gets 0. The other kinds in this table start
    // counting at 1.
    EXPECT_EQ(r.value_index, c.kind == kPushButton ? 0 : 1);
  }
  // The table holds the first callback alone. A report list has up to three, separated by @, and
  // an empty place still counts, so "@@@cell" fills the third.
  Layout r = lay({"|RMB3,40 Name\tValue@click@sort|"});
  EXPECT_EQ(first(r).callback2, "sort");
  Layout v = lay({"|Rb2 H1\tH2@@@cell|"});
  EXPECT_EQ(first(v).callback3, "cell");
  EXPECT_EQ(first(v).lines, 2);
}

TEST(DialogLayout, ColumnsAndRows) {
  // Controls on the second line sit 14 units lower; a column move shifts
  // what follows; E and O elements take no column.
  Layout l = lay({"|  |", "|+5||E@upd|Text|OS Done@fin||  |"});
  // Three fixed records and three controls: the column move, E and O leave no record of their own.
  ASSERT_EQ(l.records.size(), 6u);
  EXPECT_EQ(first(l, 1).kind, kStatic);
  EXPECT_EQ(first(l, 1).text, "Text");
  // 8 for the margin and 5 columns of 4 units. The field after "Text" follows at 28 + 16 + 4 = 48.
  EXPECT_EQ(first(l, 1).x, 28);
  EXPECT_EQ(first(l, 1).y, 24);
  EXPECT_EQ(first(l, 2).kind, kEdit);
  EXPECT_EQ(first(l, 2).x, 48);
  EXPECT_EQ(first(l, 2).y, 22);
  EXPECT_EQ(l.update_callback, "upd");
  EXPECT_EQ(l.records[1].text, " Done");
  EXPECT_EQ(l.records[1].callback, "fin");
  EXPECT_TRUE(l.records[1].flags & kFlagSingle);
  // A later O element clears the single-button flag.
  Layout o = lay({"|OS|  |O@x|"});
  EXPECT_FALSE(o.records[1].flags & kFlagSingle);
  // An O element without a text keeps the default, so the "S" element before it leaves no trace in
  // the button.
  EXPECT_EQ(o.records[1].text, "&OK");
  // Ids count every element that has one; value indexes the value-bearing.
  Layout ids = lay({"|PGo| |BOn||x|T t|"});
  // The button takes an id but no value, static text neither. The check box is therefore 32001
  // with value 1 and the field 32002 with value 2. The lower-case "x" is an edit field.
  EXPECT_EQ(first(ids, 0).id, 32000);
  EXPECT_EQ(first(ids, 1).kind, kStatic);
  EXPECT_EQ(first(ids, 2).id, 32001);
  EXPECT_EQ(first(ids, 2).value_index, 1);
  EXPECT_EQ(first(ids, 3).id, 32002);
  EXPECT_EQ(first(ids, 3).value_index, 2);
  EXPECT_EQ(first(ids, 4).id, -1);
}

TEST(DialogLayout, LongLinesAreCut) {
  std::string line = std::string(1030, 'x') + "|   |";
  Layout l = lay({line});
  // The line is cut at 1024 characters, so the field behind the 1030 letters is lost and no value
  // remains.
  EXPECT_EQ(l.value_count, 0);
  ASSERT_EQ(l.records.size(), 4u);
  // The stored text is shorter than the measured one: 136 characters are kept, while the width
  // still counts 1024 characters of 4 units.
  EXPECT_EQ(first(l).text.size(), 136u);
  EXPECT_EQ(first(l).cx, 4 * 1024);
  EXPECT_EQ(l.records[0].cx, 4096);
}

// Stated widths of any size stop at the widest dialog.
TEST(DialogLayout, HugeStatedWidthsStopAtTheWidestDialog) {
  const std::string r = "|R2,2147483647 H@c|";
  Layout l = lay({r + r + r + r});
  // The stated width is the largest 32-bit int, so multiplying it by 4 or adding four such widths
  // would overflow. All four lists must still be recorded, each limited to the widest dialog.
  ASSERT_EQ(l.records.size(), 7u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(first(l, k).cx, 4096);
    EXPECT_LE(first(l, k).x, 4 * 1024 + 4);
  }
  EXPECT_EQ(l.records[0].cx, 4096);
}

TEST(DialogLayout, ButtonPlacement) {
  // Buttons are 46 wide with 8 between them. In a dialog of 120, Cancel ends at 120 - 8 = 112 and
  // starts at 66, with OK at 12. Three buttons need more than 120, so they are stacked 14 apart
  // and centred at (120 - 46) / 2 = 37. In a dialog narrower than a button the same formula gives
  // a negative x: (36 - 46) / 2 = -5.
  struct Case {
    const char* line;
    bool help;
    int w, h, ok_x, ok_y, cancel_x, cancel_y, help_x, help_y;
  } cases[] = {
      // Wide: one row at the bottom right.
      {"|                         |", false, 120, 42, 12, 26, 66, 26, 0, 0},
      {"|                                           |", true, 192, 42, 30, 26, 84, 26, 138, 26},
      // Narrow: stacked and centred.
      {"|    |", false, 36, 56, -5, 26, -5, 40, 0, 0},
      {"|                         |", true, 120, 70, 37, 26, 37, 40, 37, 54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Layout l = lay({c.line}, c.help);
    EXPECT_EQ(l.records[0].cx, c.w);
    EXPECT_EQ(l.records[0].cy, c.h);
    EXPECT_EQ(l.records[1].x, c.ok_x);
    EXPECT_EQ(l.records[1].y, c.ok_y);
    EXPECT_EQ(l.records[2].x, c.cancel_x);
    EXPECT_EQ(l.records[2].y, c.cancel_y);
    // Record 3 is the Help button just when help was asked for; otherwise it is the first control
    // of the description.
    if (c.help) {
      EXPECT_EQ(l.records[3].id, kIdHelp);
      EXPECT_EQ(l.records[3].x, c.help_x);
      EXPECT_EQ(l.records[3].y, c.help_y);
    }
    for (int k = 1; k < (c.help ? 4 : 3); ++k) EXPECT_EQ(l.records[size_t(k)].cx, 46);
  }
  // A single button takes Cancel's place; a long OK text widens it leftwards.
  Layout s = lay({"|                         ||OSDone|"});
  EXPECT_EQ(s.records[1].x, 66);
  EXPECT_EQ(s.records[1].text, "Done");
  Layout w = lay({"|                         ||OApply and close|"});
  // The text has 15 characters of 4 units, 14 more than the usual 46. The button grows to the left
  // by that amount, so its right edge and the gap to Cancel stay the same.
  EXPECT_EQ(w.records[1].cx, 60);
  EXPECT_EQ(w.records[1].x, 12 - 14);
}

TEST(DialogLayout, TemplateGeometry) {
  Layout l = lay({"|G2 |", "|R3 a|", "|A2|"});
  // The placed rectangle differs from the record for some kinds. A group frame starts 4 units
  // further left and is 4 wider, so its right edge stays where it was, and it is 4 higher. Report
  // lists and trees lose 2 units of height.
  EXPECT_EQ(control_rect(first(l, 0)).x, first(l, 0).x - 4);
  EXPECT_EQ(control_rect(first(l, 0)).cx, first(l, 0).cx + 4);
  EXPECT_EQ(control_rect(first(l, 0)).cy, first(l, 0).cy + 4);
  EXPECT_EQ(control_rect(first(l, 1)).cy, first(l, 1).cy - 2);
  EXPECT_EQ(control_rect(first(l, 2)).cy, first(l, 2).cy - 2);
}

}  // namespace
