// The modeless "Data-Cursor" window: a tool window over the main frame with
// one table that shows the data cursor's value table (names, the values
// under each line and their difference) and follows its every change.
#pragma once
#include <QRect>

class QWidget;

// Where the window opens: the stored rectangle at least 150 by 50 pixels;
// one with no corner on the main window (a changed screen) keeps its size
// with its top-left corner at the main window's centre.
QRect MeasureWindowPlacement(QRect stored, const QRect& main);

// Lets every data cursor that opens its value window show it in a tool
// window with the given parent (the main frame; null for a free window).
void InstallMeasureWindows(QWidget* parent);
