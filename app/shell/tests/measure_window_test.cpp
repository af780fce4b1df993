// The data cursor's value window: shown as a tool window when the table is
// shown, following the table's cells, hidden (not destroyed) when the user
// closes it, and gone with the table or with its parent, whichever is
// first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenuBar>
#include <QTableWidget>

#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "diagram/data_cursor.h"
#include "shell/measure_window.h"
#include "util/util_profile.h"

namespace {

void EnsureApp() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char arg0[] = "shell_tests";
    static char* argv[] = {arg0, nullptr};
    new QApplication(argc, argv);
  }
}

QWidget* FindWindow() {
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == "Data-Cursor") return w;
  return nullptr;
}

TEST(MeasureWindow, ShowsFollowsHidesAndGoesWithItsTable) {
  EnsureApp();
  // The window keeps its place in a profile of this test's own.
  char folder[] = "/tmp/kvmeasureXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string profile = std::string(folder) + "/t.ini";
  util_set_profile_location(profile.c_str(), nullptr);
  auto parent = std::make_unique<QWidget>();
  InstallMeasureWindows(parent.get());
  {
    CMeasureDlg table;
    table.title = "Diagram1";
    table.SetColumns({"Name", "Cursor 1"});
    table.SetCell(0, 0, "x-Position");
    table.SetCell(0, 1, "2.50");
    EXPECT_EQ(FindWindow(), nullptr);  // made when first shown
    table.Show();
    QWidget* w = FindWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->windowFlags() & Qt::Tool);
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), "Data-Cursor : Diagram1");
    auto* list = w->findChild<QTableWidget*>("CursorList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "Cursor 1");
    EXPECT_EQ(list->item(0, 1)->textAlignment() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(list->item(0, 1)->text(), "2.50");
    // A move: new cells, a row more, then a row less.
    table.SetCell(0, 1, "3.00");
    table.SetCell(1, 0, "Data1");
    table.SetCell(1, 1, "#####");
    table.Changed();
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(0, 1)->text(), "3.00");
    EXPECT_EQ(list->item(1, 1)->text(), "#####");
    table.DeleteRowsFrom(1);
    table.Changed();
    EXPECT_EQ(list->rowCount(), 1);
    // Closed by the user: hidden, the table knows; shown again on request.
    // The first column's width is kept for the next window.
    list->setColumnWidth(0, 123);
    w->close();
    EXPECT_EQ(util_get_profile_int("MEASUREDIALOG", "cx0", 0), 123);
    QApplication::processEvents();
    EXPECT_FALSE(table.shown);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(FindWindow(), w);
    table.Show();
    EXPECT_TRUE(w->isVisible());
    // A column a script adds behind the cursor columns holds a value.
    table.SetColumns({"Name", "Cursor 1", "Peak"});
    table.Changed();
    EXPECT_GE(list->columnWidth(2), QFontMetrics(list->horizontalHeader()->font()).horizontalAdvance("12345.9999"));
    EXPECT_EQ(list->columnWidth(0), 123) << "the first column as it was left";
  }
  QApplication::processEvents();
  EXPECT_EQ(FindWindow(), nullptr);  // gone with the table

  // The parent goes first (the frame closes): the table lets go quietly.
  {
    CMeasureDlg table;
    table.SetColumns({"Name", "Cursor 1"});
    table.Show();
    ASSERT_NE(FindWindow(), nullptr);
    parent.reset();
    EXPECT_EQ(FindWindow(), nullptr);
    table.SetCell(0, 0, "x-Position");
    table.Changed();
  }
  InstallMeasureWindows(nullptr);
  CMeasureDlg::SetWindowMaker(nullptr);
  util_set_profile_location(nullptr, nullptr);
  std::remove(profile.c_str());
  rmdir(folder);
}

// In a main window with a menu bar the first window opens in the work
// area, below the menu; the next one, after the cursor went off (its table
// goes) or after the window was closed, opens where and as large as this
// one was left.
TEST(MeasureWindow, OpensInTheWorkAreaAndAgainWhereItWasLeft) {
  EnsureApp();
  char folder[] = "/tmp/kvmeasureXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string profile = std::string(folder) + "/t.ini";
  util_set_profile_location(profile.c_str(), nullptr);
  QMainWindow main;
  main.menuBar()->addMenu("&File");
  main.setCentralWidget(new QWidget);
  main.setGeometry(100, 100, 900, 700);
  main.show();
  QApplication::processEvents();
  InstallMeasureWindows(&main);
  const QRect left(300, 400, 333, 211);
  QRect first, work, afterOff, afterClose;
  {
    CMeasureDlg table;
    table.SetColumns({"Name", "Cursor 1"});
    table.Show();
    QWidget* w = FindWindow();
    ASSERT_NE(w, nullptr);
    first = w->frameGeometry();
    work = QRect(main.centralWidget()->mapToGlobal(QPoint(0, 0)), main.centralWidget()->size());
    w->setGeometry(left);
  }
  {
    CMeasureDlg table;
    table.SetColumns({"Name", "Cursor 1"});
    table.Show();
    ASSERT_NE(FindWindow(), nullptr);
    afterOff = FindWindow()->geometry();
    FindWindow()->close();
  }
  {
    CMeasureDlg table;
    table.SetColumns({"Name", "Cursor 1"});
    table.Show();
    ASSERT_NE(FindWindow(), nullptr);
    afterClose = FindWindow()->geometry();
  }
  EXPECT_TRUE(work.contains(first)) << first.x() << "," << first.y() << " in " << work.x() << "," << work.y();
  EXPECT_EQ(afterOff, left);
  EXPECT_EQ(afterClose, left);
  InstallMeasureWindows(nullptr);
  CMeasureDlg::SetWindowMaker(nullptr);
  util_set_profile_location(nullptr, nullptr);
  std::remove(profile.c_str());
  rmdir(folder);
}

TEST(MeasureWindow, PlacementKeepsTheWindowOnTheMainWindow) {
  const QRect main(100, 100, 800, 600);
  const struct {
    QRect stored, placed;
  } cases[] = {
      {QRect(200, 200, 300, 200), QRect(200, 200, 300, 200)},   // inside: as stored
      {QRect(200, 200, 100, 20), QRect(200, 200, 150, 50)},     // too small: 150 by 50
      {QRect(5000, 4000, 300, 200), QRect(499, 399, 300, 200)}, // off the screen: at the centre
      {QRect(-400, -400, 550, 550), QRect(-400, -400, 550, 550)},  // one corner on it
  };
  for (const auto& c : cases) EXPECT_EQ(MeasureWindowPlacement(c.stored, main), c.placed) << c.stored.x();
  // Without a main window the stored rectangle stays whatever its size.
  EXPECT_EQ(MeasureWindowPlacement(QRect(0, 0, 10, 10), QRect()), QRect(0, 0, 10, 10));
}

}  // namespace
