// The page model linked without the blocks and diagram libraries: nothing
// fills its seams, so pages have no layers, the options have no default
// layer, rectangle or line, and what would need them fails cleanly instead
// of writing half a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "fc/fc_archive.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "model/block_factory.h"
#include "model/block_script.h"
#include "model/date_formats.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "model/options_file.h"
#include "model/shell_services.h"
#include "obj/objreg.h"
#include "util/util_profile.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"

namespace {

std::string g_boxText;
int g_boxKind = 0;
int RecordBox(void*, int kind, int, const char* text) {
  g_boxKind = kind;
  g_boxText = text;
  return 0;
}

std::vector<std::string> g_warnings;
void RecordReport(int kind, const char* text) {
  if (kind == X_REPORT_WARNING) g_warnings.push_back(text);
}

// The count of date formats a profile stands for is bounded by the keys its
// section holds: a count beyond them (one a damaged file or a hand gives,
// up to 2000000000) is refused, said with its reason, and the formats the
// keys hold are read; saving then writes the list as it is. A count within
// them reads as stored, a missing key as an empty format. Each load runs
// in a thread of its own, so that a count read for ever fails the case
// instead of holding the suite.
TEST(ModelAlone, DateFormatCountsBoundedByTheProfile) {
  char tmpl[] = "/tmp/kvdatesXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string ini = dir + "/dates.ini";
  util_set_profile_location(ini.c_str(), nullptr);
  x_set_report_handler(RecordReport);
  const struct {
    const char* text;           // the profile's section
    std::vector<std::string> formats;  // the user's formats read
    bool refused;
  } cases[] = {
      {"nStrings=2\nFormat0=%d.%m.%Y\nFormat1=%H:%M\n", {"%d.%m.%Y", "%H:%M"}, false},
      {"nStrings=2000000000\nFormat0=%d.%m.%Y\nFormat1=%H:%M\n", {"%d.%m.%Y", "%H:%M"}, true},
      {"nStrings=2147483647\n", {}, true},
      {"nStrings=3\nFormat0=a\nFormat1=b\n", {"a", "b"}, true},
      {"nStrings=2\nFormat1=b\nOther=c\n", {"", "b"}, false},
      {"nStrings=-5\nFormat0=a\n", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    {
      std::ofstream f(ini, std::ios::trunc);
      f << "[Other]\nk=v\n[DateTimeFormat]\n" << c.text;
    }
    g_warnings.clear();
    CDateStringArray list;
    auto job = std::async(std::launch::async, [&list] {
      list.Load();
      list.Save();
    });
    if (job.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the count is read for ever";
      std::fflush(nullptr);
      std::_Exit(1);  // the thread cannot be stopped
    }
    job.get();
    std::vector<std::string> read;
    for (int i = 4; i < list.Count(); ++i) read.push_back(list.GetFormat(i));
    EXPECT_EQ(read, c.formats);
    EXPECT_EQ(list.GetFormat(0), "%c");
    ASSERT_EQ(g_warnings.size(), c.refused ? 2u : 0u);  // said at the load and at the save
    if (c.refused) {
      EXPECT_NE(g_warnings[0].find("\"nStrings\""), std::string::npos) << g_warnings[0];
    }
    // Saved as read: the count stands for the formats written.
    EXPECT_EQ(util_get_profile_int("DateTimeFormat", "nStrings", -1), int(c.formats.size()));
  }
  x_set_report_handler(nullptr);
  util_set_profile_location(nullptr, nullptr);
  std::remove(ini.c_str());
  rmdir(dir.c_str());
}

// The page model's messages reach the box the host installed (the desktop's
// message boxes), not only standard error.
TEST(ModelAlone, MessagesGoToTheHostsMessageBox) {
  const x_message_box_handler old = x_message_box_set_handler(RecordBox);
  ShowMessage("XY-Dataset format incorrect. Set to default FLOAT32");
  x_message_box_set_handler(old);
  EXPECT_EQ(X_MB_WARNING, g_boxKind);
  EXPECT_EQ("XY-Dataset format incorrect. Set to default FLOAT32", g_boxText);
}

TEST(ModelAlone, PagesHaveNoLayersAndRefuseToStore) {
  CDocPage page;
  page.InitNewPage();
  EXPECT_EQ(nullptr, page.GetLayerList());
  EXPECT_EQ(nullptr, page.GetPageLayer());
  EXPECT_EQ(nullptr, page.GetMarginFrame());
  const GdiRectL r = page.GetLayersBoundingRect();
  EXPECT_EQ(r.left, r.right);
  EXPECT_EQ(0, page.ExportBitmap("/nonexistent/x.png", 2, 0));

  fc::CMemFile mem;
  fc::CArchive out(&mem, fc::CArchive::store, 4096);
  EXPECT_THROW(page.NewSerialize(out), fc::CArchiveException);

  const uint8_t bytes[16] = {};
  fc::CMemFile in(bytes, sizeof bytes);
  fc::CArchive ar(&in, fc::CArchive::load, 4096);
  EXPECT_THROW(page.NewSerialize(ar), fc::CArchiveException);
}

TEST(ModelAlone, OptionsWithoutTheUpperKindsAreNotSaved) {
  EXPECT_EQ(nullptr, FindItemKind(TAG_RECT));
  CBrenvikSettings& s = GetBrenvikSettings();
  EXPECT_EQ(nullptr, s.defaultLayer);
  EXPECT_EQ(nullptr, s.defaultRect);
  EXPECT_EQ(nullptr, s.defaultLine);
  EXPECT_NE(nullptr, s.defaultEllipse);
  EXPECT_NE(nullptr, s.defaultText);
  const std::string path = "/tmp/kv_model_alone_" + std::to_string(getpid()) + ".inb";
  std::remove(path.c_str());
  EXPECT_EQ(0, s.Save(path.c_str()));
  EXPECT_EQ(nullptr, std::fopen(path.c_str(), "rb"));
}

TEST(ModelAlone, DocumentAndPageTypesWaitForTheirClasses) {
  kv_register_page_model();
  EXPECT_EQ(nullptr, objreg_get_type_callback(OBJ_DOCUMENT));
  EXPECT_EQ(nullptr, objreg_get_type_callback(OBJ_PAGE));
  EXPECT_NE(nullptr, objreg_get_type_callback(OBJ_TEXT));
}

}  // namespace
