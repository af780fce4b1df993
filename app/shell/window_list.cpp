// The window-manager dialog of the main frame.
#include "window_list.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "dialogs/shell_base.h"

CWindowsManagerDlg::CWindowsManagerDlg(QMdiArea* area, QWidget* parent) : QDialog(parent), m_area(area) {
  setWindowTitle(QString::fromStdString(Tr("Windows")));
  auto* layout = new QHBoxLayout(this);
  m_list = new QListWidget(this);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(m_list, 1);
  auto* buttons = new QVBoxLayout;
  const struct {
    int id;
    const char* text;
  } defs[] = {{kWindowsActivate, "&Activate"},         {kWindowsSave, "&Save"},
              {kWindowsClose, "&Close Window(s)"},     {kWindowsCascade, "Casca&de"},
              {kWindowsTileHorizontally, "Tile &Horizontally"}, {kWindowsTileVertically, "Tile &Vertically"},
              {kWindowsMinimize, "&Minimize"},         {kWindowsOk, "OK"}};
  for (const auto& d : defs) {
    auto* b = new QPushButton(QString::fromStdString(Tr(d.text)), this);
    b->setObjectName(QString::number(d.id));
    // Save stays greyed: each document saves from its own window (File,
    // Save).
    if (d.id == kWindowsSave) b->setEnabled(false);
    connect(b, &QPushButton::clicked, this, [this, id = d.id] { Press(id); });
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
    if (Selected().size() == 1) Press(1);
  });
  Fill();
}

void CWindowsManagerDlg::Fill() {
  m_list->clear();
  m_windows.clear();
  for (QMdiSubWindow* w : m_area->subWindowList()) {
    if (!w->isVisible()) continue;
    QString title = w->windowTitle();
    title.replace("[*]", w->isWindowModified() ? " *" : "");
    m_list->addItem(title);
    m_windows.push_back(w);
    if (w == m_area->activeSubWindow()) m_list->item(m_list->count() - 1)->setSelected(true);
  }
}

std::vector<QMdiSubWindow*> CWindowsManagerDlg::Selected() const {
  std::vector<QMdiSubWindow*> out;
  for (int i = 0; i < m_list->count(); ++i)
    if (m_list->item(i)->isSelected() && size_t(i) < m_windows.size()) out.push_back(m_windows[size_t(i)]);
  return out;
}

void CWindowsManagerDlg::Arrange(int how) {
  std::vector<QMdiSubWindow*> sel = Selected();
  // The others are minimized, the selected ones restored, then arranged.
  for (QMdiSubWindow* w : m_windows)
    if (std::find(sel.begin(), sel.end(), w) == sel.end()) w->showMinimized();
  for (QMdiSubWindow* w : sel) w->showNormal();
  if (sel.empty()) return;
  QRect r = m_area->viewport()->rect();
  int n = int(sel.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* w = sel[size_t(i)];
    if (how == kWindowsCascade) {
      w->setGeometry(24 * i, 24 * i, r.width() * 3 / 4, r.height() * 3 / 4);
      w->raise();
    } else if (how == kWindowsTileHorizontally) {  // one above the other
      int h = r.height() / n;
      w->setGeometry(0, i * h, r.width(), h);
    } else {  // side by side
      int wd = r.width() / n;
      w->setGeometry(i * wd, 0, wd, r.height());
    }
  }
}

void CWindowsManagerDlg::Press(int button) {
  switch (button) {
    case kWindowsActivate: {
      std::vector<QMdiSubWindow*> sel = Selected();
      if (!sel.empty()) m_area->setActiveSubWindow(sel.front());
      accept();
      return;
    }
    case kWindowsClose:
      for (QMdiSubWindow* w : Selected()) w->close();
      Fill();
      return;
    case kWindowsCascade:
    case kWindowsTileHorizontally:
    case kWindowsTileVertically:
      Arrange(button);
      return;
    case kWindowsMinimize:
      for (QMdiSubWindow* w : Selected()) w->showMinimized();
      return;
    case kWindowsOk: accept(); return;
    default:
      return;
  }
}
