// Page tabs drawn by the document's rule.
#include "page_tabs.h"

#include <QFontMetrics>
#include <QPainter>

// Paints a page tab and measures the width it needs; both take their font from PageTabFont and cut
// the text at the same limit, so the measured caption is the one drawn.
QFont PageTabFont(bool selected) {
  QFont f;
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                 QStringLiteral("FreeSans")});
  f.setStyleHint(QFont::SansSerif);
  f.setFixedPitch(false);
  f.setPixelSize(12);
  f.setWeight(selected ? QFont::Black : QFont::DemiBold);
  return f;
}

void DrawPageTab(QPainter& p, const QRect& r, const QString& text, bool selected, const QPalette& palette) {
  p.save();
  const QString shown = text.left(kPageTabTextLimit);
  const QColor fore = palette.color(QPalette::WindowText);
  const QColor back = palette.color(selected ? QPalette::Base : QPalette::Button);
  p.fillRect(r, back);
  p.setFont(PageTabFont(selected));
  p.setPen(fore);
  const QFontMetrics m(p.font());
  // Centred by its advance in the font set above: in a tab 100 wide at left 10, a 60-pixel caption
  // starts at 30.
  const int x = r.left() + (r.width() - m.horizontalAdvance(shown)) / 2;
  // Multiplying first keeps the integer division close: height 22 gives 66 / 4 = 16, where 22 / 4
  // * 3 would give 15.
  const int baseline = r.top() + r.height() * 3 / 4;
  p.drawText(QPoint(x, baseline), shown);
  // The tab's edge: left, top and right; the selected tab opens into the
  // page below it.
  p.setPen(palette.color(QPalette::Mid));
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topRight(), r.bottomRight());
  if (!selected) p.drawLine(r.bottomLeft(), r.bottomRight());
  p.restore();
}

int PageTabWidth(const QString& text) {
  // DrawPageTab's centring splits the 16 extra pixels, 8 on each side of a selected caption.
  return QFontMetrics(PageTabFont(true)).horizontalAdvance(text.left(kPageTabTextLimit)) + 16;
}
