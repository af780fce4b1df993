// The pieces of the style pickers that sit at exact pixels (the colour
// swatch, the hatch outline under its sample, the closed face of a list),
// the style-order dialog's pickers as a whole, and the splash window: where
// it goes, what it paints and when the application takes it away.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "dialogs/dataset_style_dlg.h"
#include "dialogs/owner_drawn.h"
#include "dialogs/startup_splash.h"
#include "dialogs/style_combos.h"
#include "gui_test_app.h"
#include "shell/zdx_app.h"

namespace {

QImage Entry(const COwnerDrawnComboBox& box, int value, bool selected, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(1, 2, 3));  // a colour no entry uses
  QPainter p(&img);
  box.DrawItem(&p, QRect(0, 0, w, h), selected, false, value);
  return img;
}

int Count(const QImage& img, const QRect& area, const QColor& c) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += img.pixelColor(x, y) == c;
  return n;
}

// Saves a picture to look at when KV_SHOT_DIR is set.
void Shot(const QImage& img, const char* name) {
  if (const char* dir = std::getenv("KV_SHOT_DIR")) img.save(QString(dir) + "/" + name + ".png");
}

}  // namespace

// A colour entry: the whole rectangle in the background colour, the swatch
// with its outline from 5 up to 45 pixels in and 2 pixels inside top and
// bottom, nothing of the name left of 50 pixels or above 2.
TEST(StyleOrder, ColourEntrySwatchSitsAtItsOffsets) {
  EnsureGuiTestApp();
  CColorComboBox box;
  const QColor base = box.palette().color(QPalette::Base);
  const QColor ink = box.palette().color(QPalette::Text);
  const QColor highlight = box.palette().color(QPalette::Highlight);
  const int w = 140, h = 20;
  for (bool selected : {false, true}) {
    const QImage img = Entry(box, 33782 + 12, selected, w, h);  // "Blue"
    const QColor bg = selected ? highlight : base;
    const QRect swatch(5, 2, 40, h - 4);                        // outline included
    EXPECT_EQ(Count(img, swatch.adjusted(1, 1, -1, -1), QColor(0, 0, 255)), 38 * (h - 6)) << selected;
    EXPECT_EQ(Count(img, QRect(5, 2, 40, 1), ink), 40) << selected;         // top edge
    EXPECT_EQ(Count(img, QRect(5, h - 3, 40, 1), ink), 40) << selected;     // bottom edge
    EXPECT_EQ(Count(img, QRect(5, 2, 1, h - 4), ink), h - 4) << selected;   // left edge
    EXPECT_EQ(Count(img, QRect(44, 2, 1, h - 4), ink), h - 4) << selected;  // right edge
    // Around the swatch, up to the name: background only.
    EXPECT_EQ(Count(img, QRect(0, 0, 5, h), bg), 5 * h) << selected;
    EXPECT_EQ(Count(img, QRect(45, 0, 5, h), bg), 5 * h) << selected;
    EXPECT_EQ(Count(img, QRect(0, 0, w, 2), bg), 2 * w) << selected;
    EXPECT_EQ(Count(img, QRect(0, h - 2, 50, 2), bg), 2 * 50) << selected;
    if (selected) Shot(img, "colour_entry_selected");
  }
  // User colours are read at every drawing.
  for (uint32_t& c : g_customColors) c = 0xFFFFFF;
  g_customColors[0] = 0x00FF00;
  const QImage user = Entry(box, 33799, false, w, h);
  EXPECT_EQ(Count(user, QRect(6, 3, 38, h - 6), QColor(0, 255, 0)), 38 * (h - 6));
  g_customColors[0] = 0xFFFFFF;
}

// The hatch sample lies over the outline of the shrunk rectangle: the
// outline shows between the lines, and the lines of a selected entry are
// in the highlight-text colour.
TEST(StyleOrder, HatchSampleLiesOverItsOutline) {
  EnsureGuiTestApp();
  CHatchComboBox box;
  const QColor ink = box.palette().color(QPalette::Text);
  const QColor highlight = box.palette().color(QPalette::Highlight);
  const QColor highlightText = box.palette().color(QPalette::HighlightedText);
  const int w = 90, h = 24;
  const QImage img = Entry(box, 4, true, w, h);  // vertical lines
  Shot(img, "hatch_entry_selected");
  // The outermost pixels stay as they were; the outline runs round the rest.
  EXPECT_EQ(Count(img, QRect(0, 0, w, 1), QColor(1, 2, 3)), w);
  EXPECT_EQ(Count(img, QRect(0, 0, 1, h), QColor(1, 2, 3)), h);
  const int top = Count(img, QRect(1, 1, w - 2, 1), ink);
  const int bottom = Count(img, QRect(1, h - 2, w - 2, 1), ink);
  EXPECT_GT(top, (w - 2) / 2);
  EXPECT_LT(top, w - 2);  // the lines cross it
  EXPECT_GT(bottom, (w - 2) / 2);
  // Vertical lines: whole columns of the highlight text inside.
  int columns = 0;
  for (int x = 3; x < w - 3; ++x) columns += Count(img, QRect(x, 3, 1, h - 6), highlightText) == h - 6;
  EXPECT_GE(columns, 3);
  EXPECT_GT(Count(img, QRect(2, 2, w - 4, h - 4), highlight), (w - 4) * (h - 4) / 2);
  EXPECT_EQ(Count(img, QRect(2, 2, w - 4, h - 4), ink), 0);
}

// The closed face of a picker shows the selected entry's sample; with no
// selection it shows none.
TEST(StyleOrder, ClosedFaceShowsTheSelectedEntry) {
  EnsureGuiTestApp();
  CColorComboBox colours;
  colours.Fill(0x0000FF);  // red
  colours.resize(colours.sizeHint());
  QImage face = colours.grab().toImage();
  Shot(face, "colour_closed");
  EXPECT_GT(Count(face, face.rect(), QColor(255, 0, 0)), 100);
  colours.Fill(0x010203);
  EXPECT_EQ(colours.currentIndex(), -1);
  face = colours.grab().toImage();
  EXPECT_EQ(Count(face, face.rect(), QColor(255, 0, 0)), 0);

  CLineStyleComboBox lines;
  lines.Fill(0);
  lines.resize(lines.sizeHint());
  const QImage solid = lines.grab().toImage();
  lines.Fill(5);
  const QImage none = lines.grab().toImage();
  // The solid line is a row of ink at least the list is wide less the
  // arrow; "none" has no such row.
  const QColor ink = lines.palette().color(QPalette::Text);
  auto longest_row = [&](const QImage& img) {
    int best = 0;
    for (int y = 0; y < img.height(); ++y) best = std::max(best, Count(img, QRect(0, y, img.width(), 1), ink));
    return best;
  };
  EXPECT_GE(longest_row(solid), 40);
  EXPECT_LT(longest_row(none), 20);
}

// The style-order dialog's pickers hold what they were given, as entries
// drawn in their dropped-down lists; a changed pick comes back in Values,
// untouched values come back exactly.
TEST(StyleOrder, DialogPickersRoundTrip) {
  EnsureGuiTestApp();
  for (uint32_t& c : g_customColors) c = 0xFFFFFF;
  g_customColors[5] = 0x336699;
  DatasetStyles in;
  for (int k = 0; k < 17; ++k) {
    in.colours[k] = ColorFromItemId(33782 + k);
    in.markers[k] = k + 2;
  }
  in.colours[3] = 0x336699;   // a user colour
  in.colours[4] = 0x0A0B0C;   // in no list
  for (int k = 0; k < 6; ++k) in.lines[k] = 6 - k;
  in.edgeColour = 0xFFFFFF;
  in.assign[0] = 2, in.assign[1] = 0, in.assign[2] = 5;  // the last in no list
  CDatasetStyleDlg dlg("", in, {"Test", "Channel", "Both"}, nullptr);
  EXPECT_EQ(dlg.ColourBox(0)->currentIndex(), 0);
  EXPECT_EQ(dlg.ColourBox(3)->currentIndex(), 17 + 5);
  EXPECT_EQ(dlg.ColourBox(4)->currentIndex(), -1);
  EXPECT_EQ(dlg.ColourBox(16)->currentIndex(), 0);  // "Automatic" (black here) is found as "Black"
  EXPECT_EQ(dlg.EdgeColourBox()->currentIndex(), 15);  // white
  EXPECT_EQ(dlg.MarkerBox(16)->currentIndex(), 18);
  EXPECT_EQ(dlg.LineBox(5)->currentIndex(), 1);
  EXPECT_EQ(dlg.AssignBox(0)->currentText(), "Both");
  EXPECT_EQ(dlg.AssignBox(2)->currentIndex(), -1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(dlg.AssignBox(k)->count(), 3);
  EXPECT_EQ(dlg.findChild<QWidget*>(QString::number(kStyleMarker1)), dlg.MarkerBox(0));
  EXPECT_EQ(dlg.findChild<QWidget*>(QString::number(kStyleMarkerStatic)), dlg.MarkerBox(16));
  EXPECT_EQ(dlg.findChild<QWidget*>(QString::number(kStyleColourStatic)), dlg.ColourBox(16));
  EXPECT_EQ(dlg.findChild<QWidget*>(QString::number(kStyleAssignLine)), dlg.AssignBox(2));
  EXPECT_EQ(dlg.findChild<QWidget*>(QString::number(kStyleEdgeColour)), dlg.EdgeColourBox());

  DatasetStyles out = dlg.Values();
  for (int k = 0; k < 17; ++k) {
    EXPECT_EQ(out.colours[k], in.colours[k]) << k;
    EXPECT_EQ(out.markers[k], in.markers[k]) << k;
  }
  for (int k = 0; k < 6; ++k) EXPECT_EQ(out.lines[k], in.lines[k]) << k;
  EXPECT_EQ(out.assign[2], 5);
  dlg.ColourBox(4)->setCurrentIndex(13);  // "Fuchsia"
  dlg.MarkerBox(0)->setCurrentIndex(0);
  dlg.LineBox(0)->setCurrentIndex(5);
  dlg.EdgeColourBox()->setCurrentIndex(17 + 5);
  dlg.AssignBox(2)->setCurrentIndex(1);
  out = dlg.Values();
  EXPECT_EQ(out.colours[4], 0xFF00FFu);
  EXPECT_EQ(out.markers[0], 0);
  EXPECT_EQ(out.lines[0], 5);
  EXPECT_EQ(out.edgeColour, 0x336699u);
  EXPECT_EQ(out.assign[2], 1);

  // The lists as they drop down; with KV_SHOT_DIR set they are saved.
  dlg.show();
  QApplication::processEvents();
  Shot(dlg.grab().toImage(), "style_order_dialog");
  struct Drop {
    QComboBox* box;
    const char* name;
  } drops[] = {{dlg.ColourBox(3), "colour_open"}, {dlg.MarkerBox(2), "marker_open"},
               {dlg.LineBox(1), "line_open"}};
  for (const Drop& d : drops) {
    d.box->showPopup();
    QApplication::processEvents();
    const QImage list = d.box->view()->window()->grab().toImage();
    Shot(list, d.name);
    EXPECT_GE(list.height(), 3 * d.box->sizeHint().height() / 2) << d.name;
    d.box->hidePopup();
  }
  CHatchComboBox hatches(&dlg);
  hatches.Fill(2);
  hatches.move(0, 0);
  hatches.show();
  hatches.showPopup();
  QApplication::processEvents();
  Shot(hatches.view()->window()->grab().toImage(), "hatch_open");
  hatches.hidePopup();
  g_customColors[5] = 0xFFFFFF;
}

// Where the splash goes: the centre of the screen, by integer halves.
TEST(StyleOrder, SplashIsCentredOnTheScreen) {
  struct Case {
    QRect screen;
    QSize size;
    QPoint at;
  } cases[] = {
      {QRect(0, 0, 1920, 1080), QSize(400, 240), QPoint(760, 420)},
      {QRect(0, 0, 1025, 769), QSize(400, 240), QPoint(312, 264)},
      {QRect(1920, 0, 1280, 1024), QSize(400, 240), QPoint(2360, 392)},
      {QRect(0, 0, 300, 200), QSize(400, 240), QPoint(-50, -20)},  // larger than the screen
  };
  for (const Case& c : cases) EXPECT_EQ(CStartUp::CentredOn(c.screen, c.size), c.at);
}

// The splash from the language library: sized like bitmap 148, centred,
// painting the bitmap unscaled; without the library it has no bitmap and
// stays hidden. The application deletes it at the first idle call after
// 2.5 s, or at the first key press.
TEST(StyleOrder, SplashShowsBitmap148UntilIdleOrInput) {
  EnsureGuiTestApp();
  const QRect screen(0, 0, 1000, 800);
  {
    CStartUp none(nullptr, screen);
    if (!none.HasBitmap()) {
      EXPECT_FALSE(none.isVisible());
    }
  }
  const char* bin = std::getenv("KV_BIN_DIR");
  if (!bin) GTEST_SKIP() << "KV_BIN_DIR not set";
  CZdxApp app;
  app.m_programFolder = bin;
  ASSERT_EQ(app.LoadLanguageLibrary(1, false), 1);
  auto* splash = new CStartUp(nullptr, screen);
  ASSERT_TRUE(splash->HasBitmap());
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(splash->size(), QSize(400, 240));
  EXPECT_EQ(splash->pos(), QPoint(300, 280));
  EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
  QApplication::processEvents();
  const QImage shown = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
  Shot(shown, "splash");
  EXPECT_EQ(shown, splash->Bitmap().toImage().convertToFormat(QImage::Format_RGB32));

  app.m_splash = splash;
  app.m_splashTick = TickCount();
  EXPECT_TRUE(app.OnIdle(0));  // idle calls go on while it is up
  EXPECT_EQ(app.m_splash, splash);
  app.m_splashTick = TickCount() - 2600;
  app.OnIdle(1);
  EXPECT_EQ(app.m_splash, nullptr);

  app.m_splash = new CStartUp(nullptr, screen);
  app.m_splashTick = TickCount();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  static_cast<QObject&>(app).eventFilter(qApp, &key);
  EXPECT_EQ(app.m_splash, nullptr);
  QApplication::processEvents();
}
