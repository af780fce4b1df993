// The page model linked without the blocks and diagram libraries: nothing
// fills its seams, so pages have no layers, the options have no default
// layer, rectangle or line, and what would need them fails cleanly instead
// of writing half a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fc/fc_archive.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "model/block_factory.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "model/options_file.h"
#include "model/shell_services.h"
#include "obj/objreg.h"
#include "xlib/x_msgbox.h"

namespace {

std::string g_boxText;
int g_boxKind = 0;
int RecordBox(void*, int kind, int, const char* text) {
  g_boxKind = kind;
  g_boxText = text;
  return 0;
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
