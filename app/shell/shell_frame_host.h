// The desktop's frame host: what the dialogs and editors ask of the main
// frame and the application object (dialogs/frame_host.h), answered by
// the main frame of the moment and the application object.
#pragma once

// Installs the desktop's frame host (the application object and the main
// frame do so when they are made; installing again changes nothing).
void InstallShellFrameHost();
