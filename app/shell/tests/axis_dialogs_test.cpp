// The axis parameters and axis label dialogs through their openers (the
// axis and tick-label blocks): fields, type switches, enabling, the checks
// at OK with their messages, autoscaling over shared axes, undo, Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "diagram/axis_list.h"
#include "dialogs/axis_dialogs.h"
#include "model/date_formats.h"
#include "diagram/axes.h"
#include "model/axis_data.h"
#include "diagram/axis_labels.h"
#include "sheet_fixture.h"

namespace {

using AxisDlg = CAxisDataDlgUi;

class AxisDialogs : public SheetFixture {
 protected:
  // The x (0) or y (1) axis dialog of a diagram through its axis block.
  int OpenAxis(CLayer* l, int axis, const std::function<void(AxisDlg*)>& drive, GdiRectL* invalid = nullptr) {
    GdiRectL inv{};
    CBlock* block = axis ? static_cast<CBlock*>(l->GetYAxis()) : static_cast<CBlock*>(l->GetXAxis());
    const int r = Drive<AxisDlg>(drive, [&] { return block->EditProperties(&inv, 0, 0, nullptr); });
    if (invalid) *invalid = inv;
    return r;
  }
  static void Set(AxisDlg* d, int id, const char* text) { d->Edit(id)->setText(text); }
  static void Type(AxisDlg* d, int position) { d->Combo(kAxisType)->setCurrentIndex(position); }
};

bool Contains(const GdiRectL& outer, const GdiRect& inner) {
  const auto lo = [](int a, int b) { return a < b ? a : b; };
  const auto hi = [](int a, int b) { return a < b ? b : a; };
  return lo(outer.left, outer.right) <= lo(inner.left, inner.right) &&
         hi(outer.left, outer.right) >= hi(inner.left, inner.right) &&
         lo(outer.top, outer.bottom) <= lo(inner.top, inner.bottom) &&
         hi(outer.top, outer.bottom) >= hi(inner.top, inner.bottom);
}

}  // namespace

TEST_F(AxisDialogs, LogScaleThroughTheOpenerIsOneUndoStepOverTheSharedAxis) {
  ASSERT_EQ(lower->LinkXAxis(upper), 1);
  const AXISRANGE before = upper->AxisData(0)->range;
  GdiRectL inv{};
  std::string caption;
  EXPECT_EQ(OpenAxis(upper, 0, [&](AxisDlg* d) {
    caption = d->windowTitle().toStdString();
    EXPECT_EQ(d->Combo(kAxisType)->count(), 4);
    Type(d, 1);
    Set(d, kAxisMinimum, "1");
    Set(d, kAxisMaximum, "1000");
    d->accept();
  }, &inv), 1);
  EXPECT_EQ(caption, "X-Axis Parameters: Diagram1");
  EXPECT_TRUE(messages.empty()) << messages.front();
  const AXISRANGE& r = upper->AxisData(0)->range;
  EXPECT_EQ(r.flags & 0xF035, AXIS_LOG);
  EXPECT_EQ(r.minimum, 1);
  EXPECT_EQ(r.maximum, 1000);
  // Both diagrams on the axis are laid out again and lie in the area.
  EXPECT_TRUE(Contains(inv, lower->GetRect())) << inv.left << " " << inv.top << " " << inv.right << " " << inv.bottom;
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Axis Scaling");
  EXPECT_EQ(page.GetUndoStack().StepCount(), 1);
  page.GetUndoStack().Undo();
  EXPECT_EQ(upper->AxisData(0)->range.flags, before.flags);
  EXPECT_EQ(upper->AxisData(0)->range.maximum, before.maximum);
}

TEST_F(AxisDialogs, CancelAfterEditsChangesNothing) {
  const AXISRANGE before = upper->AxisData(0)->range;
  EXPECT_EQ(OpenAxis(upper, 0, [&](AxisDlg* d) {
    Type(d, 2);
    Set(d, kAxisMaximum, "77");
    d->Check(kAxisDescending)->setChecked(true);
    d->reject();
  }), 0);
  EXPECT_EQ(std::memcmp(&before, &upper->AxisData(0)->range, offsetof(AXISRANGE, intervalCount)), 0);
  EXPECT_FALSE(page.GetUndoStack().CanUndo());
  EXPECT_FALSE(page.IsModified());
}

// Linear -> Log -> Linear gives back what was typed for the linear scale;
// the logarithmic copy starts without fixed first and last labels.
TEST_F(AxisDialogs, TypeSwitchesKeepACopyPerType) {
  upper->AxisData(0)->range.flags |= AXIS_FIRST_SET | AXIS_LAST_SET;
  OpenAxis(upper, 0, [&](AxisDlg* d) {
    Set(d, kAxisMinimum, "2");
    Set(d, kAxisMaximum, "50");
    Set(d, kAxisDelta, "4");
    Set(d, kAxisFirstLabelValue, "6");
    Type(d, 1);
    EXPECT_FALSE(d->Check(kAxisFirstLabel)->isChecked());
    EXPECT_FALSE(d->Check(kAxisLastLabel)->isChecked());
    EXPECT_FALSE(d->Edit(kAxisDelta)->isEnabled());
    EXPECT_EQ(d->Combo(kAxisMinorTicks)->count(), 4);
    Set(d, kAxisMinimum, "0.1");
    Type(d, 0);
    EXPECT_EQ(d->Edit(kAxisMinimum)->text(), "2");
    EXPECT_EQ(d->Edit(kAxisMaximum)->text(), "50");
    EXPECT_EQ(d->Edit(kAxisDelta)->text(), "4");
    EXPECT_EQ(d->Edit(kAxisFirstLabelValue)->text(), "6");
    EXPECT_TRUE(d->Check(kAxisFirstLabel)->isChecked());
    Type(d, 1);
    EXPECT_EQ(d->Edit(kAxisMinimum)->text(), "0.1");
    d->reject();
  });
}

// The checks at OK: each refusal names its field and keeps the dialog.
TEST_F(AxisDialogs, ChecksAtOk) {
  const std::string day = AxisDlg::DateText(DoubleFromDate(45000));
  const std::string later = AxisDlg::DateText(DoubleFromDate(45030));
  struct Case {
    int type;
    const char *minimum, *maximum, *delta;
    int unit;             // date unit position
    const char* message;  // "" when OK closes the dialog
  } cases[] = {
      {0, "0", "10", "1", 0, ""},
      {0, "10", "10", "1", 0, "The Start Value must be smaller than the End Value."},
      {0, "0", "101", "1", 0, "Error in Delta Value."},
      {0, "0", "100", "1", 0, ""},
      {0, "0", "10", "0", 0, "Error in Delta Value."},
      {0, "0", "10", "11", 0, "Error in Delta Value."},
      {0, "x", "10", "1", 0, "The number format should have the following form:\n\t[+|-][Digits][.Digits][{d|D|e|E}[+|-]Digits]"},
      {1, "0", "1000", "1", 0, "For Log Scale: The Value for Minimum must be greater than 0"},
      {1, "1", "1000", "1", 0, ""},
      // The number rule stops at 1e99, before the square scale's bound.
      {2, "-1e155", "10", "1", 0, "The value is either too big or too small."},
      {2, "-1e99", "10", "1", 0, "Error in Delta Value."},
      {3, day.c_str(), later.c_str(), "2", 3, ""},
      {3, day.c_str(), later.c_str(), "0", 3, "Error in Delta Value."},
      {3, day.c_str(), later.c_str(), "-1", 3, "Error in Delta Value."},
      {3, day.c_str(), later.c_str(), "0", 5, "Error in Delta Value."},
      {3, day.c_str(), later.c_str(), "0", 2, "The delta value is invalid."},
      {3, day.c_str(), later.c_str(), "13", 4, "The delta value is invalid."},
      {3, day.c_str(), later.c_str(), "1", 0, "Error in Delta Value."},  // 30 days in seconds
      {3, "no date", later.c_str(), "1", 3, "The date or time is not entered in a valid format."},
  };
  for (const Case& c : cases) {
    messages.clear();
    bool accepted = false;
    OpenAxis(upper, 0, [&](AxisDlg* d) {
      Type(d, c.type);
      Set(d, kAxisMinimum, c.minimum);
      Set(d, kAxisMaximum, c.maximum);
      Set(d, kAxisDelta, c.delta);
      if (c.type == 3) d->Combo(kAxisDateUnit)->setCurrentIndex(c.unit);
      messages.clear();  // typing reads the numbers too
      d->accept();
      accepted = d->result() == QDialog::Accepted;
    });
    EXPECT_EQ(accepted, !*c.message) << c.type << " " << c.minimum << " " << c.delta;
    ASSERT_EQ(messages.size(), *c.message ? 1u : 0u) << c.type << " " << c.minimum << " " << c.delta;
    if (*c.message) {
      EXPECT_EQ(messages[0], c.message);
    }
    page.GetUndoStack().Clear();
    upper->AxisData(0)->range = AXISRANGE{0, 10, 0, 10, 1, 0, 1, 1, 7};
  }
  // The label ends: outside the scale or in the wrong order.
  struct Labels {
    const char *first, *last, *message;
  } labels[] = {
      {"-1", "10", "The minimum value of the label must be between the minimum and maximum scaling values."},
      {"5", "5", "The minimum value of the label must be between the minimum and maximum scaling values."},
      {"0", "11", "The maximum value of the label must be between the mimimum and maximum scaling values."},
      {"2", "8", ""},
  };
  for (const Labels& c : labels) {
    messages.clear();
    OpenAxis(upper, 0, [&](AxisDlg* d) {
      d->Check(kAxisFirstLabel)->setChecked(true);
      d->Check(kAxisLastLabel)->setChecked(true);
      Set(d, kAxisFirstLabelValue, c.first);
      Set(d, kAxisLastLabelValue, c.last);
      d->accept();
    });
    ASSERT_EQ(messages.size(), *c.message ? 1u : 0u) << c.first;
    if (*c.message) {
      EXPECT_EQ(messages[0], c.message);
    }
  }
  EXPECT_EQ(upper->AxisData(0)->range.tickMinimum, 2);
  EXPECT_EQ(upper->AxisData(0)->range.flags & 3, 3);
}

// What each type enables, with and without automatic scaling.
TEST_F(AxisDialogs, EnablingPerTypeAndAutoscale) {
  struct Case {
    int type;
    bool autoScale;
    bool delta, decimals, first, count, unitShown, dateFormat, limits;
  } cases[] = {
      {0, false, true, true, true, false, false, false, true},
      {0, true, false, false, false, true, false, false, false},
      {1, false, false, false, false, false, false, false, true},
      {1, true, false, false, false, false, false, false, false},
      {2, false, true, true, true, false, false, false, true},
      {2, true, false, false, false, true, false, false, false},
      {3, false, true, false, false, false, true, true, true},
      {3, true, false, false, false, false, true, true, false},
  };
  OpenAxis(upper, 0, [&](AxisDlg* d) {
    for (const Case& c : cases) {
      Type(d, c.type);
      d->Check(kAxisAutoscale)->click();
      if (d->Check(kAxisAutoscale)->isChecked() != c.autoScale) d->Check(kAxisAutoscale)->click();
      EXPECT_EQ(d->Edit(kAxisDelta)->isEnabled(), c.delta) << c.type << c.autoScale;
      EXPECT_EQ(d->Combo(kAxisDecimals)->isEnabled(), c.decimals) << c.type << c.autoScale;
      EXPECT_EQ(d->Check(kAxisFirstLabel)->isEnabled(), c.first) << c.type << c.autoScale;
      EXPECT_EQ(d->Check(kAxisFixedCount)->isEnabled(), c.count) << c.type << c.autoScale;
      EXPECT_EQ(d->Combo(kAxisDateUnit)->isVisibleTo(d), c.unitShown) << c.type << c.autoScale;
      EXPECT_EQ(d->Button(kAxisDateFormat)->isEnabled(), c.dateFormat) << c.type << c.autoScale;
      EXPECT_EQ(d->Edit(kAxisMinimum)->isEnabled(), c.limits) << c.type << c.autoScale;
      EXPECT_EQ(d->Combo(kAxisIntervals)->isEnabled(), c.count && d->Check(kAxisFixedCount)->isChecked());
    }
    d->reject();
  });
}

TEST_F(AxisDialogs, TypingCountsTheLabelsOnceTheNumberIsComplete) {
  OpenAxis(upper, 0, [&](AxisDlg* d) {
    Set(d, kAxisMinimum, "0");
    Set(d, kAxisMaximum, "100");
    Set(d, kAxisDelta, "20");
    EXPECT_EQ(d->Edit(kAxisLabelCount)->text(), "6");
    Set(d, kAxisDelta, "1e");
    EXPECT_EQ(d->Edit(kAxisLabelCount)->text(), "6");
    EXPECT_TRUE(messages.empty());
    Set(d, kAxisDelta, "1e1");
    EXPECT_EQ(d->Edit(kAxisLabelCount)->text(), "11");
    Set(d, kAxisDelta, "-");
    EXPECT_EQ(d->Edit(kAxisLabelCount)->text(), "11");
    Set(d, kAxisDelta, "0");
    EXPECT_EQ(d->Edit(kAxisLabelCount)->text(), "");
    d->reject();
  });
  EXPECT_TRUE(messages.empty());
}

TEST_F(AxisDialogs, DateTimeShowsDatesAndTheUnitList) {
  AXISRANGE& r = upper->AxisData(0)->range;
  r.minimum = r.tickMinimum = DoubleFromDate(45000);
  r.maximum = r.tickMaximum = DoubleFromDate(45010.5);
  r.step = 2;
  r.flags = AXIS_DATE;  // no unit: derived from the step in days
  OpenAxis(upper, 0, [&](AxisDlg* d) {
    EXPECT_EQ(d->Combo(kAxisType)->currentIndex(), 3);
    EXPECT_EQ(d->Edit(kAxisMinimum)->text().toStdString(), AxisDlg::DateText(r.minimum));
    EXPECT_EQ(d->Combo(kAxisDateUnit)->currentIndex(), 3);
    EXPECT_EQ(d->Edit(kAxisDelta)->text(), "2");
    EXPECT_EQ(d->Combo(kAxisDateUnit)->count(), 6);
    EXPECT_EQ(d->Combo(kAxisFormat)->count(), GetDateFormats().Count());
    d->accept();
  });
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(r.flags & 0x0FE0, AXIS_DATE | AXIS_DAYS);
  EXPECT_NEAR(r.maximum, DoubleFromDate(45010.5), 1.0 / 86400);
  // Dates read back from their own text.
  double v = 0;
  ASSERT_TRUE(AxisDlg::ParseDate(AxisDlg::DateText(DoubleFromDate(45000.25)), &v));
  EXPECT_NEAR(v, DoubleFromDate(45000.25), 1.0 / 86400);
  EXPECT_FALSE(AxisDlg::ParseDate("31.02.", &v));
}

TEST_F(AxisDialogs, PolarAxisKeepsItsType) {
  upper->AxisData(0)->range.flags = AXIS_ANGLE;
  upper->AxisData(0)->range.maximum = 360;
  upper->AxisData(0)->range.tickMaximum = 360;
  upper->AxisData(0)->range.step = 30;
  OpenAxis(upper, 0, [&](AxisDlg* d) {
    EXPECT_EQ(d->Combo(kAxisType)->count(), 5);
    EXPECT_EQ(d->Combo(kAxisType)->currentIndex(), 4);
    EXPECT_FALSE(d->Combo(kAxisType)->isEnabled());
    EXPECT_FALSE(d->Check(kAxisDescending)->isEnabled());
    d->accept();
  });
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(AxisScaleType(upper->AxisData(0)->range.flags), AXIS_ANGLE);
}

// A follower's y axis keeps the master's grid: the type, the label ends and
// the label count are fixed; the delta sets the maximum.
TEST_F(AxisDialogs, AlignedYAxis) {
  ASSERT_EQ(list.SetYAxisMaster(upper, lower), 1);
  const int ticks = int(upper->AxisData(1)->ticks.size());
  OpenAxis(upper, 1, [&](AxisDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Y-Axis Parameters: Diagram1");
    EXPECT_FALSE(d->Combo(kAxisType)->isEnabled());
    for (int id : {kAxisFirstLabel, kAxisLastLabel}) EXPECT_FALSE(d->Check(id)->isEnabled()) << id;
    EXPECT_FALSE(d->Edit(kAxisLastLabelValue)->isEnabled());
    EXPECT_FALSE(d->Check(kAxisFixedCount)->isEnabled());
    EXPECT_TRUE(d->Edit(kAxisMaximum)->isReadOnly());
    Set(d, kAxisMinimum, "1");
    Set(d, kAxisDelta, "3");
    EXPECT_EQ(d->Edit(kAxisMaximum)->text().toStdString(), std::to_string(1 + 3 * (ticks - 1)));
    EXPECT_EQ(d->Edit(kAxisLabelCount)->text().toStdString(), std::to_string(ticks));
    d->reject();
  });
  // The master's own type list is fixed too.
  OpenAxis(lower, 1, [&](AxisDlg* d) {
    EXPECT_FALSE(d->Combo(kAxisType)->isEnabled());
    EXPECT_FALSE(d->Edit(kAxisMaximum)->isReadOnly());
    d->reject();
  });
}

TEST_F(AxisDialogs, AutoscaleFitsEveryDiagramOnTheAxis) {
  ASSERT_EQ(lower->LinkXAxis(upper), 1);
  OpenAxis(upper, 0, [&](AxisDlg* d) {
    d->Button(kAxisAutoscaleNow)->click();
    EXPECT_EQ(d->Edit(kAxisMinimum)->text(), "0");
    EXPECT_EQ(d->Edit(kAxisMaximum)->text(), "20");  // the lower diagram's data reach 20
    EXPECT_EQ(d->Edit(kAxisLastLabelValue)->text(), "20");
    d->Check(kAxisAutoscale)->click();
    d->Check(kAxisFixedCount)->click();
    d->Combo(kAxisIntervals)->setCurrentIndex(3);  // 5 labels: 4 intervals
    d->Button(kAxisAutoscaleNow)->click();
    EXPECT_EQ(d->Edit(kAxisDelta)->text(), "5");
    d->accept();
  });
  const AXISRANGE& r = upper->AxisData(0)->range;
  EXPECT_EQ(r.flags & (AXIS_AUTO | AXIS_FIXED_COUNT), AXIS_AUTO | AXIS_FIXED_COUNT);
  EXPECT_EQ(r.intervalCount, 5);
}

// Limits that three steps of 0.1 reach show as the decimals they stand
// for; fields that differ in their last digits keep them (large values:
// PageKeys.LargeAxisValuesKeepTheirDigits).
TEST_F(AxisDialogs, FieldsShowTheShortDecimalsTheLimitsStandFor) {
  const struct {
    double minimum, maximum, step, first, last;
    const char* texts[5];
  } cases[] = {
      {0, 0.1 + 0.1 + 0.1, 0.1, 0, 0.1 + 0.1 + 0.1, {"0", "0.3", "0.1", "0", "0.3"}},
      {0.3, 1, 0.1, 0.1 + 0.1 + 0.1, 1, {"0.3", "1", "0.1", "0.30000000000000004", "1"}},
  };
  for (const auto& c : cases) {
    AXISRANGE& r = upper->AxisData(0)->range;
    r.flags = uint16_t(r.flags & ~(AXIS_AUTO | AXIS_LOG | AXIS_DATE));
    r.minimum = c.minimum, r.maximum = c.maximum, r.step = c.step, r.tickMinimum = c.first, r.tickMaximum = c.last;
    OpenAxis(upper, 0, [&](AxisDlg* d) {
      const int ids[5] = {kAxisMinimum, kAxisMaximum, kAxisDelta, kAxisFirstLabelValue, kAxisLastLabelValue};
      for (int k = 0; k < 5; ++k) EXPECT_EQ(d->Edit(ids[k])->text().toStdString(), c.texts[k]) << c.texts[1] << " field " << k;
      d->reject();
    });
  }
}

// ---- the label dialog --------------------------------------------------------------------------

namespace {
std::vector<std::string> Texts(const CAxisData* d) {
  std::vector<std::string> t;
  for (const CTickLabel& l : d->ticks) t.push_back(l.label + "@" + std::to_string(int(l.value)));
  return t;
}
}  // namespace

TEST_F(AxisDialogs, LabelRenameKeepsValuesAndSortsByThem) {
  CAxisData* data = upper->AxisData(0);
  data->ticks = {{"two", 2}, {"one", 1}, {"three", 3}};
  upper->Config(0).labelFormat.angle = 45;
  CXLabel* block = upper->GetAxisList().GetXLabel();
  GdiRectL inv{};
  EXPECT_EQ(Drive<CLabelDlgUi>([&](CLabelDlgUi* d) {
    EXPECT_EQ(d->windowTitle(), "Axis Label");
    ASSERT_EQ(d->List()->count(), 3);
    EXPECT_EQ(d->List()->item(0)->text(), "2\ttwo");
    EXPECT_EQ(d->TextField()->text(), "two");
    EXPECT_TRUE(d->Direction(2)->isChecked());
    d->TextField()->setText("zwei\tx");
    EXPECT_EQ(d->List()->item(0)->text(), "2\tzwei  x");
    d->List()->setCurrentRow(2);
    EXPECT_EQ(d->TextField()->text(), "three");
    d->ShiftField(0)->setText("0.015");
    d->ShiftField(1)->setText("-1.5");
    d->accept();
  }, [&] { return block->EditProperties(&inv, 0, 0, nullptr); }), 1);
  EXPECT_EQ(Texts(data), (std::vector<std::string>{"one@1", "zwei  x@2", "three@3"}));
  EXPECT_EQ(upper->Config(0).labelShiftX, 1);
  EXPECT_EQ(upper->Config(0).labelShiftY, -150);
  EXPECT_EQ(upper->Config(0).labelFormat.angle, 270.0);
  EXPECT_TRUE(page.IsModified());
}

// Labels are document texts in Windows-1252: the dialog shows them as the
// characters they are and stores what is typed back in the code page ("?"
// for a character it lacks).
TEST_F(AxisDialogs, LabelTextsCrossAsCharacters) {
  CAxisData* data = upper->AxisData(0);
  data->ticks = {{"1.5\xB7" "10^{9}", 1}, {"\xE4 \xFC \xDF \x80", 2}};
  CXLabel* block = upper->GetAxisList().GetXLabel();
  EXPECT_EQ(Drive<CLabelDlgUi>([&](CLabelDlgUi* d) {
    EXPECT_EQ(d->List()->item(0)->text(), QString::fromUtf8("1\t1.5\u00B710^{9}"));
    EXPECT_EQ(d->TextField()->text(), QString::fromUtf8("1.5\u00B710^{9}"));
    EXPECT_EQ(d->List()->item(1)->text(), QString::fromUtf8("2\t\u00E4 \u00FC \u00DF \u20AC"));
    d->List()->setCurrentRow(1);
    // 中 has no byte in the labels' code page: OK refuses it and says so.
    d->TextField()->setText(QString::fromUtf8("\u00DF\u20AC\u4E2D"));
    messages.clear();
    d->accept();
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_EQ(messages.size(), 1u);
    d->TextField()->setText(QString::fromUtf8("\u00DF\u20AC"));
    d->accept();
  }, [&] { return block->EditProperties(nullptr, 0, 0, nullptr); }), 1);
  EXPECT_EQ(Texts(data), (std::vector<std::string>{"1.5\xB7" "10^{9}@1", "\xDF\x80@2"}));
}

// A single label (or equal ends) keeps its value at every OK; a shift
// beyond the 16-bit field is refused; Cancel leaves everything.
TEST_F(AxisDialogs, LabelValuesStayAndShiftsAreChecked) {
  CAxisData* data = upper->AxisData(0);
  CXLabel* block = upper->GetAxisList().GetXLabel();
  struct Case {
    std::vector<CTickLabel> ticks;
  } cases[] = {{{{"only", 5}}}, {{{"a", 4}, {"b", 4}}}, {{}}};
  for (const Case& c : cases) {
    data->ticks = c.ticks;
    for (int round = 0; round < 2; ++round)
      Drive<CLabelDlgUi>([&](CLabelDlgUi* d) { d->accept(); },
                         [&] { return block->EditProperties(nullptr, 0, 0, nullptr); });
    ASSERT_EQ(data->ticks.size(), c.ticks.size());
    for (size_t i = 0; i < c.ticks.size(); ++i) EXPECT_EQ(data->ticks[i].value, c.ticks[i].value);
  }
  data->ticks = {{"a", 1}, {"b", 2}};
  messages.clear();
  EXPECT_EQ(Drive<CLabelDlgUi>([&](CLabelDlgUi* d) {
    d->ShiftField(0)->setText("400");
    d->accept();
    EXPECT_NE(d->result(), QDialog::Accepted);
  }, [&] { return block->EditProperties(nullptr, 0, 0, nullptr); }), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Not a valid Value");
  EXPECT_EQ(upper->Config(0).labelShiftX, 0);
  EXPECT_EQ(Drive<CLabelDlgUi>([&](CLabelDlgUi* d) {
    d->TextField()->setText("changed");
    d->Direction(1)->setChecked(true);
    d->reject();
  }, [&] { return block->EditProperties(nullptr, 0, 0, nullptr); }), 0);
  EXPECT_EQ(Texts(data), (std::vector<std::string>{"a@1", "b@2"}));
  EXPECT_EQ(upper->Config(0).labelFormat.angle, 0.0);
}

// The z axis: the parameters dialog without an undo group of its own, the
// label dialog without undo.
TEST_F(AxisDialogs, ZAxisOpeners) {
  CAxisData* z = upper->AxisData(2);
  z->range = AXISRANGE{0, 10, 0, 10, 1, 0, 1, 1, 7};
  z->CalcTicks();
  std::string caption;
  GdiRectL inv{};
  EXPECT_EQ(Drive<AxisDlg>([&](AxisDlg* d) {
    caption = d->windowTitle().toStdString();
    Set(d, kAxisMaximum, "20");
    Set(d, kAxisLastLabelValue, "20");
    Set(d, kAxisDelta, "5");
    d->accept();
  }, [&] { return EditZAxisParameters(upper, &inv); }), 1);
  EXPECT_EQ(caption, "Z-Axis Parameters: Diagram1");
  EXPECT_EQ(z->range.maximum, 20);
  EXPECT_EQ(z->ticks.size(), 5u);
  EXPECT_LT(inv.left, inv.right);
  EXPECT_EQ(page.GetUndoStack().StepCount(), 1);
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Axis Scaling");
  page.GetUndoStack().Undo();
  EXPECT_EQ(z->range.maximum, 10);
  page.GetUndoStack().Clear();
  page.SetModifiedFlag(0);
  z->ticks = {{"low", 0}, {"high", 10}};
  EXPECT_EQ(Drive<CLabelDlgUi>([&](CLabelDlgUi* d) {
    d->TextField()->setText("bottom");
    d->Direction(1)->setChecked(true);
    d->accept();
  }, [&] { return EditZAxisLabel(upper, &inv); }), 1);
  EXPECT_EQ(Texts(z), (std::vector<std::string>{"bottom@0", "high@10"}));
  EXPECT_EQ(upper->Config(2).labelFormat.angle, 90.0);
  EXPECT_FALSE(page.GetUndoStack().CanUndo());
  EXPECT_TRUE(page.IsModified());
  // Cancel keeps everything.
  EXPECT_EQ(Drive<CLabelDlgUi>([&](CLabelDlgUi* d) {
    d->TextField()->setText("x");
    d->reject();
  }, [&] { return EditZAxisLabel(upper, &inv); }), 0);
  EXPECT_EQ(Texts(z), (std::vector<std::string>{"bottom@0", "high@10"}));
}

namespace {

// A diagram of its own axes whose 41 x values run from x0 in steps of dx:
// times in seconds since 1970, or the same times as day counts.
CLayer* AddTimes(CLayerList& list, CHeadlessView& view, double x0, double dx) {
  auto* l = new CLayer();
  l->SetRect(GdiRect{200, -3600, 1800, -2700});
  list.AddLayer(l);
  l->SetName("Times");
  std::vector<double> x(42, 0.0), y(42, 0.0);
  for (int i = 1; i <= 41; ++i) x[size_t(i)] = x0 + (i - 1) * dx, y[size_t(i)] = i;
  auto* ds = new diagram::CXYDataSet();
  EXPECT_TRUE(ds->CreateData("t", x.data(), y.data(), 41, 10));
  l->DataSets().AddDataSet(ds, 1);
  ds->Release();
  l->SetupGraphics(view.GetDC());
  l->RecalcLayout();
  return l;
}

}  // namespace

// Switching the type to Date-Time says nothing: the limits typed show as
// dates (and as the same numbers on the way back), limits that are no day
// counts leave the date fields empty and the line under them says so;
// only OK checks, in the English and the German interface.
TEST_F(AxisDialogs, SwitchingToDateTimeShowsTheRangeWithoutAWord) {
  struct Case {
    int language;  // 1 English, 0 German
    const char *minimum, *maximum;
    bool dates;            // the limits show as dates
    const char* noteHas;   // a part of the line under the fields
  } cases[] = {
      {1, "45000", "45010", true, "counts days from 30 Dec 1899"},
      {1, "45000.25", "45000.75", true, "x/86400 + 25569"},
      {1, "1765000000", "1765000020", false, "1765000000 to 1765000020 are no day counts"},
      {1, "-1e9", "10", false, "are no day counts of the years 100 to 9999"},
      {0, "45000", "45010", true, "Eine Datumsachse z\u00e4hlt Tage ab dem 30.12.1899"},
      {0, "1765000000", "1765000020", false, "1765000000 bis 1765000020 sind keine Tageszahlen"},
  };
  for (const Case& c : cases) {
    if (!app && c.language != 1) continue;
    if (app) {
      ASSERT_EQ(app->LoadLanguageLibrary(c.language, false), 1);
    }
    messages.clear();
    std::vector<std::string> atSwitch;
    OpenAxis(upper, 0, [&](AxisDlg* d) {
      EXPECT_FALSE(d->DateNote()->isVisibleTo(d));
      Set(d, kAxisMinimum, c.minimum);
      Set(d, kAxisMaximum, c.maximum);
      Set(d, kAxisDelta, "1");
      Type(d, 3);
      atSwitch = messages;
      double lo = 0, hi = 0;
      ASSERT_EQ(ReadNumberRule(c.minimum, &lo), 0);
      ASSERT_EQ(ReadNumberRule(c.maximum, &hi), 0);
      // A limit no date can show leaves its field empty.
      EXPECT_EQ(AxisDlg::IsDayCount(lo) && AxisDlg::IsDayCount(hi), c.dates);
      EXPECT_EQ(d->Edit(kAxisMinimum)->text().toStdString(), AxisDlg::IsDayCount(lo) ? AxisDlg::DateText(lo) : "");
      EXPECT_EQ(d->Edit(kAxisMaximum)->text().toStdString(), AxisDlg::IsDayCount(hi) ? AxisDlg::DateText(hi) : "");
      EXPECT_TRUE(d->DateNote()->isVisibleTo(d));
      EXPECT_NE(d->DateNote()->text().toStdString().find(c.noteHas), std::string::npos)
          << d->DateNote()->text().toStdString();
      if (c.dates) {
        // Back to numbers: the same limits, to the last digit.
        Type(d, 0);
        EXPECT_EQ(d->Edit(kAxisMinimum)->text().toStdString(), c.minimum);
        EXPECT_EQ(d->Edit(kAxisMaximum)->text().toStdString(), c.maximum);
        EXPECT_FALSE(d->DateNote()->isVisibleTo(d));
        Type(d, 3);
      }
      d->Combo(kAxisDateUnit)->setCurrentIndex(c.dates && hi - lo < 1 ? 2 : 3);
      messages.clear();
      d->accept();
    });
    EXPECT_TRUE(atSwitch.empty()) << c.minimum << ": " << atSwitch.front();
    // OK on limits that are no dates says why (the line's words), not that
    // an empty field has no date format.
    ASSERT_EQ(messages.size(), c.dates ? 0u : 1u) << c.minimum;
    if (!c.dates) {
      EXPECT_EQ(messages[0], AxisDlg::NoDayCountsText(std::stod(c.minimum), std::stod(c.maximum)));
      EXPECT_NE(messages[0].find(c.noteHas), std::string::npos) << messages[0];
    } else {
      const AXISRANGE& r = upper->AxisData(0)->range;
      EXPECT_EQ(AxisScaleType(r.flags), AXIS_DATE);
      EXPECT_EQ(r.minimum, std::stod(c.minimum));
      EXPECT_EQ(r.maximum, std::stod(c.maximum));
    }
    page.GetUndoStack().Clear();
    upper->AxisData(0)->range = AXISRANGE{0, 10, 0, 10, 1, 0, 1, 1, 7};
  }
  if (app) {
    ASSERT_EQ(app->LoadLanguageLibrary(1, false), 1);
  }
  // Limits typed after automatic scaling was turned off keep it off in the
  // new type, where they can be edited on.
  upper->AxisData(0)->range.flags |= AXIS_AUTO;
  OpenAxis(upper, 0, [&](AxisDlg* d) {
    d->Check(kAxisAutoscale)->click();
    Set(d, kAxisMinimum, "46023");
    Set(d, kAxisMaximum, "46030");
    Set(d, kAxisLabelCount, "8");
    Type(d, 3);
    EXPECT_FALSE(d->Check(kAxisAutoscale)->isChecked());
    EXPECT_TRUE(d->Edit(kAxisMinimum)->isEnabled());
    EXPECT_EQ(d->Edit(kAxisMinimum)->text().toStdString(), AxisDlg::DateText(46023));
    EXPECT_EQ(d->Edit(kAxisLabelCount)->text(), "");
    d->reject();
  });
  upper->AxisData(0)->range.flags &= uint16_t(~AXIS_AUTO);
  // A text that is no number is not said at a switch either (it counts
  // as 0 in the copy of its type).
  messages.clear();
  OpenAxis(upper, 0, [&](AxisDlg* d) {
    Set(d, kAxisMinimum, "abc");
    Type(d, 1);
    Type(d, 3);
    Type(d, 0);
    EXPECT_EQ(d->Edit(kAxisMinimum)->text(), "0");
    d->reject();
  });
  EXPECT_TRUE(messages.empty()) << messages.front();
}

// Autoscale on a Date-Time axis takes the data as day counts; data in
// seconds since 1970 are no day counts: it says so and leaves the fields.
TEST_F(AxisDialogs, DateAutoscaleTakesTheDataAsDayCounts) {
  struct Case {
    double x0, dx;
    const char* message;
  } cases[] = {
      {1765000000, 1, "The data of this axis run from 1765000000 to 1765000040, no day counts of the years 100 to "
                      "9999: the range stays as it was.\n\nA date axis counts days from 30 Dec 1899 (the time of day "
                      "as the fraction); seconds since 1 Jan 1970 become days as x/86400 + 25569."},
      {1765000000.0 / 86400 + 25569, 1.0 / 86400, ""},  // the same times as day counts
      {45000, 0.25, ""},
  };
  for (const Case& c : cases) {
    CLayer* times = AddTimes(list, view, c.x0, c.dx);
    times->AxisData(0)->range.flags = AXIS_DATE;
    messages.clear();
    std::string before, after;
    bool accepted = false;
    OpenAxis(times, 0, [&](AxisDlg* d) {
      before = d->Edit(kAxisMinimum)->text().toStdString();
      d->Button(kAxisAutoscaleNow)->click();
      after = d->Edit(kAxisMinimum)->text().toStdString();
      if (*c.message) {
        d->reject();
        return;
      }
      EXPECT_NE(after, d->Edit(kAxisMaximum)->text().toStdString());
      d->accept();
      accepted = d->result() == QDialog::Accepted;
    });
    ASSERT_EQ(messages.size(), *c.message ? 1u : 0u) << c.x0 << (messages.empty() ? "" : messages[0]);
    if (*c.message) {
      EXPECT_EQ(messages[0], c.message);
      EXPECT_EQ(after, before);
    } else {
      EXPECT_TRUE(accepted);
      const AXISRANGE& r = times->AxisData(0)->range;
      EXPECT_LE(r.minimum, c.x0);
      EXPECT_GE(r.maximum, c.x0 + 40 * c.dx);
      EXPECT_LT(r.maximum - r.minimum, 40 * c.dx + 2);
    }
    page.GetUndoStack().Clear();
  }
}

// A text that is no number or date is said when the field typed in is
// left, not while typing; Return goes to OK, which says it once.
TEST_F(AxisDialogs, TextsAreCheckedWhenTheFieldIsLeft) {
  OpenAxis(upper, 0, [&](AxisDlg* d) {
    d->activateWindow();
    QApplication::processEvents();
    QLineEdit* lo = d->Edit(kAxisMinimum);
    lo->setFocus();
    lo->selectAll();
    QTest::keyClicks(lo, "1x");
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(d->Edit(kAxisLabelCount)->text(), "");
    if (!lo->hasFocus()) {
      d->OnFieldLeft(kAxisMinimum);  // no focus without a window system
    } else {
      d->Edit(kAxisMaximum)->setFocus();
    }
    QApplication::processEvents();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("The number format should have the following form", 0), 0u) << messages[0];
    // Left again without typing: nothing more.
    d->OnFieldLeft(kAxisMinimum);
    EXPECT_EQ(messages.size(), 1u);
    // A date that cannot be read, in a Date-Time field.
    Type(d, 3);
    messages.clear();
    QLineEdit* hi = d->Edit(kAxisMaximum);
    hi->selectAll();
    QTest::keyClicks(hi, "no date");
    EXPECT_TRUE(messages.empty());
    hi->clearFocus();
    d->OnFieldLeft(kAxisMaximum);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The date or time is not entered in a valid format.");
    d->reject();
  });
}
