// Script dialogs without widgets: description lines in, control records out
// (kind, id, value index, position and size in dialog units, texts,
// callbacks, flags), with the fixed buttons placed. The dialog runtime turns
// the records into widgets.
#pragma once
#include <string>
#include <vector>
#include "lm_lib/lmlib_export.h"

namespace lmlib::dlg {

// Control kinds. There is no kind 13.
enum Kind {
  kDialog = 1,
  kPushButton = 2,
  kCheckBox = 3,
  kStatic = 4,
  kEdit = 5,
  kDropList = 6,
  kListBox = 7,
  kMultiList = 8,
  kValueText = 9,
  kEditCombo = 10,
  kReport = 11,
  kGroup = 12,
  kPropList = 14,
  kPassword = 15,
  kTree = 16,
};

// Flag bits of a record (trees use the whole word as their fill state).
enum Flags {
  kFlagSingle = 1,     // OK record: single-button dialog
  kFlagChecks = 1,     // report list: check boxes
  kFlagReadOnly = 1,   // value text: read-only edit box
  kFlagMulti = 2,      // report list: several rows selectable
  kFlagVirtual = 4,    // report list: rows come from the third callback
  kFlagFilter = 8,     // drop-down list: editable with filtering
  kFlagAltSeps = 16,   // values use the separators 0x01 and 0x02
};
enum TreeFill { kTreeUnfilled = 0, kTreeFilled = 1, kTreeFilling = 2 };

// Fixed control ids.
enum { kIdOk = 1, kIdCancel = 2, kIdHelp = 57670, kFirstId = 32000 };

// Longest name or text a record keeps.
constexpr size_t kNameMax = 136;
// Description lines are cut to this many characters.
constexpr size_t kLineMax = 1024;

struct ControlRecord {
  int kind = 0;
  int id = 0;           // -1 static text; record 0: number of template items
  int value_index = 0;  // 1-based row in the values; -1 static text, 0 buttons
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string text;
  std::string callback, callback2, callback3;
  int top_index = 0;  // first visible row kept between refills; -1 none
  int flags = 0;
  // Lines of list-like controls (drop-down depth, list height); 0 else.
  int lines = 0;
};

struct Layout {
  // 0 the dialog, 1 OK, 2 Cancel, 3 Help (with help); the description's
  // controls follow from first_control().
  std::vector<ControlRecord> records;
  bool help = false;
  int value_count = 0;
  int next_id = kFirstId;
  std::string update_callback;
  int right_edge = 12;
  int first_control() const { return help ? 4 : 3; }
};

// Texts of the fixed buttons (translated by the caller).
struct ButtonTexts {
  std::string ok = "&OK", cancel = "Cancel", help = "Help";
};

// Parses the lines (each cut to kLineMax) and places the buttons. The
// values give the initial texts of edit fields in the records (null or
// missing elements: none). Records grow as needed.
LMLIB_API Layout build_layout(const std::vector<std::string>& lines, const std::vector<const char*>& values,
                    const std::string& caption, bool help, const ButtonTexts& texts);

// Where a record's control stands in the dialog (dialog units): group boxes
// widen around their contents, report lists and trees lose two units.
struct Rect {
  int x, y, cx, cy;
};
LMLIB_API Rect control_rect(const ControlRecord& r);

}  // namespace lmlib::dlg
