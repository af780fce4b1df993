// Axis scaling: ticks of every scale type, date/time steps, undo, storage.
#include "model/axis_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/owner_layer.h"
#include "model/date_formats.h"
#include "model/shell_services.h"
#include "duv2a/duv2a_color.h"
#include "fc/fc_tagged.h"
#include "model/doc_page.h"
#include "util/util_scale.h"
#include "xlib/x_mem.h"

// Computes axis ranges and tick lists for linear, log, date, angle and radius scales, and saves
// them for undo and in archives. Autoscaling first rounds the range and picks a step, copies the
// result to the tick range, then rebuilds the ticks from it. Date axes work on a continuous day
// line and convert to OLE dates for calendar arithmetic and labels. The flags choose the scale,
// while the precision field means label digits on number axes but an index into the date format
// table on date axes. Rebuilding ticks keeps the labels a user marked with "#".
FC_IMPLEMENT_SERIAL(CAxisData, nullptr, 0)

namespace {

// A tick loop never makes more than this many ticks: a step that is not
// above 0 (or NaN) would run for ever.
constexpr int kMaxTicks = 1000;

std::string NumberLabel(double v, int digits) {
  char buf[128];
  G__DoubleToString(v, digits, buf, sizeof buf);
  return buf;
}

}  // namespace

// When several type bits are set, the first in this list wins: flags 0x0014 give 0x0004. Zero
// stands for the plain linear case in the callers below.
int AxisScaleType(uint16_t flags) {
  for (int bit : {0x0004, 0x0010, 0x0020, 0x4000, 0x8000})
    if (flags & bit) return bit;
  return 0;
}

// Finds the fewest decimals, starting at the requested number and stopping at 10, that show each
// tick value exactly. With first 0, step 0.25 and digits 0, one decimal still leaves 2.5, two
// leave 25, so the result is 2.
int DecimalsForSteps(double first, double step, int count, int digits) {
  int d = std::clamp(digits, 0, 10);
  for (; d < 10; ++d) {
    const double scale = std::pow(10.0, d);
    bool exact = true;
    for (int k = 0; k < count && exact; ++k) {
      const double v = (first + k * step) * scale;
      // The noise of the product is a few units of the last place of v
      // (about 1e-16 of it): a tolerance much wider would call 1e12 + 0.2
      // whole, and every label of such an axis would read 1000000000000.
      exact = std::fabs(v - std::round(v)) <= std::max(1e-6, std::fabs(v) * 1e-14);
    }
    if (exact) break;
  }
  return d;
}

// Digits of 0 or more go to the exact-decimals search. Negative codes are lowered one at a time
// until no two neighbouring labels read the same; if none down to -11 manages that, plain decimals
// are used instead.
int LabelDigitsForSteps(double first, double step, int count, int digits) {
  if (digits >= 0) return DecimalsForSteps(first, step, count, digits);
  auto apart = [&](int code) {
    std::string last;
    for (int k = 0; k < count; ++k) {
      std::string label = NumberLabel(first + k * step, code);
      if (k > 0 && label == last) return false;
      last = std::move(label);
    }
    return true;
  };
  // Codes below -11 would carry more than 10 mantissa decimals, which the
  // labels do not print.
  for (int code = std::max(digits, -11); code >= -11; --code)
    if (apart(code)) return code;
  return DecimalsForSteps(first, step, count, 0);
}

// Returns the number of intervals, or 0 on failure. The scaling works on local copies, so the
// caller's values change only on success. The ends may come in either order.
int AngleAutoScale(double* minimum, double* maximum, double* step, int* digits) {
  double lo = std::min(*minimum, *maximum), hi = std::max(*minimum, *maximum);
  if (!std::isfinite(lo) || !std::isfinite(hi)) return 0;
  // More than three quarters: the whole circle, from the quarter below the
  // smallest angle, in steps of 30 degrees.
  if (hi - lo > 270) {
    // Angles 100 to 400 become 90 to 450. The small addition keeps a value just under a quarter,
    // such as 89.99999999999, from dropping a whole quarter lower.
    lo = std::floor(lo / 90 + 1e-9) * 90;
    *minimum = lo;
    *maximum = lo + 360;
    *step = 30;
    *digits = 0;
    return 12;
  }
  double s = 1, a = lo, b = hi;
  int d = *digits;
  if (!util_auto_scale(&a, &b, &s, &d, UTIL_SCALE_LINEAR)) return 0;
  // Steps of a degree or more divide the circle: 25, 50 or 100 degrees
  // would not meet again at the start.
  if (s >= 1) {
    static const double kSteps[] = {1, 2, 3, 5, 10, 15, 30, 45, 90};
    double chosen = 90;
    for (double k : kSteps)
      if (k >= s * (1 - 1e-9)) {
        // Takes the first listed step not below the proposed one: 25 becomes 30, while 100 finds
        // none and stays at 90. Each entry divides 360 evenly.
        chosen = k;
        break;
      }
    s = chosen;
    // Widens both ends to whole steps: 10 to 100 with step 30 becomes 0 to 120, four intervals.
    // The tolerances stop rounding noise from adding an extra step.
    a = std::floor(lo / s + 1e-9) * s;
    b = std::ceil(hi / s - 1e-9) * s;
    if (b <= a) b = a + s;
    if (b - a > 360) b = a + 360;
    d = 0;
  }
  *minimum = a;
  *maximum = b;
  *step = s;
  *digits = d;
  return int(std::lround((b - a) / s));
}

// OLE dates before day zero count the time of day away from zero: -1.25 is 06:00 on day -1. This
// maps it to -0.75 on a line where time runs evenly, and DateFromDouble maps -0.75 back to -1.25.
// Differences and steps can be taken on that line.
double DoubleFromDate(double d) { return d >= 0 ? d : 2 * std::ceil(d) - d; }
double DateFromDouble(double x) { return x >= 0 ? x : 2 * std::floor(x) - x; }

// Moves a day-line value by n whole units; a fraction of n is dropped. An n that is not finite, or
// a month or year step leaving years 1 to 9999, returns the base unchanged, so callers must not
// expect progress.
double AddDateTimeUnits(uint16_t flags, double base, double n) {
  double k = std::trunc(n);
  if (!std::isfinite(k)) return base;
  double date = DateFromDouble(base);
  // If several unit flags are set, the smallest unit wins. Zero sends months and years to the
  // calendar branch, as their lengths vary.
  const double unit = (flags & AXIS_SECONDS) ? 1.0 / 86400 : (flags & AXIS_MINUTES) ? 1.0 / 1440
                    : (flags & AXIS_HOURS) ? 1.0 / 24 : (flags & AXIS_DAYS) ? 1.0 : 0;
  if (unit > 0) {
    // A time span added to the date and time as a point on the day line.
    OleDateParts p = OleDateSplit(date);
    double t = OleDateMake(p.year, p.month, p.day, 0, 0, 0);
    double day0 = DoubleFromDate(t) + (p.hour * 3600.0 + p.minute * 60.0 + p.second) / 86400.0;
    return day0 + k * unit;
  }
  OleDateParts p = OleDateSplit(date);
  long long y = p.year, m = p.month;
  if (flags & AXIS_MONTHS) {
    long long kk = (long long)k;
    // November plus 14 months: one whole year and 2 months, giving month 13, which wraps to
    // January of a further year. Negative steps borrow a year in the same way.
    y += kk / 12;
    m += kk % 12;
    if (m > 12) {
      m -= 12;
      ++y;
    }
    if (m < 1) {
      m += 12;
      --y;
    }
  } else {
    y += (long long)k;
  }
  if (y < 1 || y > 9999) return base;
  // The day is cut to the length of the target month, so 31 January plus one month is the last day
  // of February.
  int d = std::min(p.day, DaysInMonth(int(y), int(m)));
  return DoubleFromDate(OleDateMake(int(y), int(m), d, p.hour, p.minute, p.second));
}

// Picks unit and step from the span in days: over 2190 years, over 730 half-years, over 300
// quarters, over 90 months, over 4 days, then hours, minutes and seconds. Both ends move outwards
// to boundaries of that unit. The tick range is set here too, so callers need not copy it.
int CalcDateTimeStep(AXISRANGE* r) {
  r->flags = uint16_t(r->flags & ~0x0FC0);
  double n = std::trunc(r->step);
  uint16_t unit = AXIS_MONTHS;
  double start = DateFromDouble(r->minimum), end = DateFromDouble(r->maximum);
  double span = end - start;
  // The tiny addition keeps a whole number of seconds, stored as a slightly smaller fraction of a
  // day, from truncating to one less.
  double seconds = std::trunc(span * 86400 + 0.000005787037037037037);
  double hours = std::trunc(seconds / 3600), minutes = std::trunc(seconds / 60);
  OleDateParts a = OleDateSplit(start), b = OleDateSplit(end);
  auto autoStep = [](double lo, double hi) {
    double s = 1;
    int digits = 0;
    util_auto_scale(&lo, &hi, &s, &digits, UTIL_SCALE_LINEAR);
    return s;
  };
  double ns = r->minimum, ne = r->maximum;
  if (span > 2190) {
    // The year after the last is used as the upper end so that dates late in the final year still
    // fall inside the axis.
    double lo = a.year, hi = b.year + 1, s = 1;
    int digits = 0;
    util_auto_scale(&lo, &hi, &s, &digits, UTIL_SCALE_LINEAR);
    n = std::max(1.0, std::trunc(s));
    unit = AXIS_YEARS;
    // OLE dates run from year 100 to 9999; rounding the year range outwards can pass those limits,
    // so it is clamped before a date is made.
    ns = DoubleFromDate(OleDateMake(int(std::clamp(lo, 100.0, 9999.0)), 1, 1, 0, 0, 0));
    ne = DoubleFromDate(OleDateMake(int(std::clamp(hi, 100.0, 9999.0)), 1, 1, 0, 0, 0));
  } else if (span > 730) {
    ns = DoubleFromDate(OleDateMake(a.year, a.month < 7 ? 1 : 7, 1, 0, 0, 0));
    ne = b.month < 7 ? DoubleFromDate(OleDateMake(b.year, 7, 1, 0, 0, 0))
                     : DoubleFromDate(OleDateMake(b.year + 1, 1, 1, 0, 0, 0));
    n = 6;
  } else if (span > 300) {
    // Start goes back to the first month of its quarter and the end on to the next quarter: August
    // starts at July and ends at October. Month 13 stands for January of the following year.
    ns = DoubleFromDate(OleDateMake(a.year, (a.month - 1) / 3 * 3 + 1, 1, 0, 0, 0));
    int em = b.month < 4 ? 4 : b.month < 7 ? 7 : b.month < 10 ? 10 : 13;
    ne = em == 13 ? DoubleFromDate(OleDateMake(b.year + 1, 1, 1, 0, 0, 0))
                  : DoubleFromDate(OleDateMake(b.year, em, 1, 0, 0, 0));
    n = 3;
  } else if (span > 90) {
    ns = DoubleFromDate(OleDateMake(a.year, a.month, 1, 0, 0, 0));
    ne = b.month == 12 ? DoubleFromDate(OleDateMake(b.year + 1, 1, 1, 0, 0, 0))
                       : DoubleFromDate(OleDateMake(b.year, b.month + 1, 1, 0, 0, 0));
    n = 1;
  } else if (span > 4) {
    double u = std::max(1.0, std::ceil(autoStep(0, span)));
    int U = int(u);
    // Aligns on multiples of U in the day of the month. With U = 5, day 17 goes back to 15 and an
    // end on day 28 goes on to 30; an end already on 25 also moves to 30.
    ns = DoubleFromDate(OleDateMake(a.year, a.month, a.day, 0, 0, 0)) - (a.day % U);
    ne = DoubleFromDate(OleDateMake(b.year, b.month, b.day, 0, 0, 0)) + (U - b.day % U);
    n = U;
    unit = AXIS_DAYS;
  } else if (hours > 4) {
    double s = autoStep(0, hours);
    // Only 1, 3, 6 or 12 hours are used, all of which divide a day, so ticks meet midnight. With
    // 6, a start in hour 14 goes back to 12:00.
    int V = s < 2 ? 1 : s < 4 ? 3 : s < 8 ? 6 : 12;
    ns = DoubleFromDate(OleDateMake(a.year, a.month, a.day, a.hour, 0, 0)) - (a.hour % V) / 24.0;
    ne = DoubleFromDate(OleDateMake(b.year, b.month, b.day, b.hour, 0, 0)) + (V - b.hour % V) / 24.0;
    n = V;
    unit = AXIS_HOURS;
  } else if (minutes > 4) {
    int V = std::max(1, int(std::ceil(autoStep(0, std::floor(minutes) + 1))));
    ns = DoubleFromDate(OleDateMake(a.year, a.month, a.day, a.hour, a.minute, 0)) - (a.minute % V) / 1440.0;
    ne = DoubleFromDate(OleDateMake(b.year, b.month, b.day, b.hour, b.minute, 0)) + (V - b.minute % V) / 1440.0;
    n = V;
    unit = AXIS_MINUTES;
  } else if (seconds > 0) {
    int V = std::max(1, int(std::ceil(autoStep(0, seconds + 1))));
    // With V = 10, a start at second 47 moves back 7 seconds to 40.
    ns = r->minimum - (a.second % V) / 86400.0;
    ne = r->maximum + (V - b.second % V) / 86400.0;
    n = V;
    unit = AXIS_SECONDS;
  } else {
    ne = r->maximum + 1;
  }
  r->minimum = ns;
  r->maximum = ne;
  r->flags |= unit;
  r->step = n;
  r->tickMinimum = r->minimum;
  r->tickMaximum = r->maximum;
  return 1;
}

// ---- the object --------------------------------------------------------------------------

CAxisData::CAxisData() { AddRef(); }

// The copy takes its own first reference and starts with a fresh undo base; it shares the owner
// pointer but not the original's undo state.
CAxisData::CAxisData(const CAxisData& o)
    : CUndoObject(), range(o.range), ticks(o.ticks), axisIndex(o.axisIndex), owner(o.owner) {
  AddRef();
}

// Deletes the object when the count reaches zero. The count is held in a local so that it can be
// returned after that; the caller must not touch the object once 0 comes back.
int CAxisData::Release() {
  int n = --m_refCount;
  if (n <= 0) delete this;
  return n;
}

CDocPage* CAxisData::GetPage() const { return owner ? owner->GetPage() : nullptr; }

// Chooses the scaler by axis type, then rebuilds the ticks. The stored limits are both input and
// output, being replaced by the rounded ones.
void CAxisData::AutoScale() {
  int type = AxisScaleType(range.flags);
  int digits = range.precision;
  if (type == AXIS_LOG) {
    util_auto_scale(&range.minimum, &range.maximum, &range.step, &digits, UTIL_SCALE_LOG);
  } else if ((range.flags & AXIS_DATE) && !(range.flags & AXIS_SQUARE)) {
    // Date axes leave early: the step routine has already set the tick range, and precision, here
    // a date format index, must not be handled as digits.
    CalcDateTimeStep(&range);
    CalcTicks();
    return;
  } else if (type == AXIS_ANGLE) {
    AngleAutoScale(&range.minimum, &range.maximum, &range.step, &digits);
  } else if ((range.flags & AXIS_AUTO) && (range.flags & AXIS_FIXED_COUNT)) {
    // (A layer following a master's y grid has its interval count set by
    // the y-grid group, layer_ygrid.cpp.)
    util_auto_scale_n(&range.minimum, &range.maximum, &range.step, &digits, range.intervalCount);
  } else {
    util_auto_scale(&range.minimum, &range.maximum, &range.step, &digits, UTIL_SCALE_LINEAR);
  }
  // The tick loops count upwards, so the limits must be in rising order before they are copied.
  if (range.minimum > range.maximum) std::swap(range.minimum, range.maximum);
  range.precision = int16_t(digits);
  range.tickMinimum = range.minimum;
  range.tickMaximum = range.maximum;
  CalcTicks();
}

// Sets the flags as well as the count, so a later AutoScale of a linear axis keeps n intervals
// instead of choosing its own number.
void CAxisData::AutoScaleTicks(int n) {
  range.flags |= AXIS_AUTO | AXIS_FIXED_COUNT;
  range.intervalCount = int16_t(n);
  int digits = range.precision;
  util_auto_scale_n(&range.minimum, &range.maximum, &range.step, &digits, n);
  range.precision = int16_t(digits);
  range.tickMinimum = range.minimum;
  range.tickMaximum = range.maximum;
  CalcTicks();
}

// Rebuilds the ticks from the tick range and step, then puts the user's own labels back. On log
// axes it also rewrites the range itself.
void CAxisData::CalcTicks() {
  std::vector<CTickLabel> old = std::move(ticks);
  ticks.clear();
  AXISRANGE& r = range;
  const int type = AxisScaleType(r.flags);
  auto linear = [&](double start, double end, double step) {
    // Lets the last tick survive rounding: 3 * 0.1 comes out a hair above 0.3, but stays below the
    // limit of 0.30001.
    const double limit = end + step * 0.0001;
    for (int i = 0; i < kMaxTicks; ++i) {
      // Multiplied, not summed: no drift, and a tick meant to be zero is
      // zero (never labelled "-0.0").
      double v = start + i * step;
      if (std::fabs(v) < std::fabs(step) * 1e-9) v = 0;
      // Written as a negation so that a NaN value also ends the loop.
      if (!(v <= limit)) break;
      ticks.push_back({NumberLabel(v, r.precision), v});
      // A step of zero or less leaves the start as the one tick.
      if (!(step > 0)) break;
    }
  };
  if (type == AXIS_LOG) {
    // Logarithms need positive ends, so others are replaced before the exponents are taken.
    if (r.tickMinimum <= 0) r.tickMinimum = 0.0001;
    if (r.tickMaximum <= 0) r.tickMaximum = 10;
    double flo = std::floor(std::log10(r.tickMinimum)), fhi = std::ceil(std::log10(r.tickMaximum));
    // Clamping the exponents keeps the powers inside the range of a double and the casts inside
    // that of an int.
    int lo = int(std::clamp(flo, -300.0, 300.0)), hi = int(std::clamp(fhi, -300.0, 300.0));
    // The axis spans whole decades: 3 to 250 becomes 1 to 1000, with ticks at 1, 10, 100 and 1000.
    r.minimum = r.tickMinimum = std::pow(10.0, lo);
    r.maximum = r.tickMaximum = std::pow(10.0, hi);
    // At least two ticks are made. A range of 10 to 10 gets a second, unlabelled tick at 100.
    int count = std::max(2, std::min(hi - lo + 1, kMaxTicks));
    for (int k = 0; k < count; ++k) {
      int e = lo + k;
      if (k > hi - lo) {
        ticks.push_back({"", std::pow(10.0, e)});  // both ends in one decade
        continue;
      }
      std::string label;
      // Plain numbers are used for exponents -6 to 6, with just enough decimals: exponent -3
      // prints with three. Beyond that, or with a negative precision, the power notation is used.
      if (r.precision >= 0 && e >= -6 && e <= 6) {
        label = NumberLabel(std::pow(10.0, e), e > 0 ? 0 : -e);
      } else {
        label = "10^{" + std::to_string(e) + "}";
      }
      ticks.push_back({label, std::pow(10.0, e)});
    }
  } else if (type == AXIS_DATE) {
    if (!(r.tickMinimum > r.tickMaximum + 0.000001)) {
      std::string format = GetDateFormats().GetFormat(r.precision);
      double step = std::trunc(r.step);
      for (int k = 0; k < kMaxTicks; ++k) {
        // Each tick is counted from the first one, not from its neighbour. Monthly ticks from 31
        // January thus return to 31 March after the shortened February.
        double v = k == 0 ? r.tickMinimum : AddDateTimeUnits(r.flags, r.tickMinimum, k * step);
        if (v > r.tickMaximum + 0.000001) break;
        // A step below one unit would repeat the same date, so only the first tick is kept.
        if (k > 0 && !(step >= 1)) break;
        ticks.push_back({FormatOleDateOnPage(DateFromDouble(v), format), v});
      }
    }
  } else if (type == AXIS_ANGLE) {
    double start = r.tickMinimum, end = r.tickMaximum;
    // Shows at most one turn, counted back from the end: 0 to 450 is ticked from 90 to 450.
    if (std::fabs(end - start) >= 360) start = end - 360;
    // Whole turns are dropped from the step: 390 acts as 30, while 360 becomes 0 and yields a
    // single tick.
    double inc = std::fmod(r.step, 360.0);
    linear(start, end, inc);
    // The last tick a whole turn after the first: one spot, one label.
    if (ticks.size() >= 2 && std::fabs(ticks.back().value - ticks.front().value - 360) < 1e-9 * 360)
      ticks.front().label.clear();
  } else if (type == AXIS_RADIUS) {
    // A radius has no negative side: -5 to 3 is ticked from 0 to 5, the larger distance of the two
    // ends.
    double start = r.tickMinimum < 0 ? 0 : std::fabs(r.tickMinimum);
    double end = std::max(std::fabs(r.tickMinimum), std::fabs(r.tickMaximum));
    linear(start, end, r.step);
  } else {
    if (!(r.tickMinimum > r.tickMaximum + r.step * 0.0001)) linear(r.tickMinimum, r.tickMaximum, r.step);
  }
  // Labels the user typed over ("#A", "#B" from the front, "#E" from the end).
  const size_t N = old.size(), M = ticks.size();
  // With six old ticks and four new ones, an "#E" label on the last old tick lands on the last new
  // one, index 4 - 1 = 3. The size test there keeps the unsigned subtraction from wrapping when
  // the new list is too short.
  for (size_t m = 0; m < N; ++m) {
    const std::string& l = old[m].label;
    if (l.size() < 2 || l[0] != '#') continue;
    char c = l[1];
    if ((c == 'A' || c == 'B' || c == 'a' || c == 'b') && m < M) ticks[m].label = l;
    if ((c == 'E' || c == 'e') && M >= N - m) ticks[M - (N - m)].label = l;
  }
}

// ---- undo ----------------------------------------------------------------------------------

namespace {
// Writes 47 bytes, low byte first: five doubles, flags, one byte of minor ticks, precision and
// interval count. RestoreUndoState reads by fixed offsets, so both must change together.
void PackRange(std::string& s, const AXISRANGE& r) {
  auto put = [&](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
  auto f64 = [&](double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    for (int i = 0; i < 8; ++i) s.push_back(char(b >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    s.push_back(char(v));
    s.push_back(char(v >> 8));
  };
  (void)put;
  f64(r.minimum);
  f64(r.maximum);
  f64(r.tickMinimum);
  f64(r.tickMaximum);
  f64(r.step);
  u16(r.flags);
  s.push_back(char(r.minorTicks));
  u16(uint16_t(r.precision));
  u16(uint16_t(r.intervalCount));
}
}  // namespace

// Packs the range, a 4-byte tick count and then each label with its value into one block for the
// undo record. Returns 0 for kinds other than 4, without a page, or when memory or the record
// fails.
int CAxisData::SaveUndoState(int kind, int noStackEntry) {
  CDocPage* page = GetPage();
  if (kind != 4 || !page) return 0;
  std::string s;
  PackRange(s, range);
  uint32_t n = uint32_t(ticks.size());
  for (int i = 0; i < 4; ++i) s.push_back(char(n >> (8 * i)));
  for (const CTickLabel& t : ticks) {
    // The extra byte is the terminating zero that the restore loop searches for to find the end of
    // a label.
    s.append(t.label.c_str(), t.label.size() + 1);
    uint64_t b;
    std::memcpy(&b, &t.value, 8);
    for (int i = 0; i < 8; ++i) s.push_back(char(b >> (8 * i)));
  }
  void* d = x_malloc(s.size());
  if (!d) return 0;
  std::memcpy(d, s.data(), s.size());
  if (!noStackEntry) page->GetUndoStack().AppendObject(LoadResString(10044).c_str(), this);
  // The block is freed here only if the record was refused; once accepted, the record holds it for
  // the restore.
  if (!AddUndoRecord(kind, d, int(s.size()))) {
    x_free(d);
    return 0;
  }
  return 1;
}

void CAxisData::RestoreUndoState(UNDORECORD* rec) {
  // The shortest usable block is the 47-byte range plus the 4-byte count. Anything else is ignored
  // before a field of the axis changes.
  if (rec->kind != 4 || !rec->data || rec->size < 47 + 4) return;
  const auto* p = static_cast<const uint8_t*>(rec->data);
  const size_t n = size_t(rec->size);
  auto f64 = [&](size_t at) {
    uint64_t b = 0;
    for (int i = 0; i < 8; ++i) b |= uint64_t(p[at + size_t(i)]) << (8 * i);
    double v;
    std::memcpy(&v, &b, 8);
    return v;
  };
  auto u16 = [&](size_t at) { return uint16_t(p[at] | p[at + 1] << 8); };
  range.minimum = f64(0);
  range.maximum = f64(8);
  range.tickMinimum = f64(16);
  range.tickMaximum = f64(24);
  range.step = f64(32);
  range.flags = u16(40);
  range.minorTicks = p[42];
  range.precision = int16_t(u16(43));
  range.intervalCount = int16_t(u16(45));
  uint32_t count = uint32_t(p[47]) | uint32_t(p[48]) << 8 | uint32_t(p[49]) << 16 | uint32_t(p[50]) << 24;
  ticks.clear();
  size_t at = 51;
  // The loop is bounded by the block size as well as the stored count, so a count larger than the
  // data cannot read past its end.
  for (uint32_t i = 0; i < count && at < n; ++i) {
    size_t end = at;
    while (end < n && p[end]) ++end;
    // After the label there must be 9 more bytes, its terminator and an 8-byte value; a cut-off
    // entry ends the list.
    if (end + 9 > n) break;
    ticks.push_back({std::string(reinterpret_cast<const char*>(p + at), end - at), f64(end + 1)});
    at = end + 9;
  }
  // The restored range can change the space the labels need, so the owning layer is laid out again
  // last.
  if (owner) owner->RecalcLayout();
}

// ---- storage ----------------------------------------------------------------------------------

const char* const kAxisDateFormatSeparator = "*@$";

void CAxisData::NewSerialize(fc::CArchive& ar) {
  // The range comes first in both directions, because its flags decide below whether the first
  // label carries a date format.
  NewSerializeAxisRange(ar, &range);
  const bool dated = (range.flags & AXIS_DATE) && !(range.flags & (AXIS_LOG | AXIS_SQUARE));
  if (ar.IsStoring()) {
    fc::WriteRecordHeader(ar, 135, 2);
    ar << uint16_t(ticks.size());
    for (size_t i = 0; i < ticks.size(); ++i) {
      std::string label = ticks[i].label;
      // The date format travels as text behind the first label, since its index belongs to the
      // running program's table. Appending to a copy leaves the live label unchanged.
      if (i == 0 && dated) label += kAxisDateFormatSeparator + GetDateFormats().GetFormat(range.precision);
      fc::NewSerializeString(ar, &label);
      NewSerializeRec136(ar, &ticks[i].value);
    }
    return;
  }
  fc::ExpectRecordHeader(ar, 135, 2);
  uint16_t count = 0;
  ar >> count;
  ticks.clear();
  for (uint16_t i = 0; i < count; ++i) {
    CTickLabel t{{}, 0};
    fc::NewSerializeString(ar, &t.label);
    NewSerializeRec136(ar, &t.value);
    if (i == 0 && dated) {
      size_t at = t.label.find(kAxisDateFormatSeparator);
      if (at == std::string::npos) {
        // A first label without the separator falls back to format 0.
        range.precision = 0;
      } else {
        const size_t after = at + std::strlen(kAxisDateFormatSeparator);
        // The format text is registered in the current table and the index it gets there replaces
        // the stored one. This must happen before the label is cut back to its visible part.
        range.precision = int16_t(GetDateFormats().AddFormat(t.label.substr(after)));
        t.label.resize(at);
      }
    }
    ticks.push_back(std::move(t));
  }
}

// Reads the older layout: range, a 32-bit count, then label and value pairs with no record
// headers. Saving goes through NewSerialize, so the storing direction writes nothing.
void CAxisData::Serialize(fc::CArchive& ar) {
  if (ar.IsStoring()) return;  // the old format is only read
  SerializeAxisRange(ar, &range);
  int32_t count = 0;
  ar >> count;
  // A negative count is rejected before the old ticks are cleared, but the range has already been
  // overwritten by then.
  if (count < 0) throw fc::CArchiveException(fc::CArchiveException::badSchema);
  ticks.clear();
  for (int32_t i = 0; i < count; ++i) {
    CTickLabel t{{}, 0};
    ar >> t.label;
    ar >> t.value;
    ticks.push_back(std::move(t));
  }
}
