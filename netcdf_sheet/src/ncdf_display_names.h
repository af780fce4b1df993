// Display names of variables: the map of the file, read through the
// script's map callback; without one a name is its own display name.
#pragma once
#include <QString>

namespace ncdf {

// Asks the script function DI_OnGetMapCallback(file id) for the handle of
// an OBJ_MAP and keeps that map (none when the answer is no live map).
void LoadDisplayNameMap(int ncid);
void ForgetDisplayNameMap();
// "i:" + name gives the display name, "d:" + display name the name; a key
// that is missing or holds no text gives the text itself.
QString ToDisplayName(const QString& name);
QString FromDisplayName(const QString& display);

}  // namespace ncdf
