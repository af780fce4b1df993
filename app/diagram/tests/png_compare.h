// Compares two pictures within a tolerance, region by region. A pixel
// differs when no pixel of the other picture within one pixel of it has
// its colour within a threshold in every channel (anti-aliasing and font
// hinting move edges by a pixel, never a label or a curve). The pictures
// are alike when they have one size, at most 0.5 % of all pixels differ, and
// no square of 24 x 24 pixels has more than 4 % of its pixels differing: a
// changed axis label ("40" read as "20") shows in its region even when the
// whole picture hardly changes.
//
// Pictures of one page from different back ends (a PNG, a PDF or an SVG
// rasterised by another program) are compared smoothed: each pixel the mean
// of its 3 x 3 neighbourhood, so that a line the other rasteriser spreads
// over two pixels rows matches a line on one, while a missing line, label or
// fill still differs. Texts there are measured by different devices, so
// the boxes behind opaque labels may differ by a pixel or two around: a
// region of such pictures may differ in 10 % of its pixels (a missing or
// changed label differs in more).
#pragma once
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

struct PictureDifference {
  bool alike = false;
  std::string why;
};

// Each pixel the mean of its 3 x 3 neighbourhood (within the picture).
inline QImage Smoothed(const QImage& in) {
  const int w = in.width(), h = in.height();
  QImage out(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sum[3] = {0, 0, 0}, n = 0;
      for (int v = std::max(0, y - 1); v <= std::min(h - 1, y + 1); ++v)
        for (int u = std::max(0, x - 1); u <= std::min(w - 1, x + 1); ++u) {
          const QRgb p = reinterpret_cast<const QRgb*>(in.constScanLine(v))[u];
          sum[0] += qRed(p);
          sum[1] += qGreen(p);
          sum[2] += qBlue(p);
          ++n;
        }
      reinterpret_cast<QRgb*>(out.scanLine(y))[x] = qRgb(sum[0] / n, sum[1] / n, sum[2] / n);
    }
  return out;
}

inline PictureDifference ComparePictures(QImage a, QImage b, bool smooth = false) {
  PictureDifference r;
  if (a.size() != b.size()) {
    r.why = "sizes differ: " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " and " +
            std::to_string(b.width()) + "x" + std::to_string(b.height());
    return r;
  }
  a = a.convertToFormat(QImage::Format_RGB32);
  b = b.convertToFormat(QImage::Format_RGB32);
  if (smooth) {
    a = Smoothed(a);
    b = Smoothed(b);
  }
  const int w = a.width(), h = a.height();
  auto near = [](QRgb p, QRgb q) {
    return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) <= 64;
  };
  // Whether pixel (x, y) of one picture has a match within a pixel in the other.
  auto matched = [&](const QImage& one, const QImage& other, int x, int y) {
    const QRgb p = reinterpret_cast<const QRgb*>(one.constScanLine(y))[x];
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int u = x + dx, v = y + dy;
        if (u < 0 || v < 0 || u >= w || v >= h) continue;
        if (near(p, reinterpret_cast<const QRgb*>(other.constScanLine(v))[u])) return true;
      }
    return false;
  };
  constexpr int kTile = 24;
  const int tw = (w + kTile - 1) / kTile, th = (h + kTile - 1) / kTile;
  std::vector<int> tiles(size_t(tw) * size_t(th), 0);
  long differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb p = reinterpret_cast<const QRgb*>(a.constScanLine(y))[x];
      const QRgb q = reinterpret_cast<const QRgb*>(b.constScanLine(y))[x];
      if (near(p, q) || (matched(a, b, x, y) && matched(b, a, x, y))) continue;
      ++differing;
      ++tiles[size_t(y / kTile) * size_t(tw) + size_t(x / kTile)];
    }
  const double share = double(differing) / (double(w) * h);
  if (share > 0.005) {
    r.why = std::to_string(share * 100) + " % of the pixels differ";
    return r;
  }
  for (int ty = 0; ty < th; ++ty)
    for (int tx = 0; tx < tw; ++tx) {
      const int cw = std::min(kTile, w - tx * kTile), ch = std::min(kTile, h - ty * kTile);
      const int n = tiles[size_t(ty) * size_t(tw) + size_t(tx)];
      if (n * 100 > (smooth ? 10 : 4) * cw * ch) {
        r.why = "the region at " + std::to_string(tx * kTile) + ", " + std::to_string(ty * kTile) + " differs (" +
                std::to_string(n) + " of " + std::to_string(cw * ch) + " pixels)";
        return r;
      }
    }
  r.alike = true;
  return r;
}
