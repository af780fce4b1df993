// Compares two pictures within a tolerance, region by region
// (png_compare.h). Exit status 0 when alike, 1 when not, 2 for a bad call.
#include <QImage>

#include <cstdio>

#include "png_compare.h"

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
  const PictureDifference d = ComparePictures(a, b);
  if (!d.alike) {
    std::fprintf(stderr, "png_compare: %s\n", d.why.c_str());
    return 1;
  }
  return 0;
}
