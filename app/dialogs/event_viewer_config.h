// Stand-in of the event window's configuration (owned by the event viewer):
// a menu with "Event &Window Configuration..." that opens a dialog with the
// five flags of section "EventViewer" ("Flags") and the row limit
// ("MaxEvents", 0 to 1000, else 100), and "Clear All Events".
#pragma once
class QWidget;
class QPoint;
class QTreeWidget;

namespace CEventViewerConfig {
// Opens the menu at the point; the dialog writes the settings after OK and
// trims the list's oldest rows to the new limit. The list may be null.
void Run(QWidget* parent, const QPoint& at, QTreeWidget* list);
// The dialog alone; true after OK.
bool RunDialog(QWidget* parent, QTreeWidget* list);
// "MaxEvents" read with its rule.
int MaxEvents();
}  // namespace CEventViewerConfig
