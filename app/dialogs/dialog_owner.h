// The safe owner of a dialog opened without a parent: the window that is
// in front of the user within the program, so that the dialog never hides
// behind another of the program's modal windows.
#pragma once

class QWidget;

// The main window's top-level window, or the modal dialog (or other
// top-level window) that it owns and that is active; null when there is no
// main window.
QWidget* GetDialogOwner();
