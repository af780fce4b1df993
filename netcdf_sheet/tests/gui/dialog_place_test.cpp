// Where the netCDF dialog opens and what it belongs to: over the main
// window (never at the screen's corner), owned by it also when the command
// window asked, and expanded with ">>" with its whole window on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "lm_lib/lm_lib.h"
#include "lm_sl/quillet.h"
#include "ncdf/ncdf_host.h"
#include "ncdf_dialog.h"
#include "util/util_profile.h"

namespace fs = std::filesystem;

namespace {

const char* kCdl = R"(netcdf run {
dimensions:
  n = 2 ;
variables:
  float Temp(n) ;
data:
  Temp = 1, 2 ;
}
)";

class DialogPlace : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ncdf_place_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
    util_set_profile_location((dir_ / "profile.ini").c_str(), nullptr);
    std::ofstream("run.cdl") << kCdl;
    ASSERT_EQ(std::system("ncgen -o run.nc run.cdl"), 0);
    ctx_ = ql_create();
    Run("loadlib(\"lm_ncdf\");");
    // The main window, not answering owner queries: as when the command
    // window is the active child.
    main_.setWindowTitle("main");
    main_.setGeometry(240, 180, 640, 480);
    main_.show();
    SetMainFrameWnd(&main_);
  }
  void TearDown() override {
    if (ncdf::CurrentDialog()) Run("NC_DlgClose();");
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetMainFrameWnd(nullptr);
    ql_destroy(ctx_);
    util_set_profile_location(nullptr, nullptr);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  void Run(const std::string& text) {
    ASSERT_EQ(ql_load_text(ctx_, text.c_str()), 1);
    while (ql_run(ctx_)) {
    }
  }
  static ncdf::CNCBrowserDlg* Dialog() { return static_cast<ncdf::CNCBrowserDlg*>(GetNCBrowserWnd()); }
  static QRect Screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  fs::path dir_, old_;
  ScriptContext* ctx_ = nullptr;
  QWidget main_;
};

TEST_F(DialogPlace, OpensOverTheMainWindowAndBelongsToIt) {
  Run("_NC_dialog(\"run.nc\");");
  ncdf::CNCBrowserDlg* d = Dialog();
  ASSERT_NE(d, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(d->parentWidget(), &main_);
  // Centred over the main window, not in the screen's corner.
  const QPoint offset = d->geometry().center() - main_.frameGeometry().center();
  EXPECT_LE(std::abs(offset.x()), 2) << offset.x();
  EXPECT_LE(std::abs(offset.y()), d->height()) << offset.y();
  EXPECT_GT(d->x(), 0);
  EXPECT_GT(d->y(), 0);
}

// An expanded place kept from elsewhere (off every screen) comes back over
// the main window; one at the screen's top edge is moved down so that the
// title bar stays on the screen.
TEST_F(DialogPlace, ExpandedWindowStaysOnTheScreen) {
  struct Case {
    int left, top, right, bottom;
  } cases[] = {{-3000, -2000, -2200, -1400}, {0, 0, 900, 600}};
  for (const Case& c : cases) {
    util_write_profile_int("GRID_OPTIONS", "left", c.left);
    util_write_profile_int("GRID_OPTIONS", "top", c.top);
    util_write_profile_int("GRID_OPTIONS", "right", c.right);
    util_write_profile_int("GRID_OPTIONS", "bottom", c.bottom);
    main_.setGeometry(c.left < 0 ? 240 : 0, c.left < 0 ? 180 : 0, 640, 480);
    Run("_NC_dialog(\"run.nc\");");
    ncdf::CNCBrowserDlg* d = Dialog();
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->findChild<QPushButton*>(QString::number(ncdf::kIdExpand)), Qt::LeftButton);
    ASSERT_FALSE(d->collapsed());
    // The whole window, its title bar too, on the screen.
    const QRect g = d->frameGeometry();
    EXPECT_TRUE(Screen().contains(g)) << c.left << ": " << g.x() << "," << g.y() << " " << g.width() << "x"
                                      << g.height();
    EXPECT_LT(g.top(), d->geometry().top());
    if (c.left < 0) {
      EXPECT_TRUE(main_.frameGeometry().contains(g.center())) << g.x() << "," << g.y();
    }
    Run("NC_DlgClose();");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
