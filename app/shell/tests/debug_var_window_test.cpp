// The debugger's variable window offscreen: rows split at the first "=",
// an empty list, the place kept across closing and a new run, the name
// column back at its width.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>

#include "desktop_fixture.h"
#include "editors/debug_var_window.h"
#include "util/util_profile.h"

namespace {

class VariableWindow : public DesktopFixture {
 protected:
  void SetUp() override {
    dir_ = MakeScratchHome("kvvar");
    util_set_profile_location(nullptr, nullptr);
  }
  void TearDown() override {
    util_set_profile_location(nullptr, nullptr);
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  static std::string Row(const CDebugVarWindow& w, int i) {
    QTreeWidgetItem* it = w.List()->topLevelItem(i);
    return it->text(0).toStdString() + "|" + it->text(1).toStdString();
  }
  std::string dir_;
};

TEST_F(VariableWindow, RowsAndPlace) {
  auto w = std::make_unique<CDebugVarWindow>(nullptr);
  EXPECT_EQ(w->windowTitle(), "Variables");
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->List()->columnWidth(0), 180);
  EXPECT_EQ(w->List()->columnWidth(1), 360);
  // A function without locals: no rows.
  w->DeleteAllItems();
  EXPECT_EQ(w->List()->topLevelItemCount(), 0);
  const struct {
    const char* text;
    const char* row;
  } cases[] = {
      {"x = 2.5", "x | 2.5"},
      {"s = \"a=b\"", "s | \"a=b\""},  // split at the first "=" only
      {"u=???undefined???", "u|???undefined???"},
      {"f=", "f|"},
      {"lonely", "lonely|"},
  };
  for (const auto& c : cases) w->AddVariableText(c.text);
  ASSERT_EQ(w->List()->topLevelItemCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Row(*w, i), cases[i].row);
  // Shown, moved, the name column widened, closed: the place is kept.
  w->show();
  w->setGeometry(130, 140, 500, 260);
  w->List()->setColumnWidth(0, 250);
  w->reject();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(util_get_profile_int("DebugVarWindow", "left", 0), 130);
  EXPECT_EQ(util_get_profile_int("DebugVarWindow", "top", 0), 140);
  EXPECT_EQ(util_get_profile_int("DebugVarWindow", "right", 0), 630);
  EXPECT_EQ(util_get_profile_int("DebugVarWindow", "bottom", 0), 400);
  EXPECT_EQ(util_get_profile_int("DebugVarWindow", "cx0", 0), 250);
  // Shown again in this run: where it was.
  w->show();
  EXPECT_EQ(w->geometry(), QRect(130, 140, 500, 260));
  w->hide();
  // The next run: the same place, the name column at 180 again.
  w = std::make_unique<CDebugVarWindow>(nullptr);
  EXPECT_EQ(w->geometry(), QRect(130, 140, 500, 260));
  EXPECT_EQ(w->List()->columnWidth(0), 180);
}

}  // namespace
