// Stand-in of the "Activate diagram" combo box (command 35000) in the main
// frame's bar, as the four operations the layer list needs. Headless it is
// the list of strings and the selected index the frame will show.
#pragma once
#include <string>
#include <vector>

namespace layercombo {
void ResetContent();
// The index of the new entry.
int AddString(const std::string& text);
// The first entry from `start` on that equals the text exactly; -1 none.
int FindStringExact(int start, const std::string& text);
// -1 clears the selection; the index selected (-1 when out of range).
int SetCurSel(int index);
int GetCurSel();
const std::vector<std::string>& Items();
}  // namespace layercombo
