// Message boxes and window functions on the offscreen platform: a timer
// finds each box, checks it and clicks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "lib_functions.h"
#include "lm_lib/lm_lib.h"
#include "lm_lib/lm_windows.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "lmlib_harness.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"
#include "owner_frame.h"

namespace {

using lmtest::Args;
using lmtest::call;

class Gui : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(lmlib::ensure_gui());
    lmlib::install_box_handler();
  }
  void TearDown() override { SetMainFrameWnd(nullptr); }

  // Runs `check` on the next modal message box, then clicks the button whose
  // text is `button`.
  void OnBox(std::function<void(QMessageBox*)> check, QString button) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, check, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      check(box);
      for (QAbstractButton* b : box->buttons())
        if (b->text() == button) return b->click();
      ADD_FAILURE() << "no button " << button.toStdString();
      box->buttons().first()->click();
    });
    timer->start();
  }
};

// Button texts from left to right, as the user sees them.
QStringList texts(QMessageBox* box) {
  QList<QAbstractButton*> b = box->buttons();
  std::sort(b.begin(), b.end(), [](QAbstractButton* x, QAbstractButton* y) {
    return x->mapToGlobal(QPoint()).x() < y->mapToGlobal(QPoint()).x();
  });
  QStringList t;
  for (QAbstractButton* p : b) t << p->text();
  return t;
}

TEST_F(Gui, MessageBoxStylesCaptionAndAnswer) {
  OnBox(
      [](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), "Check");
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(texts(box), (QStringList{"&Yes", "&No"}));
        EXPECT_EQ(box->defaultButton()->text(), "&Yes");
        EXPECT_EQ(box->text(), "Go on?");
        EXPECT_EQ(lmlib::window_class_name(box), "#32770");
      },
      "&No");
  Args a;
  a.text("Go on?").strs(1, 3, {"Check", "YESNO", "ICONQUESTION"});
  EXPECT_EQ(call(MessageBox_, a).str(), "NO");

  // A keyword first: the caption is "Korvane"; a title in second place is
  // ignored; DEFBUTTON2 makes the second button the default.
  OnBox(
      [](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), "Korvane");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(texts(box), (QStringList{"&Abort", "&Retry", "&Ignore"}));
        EXPECT_EQ(box->defaultButton()->text(), "&Retry");
      },
      "&Ignore");
  Args b;
  b.text("x").strs(1, 4, {"abortretryignore", "Ignored title", "ICONEXCLAMATION", "DEFBUTTON2"});
  EXPECT_EQ(call(MessageBox_, b).str(), "IGNORE");

  // One argument: one OK button; a byte-order mark makes the text UTF-8.
  OnBox(
      [](QMessageBox* box) {
        EXPECT_EQ(texts(box), QStringList{"&OK"});
        EXPECT_EQ(box->text(), QString::fromUtf8("Grüße €"));
      },
      "&OK");
  Args c;
  c.text("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
  EXPECT_EQ(call(MessageBox_, c).str(), "OK");

  // Without a mark, bytes that are no UTF-8 are Windows-1252.
  OnBox([](QMessageBox* box) { EXPECT_EQ(box->text(), QString::fromUtf8("Maß €")); }, "&OK");
  Args d;
  d.text("Ma\xDF \x80");
  EXPECT_EQ(call(MessageBox_, d).str(), "OK");

  Args bad;
  bad.text("x").strs(1, 2, {"OK", nullptr});
  EXPECT_EQ(call(MessageBox_, bad).code(), 0xE0000008u);
  Args null_text;
  null_text.strs(1, 1, {nullptr});
  EXPECT_EQ(call(MessageBox_, null_text).code(), 0xE0000008u);
}

// One encoding for the base runtime's boxes, UTF-8: a script's
// Windows-1252 text is converted once on its way there (also to a host's
// handler), and the library's own handler shows a caller's UTF-8 as it is.
TEST_F(Gui, BaseRuntimeBoxesTakeUtf8) {
  const QString shown = QString::fromUtf8("Messung_\xC3\xA4 \xC2\xB0" "C");
  OnBox([&](QMessageBox* box) { EXPECT_EQ(box->text(), shown); }, "&OK");
  x_message_box_error_0(nullptr, "%s", "Messung_\xC3\xA4 \xC2\xB0" "C");
  OnBox([&](QMessageBox* box) { EXPECT_EQ(box->text(), shown); }, "&OK");
  x_message_box_error("%s", "Messung_\xC3\xA4 \xC2\xB0" "C");
  OnBox([&](QMessageBox* box) { EXPECT_EQ(box->text(), shown); }, "&OK");
  Args e;
  e.text("Messung_\xE4 %s").text("\xB0" "C");
  EXPECT_EQ(call(MessageBoxError_, e).num(), 1);
  OnBox([&](QMessageBox* box) { EXPECT_EQ(box->text(), shown); }, "&Yes");
  Args q;
  q.text("Messung_\xE4 \xB0" "C");
  EXPECT_EQ(call(MessageBoxQuestionYesNo_, q).str(), "YES");

  static std::vector<std::string> handed;
  handed.clear();
  x_message_box_handler mine = [](void*, int, int, const char* text) -> int {
    handed.emplace_back(text);
    return X_MB_ANSWER_YES;
  };
  x_message_box_handler before = x_message_box_set_handler(mine);
  EXPECT_EQ(call(MessageBoxInfo_, e).num(), 1);
  EXPECT_EQ(call(MessageBoxQuestionYesNoCancel_, q).str(), "YES");
  x_message_box_set_handler(before);
  EXPECT_EQ(handed, (std::vector<std::string>(2, "Messung_\xC3\xA4 \xC2\xB0" "C")));
}

TEST_F(Gui, OwnerQueriesAndDisabledWindows) {
  OwnerFrame frame;
  QWidget owner, main, sheet;
  frame.owner = &owner;
  frame.main = &main;
  frame.sheet = &sheet;
  EXPECT_EQ(SetMainFrameWnd(&frame), &frame);
  // Loading the library from a script keeps the window the host set.
  ScriptContext* ctx = ql_create();
  ASSERT_EQ(ql_eval(ctx, "loadlib(\"lm_lib\");", nullptr), 0u);
  ql_destroy(ctx);
  EXPECT_EQ(lmlib::owner_query_window(), &frame);
  OnBox(
      [&](QMessageBox* box) {
        EXPECT_EQ(box->parentWidget(), &owner);
        EXPECT_FALSE(main.isEnabled());
        EXPECT_FALSE(sheet.isEnabled());
      },
      "Cancel");
  Args a;
  a.text("t").strs(1, 1, {"OKCANCEL"});
  EXPECT_EQ(call(MessageBox_, a).str(), "CANCEL");
  EXPECT_TRUE(main.isEnabled());
  EXPECT_TRUE(sheet.isEnabled());

  // SetDlgParentWnd: a number that is no window leaves the owner as it is.
  Args none;
  none.num(12345);
  EXPECT_EQ(call(SetDlgParentWnd_, none).num(), 0);
  EXPECT_EQ(lmlib::owner_query_window(), &frame);
  QWidget other;
  Args some;
  some.num(lmlib::window_number(&other));
  EXPECT_EQ(call(SetDlgParentWnd_, some).num(), 1);
  EXPECT_EQ(lmlib::owner_query_window(), &other);
}

TEST_F(Gui, FormattedAndQuestionBoxes) {
  OnBox(
      [](QMessageBox* box) {
        EXPECT_EQ(box->text(), "1;2;3;");
        EXPECT_EQ(box->icon(), QMessageBox::Information);
      },
      "&OK");
  Args a;
  a.text("%d;").real(3, 1, {1, 2, 3});
  EXPECT_EQ(call(MessageBoxInfo_, a).num(), 1);

  OnBox([](QMessageBox* box) { EXPECT_EQ(box->icon(), QMessageBox::Critical); }, "&OK");
  Args e;
  e.text("error %s").text("here");
  EXPECT_EQ(call(MessageBoxError_, e).num(), 1);

  Args f;  // a formatting failure shows no box
  f.text("%d").text("not a number");
  EXPECT_EQ(call(MessageBoxWarning_, f).code(), 0xE0000001u);

  OnBox(
      [](QMessageBox* box) {
        EXPECT_EQ(box->defaultButton()->text(), "&No");
        EXPECT_EQ(box->text(), "Save 2 files?");
      },
      "&Yes");
  Args q;
  q.text("no").text("Save %d files?").num(2);
  EXPECT_EQ(call(MessageBoxQuestionYesNo_, q).str(), "YES");

  OnBox([](QMessageBox* box) { EXPECT_EQ(box->text(), "no"); }, "&No");
  Args only;
  only.text("no");  // a single argument is the format
  EXPECT_EQ(call(MessageBoxQuestionYesNo_, only).str(), "NO");

  for (const char* word : {"cancel", "CANCLE"}) {
    OnBox(
        [](QMessageBox* box) {
          EXPECT_EQ(texts(box), (QStringList{"&Yes", "&No", "Cancel"}));
          EXPECT_EQ(box->defaultButton()->text(), "Cancel");
        },
        "Cancel");
    Args c;
    c.text(word).text("three");
    EXPECT_EQ(call(MessageBoxQuestionYesNoCancel_, c).str(), "CANCEL");
  }
}

TEST_F(Gui, WindowFunctions) {
  auto* w = new QWidget;
  w->setWindowTitle("Probe window");
  w->show();
  uint32_t n = lmlib::window_number(w);
  ASSERT_NE(n, 0u);
  Args none;
  auto all = call(GetWindowHandles_, none);
  bool listed = false;
  for (int k = 1; k <= all.v().u.m.count; ++k) listed = listed || all.num(k) == n;
  EXPECT_TRUE(listed);

  Args find;
  find.strs(1, 1, {nullptr}).text("Probe window");
  EXPECT_EQ(call(FindWindow_, find).num(), n);
  Args find_cls;
  find_cls.text("qwidget").text("Probe window");
  EXPECT_EQ(call(FindWindow_, find_cls).num(), n);
  Args miss;
  miss.text("QDialog").strs(1, 1, {nullptr});
  EXPECT_NE(call(FindWindow_, miss).num(), n);

  Args cls;
  cls.num(n);
  EXPECT_EQ(call(GetClassName_, cls).str(), "QWidget");
  Args set;
  set.num(n).text("Gr\xFC\xDF" "e");  // Windows-1252 in, shown as Unicode
  EXPECT_EQ(call(SetWindowText_, set).num(), 1);
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Grüße"));
  EXPECT_EQ(call(GetWindowText_, cls).str(), "Gr\xFC\xDF" "e");
  w->setWindowTitle("");
  EXPECT_EQ(call(GetWindowText_, cls).str(), "");

  Args hide;
  hide.num(n).num(0);
  EXPECT_EQ(call(ShowWindow_, hide).num(), 1);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(call(ShowWindow_, hide).num(), 0);
  Args show;
  show.num(n).num(5);
  EXPECT_EQ(call(ShowWindow_, show).num(), 0);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(call(BringWindowToTop_, cls).num(), 1);

  // Destroyed: the number is stale at once, and every call fails as the
  // system's would.
  EXPECT_EQ(call(DestroyWindow_, cls).num(), 1);
  EXPECT_EQ(call(DestroyWindow_, cls).num(), 0);
  EXPECT_EQ(call(ShowWindow_, show).num(), 0);
  EXPECT_EQ(call(GetWindowText_, cls).str(), "");
  EXPECT_EQ(call(GetClassName_, cls).str(), "");
  EXPECT_EQ(call(SetWindowText_, set).num(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(lmlib::window_from_number(n), nullptr);

  // Numbers are never given twice and never 0.
  QWidget a, b;
  EXPECT_NE(lmlib::window_number(&a), lmlib::window_number(&b));
  EXPECT_NE(lmlib::window_number(&a), n);
  EXPECT_EQ(lmlib::window_number(nullptr), 0u);
  Args beep;
  EXPECT_EQ(call(MessageBeep_, beep).num(), 1);
}

TEST_F(Gui, ClipboardText) {
  Args set;
  set.text("Gr\xFC\xDF" "e 1\t2");  // Windows-1252 in, Unicode on the clipboard
  EXPECT_EQ(call(SetClipboardText_, set).num(), 1);
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("Grüße 1\t2"));
  Args none;
  EXPECT_EQ(call(GetClipboardText_, none).str(), "Gr\xFC\xDF" "e 1\t2");
  Args null_text;
  null_text.strs(1, 1, {nullptr});
  EXPECT_EQ(call(SetClipboardText_, null_text).num(), 0);  // the clipboard stays as it was
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("Grüße 1\t2"));
  QApplication::clipboard()->setText("1 2\n3 4");
  Args imp;
  imp.text("");
  CallInfo ci{0, 1, 1, nullptr};
  Datum* r = ClipboardToField_(imp.data(), &ci);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[1].u.m.rows, 2);
  EXPECT_EQ(r[1].u.m.re[4], 4);
  vn_FreeMatrix(&r[1]);
  x_free(r);
}

}  // namespace
