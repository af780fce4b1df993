// Script dialogs on the offscreen platform: a test host calls DialogBox with
// script callbacks defined in its interpreter context, while a timer finds
// each dialog as it opens, checks its widgets, types, clicks and closes it.
#include "lm_sl/ql_object.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <functional>
#include <memory>

#include "dlg_controls.h"
#include "dlg_runtime.h"
#include "event/event_log.h"
#include "lib_functions.h"
#include "lm_lib/lm_lib.h"
#include "lm_lib/lm_windows.h"
#include "lm_sl/ql_debug.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "lmlib_harness.h"
#include "owner_frame.h"

namespace {

using lmtest::Args;
using lmtest::call;
using Step = std::function<void(QDialog*)>;

// Runs fn after the current event has been handled (clicks that open or
// close dialogs must not run inside the timer that found the dialog).
void later(std::function<void()> fn) { QTimer::singleShot(0, qApp, fn); }

// Looks a control up by its numeric id. findChildren also descends into nested dialogs, which are
// child widgets of the dialog that opened them and number their own controls from 32000 again, so
// the parent test keeps the search to this dialog's direct children. The result is null both for
// an unknown id and for a widget of another type than T.
template <class T>
T* ctl(QDialog* d, int id) {
  for (QWidget* w : d->findChildren<QWidget*>())
    if (w->property("kvControlId").toInt() == id && w->parentWidget() == d) return qobject_cast<T*>(w);
  return nullptr;
}

// Queues a click on a push button and returns before it has happened, so a check on what the click
// does belongs in a later() queued afterwards. The ASSERT leaves just this helper: when the button
// is missing, the calling step carries on without a click.
void click(QDialog* d, int id) {
  QPushButton* b = ctl<QPushButton>(d, id);
  ASSERT_NE(b, nullptr) << id;
  later([b] { b->click(); });
}

// Delivers a key press straight to the widget, whatever has the focus, and returns once it has
// been handled. No release follows.
void key(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, k, m);
  QApplication::sendEvent(w, &press);
}

// Sends one mouse event at p, given in the widget's own coordinates. A release reports no button
// as still held, and a move passed with NoButton reports none either.
void mouse(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
  QMouseEvent e(t, QPointF(p), w->mapToGlobal(QPointF(p)), b, t == QEvent::MouseButtonRelease ? Qt::NoButton : b,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Runs fn once cond holds (polled).
void when(std::function<bool()> cond, std::function<void()> fn) {
  // The timer belongs to itself: nobody else holds it, and it goes away after the one call of fn.
  auto* t = new QTimer;
  t->setInterval(5);
  QObject::connect(t, &QTimer::timeout, [t, cond, fn] {
    if (!cond()) return;
    // Stopped before fn runs, because fn may start an event loop in which a live timer would tick
    // and call fn a second time.
    t->stop();
    // The running lambda is stored in this timer's connection, so an immediate delete would
    // destroy it together with the captured cond and fn while they are still in use.
    t->deleteLater();
    fn();
  });
  t->start();
}

// All tests of the suite share one interpreter context. Script functions and globals therefore
// outlive the test that made them, and a name used twice, such as pick, is defined again by each
// test before its dialog opens.
class DialogGui : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The GUI has to exist before any widget is made. Loading lm_lib into the context is what lets
    // script callbacks call DialogBox, FindWindow and DestroyWindow themselves.
    ASSERT_TRUE(lmlib::ensure_gui());
    ctx_ = ql_create();
    ASSERT_EQ(ql_eval(ctx_, "loadlib(\"lm_lib\");", nullptr), 0u);
    // Some tests provoke log entries on purpose, through a missing callback or a failing call, so
    // echoing is off for the suite and turned on again in the teardown.
    event_log_set_echo(0);
  }
  static void TearDownTestSuite() {
    ql_destroy(ctx_);
    event_log_set_echo(1);
  }

  // Runs script text in the shared context and reports a failure with the text and the
  // interpreter's message. The message is read before the exception record is freed. A failure
  // does not stop the test.
  static void eval(const char* text) {
    ExceptionInfo* info = nullptr;
    uint32_t code = ql_eval(ctx_, text, &info);
    EXPECT_EQ(code, 0u) << text << ": " << (info ? info->message : "");
    free_exception_info(info);
  }
  // Reads a numeric script global. The matrix branch is tried when the scalar lookup fails and
  // takes the first element, which has index 1. On failure the result stays NAN, which equals
  // nothing, so a comparison by the caller fails as well.
  static double global_number(const char* name) {
    double v = NAN;
    EXPECT_TRUE(ql_get_global_scalar(ctx_, name, &v) || [&] {
      Datum d{};
      if (!ql_get_global(ctx_, name, &d) || d.type != DT_REAL_MATRIX) return false;
      v = d.u.m.re[1];
      return true;
    }()) << name;
    return v;
  }

  // Calls DialogBox with `a`; each step runs on the next dialog that opens
  // (at any depth). A dialog left open after 20 s is cancelled.
  lmtest::Result run(Args& a, std::vector<Step> steps) {
    // Shared between the timer's lambda and this function, which looks at what is left of the
    // queue after the timer has been deleted.
    auto queue = std::make_shared<std::vector<Step>>(std::move(steps));
    auto handled = std::make_shared<std::vector<QDialog*>>();
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [queue, handled] {
      // Open dialogs are indexed from the outermost at 0, so n - 1 is the one opened last, the one
      // that can take input while the others wait for their callbacks.
      int n = lmlib::dlg::open_dialogs();
      if (n == 0 || queue->empty()) return;
      QDialog* d = lmlib::dlg::dialog_at(n - 1);
      // A dialog can be listed before it is shown, in which case the next tick tries again. One
      // that already had its step is passed over, so a dialog that stays open for several ticks
      // uses up one step.
      if (!d || !d->isVisible() || std::find(handled->begin(), handled->end(), d) != handled->end()) return;
      handled->push_back(d);
      // The step is copied out and removed before it runs. Should it start an event loop of its
      // own, another tick finds the queue already advanced.
      Step s = queue->front();
      queue->erase(queue->begin());
      s(d);
    });
    poll->start();
    // DialogBox_ blocks until its dialog closes, so a step that forgets to close one would hang
    // the whole run. The guard turns that into a failure. It rejects from the innermost outwards,
    // since an outer call cannot return while its callback still waits for an inner dialog.
    auto* guard = new QTimer;
    guard->setSingleShot(true);
    QObject::connect(guard, &QTimer::timeout, [] {
      ADD_FAILURE() << "a dialog stayed open";
      for (int k = lmlib::dlg::open_dialogs() - 1; k >= 0; --k)
        if (QDialog* d = lmlib::dlg::dialog_at(k)) d->reject();
    });
    guard->start(20000);
    // Blocks here. Both timers fire from the event loop that runs while the dialog is open, and so
    // do the steps and everything they queue with later() or when().
    lmtest::Result r = call(DialogBox_, a, ctx_);
    // Deleted before returning, so that neither timer can act on a dialog of a later call.
    delete poll;
    delete guard;
    EXPECT_TRUE(queue->empty()) << queue->size() << " dialogs did not open";
    return r;
  }

  // Flattens a string matrix result, whose elements count from 1, into a vector. A failed call or
  // a result of another type gives an empty vector, so a caller that indexes the result needs a
  // string matrix. A null element reads "<null>" to tell it from an empty string.
  static std::vector<std::string> texts(const lmtest::Result& r) {
    std::vector<std::string> out;
    if (!r.r || r.v().type != DT_STRING_MATRIX) return out;
    for (int k = 1; k <= r.v().u.m.count; ++k) out.push_back(r.str(k) ? *r.str(k) : "<null>");
    return out;
  }

  static ScriptContext* ctx_;
};
ScriptContext* DialogGui::ctx_ = nullptr;

using Texts = std::vector<std::string>;

TEST_F(DialogGui, FormValuesCallbacksAndGeometry) {
  // A callback gets the column of current values, counted from 1 over the controls that carry a
  // value: v[1] is the name field and v[2] the list. What it returns is written back into the
  // controls.
  eval("def onKind(v) { v[1] = \"kind \" + v[2]; return v }");
  Args a;
  // The arguments are the description lines, the starting values and the title. Ids run from 32000
  // over the controls and skip static text: the edit field is 32000, the list 32001, the check box
  // 32002. In "a|b|c@b" the part after @ is the selected item.
  a.strs(3, 1, {"Name: |          |", "Kind: |C3 @onKind|", "|B Active|"})
      .strs(3, 1, {"x", "a|b|c@b", "1"})
      .text("Settings");
  lmtest::Result r = run(a, {[](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Settings");
    EXPECT_EQ(lmlib::window_class_name(d), "#32770");
    auto* name = ctl<QLineEdit>(d, 32000);
    auto* kind = ctl<QComboBox>(d, 32001);
    auto* active = ctl<QCheckBox>(d, 32002);
    ASSERT_TRUE(name && kind && active);
    EXPECT_EQ(name->text(), "x");
    EXPECT_EQ(kind->currentText(), "b");
    EXPECT_EQ(kind->count(), 3);
    EXPECT_EQ(active->checkState(), Qt::Checked);
    // The keyboard focus starts in the first input control, not on a button.
    EXPECT_EQ(d->focusWidget(), name);
    // Dialog units: the edit field at x 36, y 8, 44 x 12 units.
    QFontMetrics fm(d->font());
    // A dialog unit is a quarter of the mean letter width across and an eighth of the font height
    // down. With a mean width of 7 and a height of 16 pixels, x 36 becomes 36 * 7 / 4 = 63 and a
    // height of 12 becomes 12 * 16 / 8 = 24.
    double bx = std::round(fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0);
    double by = fm.height();
    EXPECT_EQ(name->geometry(), QRect(int(std::lround(36 * bx / 4)), int(std::lround(8 * by / 8)),
                                      int(std::lround(44 * bx / 4)), int(std::lround(12 * by / 8))));
    // 88 units are the field's right edge at 36 + 44 = 80 plus a margin of 8.
    EXPECT_EQ(d->width(), int(std::lround(88 * bx / 4)));
    // A narrow dialog stacks its buttons: OK above Cancel.
    auto* ok = ctl<QPushButton>(d, 1);
    auto* cancel = ctl<QPushButton>(d, 2);
    EXPECT_EQ(ok->text(), "&OK");
    EXPECT_EQ(ok->x(), cancel->x());
    EXPECT_LT(ok->y(), cancel->y());
    // Picking an item runs the callback, whose column fills the dialog.
    name->setText("typed");
    kind->setCurrentIndex(2);
    // Qt emits activated when a user picks an item, not when setCurrentIndex is called, so the
    // test emits it to stand for the pick.
    emit kind->activated(2);
    // The callback sees the list in its full form, all items with the selection after @, while the
    // dialog's result below holds the selected item alone.
    EXPECT_EQ(name->text(), "kind a|b|c@c");
    // Clicked directly and not through click(), as a check box without a callback neither opens
    // nor closes a dialog.
    active->click();
    EXPECT_EQ(active->checkState(), Qt::Unchecked);
    name->setText("line");
    click(d, 1);
  }});
  EXPECT_EQ(texts(r), (Texts{"line", "c", "0"}));

  Args b;
  // One starting value for three fields: the others start empty. Without a title argument the
  // caption falls back to "Quillet".
  b.strs(3, 1, {"Name: |          |", "Kind: |C3|", "|B Active|"}).strs(1, 1, {"x"});
  lmtest::Result c = run(b, {[](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Quillet");
    click(d, 2);
  }});
  // A cancelled dialog keeps one row per value, with the marker in the first row and the rest
  // empty.
  EXPECT_EQ(texts(c), (Texts{"DLG_CANCEL", "", ""}));
}

TEST_F(DialogGui, OkAndUpdateCallbacks) {
  // An OK callback decides by what it returns. The number 0 keeps the dialog open and a nonzero
  // one closes it with the current values, while okcol below returns a string column that takes
  // the place of the result.
  eval("def okcb(v) { return v[1] == \"yes\" }");
  eval("def okcol(v) { return [\"from\"; \"callback\"] }");
  eval("def upd(v) { return [1, 0] }");
  Args a;
  // The E and O elements configure the dialog and take neither an id nor a value. That leaves the
  // edit fields 32000 and 32002, the button 32001 and the check box 32003. The button has no
  // value, so three starting values serve four controls.
  a.strs(2, 1, {"|E@upd||O Go@okcb|T label|  |", "|PButton||  ||B Box|"}).strs(3, 1, {"no", "b", "0"});
  lmtest::Result r = run(a, {[](QDialog* d) {
    EXPECT_EQ(ctl<QPushButton>(d, 1)->text(), " Go");
    // The update callback enabled the first control that is no static text
    // and disabled the second; the others kept their state.
    EXPECT_TRUE(ctl<QLineEdit>(d, 32000)->isEnabled());
    EXPECT_FALSE(ctl<QPushButton>(d, 32001)->isEnabled());
    EXPECT_TRUE(ctl<QLineEdit>(d, 32002)->isEnabled());
    EXPECT_TRUE(ctl<QCheckBox>(d, 32003)->isEnabled());
    click(d, 1);  // okcb gives 0: the dialog stays
    // Queued after the click above, so okcb has already seen "no" and refused by the time this
    // runs. The second click finds "yes" and closes the dialog.
    later([d] {
      EXPECT_TRUE(d->isVisible());
      ctl<QLineEdit>(d, 32000)->setText("yes");
      click(d, 1);
    });
  }});
  EXPECT_EQ(texts(r), (Texts{"yes", "b", "0"}));

  Args b;
  // The S after O asks for a single button. Cancel still exists as a control but is hidden, and
  // the callback's two rows are returned although the dialog has one value.
  b.strs(1, 1, {"|OSDone@okcol|  |"}).strs(1, 1, {"v"});
  lmtest::Result s = run(b, {[](QDialog* d) {
    EXPECT_FALSE(ctl<QPushButton>(d, 2)->isVisible());
    EXPECT_EQ(ctl<QPushButton>(d, 1)->text(), "Done");
    click(d, 1);
  }});
  EXPECT_EQ(texts(s), (Texts{"from", "callback"}));
}

TEST_F(DialogGui, ObjectOneParameterAndMissingCallbacks) {
  eval("m = obj_create(); m.count = 0;");
  // Callbacks may take fewer parameters than the dialog can offer: one gets the values alone even
  // though an object was passed, two gets the object as well. The 0 that two returns leaves the
  // controls as they are.
  eval("def one(v) { v[1] = \"one\"; return v }");
  eval("def two(v, o) { o.count = o.count + 1; return 0 }");
  Datum obj{};
  ASSERT_TRUE(ql_get_global(ctx_, "m", &obj));
  ASSERT_EQ(obj.type, DT_GC_OBJECT);
  // The object goes in as the fifth argument, shared as the interpreter
  // passes it (Args holds matrices only).
  Args a;
  a.strs(1, 1, {"|POne@one||PTwo@two||PNone@nosuch||  |"}).strs(1, 1, {"start"}).text("Obj").text("");
  Datum args[6] = {};
  // Argument slots count from 1, so args[0] stays empty and the object goes into slot 5.
  for (int k = 1; k <= 4; ++k) args[k] = a[k];
  args[5] = obj;
  const size_t events = event_log_count();
  // Stands in for run(), which takes an Args and so cannot carry the object. The lambda may
  // capture done by reference because DialogBox_ blocks below and the timer is deleted before this
  // scope ends.
  auto* poll = new QTimer;
  poll->setInterval(5);
  bool done = false;
  QObject::connect(poll, &QTimer::timeout, [&] {
    if (done || lmlib::dlg::open_dialogs() == 0) return;
    QDialog* d = lmlib::dlg::dialog_at(0);
    if (!d || !d->isVisible()) return;
    // Set before the clicks are queued, so later ticks leave the dialog alone.
    done = true;
    click(d, 32000);
    // Each click waits in its own later(), so the callback of the previous one has finished before
    // the next starts. The three buttons take 32000 to 32002, which makes the edit field 32003.
    later([d] {
      EXPECT_EQ(ctl<QLineEdit>(d, 32003)->text(), "one");
      click(d, 32001);
      later([d] {
        click(d, 32002);
        later([d] { click(d, 1); });
      });
    });
  });
  poll->start();
  CallInfo ci{0, 5, 1, ctx_};
  Datum* res = DialogBox_(args, &ci);
  delete poll;
  ASSERT_NE(res, nullptr);
  ASSERT_EQ(res[1].type, DT_STRING_MATRIX);
  // The text set by the first button survived the other two: one callback returned 0 and the other
  // did not exist.
  EXPECT_STREQ(res[1].u.m.str[1], "one");
  // The result belongs to the caller here: the matrix inside it is freed first, then the block
  // that holds it.
  vn_FreeMatrix(&res[1]);
  x_free(res);
  // Copies the field into a plain global that global_number can read. The 1 shows that the
  // callback counted in the script's own object and not in a copy, and that it ran once.
  eval("mc = m.count;");
  EXPECT_EQ(global_number("mc"), 1.0);
  // The missing function left one error entry under its name.
  ASSERT_GT(event_log_count(), events);
  const EventEntry* e = event_log_at(event_log_count() - 1);
  EXPECT_EQ(e->category, EVENT_ERROR);
  EXPECT_STREQ(e->source, "nosuch");
  EXPECT_STRNE(e->text, "");
}

TEST_F(DialogGui, ListsDoubleClickAndSeparators) {
  Args a;
  // A leading \x01 makes that character the separator and \x02 the start of the selection, so
  // items can contain | and @. The last list allows free text: "p|q@q|own" selects q and then
  // shows "own", which is no item.
  a.strs(1, 1, {"|L3      ||M3     @pick||D3   |"}).strs(3, 1, {"a|b|c@b", "\x01x\x01y\x01z\x02z", "p|q@q|own"});
  eval("def pick(v) { return 0 }");
  lmtest::Result r = run(a, {[](QDialog* d) {
    auto* l = ctl<QListWidget>(d, 32000);
    auto* m = ctl<QListWidget>(d, 32001);
    auto* c = ctl<QComboBox>(d, 32002);
    ASSERT_TRUE(l && m && c);
    EXPECT_EQ(l->currentItem()->text(), "b");
    EXPECT_EQ(m->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(m->selectedItems().size(), 1);
    EXPECT_EQ(c->currentText(), "own");
    // Adds x to the selection that already holds z. The result lists both in the order of the
    // items and with the \x01 separator the list came with.
    m->item(0)->setSelected(true);
    // A list box without a callback closes the dialog on a double click.
    QListWidgetItem* it = l->item(2);
    l->setCurrentItem(it);
    // Emitted from the event loop, since the double click closes the dialog that owns the list and
    // the item.
    later([l, it] { emit l->itemDoubleClicked(it); });
  }});
  EXPECT_EQ(texts(r), (Texts{"c", "\x01x\x01z", "own"}));
}

TEST_F(DialogGui, UnchangedMarkerKeepsLists) {
  // A lone \x03 tells the dialog to leave that control as it is. Without it, a callback that
  // changes one field would have to send back whole lists. The doubled backslash lets the script,
  // not C++, read the escape.
  eval("def keep(v) { return [\"\\x03\"; \"\\x03\"; \"new\"] }");
  Args a;
  a.strs(1, 1, {"|L3      ||RM2 Head||PKeep@keep||    |"}).strs(3, 1, {"a|b|c@b", "r1|r2@r2", "old"});
  lmtest::Result r = run(a, {[](QDialog* d) {
    click(d, 32002);
    later([d] {
      EXPECT_EQ(ctl<QLineEdit>(d, 32003)->text(), "new");
      EXPECT_EQ(ctl<QListWidget>(d, 32000)->count(), 3);
      EXPECT_EQ(ctl<QTableWidget>(d, 32001)->rowCount(), 2);
      click(d, 1);
    });
  }});
  EXPECT_EQ(texts(r), (Texts{"b", "r2", "new"}));
}

TEST_F(DialogGui, PropertyListEditors) {
  // A row's callback gets the row's fields, with the current value in row[2]. The first returned
  // element is the new value, or for a drop list its choices with the selection; the second
  // replaces the row's tag.
  eval("def colours(row) { return [\"red|green|blue@\" + row[2]; \"tagged\"] }");
  eval("def pick(row) { return [\"picked\"; \"t2\"] }");
  Args a;
  // Rows are separated by line feeds, and their fields by tabs: label, value, editor code,
  // callback, tag. E5 is an edit field of at most 5 characters, X a read-only one, C a drop list
  // and B a button.
  a.strs(2, 1, {"|N5                                        |", "|  |"})
      .strs(2, 1, {"Width\tabcdefgh\tE5\t\tw\nName\tfixed\tX\nColour\tgreen\tC\tcolours\tc\nFile\tf\tB\tpick\tb", "after"});
  lmtest::Result r = run(a, {[](QDialog* d) {
    auto* p = dynamic_cast<lmlib::dlg::PropertyList*>(ctl<QWidget>(d, 32000));
    ASSERT_NE(p, nullptr);
    p->setCurrentRow(0);
    // The editor is replaced whenever another row becomes current, so it is fetched anew after
    // each key that moves on. The starting value "abcdefgh" is already cut to the 5 characters
    // that E5 allows.
    auto* e = qobject_cast<QLineEdit*>(p->editor());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text(), "abcde");
    EXPECT_EQ(e->maxLength(), 5);
    EXPECT_FALSE(e->isReadOnly());
    key(e, Qt::Key_Tab);
    EXPECT_EQ(p->currentRow(), 1);
    e = qobject_cast<QLineEdit*>(p->editor());
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isReadOnly());
    // Return moves to the next row just as Tab does, from a read-only editor too.
    key(e, Qt::Key_Return);
    EXPECT_EQ(p->currentRow(), 2);
    auto* drop = qobject_cast<QComboBox*>(p->editor());
    ASSERT_NE(drop, nullptr);
    // Kind 0 is the drop list; the button in the next row reports 2.
    EXPECT_EQ(p->editor_kind(), 0);
    EXPECT_EQ(drop->count(), 3);
    EXPECT_EQ(drop->currentText(), "green");
    drop->setCurrentIndex(2);
    emit drop->activated(2);
    key(drop, Qt::Key_Tab);
    EXPECT_EQ(p->editor_kind(), 2);
    // The click runs pick, and the editor is gone once the callback's value has been taken over.
    qobject_cast<QPushButton*>(p->editor())->click();
    EXPECT_EQ(p->editor(), nullptr);
    // Tab in the last row's editor leaves the list.
    p->setCurrentRow(3);
    // Going back a row opens an editor again after the button closed the last one. The first Tab
    // then leads to the last row and the second out of the list.
    p->setCurrentRow(2);
    key(p->editor(), Qt::Key_Tab);
    key(p->editor(), Qt::Key_Tab);
    QWidget* f = d->focusWidget();
    EXPECT_TRUE(f && f != p && !p->isAncestorOf(f)) << (f ? f->metaObject()->className() : "none");
    // The split stops at 90 % of the row width.
    const int w = p->viewport()->width();
    const int s = p->split();
    // Grabs the split line and drags it 50 pixels beyond the right edge. With a width of 200 the
    // split stops at 200 * 9 / 10 = 180.
    mouse(p->viewport(), QEvent::MouseButtonPress, {s, 5});
    mouse(p->viewport(), QEvent::MouseMove, {w + 50, 5}, Qt::NoButton);
    mouse(p->viewport(), QEvent::MouseButtonRelease, {w + 50, 5});
    EXPECT_EQ(p->split(), w * 9 / 10);
    click(d, 1);
  }});
  // Each row returns as label, value and tag, without the editor code and the callback. Colour and
  // File carry the tags their callbacks gave, Width keeps its own, and Name, which had none, ends
  // in an empty field.
  EXPECT_EQ(texts(r), (Texts{"Width\tabcde\tw\nName\tfixed\t\nColour\tblue\ttagged\nFile\tpicked\tt2", "after"}));
}

TEST_F(DialogGui, FilteringListBeepsAndCompletes) {
  Args a;
  a.strs(1, 1, {"|Ca3      ||  |"}).strs(2, 1, {"apple|banana|blueberry|cherry@cherry", "x"});
  lmtest::Result r = run(a, {[](QDialog* d) {
    auto* c = dynamic_cast<lmlib::dlg::FilterCombo*>(ctl<QComboBox>(d, 32000));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->currentText(), "cherry");
    // Typing "b" shows the two b items and completes the first.
    c->lineEdit()->setText("b");
    // setText does not emit textEdited, which Qt keeps for typing, so the test emits it to start
    // the filter.
    emit c->lineEdit()->textEdited("b");
    EXPECT_EQ(c->count(), 2);
    EXPECT_EQ(c->currentText(), "banana");
    // The completed part is selected, so the next typed character replaces it: after "b" the field
    // reads "banana" with "anana" marked.
    EXPECT_EQ(c->lineEdit()->selectedText(), "anana");
    // The matches drop down under the field, which keeps the typing.
    ASSERT_NE(c->match_popup(), nullptr);
    EXPECT_TRUE(c->match_popup()->isVisible());
    EXPECT_EQ(static_cast<QAbstractItemView*>(c->match_popup())->model()->rowCount(), 2);
    // A text that begins no item beeps when the field is left.
    const int beeps = lmlib::dlg::beep_count();
    c->lineEdit()->setText("zz");
    emit c->lineEdit()->textEdited("zz");
    // Leaving the field with "zz" fails: one beep, and the text is cleared. The beep counter runs
    // on across dialogs, hence the comparison with the count taken before.
    EXPECT_FALSE(c->validate());
    EXPECT_EQ(lmlib::dlg::beep_count(), beeps + 1);
    EXPECT_EQ(c->currentText(), "");
    c->lineEdit()->setText("blue");
    // "blue" begins blueberry and is accepted, which also brings back all four items. Index 2
    // below therefore counts in the full list, not among the matches.
    EXPECT_TRUE(c->validate());
    EXPECT_EQ(c->count(), 4);
    c->setCurrentIndex(2);
    click(d, 1);
  }});
  EXPECT_EQ(texts(r), (Texts{"blueberry", "x"}));
}

TEST_F(DialogGui, TreeFilledOnDemand) {
  // Supplies the children of the item whose path is passed, judged by the last datum on that path.
  // A datum of 0 asks for the top level, A and C; 1, the datum of A, gives B and D. In each row
  // the label comes first, then the datum, then whether the item gets an expander. For C the
  // answer is 0, so it has no children.
  eval(
      "def tExpand(labels, data) { last = -1; for (x in data) { last = x };"
      "  if (last == 0) { return [\"A\", \"1\", \"1\", \"0\"; \"C\", \"3\", \"1\", \"0\"] };"
      "  if (last == 1) { return [\"B\", \"2\", \"0\", \"0\"; \"D\", \"4\", \"0\", \"0\"] };"
      "  return 0 }");
  // The script names its images in Windows-1252: "Bild_ä" is found, and
  // a missing image is logged under its name as the system writes it.
  char tmpl[] = "/tmp/dlg_images_XXXXXX";
  // A fresh directory keeps runs apart. The assertion stops the test here, as everything below
  // needs the path.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string images = tmpl;
  QImage square(8, 8, QImage::Format_RGB32);
  square.fill(Qt::red);
  ASSERT_TRUE(square.save(QString::fromUtf8(images + "/Bild_\xC3\xA4.png"), "PNG"));
  eval(("def tGetImageList() { return [\"" + images + "/Bild_\xE4.png\"; \"/nonexistent/icon_\xE4.bmp\"] }").c_str());
  // Runs when the selection moves and copies the last label of the path into the edit field, where
  // the test can see which item was reported.
  eval("def tSelChanged(v, labels, data) { l = \"\"; for (x in labels) { l = x }; v[2] = l; return v }");
  const size_t events = event_log_count();
  Args a;
  // The element names just the prefix t, from which tExpand, tGetImageList and tSelChanged are
  // found. The starting value is a path, so A has to be filled before D can be selected. Its
  // literal is split because C++ would read \x01D as a single character.
  a.strs(1, 1, {"|A5          @t||  |"}).strs(2, 1, {"A\x01" "D\x03reset\x03select", "x"});
  lmtest::Result r = run(a, {[](QDialog* d) {
    auto* t = ctl<QTreeWidget>(d, 32000);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->topLevelItemCount(), 2);
    QTreeWidgetItem* cur = t->currentItem();
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(cur->text(0), "D");
    EXPECT_EQ(cur->parent()->text(0), "A");
    // An item whose Expand gives nothing useful loses its expander.
    QTreeWidgetItem* c = t->topLevelItem(1);
    EXPECT_EQ(c->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // Expanding C asks the script for its children, and the answer 0 removes the expander.
    c->setExpanded(true);
    EXPECT_EQ(c->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    EXPECT_EQ(ctl<QLineEdit>(d, 32001)->text(), "D");
    t->setCurrentItem(t->topLevelItem(0)->child(0));
    // Queued so that the change of selection has reached tSelChanged before the field is read.
    later([d] {
      EXPECT_EQ(ctl<QLineEdit>(d, 32001)->text(), "B");
      click(d, 1);
    });
  }});
  // The selection comes back as the labels of the path, then \x02, then the data of the same path,
  // both joined by \x01.
  EXPECT_EQ(texts(r), (Texts{"A\x01" "B\x02" "1\x01" "2", "B"}));
  std::vector<std::string> failed;
  // Looks just at entries added since the start and picks the image failures, so other messages do
  // not matter. The picture with the same letter in its name must not appear among them.
  for (size_t k = events; k < event_log_count(); ++k)
    if (std::string(event_log_at(k)->text) == "Load Image failed") failed.push_back(event_log_at(k)->source);
  EXPECT_EQ(failed, std::vector<std::string>{"/nonexistent/icon_\xC3\xA4.bmp"});
  std::system(("rm -rf '" + images + "'").c_str());
}

TEST_F(DialogGui, VirtualReportList) {
  eval("vrows = 40;");
  // One function answers all requests of the list: 3 asks for the column titles, 2 for the number
  // of rows, anything else for the text of a cell.
  eval(
      "def cell(row, col, request) { global vrows;"
      "  if (request == 3) { return [\"Name\", \"Size\"] };"
      "  if (request == 2) { return vrows };"
      "  if (col == 1) { return \"row\" }; return \"size\" }");
  eval("def none(v) { global vrows; vrows = 0; v[1] = \"3\"; return v }");
  Args a;
  // The three @ leave the first two callback places empty, so cell lands in the third, which makes
  // the list ask for its contents instead of holding them.
  a.strs(2, 1, {"|R5,60 x@@@cell|", "|PNone@none|"}).strs(1, 1, {"1"});
  lmtest::Result r = run(a, {[](QDialog* d) {
    auto* v = ctl<QTableView>(d, 32000);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->model()->rowCount(), 40);
    EXPECT_EQ(v->model()->columnCount(), 2);
    EXPECT_EQ(v->model()->headerData(1, Qt::Horizontal).toString(), "Size");
    // Cells are asked for outside painting, a moment after the list needs them.
    when([v] { return v->model()->index(0, 1).data().toString() == "size"; },
         [d, v] {
           EXPECT_EQ(v->model()->index(3, 0).data().toString(), "row");
           // A count of 0 keeps the rows the list has.
           click(d, 32001);
           later([d, v] {
             EXPECT_EQ(v->model()->rowCount(), 40);
             // Model rows count from 0, so this is the third row. The selected row is returned as
             // its cell texts joined by a tab.
             v->selectRow(2);
             click(d, 1);
           });
         });
  }});
  EXPECT_EQ(texts(r), (Texts{"row\tsize"}));
}

TEST_F(DialogGui, ReportListChecksAndColumnClicks) {
  // Reports the column and direction it was given in the edit field. An unexpected column shows as
  // "col ?", which makes a wrong number visible in the failed comparison.
  eval(
      "def sorted(v, index, col, dir) { s = \"col ?\"; if (col == 3) { s = \"col 3\" };"
      "  if (dir == 0) { s = s + \" dir 0\" } else { s = s + \" dir 1\" }; v[2] = s; return v }");
  Args a;
  // With the B flag the first field of a row is its check state, 1 or 0. The selection after @
  // names a row by its texts without that field: "c\td" finds "0\tc\td".
  a.strs(2, 1, {"|RB3,50 First\tSecond @@sorted|", "|          |"}).strs(2, 1, {"1\ta\tb|0\tc\td@c\td", ""});
  lmtest::Result r = run(a, {[](QDialog* d) {
    auto* t = ctl<QTableWidget>(d, 32000);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->columnCount(), 2);
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), "Second");
    EXPECT_EQ(t->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(t->item(1, 0)->text(), "c");
    EXPECT_TRUE(t->item(1, 0)->isSelected());
    // The check state counts as the first field, so header section 1, the title Second, reaches
    // the callback as column 3. A second click on the same header turns the direction round.
    emit t->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(ctl<QLineEdit>(d, 32001)->text(), "col 3 dir 0");
    emit t->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(ctl<QLineEdit>(d, 32001)->text(), "col 3 dir 1");
    t->item(1, 0)->setCheckState(Qt::Checked);
    click(d, 1);
  }});
  // The selected row is returned with its check state as it is now, 1 after the change above. The
  // first row is checked too but not selected, so it is left out.
  EXPECT_EQ(texts(r), (Texts{"1\tc\td", "col 3 dir 1"}));
}

TEST_F(DialogGui, NestedDialogHelpAndEnable) {
  // Static, because the handler is a plain function pointer and its lambda can therefore capture
  // nothing.
  static std::string asked;
  EXPECT_EQ(SetScriptDialogHelpHandler([](const char* k, const char* f) { asked = std::string(k) + "|" + f; }),
            nullptr);
  // Opens a second dialog from inside a callback of the first and puts its result into v[1], so
  // the outer edit field shows whether the inner values came through.
  eval("def inner(v) { w = DialogBox([\"Inner: |        |\"], [\"in\"], \"Inner\"); v[1] = w[1]; return v }");
  Args a;
  // The fourth argument names the help as keyword@file, and the handler gets the two halves
  // separately.
  a.strs(1, 1, {"|POpen@inner||          |"}).strs(1, 1, {"out"}).text("Outer").text("topic@manual.chm");
  lmtest::Result r = run(a, {[](QDialog* d) {
                               EXPECT_EQ(SLDialogHasHelp(), 1);
                               ASSERT_NE(ctl<QPushButton>(d, 57670), nullptr);
                               EXPECT_EQ(ctl<QPushButton>(d, 57670)->text(), "Help");
                               click(d, 57670);
                               later([d] {
                                 EXPECT_EQ(asked, "topic|manual.chm");
                                 // Emptied so that the check after F1 cannot pass on what the Help
                                 // button left.
                                 asked.clear();
                                 key(ctl<QLineEdit>(d, 32001), Qt::Key_F1);
                                 later([d] {
                                   EXPECT_EQ(asked, "topic|manual.chm");
                                   click(d, 32000);
                                 });
                               });
                             },
                             [](QDialog* inner) {
                               QDialog* outer = lmlib::dlg::dialog_at(0);
                               EXPECT_EQ(lmlib::dlg::open_dialogs(), 2);
                               EXPECT_EQ(inner->parentWidget(), outer);
                               EXPECT_TRUE(inner->isEnabled());
                               EXPECT_EQ(inner->windowTitle(), "Inner");
                               // The question is about the innermost dialog, which has no help,
                               // although the outer one does.
                               EXPECT_EQ(SLDialogHasHelp(), 0);
                               // The outer dialog is disabled while its callback runs.
                               EXPECT_FALSE(outer->isEnabled());
                               // Enables the outer dialog while its callback is still running.
                               // With no dialog open the same call returns 0, as checked further
                               // down.
                               EXPECT_EQ(DialogBox_Enable(), 1);
                               EXPECT_TRUE(outer->isEnabled());
                               ctl<QLineEdit>(inner, 32000)->setText("deep");
                               click(inner, 1);
                               // The inner dialog closes from the event loop and the outer
                               // callback goes on after that, so the test polls until one dialog
                               // is left instead of looking right away.
                               when([] { return lmlib::dlg::open_dialogs() == 1; },
                                    [outer] {
                                      EXPECT_EQ(ctl<QLineEdit>(outer, 32001)->text(), "deep");
                                      click(outer, 1);
                                    });
                             }});
  // The handler is global to the process. It is taken out again so that other tests find none
  // installed.
  SetScriptDialogHelpHandler(nullptr);
  EXPECT_EQ(texts(r), (Texts{"deep"}));
  EXPECT_EQ(SLDialogHasHelp(), 0);
  EXPECT_EQ(DialogBox_Enable(), 0);

  // A keyword alone gives no Help button and an entry in the event log.
  const size_t events = event_log_count();
  Args b;
  b.strs(1, 1, {"|  |"}).strs(1, 1, {"v"}).text("c").text("just a keyword");
  lmtest::Result s = run(b, {[](QDialog* d) {
    EXPECT_EQ(ctl<QPushButton>(d, 57670), nullptr);
    click(d, 1);
  }});
  // Exactly one entry was added, so index events, the count taken before the call, is that entry.
  ASSERT_EQ(event_log_count(), events + 1);
  EXPECT_EQ(event_log_at(events)->category, EVENT_MESSAGE);
  EXPECT_STREQ(event_log_at(events)->source, "DialogBox");
  EXPECT_STREQ(event_log_at(events)->text, "Missing @ in help string");
}

// Every kind in one dialog, grabbed into dialog_every_kind.png in the test's
// working folder for a look.
TEST_F(DialogGui, EveryKindPicture) {
  // Gives the same two children for whatever item is asked about, which is enough for a picture.
  eval("def sExpand(labels, data) { return [\"Measurements\", \"1\", \"1\", \"0\"; \"Notes\", \"2\", \"0\", \"0\"] }");
  Args a;
  // The empty lines make room for controls several lines high: a list of 3 lines takes its own
  // line and the two below it. The two check boxes after G3 lie inside the group frame.
  a.strs(16, 1,
         {"Name:     |                        |   Password: |X              |",
          "Kind:     |C4          |               Combo:    |D4             |",
          "Filter:   |Ca4         | |BActive      |  |PBrowse...|",
          "List:     |L3          |               Multi:    |M3               |",
          "", "",
          "|G3 Options                  |     |R3,44 Channel\tUnit\tRate@@@|",
          "   |BFirst choice|",
          "   |BSecond choice|",
          "Props:    |N4                                                       |",
          "", "", "",
          "Tree:     |A3                 @s|  |S2 A value text|  |SF2 Read-only text|",
          "", ""})
      .strs(16, 1,
            {"Signal 7", "secret", "linear|logarithmic|polar@logarithmic", "red|green|blue@green|teal",
             "apple|banana|cherry@banana", "1", "one|two|three|four@two", "alpha|beta|gamma@alpha|gamma",
             "Output", "Speed\tkm/h\t100 Hz|Torque\tNm\t10 Hz@Torque\tNm\t10 Hz", "1", "2",
             "Width\t12.5\tE8\nColour\tgreen\tC\nFile\tdata.csv\tB\nMode\tfast", "",
             "A value text\non two lines", "Read-only\ntext"})
      .text("Every kind");
  lmtest::Result r = run(a, {[](QDialog* d) {
    // The grab waits for the dialog's first events, and processEvents then handles what is still
    // pending, so the picture shows the finished dialog.
    later([d] {
      QApplication::processEvents();
      QImage img = d->grab().toImage();
      EXPECT_GT(img.width(), 300);
      EXPECT_TRUE(img.save(QDir::current().filePath("dialog_every_kind.png")));
      click(d, 2);
    });
  }});
  // Cancelling returns a row per value, of which the marker in the first is what counts here.
  EXPECT_EQ(texts(r)[0], "DLG_CANCEL");

  // A narrow dialog with help stacks its three buttons.
  Args b;
  b.strs(2, 1, {"Value: |        |", "|BKeep|"}).strs(2, 1, {"42", "1"}).text("Narrow").text("value@manual.chm");
  lmtest::Result n = run(b, {[](QDialog* d) {
    later([d] {
      EXPECT_TRUE(d->grab().toImage().save(QDir::current().filePath("dialog_narrow_help.png")));
      click(d, 2);
    });
  }});
  EXPECT_EQ(texts(n)[0], "DLG_CANCEL");
}

TEST_F(DialogGui, OwnerDisabledWindowsAndLineEnds) {
  OwnerFrame frame;
  QWidget owner, main, sheet;
  // The frame holds bare pointers to widgets of this scope and is itself registered by address, so
  // it is unregistered again before the test returns.
  frame.owner = &owner;
  frame.main = &main;
  frame.sheet = &sheet;
  SetMainFrameWnd(&frame);
  Args a;
  // The title is given but null, which leaves the caption empty. A missing title argument would
  // show "Quillet" instead.
  a.strs(1, 1, {"|2          |"}).strs(1, 1, {"first\nsecond\r\n"}).strs(1, 1, {nullptr});
  lmtest::Result r = run(a, {[&](QDialog* d) {
    EXPECT_EQ(d->parentWidget(), &owner);
    EXPECT_FALSE(main.isEnabled());
    EXPECT_FALSE(sheet.isEnabled());
    EXPECT_EQ(d->windowTitle(), "");
    auto* e = ctl<QPlainTextEdit>(d, 32000);
    ASSERT_NE(e, nullptr);
    // Both "\n" and "\r\n" end a line, and the one at the end of the text opens an empty third
    // line.
    EXPECT_EQ(e->blockCount(), 3);
    EXPECT_EQ(e->toPlainText(), "first\nsecond\n");
    // appendPlainText starts a new paragraph after that empty line, which is why the result has
    // two line feeds before "third".
    e->appendPlainText("third");
    click(d, 1);
  }});
  SetMainFrameWnd(nullptr);
  // Both windows, disabled while the dialog was open, are usable again after it closes.
  EXPECT_TRUE(main.isEnabled());
  EXPECT_TRUE(sheet.isEnabled());
  EXPECT_EQ(texts(r), (Texts{"first\nsecond\n\nthird"}));
}

TEST_F(DialogGui, CallbackDestroysItsDialog) {
  // The callback finds its own dialog by class and title and destroys it, then still returns
  // values. With no dialog left to fill, the call ends as if cancelled.
  eval("def kill(v) { DestroyWindow(FindWindow(\"#32770\", \"Doomed\")); return v }");
  Args a;
  a.strs(1, 1, {"|PKill@kill||    |"}).strs(1, 1, {"v"}).text("Doomed");
  lmtest::Result r = run(a, {[](QDialog* d) { click(d, 32000); }});
  EXPECT_EQ(texts(r), (Texts{"DLG_CANCEL"}));
  EXPECT_EQ(lmlib::dlg::open_dialogs(), 0);
}

TEST_F(DialogGui, SeventeenthNestedDialogFails) {
  // Each dialog opened by this callback has a button that runs the callback again, so every click
  // goes one level deeper.
  eval("def deeper(v) { w = DialogBox([\"|PDeeper@deeper||  |\"], [\"x\"], \"Level\"); return v }");
  const size_t events = event_log_count();
  Args a;
  a.strs(1, 1, {"|PDeeper@deeper||  |"}).strs(1, 1, {"x"}).text("Level");
  std::vector<Step> steps;
  // The call below opens dialog 1, and these 15 clicks open dialogs 2 to 16. The last step then
  // tries for the seventeenth.
  for (int k = 0; k < 15; ++k) steps.push_back([](QDialog* d) { click(d, 32000); });
  steps.push_back([events](QDialog* d) {
    EXPECT_EQ(lmlib::dlg::open_dialogs(), 16);
    click(d, 32000);
    // The 17th call fails inside the callback, which is logged; then every
    // dialog is cancelled from the top down.
    when([events] { return event_log_count() > events; },
         [] {
           auto* t = new QTimer;
           t->setInterval(5);
           QObject::connect(t, &QTimer::timeout, [t] {
             int n = lmlib::dlg::open_dialogs();
             // The timer removes itself on the first tick that finds no dialog open.
             if (n == 0) return t->deleteLater();
             QDialog* top = lmlib::dlg::dialog_at(n - 1);
             // A dialog is disabled while its callback runs, so one that is not yet enabled is
             // waiting for a callback to finish and is left for a later tick. Each tick closes at
             // most one.
             if (top && top->isVisible() && top->isEnabled()) top->reject();
           });
           t->start();
         });
  });
  lmtest::Result r = run(a, steps);
  EXPECT_EQ(texts(r), (Texts{"DLG_CANCEL"}));
  ASSERT_GT(event_log_count(), events);
  // Index events is the first entry after the start, and its source names the callback that
  // failed.
  EXPECT_STREQ(event_log_at(events)->source, "deeper");
  EXPECT_STREQ(event_log_at(events)->text, "error occured");
}

TEST_F(DialogGui, OnlyStaticTextShowsNothing) {
  Args a;
  a.strs(2, 1, {"Just text", "|TMore|"}).strs(1, 1, {"v"});
  // Without a control that carries a value no dialog opens and the call returns -1 at once, so
  // there is no need for the timers of run().
  EXPECT_EQ(call(DialogBox_, a, ctx_).num(), -1.0);
  EXPECT_EQ(lmlib::dlg::open_dialogs(), 0);
}

}  // namespace
