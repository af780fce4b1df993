// Stand-in for the splash window of the property-dialog subsystem: bitmap
// 148 of the language library, unscaled, in a frameless window centred on
// the screen.
#pragma once
#include <QWidget>

class CStartUp : public QWidget {
 public:
  // Creates and shows the splash over `parent`'s screen; false when the
  // bitmap is missing (the window then stays hidden).
  explicit CStartUp(QWidget* parent);
  bool HasBitmap() const { return !m_bitmap.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap m_bitmap;
};
