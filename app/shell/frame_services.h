// The lower libraries' hooks that need the desktop's main window: the
// interpolation progress dialog, the help of script dialogs and the beep of
// an empty Undo or Redo. Installed once the main frame exists, removed when
// the program object goes.
#pragma once

class QWidget;

void InstallFrameServices(QWidget* mainFrame);
void RemoveFrameServices();
