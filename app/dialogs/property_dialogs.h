// The desktop's property dialogs behind the editor interfaces of the lower
// folders: InstallPropertyDialogs puts every one in place at start-up.
#pragma once

void InstallPropertyDialogs();
