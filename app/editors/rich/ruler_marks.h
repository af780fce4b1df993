// The ruler's marker pictures, bitmaps 171 to 178 of the language libraries:
// each marker an image and, at the next id, its mask (white where the ruler
// shows through, black where the image lies). The images use the four
// classic control colours (black outline, white highlight, grey shadow,
// light-grey face), which the ruler maps to the palette's when it loads
// them. Drawn here, pixel by pixel, both by the resource tool and by the
// ruler itself when a language library lacks them.
#pragma once
#include <QColor>
#include <QImage>

namespace rulermarks {

enum : int { kBox = 171, kFirstLine = 173, kTab = 175, kPointerUp = 177 };

inline const QColor kOutline{0, 0, 0};
inline const QColor kHighlight{255, 255, 255};
inline const QColor kShadow{128, 128, 128};
inline const QColor kFace{192, 192, 192};

// Width and height of a marker's picture (0 x 0 for an unknown id).
inline QSize MarkSize(int id) {
  switch (id) {
    case kBox: return {9, 6};
    case kFirstLine:
    case kPointerUp: return {9, 8};
    case kTab: return {6, 6};
    default: return {0, 0};
  }
}

// Whether pixel (x, y) of the marker belongs to its shape, and then its
// colour.
inline bool MarkPixel(int id, int x, int y, QColor* colour) {
  const QSize size = MarkSize(id);
  if (x < 0 || y < 0 || x >= size.width() || y >= size.height()) return false;
  switch (id) {
    case kBox: {
      // A raised box: outline, highlight at the top and left, shadow above
      // the bottom edge.
      const bool edge = x == 0 || y == 0 || x == 8 || y == 5;
      *colour = edge ? kOutline : (y == 1 || x == 1) ? kHighlight : y == 4 || x == 7 ? kShadow : kFace;
      return true;
    }
    case kFirstLine:
    case kPointerUp: {
      // A pointer: a 9 x 4 block and a point of four rows narrowing to the
      // middle column; the first-line marker points down, the other up.
      const int r = id == kFirstLine ? y : 7 - y;
      const int half = r < 4 ? 4 : 7 - r;  // columns 4 - half .. 4 + half
      if (x < 4 - half || x > 4 + half) return false;
      const bool edge = x == 4 - half || x == 4 + half || r == 0 || r == 7;
      const bool lit = id == kFirstLine ? (r == 1 || x == 4 - half + 1) : (r >= 1 && x == 4 - half + 1);
      *colour = edge ? kOutline : lit ? kHighlight : kFace;
      return true;
    }
    case kTab: {
      // An "L": a two-pixel stem on the left and a two-pixel foot.
      if (x > 1 && y < 4) return false;
      *colour = kOutline;
      return true;
    }
    default: return false;
  }
}

// The image (id) or the mask (id + 1) of a marker; a null image for other ids.
inline QImage MarkImage(int id) {
  const bool mask = (id & 1) == 0;
  const int base = mask ? id - 1 : id;
  const QSize size = MarkSize(base);
  if (size.isEmpty()) return {};
  QImage img(size, QImage::Format_RGB32);
  img.fill(mask ? Qt::white : Qt::black);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      QColor c;
      if (MarkPixel(base, x, y, &c)) img.setPixelColor(x, y, mask ? QColor(Qt::black) : c);
    }
  return img;
}

}  // namespace rulermarks
