// Compares two pictures within a tolerance: same size, and at most a small
// share of pixels whose colour differs by more than a threshold in some
// channel (anti-aliasing and font hinting move edges by a pixel, never a
// whole curve). Exit status 0 when alike, 1 when not, 2 for a bad call.
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: png_compare ACTUAL.png REFERENCE.png\n");
    return 2;
  }
  QImage a(argv[1]), b(argv[2]);
  if (a.isNull() || b.isNull()) {
    std::fprintf(stderr, "png_compare: cannot read %s\n", a.isNull() ? argv[1] : argv[2]);
    return 2;
  }
  if (a.size() != b.size()) {
    std::fprintf(stderr, "png_compare: sizes differ: %dx%d and %dx%d\n", a.width(), a.height(), b.width(),
                 b.height());
    return 1;
  }
  a = a.convertToFormat(QImage::Format_RGB32);
  b = b.convertToFormat(QImage::Format_RGB32);
  long differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int d = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                              std::abs(qBlue(p[x]) - qBlue(q[x]))});
      if (d > 64) ++differing;
    }
  }
  const double share = double(differing) / (double(a.width()) * a.height());
  if (share > 0.005) {
    std::fprintf(stderr, "png_compare: %.2f %% of the pixels differ\n", share * 100);
    return 1;
  }
  return 0;
}
