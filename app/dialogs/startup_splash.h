// The splash window (form 143): a frameless pop-up that shows bitmap 148
// of the resource library unscaled, sized like the bitmap and centred on
// the screen. The application creates it at start-up and deletes it from
// its idle handler after a while, or at the first key press or click.
#pragma once
#include <QPixmap>
#include <QRect>
#include <QWidget>

class CStartUp : public QWidget {
 public:
  // Loads the bitmap and shows the window centred on `screen` (the primary
  // screen's area when empty). Without the bitmap the window stays hidden
  // and HasBitmap is false: the application then deletes it at once.
  explicit CStartUp(QWidget* parent, const QRect& screen = QRect());
  bool HasBitmap() const { return !m_bitmap.isNull(); }
  const QPixmap& Bitmap() const { return m_bitmap; }
  // Where a window of `size` goes on a screen of `screen`: its centre,
  // rounded down as integer halves of the two differences are.
  static QPoint CentredOn(const QRect& screen, const QSize& size);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap m_bitmap;
};
