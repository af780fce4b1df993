// Compares two pictures within a tolerance, region by region
// (png_compare.h). Exit status 0 when alike, 1 when not, 2 for a bad call.
#include <QImage>

#include <cstdio>
#include <cstring>

#include "png_compare.h"
#include "kv_version.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("png_compare (Korvane) %s\n", KV_VERSION), 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: png_compare [--smooth] ACTUAL.png REFERENCE.png | --size PICTURE.png\n"
                "  status 0 when the pictures are alike, 1 when not, 2 for a bad call\n");
    return 0;
  }
  // --size PICTURE: its width and height, for rasterising a PDF or SVG of
  // the same page to the same pixels.
  if (argc == 3 && std::strcmp(argv[1], "--size") == 0) {
    const QImage img(argv[2]);
    if (img.isNull()) {
      std::fprintf(stderr, "png_compare: cannot read %s\n", argv[2]);
      return 2;
    }
    std::printf("%d %d\n", img.width(), img.height());
    return 0;
  }
  // --smooth: pictures of one page from different back ends (png_compare.h).
  const bool smooth = argc == 4 && std::strcmp(argv[1], "--smooth") == 0;
  if (smooth) {
    ++argv;
    --argc;
  }
  for (int k = 1; k < argc; ++k)
    if (argv[k][0] == '-' && argv[k][1]) {
      std::fprintf(stderr, "png_compare: unknown option %s\n", argv[k]);
      argc = 0;
    }
  if (argc != 3) {
    std::fprintf(stderr, "usage: png_compare [--smooth] ACTUAL.png REFERENCE.png | --size PICTURE.png\n");
    return 2;
  }
  QImage a(argv[1]), b(argv[2]);
  if (a.isNull() || b.isNull()) {
    std::fprintf(stderr, "png_compare: cannot read %s\n", a.isNull() ? argv[1] : argv[2]);
    return 2;
  }
  const PictureDifference d = ComparePictures(a, b, smooth);
  if (!d.alike) {
    std::fprintf(stderr, "png_compare: %s\n", d.why.c_str());
    return 1;
  }
  return 0;
}
