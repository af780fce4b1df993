// The example pictures' compare: a pixel's shift passes, a changed region
// fails even when it is a small share of the whole picture.
#include <gtest/gtest.h>

#include <QImage>

#include "png_compare.h"

namespace {

// A white picture with a black vertical line at x = lineAt and, when
// blockAt >= 0, a black 10 x 10 block there (a label that changed).
QImage Picture(int w, int h, int lineAt, int blockAt) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(0xFFFFFF);
  for (int y = 0; y < h; ++y) img.setPixel(lineAt, y, 0);
  if (blockAt >= 0)
    for (int y = 30; y < 40; ++y)
      for (int x = blockAt; x < blockAt + 10; ++x) img.setPixel(x, y, 0);
  return img;
}

}  // namespace

TEST(PngCompare, RegionsCatchWhatTheWholeHides) {
  struct Case {
    QImage a, b;
    bool alike;
  } cases[] = {
      {Picture(200, 200, 50, -1), Picture(200, 200, 50, -1), true},
      {Picture(200, 200, 50, -1), Picture(200, 200, 51, -1), true},   // anti-aliasing moves an edge
      {Picture(200, 200, 50, 100), Picture(200, 200, 50, -1), false},  // 0.25 % of all, 17 % of its region
      {Picture(200, 200, 50, 100), Picture(200, 200, 50, 120), false}, // a label moved
      {Picture(200, 200, 50, -1), Picture(200, 200, 60, -1), false},   // a line 10 pixels off
      {Picture(200, 200, 50, -1), Picture(201, 200, 50, -1), false},
  };
  int i = 0;
  for (const Case& c : cases) {
    const PictureDifference d = ComparePictures(c.a, c.b);
    EXPECT_EQ(d.alike, c.alike) << "case " << i << ": " << d.why;
    EXPECT_EQ(d.why.empty(), c.alike) << "case " << i;
    ++i;
  }
}

// Pictures of one page from two rasterisers, compared smoothed: a line one
// spreads over two grey rows matches the other's black row; a missing line
// or block differs still.
TEST(PngCompare, SmoothedPicturesForgiveAntiAliasingOnly) {
  auto spread = [](int w, int h, int lineAt) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(0xFFFFFF);
    for (int y = 0; y < h; ++y) {
      img.setPixel(lineAt, y, qRgb(128, 128, 128));
      img.setPixel(lineAt + 1, y, qRgb(128, 128, 128));
    }
    return img;
  };
  QImage blank(200, 200, QImage::Format_RGB32);
  blank.fill(0xFFFFFF);
  struct Case {
    QImage a, b;
    bool plain, smooth;
  } cases[] = {
      {Picture(200, 200, 50, -1), spread(200, 200, 50), false, true},
      {Picture(200, 200, 50, -1), blank, false, false},
      {Picture(200, 200, 50, 100), spread(200, 200, 50), false, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(ComparePictures(c.a, c.b).alike, c.plain) << "case " << i;
    EXPECT_EQ(ComparePictures(c.a, c.b, true).alike, c.smooth) << "case " << i;
    ++i;
  }
}
