// The desktop's property dialogs behind the editor interfaces of the lower
// folders: InstallPropertyDialogs puts every one in place at start-up;
// RemovePropertyDialogs takes the sheets away again when the desktop ends,
// so that what runs after it in the process meets no modal sheet.
#pragma once

void InstallPropertyDialogs();
void RemovePropertyDialogs();
