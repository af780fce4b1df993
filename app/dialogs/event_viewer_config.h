// The event window's configuration: a menu with "Event &Window
// Configuration..." that opens CDLG_EventViewer over the five flags of
// section "EventViewer" ("Flags") and the row limit ("MaxEvents", read as
// 100 when below 0 or above 1000; the dialog accepts 1 to 1000).
#pragma once
class QWidget;
class QPoint;
class QTreeWidget;

namespace CEventViewerConfig {
// Opens the menu at the point; the dialog writes the settings after OK and
// trims the list to the new limit from its bottom (the oldest rows; the
// newest is on top). The list may be null.
void Run(QWidget* parent, const QPoint& at, QTreeWidget* list);
// The dialog alone; true after OK.
bool RunDialog(QWidget* parent, QTreeWidget* list);
// "MaxEvents" read with its rule.
int MaxEvents();
}  // namespace CEventViewerConfig
