// The entries of the "Activate diagram" combo box: a string list.
#include "model/layer_combo_items.h"

namespace layercombo {
namespace {
// Keeps a list of strings and one selected index in function-local statics, so callers share them.
// Indexes start at 0, and -1 stands for no selection or no match.
std::vector<std::string>& List() {
  static std::vector<std::string> items;
  return items;
}
int& Selected() {
  static int sel = -1;
  return sel;
}
}  // namespace

void ResetContent() {
  List().clear();
  Selected() = -1;
}

int AddString(const std::string& text) {
  List().push_back(text);
  return int(List().size()) - 1;
}

int FindStringExact(int start, const std::string& text) {
  const auto& l = List();
  // The start index itself is searched, without wrapping to the beginning; a negative start
  // searches from 0.
  for (size_t i = start < 0 ? 0 : size_t(start); i < l.size(); ++i)
    if (l[i] == text) return int(i);
  return -1;
}

int SetCurSel(int index) {
  Selected() = index >= 0 && index < int(List().size()) ? index : -1;
  return Selected();
}

int GetCurSel() { return Selected(); }
const std::vector<std::string>& Items() { return List(); }
}  // namespace layercombo
