// The rich-text editor's tab-stop dialog: its controls and the 1 ... 16 rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include "dialogs/set_tab_stops.h"
#include "dialogs/shell_base.h"

namespace {

// Runs one tab-stop dialog through a table of texts and checks the result, the stored count and
// the message shown for each. The dialog needs an application object, so one is made here unless
// another suite already did. Message boxes go to a script that records them.
void EnsureApp() {
  if (!QApplication::instance()) {
    static int argc = 1;
    static char arg0[] = "shell_tests";
    static char* argv[] = {arg0, nullptr};
    new QApplication(argc, argv);
  }
}

TEST(SetTabStops, AcceptsOneToSixteen) {
  EnsureApp();
  CSetTabStops d;
  EXPECT_EQ(d.windowTitle(), "Set Tab Stops");
  EXPECT_EQ(d.Edit()->objectName(), QString::number(kTabStopsField));
  EXPECT_TRUE(d.findChild<QLabel*>()->text() == "&Tab Stops:");
  std::vector<std::string> boxes;
  // Holds a reference to the local boxes, so it is removed before the test ends.
  SetMessageBoxScript([&](const std::string& text, unsigned) {
    boxes.push_back(text);
    return IDOK;
  });
  const char* range = "Please enter an integer between 1 and 16.";
  struct Case {
    const char* text;
    bool accepted;
    int value;
    const char* message;
  } cases[] = {{"1", true, 1, ""},        {"16", true, 16, ""},     {" 8 ", true, 8, ""},
               {"0", false, 4, range},    {"17", false, 4, range},  {"-3", false, 4, range},
               {"2.5", false, 4, "Please enter an integer."}, {"", false, 4, "Please enter an integer."}};
  for (const Case& c : cases) {
    boxes.clear();
    // The same dialog serves all rows, so count and result are reset each time. An expected 4 in a
    // refused row means accept() left m_tabs alone.
    d.m_tabs = 4;
    d.setResult(QDialog::Rejected);
    d.Edit()->setText(c.text);
    d.accept();
    EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted) << c.text;
    EXPECT_EQ(d.m_tabs, c.value) << c.text;
    // An empty message in the table means that no box may appear.
    EXPECT_EQ(boxes, *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.text;
  }
  SetMessageBoxScript(nullptr);
  EXPECT_DOUBLE_EQ(CSetTabStops::SpacingCm(6), 1.5);
}

}  // namespace
