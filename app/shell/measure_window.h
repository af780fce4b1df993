// The modeless "Data-Cursor" window: a tool window over the main frame with
// one table that shows the data cursor's value table (names, the values
// under each line and their difference) and follows its every change.
#pragma once

class QWidget;

// Lets every data cursor that opens its value window show it in a tool
// window with the given parent (the main frame; null for a free window).
void InstallMeasureWindows(QWidget* parent);
