// The north line of scattered data: the upper side of the convex hull from
// its east end to its west end, adjusted by the points' codes, and its
// smooth form through a curve under tension.
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "lm_data/scatter.h"
#include "xlib/x_text.h"

namespace lmdata {

namespace {

// Turns a closed hull list and the points' codes into the north line, then into vertex arrays for
// drawing. NorthLine runs the steps in a fixed order on one shared NORTHLINE record: EnvelopeRun
// finds the upper side as the range first..last, CheckPointMarks narrows or extends it by the
// codes, the hull coordinates are copied out, and SmoothForm samples a curve through the range.
// NorthLineHullVertices later reads the finished record without changing it. Arrays are 1-based,
// and hull and marks must stay parallel.
const char kNotOnLine[] =
    "The data point with the X/Y/Z-Coordinates <%g/%g/%g>, is not part of the North Line.";

// An event-log entry of the XYZ dataset with a point's coordinates.
void LogPoint(const char* format, const NORTHLINE& p, int32_t i) {
  char text[512];
  std::snprintf(text, sizeof text, format, p.x[size_t(i)], p.y[size_t(i)], p.z[size_t(i)]);
  x_log_error("XYZ-Dataset: %s", text);
}
// The library's own text (translated in the domain "lm_data") and string
// 11102 of the program's table carry the same English words.
void LogNotOnLine(const NORTHLINE& p, int32_t i, bool own) {
  // The format comes from our own table or the program's language library.
  const std::string format = own ? ScatterText(kNotOnLine) : LoadResString(11102);
  char text[512];
  std::snprintf(text, sizeof text, format.c_str(), p.x[size_t(i)], p.y[size_t(i)], p.z[size_t(i)]);
  x_log_error("XYZ-Dataset: %s", text);
}

double HullX(const NORTHLINE& p, int32_t j) { return p.x[size_t(p.hull[size_t(j)])]; }

// In a counterclockwise list the upper side is the run where x falls from entry to entry. The loop
// counts switches between falling and not falling: the first switch sets first, the second sets
// last. Equal x counts as not falling.
void EnvelopeRun(NORTHLINE& p) {
  p.first = 1;
  // A closed list repeats its first point: every point on the hull gives
  // n + 1 entries, which is no excess.
  if (p.nh > p.n + 1) {
    x_log_error("XYZ-Dataset: %s", "p->nap > p->ndp");
    p.nh = p.n + 1;
    p.hull.resize(size_t(p.nh) + 1);
  }
  p.last = p.nh;
  double xmin = INFINITY, xmax = -INFINITY;
  for (int32_t j = 1; j < p.nh; ++j) {
    xmin = std::fmin(xmin, HullX(p, j));
    xmax = std::fmax(xmax, HullX(p, j));
  }
  bool decreasing = false;
  int changes = 0;
  for (int32_t j = 1; j < p.nh; ++j) {
    const bool d = HullX(p, j + 1) - HullX(p, j) < 0;
    if (d == decreasing) continue;
    decreasing = d;
    ++changes;
    if (changes == 1) {
      p.first = j;
    } else if (changes == 2) {
      p.last = j;
    } else {
      // The list began inside the upper side: start it at the west end.
      std::vector<int32_t> rotated(1);
      // Entry nh repeats entry 1, so the first loop stops before it, and the west end is repeated
      // to close the new list at the same length. With nh 6, last 3 and j 5 the old positions come
      // out as 3 4 5 1 2 3, first becomes 3 and last 6.
      for (int32_t k = p.last; k <= p.nh - 1; ++k) rotated.push_back(p.hull[size_t(k)]);
      for (int32_t k = 1; k <= p.last; ++k) rotated.push_back(p.hull[size_t(k)]);
      p.first = j - p.last + 1;
      p.hull = std::move(rotated);
      p.last = p.nh;
      break;
    }
  }
  if (changes == 1) p.last = p.nh;

  // Nearly vertical pieces at both ends of the upper side are left out.
  const double tol = 0.01 * (xmax - xmin);
  // The tolerance is 1% of the x extent. For upper x values 100, 99.5, 60, 0.4, 0 it is 1, so last
  // moves to 0.4 and first to 99.5. With no x extent the strict comparison trims nothing.
  for (int32_t j = p.first; j <= p.last; ++j)
    if (std::fabs(HullX(p, j) - HullX(p, p.last)) < tol) {
      p.last = j;
      break;
    }
  for (int32_t j = p.last; j >= p.first; --j)
    if (std::fabs(HullX(p, j) - HullX(p, p.first)) < tol) {
      p.first = j;
      break;
    }
  p.marks.assign(size_t(p.nh) + 1, 0);
  // Every point of the run starts out labelled; a lower-case code clears the mark later.
  for (int32_t j = p.first; j <= p.last; ++j) p.marks[size_t(j)] = 1;
}

// Gives the list position of a point number, not the number itself; 0 can mean "absent" because
// index 0 is unused.
int32_t Find(const NORTHLINE& p, int32_t point, int32_t from, int32_t to) {
  for (int32_t j = from; j <= to; ++j)
    if (p.hull[size_t(j)] == point) return j;
  return 0;
}

// Works in two passes because the range may only be narrowed once start and end are settled. The
// first pass edits codes alone, the second changes first, last, marks and the hull list.
void CheckPointMarks(NORTHLINE& p) {
  // Phase 1: corrections, which persist in the dataset's codes.
  int32_t start = 0, end = 0;
  for (int32_t i = 1; i <= p.n; ++i) {
    int32_t& c = p.codes[size_t(i)];
    if (c == kCodeStart || c == kCodeStartQuiet) {
      if (start) {
        // Only the first start found on the hull counts; later ones become on-line points and keep
        // their labelled or quiet form, 'A' to 'V' and 'a' to 'v'.
        c = c == kCodeStart ? kCodeOn : kCodeOnQuiet;
      } else if (Find(p, i, p.first, p.nh)) {
        start = i;
      } else {
        LogNotOnLine(p, i, true);
        c = kCodeOnQuiet;
      }
    } else if (c == kCodeEnd || c == kCodeEndQuiet) {
      if (end) {
        c = c == kCodeEnd ? kCodeOn : kCodeOnQuiet;
      } else if (Find(p, i, p.first, p.nh)) {
        end = i;
      } else {
        LogNotOnLine(p, i, false);
        c = kCodeOnQuiet;
      }
    }
  }
  // The end is the east point: a start east of the end swaps codes.
  if (start && end && p.x[size_t(end)] < p.x[size_t(start)])
    std::swap(p.codes[size_t(start)], p.codes[size_t(end)]);

  // Phase 2: application, stopping at the first mark that cannot be honoured.
  for (int32_t i = 1; i <= p.n; ++i) {
    const int32_t c = p.codes[size_t(i)];
    // Upper-case codes label the point, lower-case ones keep it on the line unlabelled.
    const int mark = c == kCodeStart || c == kCodeEnd || c == kCodeOn ? 1 : 0;
    if (c == kCodeNone) continue;
    if (c == kCodeStart || c == kCodeStartQuiet) {
      const int32_t j = Find(p, i, p.first, p.last);
      if (!j) {
        LogNotOnLine(p, i, true);
        return;
      }
      // The start is the west end and so sets last, while the end code sets first. Points handled
      // after this are looked up in the narrowed range.
      p.last = j;
      p.marks[size_t(j)] = mark;
    } else if (c == kCodeEnd || c == kCodeEndQuiet) {
      const int32_t j = Find(p, i, p.first, p.last);
      if (!j) {
        LogNotOnLine(p, i, false);
        return;
      }
      p.first = j;
      p.marks[size_t(j)] = mark;
    } else if (c == kCodeOn || c == kCodeOnQuiet) {
      if (const int32_t j = Find(p, i, p.first, p.last)) {
        p.marks[size_t(j)] = mark;
        continue;
      }
      int32_t at = 0;
      // A point off the run goes between the neighbours whose x values strictly enclose its own: x
      // 7 fits between 10 and 4, but a point at exactly 10 or 4 does not fit there.
      for (int32_t j = p.first; j < p.last && !at; ++j)
        if (HullX(p, j) > p.x[size_t(i)] && p.x[size_t(i)] > HullX(p, j + 1)) at = j;
      if (!at) {
        LogPoint(LoadResString(11103), p, i);
        return;
      }
      // Both lists take the new entry at the same position, and nh and last grow with it; first
      // stays because the entry always lands behind it.
      p.hull.insert(p.hull.begin() + at + 1, i);
      p.marks.insert(p.marks.begin() + at + 1, mark);
      ++p.nh;
      ++p.last;
    } else {
      LogPoint(LoadResString(11104), p, i);
    }
  }
}

// Nothing in the smooth fields is written until the curve has been set up, so a 0 leaves them as
// they were.
int SmoothForm(NORTHLINE& p) {
  const int32_t m = p.last - p.first + 1;
  std::vector<double> X(size_t(m) + 1), Y(size_t(m) + 1), xp, yp, temp, s;
  std::vector<int32_t> num(size_t(m) + 1), mk(size_t(m) + 1);
  try {
    // The curve's work space.
    xp.resize(size_t(m) + 1);
    yp.resize(size_t(m) + 1);
    temp.resize(size_t(m) + 1);
    s.resize(size_t(m) + 1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (int32_t k = 1; k <= m; ++k) {
    const int32_t j = p.first + k - 1;
    X[size_t(k)] = p.hx[size_t(j)];
    Y[size_t(k)] = p.hy[size_t(j)];
    num[size_t(k)] = p.hull[size_t(j)];
    mk[size_t(k)] = p.marks[size_t(j)];
  }
  int ierr = 0;
  // Mode 3 has the end slopes estimated, so the two zeros are not used as slopes. A range of one
  // point or coinciding neighbours is reported through ierr, which also keeps the total length
  // divided by below above zero.
  TensionCurveSetup(m, X.data(), Y.data(), 0, 0, 3, xp.data(), yp.data(), temp.data(), s.data(),
                    6.0, &ierr);
  if (ierr != 0) {
    x_log_error("XYZ-Dataset: %s", LoadResString(11093));
    return 0;
  }
  std::vector<double> t(size_t(m) + 1);
  t[1] = 0;
  for (int32_t k = 2; k <= m; ++k)
    t[size_t(k)] = t[size_t(k) - 1] + std::hypot(X[size_t(k)] - X[size_t(k) - 1], Y[size_t(k)] - Y[size_t(k) - 1]);
  const double total = t[size_t(m)];
  for (int32_t k = 2; k <= m; ++k) t[size_t(k)] /= total;

  struct Sample {
    double x, y;
    int32_t num, mark;
  };
  std::vector<Sample> line;
  auto curve = [&](double tp) {
    // Curve samples carry number 1 with mark 0. Number 1 is also a real data point, so the number
    // means something only where the mark is set.
    Sample q{0, 0, 1, 0};
    TensionCurvePoint(tp, &q.x, &q.y, m, X.data(), Y.data(), xp.data(), yp.data(), s.data(), 6.0);
    return q;
  };
  // The data points are taken as they are: the curve passes through them.
  line.push_back(Sample{X[1], Y[1], num[1], mk[1]});
  double r = 0.01;
  int regular = 0;
  for (int32_t k = 2; k <= m; ++k) {
    // Merges 99 evenly spaced samples with the data points in order of t, so 5 points give 104
    // entries. The counter fixes that number however the repeated addition of 0.01 rounds.
    while (regular < 99 && r < t[size_t(k)]) {
      line.push_back(curve(r));
      r += 0.01;
      ++regular;
    }
    line.push_back(Sample{X[size_t(k)], Y[size_t(k)], num[size_t(k)], mk[size_t(k)]});
  }
  while (regular < 99) {
    line.push_back(curve(r));
    r += 0.01;
    ++regular;
  }

  // The hull parts outside the range are kept unsmoothed with number and mark 0. With nh 8, first
  // 3 and last 6 the line has 103 entries, sCount is 107, sFirst 3 and sLast 105.
  p.sCount = (p.first - 1) + int32_t(line.size()) + (p.nh - p.last);
  p.sx.assign(size_t(p.sCount) + 1, 0);
  p.sy.assign(size_t(p.sCount) + 1, 0);
  p.sIndex.assign(size_t(p.sCount) + 1, 0);
  p.sMarks.assign(size_t(p.sCount) + 1, 0);
  int32_t at = 0;
  for (int32_t j = 1; j < p.first; ++j) {
    ++at;
    p.sx[size_t(at)] = p.hx[size_t(j)];
    p.sy[size_t(at)] = p.hy[size_t(j)];
  }
  p.sFirst = at + 1;
  for (const Sample& q : line) {
    ++at;
    p.sx[size_t(at)] = q.x;
    p.sy[size_t(at)] = q.y;
    p.sIndex[size_t(at)] = q.num;
    p.sMarks[size_t(at)] = q.mark;
  }
  p.sLast = at;
  for (int32_t j = p.last + 1; j <= p.nh; ++j) {
    ++at;
    p.sx[size_t(at)] = p.hx[size_t(j)];
    p.sy[size_t(at)] = p.hy[size_t(j)];
  }
  return 1;
}

}  // namespace

int NorthLine(NORTHLINE* p) {
  if (!p || p->n < 1 || p->nh < 2 || p->hull.size() < size_t(p->nh) + 1 ||
      p->x.size() < size_t(p->n) + 1 || p->y.size() < size_t(p->n) + 1 ||
      p->z.size() < size_t(p->n) + 1 || p->codes.size() < size_t(p->n) + 1)
    return 0;
  // The helpers index the point arrays with these numbers unchecked. A 0 from the checks here
  // leaves the record untouched, unlike a 0 from SmoothForm.
  for (int32_t j = 1; j <= p->nh; ++j)
    if (p->hull[size_t(j)] < 1 || p->hull[size_t(j)] > p->n) return 0;
  EnvelopeRun(*p);
  CheckPointMarks(*p);
  // Must follow CheckPointMarks, which can insert entries and so change nh.
  p->hx.assign(size_t(p->nh) + 1, 0);
  p->hy.assign(size_t(p->nh) + 1, 0);
  for (int32_t j = 1; j <= p->nh; ++j) {
    p->hx[size_t(j)] = p->x[size_t(p->hull[size_t(j)])];
    p->hy[size_t(j)] = p->y[size_t(p->hull[size_t(j)])];
  }
  return SmoothForm(*p);
}

// Types 2 and 4 read the smooth arrays and need a NorthLine call that returned 1. With nh 6, a
// range of 3..5 and all of it labelled, type 1 gives m m M L L m and type 3 gives m l L L L l.
void NorthLineHullVertices(const NORTHLINE& p, int type, std::vector<int32_t>* codes,
                           std::vector<double>* x, std::vector<double>* y, std::vector<double>* z) {
  const bool smooth = type == 2 || type == 4;
  const bool entire = type == 3 || type == 4;
  const int32_t count = smooth ? p.sCount : p.nh;
  const std::vector<double>& px = smooth ? p.sx : p.hx;
  const std::vector<double>& py = smooth ? p.sy : p.hy;
  codes->assign(size_t(count) + 1, 'm');
  x->assign(px.begin(), px.begin() + count + 1);
  y->assign(py.begin(), py.begin() + count + 1);
  z->assign(size_t(count) + 1, 0);
  if (entire)
    for (int32_t j = 2; j <= count; ++j) (*codes)[size_t(j)] = 'l';
  const int32_t from = smooth ? p.sFirst : p.first, to = smooth ? p.sLast : p.last;
  for (int32_t j = from; j <= to; ++j) {
    const int32_t mark = smooth ? p.sMarks[size_t(j)] : p.marks[size_t(j)];
    const int32_t num = smooth ? p.sIndex[size_t(j)] : p.hull[size_t(j)];
    if (mark) {
      (*codes)[size_t(j)] = entire || j != from ? 'L' : 'M';
      if (num >= 1 && num <= p.n) (*z)[size_t(j)] = p.z[size_t(num)];
    } else if (entire || smooth || j != from) {
      (*codes)[size_t(j)] = 'l';
    }
  }
}

}  // namespace lmdata
