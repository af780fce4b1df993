// Value texts of script dialog controls, without widgets: applying a text
// and reading it back in final and state mode, with both separator sets.
#include <gtest/gtest.h>

#include "dlg_layout.h"
#include "dlg_values.h"

namespace {

using namespace lmlib::dlg;

// Applies `in` to a fresh list of `kind` and reads both modes; "\1" and "\2"
// stand for the other separators. "<null>" is the missing text.
struct ListCase {
  int kind;
  const char* in;
  const char* final_text;
  const char* state_text;
};

std::string show(const Text& t) { return t ? *t : "<null>"; }

TEST(DialogValues, ListKinds) {
  const ListCase cases[] = {
      // List box: a new last item is added and the first row selected; an
      // existing last item is selected instead; "@" names the selection.
      {kListBox, "a|b|c", "a", "a|b|c@a"},
      {kListBox, "a|b|c@b", "b", "a|b|c@b"},
      {kListBox, "a|b|a", "a", "a|b@a"},
      {kListBox, "a||b|", "a", "a|b@a"},
      {kListBox, "a|b@zz", "<null>", "a|b@"},
      {kListBox, "", "<null>", "@"},
      {kListBox, "\1a\1b\2b", "\1b", "\1a\1b\2b"},
      // Multi-select: repeated items select, each token after "@" selects.
      {kMultiList, "a|b|c@a|c", "a|c", "a|b|c@a|c"},
      {kMultiList, "a|b|a", "a", "a|b@a"},
      {kMultiList, "a|b", "<null>", "a|b@"},
      {kMultiList, "\1x\1y\2y", "\1y", "\1x\1y\2y"},
      // Drop-down list: the selection part only when something is selected.
      {kDropList, "a|b|c@c", "c", "a|b|c@c"},
      {kDropList, "a|b@q", "<null>", "a|b"},
      // Editable combo: the text after "@" is an item, or an item and a text.
      {kEditCombo, "a|b|c@b", "b", "a|b|c@b|b"},
      {kEditCombo, "a|b|c@b|typed", "typed", "a|b|c@b|typed"},
      {kEditCombo, "a|b@|free", "free", "a|b@free"},
      {kEditCombo, "a|b|c", "a", "a|b|c@a|a"},
      {kEditCombo, "", "", ""},
      {kEditCombo, "\1a\1b\2b\1t", "\1t", "\1a\1b\2b\1t"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.in);
    ListModel m;
    apply_list(c.kind, c.in, m);
    EXPECT_EQ(show(read_list(c.kind, Mode::Final, m)), c.final_text);
    EXPECT_EQ(show(read_list(c.kind, Mode::State, m)), c.state_text);
    // The state text read back gives the same contents.
    ListModel again;
    again.alt = m.alt;
    apply_list(c.kind, *read_list(c.kind, Mode::State, m), again);
    EXPECT_EQ(again.items, m.items);
  }
}

TEST(DialogValues, ListUnchangedAndAltSticks) {
  ListModel m;
  apply_list(kListBox, "\1a\1b", m);
  EXPECT_TRUE(m.alt);
  apply_list(kListBox, "\3whatever", m);
  EXPECT_EQ(m.items, (std::vector<std::string>{"a", "b"}));
  // Once switched, the control keeps the other separators.
  apply_list(kListBox, "x|y", m);
  EXPECT_EQ(m.items, std::vector<std::string>{"x|y"});
  EXPECT_EQ(show(read_list(kListBox, Mode::State, m)), "\1x|y\2x|y");
}

TEST(DialogValues, EditAndCheck) {
  EXPECT_EQ(edit_to_control("a\nb\r\nc\r"), "a\r\nb\r\nc");
  EXPECT_EQ(edit_from_control("a\r\nb\r\nc"), "a\nb\nc");
  struct {
    const char* in;
    int state;
    const char* out;
  } checks[] = {{"1", 1, "1"}, {"2", 2, "2"}, {"0", 0, "0"}, {"", 0, "0"}, {"yes", 0, "0"}, {"11", 0, "0"}};
  for (const auto& c : checks) {
    EXPECT_EQ(check_state_of(c.in), c.state) << c.in;
    EXPECT_EQ(check_text(check_state_of(c.in)), c.out);
  }
}

TEST(DialogValues, ReportRows) {
  ReportModel m;
  apply_report("a\tb||c\t\td|e@c\t\td", m);
  ASSERT_EQ(m.rows.size(), 3u);
  EXPECT_EQ(m.rows[1], (std::vector<std::string>{"c", "", "d"}));
  EXPECT_EQ(m.selected, std::vector<int>{1});
  EXPECT_EQ(m.scroll_to, 1);
  EXPECT_EQ(show(read_report(Mode::Final, m)), "c\t\td");
  EXPECT_EQ(show(read_report(Mode::State, m)), "a\tb|c\t\td|e@c\t\td");

  ReportModel none;
  apply_report("x|y", none);
  EXPECT_EQ(show(read_report(Mode::Final, none)), "<null>");
  EXPECT_EQ(show(read_report(Mode::State, none)), "x|y@");

  // Check boxes: the first field is the state and is not shown; several
  // rows selected each by its own token.
  ReportModel c;
  c.checks = c.multi = true;
  apply_report("1\tp\tq|0\tr|x\ts@r|1\tp\tq", c);
  ASSERT_EQ(c.rows.size(), 3u);
  EXPECT_EQ(c.rows[0], (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(c.checked, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(c.selected, (std::vector<int>{0, 1}));
  EXPECT_EQ(show(read_report(Mode::Final, c)), "1\tp\tq|0\tr");

  // Alternative separators, and the unchanged marker.
  ReportModel a;
  apply_report("\1u\tv\1w\2w", a);
  EXPECT_EQ(show(read_report(Mode::State, a)), "\1u\tv\1w\2w");
  apply_report("\3", a);
  EXPECT_EQ(a.rows.size(), 2u);

  // At most 32,000 rows.
  std::string many;
  for (int i = 0; i < 32005; ++i) many += "r|";
  ReportModel big;
  apply_report(many, big);
  EXPECT_EQ(big.rows.size(), 32000u);

  // Virtual lists: the state gives the row count; the text is a row number.
  ReportModel v;
  v.virt = true;
  v.virtual_count = 250;
  v.rows = {{"a", "b"}};
  v.selected = {0};
  EXPECT_EQ(show(read_report(Mode::State, v)), "250@a\tb");
  EXPECT_EQ(virtual_report_row("17"), 16);
  EXPECT_EQ(virtual_report_row("-3"), 0);
  EXPECT_EQ(virtual_report_row(""), 0);
}

TEST(DialogValues, PropertyTable) {
  PropModel m;
  apply_props("Width\tabcdefgh\tE5\t\tw\nName\tx\tX\nEmpty\t\t\t\t\textra\nColour\tred\tC\tcolours\t7", m);
  ASSERT_EQ(m.rows.size(), 4u);
  EXPECT_EQ(m.rows[0][1], "abcde");
  EXPECT_EQ(m.rows[1][4], "");
  EXPECT_EQ(m.rows[2][4], "");
  EXPECT_EQ(m.rows[3][3], "colours");
  EXPECT_EQ(show(read_props(Mode::Final, m)), "Width\tabcde\tw\nName\tx\t\nEmpty\t\t\nColour\tred\t7");
  m.selected = 3;
  const std::string state = *read_props(Mode::State, m);
  EXPECT_EQ(state,
            "Width\tabcde\tE5\t\tw\nName\tx\tX\t\t\nEmpty\t\t\t\t\nColour\tred\tC\tcolours\t7"
            "@Colour\tred\tC\tcolours\t7");
  // The state text handed back selects its row instead of spoiling a tag.
  PropModel back;
  apply_props(state, back);
  EXPECT_EQ(back.rows.size(), 4u);
  EXPECT_EQ(back.rows[3][4], "7");
  EXPECT_EQ(back.selected, 3);
  // A lower-case e leaves long values; no digits allow 32767 characters.
  EXPECT_EQ(prop_max_length("E"), 32767);
  EXPECT_EQ(prop_max_length("E0"), 32767);
  EXPECT_EQ(prop_max_length("e12"), 12);
  PropModel lower;
  apply_props("n\tabcdef\te3", lower);
  EXPECT_EQ(lower.rows[0][1], "abcdef");
  // Other separators, and the unchanged marker.
  PropModel alt;
  apply_props("\1a\2b\2E\1c\2d", alt);
  ASSERT_EQ(alt.rows.size(), 2u);
  EXPECT_EQ(show(read_props(Mode::Final, alt)), "\1a\2b\2\1c\2d\2");
  apply_props("\3", alt);
  EXPECT_EQ(alt.rows.size(), 2u);
}

TEST(DialogValues, TreePaths) {
  EXPECT_EQ(show(tree_path_text({})), "<null>");
  EXPECT_EQ(show(tree_path_text({{"A", "B"}, {1, 22}})), "A\1B\2" "1\1" "22");
  TreeValue v = parse_tree_value("A\1" "B\2" "1\1" "2\3reset\3SELECT");
  EXPECT_EQ(v.labels, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(v.reset);
  EXPECT_TRUE(v.select);
  TreeValue none = parse_tree_value("");
  EXPECT_TRUE(none.labels.empty());
  EXPECT_FALSE(none.reset || none.select);
  TreeValue cmd = parse_tree_value("\3select");
  EXPECT_TRUE(cmd.labels.empty());
  EXPECT_TRUE(cmd.select);
}

}  // namespace
