// draw_images: draws the program's own pictures (splash, icon, toolbar
// strips, mouse-tool cursors) as PNG files into a folder, for the resource compiler to pack.
// Pictures are drawn in code so that no binary file lives in the tree.
#include <sys/stat.h>

#include <QDir>
#include <algorithm>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "ruler_marks.h"
#include "toolbar_glyphs.h"
#include "toolbar_table.h"
#include "kv_version.h"
#include "xlib/x_numbers.h"
#include "xlib/x_file.h"

namespace {

bool save(const QImage& img, const QString& dir, const QString& name) {
  if (img.save(dir + "/" + name, "PNG")) return true;
  std::fprintf(stderr, "draw_images: cannot write %s/%s\n", qPrintable(dir), qPrintable(name));
  return false;
}

QImage splash() {
  QImage img(400, 240, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, 240);
  g.setColorAt(0, QColor(0x1d, 0x3f, 0x6e));
  g.setColorAt(1, QColor(0x4f, 0x86, 0xc6));
  p.fillRect(img.rect(), g);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xff, 0xd3, 0x4d), 3));
  const QPointF curve[] = {{40, 200}, {90, 170}, {140, 185}, {190, 130}, {240, 150}, {290, 95}, {360, 110}};
  p.drawPolyline(curve, 7);
  p.setPen(Qt::white);
  QFont big("DejaVu Sans");
  big.setPixelSize(48);
  big.setBold(true);
  p.setFont(big);
  p.drawText(QRect(0, 40, 400, 70), Qt::AlignCenter, "Korvane");
  QFont small("DejaVu Sans");
  small.setPixelSize(15);
  p.setFont(small);
  p.drawText(QRect(0, 110, 400, 24), Qt::AlignCenter, "engineering plots and data analysis");
  return img;
}

// Picture 200: the program's mark in the middle of the empty MDI area, in
// shades of the grey it stands on.
QImage mdi_picture() {
  QImage img(240, 150, QImage::Format_RGB32);
  img.fill(QColor(128, 128, 128));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(160, 160, 160), 4));
  const QPointF curve[] = {{20, 120}, {60, 95}, {100, 105}, {140, 60}, {180, 75}, {220, 30}};
  p.drawPolyline(curve, 6);
  p.setPen(QColor(150, 150, 150));
  QFont f("DejaVu Sans");
  f.setPixelSize(34);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, 240, 150), Qt::AlignCenter, "Korvane");
  return img;
}

QImage icon() {
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setPen(QColor(0x1d, 0x3f, 0x6e));
  p.setBrush(Qt::white);
  p.drawRect(3, 1, 25, 29);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xc0, 0x30, 0x20), 2));
  const QPointF curve[] = {{6, 25}, {11, 19}, {16, 21}, {21, 11}, {26, 6}};
  p.drawPolyline(curve, 5);
  return img;
}

// A toolbar's image strip at a cell width of 16 (16 x 15 images, the strip
// the bars load) or 24 (24 x 24, for screens of 1.5 device pixels a pixel):
// one picture per button in button order (separators and boxes take none).
// False when a button has no picture.
bool strip(const toolbars::Bar& bar, int size, QImage* out) {
  int n = 0;
  for (int i = 0; i < bar.count; ++i) n += bar.buttons[i].id > 0;
  const int cellH = size == 16 ? 15 : size;
  const double s = size / 16.0;
  QImage img(size * std::max(n, 1), cellH, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  int k = 0;
  bool ok = true;
  for (int i = 0; i < bar.count; ++i) {
    const toolbars::Button& b = bar.buttons[i];
    if (b.id <= 0) continue;
    p.save();
    p.setClipRect(QRect(size * k, 0, size, cellH));
    p.translate(size * k, (cellH - 15 * s) / 2);
    p.scale(s, s);
    if (!glyphs::Draw(p, b.id)) {
      std::fprintf(stderr, "draw_images: no picture for button %d of %s\n", b.id, bar.cls);
      ok = false;
    }
    p.restore();
    ++k;
  }
  *out = img;
  return ok;
}

// Bitmap 514: the face list's two 16x15 glyphs, a device font ("D" on a
// grey card) at x 0 and an outline font ("T" in blue) at x 16.
QImage face_glyphs() {
  QImage img(32, 15, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  QFont f("DejaVu Sans");
  f.setPixelSize(11);
  f.setBold(true);
  p.setFont(f);
  p.fillRect(QRect(2, 2, 12, 11), QColor(192, 192, 192));
  p.setPen(Qt::black);
  p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, "D");
  p.setPen(QColor(0, 0, 160));
  p.drawText(QRect(16, 0, 16, 15), Qt::AlignCenter, "T");
  return img;
}

// Bitmap 162: the event window's three 16x16 kinds on white (the
// transparent colour): information (a blue disc with "i"), warning (a yellow
// triangle with "!") and error (a red disc with a cross). Marks inside are
// off-white so that they stay opaque.
QImage event_icons() {
  QImage img(48, 16, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor mark(250, 250, 250);
  // Information.
  p.setPen(QColor(0, 60, 160));
  p.setBrush(QColor(30, 100, 210));
  p.drawEllipse(QRect(1, 1, 13, 13));
  p.fillRect(QRect(7, 4, 2, 2), mark);
  p.fillRect(QRect(7, 7, 2, 5), mark);
  // Warning.
  p.setPen(QColor(120, 90, 0));
  p.setBrush(QColor(250, 200, 20));
  const QPoint tri[3] = {QPoint(16 + 7, 1), QPoint(16 + 14, 14), QPoint(16 + 1, 14)};
  p.drawPolygon(tri, 3);
  p.fillRect(QRect(16 + 7, 5, 2, 5), Qt::black);
  p.fillRect(QRect(16 + 7, 11, 2, 2), Qt::black);
  // Error.
  p.setPen(QColor(120, 0, 0));
  p.setBrush(QColor(210, 30, 30));
  p.drawEllipse(QRect(32 + 1, 1, 13, 13));
  p.setPen(QPen(mark, 2));
  p.drawLine(32 + 5, 5, 32 + 10, 10);
  p.drawLine(32 + 10, 5, 32 + 5, 10);
  return img;
}

// A 32x32 cursor: black lines with a white halo so that it shows on any page.
QImage cursor(const std::function<void(QPainter&)>& draw) {
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setPen(QPen(Qt::white, 3));
  draw(p);
  p.setPen(QPen(Qt::black, 1));
  draw(p);
  return img;
}

void cross(QPainter& p) {
  p.drawLine(15, 2, 15, 29);
  p.drawLine(2, 15, 29, 15);
}

}  // namespace

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("draw_images (Korvane) %s\n", KV_VERSION), 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: draw_images OUTDIR\n  draws the toolbar pictures, icons and cursors into OUTDIR\n");
    return 0;
  }
  // An option is never taken for the folder.
  if (argc == 2 && argv[1][0] == '-' && argv[1][1]) {
    std::fprintf(stderr, "draw_images: unknown option %s\nusage: draw_images OUTDIR\n", argv[1]);
    return 2;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_images OUTDIR\n");
    return 2;
  }
  QString out = QString::fromLocal8Bit(argv[1]);
  // The folders are made; a name that is taken by something else is said
  // once, rather than every picture that could not be written into it.
  for (const char* sub : {"/bitmaps", "/icons", "/cursors"}) {
    if (!QDir().mkpath(out + sub)) {
      struct stat st;
      if (stat(argv[1], &st) == 0 && !S_ISDIR(st.st_mode))
        std::fprintf(stderr, "draw_images: cannot make the folder %s%s: %s is no folder\n", argv[1], sub, argv[1]);
      else
        std::fprintf(stderr, "draw_images: cannot make the folder %s%s\n", argv[1], sub);
      return 1;
    }
  }
  QGuiApplication app(argc, argv);
  x_numeric_locale_c();
  QDir().mkpath(out + "/bitmaps");
  QDir().mkpath(out + "/icons");
  QDir().mkpath(out + "/cursors");
  bool ok = save(splash(), out, "bitmaps/148.png") && save(mdi_picture(), out, "bitmaps/200.png") &&
            save(icon(), out, "icons/2.png") &&
            save(face_glyphs(), out, "bitmaps/514.png") && save(event_icons(), out, "bitmaps/162.png");
  // The text editor's ruler markers: images 171, 173, 175, 177 and their masks.
  for (int id = 171; id <= 178; ++id)
    ok = save(rulermarks::MarkImage(id), out, QString("bitmaps/%1.png").arg(id)) && ok;
  // The strips: "N.png" at 16 pixels, "N-24.png" (a resource known by that
  // name) at 24.
  for (const toolbars::Bar& bar : toolbars::kBars) {
    if (!bar.bitmap || !bar.count) continue;
    for (int size : {16, 24}) {
      QImage img;
      ok = strip(bar, size, &img) && ok;
      const QString name = size == 16 ? QString("bitmaps/%1.png").arg(bar.bitmap)
                                      : QString("bitmaps/%1-%2.png").arg(bar.bitmap).arg(size);
      ok = save(img, out, name) && ok;
    }
  }
  // Cursors: file name "id-hotx-hoty.png".
  struct C {
    const char* name;
    std::function<void(QPainter&)> draw;
  };
  const C cursors[] = {
      {"29001-15-15", [](QPainter& p) { cross(p); p.drawRect(11, 11, 8, 8); }},
      {"29002-15-15", [](QPainter& p) { cross(p); p.drawEllipse(QPoint(15, 15), 5, 5); }},
      {"29003-15-15", [](QPainter& p) { cross(p); p.drawLine(9, 9, 21, 21); p.drawLine(9, 21, 21, 9); }},
      {"29004-15-15", [](QPainter& p) { cross(p); }},
      {"29005-15-15", [](QPainter& p) {
         p.drawLine(15, 2, 15, 29); p.drawLine(10, 7, 15, 2); p.drawLine(20, 7, 15, 2);
         p.drawLine(10, 24, 15, 29); p.drawLine(20, 24, 15, 29); }},
      {"29006-15-15", [](QPainter& p) {
         p.drawLine(2, 15, 29, 15); p.drawLine(7, 10, 2, 15); p.drawLine(7, 20, 2, 15);
         p.drawLine(24, 10, 29, 15); p.drawLine(24, 20, 29, 15); }},
      {"29007-15-15", [](QPainter& p) { p.drawLine(4, 4, 27, 27); p.drawLine(4, 27, 27, 4); }},
      {"29008-15-15", [](QPainter& p) { cross(p); p.drawLine(10, 7, 15, 2); p.drawLine(20, 7, 15, 2); }},
      {"29009-15-15", [](QPainter& p) { cross(p); p.drawLine(24, 10, 29, 15); p.drawLine(24, 20, 29, 15); }},
      {"29010-2-2", [](QPainter& p) {
         const QPoint arrow[] = {{2, 2}, {2, 22}, {8, 17}, {13, 27}, {16, 25}, {11, 16}, {19, 16}};
         p.drawPolygon(arrow, 7); }},
      {"29012-15-15", [](QPainter& p) { cross(p); p.drawRect(8, 8, 14, 14); }},
      {"29013-12-12", [](QPainter& p) { p.drawEllipse(QPoint(12, 12), 8, 8); p.drawLine(18, 18, 28, 28); }},
  };
  for (const C& c : cursors) ok = ok && save(cursor(c.draw), out, QString("cursors/") + c.name + ".png");
  return ok ? 0 : 1;
}
