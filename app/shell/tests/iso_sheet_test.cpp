// The 3D-dataset sheet: isoline input, the Z-Values page's table and
// autoscaling hook, the other pages' records, and the whole sheet through
// the dataset's property command with one undo.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <cmath>
#include <string>
#include <vector>

#include "diagram/dataset_xyz.h"
#include "dialog_driver.h"
#include "dialogs/iso_sheet_dialogs.h"
#include "lm_sl/quillet.h"
#include "model/shell_services.h"
#include "sheet_fixture.h"
#include "dialogs/dialog_bases.h"
#include "dialogs/owner_drawn.h"
#include "dialogs/style_dialogs.h"

namespace {

// Both texts are matched as the beginning of a message, so a message may go on after them.
const char* kWrong = "Isoline Values wrong.";
const char* kDelta = "The Delta Value is too small for the Start and End Values.";

// Dialog controls carry their numeric id as object name. An id that is not found gives null, which
// the callers here do not expect.
QWidget* Control(QWidget& w, int id) { return w.findChild<QWidget*>(QString::number(id)); }
// Qt ignores click on a disabled button, so a control that is switched off shows up as a missing
// effect.
void Click(QWidget& w, int id) { w.findChild<QAbstractButton*>(QString::number(id))->click(); }
bool IsChecked(QWidget& w, int id) { return w.findChild<QAbstractButton*>(QString::number(id))->isChecked(); }
void Type(QWidget& w, int id, const char* text) { DialogField(&w, id)->setText(text); }

// The result includes the " min " entry, so it starts with -1e99 even when there are no levels.
std::vector<double> Values(const CIsoValuePage& p) {
  std::vector<double> v;
  for (const ISOLEVEL& e : p.Entries()) v.push_back(e.value);
  return v;
}

// A sheet record with no levels and the z values of a small field.
CIsoSheet EmptySheet() {
  CIsoSheet s;
  XYZ_DefaultISOCONFIG(&s.iso);
  // Set after the defaults, which would otherwise overwrite the count.
  s.iso.n = 0;
  s.values.zValues = {0, 1, 2, 3};
  s.values.zMin = 0, s.values.zMax = 3;
  s.script = 0;
  return s;
}

// Adds a script context and the installed 3D sheet to the common sheet fixture, which supplies the
// page, the upper layer and the collected messages. Teardown undoes the steps in reverse order, so
// the sheet is removed while the context still exists.
class IsoSheet : public SheetFixture {
 protected:
  void SetUp() override {
    SheetFixture::SetUp();
    ctx = ql_create();
    InstallIsoSheet();
  }
  void TearDown() override {
    RemoveIsoSheet();
    ql_destroy(ctx);
    SheetFixture::TearDown();
  }
  // Runs a script in the test's own context; a function defined this way can then be called as a
  // hook by the pages.
  void Run(const char* text) {
    ql_load_text(ctx, text);
    ql_run(ctx);
  }
  ScriptContext* ctx = nullptr;
};

}  // namespace

TEST(IsoInputs, ParsedAndExpanded) {
  // For empty and wrong inputs only the kind is compared; the values and the flag matter for
  // ranges, and the values for single numbers too.
  struct Case {
    const char* text;
    IsoInput::Kind kind;
    std::vector<double> values;  // what the range (or single value) inserts
    bool tooSmall;
  } cases[] = {
      {"270, 10, 300", IsoInput::Range, {270, 280, 290, 300}, false},
      {"300, -10, 270", IsoInput::Range, {300, 290, 280, 270}, false},
      {"300, 10, 270", IsoInput::Range, {}, false},  // away from the end: nothing, silently
      {"0, 0.001, 1", IsoInput::Range, {}, true},
      {"5, 0, 5", IsoInput::Range, {5}, false},      // min = max: the single value
      {"5, 0, 6", IsoInput::Range, {}, true},        // a zero delta otherwise
      {" 270 ", IsoInput::Single, {270}, false},
      {"", IsoInput::Empty, {}, false},
      {"   ", IsoInput::Empty, {}, false},
      {"1, 2", IsoInput::Wrong, {}, false},
      {"1, 2, 3, 4", IsoInput::Wrong, {}, false},
      {"nan", IsoInput::Wrong, {}, false},
      {"1e999", IsoInput::Wrong, {}, false},
      {"1, inf, 3", IsoInput::Wrong, {}, false},
      {"1,,3", IsoInput::Wrong, {}, false},
      {"abc", IsoInput::Wrong, {}, false},
  };
  for (const Case& c : cases) {
    const IsoInput in = ParseIsoInput(c.text);
    EXPECT_EQ(in.kind, c.kind) << c.text;
    if (in.kind == IsoInput::Single) {
      EXPECT_EQ(std::vector<double>{in.value}, c.values) << c.text;
    }
    if (in.kind != IsoInput::Range) continue;
    bool tooSmall = false;
    // The doubles can be compared exactly, because the expected values are whole numbers. The row
    // from 0 to 1 by 0.001 would need 1001 values; it gives none and sets the flag instead.
    EXPECT_EQ(IsoRangeValues(in.minimum, in.delta, in.maximum, &tooSmall), c.values) << c.text;
    EXPECT_EQ(tooSmall, c.tooSmall) << c.text;
  }
}

TEST_F(IsoSheet, InsertChangeDeleteAndTheEmptyTable) {
  CIsoSheet s = EmptySheet();
  CIsoValuePage page(s);
  // A record without levels still shows one entry, the " min " one, so every entry count here is
  // one more than the number of levels.
  EXPECT_EQ(page.Entries().size(), 1u);
  // An empty table: 5 gets a solid black pen of width 1 and a red fill.
  Type(page, kIsoValue, "5");
  page.OnInsert();
  ASSERT_EQ(page.Entries().size(), 2u);
  // Index 1 is the first real level, as " min " takes index 0.
  const ISOLEVEL five = page.Entries()[1];
  EXPECT_EQ(five.value, 5);
  EXPECT_EQ(five.line.style, 0);
  EXPECT_EQ(five.line.width, 1);
  EXPECT_EQ(five.line.color, 0u);
  // The colour has red in its lowest byte, so 0x0000FF is pure red.
  EXPECT_EQ(five.fillColor, 0x0000FFu);
  Type(page, kIsoValue, "270, 10, 300");
  // Taken just before the insertion, so that the four values of the range can be seen to cause one
  // refill and not four.
  const int refills = page.Refills();
  page.OnInsert();
  EXPECT_EQ(page.Refills(), refills + 1);  // the list is filled once
  page.OnInsert();                          // the second time adds nothing
  EXPECT_EQ(Values(page), (std::vector<double>{-1e99, 5, 270, 280, 290, 300}));
  // Messages: a wrong text, a delta too small; the table stays.
  const std::pair<const char*, const char*> refused[] = {{"1, 2", kWrong}, {"0, 0.001, 1", kDelta}};
  for (const auto& [text, message] : refused) {
    messages.clear();
    Type(page, kIsoValue, text);
    page.OnInsert();
    ASSERT_EQ(messages.size(), 1u) << text;
    EXPECT_EQ(messages[0].rfind(message, 0), 0u) << messages[0];
  }
  // The six are " min ", 5, 270, 280, 290 and 300, so neither refused text added anything.
  EXPECT_EQ(Values(page).size(), 6u);
  // Change: the selected 280 becomes 100 and moves to its place.
  page.List()->item(3)->setSelected(true);
  // Selecting a row copies its value into the field. Row 3 is 280, after " min ", 5 and 270.
  EXPECT_EQ(DialogField(&page, kIsoValue)->text(), "280");
  Type(page, kIsoValue, "100");
  page.OnChange();
  EXPECT_EQ(Values(page), (std::vector<double>{-1e99, 5, 100, 270, 290, 300}));
  // Delete: no selection is refused; " min " is never deleted.
  messages.clear();
  // The change before this left no row selected, so the deletion is refused.
  page.OnDelete();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "For this function you must select an element first.");
  page.List()->item(0)->setSelected(true);
  // Row 2 is the 100 just set. With row 0 selected beside it, only the 100 goes and no message
  // stops the deletion.
  page.List()->item(2)->setSelected(true);
  page.OnDelete();
  EXPECT_EQ(Values(page), (std::vector<double>{-1e99, 5, 270, 290, 300}));
  // " min " alone: no line style, but a fill colour.
  page.List()->clearSelection();
  page.List()->item(0)->setSelected(true);
  messages.clear();
  page.OnLineStyle();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Cannot define a line style for min");
  DialogDriver driver;
  // Queued for the colour dialog that the fill colour button opens; the line style call above ends
  // in its message.
  driver.Then([](QDialog& d) { DialogDriver::Ok(d); });
  // Switched off first, so that the check afterwards proves that choosing a fill colour turns
  // filling on by itself.
  page.findChild<QCheckBox*>(QString::number(kIsoColourFilling))->setChecked(false);
  page.OnFillColor();
  EXPECT_TRUE(page.findChild<QCheckBox*>(QString::number(kIsoColourFilling))->isChecked());
  // Saving writes the list back in order with the count (a value left in
  // the field would be inserted first).
  DialogField(&page, kIsoValue)->clear();
  ASSERT_TRUE(page.SaveData());
  // The record counts real levels only: " min " is left out and the first level is 5.
  EXPECT_EQ(s.iso.n, 4);
  EXPECT_EQ(s.iso.levels[0].value, 5);
  EXPECT_EQ(s.iso.levels[3].value, 300);
}

// The limit counts levels without " min ", so a full table has 100 entries.
TEST_F(IsoSheet, NinetyNineLevelsAtMost) {
  CIsoSheet s = EmptySheet();
  CIsoValuePage page(s);
  Type(page, kIsoValue, "1000");
  page.OnInsert();
  // With 1000 already in the table, the 99 values of this range would make 100 levels. The table
  // is filled up to 99 and the message tells that the limit was exceeded.
  Type(page, kIsoValue, "1, 1, 99");
  page.OnInsert();
  EXPECT_EQ(page.Entries().size(), 100u);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Number of Isoline Values exceeds the maximum of 99 different values");
  messages.clear();
  // In a full table a single new value is refused too, with one message and no change to the
  // entries.
  Type(page, kIsoValue, "500");
  page.OnInsert();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(page.Entries().size(), 100u);
}

// 99 levels inserted at once fill the list once, quickly.
TEST_F(IsoSheet, InsertingNinetyNineLevelsRefillsOnce) {
  // The shortest of the rounds is kept, since other work on the machine can only lengthen a
  // measurement. The time is printed and not checked; the refill count is what the test enforces.
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    CIsoSheet s = EmptySheet();
    // A new page for each round starts from an empty table; on a filled one the same values would
    // be duplicates and add nothing.
    CIsoValuePage page(s);
    Type(page, kIsoValue, "1, 1, 99");
    const int before = page.Refills();
    const auto t0 = std::chrono::steady_clock::now();
    page.OnInsert();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    EXPECT_EQ(page.Refills(), before + 1);
    EXPECT_EQ(page.Entries().size(), 100u);
  }
  std::printf("inserting 99 levels: %.2f ms (best of 5)\n", best);
}

TEST_F(IsoSheet, AutoscaleHookAnswers) {
  // The hook has to be defined before an update calls it. The number typed in the count field
  // arrives as spec[2], which lets the test choose the answer: 7 gives 150 values, 8 a list with
  // an invalid number, 9 a text, and other numbers three levels.
  Run("def XYZAutoScaleCallback(h, spec) {\n"
      "  if (spec[2] == 7) { return 1:150 }\n"
      "  if (spec[2] == 8) { return [1, 2, 0/0] }\n"
      "  if (spec[2] == 9) { return \"no\" }\n"
      "  return [10, 20, 30] }\n");
  CIsoSheet s = EmptySheet();
  s.values.levelOption2 = 1;  // autoscale on
  CIsoValuePage page(s);
  EXPECT_FALSE(Control(page, kIsoInsert)->isEnabled());  // Insert off while autoscaling
  EXPECT_TRUE(Control(page, kIsoAutoCount)->isEnabled());
  Type(page, kIsoAutoCount, "7");
  page.OnUpdate();
  // The 100 values kept and " min " make 101 entries.
  EXPECT_EQ(page.Entries().size(), 101u);  // 150 values keep 100
  // A value that is no number, or no real answer: the table stays.
  for (const char* n : {"8", "9"}) {
    Type(page, kIsoAutoCount, n);
    page.OnUpdate();
    // The 101 entries of the earlier answer are still there, so a refused answer does not clear
    // the table.
    EXPECT_EQ(page.Entries().size(), 101u) << n;
  }
  Type(page, kIsoAutoCount, "3");
  page.OnUpdate();
  const std::vector<ISOLEVEL> e = page.Entries();
  // An accepted answer replaces the table instead of adding to it: " min " and three values are
  // left of the 101 entries.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[1].value, 10);
  EXPECT_EQ(e[3].value, 30);
  EXPECT_EQ(e[0].value, -1e99);
  // Numbers outside 1..99 are refused.
  messages.clear();
  // The first number above the allowed range, so the upper bound is tested exactly.
  Type(page, kIsoAutoCount, "100");
  page.OnUpdate();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The number must be greater than 0 and smaller than 100.");
  // "Steps 1,2,5" turns the number field off.
  page.findChild<QComboBox*>(QString::number(kIsoAutoType))->setCurrentIndex(1);
  // Setting the index from code does not emit activated, which Qt keeps for a choice by the user,
  // so the test emits it itself.
  emit page.findChild<QComboBox*>(QString::number(kIsoAutoType))->activated(1);
  EXPECT_FALSE(Control(page, kIsoAutoCount)->isEnabled());
  // The defaults variant has no autoscaling.
  CIsoSheet d = EmptySheet();
  d.defaults = true;
  CIsoValuePage defaults(d);
  for (int id : {kIsoAutoscale, kIsoAutoType, kIsoAutoCount, kIsoAutoCountSpin, kIsoUpdate})
    EXPECT_FALSE(Control(defaults, id)->isEnabled()) << id;
}

// The whole sheet through the dataset's property command: caption, levels
// inserted on the first page, exponential labels, OK recontours with one
// undo step.
TEST_F(IsoSheet, SheetThroughThePropertyCommand) {
  auto* ds = new diagram::CXYZDataSet();
  // Elements 1 to 12 hold the 3 by 4 matrix, with z from 1 to 6; the levels typed below lie inside
  // that range.
  const double z[13] = {0, 1, 2, 3, 2, 3, 4, 3, 4, 5, 4, 5, 6};
  ASSERT_NE(ds->CreateMatrix("field", z, 3, 4, 0, 10, 0, 5), 0);
  ASSERT_EQ(ds->ApplyCreationDefaults(GetSharedMeasureContext()), 1);
  upper->DataSets().AddDataSet(ds, 1);
  // The layer's list now keeps the dataset alive, and the pointer is used to the end of the test.
  ds->Release();
  page.GetUndoStack().Clear();
  ISOCONFIG before;
  XYZ_GetISOCONFIG(ds->LibraryHandle(), &before);
  DialogDriver driver;
  // Queued before the property command, which blocks until the sheet is closed.
  driver.Then([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "3D Dataset Configuration : field");
    auto* tabs = d.findChild<QTabWidget*>();
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->tabText(4), "Scatter Plot");
    QWidget& values = *tabs->widget(0);
    // Expands to the levels 2.5, 3 and 3.5.
    Type(values, kIsoValue, "2.5, 0.5, 3.5");
    Click(values, kIsoInsert);
    tabs->setCurrentIndex(1);
    QWidget& iso = *tabs->widget(1);
    // Written as a pair so that it holds whichever way the sheet opens: the decimals must not be
    // editable while the automatic format is on.
    EXPECT_FALSE(Control(iso, kIsolineDecimals)->isEnabled() && IsChecked(iso, kIsolineAutoFormat));
    // The automatic format has to be off before a format and decimals of one's own can apply.
    iso.findChild<QCheckBox*>(QString::number(kIsolineAutoFormat))->setChecked(false);
    iso.findChild<QRadioButton*>(QString::number(kIsolineExponential))->setChecked(true);
    Type(iso, kIsolineDecimals, "3");
    tabs->setCurrentIndex(2);
    QWidget& surface = *tabs->widget(2);
    // A matrix-only dataset: no bars of the original data.
    EXPECT_FALSE(Control(surface, kSurfaceOriginalBarsSolid)->isEnabled());
    EXPECT_FALSE(Control(surface, kSurfaceOriginalBarsByZ)->isEnabled());
    DialogDriver::Ok(d);
  });
  EXPECT_EQ(ds->EditProperties(nullptr), 1);
  ISOCONFIG after;
  XYZ_GetISOCONFIG(ds->LibraryHandle(), &after);
  // One number holds both choices, and the sheet opened again below reads -4 back as exponential
  // with 3 decimals.
  EXPECT_EQ(after.labelFormat, -4);  // exponential, 3 decimals
  std::vector<double> levels;
  for (int i = 0; i < after.n; ++i) levels.push_back(after.levels[i].value);
  // Only the presence of the three levels is asked for, since the dataset may have brought levels
  // of its own from the creation defaults.
  for (double v : {2.5, 3.0, 3.5}) EXPECT_NE(std::find(levels.begin(), levels.end(), v), levels.end()) << v;
  // Changes on several pages of the sheet still make a single undo step.
  EXPECT_EQ(page.GetUndoStack().StepCount(), 1);
  page.GetUndoStack().Undo();
  ISOCONFIG undone;
  XYZ_GetISOCONFIG(ds->LibraryHandle(), &undone);
  EXPECT_EQ(undone.n, before.n);
  EXPECT_EQ(undone.labelFormat, before.labelFormat);
  // It reopens as exponential, 3.
  page.GetUndoStack().Redo();
  driver.Then([&](QDialog& d) {
    QWidget& iso = *d.findChild<QTabWidget*>()->widget(1);
    EXPECT_TRUE(IsChecked(iso, kIsolineExponential));
    EXPECT_EQ(DialogField(&iso, kIsolineDecimals)->text(), "3");
    DialogDriver::Cancel(d);
  });
  // Cancel makes the property command return 0, where OK gave 1.
  EXPECT_EQ(ds->EditProperties(nullptr), 0);
}

// The flags form two pairs of alternatives, 1 or 2 and 4 or 8, and OK leaves one bit of each pair
// set. Bits 2 and 8 win where they are present: 0 becomes 1 and 4, while 0xF becomes 2 and 8.
TEST_F(IsoSheet, BubbleOptionsSetTwoBits) {
  G_MARKERSTYLE marker{1, 0, 0.2, 0, 0, 1, 0};
  for (uint16_t flags : {uint16_t(0), uint16_t(0xF), uint16_t(2 | 8), uint16_t(1 | 4)}) {
    // The maximum 1.257 tells truncation from rounding: it comes back as 1.25, where rounding
    // would give 1.26.
    BubbleOptions b{0.5, 1.257, flags, &marker};
    DialogDriver driver;
    driver.Then([](QDialog& d) { DialogDriver::Ok(d); });
    ASSERT_EQ(RunBubbleDialog(b, nullptr), 1);
    int bits = 0;
    for (int k = 0; k < 4; ++k) bits += (b.flags >> k) & 1;
    EXPECT_EQ(bits, 2) << flags;
    EXPECT_EQ((b.flags & 8) != 0, (flags & 8) != 0);
    EXPECT_EQ((b.flags & 2) != 0, (flags & 2) != 0);
    EXPECT_DOUBLE_EQ(b.maximum, 1.25);  // hundredths, truncated
  }
  // Cancel after "Marker Style..." keeps the new marker.
  BubbleOptions b{0.5, 1, 1 | 4, &marker};
  DialogDriver driver;
  // The click opens the marker dialog on top of this one, so the second answer runs while the
  // first dialog is still open.
  driver.Then([](QDialog& d) { DialogDriver::Click(d, kBubbleMarkerStyle); });
  driver.Then([](QDialog& d) {
    DialogDriver::Pick(d, kSymbolShape, 5);
    DialogDriver::Ok(d);
    // The bubble dialog becomes the active modal one only after the marker dialog has closed, so
    // its cancelling is put off by 50 ms.
    QTimer::singleShot(50, [] {
      if (auto* top = qobject_cast<QDialog*>(QApplication::activeModalWidget())) top->reject();
    });
  });
  // The result 2 stands for a cancelled dialog, although the marker has already changed.
  EXPECT_EQ(RunBubbleDialog(b, nullptr), 2);
  // The options hold a pointer to the marker, so the new shape is seen in the caller's own
  // variable.
  EXPECT_EQ(marker.shape, 5);
  EXPECT_EQ(b.flags, 1 | 4);
}

// The outside value may lie a quarter of the z range beyond either end: for 0 to 8 that is 2, so
// -2 and 10 pass while -2.1 and 10.5 do not. With an empty range, or in the defaults variant,
// values as large as 1e10 in size are accepted.
TEST_F(IsoSheet, HullOutsideValueRange) {
  struct Case {
    double zMin, zMax;
    bool defaults;
    const char* value;
    bool accepted;
  } cases[] = {{0, 8, false, "-2", true},     {0, 8, false, "10", true},   {0, 8, false, "10.5", false},
               {0, 8, false, "-2.1", false},  {0, 0, false, "1e10", true}, {0, 0, false, "2e10", false},
               {0, 8, true, "-1e10", true}};
  for (const Case& c : cases) {
    CIsoSheet s = EmptySheet();
    s.hull.zMin = c.zMin, s.hull.zMax = c.zMax;
    s.defaults = c.defaults;
    DialogDriver driver;
    driver.Then([&](QDialog& d) {
      auto* tabs = d.findChild<QTabWidget*>();
      tabs->setCurrentIndex(3);
      Type(*tabs->widget(3), kHullOutsideZ, c.value);
      DialogDriver::Ok(d);
      // A refused value leaves the sheet open. It must be cancelled here, or RunIsoSheet would not
      // return; this is also where the expected 2 comes from.
      if (d.isVisible()) d.reject();
    });
    EXPECT_EQ(RunIsoSheet(s, nullptr), c.accepted ? 1 : 2) << c.value;
    if (c.accepted) {
      // Both sides come from the same text, so an exact comparison holds.
      EXPECT_EQ(s.surface.surface.outsideZ, std::stod(c.value));
    }
  }
}

// The sheet over the z values of a 1000 x 1000 matrix opens without walking
// them (only the autoscaling hook reads them). The figure is printed.
TEST_F(IsoSheet, OpeningOverAMillionZValues) {
  CIsoSheet s = EmptySheet();
  // All values are equal, as only their number matters for the time taken to open.
  s.values.zValues.assign(1000000, 1.0);
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    double opened = 0;
    // A timer of 0 ms fires once the sheet's modal loop handles events, so the time covers
    // building the sheet up to that point. The same callback then closes it, or the test would
    // wait forever.
    QTimer::singleShot(0, [&] {
      opened = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    EXPECT_EQ(RunIsoSheet(s, nullptr), 2);
    best = std::min(best, opened);
  }
  // The system load is printed with the time because a busy machine makes the figure larger.
  double load[1] = {0};
  getloadavg(load, 1);
  std::printf("3D sheet over 1e6 z values, until shown: %.2f ms (best of 5, load %.2f)\n", best, load[0]);
}
