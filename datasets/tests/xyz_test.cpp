// XYZ datasets: creation, matrix access, single z values, ranges, isolines,
// hit tests, and the update with its hull application.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lm_data/scatter.h"
#include "lm_data/xy.h"
#include "lm_data/xyz.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"

namespace {

// A 2 x 3 matrix dataset: x 0..1, y 10..30, z column-major (1, 5, 5, 0, 0, 2).
DATASETHANDLE SmallMatrix() {
  // The library's arrays count from 1, so element 0 is a filler and seven values hold six nodes.
  // The z of column i, row j stands at j + 3 * (i - 1): the first column is 1, 5, 5, the second 0,
  // 0, 2.
  const double z[7] = {0, 1, 5, 5, 0, 0, 2};
  // Columns come before rows, then both start values before both end values: x 0 to 1 in two steps
  // of the grid's nodes, y 10 to 30, which puts the middle row at 20.
  return XYZ_CreateMatrix(z, 2, 3, 0, 10, 1, 30);
}

TEST(XyzMatrix, LayoutExtremesAndRanges) {
  DATASETHANDLE h = SmallMatrix();
  ASSERT_NE(h, 0);
  int32_t rows = 0, cols = 0;
  XYZ_GetMatrixNRows(h, &rows);
  XYZ_GetMatrixNCols(h, &cols);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cols, 2);
  // Each buffer needs one element more than its axis has nodes, because the values are written
  // from index 1.
  double y[4] = {}, x[3] = {};
  XYZ_GetMatrixRowData(h, y);
  XYZ_GetMatrixColData(h, x);
  EXPECT_EQ(std::vector<double>(x + 1, x + 3), (std::vector<double>{0, 1}));
  EXPECT_EQ(std::vector<double>(y + 1, y + 4), (std::vector<double>{10, 20, 30}));
  std::vector<double> r1(4), r2(4);
  // One pointer per column, again from index 1, so the outer index runs along x and the inner one
  // along y. Slot 0 may be null here; r1 gets the z values at x = 0, r2 those at x = 1.
  double* rowsOut[3] = {nullptr, r1.data(), r2.data()};
  XYZ_GetMatrixData(h, rowsOut);
  EXPECT_EQ(r1, (std::vector<double>{0, 1, 5, 5}));
  EXPECT_EQ(r2, (std::vector<double>{0, 0, 0, 2}));
  double lo, hi;
  XYZ_GetZRange(h, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 5);
  // Starting from -1 shows that the call itself writes the 0: a pure matrix has no scattered
  // points to count.
  int32_t n = -1;
  EXPECT_EQ(XYZ_GetNPoints(h, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(XYZ_IsMatrixOnly(h), 1);
  XYZ_Destroy(h);
  XYZ_Destroy(0);

  // Descending x: the first value is the minimum of the range.
  const double xs[3] = {0, 3, 1}, ys[3] = {0, 0, 1}, z[5] = {0, 1, 2, 3, 4};
  h = XYZ_CreateMatrixXYZ(xs, ys, z, 2, 2);
  XYZ_GetXRange(h, &lo, &hi);
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 1);
  XYZ_Destroy(h);
}

TEST(XyzMatrix, SingleZValues) {
  // z = x + 10 y on x 0, 1, 2 and y 0, 1 (ascending), and a copy with both
  // axes descending.
  const double xa[4] = {0, 0, 1, 2}, ya[3] = {0, 0, 1};
  // The same nodes in reverse order, so the same queries must give the same z values whichever way
  // the axes run.
  const double xd[4] = {0, 2, 1, 0}, yd[3] = {0, 1, 0};
  std::vector<double> za(7), zd(7);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) {
      // The value is x squared plus 10 y, which gives 0, 1, 4 along y = 0 and 10, 11, 14 along y =
      // 1. With two rows the index j + 2 * (i - 1) runs from 1 to 6. At x = 3, y = 0 the last
      // cell's slope of 3 continues from 4 to the expected 7.
      za[size_t(j + 2 * (i - 1))] = xa[i] * xa[i] + 10 * ya[j];
      zd[size_t(j + 2 * (i - 1))] = xd[i] * xd[i] + 10 * yd[j];
    }
  for (int desc = 0; desc < 2; ++desc) {
    DATASETHANDLE h = desc ? XYZ_CreateMatrixXYZ(xd, yd, zd.data(), 3, 2)
                           : XYZ_CreateMatrixXYZ(xa, ya, za.data(), 3, 2);
    double z = 0;
    struct Case {
      double x, y, z;
    } cases[] = {
        {1, 1, 11},      // a node
        {0.5, 0.5, 5.5},  // halfway along the diagonal of the first cell: mean of 0 and 11
        {2, 0, 4},
        {3, 0, 7},       // beyond the last x: the plane of the last cell's lower triangle
    };
    for (const Case& c : cases) {
      ASSERT_EQ(XYZ_GetSingleZValue(h, c.x, c.y, &z), 1);
      EXPECT_NEAR(z, c.z, 1e-12) << desc << " at " << c.x << "," << c.y;
    }
    XYZ_Destroy(h);
  }
  // A single column cannot be triangulated.
  const double x1[2] = {0, 5}, y1[3] = {0, 0, 1}, z1[3] = {0, 1, 2};
  DATASETHANDLE h = XYZ_CreateMatrixXYZ(x1, y1, z1, 1, 2);
  double z = 7;
  // A refusal must leave the output alone, hence the 7 set beforehand.
  EXPECT_EQ(XYZ_GetSingleZValue(h, 5, 0.5, &z), 0);
  EXPECT_EQ(z, 7);
  XYZ_Destroy(h);
}

// Franke's function at n pseudo-random points of the unit square.
struct Scattered {
  // Slot 0 of each vector stays 0 and the points fill 1 to n. The seed is fixed, so a given n
  // yields the same points on each run. The scale stretches only the coordinates; z comes from the
  // unscaled a and b, as two bumps of height 0.75 at (2/9, 2/9) and 0.5 at (7/9, 3/9).
  explicit Scattered(int n, double scale = 1) : x(size_t(n) + 1), y(size_t(n) + 1), z(size_t(n) + 1) {
    uint32_t s = 99;
    auto r = [&] {
      // The product wraps modulo 2^32, as unsigned arithmetic does. Dropping the low 8 bits leaves
      // 24, and dividing by 2^24 gives a value from 0 up to but not including 1. The first draw
      // turns 99 into 1178692198, which yields about 0.2744.
      s = s * 1664525u + 1013904223u;
      return (s >> 8) / double(1 << 24);
    };
    for (int i = 1; i <= n; ++i) {
      // The two initialisers run from left to right, so a takes the first draw of each pair and b
      // the second.
      const double a = r(), b = r();
      x[size_t(i)] = a * scale;
      y[size_t(i)] = b * scale;
      z[size_t(i)] = 0.75 * std::exp(-((9 * a - 2) * (9 * a - 2) + (9 * b - 2) * (9 * b - 2)) / 4) +
                     0.5 * std::exp(-((9 * a - 7) * (9 * a - 7) + (9 * b - 3) * (9 * b - 3)) / 4);
    }
  }
  // Reads the dataset's interpolation settings, changes only method, grid size and range, and
  // writes them back, so the other fields keep their factory values. The grid covers 0 to 1 on
  // both axes whatever the points span. No contour set is built until the caller runs XYZ_Update
  // with rebuild, and the caller must destroy the handle.
  DATASETHANDLE Create(int type, int columns = 30) {
    DATASETHANDLE h = XYZ_Create(x.data(), y.data(), z.data(), int32_t(x.size() - 1), nullptr);
    INTERPOLCONFIG c;
    XYZ_GetINTERPOLCONFIG(h, &c);
    c.type = int16_t(type);
    c.columns = c.rows = int16_t(columns);
    c.xmin = c.ymin = 0;
    c.xmax = c.ymax = 1;
    XYZ_SetINTERPOLCONFIG(h, &c);
    return h;
  }
  std::vector<double> x, y, z;
};

// Starts from the default settings so that only the level count and values differ. Unlike the data
// arrays, the levels start at index 0. The list must fit the levels array of ISOCONFIG.
ISOCONFIG Levels(std::vector<double> v) {
  ISOCONFIG c;
  XYZ_DefaultISOCONFIG(&c);
  c.n = int32_t(v.size());
  for (size_t k = 0; k < v.size(); ++k) c.levels[k].value = v[k];
  return c;
}

TEST(XyzScattered, FactoryRecordsAndNoContourSetYet) {
  Scattered s(200);
  DATASETHANDLE h = XYZ_Create(s.x.data(), s.y.data(), s.z.data(), 200, nullptr);
  ASSERT_NE(h, 0);
  INTERPOLCONFIG ic;
  XYZ_GetINTERPOLCONFIG(h, &ic);
  EXPECT_EQ(ic.type, 3);
  EXPECT_EQ(ic.columns, 40);
  EXPECT_EQ(ic.spare, 20);
  HULLCONFIG hc;
  XYZ_GetHULLCONFIG(h, &hc);
  EXPECT_EQ(hc.hullType, 1);
  EXPECT_EQ(hc.hullLine.width, 4);
  SURFACECONFIG sc;
  XYZ_GetSURFACECONFIG(h, &sc);
  EXPECT_EQ(sc.outsideColor, 0x7F7F7Fu);
  EXPECT_EQ(sc.barWidth, 2.0);
  SCATTERCONFIG pc;
  XYZ_GetSCATTERCONFIG(h, &pc);
  EXPECT_EQ(pc.pointMarker.shape, 3);
  EXPECT_EQ(pc.bubbleFlags, 6);
  // Without a contour set everything that needs one answers 0.
  ISOCONFIG iso = Levels({0.5});
  EXPECT_EQ(XYZ_SetISOCONFIG(h, &iso), 0);
  ISOCONFIG back;
  XYZ_GetISOCONFIG(h, &back);
  EXPECT_EQ(back.n, 1);  // stored all the same
  EXPECT_EQ(XYZ_InsertLabels(h, 0, ISO_MODEL_ONLY, 0, 0, 1, 1), 0);
  EXPECT_EQ(XYZ_DeleteLinesInRect(h, 0, 0, 0, 1, 1), 0);
  // The list is handed over counting from 1, so the pointer is set back by one to make levels[0]
  // its first element.
  EXPECT_EQ(XYZ_InsertLines(h, 0, ISO_MODEL_ONLY, iso.levels - 1, 1), 0);
  double* px = nullptr;
  double* py = nullptr;
  // The 5 must be overwritten with 0 even though the call fails.
  int32_t count = 5;
  EXPECT_EQ(XYZ_GetIsoline(h, 1, 1, &px, &py, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(XY_IsClicked(h, 0, 0, 1, 0, 1, 0), 0);
  EXPECT_EQ(XYZ_Update(h, 0, 0), 0);
  EXPECT_EQ(XYZ_GetPointerToHullData(h, nullptr, nullptr, nullptr, nullptr), nullptr);
  XYZ_Destroy(h);
}

TEST(XyzScattered, UpdateBuildsLevelsLabelsAndTheNorthLineHull) {
  Scattered s(400);
  DATASETHANDLE h = s.Create(1);
  ISOCONFIG iso = Levels({0.2, 0.4, 0.6});
  // Set before the first rebuild, the levels are only stored; the rebuild below then applies them.
  XYZ_SetISOCONFIG(h, &iso);
  ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
  ISOCONFIG back;
  XYZ_GetISOCONFIG(h, &back);
  EXPECT_EQ(back.n, 3);
  // Every level is labelled at the verticals it crosses.
  double* px = nullptr;
  double* py = nullptr;
  int32_t count = 0;
  ASSERT_EQ(XYZ_GetIsoline(h, 1, 1, &px, &py, &count), 1);
  EXPECT_GE(count, 2);
  // The coordinate arrays of an isoline belong to the caller, who releases both with x_free.
  x_free(px);
  x_free(py);
  int32_t lines = 0;
  // Lines are numbered from 1 and the first number past the end answers 0, which ends the loop.
  // That last call leaves nothing to free.
  while (XYZ_GetIsoline(h, 1, lines + 1, &px, &py, &count)) {
    x_free(px);
    x_free(py);
    ++lines;
  }
  EXPECT_EQ(XYZ_GetIsoline(h, 1, lines + 1, &px, &py, &count), 0);
  EXPECT_EQ(count, 0);
  // The hull: the convex hull's points, the north line drawn and labelled.
  const double* hx = nullptr;
  const double* hy = nullptr;
  const int32_t* codes = nullptr;
  int32_t n = 0;
  // These pointers lead into the dataset's own hull, so they are not freed, and they are read
  // before the next update. The points count from 1 to n.
  ASSERT_NE(XYZ_GetPointerToHullData(h, &hx, &hy, &codes, &n), nullptr);
  EXPECT_GT(n, 4);
  std::string c;
  // Each code is a character, gathered into a string so that a failure prints the whole sequence.
  for (int32_t i = 1; i <= n; ++i) c += char(codes[i]);
  EXPECT_NE(c.find('M'), std::string::npos) << c;
  EXPECT_NE(c.find('L'), std::string::npos) << c;
  // Inside matrix over the interpolator's grid.
  std::vector<std::vector<int32_t>> in(31, std::vector<int32_t>(31, -1));
  std::vector<int32_t*> rows(31);
  for (size_t i = 0; i < 31; ++i) rows[i] = in[i].data();
  XYZ_GetInsideMatrix(h, rows.data());
  int ones = 0, zeros = 0;
  for (int i = 1; i <= 30; ++i)
    for (int j = 1; j <= 30; ++j) (in[size_t(i)][size_t(j)] ? ones : zeros)++;
  EXPECT_GT(ones, 0);
  EXPECT_GT(zeros, 0);  // the corners of the square lie outside the data's hull
  // Without rebuild the configuration and the hull are applied again.
  iso = Levels({0.3});
  EXPECT_EQ(XYZ_SetISOCONFIG(h, &iso), 1);
  // The same call without rebuild answered 0 on a fresh dataset; it works here because the earlier
  // rebuild left a contour set.
  EXPECT_EQ(XYZ_Update(h, 0, 0), 1);
  XYZ_GetISOCONFIG(h, &back);
  EXPECT_EQ(back.n, 1);
  XYZ_Destroy(h);
}

// Pairs of cases sit on both sides of each limit: type 1 installs the progress callback from 4000
// points on, type 2 only above 500.
TEST(XyzScattered, ProgressThresholds) {
  struct Case {
    int n, type;
    bool progress;
  } cases[] = {{3999, 1, false}, {4000, 1, true}, {500, 2, false}, {501, 2, true}};
  for (const Case& c : cases) {
    Scattered s(c.n);
    DATASETHANDLE h = s.Create(c.type, 8);
    ASSERT_EQ(XYZ_Update(h, 0, 1), 1) << c.n;
    // Setting a null callback hands back the one installed before, so a single call both reads the
    // outcome of the update and clears it for the next case.
    const I_PROGRESSPROC installed = SetProgressProc(nullptr);
    EXPECT_EQ(installed == lmdata::ProgressCallback, c.progress) << c.n << " type " << c.type;
    XYZ_Destroy(h);
  }
}

TEST(XyzScattered, HullTypes) {
  Scattered s(300);
  DATASETHANDLE h = s.Create(1, 20);
  HULLCONFIG hc;
  XYZ_GetHULLCONFIG(h, &hc);
  // Type 7 is not kept: after the update the stored type reads 0, and the hull has five points.
  hc.hullType = 7;
  XYZ_SetHULLCONFIG(h, &hc);
  ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
  XYZ_GetHULLCONFIG(h, &hc);
  EXPECT_EQ(hc.hullType, 0);
  int32_t n = 0;
  const int32_t* codes = nullptr;
  XYZ_GetPointerToHullData(h, nullptr, nullptr, &codes, &n);
  EXPECT_EQ(n, 5);
  // A user hull of two points keeps the previous hull.
  const double ux[3] = {0, 0.1, 0.9}, uy[3] = {0, 0.1, 0.9};
  const int32_t uc[3] = {0, 'm', 'l'};
  XYZ_POINTLIST list{ux, uy, uc, 2};
  // The call answers 1 even for two points. That they are too few shows only after the update,
  // where the hull still has its five points.
  EXPECT_EQ(XYZ_CreateUserHull(h, &list), 1);
  // Type 5 selects the user hull. It stays set, so the triangle further down needs only a new list
  // and an update without rebuild.
  hc.hullType = 5;
  XYZ_SetHULLCONFIG(h, &hc);
  EXPECT_EQ(XYZ_Update(h, 0, 0), 1);
  XYZ_GetPointerToHullData(h, nullptr, nullptr, &codes, &n);
  EXPECT_EQ(n, 5);
  // A triangle is taken, with z at its points.
  const double tx[4] = {0, 0.1, 0.9, 0.5}, ty[4] = {0, 0.1, 0.1, 0.9};
  const int32_t tc[4] = {0, 'm', 'L', 'l'};
  XYZ_POINTLIST tri{tx, ty, tc, 3};
  XYZ_CreateUserHull(h, &tri);
  EXPECT_EQ(XYZ_Update(h, 0, 0), 1);
  const double* hx = nullptr;
  XYZ_GetPointerToHullData(h, &hx, nullptr, &codes, &n);
  EXPECT_EQ(n, 3);
  // Index 2 is the triangle's second point, whose capital code must come through unchanged.
  EXPECT_EQ(hx[2], 0.9);
  EXPECT_EQ(codes[2], 'L');
  XYZ_Destroy(h);
}

TEST(XyzMatrix, UpdateKeepsTheGridRectangleForNorthLineTypes) {
  std::vector<double> z(1 + 6 * 5);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 5; ++j) z[size_t(j + 5 * (i - 1))] = i + j;
  DATASETHANDLE h = XYZ_CreateMatrix(z.data(), 6, 5, 0, 0, 5, 4);
  // On scattered points type 1 yields capital codes as well; on a matrix all four types must give
  // the same five points, each with the plain code 'm'.
  for (int16_t type : {1, 2, 3, 4}) {
    HULLCONFIG hc;
    XYZ_GetHULLCONFIG(h, &hc);
    hc.hullType = type;
    XYZ_SetHULLCONFIG(h, &hc);
    ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
    const int32_t* codes = nullptr;
    int32_t n = 0;
    XYZ_GetPointerToHullData(h, nullptr, nullptr, &codes, &n);
    EXPECT_EQ(n, 5) << type;
    for (int i = 1; i <= n; ++i) EXPECT_EQ(codes[i], 'm');
    std::vector<std::vector<int32_t>> in(7, std::vector<int32_t>(6, 0));
    std::vector<int32_t*> rows(7);
    for (size_t i = 0; i < 7; ++i) rows[i] = in[i].data();
    XYZ_GetInsideMatrix(h, rows.data());
    // The buffer starts at 0, so each 1 was written by the call: no node of the grid lies outside
    // its own rectangle.
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 5; ++j) EXPECT_EQ(in[size_t(i)][size_t(j)], 1);
  }
  // XYZ_SetMatrixRange regrids and updates.
  EXPECT_EQ(XYZ_SetMatrixRange(h, 10, 20, 15, 24), 1);
  double x0, y0, x1, y1;
  // Both start values come before both end values, the order XYZ_SetMatrixRange takes them in.
  XYZ_GetMatrixRange(h, &x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, 10);
  EXPECT_DOUBLE_EQ(x1, 15);
  XYZ_Destroy(h);
}

TEST(XyzMatrix, BandAreasInPercent) {
  // z = x + y + 2 on x 0..5, y 0..4: the level 6.5 (x + y = 4.5) halves the
  // rectangle, 7.5 leaves 30.625 % of it above, 3.5 5.625 % below.
  std::vector<double> z(1 + 6 * 5);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 5; ++j) z[size_t(j + 5 * (i - 1))] = i + j;
  DATASETHANDLE h = XYZ_CreateMatrix(z.data(), 6, 5, 0, 0, 5, 4);
  ISOCONFIG table = Levels({});
  // The -3 is a marker: both refused calls below must leave it in place.
  table.header.reservedValue = -3;
  EXPECT_EQ(XYZ_GetArea(h, &table.header), 0);  // no contour set yet
  ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
  EXPECT_EQ(XYZ_GetArea(h, &table.header), 0);  // no levels
  EXPECT_EQ(table.header.reservedValue, -3);
  // Shares run upwards from the area below the lowest level, even where the levels are given
  // downwards, as in the second case. Above 7.5 lies a triangle at the corner (5, 4) with legs of
  // 3.5: 6.125 of 20, or 30.625 %. Since 50 % lies above 6.5, the band between the levels gets
  // 19.375 %.
  struct Case {
    std::vector<double> levels, shares;
  } cases[] = {{{6.5}, {50, 50}}, {{7.5, 6.5}, {50, 19.375, 30.625}}, {{3.5}, {5.625, 94.375}}};
  for (const Case& c : cases) {
    ISOCONFIG iso = Levels(c.levels);
    XYZ_SetISOCONFIG(h, &iso);
    ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
    ISOCONFIG out = Levels({});
    // Only the header's address is passed, yet the shares also land in the levels behind it, so it
    // must be the header of a full ISOCONFIG.
    ASSERT_EQ(XYZ_GetArea(h, &out.header), 1);
    double sum = out.header.reservedValue;
    // The header takes the share below the lowest level; levels[k - 1] takes the one from the k-th
    // level up to the next, or everything above the last.
    EXPECT_NEAR(out.header.reservedValue, c.shares[0], 1e-9) << c.levels[0];
    for (size_t k = 1; k < c.shares.size(); ++k) {
      EXPECT_NEAR(out.levels[k - 1].reservedValue, c.shares[k], 1e-9) << c.levels[0] << " band " << k;
      sum += out.levels[k - 1].reservedValue;
    }
    EXPECT_NEAR(sum, 100, 1e-9);
  }
  XYZ_Destroy(h);
}

// The log handler is a plain function without a context argument, so it collects into a global.
// Each user clears it before an update.
std::vector<std::string> g_log;
// A null source is recorded as "-", so a message expected to begin with "-|" also checks that no
// source was named.
void RecordLog(int, const char* source, const char* text) {
  g_log.push_back(std::string(source ? source : "-") + "|" + text);
}

TEST(XyzScattered, PointsOnOneLineAreLogged) {
  // Points on two slanted lines (not exactly collinear once in floating
  // point), and, as the control, a line plus one point off it. (A level line
  // has no y range: XYZ_Create refuses it.)
  struct Case {
    const char* name;
    double dy, off;
    bool logged;
  } cases[] = {{"slanted", 0.02, 0, true}, {"diagonal", 0.05, 0, true}, {"one point off", 0.02, 0.3, false}};
  for (const Case& k : cases)
    for (int type : {1, 2, 3}) {
      SCOPED_TRACE(std::string(k.name) + " type " + std::to_string(type));
      std::vector<double> x{0}, y{0}, z{0};
      for (int i = 1; i <= 20; ++i) x.push_back(0.05 * i), y.push_back(k.dy * i + 0.1), z.push_back(std::sin(i));
      // At x = 0.5 the line is at its tenth point, so the extra point lies exactly k.off above it:
      // with dy 0.02 the line is at 0.3 and the point at 0.6.
      if (k.off != 0) x.push_back(0.5), y.push_back(0.1 + k.off + 10 * k.dy), z.push_back(1);
      DATASETHANDLE h = XYZ_Create(x.data(), y.data(), z.data(), int32_t(x.size() - 1), nullptr);
      ASSERT_NE(h, 0);
      INTERPOLCONFIG c;
      XYZ_GetINTERPOLCONFIG(h, &c);
      c.type = int16_t(type);
      c.xmin = c.ymin = 0;
      c.xmax = c.ymax = 1;
      XYZ_SetINTERPOLCONFIG(h, &c);
      g_log.clear();
      x_log_handler old = x_log_set_handler(RecordLog);
      const int r = XYZ_Update(h, 0, 1);
      // The old handler goes back before any check, because a failing ASSERT leaves the test at
      // once and would otherwise keep the recorder installed.
      x_log_set_handler(old);
      if (k.logged) {
        EXPECT_EQ(r, 0);
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_EQ(g_log[0], "-|XYZ-Dataset: Data points are arranged on one straight line and do not form a surface.");
      } else {
        // For the control only silence is required; the result of the update is not checked.
        EXPECT_TRUE(g_log.empty());
      }
      XYZ_Destroy(h);
    }
}

TEST(XyzScattered, InterpolationFaultsAreLogged) {
  // Values near the end of the number range: every method's grid overflows,
  // which the interpolator answers with a fault status.
  for (int type : {1, 2, 3}) {
    SCOPED_TRACE("type " + std::to_string(type));
    std::vector<double> x{0}, y{0}, z{0};
    for (int i = 1; i <= 30; ++i) {
      // The fractional parts scatter the points over the unit square, off any common line: the
      // third one lies at about (0.11, 0.83).
      x.push_back(std::fmod(0.37 * i, 1.0));
      y.push_back(std::fmod(0.61 * i, 1.0));
      // Neighbours in the list differ by 3.4e308, beyond the largest double of about 1.8e308, so
      // even a simple difference becomes infinite.
      z.push_back(i % 2 ? 1.7e308 : -1.7e308);
    }
    DATASETHANDLE h = XYZ_Create(x.data(), y.data(), z.data(), 30, nullptr);
    ASSERT_NE(h, 0);
    INTERPOLCONFIG c;
    XYZ_GetINTERPOLCONFIG(h, &c);
    c.type = int16_t(type);
    c.xmin = c.ymin = 0;
    c.xmax = c.ymax = 1;
    XYZ_SetINTERPOLCONFIG(h, &c);
    g_log.clear();
    x_log_handler old = x_log_set_handler(RecordLog);
    const int r = XYZ_Update(h, 0, 1);
    x_log_set_handler(old);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(g_log.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(g_log[0].rfind("-|XYZ-Dataset: the interpolation stopped at a fault", 0), 0u) << g_log[0];
    XYZ_Destroy(h);
  }
}

TEST(XyzScattered, FailedRebuildsKeepThePreviousContourSet) {
  Scattered s(300);
  DATASETHANDLE h = s.Create(1, 20);
  ISOCONFIG iso = Levels({0.3});
  XYZ_SetISOCONFIG(h, &iso);
  ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
  INTERPOLCONFIG c;
  XYZ_GetINTERPOLCONFIG(h, &c);
  c.xmax = c.xmin;  // an empty range: the grid is refused
  XYZ_SetINTERPOLCONFIG(h, &c);
  EXPECT_EQ(XYZ_Update(h, 0, 1), 0);
  iso = Levels({0.3, 0.5});
  XYZ_SetISOCONFIG(h, &iso);
  // The stored range is still empty, but without rebuild no grid is made from it. The 1 shows that
  // the first contour set survived the failed rebuild, as there would be nothing to update
  // otherwise.
  EXPECT_EQ(XYZ_Update(h, 0, 0), 1);
  ISOCONFIG back;
  XYZ_GetISOCONFIG(h, &back);
  EXPECT_EQ(back.n, 2);
  XYZ_Destroy(h);
}

TEST(XyzScattered, HitTestCountsOnlyPointsStrictlyInside) {
  // After the filler come the four corners of the unit square and its centre, the point the clicks
  // aim at.
  std::vector<double> x{0, 0, 1, 0, 1, 0.5}, y{0, 0, 0, 1, 1, 0.5}, z{0, 1, 2, 3, 4, 2};
  DATASETHANDLE h = XYZ_Create(x.data(), y.data(), z.data(), 5, nullptr);
  ASSERT_NE(h, 0);
  INTERPOLCONFIG c;
  XYZ_GetINTERPOLCONFIG(h, &c);
  c.type = 1;
  c.columns = c.rows = 5;
  c.xmin = c.ymin = -10;  // the grid far away: no hull edge near the point
  c.xmax = c.ymax = -9;
  XYZ_SetINTERPOLCONFIG(h, &c);
  HULLCONFIG hc;
  XYZ_GetHULLCONFIG(h, &hc);
  hc.hullType = 0;
  XYZ_SetHULLCONFIG(h, &hc);
  // No levels means no isolines, so a hit cannot come from one.
  ISOCONFIG iso = Levels({});
  XYZ_SetISOCONFIG(h, &iso);
  ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
  SCATTERCONFIG sc;
  XYZ_GetSCATTERCONFIG(h, &sc);
  sc.scatterFlags = 1;
  XYZ_SetSCATTERCONFIG(h, &sc);
  // This call takes both x limits first and then both y limits, unlike the XYZ functions that take
  // a corner at a time. The second rectangle therefore spans x 0.5 to 0.6, with its left edge on
  // the centre point.
  EXPECT_EQ(XY_IsClicked(h, 0, 0.4, 0.6, 0.4, 0.6, 0), 1);
  EXPECT_EQ(XY_IsClicked(h, 0, 0.5, 0.6, 0.4, 0.6, 0), 0);  // edge through the point
  // With the flag off the rectangle that hit before must miss, which proves the hit came from the
  // scattered point. The change counts at once, without another update.
  sc.scatterFlags = 0;
  XYZ_SetSCATTERCONFIG(h, &sc);
  EXPECT_EQ(XY_IsClicked(h, 0, 0.4, 0.6, 0.4, 0.6, 0), 0);
  XYZ_Destroy(h);
}

}  // namespace
