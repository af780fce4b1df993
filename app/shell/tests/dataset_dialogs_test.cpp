// The 1D and 2D dataset dialog with its bar, hatch and error-bar dialogs,
// driven as a user drives them through the dataset's property command.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialog_driver.h"
#include "dialogs/dataset_dialogs.h"
#include "dialogs/property_dialogs.h"
#include "dialogs/script_dialogs.h"
#include "dialogs/style_dialogs.h"
#include "dialogs/style_combos.h"
#include "lm_sl/quillet.h"
#include "sheet_fixture.h"
#include "dialogs/dialog_bases.h"
#include "util/util_profile.h"

namespace {

// Controls carry their numeric id as object name, so each helper here searches by that number.
// findChild() descends the whole tree, takes the first match and gives null when none has the
// right type; callers dereference it unchecked, so a wrong id crashes the test instead of failing
// an expectation. Where two pages hold the same ids, as in the error-bar sheet, pass the page and
// not the dialog.
QCheckBox* CheckOf(QWidget& d, int id) { return d.findChild<QCheckBox*>(QString::number(id)); }
QWidget* Control(QWidget& d, int id) { return d.findChild<QWidget*>(QString::number(id)); }
CSpinButton* SpinOf(QWidget& d, int id) { return d.findChild<CSpinButton*>(QString::number(id)); }
QString TextOf(QWidget& d, int id) { return DialogField(&d, id)->text(); }
// setText() replaces the whole content without key events, and it works on a disabled field too. A
// test that needs real keys has to send them with QTest.
void Type(QWidget& d, int id, const char* text) { DialogField(&d, id)->setText(QString::fromUtf8(text)); }

// A private profile for the error-bar keys, and a script context whose
// functions the dialog's hook finds.
class DatasetDialogs : public SheetFixture {
 protected:
  // The base fixture comes first because it provides `upper`. The profile is redirected before a
  // dialog can run, so the error-bar keys go to a temporary file that starts empty.
  void SetUp() override {
    SheetFixture::SetUp();
    char tmpl[] = "/tmp/kvdsdlgXXXXXX";
    // mkstemp() writes the final name into tmpl and creates the file; just the name is needed
    // afterwards, so the descriptor is closed at once.
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    ini = std::string(tmpl);
    util_set_profile_location(ini.c_str(), nullptr);
    InstallDatasetDialogs();
    ctx = ql_create();
    // The cast gives null when the first item is not an XY dataset, and the assertion below then
    // stops the test before its body uses ds.
    ds = dynamic_cast<diagram::CXYDataSet*>(upper->DataSets().Items().front());
    ASSERT_TRUE(ds);
  }
  // The dialogs are removed before the script context goes, and the profile location is reset
  // before its file is deleted. The base fixture goes last, as it was set up first.
  void TearDown() override {
    RemoveDatasetDialogs();
    ql_destroy(ctx);
    util_set_profile_location(nullptr, nullptr);
    std::remove(ini.c_str());
    SheetFixture::TearDown();
  }
  // Running the loaded text is what executes its def statements, so the functions exist in ctx
  // afterwards. No outcome is checked here: a mistake in the script shows up as a failed
  // expectation in the test.
  void Run(const char* text) {
    ql_load_text(ctx, text);
    ql_run(ctx);
  }
  // Returns a copy of the record in the library, so a value taken before an edit can be compared
  // with one taken after it or after an undo.
  XYCONFIG2 Config() const {
    XYCONFIG2 c;
    XY_GetConfig(ds->LibraryHandle(), &c);
    return c;
  }
  // The default "<unset>" tells a missing key from one stored with an empty value.
  std::string Setting(const char* key) {
    char buf[128] = {0};
    util_get_profile_string("settings", key, "<unset>", buf, sizeof buf);
    return buf;
  }
  // Runs the dataset dialog on a record copy without a dataset.
  int RunPlain(CXYDataDlg& d, const std::function<void(CXYDataDlgUi&)>& drive) {
    // The dialog is built but not executed: no event loop runs, and drive() calls its methods
    // directly.
    CXYDataDlgUi dlg(d);
    drive(dlg);
    // A QDialog's result is Rejected until accept() goes through, so a refused OK and a dialog
    // nobody answered both give 2.
    return dlg.result() == QDialog::Accepted ? 1 : 2;
  }

  std::string ini;
  // Owned by the fixture. A test may destroy it and put a new context here, and TearDown then
  // frees that one.
  ScriptContext* ctx = nullptr;
  // Borrowed from the data sets of `upper`; the fixture does not release it.
  diagram::CXYDataSet* ds = nullptr;
};

}  // namespace

// The user's path: a red circle of 0.3 cm, cross-hatched bars and error
// bars of 5 %; OK applies everything as one undo step.
TEST_F(DatasetDialogs, SymbolBarsAndErrorBarsWithOneUndo) {
  const XYCONFIG2 before = Config();
  const std::string name = ds->GetObjectName();
  // Handlers queued with Then() answer the dialogs in the order these open. The three style
  // dialogs open while the first handler is still running, so the order of the Then() calls has to
  // match that of the OnStyleButton() calls.
  DialogDriver driver;
  driver.Then([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "1D and 2D Dataset");
    auto& ui = dynamic_cast<CXYDataDlgUi&>(d);
    EXPECT_FALSE(ui.OneDShown());
    ui.OnStyleButton(kDataSymbolStyle);
    ui.OnStyleButton(kDataBarStyle);
    ui.OnStyleButton(kDataErrorBarStyle);
    // Nobody clicked these boxes: accepting a style dialog checks the box belonging to it.
    EXPECT_TRUE(CheckOf(d, kDataSymbols)->isChecked());
    EXPECT_TRUE(CheckOf(d, kDataBars)->isChecked());
    EXPECT_TRUE(CheckOf(d, kDataErrorBars)->isChecked());
    Type(d, kDataName, "Measured");
    Type(d, kDataLegend, "legend");
    DialogDriver::Ok(d);
  });
  driver.Then([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Symbol");
    DialogDriver::Pick(d, kSymbolShape, 2);       // circle
    DialogDriver::Pick(d, kSymbolFillColour, 9);  // red
    Type(d, kSymbolSize, "0.3");
    DialogDriver::Ok(d);
  });
  driver.Then([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Bar Style");
    CheckOf(d, kBarHatched)->setChecked(true);
    DialogDriver::Pick(d, kHatchType, 2);  // cross-hatch
    DialogDriver::Ok(d);
  });
  driver.Then([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Errorbars");
    // The sheet opens on its Y page. Both pages use the same control ids, so the search is limited
    // to this page.
    QWidget& y = *d.findChild<QTabWidget*>()->currentWidget();
    // This choice of mode and the choice of direction on the next line are independent: checking
    // the second leaves the first set, as the flags compared at the end show.
    y.findChild<QRadioButton*>(QString::number(kErrorBarPercentage))->setChecked(true);
    y.findChild<QRadioButton*>(QString::number(kErrorBarPlusMinus))->setChecked(true);
    Type(y, kErrorBarPercentageValue, "5");
    DialogDriver::Ok(d);
  });
  // Blocks until the dialog closes, with all four handlers running inside this call; 1 means OK.
  EXPECT_EQ(ds->EditProperties(nullptr), 1);
  // Nothing left in the queue proves that each of the four dialogs really opened.
  EXPECT_EQ(driver.Pending(), 0);
  const XYCONFIG2 after = Config();
  EXPECT_EQ(after.symbol.shape, 2);
  EXPECT_EQ(after.symbol.size, 0.3);
  // The colour keeps red in its low byte, so full red is 0x0000FF and not 0xFF0000.
  EXPECT_EQ(after.symbol.fillColor, 0x0000FFu);
  EXPECT_EQ(after.displayFlags & (XY_SHOW_SYMBOLS | XY_SHOW_BARS | XY_SHOW_ERRORBARS),
            XY_SHOW_SYMBOLS | XY_SHOW_BARS | XY_SHOW_ERRORBARS);
  EXPECT_EQ(after.barFlags & XY_BAR_HATCHED, XY_BAR_HATCHED);
  // The list position 2 picked above stands for hatch type 10; position and stored type are
  // different numbers.
  EXPECT_EQ(HatchType(after.barHatch), 10);
  EXPECT_EQ(after.yError.flags, XY_ERR_FRACTION | XY_ERR_PLUS | XY_ERR_MINUS);
  // The field takes a percentage and the record a fraction: 5 / 100 = 0.05.
  EXPECT_DOUBLE_EQ(after.yError.value, 0.05);
  EXPECT_EQ(ds->GetObjectName(), "Measured");
  EXPECT_EQ(ds->GetLegendText(), "legend");
  // One step: undo restores the record and the texts.
  ASSERT_EQ(page.GetUndoStack().StepCount(), 1);
  // A single Undo() has to bring back the record and the name together, which is why the step
  // count is asserted first.
  page.GetUndoStack().Undo();
  const XYCONFIG2 undone = Config();
  EXPECT_EQ(undone.symbol.shape, before.symbol.shape);
  EXPECT_EQ(undone.displayFlags, before.displayFlags);
  EXPECT_EQ(undone.barFlags, before.barFlags);
  EXPECT_EQ(undone.yError.flags, before.yError.flags);
  EXPECT_EQ(ds->GetObjectName(), name);
}

// A sub-dialog cancelled leaves the record and its check box alone.
TEST_F(DatasetDialogs, CancelledSubDialogsChangeNothing) {
  XYCONFIG2 cfg;
  cfg.displayFlags = 0;
  const XYCONFIG2 copy = cfg;
  CXYDataDlg d("", &cfg, 0, nullptr);
  DialogDriver driver;
  // One cancelling handler for each of the four style buttons pressed below; the two counts have
  // to agree.
  for (int k = 0; k < 4; ++k) driver.Then([](QDialog& s) { DialogDriver::Cancel(s); });
  RunPlain(d, [](CXYDataDlgUi& ui) {
    for (int id : {kDataLineStyle, kDataBarStyle, kDataHatchStyle, kDataErrorBarStyle}) ui.OnStyleButton(id);
    for (int id : {kDataLine, kDataBars, kDataHatch, kDataErrorBars}) EXPECT_FALSE(CheckOf(ui, id)->isChecked()) << id;
  });
  // Comparing the whole record also catches a change in a field that none of the check boxes
  // shows.
  EXPECT_EQ(std::memcmp(&cfg, &copy, sizeof cfg), 0);
}

// The absolute width is kept in hundredths of a centimetre and the relative one in tenths of a
// percent. Picking another unit stores the shown number under the unit being left and then shows
// the other width, so both values live on while one is edited.
TEST_F(DatasetDialogs, BarWidthUnitsAndSpins) {
  // No handler is queued; the driver is here to collect the texts of the message boxes.
  DialogDriver driver;
  XYCONFIG2 cfg;
  cfg.barFlags = XY_BAR_FILLED;
  cfg.barWidthAbsolute = 50;   // 0.5 cm
  cfg.barWidthRelative = 300;  // 30 %
  SetHatchType(&cfg.barHatch, 3);
  CBarDlg dlg(&cfg);
  EXPECT_EQ(dlg.findChild<QComboBox*>(QString::number(kHatchType))->currentIndex(), 0);  // type 3 opens at 0
  EXPECT_EQ(TextOf(dlg, kBarWidth).trimmed(), "0.50");
  // Switching to % and back shows the cm value again.
  DialogDriver::Pick(dlg, kBarWidthUnit, 1);
  EXPECT_EQ(TextOf(dlg, kBarWidth).trimmed(), "30.00");
  DialogDriver::Pick(dlg, kBarWidthUnit, 0);
  EXPECT_EQ(TextOf(dlg, kBarWidth).trimmed(), "0.50");
  // 7 is refused in either unit.
  for (int unit : {0, 1}) {
    // The driver goes on adding to this list, so it is emptied to let the count below speak for
    // one unit alone.
    driver.boxes.clear();
    DialogDriver::Pick(dlg, kBarWidthUnit, unit);
    Type(dlg, kBarWidth, "7");
    dlg.accept();
    // Rejected is the result a dialog starts with, so here it means that accept() did not go
    // through.
    EXPECT_EQ(dlg.result(), QDialog::Rejected) << unit;
    ASSERT_EQ(driver.boxes.size(), 1u) << unit;
    EXPECT_EQ(driver.boxes[0], "Please enter a number between 0.1 and 5.");
  }
  // A line distance of 8 is accepted; the spin never goes above 5.
  DialogDriver::Pick(dlg, kBarWidthUnit, 0);
  Type(dlg, kBarWidth, "1.25");
  Type(dlg, kHatchDistance, "8");
  // The beep count is a running total, so the test compares the difference and not the number
  // itself.
  const int beeps = DialogBeepCount();
  // Pressing up on 8, already above the spin's limit of 5, beeps and leaves the text alone; the
  // value is not pulled down to 5.
  SpinOf(dlg, kHatchDistanceSpin)->Press(0);
  EXPECT_EQ(DialogBeepCount(), beeps + 1);
  EXPECT_EQ(TextOf(dlg, kHatchDistance), "8");
  // From 4.95 the first press reaches the limit, 5.00, and the second stays there.
  Type(dlg, kHatchDistance, "4.95");
  SpinOf(dlg, kHatchDistanceSpin)->Press(0);
  EXPECT_EQ(TextOf(dlg, kHatchDistance).trimmed(), "5.00");
  SpinOf(dlg, kHatchDistanceSpin)->Press(0);
  EXPECT_EQ(TextOf(dlg, kHatchDistance).trimmed(), "5.00");
  Type(dlg, kHatchDistance, "8");
  driver.boxes.clear();
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(driver.boxes.empty());
  // 1.25 cm was the last text typed under the cm unit: 1.25 * 100 = 125.
  EXPECT_EQ(cfg.barWidthAbsolute, 125);
  // The 7 % shown when the unit went back to cm stayed the percent width.
  EXPECT_EQ(cfg.barWidthRelative, 70);
  // The distance is stored in hundredths as well: 8 * 100 = 800. The limit of 5 binds the spin
  // button, not a typed value.
  EXPECT_EQ(cfg.barHatch.spacing, 800);
  EXPECT_EQ(HatchType(cfg.barHatch), 2);  // stored as position 0's type
  // The unit last picked was cm, so the relative bit is clear, while the fill bit set at the start
  // passes through the dialog untouched.
  EXPECT_EQ(cfg.barFlags & (XY_BAR_RELATIVE | XY_BAR_FILLED), XY_BAR_FILLED);
}

// Several types share one list position, so the way back is lossy: types 10 and 15 both open at
// position 2, and position 2 gives 10. The values 0 and 16 fall back to position 0.
TEST_F(DatasetDialogs, HatchPositionsAndTypes) {
  struct Case {
    int type, position;
  } cases[] = {{2, 0}, {3, 0}, {8, 1}, {9, 1}, {10, 2}, {15, 2}, {1, 3}, {4, 4}, {5, 5}, {0, 0}, {16, 0}};
  for (const Case& c : cases) EXPECT_EQ(HatchPositionOfType(c.type), c.position) << c.type;
  const int types[6] = {2, 8, 10, 1, 4, 5};
  for (int p = 0; p < 6; ++p) EXPECT_EQ(HatchTypeOfPosition(p), types[p]);
  // Distance and offset are held in hundredths, so 250 shows as 2.5 and 125 as 1.25.
  G_HATCHSTYLE h{5, 0, 250, 125, 3, 0, 0x00FF00};
  CHatchDlg dlg(&h);
  EXPECT_EQ(TextOf(dlg, kHatchDistance), "2.5");
  EXPECT_EQ(TextOf(dlg, kHatchOffset), "1.25");
  DialogDriver::Pick(dlg, kHatchType, 1);
  Type(dlg, kHatchWidth, "12");
  dlg.accept();
  // Position 1 stands for type 8, which replaces the 5 the style began with. The distance and the
  // colour were not edited and keep their values.
  EXPECT_EQ(h.flags, 8);
  EXPECT_EQ(h.width, 12);
  EXPECT_EQ(h.spacing, 250);
  EXPECT_EQ(h.color, 0x00FF00u);
}

// The hatch dialog's captions underline their letters ("Line &Color:"
// shows no "&") and Alt with the letter moves to the field.
TEST_F(DatasetDialogs, HatchCaptionsTakeTheirKeys) {
  G_HATCHSTYLE h{5, 0, 250, 125, 3, 0, 0x00FF00};
  CHatchDlg dlg(&h);
  dlg.show();
  // Keyboard focus needs an active window; without this wait the focus checks below could find no
  // focus widget.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  int marked = 0;
  for (QLabel* l : dlg.findChildren<QLabel*>()) {
    // text() returns the caption with its "&" even though the label draws it as an underline.
    // QLabel does that just for a label with a buddy, hence the check for one.
    if (!l->text().contains('&')) continue;
    ++marked;
    EXPECT_NE(l->buddy(), nullptr) << l->text().toStdString();
  }
  // Without this count the loop above would also pass on a dialog with no marked caption at all.
  EXPECT_EQ(marked, 5);
  struct Key {
    Qt::Key key;
    int field;
  } keys[] = {{Qt::Key_C, kHatchColour},
              {Qt::Key_T, kHatchType},
              {Qt::Key_W, kHatchWidth},
              {Qt::Key_D, kHatchDistance},
              {Qt::Key_O, kHatchOffset}};
  for (const Key& k : keys) {
    QTest::keyClick(&dlg, k.key, Qt::AltModifier);
    // With nothing focused the pointer is null; 0 then stands in for the id, so the comparison
    // fails instead of crashing.
    QWidget* f = QApplication::focusWidget();
    EXPECT_EQ(f ? f->objectName().toInt() : 0, k.field) << char(k.key);
  }
  // With KV_KEEP_PREVIEW set to a folder, a picture of the dialog is saved there. It has no part
  // in the result.
  if (const char* keep = std::getenv("KV_KEEP_PREVIEW")) dlg.grab().save(QString::fromUtf8(keep) + "/hatch.png");
  dlg.reject();
}

TEST_F(DatasetDialogs, ErrorBarSettingsAndModes) {
  // Both numbers are padded to ten characters. The percentage has two decimals and the fixed value
  // its short form, which is why the X key further down ends in "5" and not in "5.00".
  EXPECT_EQ(ErrorBarSetting(3, 0.25), "      3.00|      0.25");
  struct Read {
    // Reading is all or nothing: unless a number stands on both sides of the bar, both values take
    // their defaults, 3 and 5. So "1|x" gives 3 and not 1.
    const char* text;
    double percentage, fixed;
  } reads[] = {{"  12.50|   7", 12.5, 7}, {"garbage", 3, 5}, {"1|x", 3, 5}, {"", 3, 5}, {"4.5|", 3, 5}};
  for (const Read& r : reads) {
    double p = 0, f = 0;
    ReadErrorBarSetting(r.text, &p, &f);
    EXPECT_EQ(p, r.percentage) << r.text;
    EXPECT_EQ(f, r.fixed) << r.text;
  }
  XYCONFIG2 cfg;
  cfg.yError.flags = XY_ERR_FIXED | XY_ERR_PLUS;
  cfg.yError.value = 0.25;
  cfg.xError.flags = XY_ERR_FRACTION | XY_ERR_MINUS;
  cfg.xError.value = 0.05;
  DialogDriver driver;
  driver.Then([](QDialog& d) {
    // Y page: fixed, the unset key shows 3 as the percentage.
    auto* tabs = d.findChild<QTabWidget*>();
    QWidget& y = *tabs->widget(0);
    // The record holds one value, for the active mode. The field of the other mode is filled from
    // the profile, or from the default while the key is unset.
    EXPECT_EQ(TextOf(y, kErrorBarPercentageValue), "3");
    EXPECT_EQ(TextOf(y, kErrorBarFixedValue), "0.25");
    EXPECT_TRUE(y.findChild<QRadioButton*>(QString::number(kErrorBarPlus))->isChecked());
    y.findChild<QRadioButton*>(QString::number(kErrorBarNone))->setChecked(true);  // None
    tabs->setCurrentIndex(1);
    // X page: 0.05 shows as 5 %.
    QWidget* x = tabs->widget(1);
    // 0.05 * 100 = 5. The fixed field of this page keeps its default of 5, and OK writes both into
    // the X key.
    EXPECT_EQ(DialogField(x, kErrorBarPercentageValue)->text(), "5");
    EXPECT_TRUE(x->findChild<QRadioButton*>(QString::number(kErrorBarPercentage))->isChecked());
    DialogDriver::Ok(d);
  });
  EXPECT_EQ(RunErrorBarSheet(&cfg, nullptr), 1);
  // The profile keeps the value without its leading blanks.
  EXPECT_EQ(Setting("errorbardialog"), "3.00|      0.25");
  EXPECT_EQ(Setting("x-errorbardialog"), "5.00|         5");
  EXPECT_EQ(cfg.yError.flags, XY_ERR_FIXED);  // None keeps the mode bit
  // Choosing None clears the direction but keeps the value, so the size of the bars is still there
  // afterwards.
  EXPECT_EQ(cfg.yError.value, 0.25);
  EXPECT_EQ(cfg.xError.flags, XY_ERR_FRACTION | XY_ERR_MINUS);
  EXPECT_DOUBLE_EQ(cfg.xError.value, 0.05);
  // Cancel keeps the record and the keys.
  const XYCONFIG2 copy = cfg;
  driver.Then([](QDialog& d) {
    // The edit is made on purpose before Cancel, to show that a typed value reaches neither the
    // record nor the profile.
    Type(*d.findChild<QTabWidget*>()->currentWidget(), kErrorBarPercentageValue, "50");
    DialogDriver::Cancel(d);
  });
  EXPECT_EQ(RunErrorBarSheet(&cfg, nullptr), 2);
  EXPECT_EQ(std::memcmp(&cfg, &copy, sizeof cfg), 0);
  EXPECT_EQ(Setting("errorbardialog"), "3.00|      0.25");
}

// A successful accept() opens an undo group and leaves it open for the caller to close. A refused
// one must leave no group behind, or later edits would end up inside it.
TEST_F(DatasetDialogs, OkRefusesBadIntervalAndFactors) {
  XYCONFIG2 cfg;
  CUndoStack& undo = page.GetUndoStack();
  struct Case {
    const char* interval;
    const char* xFactor;
    const char* xOffset;
    int field;  // the refused field, 0 when OK passes
  } cases[] = {{"0", "1", "0", kDataSymbolInterval},
               {"", "1", "0", kDataSymbolInterval},
               {"-3", "1", "0", kDataSymbolInterval},
               {"2", "0", "0", kDataXFactor},
               {"2", "1", "0", 0},
               {"2", "2.5", "-1", 0}};
  for (const Case& c : cases) {
    CXYDataDlg d("", &cfg, 0, nullptr);
    d.undo = &undo;
    DialogDriver driver;
    const int answer = RunPlain(d, [&](CXYDataDlgUi& ui) {
      Type(ui, kDataSymbolInterval, c.interval);
      // These scaling fields are disabled without a dataset, yet setText() fills them and accept()
      // still checks them.
      Type(ui, kDataXFactor, c.xFactor);
      Type(ui, kDataXOffset, c.xOffset);
      ui.accept();
    });
    // RunPlain() gives 2 for a refused OK, because the dialog's result stays Rejected.
    EXPECT_EQ(answer, c.field ? 2 : 1) << c.interval << " " << c.xFactor;
    if (c.field) {
      ASSERT_FALSE(driver.boxes.empty());
      EXPECT_EQ(driver.boxes.back(), "Not a valid Value");
      EXPECT_EQ(undo.Nesting(), 0);
    } else {
      EXPECT_TRUE(d.undoOpened);
      EXPECT_EQ(undo.Nesting(), 1);
      // Closes the group accept() opened, so the next case starts at nesting 0 again.
      undo.AppendEnd();
    }
  }
}

// A name, legend or info text holding the separator of the stored texts
// keeps the dataset's dialog open on the first such field, saying why, and
// Cancel then leaves the dataset as it was; the other separators are plain
// text there, and OK takes them.
TEST_F(DatasetDialogs, OkRefusesTextsTheStoredFormCannotHold) {
  CUndoStack& undo = page.GetUndoStack();
  const std::string name = ds->GetObjectName(), legend = ds->GetLegendText(), info = ds->GetInfoText();
  struct Case {
    const char* name;
    const char* legend;
    const char* info;
    // The fields are checked in the order name, legend, info. With the separator in all three the
    // name is refused; once the name is good, the legend is.
    int field;  // the refused field, 0 when OK passes
  } cases[] = {{"a*!&b", "", "", kDataName},
               {"n", "p*!&q", "", kDataLegend},
               {"n", "", "r*!&s", kDataInfo},
               {"a*!&b", "p*!&q", "r*!&s", kDataName},
               {"ok", "p*!&q", "r*!&s", kDataLegend},
               {"a::b", "p*@$q", "r::s", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.legend + " " + c.info);
    DialogDriver driver;
    bool open = false;
    QString focused;
    driver.Then([&](QDialog& d) {
      Type(d, kDataName, c.name);
      Type(d, kDataLegend, c.legend);
      Type(d, kDataInfo, c.info);
      DialogDriver::Ok(d);
      // Taken right after OK: a dialog still visible has refused. It must then be cancelled, as
      // EditProperties() would otherwise not return.
      open = d.isVisible();
      if (QWidget* f = d.focusWidget()) focused = f->objectName();
      if (open) DialogDriver::Cancel(d);
    });
    const int answer = ds->EditProperties(nullptr);
    EXPECT_EQ(driver.Pending(), 0);
    // EditProperties() answers 0 on Cancel, unlike RunPlain(), which gives 2.
    EXPECT_EQ(answer, c.field ? 0 : 1);
    EXPECT_EQ(undo.Nesting(), 0);
    if (c.field) {
      EXPECT_TRUE(open);
      EXPECT_EQ(driver.boxes,
                std::vector<std::string>{"the text holds \"*!&\", which the stored form puts between its texts"});
      EXPECT_EQ(focused, QString::number(c.field));
      EXPECT_EQ(ds->GetObjectName(), name);
      EXPECT_EQ(ds->GetLegendText(), legend);
      EXPECT_EQ(ds->GetInfoText(), info);
      EXPECT_EQ(undo.StepCount(), 0);
    } else {
      EXPECT_FALSE(open);
      EXPECT_TRUE(driver.boxes.empty());
      EXPECT_EQ(ds->GetObjectName(), c.name);
      EXPECT_EQ(ds->GetLegendText(), c.legend);
      EXPECT_EQ(ds->GetInfoText(), c.info);
      // The undo stack is not cleared between cases, so the accepted case has to stay the last
      // one: the refused cases expect no step at all.
      EXPECT_EQ(undo.StepCount(), 1);
    }
  }
}

// The user's path: the dataset's dialog, a name holding "*!&" typed and
// Enter pressed. The box says why and the dialog stays open on the name;
// cancelled then, the dataset keeps its name and the page has no step.
TEST_F(DatasetDialogs, EnterOnANameTheStoredFormCannotHoldKeepsTheDialogOpen) {
  const std::string name = ds->GetObjectName();
  // With an empty name the check for an unchanged name would prove little.
  ASSERT_FALSE(name.empty());
  DialogDriver driver;
  bool stayed = false;
  QString focus;
  driver.Then([&](QDialog& d) {
    QLineEdit* field = DialogField(&d, kDataName);
    field->setFocus();
    field->setText(QStringLiteral("a*!&b"));
    // A line edit passes Return on to its dialog, which presses its default button. This is the
    // path a user takes, unlike a direct call of accept().
    QTest::keyClick(field, Qt::Key_Return);
    stayed = d.isVisible() && d.result() != QDialog::Accepted;
    focus = d.focusWidget() ? d.focusWidget()->objectName() : QString();
    // The refused text is left selected, so the next key typed replaces it.
    EXPECT_EQ(field->selectedText(), QStringLiteral("a*!&b"));
    DialogDriver::Cancel(d);
  });
  EXPECT_EQ(ds->EditProperties(nullptr), 0);
  EXPECT_EQ(driver.Pending(), 0);
  EXPECT_EQ(driver.boxes,
            std::vector<std::string>{"the text holds \"*!&\", which the stored form puts between its texts"});
  EXPECT_TRUE(stayed);
  EXPECT_EQ(focus, QString::number(kDataName));
  EXPECT_EQ(ds->GetObjectName(), name);
  EXPECT_EQ(page.GetUndoStack().StepCount(), 0);
}

// The script filter hook: open (1), Edit Filter (2), OK (3).
TEST_F(DatasetDialogs, FilterHookAnswers) {
  // For reason 2 the first returned text becomes the filter, built from the typed one in f[1], and
  // the second switches the filter on: "2" turns into "x > 2". Returning "#ERROR#" for reason 3
  // refuses OK.
  Run("def On2DDatasetFilter(h, reason, f, s) {\n"
      "  if (reason == 2) { return [\"x > \" + f[1], \"1\"] }\n"
      "  if (reason == 3) { return \"#ERROR#\" }\n"
      "  return 0 }\n");
  XYCONFIG2 cfg;
  XY_GetConfig(ds->LibraryHandle(), &cfg);
  CXYDataDlg d("", &cfg, 0, nullptr);
  d.dataSet = ds;
  d.layers = &list;
  d.undo = &page.GetUndoStack();
  // Emptied first, so that CanUndo() at the end speaks for this dialog alone.
  page.GetUndoStack().Clear();
  const int answer = RunPlain(d, [&](CXYDataDlgUi& ui) {
    EXPECT_TRUE(Control(ui, kDataFilterOn)->isEnabled());
    EXPECT_TRUE(Control(ui, kDataRename)->isEnabled());
    Type(ui, kDataFilter, "2");
    ui.OnEditFilter();
    EXPECT_EQ(TextOf(ui, kDataFilter), "x > 2");
    EXPECT_TRUE(CheckOf(ui, kDataFilterOn)->isChecked());
    EXPECT_TRUE(Control(ui, kDataSymbolSource)->isEnabled());
    ui.accept();  // refused: the dialog stays, no group is left
  });
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(page.GetUndoStack().Nesting(), 0);
  EXPECT_FALSE(page.GetUndoStack().CanUndo());
  // Without the function: Filter and Name... are disabled.
  ql_destroy(ctx);
  // An empty context takes the place of the old one, so the hook no longer finds its function.
  // TearDown frees this new context.
  ctx = ql_create();
  RunPlain(d, [&](CXYDataDlgUi& ui) {
    EXPECT_FALSE(Control(ui, kDataFilterOn)->isEnabled());
    EXPECT_FALSE(Control(ui, kDataRename)->isEnabled());
    EXPECT_FALSE(Control(ui, kDataSymbolSource)->isEnabled());
  });
}

TEST_F(DatasetDialogs, DisableMaskAndNoDataset) {
  // Each bit turns off one group of controls. 0x04 covers all of the fill controls, while 0x20 and
  // 0x40 each turn off a single fill box.
  struct Case {
    int mask;
    std::vector<int> off;
  } cases[] = {{0x01, {kDataLine, kDataLineStyle}},
               {0x02, {kDataHatch, kDataHatchStyle}},
               {0x04, {kDataFill, kDataFillStyle, kDataFillToBase, kDataFillClosed, kDataYBase}},
               {0x08, {kDataDropLines, kDataDropLineStyle}},
               {0x10, {kDataBars, kDataBarStyle}},
               {0x20, {kDataFillToBase}},
               {0x40, {kDataFillClosed}}};
  // The union of the lists above, so each case also proves that the controls outside its own group
  // stay enabled.
  const int all[] = {kDataLine,          kDataLineStyle,  kDataHatch,      kDataHatchStyle, kDataFill,
                     kDataFillStyle,     kDataFillToBase, kDataFillClosed, kDataYBase,      kDataDropLines,
                     kDataDropLineStyle, kDataBars,       kDataBarStyle};
  for (const Case& c : cases) {
    XYCONFIG2 cfg;
    CXYDataDlg d("", &cfg, c.mask, nullptr);
    RunPlain(d, [&](CXYDataDlgUi& ui) {
      for (int id : all) {
        const bool off = std::find(c.off.begin(), c.off.end(), id) != c.off.end();
        EXPECT_EQ(Control(ui, id)->isEnabled(), !off) << c.mask << " " << id;
      }
      // No dataset: the filter, scaling, texts and Name... are off.
      for (int id : {kDataFilterOn, kDataFilter, kDataEditFilter, kDataSymbolSource, kDataXFactor, kDataXOffset,
                     kDataYFactor, kDataYOffset, kDataInfo, kDataLegend, kDataRename})
        EXPECT_FALSE(Control(ui, id)->isEnabled()) << id;
      EXPECT_FALSE(ui.OneDShown());
    });
  }
}

// A 1D dataset shows its start and step; OK sets them with the record.
TEST_F(DatasetDialogs, OneDimensionalDatasetShowsStartAndStep) {
  // The library counts points from 1: y[0] is a filler, and the four points are 1, 4, 9 and 16.
  std::vector<double> y = {0, 1, 4, 9, 16};
  auto* one = new diagram::CXYDataSet();
  ASSERT_TRUE(one->CreateLinked("one", nullptr, y.data(), 4, root.get(), 0, 41, 9, 0));
  XYCONFIG2 cfg;
  XY_GetConfig(one->LibraryHandle(), &cfg);
  // Clearing this flag takes the x values away; x then follows from a start and a step, set below
  // to 2 and 0.5.
  cfg.xValuesFlag = 0;
  XY_SetConfig(one->LibraryHandle(), cfg);
  ASSERT_TRUE(XY_SetMinDelta(one->LibraryHandle(), 2, 0.5, -1));
  upper->DataSets().AddDataSet(one, 1);
  // The list holds its own reference, so this gives up the one from new. `one` stays usable for as
  // long as the list keeps the dataset.
  one->Release();
  DialogDriver driver;
  driver.Then([](QDialog& d) {
    auto& ui = dynamic_cast<CXYDataDlgUi&>(d);
    EXPECT_TRUE(ui.OneDShown());
    EXPECT_EQ(TextOf(d, kDataXStart), "2");
    EXPECT_EQ(TextOf(d, kDataXStep), "0.5");
    Type(d, kDataXStep, "0.25");
    DialogDriver::Ok(d);
  });
  ASSERT_EQ(one->EditProperties(nullptr), 1);
  double start = 0, step = 0;
  XY_GetMinDelta(one->LibraryHandle(), &start, &step, -1);
  // The start was not typed, so it must come back as 2 while the step changes.
  EXPECT_EQ(start, 2);
  EXPECT_EQ(step, 0.25);
}

// Opening the dialog never walks the points: a dataset of a million points
// opens as fast as a small one. The figure is printed, not checked.
TEST_F(DatasetDialogs, OpeningDoesNotWalkThePoints) {
  const int n = 1000000;
  // One element more than there are points, because the first point is at index 1.
  std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1);
  for (int i = 1; i <= n; ++i) x[size_t(i)] = i, y[size_t(i)] = std::sin(i * 1e-3);
  auto* big = new diagram::CXYDataSet();
  ASSERT_TRUE(big->CreateData("big", x.data(), y.data(), n, 10));
  upper->DataSets().AddDataSet(big, 1);
  big->Release();
  XYCONFIG2 cfg;
  XY_GetConfig(big->LibraryHandle(), &cfg);
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    CXYDataDlg d("big", &cfg, 0, nullptr);
    d.dataSet = big;
    d.layers = &list;
    // The clock starts after the record copy is made, so just building the dialog is timed.
    const auto t0 = std::chrono::steady_clock::now();
    CXYDataDlgUi dlg(d);
    // The fastest of five rounds is kept, because other work on the machine can slow a round but
    // not speed it up.
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  double load[1] = {0};
  // The one-minute load is printed next to the time, to tell a slow dialog from a busy machine.
  getloadavg(load, 1);
  std::printf("dataset dialog over 1e6 points: %.2f ms (best of 5, load %.2f)\n", best, load[0]);
}
