// The event window's configuration menu and its dialog over the settings.
#include "event_viewer_config.h"

#include <QMenu>
#include <QTreeWidget>

#include "small_dialogs.h"
#include "shell_base.h"
#include "util/util_profile.h"

namespace CEventViewerConfig {

int MaxEvents() {
  int n = util_get_profile_int("EventViewer", "MaxEvents", 100);
  return n < 0 || n > 1000 ? 100 : n;
}

bool RunDialog(QWidget* parent, QTreeWidget* list) {
  CDLG_EventViewer dlg(list, parent);
  dlg.SetFlags(util_get_profile_int("EventViewer", "Flags", 255));
  dlg.m_maxEvents = MaxEvents();
  dlg.Load();
  if (dlg.exec() != QDialog::Accepted) return false;
  const int max = dlg.m_maxEvents;
  // The oldest rows go first: the event window puts the newest on top, so
  // a smaller log keeps the latest events.
  if (list)
    while (list->topLevelItemCount() > max) delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
  util_write_profile_int("EventViewer", "Flags", dlg.Flags());
  util_write_profile_int("EventViewer", "MaxEvents", max);
  return true;
}

void Run(QWidget* parent, const QPoint& at, QTreeWidget* list) {
  QMenu menu(parent);
  QAction* configure = menu.addAction(QString::fromStdString(Tr("Event &Window Configuration...")));
  if (menu.exec(at) == configure) RunDialog(parent, list);
}

}  // namespace CEventViewerConfig
