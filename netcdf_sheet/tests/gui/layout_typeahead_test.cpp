// The dialog control layout (its arithmetic as a table, then on widgets)
// and the type-ahead completion of combo boxes (matching rules, then typed
// keys on an offscreen dialog).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ncdf/ncdf_layout.h"
#include "ncdf/ncdf_typeahead.h"

using ncdf::LayoutChild;
using ncdf::LayoutRect;

namespace {

void app() {}  // the environment made it

struct LayoutCase {
  const char* what;
  LayoutRect in;
  int h, v;
  int w0, h0, w, ht;
  LayoutRect out;
};

const LayoutCase kLayout[] = {
    {"no rule scales both edges", {10, 20, 30, 40}, 0, 0, 100, 100, 200, 100, {20, 20, 60, 40}},
    {"scaling truncates toward zero", {10, 10, 33, 33}, 0, 0, 300, 300, 100, 100, {3, 3, 11, 11}},
    {"1+4 keeps size and right distance", {50, 5, 80, 15}, 5, 3, 100, 100, 160, 130, {110, 5, 140, 15}},
    {"2+4 stretches between left and right", {5, 5, 90, 50}, 6, 6, 100, 100, 150, 200, {5, 5, 140, 150}},
    {"3 keeps the rectangle", {7, 8, 17, 28}, 3, 3, 100, 100, 400, 300, {7, 8, 17, 28}},
    {"1 alone scales the left edge and keeps the width", {10, 0, 30, 5}, 1, 0, 100, 100, 200, 100, {20, 0, 40, 5}},
    {"4 alone scales the left edge and anchors the right", {10, 0, 30, 5}, 4, 0, 100, 100, 200, 100,
     {20, 0, 130, 5}},
    {"shrinking", {50, 50, 90, 90}, 5, 5, 100, 100, 80, 60, {30, 10, 70, 50}},
};

TEST(ControlLayout, Arithmetic) {
  for (const LayoutCase& c : kLayout) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LayoutChild(c.in, c.h, c.v, c.w0, c.h0, c.w, c.ht), c.out);
  }
}

TEST(ControlLayout, OnWidgets) {
  app();
  auto* dlg = new QDialog;
  dlg->resize(200, 100);
  auto* grow = new QWidget(dlg);
  grow->setObjectName("8716");
  grow->setGeometry(10, 10, 100, 50);
  auto* fixed = new QPushButton(dlg);
  fixed->setObjectName("2");
  fixed->setGeometry(150, 10, 40, 20);
  ncdf::CControlLayout layout;
  layout.Layout();  // before Attach: nothing
  ASSERT_TRUE(layout.Attach(dlg));
  EXPECT_FALSE(layout.SetRules(4711, 1, 1));
  layout.SetAllRules(3, 3);
  ASSERT_TRUE(layout.SetRules(8716, 6, 6));
  ASSERT_TRUE(layout.SetRules(2, 5, 3));
  dlg->resize(300, 150);
  layout.Layout();
  EXPECT_EQ(grow->geometry(), QRect(10, 10, 200, 100));
  EXPECT_EQ(fixed->geometry(), QRect(250, 10, 40, 20));
  delete dlg;
  layout.Layout();  // after the dialog is gone: nothing
  EXPECT_FALSE(layout.Attach(nullptr));
}

// Attached before the window is shown (no frame yet), the layout keeps a
// far edge at its distance from the client area's edge once the window
// system has framed the window.
TEST(ControlLayout, FarEdgesKeepTheirDistanceInAFramedWindow) {
  app();
  QDialog dlg;
  dlg.resize(200, 100);
  auto* grid = new QWidget(&dlg);
  grid->setObjectName("8716");
  grid->setGeometry(10, 40, 180, 50);  // 10 from the right, 10 from the bottom
  ncdf::CControlLayout layout;
  ASSERT_TRUE(layout.Attach(&dlg));
  ASSERT_TRUE(layout.SetRules(8716, 6, 6));
  dlg.show();
  QApplication::processEvents();
  dlg.resize(300, 250);
  QApplication::processEvents();
  layout.Layout();
  EXPECT_EQ(grid->geometry(), QRect(10, 40, 280, 200));
}

TEST(TypeAhead, MatcherRules) {
  ncdf::TypeAheadMatcher m;
  m.candidates = {"Temp", "temp2", "Pressure"};
  EXPECT_EQ(m.CollectMatches("te", false), QStringList({"Temp", "temp2"}));
  EXPECT_EQ(m.CollectMatches("TE", true), QStringList({"Temp"}));
  EXPECT_TRUE(m.CollectMatches("", false).isEmpty());
  EXPECT_TRUE(m.CollectMatches("x", false).isEmpty());
  EXPECT_TRUE(ncdf::TypeAheadMatcher::IsMatch("ä", "Änderung"));
  auto c = m.Complete("te", false);
  EXPECT_TRUE(c.apply);
  EXPECT_EQ(c.text, "Temp");
  EXPECT_EQ(c.select_from, 2);
  c = m.Complete("tem", false);  // typing on
  EXPECT_EQ(c.text, "Temp");
  c = m.Complete("te", false);  // a deletion keeps the text
  EXPECT_TRUE(c.deletion);
  EXPECT_EQ(c.text, "te");
  c = m.Complete("Tx", false);
  EXPECT_FALSE(c.apply);
  EXPECT_EQ(m.previous(), "Tx");
  c = m.Complete("", false);
  EXPECT_FALSE(c.apply);
}

int g_beeps = 0;
void count_beep() { ++g_beeps; }

struct ComboFixture {
  QDialog dlg;
  QComboBox* combo = new QComboBox(&dlg);
  QLineEdit* other = new QLineEdit(&dlg);
  ncdf::CTypeAheadHook hook;
  ComboFixture() {
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->move(0, 0);
    other->move(0, 40);
    hook.Install(combo);
    hook.candidates() = {"Temp", "temp2", "Pressure"};
    combo->addItems(hook.candidates());
    dlg.show();
    dlg.activateWindow();
    QApplication::setActiveWindow(&dlg);
    combo->setFocus();
    combo->setCurrentIndex(-1);
    combo->setEditText("");
    QApplication::processEvents();
  }
  QStringList items() const {
    QStringList out;
    for (int k = 0; k < combo->count(); ++k) out << combo->itemText(k);
    return out;
  }
  // Closes the drop-down list that typing opened (the offscreen platform
  // leaves the closed list the active window: the dialog is made active
  // again, as a window system does).
  void closeList() {
    combo->hidePopup();
    QApplication::processEvents();
    dlg.activateWindow();
    QApplication::setActiveWindow(&dlg);
    QApplication::processEvents();
  }
  void leave() {
    // The list closes first (a click outside it does that before the
    // click reaches another control).
    closeList();
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QApplication::processEvents();
  }
};

TEST(TypeAhead, TypingCompletesAndBackspaceDoesNot) {
  app();
  ComboFixture f;
  EXPECT_EQ(f.hook.kind(), ncdf::CTypeAheadHook::kCombo);
  QTest::keyClicks(f.combo->lineEdit(), "te");
  EXPECT_EQ(f.items(), QStringList({"Temp", "temp2"}));
  EXPECT_EQ(f.combo->currentText(), "Temp");
  EXPECT_EQ(f.combo->lineEdit()->selectedText(), "mp");
  // The typed letters keep the case the completion gave the first one.
  QTest::keyClick(f.combo->lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(f.combo->currentText(), "Te");
  EXPECT_EQ(f.combo->lineEdit()->selectedText(), "");
  QTest::keyClicks(f.combo->lineEdit(), "mp2");
  EXPECT_EQ(f.combo->currentText(), "temp2");
  // Leaving with a match refills the list with every candidate.
  f.leave();
  EXPECT_EQ(f.items().size(), 3);
  EXPECT_EQ(f.combo->currentText(), "temp2");
  EXPECT_TRUE(f.other->hasFocus());
}

TEST(TypeAhead, LeavingWithoutAMatchBeepsAndKeepsTheFocus) {
  app();
  ncdf::SetTypeAheadBeep(count_beep);
  struct Case {
    const char* typed;
    bool empty_candidates;
    int beeps;
  };
  const Case cases[] = {{"x", false, 1}, {"", false, 1}, {"x", true, 0}, {"pre", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ComboFixture f;
    if (c.empty_candidates) f.hook.candidates().clear();
    g_beeps = 0;
    QTest::keyClicks(f.combo->lineEdit(), c.typed);
    f.leave();
    EXPECT_EQ(g_beeps, c.beeps);
    EXPECT_EQ(f.combo->hasFocus(), c.beeps == 1);
    if (c.beeps) {
      EXPECT_EQ(f.combo->currentIndex(), -1);
    }
  }
  ncdf::SetTypeAheadBeep(nullptr);
}

TEST(TypeAhead, LaterHookSeesEventsFirstAndOtherWidgetsAreIgnored) {
  app();
  ComboFixture f;
  ncdf::CTypeAheadHook second;
  second.Install(f.combo);
  second.candidates() = f.hook.candidates();
  // Both hooks see the typing: the later one takes the key first, the
  // earlier one sees the edit it made; the text stays completed.
  QTest::keyClicks(f.combo->lineEdit(), "p");
  EXPECT_EQ(second.reactions(), 1);
  EXPECT_EQ(f.hook.reactions(), 1);
  EXPECT_EQ(f.combo->currentText(), "Pressure");
  // A push button gives kind 0 and changes nothing.
  QPushButton button(&f.dlg);
  ncdf::CTypeAheadHook none;
  none.Install(&button);
  EXPECT_EQ(none.kind(), ncdf::CTypeAheadHook::kNone);
  // Removing the hooks: typing no longer completes.
  second.Install(nullptr);
  f.hook.Install(nullptr);
  f.combo->setEditText("");
  QTest::keyClicks(f.combo->lineEdit(), "te");
  EXPECT_EQ(f.combo->currentText(), "te");
}


// Tab is the usual way out of a box: a text that starts no name keeps the
// focus there with a beep, a matching one lets it go.
TEST(TypeAhead, TabLeavesOnlyWithAMatch) {
  app();
  ncdf::SetTypeAheadBeep(count_beep);
  struct Case {
    const char* typed;
    int beeps;
  };
  for (const Case& c : {Case{"x", 1}, Case{"pre", 0}}) {
    SCOPED_TRACE(c.typed);
    ComboFixture f;
    g_beeps = 0;
    QTest::keyClicks(f.combo->lineEdit(), c.typed);
    f.closeList();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus == f.combo || focus == f.combo->lineEdit());
    QTest::keyClick(focus, Qt::Key_Tab);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(g_beeps, c.beeps);
    EXPECT_EQ(f.combo->hasFocus(), c.beeps == 1);
    EXPECT_EQ(f.other->hasFocus(), c.beeps == 0);
  }
  ncdf::SetTypeAheadBeep(nullptr);
}

// Completing shows the matches in the open drop-down list; keys that reach
// the open list go on editing the box, and an emptied box closes it.
TEST(TypeAhead, CompletingOpensTheListWithTheMatches) {
  app();
  ComboFixture f;
  QAbstractItemView* view = f.combo->view();
  EXPECT_FALSE(view->isVisible());
  QTest::keyClicks(f.combo->lineEdit(), "t");
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->model()->rowCount(), 2);
  EXPECT_EQ(f.combo->currentText(), "Temp");
  // A letter typed while the list has the keyboard.
  QTest::keyClick(view, Qt::Key_E);
  EXPECT_EQ(f.combo->currentText(), "Temp");
  EXPECT_EQ(f.combo->lineEdit()->selectedText(), "mp");
  EXPECT_TRUE(view->isVisible());
  QTest::keyClick(view, Qt::Key_M);
  QTest::keyClick(view, Qt::Key_P);
  QTest::keyClick(view, Qt::Key_2);
  EXPECT_EQ(f.combo->currentText(), "temp2");
  EXPECT_EQ(view->model()->rowCount(), 1);
  f.combo->lineEdit()->selectAll();
  QTest::keyClick(f.combo->lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(f.combo->currentText(), "");
  EXPECT_FALSE(view->isVisible());
}


}  // namespace
