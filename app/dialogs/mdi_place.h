// Where a new child window of the main frame opens: the next step of a
// cascade inside the visible part of the MDI area, at most the size the
// window asks for and never reaching past the area's edges, so its title
// bar and its corners can always be reached.
#pragma once
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>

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
