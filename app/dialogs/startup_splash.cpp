// Stand-in for the splash window.
#include "startup_splash.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "fc/fc_resource.h"

CStartUp::CStartUp(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  size_t size = 0;
  const unsigned char* d = fc::FindResourceData(kvres::BITMAP, 148, nullptr, &size);
  if (d) m_bitmap.loadFromData(d, uint(size));
  if (m_bitmap.isNull()) return;
  setFixedSize(m_bitmap.size());
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) move(screen->geometry().center() - rect().center());
  show();
  raise();
}

void CStartUp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, m_bitmap);
}
