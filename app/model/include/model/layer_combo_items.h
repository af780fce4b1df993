// The entries and the selection of the "Activate diagram" combo box
// (command 35000) in the main frame's bar, as the four operations the layer
// list needs: the page's layer list fills it, and the desktop's edit bar box
// shows it and activates the layer chosen there (SyncDiagramBox in
// app/shell/view_commands.cpp). Without a desktop it is only kept.
#pragma once
#include <string>
#include <vector>
#include "model/model_export.h"

namespace layercombo {
MODEL_API void ResetContent();
// The index of the new entry.
MODEL_API int AddString(const std::string& text);
// The first entry from `start` on that equals the text exactly; -1 none.
MODEL_API int FindStringExact(int start, const std::string& text);
// -1 clears the selection; the index selected (-1 when out of range).
MODEL_API int SetCurSel(int index);
MODEL_API int GetCurSel();
MODEL_API const std::vector<std::string>& Items();
}  // namespace layercombo
