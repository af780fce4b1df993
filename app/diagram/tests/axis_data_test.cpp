// Axis scaling: tick tables of every scale type, carried-over labels, date
// steps, month ends and leap years, undo and both storage forms.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "diagram/layer.h"
#include "fc/fc_file.h"
#include "fc/fc_tagged.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/date_formats.h"
#include "test_locales.h"
#include "xlib/x_ascii.h"

namespace {

std::vector<std::string> Labels(const CAxisData& a) {
  std::vector<std::string> out;
  for (const CTickLabel& t : a.ticks) out.push_back(t.label);
  return out;
}

CAxisData* Axis(uint16_t flags, double tmin, double tmax, double step, int precision = 1) {
  auto* a = new CAxisData();
  a->range.flags = flags;
  a->range.minimum = a->range.tickMinimum = tmin;
  a->range.maximum = a->range.tickMaximum = tmax;
  a->range.step = step;
  a->range.precision = int16_t(precision);
  a->CalcTicks();
  return a;
}

TEST(AxisTicks, LinearLogSquareAngleRadius) {
  CAxisData* a = Axis(0, 0, 1, 0.1);
  EXPECT_EQ(a->ticks.size(), 11u);  // the eleventh sum lies just below 1
  EXPECT_EQ(a->ticks[3].label, "0.3");
  a->Release();
  a = Axis(0, 0, 1, 1e-9);
  EXPECT_EQ(a->ticks.size(), 1000u);
  a->Release();
  a = Axis(0, 0, 1, 0);  // a step of 0 gives the first tick only
  EXPECT_EQ(a->ticks.size(), 1u);
  a->Release();

  a = Axis(AXIS_LOG, 50, 2000, 1, 0);
  EXPECT_EQ(Labels(*a), (std::vector<std::string>{"10", "100", "1000", "10000"}));
  EXPECT_EQ(a->range.minimum, 10);
  EXPECT_EQ(a->range.maximum, 10000);
  a->Release();
  a = Axis(AXIS_LOG, 0, 1e7, 1, 0);
  EXPECT_EQ(a->ticks.front().label, "0.0001");
  EXPECT_EQ(a->ticks.back().label, "10^{7}");
  a->Release();
  a = Axis(AXIS_LOG, 1, 100, 1, -1);
  EXPECT_EQ(Labels(*a), (std::vector<std::string>{"10^{0}", "10^{1}", "10^{2}"}));
  a->Release();
  a = Axis(AXIS_LOG, 100, 100, 1, 0);
  ASSERT_EQ(a->ticks.size(), 2u);
  EXPECT_EQ(a->ticks[1].label, "");
  a->Release();

  a = Axis(AXIS_SQUARE, -2, 2, 1, 0);
  EXPECT_EQ(Labels(*a), (std::vector<std::string>{"-2", "-1", "0", "1", "2"}));
  a->Release();
  a = Axis(AXIS_ANGLE, 0, 360, 45, 0);
  ASSERT_EQ(a->ticks.size(), 9u);
  EXPECT_EQ(a->ticks[0].label, "");
  EXPECT_EQ(a->ticks[8].label, "360");
  a->Release();
  a = Axis(AXIS_ANGLE, 0, 720, 450, 0);  // the last 360 degrees, steps of 90
  EXPECT_EQ(a->ticks.front().value, 360);
  EXPECT_EQ(a->ticks.size(), 5u);
  a->Release();
  a = Axis(AXIS_RADIUS, -5, 3, 1, 0);
  EXPECT_EQ(a->ticks.front().value, 0);
  EXPECT_EQ(a->ticks.back().value, 5);
  a->Release();
}

// Ticks counted in steps of a fraction that crosses zero: the zero tick is
// "0.0", also on a descending axis, and the last tick is not lost to drift.
TEST(AxisTicks, ZeroIsNeverNegative) {
  for (uint16_t flags : {uint16_t(0), uint16_t(AXIS_DESCENDING)}) {
    CAxisData* a = Axis(flags, -1, 1, 0.2);
    const std::vector<std::string> l = Labels(*a);
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[5], "0.0");
    EXPECT_EQ(a->ticks[5].value, 0.0);
    EXPECT_FALSE(std::signbit(a->ticks[5].value));
    EXPECT_EQ(l.back(), "1.0");
    a->Release();
  }
}

TEST(AxisTicks, DecimalsForSteps) {
  struct Case {
    double first, step;
    int count, digits, want;
  } cases[] = {
      {0, 0.25, 5, 1, 2},    // 0.25 and 0.75 need two
      {0, 0.5, 3, 0, 1},
      {0, 1, 11, 0, 0},
      {0, 1, 11, 3, 3},      // never fewer than asked
      {0, 0.1, 11, 0, 1},    // 0.1 * k is not exact in binary: still one
      {-1, 0.125, 17, 0, 3},
      {0, 1.0 / 3, 4, 0, 10},  // never exact: the most shown
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecimalsForSteps(c.first, c.step, c.count, c.digits), c.want) << c.first << " " << c.step;
}

// A polar angle axis scaled from its data: never more than one turn, a
// step that divides the circle, and every label the value of its own angle
// (0 .. 400 in steps of 50 printed "400" at 40 degrees).
TEST(AxisTicks, AngleAutoScaleStaysOnTheCircle) {
  struct Case {
    double lo, hi;
    double min, max, step;
  } cases[] = {
      {0, 359.5, 0, 360, 30},     // a whole turn of data
      {0, 400, 0, 360, 30},       // beyond a turn
      {-180, 175, -180, 180, 30}, // a turn that starts at -180
      {10, 370, 0, 360, 30},
      {0, 720, 0, 360, 30},       // a spiral of two turns
      {30, 150, 30, 150, 30},     // a sector: the step divides 360
      {0, 90, 0, 90, 10},
      {-20, 110, -30, 120, 30},
      {0, 7, 0, 7, 1},
  };
  for (const Case& c : cases) {
    CAxisData* a = Axis(AXIS_ANGLE | AXIS_AUTO, c.lo, c.hi, 1);
    a->AutoScale();
    EXPECT_DOUBLE_EQ(a->range.minimum, c.min) << c.lo << ".." << c.hi;
    EXPECT_DOUBLE_EQ(a->range.maximum, c.max) << c.lo << ".." << c.hi;
    EXPECT_DOUBLE_EQ(a->range.step, c.step) << c.lo << ".." << c.hi;
    EXPECT_LE(a->range.maximum - a->range.minimum, 360.0);
    EXPECT_DOUBLE_EQ(std::fmod(360.0, a->range.step), 0.0);
    // Each label reads its tick's value; no two labels on one spot.
    std::vector<double> shown;
    for (const CTickLabel& t : a->ticks) {
      if (t.label.empty()) continue;
      EXPECT_DOUBLE_EQ(std::stod(t.label), t.value) << t.label;
      const double spot = std::fmod(std::fmod(t.value, 360.0) + 360.0, 360.0);
      for (double o : shown) EXPECT_NE(o, spot) << t.label << " in " << c.lo << ".." << c.hi;
      shown.push_back(spot);
    }
    a->Release();
  }
  // Limits that are not numbers leave the range as it was.
  double lo = NAN, hi = 10, step = 7;
  int digits = 3;
  EXPECT_EQ(AngleAutoScale(&lo, &hi, &step, &digits), 0);
  EXPECT_EQ(step, 7);
  EXPECT_EQ(digits, 3);
}

TEST(AxisTicks, TypedLabelsSurviveARescale) {
  CAxisData* a = Axis(0, 0, 10, 1, 0);
  a->ticks[0].label = "#Bstart";
  a->ticks[10].label = "#Eend";
  a->ticks[5].label = "#Xlost";
  a->range.tickMaximum = 20;
  a->CalcTicks();
  ASSERT_EQ(a->ticks.size(), 21u);
  EXPECT_EQ(a->ticks[0].label, "#Bstart");
  EXPECT_EQ(a->ticks[20].label, "#Eend");
  EXPECT_EQ(a->ticks[5].label, "5");
  EXPECT_EQ(a->ticks[20].value, 20);
  a->Release();
}

TEST(AxisDates, MonthEndsAndLeapYears) {
  double jan31 = OleDateMake(2020, 1, 31, 0, 0, 0);
  std::vector<std::string> got;
  for (int k = 0; k < 4; ++k) {
    OleDateParts p = OleDateSplit(AddDateTimeUnits(AXIS_MONTHS, jan31, k));
    got.push_back(std::to_string(p.month) + "/" + std::to_string(p.day));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"1/31", "2/29", "3/31", "4/30"}));
  OleDateParts p = OleDateSplit(AddDateTimeUnits(AXIS_YEARS, OleDateMake(2020, 2, 29, 0, 0, 0), 1));
  EXPECT_EQ(p.month * 100 + p.day, 228);
  p = OleDateSplit(AddDateTimeUnits(AXIS_MONTHS, OleDateMake(1900, 1, 31, 0, 0, 0), 1));
  EXPECT_EQ(p.day, 28);  // 1900 is no leap year
  p = OleDateSplit(AddDateTimeUnits(AXIS_HOURS, OleDateMake(2020, 3, 1, 22, 0, 0), 3));
  EXPECT_EQ(p.day * 100 + p.hour, 201);
  EXPECT_EQ(DoubleFromDate(-1.25), -0.75);
  EXPECT_EQ(DateFromDouble(-0.75), -1.25);
  // Ticks from 31 January in steps of one month come from the first tick.
  auto* a = new CAxisData();
  a->range.flags = AXIS_DATE | AXIS_MONTHS;
  a->range.tickMinimum = jan31;
  a->range.tickMaximum = OleDateMake(2020, 5, 31, 0, 0, 0);
  a->range.step = 1;
  a->range.precision = GetDateFormats().AddFormat("%d.%m.%Y");
  a->CalcTicks();
  EXPECT_EQ(Labels(*a), (std::vector<std::string>{"31.01.2020", "29.02.2020", "31.03.2020", "30.04.2020",
                                                 "31.05.2020"}));
  a->Release();
  EXPECT_EQ(FormatOleDate(OleDateMake(2020, 3, 5, 7, 8, 9), "%#d.%#m. %H:%M"), "5.3. 07:08");
  EXPECT_EQ(FormatOleDate(-700000, "%Y"), "");  // year before 100
}

// The names of months in a locale whose character set is not UTF-8 come
// converted from that character set: as the system's text (UTF-8) and as
// the page's (Windows-1252, a letter it lacks as the substitute byte that
// shows as '?'); the format's own text is never converted twice. The time
// locale is taken once in a process, so each locale is a test of its own.
struct NamesCase {
  const char* locale;
  int month;
  const char* format;
  const char* utf8;
  const char* page;
};
void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.locale; }
class MonthNames : public testing::TestWithParam<NamesCase> {};

TEST_P(MonthNames, ComeInTheLocalesCharacterSet) {
  const NamesCase& c = GetParam();
  if (!test_locales::UseLocale(c.locale)) GTEST_SKIP() << "no locale " << c.locale << " (package locales)";
  setenv("LC_ALL", c.locale, 1);
  const double date = OleDateMake(2026, c.month, 15, 10, 0, 0);
  EXPECT_EQ(FormatOleDate(date, c.format), c.utf8);
  EXPECT_EQ(FormatOleDateOnPage(date, c.format), c.page);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, MonthNames,
    testing::Values(NamesCase{"de_DE.ISO-8859-1", 3, "%d %B %Y \u2013 \u00e4", "15 M\u00e4rz 2026 \u2013 \u00e4",
                              "15 M\xE4rz 2026 \x96 \xE4"},
                    NamesCase{"tr_TR.ISO-8859-9", 2, "%d %B %Y", "15 \u015eubat 2026", "15 \x1A" "ubat 2026"},
                    NamesCase{"ru_RU.KOI8-R", 2, "%-d %b|%B", "15 \u0444\u0435\u0432|\u0444\u0435\u0432\u0440\u0430\u043b\u044f",
                              "15 \x1A\x1A\x1A|\x1A\x1A\x1A\x1A\x1A\x1A\x1A"},
                    NamesCase{"de_DE.UTF-8", 3, "%d %B %Y", "15 M\u00e4rz 2026", "15 M\xE4rz 2026"}),
    [](const testing::TestParamInfo<NamesCase>& info) {
      std::string name;
      for (const char* p = info.param.locale; *p; ++p) name += x_ascii_isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(AxisDates, StepTableRows) {
  struct Case {
    double days;
    uint16_t unit;
    double step;
  } cases[] = {
      {3000, AXIS_YEARS, 1}, {1000, AXIS_MONTHS, 6}, {400, AXIS_MONTHS, 3}, {100, AXIS_MONTHS, 1},
      {30, AXIS_DAYS, 5},    {3.25, AXIS_HOURS, 12}, {0.1, AXIS_MINUTES, 20}, {0.002, AXIS_SECONDS, 20},
  };
  const double start = OleDateMake(2001, 5, 17, 13, 37, 21);
  for (const Case& c : cases) {
    AXISRANGE r{start, start + c.days, 0, 0, 1, AXIS_DATE | AXIS_MONTHS, 1, 0, 7};
    CalcDateTimeStep(&r);
    EXPECT_EQ(r.flags & 0x0FC0, c.unit) << c.days;
    EXPECT_EQ(r.step, c.step) << c.days;
    EXPECT_LE(r.minimum, start) << c.days;
    EXPECT_GE(r.maximum, start + c.days) << c.days;
  }
  AXISRANGE r{start, start + 100, 0, 0, 1, AXIS_DATE, 1, 0, 7};
  CalcDateTimeStep(&r);
  OleDateParts p = OleDateSplit(r.minimum);
  EXPECT_EQ(p.month * 100 + p.day, 501);  // from the first of the start month
  AXISRANGE z{start, start, 0, 0, 3, AXIS_DATE, 1, 0, 7};
  CalcDateTimeStep(&z);
  EXPECT_EQ(z.maximum, start + 1);  // a span of zero: one day later, months kept
  EXPECT_EQ(z.flags & 0x0FC0, AXIS_MONTHS);
  EXPECT_EQ(z.step, 3);
}

TEST(AxisData, AutoScaleAndStorage) {
  auto* a = new CAxisData();
  a->range.minimum = 0.3;
  a->range.maximum = 9.7;
  a->AutoScale();
  EXPECT_EQ(a->range.minimum, 0);
  EXPECT_EQ(a->range.maximum, 10);
  EXPECT_EQ(a->range.step, 1);
  EXPECT_EQ(a->ticks.size(), 11u);
  a->AutoScaleTicks(4);
  EXPECT_EQ(a->range.intervalCount, 4);
  EXPECT_EQ(a->range.flags & (AXIS_AUTO | AXIS_FIXED_COUNT), AXIS_AUTO | AXIS_FIXED_COUNT);

  // A date axis stores its label format with the first label.
  a->range.flags = AXIS_DATE | AXIS_DAYS;
  a->range.tickMinimum = OleDateMake(2020, 1, 1, 0, 0, 0);
  a->range.tickMaximum = a->range.tickMinimum + 2;
  a->range.step = 1;
  a->range.precision = int16_t(GetDateFormats().AddFormat("%Y/%m/%d"));
  a->CalcTicks();
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    a->NewSerialize(ar);
    ar.Close();
  }
  std::vector<uint8_t> bytes = f.Data();
  EXPECT_EQ(bytes[0], 0xFF);  // tag 287
  // Read back with a format list that lacks the format: it is added.
  auto* b = new CAxisData();
  fc::CMemFile in(bytes.data(), bytes.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  b->NewSerialize(ar);
  EXPECT_EQ(Labels(*b), Labels(*a));
  EXPECT_EQ(GetDateFormats().GetFormat(b->range.precision), "%Y/%m/%d");
  EXPECT_EQ(b->range.flags, a->range.flags);
  a->Release();
  b->Release();
}

TEST(AxisData, OldStoredForm) {
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    AXISRANGE r{1, 2, 1, 2, 0.5, 0, 1, 1, 7};
    SerializeAxisRange(ar, &r);
    ar << int32_t(2) << std::string("one") << 1.0 << std::string("two") << 2.0;
    ar.Close();
  }
  std::vector<uint8_t> bytes = f.Data();
  auto* a = new CAxisData();
  fc::CMemFile in(bytes.data(), bytes.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  a->Serialize(ar);
  EXPECT_EQ(Labels(*a), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(a->range.step, 0.5);
  EXPECT_EQ(a->range.intervalCount, 7);
  a->Release();
}

TEST(AxisData, UndoOfTheRange) {
  CDocPage page;
  CLayer layer;
  layer.SetPage(&page);
  auto* a = new CAxisData();
  a->owner = &layer;
  a->CalcTicks();
  ASSERT_EQ(a->SaveUndoState(4, 0), 1);
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Axis Scaling");
  a->range.maximum = a->range.tickMaximum = 50;
  a->CalcTicks();
  page.GetUndoStack().Undo();
  EXPECT_EQ(a->range.maximum, 100);
  EXPECT_EQ(a->ticks.size(), 10u);
  page.GetUndoStack().Redo();
  EXPECT_EQ(a->range.maximum, 50);
  EXPECT_EQ(a->ticks.size(), 5u);
  page.GetUndoStack().Clear();
  a->Release();
}

}  // namespace
