// Where child windows of the main frame go. A new one opens at the next
// step of a cascade inside the visible part of the MDI area, at most the
// size the window asks for and never reaching past the area's edges, so
// its title bar and its corners can always be reached; Cascade lays all of
// them out over the area.
#pragma once
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>
#include <vector>

inline QRect NewChildWindowRect(QMdiArea* area, QMdiSubWindow* window, QSize preferred) {
  const QRect room = area ? area->viewport()->rect() : QRect();
  if (room.width() < 100 || room.height() < 100) return QRect(QPoint(0, 0), preferred);
  const QStyle* style = window ? window->style() : QApplication::style();
  const int step = std::max(16, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + 4);
  int shown = 0;
  for (QMdiSubWindow* w : area->subWindowList())
    if (w != window && !w->isHidden() && !w->isMinimized()) ++shown;
  // The smallest useful window: what fits of the size asked for, down to a
  // third of the area.
  const QSize least(std::min(preferred.width(), std::max(200, room.width() / 3)),
                    std::min(preferred.height(), std::max(150, room.height() / 3)));
  const int places = std::max(1, std::min((room.width() - least.width()) / step, (room.height() - least.height()) / step) + 1);
  const int at = (shown % places) * step;
  const QSize size(std::clamp(preferred.width(), 1, room.width() - at), std::clamp(preferred.height(), 1, room.height() - at));
  return QRect(room.topLeft() + QPoint(at, at), size);
}

// Adds `window` to the area (when it is not there yet) at that place.
inline void PlaceNewChildWindow(QMdiArea* area, QMdiSubWindow* window, QSize preferred) {
  if (!area || !window) return;
  if (window->mdiArea() != area) area->addSubWindow(window);
  window->setGeometry(NewChildWindowRect(area, window, preferred));
}

// Window > Cascade: the shown child windows (minimized ones stay where they
// are), the active one last and in front, each one step down and right of
// the one before and as large as the area less the steps of the others.
// When so many windows would leave each smaller than half the area, the
// steps start again at the top left.
inline void CascadeChildWindows(QMdiArea* area) {
  if (!area) return;
  QMdiSubWindow* active = area->activeSubWindow();
  std::vector<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : area->subWindowList(QMdiArea::StackingOrder))
    if (!w->isHidden() && !w->isMinimized() && w != active) windows.push_back(w);
  if (active && !active->isHidden() && !active->isMinimized()) windows.push_back(active);
  if (windows.empty()) return;
  const QRect room = area->viewport()->rect();
  const int step = std::max(16, windows.back()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr,
                                                                    windows.back()) + 4);
  const int places = std::max(1, std::min((room.width() / 2) / step, (room.height() / 2) / step) + 1);
  const int steps = std::min(int(windows.size()), places) - 1;
  const QSize size(room.width() - steps * step, room.height() - steps * step);
  for (size_t i = 0; i < windows.size(); ++i) {
    QMdiSubWindow* w = windows[i];
    if (w->isMaximized()) w->showNormal();
    const int at = int(i % size_t(places)) * step;
    w->setGeometry(QRect(room.topLeft() + QPoint(at, at), size));
    w->raise();
  }
  if (active) area->setActiveSubWindow(active);
}
