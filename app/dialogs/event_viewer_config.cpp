// Stand-in of the event window's configuration menu and dialog.
#include "event_viewer_config.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "util/util_profile.h"

namespace CEventViewerConfig {

int MaxEvents() {
  int n = util_get_profile_int("EventViewer", "MaxEvents", 100);
  return n < 0 || n > 1000 ? 100 : n;
}

bool RunDialog(QWidget* parent, QTreeWidget* list) {
  int flags = util_get_profile_int("EventViewer", "Flags", 255);
  QDialog dlg(parent);
  dlg.setObjectName("EventViewerConfig");
  dlg.setWindowTitle("Event Window Configuration");
  auto* lay = new QVBoxLayout(&dlg);
  const char* names[5] = {"Show on information events", "Show on warning events", "Show on error events",
                          "Beep on a new event", "Ignore repeated events"};
  QCheckBox* boxes[5];
  for (int i = 0; i < 5; ++i) {
    boxes[i] = new QCheckBox(names[i], &dlg);
    boxes[i]->setChecked(flags & (1 << i));
    lay->addWidget(boxes[i]);
  }
  auto* limit = new QSpinBox(&dlg);
  limit->setRange(0, 1000);
  limit->setValue(MaxEvents());
  lay->addWidget(limit);
  auto* clear = new QPushButton("Clear All Events", &dlg);
  QObject::connect(clear, &QPushButton::clicked, &dlg, [list] {
    if (list) list->clear();
  });
  lay->addWidget(clear);
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(bb, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(bb, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  lay->addWidget(bb);
  if (dlg.exec() != QDialog::Accepted) return false;
  int f = 0;
  for (int i = 0; i < 5; ++i)
    if (boxes[i]->isChecked()) f |= 1 << i;
  int max = limit->value();
  // The oldest rows go first (the newest is at the bottom of this list).
  if (list)
    while (list->topLevelItemCount() > max) delete list->takeTopLevelItem(0);
  util_write_profile_int("EventViewer", "Flags", f);
  util_write_profile_int("EventViewer", "MaxEvents", max);
  return true;
}

void Run(QWidget* parent, const QPoint& at, QTreeWidget* list) {
  QMenu menu(parent);
  QAction* configure = menu.addAction("Event &Window Configuration...");
  if (menu.exec(at) == configure) RunDialog(parent, list);
}

}  // namespace CEventViewerConfig
