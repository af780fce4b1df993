// The splash window (see the header).
#include "startup_splash.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "fc/fc_resource.h"

CStartUp::CStartUp(QWidget* parent, const QRect& screen)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("143"));
  size_t bytes = 0;
  const unsigned char* d = fc::FindResourceData(kvres::BITMAP, 148, nullptr, &bytes);
  if (d) m_bitmap.loadFromData(d, uint(bytes));
  // Returning before show() leaves the window hidden when the resource is missing or cannot be
  // decoded.
  if (m_bitmap.isNull()) return;
  // One bitmap pixel to one window pixel, whatever the screen's scale.
  m_bitmap.setDevicePixelRatio(1);
  // Must precede the move, which centres by size().
  setFixedSize(m_bitmap.size());
  QRect area = screen;
  if (area.isEmpty())
    if (QScreen* primary = QGuiApplication::primaryScreen()) area = primary->geometry();
  move(CentredOn(area, size()));
  show();
  raise();
}

QPoint CStartUp::CentredOn(const QRect& screen, const QSize& size) {
  // Adding left and top keeps the window on a screen that does not start at 0,0. A 400 x 300
  // bitmap on a 1920 x 1080 screen starting at x = 1920 goes to 2680,390.
  return QPoint(screen.left() + (screen.width() - size.width()) / 2,
                screen.top() + (screen.height() - size.height()) / 2);
}

void CStartUp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, m_bitmap);
}
