// The event window offscreen: repeats, the row limit and its configuration,
// popping up by kind, rows kept across a restart in "korvane.evt", clearing,
// a failing write, and the double click handed to the script.
#include <gtest/gtest.h>

#include <QDate>
#include <QDockWidget>
#include <QLocale>
#include <QTreeWidget>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "desktop_fixture.h"
#include "dialog_driver.h"
#include "dialogs/small_dialogs.h"
#include "editors/event_window.h"
#include "event/event_log.h"
#include "lm_sl/ql_debug.h"
#include "lm_sl/quillet.h"
#include "util/util_profile.h"
#include "xlib/x_text.h"

namespace {

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class EventWindow : public DesktopFixture {
 protected:
  void SetUp() override {
    dir_ = MakeScratchHome("kvevt");
    unsetenv("KORVANE_USER_NAME");  // the file lies in the home folder itself
    util_set_profile_location(nullptr, nullptr);
    dock_ = std::make_unique<QDockWidget>();
    dock_->hide();
  }
  void TearDown() override {
    viewer_.reset();
    dock_.reset();
    app_.reset();
    util_set_profile_location(nullptr, nullptr);
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  CEventViewer& Open() {
    viewer_ = std::make_unique<CEventViewer>(nullptr, dock_.get());
    return *viewer_;
  }
  static void Settings(int flags, int maxEvents) {
    util_write_profile_int("EventViewer", "Flags", flags);
    util_write_profile_int("EventViewer", "MaxEvents", maxEvents);
  }
  static std::string Text(const CEventViewer& v, int row) { return v.List()->topLevelItem(row)->text(3).toStdString(); }
  std::string dir_;
  std::unique_ptr<QDockWidget> dock_;
  std::unique_ptr<CEventViewer> viewer_;
};

// A row's date follows the interface's language, not the C runtime's time
// locale (which the environment names): German 16.12.26 as the German file
// dialog shows it; English the month first.
TEST_F(EventWindow, DatesAreWrittenInTheInterfacesLanguage) {
  const QDate day(2026, 12, 16);
  x_get_text_set_lang("de");
  EXPECT_EQ(EventDateText(day), "16.12.26");
  const std::string today = EventDateText(QDate::currentDate());
  CEventViewer& v = Open();
  v.AddEvent(nullptr, nullptr, 1, "Test", "a German row", false);
  EXPECT_EQ(v.List()->topLevelItem(0)->text(0).toStdString(), today);
  x_get_text_set_lang("en");
  if (QLocale::system().language() != QLocale::English) {
    EXPECT_EQ(EventDateText(day), "12/16/26");
  }
  x_get_text_set_lang(nullptr);
}

TEST_F(EventWindow, RepeatsLimitAndPopUp) {
  CEventViewer& v = Open();
  EXPECT_EQ(v.Flags(), 255);
  EXPECT_EQ(v.MaxEvents(), 100);
  EXPECT_EQ(v.List()->headerItem()->text(0), "Date");
  EXPECT_EQ(v.List()->columnWidth(2), 180);
  // Flags 255: the same event twice gives one row.
  v.AddEvent(nullptr, nullptr, EVENT_ROW_INFORMATION, "Test", "same", false);
  v.AddEvent(nullptr, nullptr, EVENT_ROW_INFORMATION, "Test", "same", false);
  EXPECT_EQ(v.List()->topLevelItemCount(), 1);
  // 150 events keep 101 rows, the newest on top.
  for (int k = 0; k < 150; ++k) v.AddEvent("d", "t", EVENT_ROW_WARNING, "Test", "e" + std::to_string(k), false);
  EXPECT_EQ(v.List()->topLevelItemCount(), 101);
  EXPECT_EQ(Text(v, 0), "e149");
  EXPECT_EQ(Text(v, 100), "e49");
  // Lowering the limit in the configuration deletes the oldest rows (the
  // bottom): the latest events stay.
  DialogDriver driver;
  driver.Then([](QDialog& d) {
    DialogDriver::Type(d, kEventsLimit, "10");
    DialogDriver::Ok(d);
  });
  v.RunConfiguration();
  EXPECT_EQ(v.MaxEvents(), 10);
  EXPECT_EQ(v.List()->topLevelItemCount(), 10);
  EXPECT_EQ(Text(v, 0), "e149");
  EXPECT_EQ(Text(v, 9), "e140");
  EXPECT_EQ(util_get_profile_int("EventViewer", "MaxEvents", 0), 10);
  // An error pops the hidden window up only with flag 0x4.
  const struct {
    int flags, kind;
    bool shown;
  } cases[] = {
      {0x4, EVENT_ROW_ERROR, true},      {0x3, EVENT_ROW_ERROR, false},      {0x1, EVENT_ROW_INFORMATION, true},
      {0x6, EVENT_ROW_INFORMATION, false}, {0x2, EVENT_ROW_WARNING, true}, {0x5, EVENT_ROW_WARNING, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    Settings(c.flags, 100);
    v.ReadSettings();
    dock_->hide();
    const int rows = v.List()->topLevelItemCount();
    v.AddEvent(nullptr, nullptr, c.kind, "Pop", "event " + std::to_string(n++), true);
    EXPECT_EQ(v.List()->topLevelItemCount(), rows + 1);
    EXPECT_EQ(!dock_->isHidden(), c.shown) << "flags " << c.flags << " kind " << c.kind;
  }
  // Without 0x10 repeats are kept.
  v.AddEvent("d", "t", 0, "Again", "x", false);
  v.AddEvent("d", "t", 0, "Again", "x", false);
  EXPECT_EQ(Text(v, 0), "x");
  EXPECT_EQ(Text(v, 1), "x");
}

TEST_F(EventWindow, RowsComeBackAfterARestart) {
  const std::string longText(2000, 'w');
  {
    CEventViewer& v = Open();
    v.AddEvent("12/01/26", "08:00:00", EVENT_ROW_INFORMATION, "Start", "oldest", false);
    v.AddEvent("12/01/26", "08:00:01", EVENT_ROW_WARNING, "Import", "cost $5 $6", false);
    v.AddEvent("12/01/26", "08:00:02", EVENT_ROW_ERROR, "Script", longText, false);
    v.AddEvent(nullptr, nullptr, EVENT_ROW_ERROR, "Script", "two\nlines\n", false);
    viewer_.reset();  // the rows are saved as the window goes
  }
  const std::string path = dir_ + "/home/Korvane/korvane.evt";
  EXPECT_EQ(CEventViewer::EventFilePath(), path);
  const std::string file = read_file(path);
  EXPECT_EQ(file.substr(0, 2), "2$");
  EXPECT_NE(file.find("\n1$12/01/26$08:00:01$Import$cost $5 $6\n"), std::string::npos) << file;
  CEventViewer& v = Open();
  const std::vector<EventRow> rows = v.Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].text, "two lines");
  EXPECT_EQ(rows[0].kind, EVENT_ROW_ERROR);
  EXPECT_EQ(rows[1], (EventRow{EVENT_ROW_ERROR, "12/01/26", "08:00:02", "Script", longText}));
  EXPECT_EQ(rows[2], (EventRow{EVENT_ROW_WARNING, "12/01/26", "08:00:01", "Import", "cost $5 $6"}));
  EXPECT_EQ(rows[3], (EventRow{EVENT_ROW_INFORMATION, "12/01/26", "08:00:00", "Start", "oldest"}));
  EXPECT_FALSE(v.List()->topLevelItem(1)->icon(0).isNull());
  // "Clear All Events" in the configuration empties the list and the file.
  DialogDriver driver;
  driver.Then([](QDialog& d) {
    DialogDriver::Click(d, kEventsClearAll);
    DialogDriver::Cancel(d);
  });
  v.RunConfiguration();
  EXPECT_EQ(v.List()->topLevelItemCount(), 0);
  EXPECT_EQ(read_file(path), "");
  // So does ClearEvents.
  v.AddEvent("d", "t", 0, "s", "again", false);
  ASSERT_TRUE(v.SaveEvents());
  EXPECT_NE(read_file(path), "");
  v.ClearEvents();
  EXPECT_EQ(v.List()->topLevelItemCount(), 0);
  EXPECT_EQ(read_file(path), "");
  viewer_.reset();
  EXPECT_EQ(read_file(path), "");
}

TEST_F(EventWindow, AMalformedLineKeepsTheRowsAroundIt) {
  std::ofstream(CEventViewer::EventFilePath(), std::ios::binary)
      << "2$d$t$s$top\r\nbroken line\r\n1$d$t$Caf\xE9$bottom\r\n";
  CEventViewer& v = Open();
  const std::vector<EventRow> want = {{2, "d", "t", "s", "top"}, {1, "d", "t", "Caf\xC3\xA9", "bottom"}};
  EXPECT_EQ(v.Rows(), want);
}

// The newest rows stand on top, so the oldest are the bottom ones: a smaller
// limit in the configuration drops those, and so does a start with a file
// longer than the limit (the limit lowered while another window wrote it);
// arriving events keep MaxEvents + 1 rows either way.
TEST_F(EventWindow, ASmallerLimitKeepsTheNewestRows) {
  const std::string file = "0$d$t$s$newest\n0$d$t$s$second\n0$d$t$s$third\n0$d$t$s$oldest\n";
  std::ofstream(CEventViewer::EventFilePath(), std::ios::binary) << file;
  {
    CEventViewer& v = Open();
    ASSERT_EQ(v.List()->topLevelItemCount(), 4);
    DialogDriver driver;
    driver.Then([](QDialog& d) {
      DialogDriver::Type(d, kEventsLimit, "1");
      DialogDriver::Ok(d);
    });
    v.RunConfiguration();
    ASSERT_EQ(v.List()->topLevelItemCount(), 1);
    EXPECT_EQ(Text(v, 0), "newest");
    v.AddEvent("d", "t", 0, "s", "later", false);
    v.AddEvent("d", "t", 0, "s", "latest", false);
    ASSERT_EQ(v.List()->topLevelItemCount(), 2);
    EXPECT_EQ(Text(v, 1), "later");
    viewer_.reset();
  }
  std::ofstream(CEventViewer::EventFilePath(), std::ios::binary) << file;
  CEventViewer& v = Open();
  ASSERT_EQ(v.List()->topLevelItemCount(), 2);
  EXPECT_EQ(Text(v, 0), "newest");
  EXPECT_EQ(Text(v, 1), "second");
}

TEST_F(EventWindow, AFailingWriteKeepsTheOldFile) {
  CEventViewer& v = Open();
  v.AddEvent("d", "t", 0, "s", "kept", false);
  ASSERT_TRUE(v.SaveEvents());
  const std::string path = CEventViewer::EventFilePath();
  const std::string old = read_file(path);
  // Files may not grow past 64 bytes: the new file cannot be written.
  for (int k = 0; k < 10; ++k) v.AddEvent("d", "t", 0, "s", "a longer row number " + std::to_string(k), false);
  void (*before)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = v.SaveEvents();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, before);
  EXPECT_FALSE(ok);
  EXPECT_EQ(read_file(path), old);
  EXPECT_EQ(v.List()->topLevelItemCount(), 11);
}

TEST_F(EventWindow, FloatingPlaceIsKept) {
  CEventViewer& v = Open();
  dock_->setWidget(&v);
  dock_->setFloating(true);
  dock_->show();
  dock_->setGeometry(210, 220, 640, 180);
  dock_->hide();
  EXPECT_EQ(util_get_profile_int("EVENTDIALOG", "left", 0), 210);
  EXPECT_EQ(util_get_profile_int("EVENTDIALOG", "bottom", 0), 400);
  // The date column is 75 pixels or, where the font needs it, as wide as a
  // whole date beside its icon.
  const int cx0 = util_get_profile_int("EVENTDIALOG", "cx0", 0);
  EXPECT_GE(cx0, 75);
  EXPECT_EQ(cx0, v.findChild<QTreeWidget*>()->columnWidth(0));
  dock_->setGeometry(10, 10, 300, 100);
  dock_->show();
  EXPECT_EQ(dock_->geometry(), QRect(210, 220, 640, 180));
  dock_->setWidget(nullptr);
  v.setParent(nullptr);
}

// The main frame's window: log entries land on top with their kind, an
// error brings the window up, and a double click calls the script.
TEST_F(EventWindow, InTheMainFrameAndTheDoubleClick) {
  UsePolicy(dir_);
  const std::string script = dir_ + "/boot.vn";
  std::ofstream(script) << "def Event_OnDblClickCallback(row) { global clicked; clicked = row; return 1; }\n";
  app_ = std::make_unique<CZdxApp>();
  app_->m_programFolder = bin_dir();
  app_->m_userLanguageIsGerman = [] { return false; };
  ASSERT_TRUE(app_->InitInstance({"-ini", script}));
  CEventViewer* v = g_mainFrame->EventViewer();
  ASSERT_TRUE(v);
  QDockWidget* dock = qobject_cast<QDockWidget*>(v->parentWidget());
  ASSERT_TRUE(dock);
  dock->hide();
  event_log_add(EVENT_WARNING, "Import", "a warning");
  event_log_add(EVENT_ERROR, "Script", "Error in line 3:\nundefined name\n");
  ASSERT_GE(v->List()->topLevelItemCount(), 2);
  EXPECT_EQ(Text(*v, 0), "Error in line 3:\nundefined name\n");
  EXPECT_EQ(v->List()->topLevelItem(0)->data(0, Qt::UserRole).toInt(), EVENT_ROW_ERROR);
  EXPECT_EQ(v->List()->topLevelItem(1)->data(0, Qt::UserRole).toInt(), EVENT_ROW_WARNING);
  EXPECT_FALSE(dock->isHidden());
  g_mainFrame->resize(900, 500);
  g_mainFrame->grab().save(QString::fromStdString(bin_dir() + "../event-window.png"));
  v->OnDoubleClick(v->List()->topLevelItem(0));
  Datum clicked{};
  ASSERT_TRUE(ql_get_global(GetInterpreter(), "clicked", &clicked));
  ASSERT_EQ(clicked.type, DT_STRING_MATRIX);
  ASSERT_EQ(clicked.u.m.rows, 1);
  ASSERT_EQ(clicked.u.m.cols, 5);
  EXPECT_STREQ(clicked.u.m.str[1], "2");
  EXPECT_STREQ(clicked.u.m.str[4], "Script");
  EXPECT_STREQ(clicked.u.m.str[5], "Error in line 3:\nundefined name");
  EXPECT_EQ(v->List()->currentItem(), v->List()->topLevelItem(0));
  Drive({[] {
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  util_set_policy_file_for_testing(nullptr, 1);
}

}  // namespace
