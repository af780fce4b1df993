// The value texts of script dialog controls, apart from the widgets: how a
// text fills a control's contents and how the contents read back, in final
// mode (the dialog's result) and state mode (what callbacks see). Texts are
// script texts (bytes); a missing text (null) is std::nullopt.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>
#include "lm_lib/lmlib_export.h"

namespace lmlib::dlg {

enum class Mode { Final, State };
using Text = std::optional<std::string>;

// Separators of list-like controls: "|" and "@", or 0x01 and 0x02 once a
// text began with 0x01 (the control then writes 0x01 in front of its texts).
constexpr char kAltItem = '\x01', kAltSel = '\x02', kUnchanged = '\x03';
// A text that begins with 0x03 leaves a list-like control as it is.
inline bool leaves_unchanged(const std::string& t) { return !t.empty() && t[0] == kUnchanged; }

// Pieces between separators; skip_empty drops empty pieces (the runtime
// library's tokenizer), else consecutive separators give empty pieces and a
// separator at the very end one more.
LMLIB_API std::vector<std::string> split(const std::string& s, char sep, bool skip_empty);

// List box (7), multi-select list (8), drop-down list (6) and editable
// combo box (10): items, selected rows, and the combo's own text.
struct ListModel {
  std::vector<std::string> items;
  std::vector<int> selected;  // rows from 0, ascending
  std::string text;           // kind 10: the text of its edit part
  bool alt = false;
  int find(const std::string& s) const;  // exact match, -1 none
};
LMLIB_API void apply_list(int kind, const std::string& text, ListModel& m);
LMLIB_API Text read_list(int kind, Mode mode, const ListModel& m);

// Edit fields (5), password fields (15) and value texts (9): the control
// holds CR LF line ends; what it gives back has no CR.
LMLIB_API std::string edit_to_control(const std::string& text);
LMLIB_API std::string edit_from_control(const std::string& text);

// Check boxes: 0 unchecked, 1 checked, 2 indeterminate.
LMLIB_API int check_state_of(const std::string& text);
LMLIB_API std::string check_text(int state);

// Report lists (11). Rows are the shown fields (the check field of a list
// with check boxes is kept apart in `checked`).
struct ReportModel {
  bool checks = false, multi = false, virt = false, alt = false;
  std::vector<std::vector<std::string>> rows;
  std::vector<bool> checked;
  std::vector<int> selected;  // rows from 0, ascending
  int virtual_count = 0;
  int scroll_to = -1;  // a row to make visible after applying, -1 none
  std::string row_text(int row) const;  // with "1\t"/"0\t" in front when checks
};
constexpr int kReportMaxRows = 32000;
LMLIB_API void apply_report(const std::string& text, ReportModel& m);
// Virtual lists: the row the text asks to make visible (from 0).
LMLIB_API int virtual_report_row(const std::string& text);
// Virtual lists read the texts of their selected rows from `rows` (the
// runtime fills those rows), and give their row count in state mode.
LMLIB_API Text read_report(Mode mode, const ReportModel& m);

// Property lists (14): rows of name, value, editor code, callback, tag.
struct PropModel {
  std::vector<std::array<std::string, 5>> rows;
  int selected = -1;
  bool alt = false;
};
constexpr int kPropMaxRows = 2000;
// The longest text an editor code allows (E5: 5; none, 0 or negative: 32767).
LMLIB_API int prop_max_length(const std::string& code);
LMLIB_API void apply_props(const std::string& text, PropModel& m);
LMLIB_API Text read_props(Mode mode, const PropModel& m);

// Tree views (16): the path of an item from the top level down.
struct TreePath {
  std::vector<std::string> labels;
  std::vector<long long> data;
};
constexpr size_t kTreeMaxDepth = 256;
// Labels joined by 0x01, 0x02, data numbers joined by 0x01; null when the
// path is empty (nothing selected).
LMLIB_API Text tree_path_text(const TreePath& p);
// A value text: a path of labels before the first 0x03 (before a 0x02,
// joined by 0x01), then commands after each 0x03.
struct TreeValue {
  std::vector<std::string> labels;
  bool reset = false, select = false;
};
LMLIB_API TreeValue parse_tree_value(const std::string& text);

}  // namespace lmlib::dlg
