// The handle interface: creation, point and bound getters, grid definition,
// and the results for a handle that names no interpolator.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "handles/handl.h"
#include "lm_inter/interpol.h"
#include "test_util.h"
#include "xlib/x_mem.h"

// Exercises the C-style handle interface from creation to destruction. Each test builds a point
// set, turns it into a handle with Create, then usually defines a grid, runs I_Update and checks
// the return code, the values or I_IsReady. Points, nodes and the arrays filled by the getters
// count from 1. Two settings outlive a handle and must be put back before a test ends: the
// progress procedure, reset with SetProgressProc(nullptr), and the allocation countdown, switched
// off with x_malloc_fail_after(-1).
TEST(InterApi, CreateNeedsFourPointsAndARangeInXAndY) {
  Points p3 = {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}};
  EXPECT_EQ(p3.Create(1), 0);
  Points p4 = {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}};
  HINTERPOL h = p4.Create(1);
  ASSERT_NE(h, 0);
  EXPECT_EQ(I_GetNumberOfDataPoints(h), 4);
  I_Destroy(h);
  Points vertical = {{2, 0, 1}, {2, 1, 2}, {2, 2, 3}, {2, 3, 4}};
  EXPECT_EQ(vertical.Create(1), 0);
  Points horizontal = {{0, 5, 1}, {1, 5, 2}, {2, 5, 3}, {3, 5, 4}};
  EXPECT_EQ(horizontal.Create(2), 0);
  EXPECT_EQ(I_Create(1, 4, nullptr, nullptr, nullptr, nullptr), 0);
  // A coordinate that is not finite cannot be normalised.
  for (double bad : {(double)NAN, (double)INFINITY, -(double)INFINITY}) {
    // The bad value sits once in the y of the last point and once in the x of the second, so a
    // check of one coordinate or of the first point alone would not pass.
    Points q = {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}, {0.5, bad, 5}};
    EXPECT_EQ(q.Create(1), 0) << bad;
    Points r = {{0, 0, 1}, {bad, 0, 2}, {0, 1, 3}, {1, 1, 4}, {0.5, 0.5, 5}};
    EXPECT_EQ(r.Create(1), 0) << bad;
  }
}

TEST(InterApi, ANonFiniteResultFromFiniteDataIsAFault) {
  // z near 1e300 overflows the single-precision spline and the derivative
  // sums of Akima; the update fails instead of handing out inf or NaN.
  Points p = Points::Franke(40, 9);
  // Only z is scaled. The coordinates stay finite and creation still succeeds, so the overflow has
  // to be caught by the update.
  for (int i = 1; i <= p.n(); i++) p.z[i] *= 1e300;
  for (int type : {I_LINEAR, I_AKIMA, I_TPS}) {
    HINTERPOL h = p.Create(type);
    ASSERT_EQ(I_SetGridMinMax(h, 6, -1, 2, 6, -1, 2), 1);
    int r = I_Update(h);
    // Linear and Akima may succeed or fail here, but a success must hold finite values only. The
    // spline is held to a stricter rule below: it may not report success.
    EXPECT_TRUE(r == I_FAULT || r == I_DEGENERATE || r == I_OK) << type << " " << r;
    if (r == I_OK) {
      for (auto& col : Grid(h))
        for (double v : col) EXPECT_TRUE(std::isfinite(v)) << type;
    }
    if (type == I_TPS) {
      EXPECT_NE(r, I_OK);
    }
    EXPECT_EQ(I_IsReady(h), r == I_OK);
    I_Destroy(h);
  }
}

TEST(InterApi, TypesBoundsAndPointsComeBackAsGiven) {
  // The z values are 3, 1, 7, 1, 7. The minimum 1 occurs at points 2 and 4 and the maximum 7 at
  // points 3 and 5, so the expected indexes are 2 and 3.
  Points p = {{10, -5, 3}, {20, -5, 1}, {10, 5, 7}, {20, 5, 1}, {15, 0, 7}};
  HINTERPOL h = p.Create(9);  // an unknown type is stored as linear
  ASSERT_NE(h, 0);
  EXPECT_EQ(I_GetInterpolationType(h), 1);
  EXPECT_EQ(I_SetInterpolationType(h, 77), 1);  // stored unchecked
  EXPECT_EQ(I_GetInterpolationType(h), 77);
  EXPECT_EQ(I_SetSmoothfactor(h, 3), 1);
  EXPECT_EQ(I_GetSmoothFactor(h), 3);
  EXPECT_EQ(I_GetXMin(h), 10);
  EXPECT_EQ(I_GetXMax(h), 20);
  EXPECT_EQ(I_GetYMin(h), -5);
  EXPECT_EQ(I_GetYMax(h), 5);
  EXPECT_EQ(I_GetZMin(h), 1);
  EXPECT_EQ(I_GetZMax(h), 7);
  EXPECT_EQ(I_GetZMinIndex(h), 2);  // the first of equal extremes
  EXPECT_EQ(I_GetZMaxIndex(h), 3);
  // Six slots hold five points because slot 0 is unused; the -99 filling reveals a write to it.
  std::vector<double> x(6, -99), y(6, -99), z(6, -99);
  EXPECT_EQ(I_GetDataPoints(h, x.data(), y.data(), z.data()), 5);
  EXPECT_EQ(x[0], -99);  // index 0 is never written
  for (int i = 1; i <= 5; i++) {
    // x and y may differ by rounding, while z must come back exactly.
    EXPECT_NEAR(x[i], p.x[i], 1e-12);
    EXPECT_NEAR(y[i], p.y[i], 1e-12);
    EXPECT_EQ(z[i], p.z[i]);
  }
  EXPECT_EQ(I_GetDataPoints(h, nullptr, nullptr, nullptr), 5);
  double a, b, c;
  EXPECT_EQ(I_GetSingleDataPoint(h, 5, &a, &b, &c), 1);
  EXPECT_NEAR(a, 15, 1e-12);
  EXPECT_EQ(c, 7);
  // Indexes just outside 1..5 give 0, which a caller can tell from the -1 of an unresolved handle.
  EXPECT_EQ(I_GetSingleDataPoint(h, 0, &a, &b, &c), 0);
  EXPECT_EQ(I_GetSingleDataPoint(h, 6, &a, &b, &c), 0);
  EXPECT_EQ(I_SetGrid(h, 1, 2, 3, 4), 1);
  EXPECT_EQ(I_SetNewZData(h, 5), 1);
  I_Destroy(h);
}

TEST(InterApi, GridDefinitionRejectsBadGridsAndKeepsAnUnchangedOne) {
  Points p = Points::Franke(60, 4);
  HINTERPOL h = p.Create(1);
  ASSERT_NE(h, 0);
  EXPECT_EQ(I_GetNXi(h), 0);
  ASSERT_EQ(I_SetGridMinMax(h, 11, 0, 1, 6, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  ASSERT_EQ(I_IsReady(h), 1);
  struct Bad {
    int nx;
    double x0, x1;
    int ny;
    double y0, y1;
  };
  // The rows cover bad counts, empty and reversed ranges, and bounds that are not finite. In the
  // 1e308 rows both bounds are finite, but their difference of 2e308 exceeds the largest double,
  // so a check of the bounds alone would let them through.
  for (Bad b : {Bad{0, 0, 1, 5, 0, 1}, Bad{5, 0, 1, -1, 0, 1}, Bad{5, 1, 1, 5, 0, 1},
                Bad{5, 2, 1, 5, 0, 1}, Bad{5, 0, 1, 5, 3, 3}, Bad{5, 0, NAN, 5, 0, 1},
                Bad{5, -1e308, 1e308, 5, 0, 1}, Bad{5, 0, 1, 5, -INFINITY, 0},
                Bad{5, 0, 1, 5, -1e308, 1e308}}) {
    // A rejected definition must leave the earlier grid of 11 nodes and its computed values in
    // place.
    EXPECT_EQ(I_SetGridMinMax(h, b.nx, b.x0, b.x1, b.ny, b.y0, b.y1), -4);
    EXPECT_EQ(I_GetNXi(h), 11);
    EXPECT_EQ(I_IsReady(h), 1);
  }
  EXPECT_EQ(I_SetGridMinMax(h, 11, 0, 1, 6, 0, 1), 1);
  EXPECT_EQ(I_IsReady(h), 1);  // the same grid keeps its values
  std::vector<double> xi(12), yi(7);
  EXPECT_EQ(I_GetXiValues(h, xi.data()), 11);
  EXPECT_EQ(I_GetYiValues(h, yi.data()), 6);
  EXPECT_EQ(xi[1], 0);
  EXPECT_EQ(xi[11], 1);  // the last node lies exactly on the bound
  // Eleven nodes over 0..1 have ten intervals, so the step is 0.1 and node 2 lies at 0.1.
  EXPECT_NEAR(I_GetXi(h, 2), 0.1, 1e-15);
  EXPECT_NEAR(I_GetYi(h, 6), 1, 1e-15);
  EXPECT_EQ(I_SetGridMinMax(h, 12, 0, 1, 6, 0, 1), 1);
  EXPECT_EQ(I_IsReady(h), 0);  // a new grid invalidates the values
  EXPECT_EQ(I_SetGridMinMax(h, 1, 0.5, 1, 1, 0.25, 1), 1);
  EXPECT_EQ(I_GetXi(h, 1), 0.5);  // a single node lies at the minimum
  EXPECT_EQ(I_GetYi(h, 1), 0.25);
  I_Destroy(h);
}

TEST(InterApi, UpdateWithoutGridUsesTwentyFiveByTwentyFiveOverTheData) {
  Points p = Points::Franke(40, 8);
  HINTERPOL h = p.Create(1);
  ASSERT_EQ(I_Update(h), 1);
  EXPECT_EQ(I_GetNXi(h), 25);
  EXPECT_EQ(I_GetNYi(h), 25);
  EXPECT_EQ(I_GetXi(h, 1), I_GetXMin(h));
  EXPECT_NEAR(I_GetYi(h, 25), I_GetYMax(h), 1e-12);
  I_Destroy(h);
}

TEST(InterApi, AnUnresolvedHandleGetsTheDocumentedResults) {
  Points p = Points::Franke(20, 1);
  HINTERPOL h = p.Create(1);
  I_Destroy(h);  // h is now stale
  HANDL other = handl_alloc(HANDL_G_CONTEXT);  // a live handle of another type
  for (HINTERPOL bad : {h, (HINTERPOL)0, (HINTERPOL)other}) {
    // The 5 is a marker: the failed single query further down must leave it untouched.
    double v = 5;
    int32_t iv[4] = {0, 0, 0, 0};
    double* rows[2] = {nullptr, nullptr};
    EXPECT_EQ(I_SetInterpolationType(bad, 2), 0);
    EXPECT_EQ(I_GetInterpolationType(bad), 0xFFFF);
    EXPECT_EQ(I_SetSmoothfactor(bad, 2), 0);
    EXPECT_EQ(I_GetSmoothFactor(bad), 0xFFFF);
    EXPECT_EQ(I_GetNumberOfDataPoints(bad), -1);
    EXPECT_EQ(I_GetDataPoints(bad, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(I_GetSingleDataPoint(bad, 1, &v, &v, &v), -1);
    for (auto f : {I_GetXMin, I_GetXMax, I_GetYMin, I_GetYMax, I_GetZMin, I_GetZMax})
      EXPECT_EQ(f(bad), -1.0);
    EXPECT_EQ(I_GetZMinIndex(bad), -1);
    EXPECT_EQ(I_GetZMaxIndex(bad), -1);
    EXPECT_EQ(I_SetGridMinMax(bad, 5, 0, 1, 5, 0, 1), 0);
    EXPECT_EQ(I_SetGrid(bad, 1, 2, 3, 4), 0);
    EXPECT_EQ(I_SetNewZData(bad, 1), 0);
    EXPECT_EQ(I_GetNXi(bad), -1);
    EXPECT_EQ(I_GetXi(bad, 1), -1.0);
    EXPECT_EQ(I_GetXiValues(bad, &v), -1);
    EXPECT_EQ(I_GetNYi(bad), -1);
    EXPECT_EQ(I_GetYi(bad, 1), -1.0);
    EXPECT_EQ(I_GetYiValues(bad, &v), -1);
    EXPECT_EQ(I_GetZMatrix(bad, rows), -1);
    EXPECT_EQ(I_GetSingleZValue(bad, 0, 0, &v), 0);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(I_GetNumberOfConvexHullIndexes(bad), 0);
    EXPECT_EQ(I_GetHullIndexes(bad, iv), 0);
    EXPECT_EQ(I_GetNumberOfTriangleIndexes(bad), 0);
    EXPECT_EQ(I_GetTriangleIndexes(bad, iv), 0);
    EXPECT_EQ(I_IsReady(bad), 0);
    EXPECT_EQ(I_Update(bad), 0);
    I_Destroy(bad);  // only frees the handle
  }
  // Destroying through the wrong interface still released the context handle, so it no longer
  // resolves.
  EXPECT_EQ(handl_get(other, HANDL_G_CONTEXT), nullptr);
}

TEST(InterApi, OutOfMemoryGivesNoHandleAndNoLeak) {
  Points p = Points::Franke(30, 2);
  // The first k allocations succeed and the next one fails. As k = 3 must still give no handle,
  // creation needs at least four allocations, and each of them is made to fail once.
  for (long k = 0; k < 4; k++) {
    x_malloc_fail_after(k);
    HINTERPOL h = p.Create(1);
    // Switched off before the check so that the failure cannot reach later allocations.
    x_malloc_fail_after(-1);
    EXPECT_EQ(h, 0) << k;
  }
  HINTERPOL h = p.Create(1);
  ASSERT_NE(h, 0);
  x_malloc_fail_after(0);
  EXPECT_EQ(I_SetGridMinMax(h, 10, 0, 1, 10, 0, 1), -3);
  x_malloc_fail_after(-1);
  EXPECT_EQ(I_GetNXi(h), 0);
  I_Destroy(h);
}

TEST(InterApi, AnUnknownTypeFailsTheUpdateWithMinusSix) {
  Points p = Points::Franke(20, 7);
  ProgressLog::Reset();
  HINTERPOL h = p.Create(I_LINEAR, ProgressLog::Proc);
  // Type 0 has to be set afterwards, because Create replaces an unknown type with linear while the
  // setter stores it as given.
  I_SetInterpolationType(h, 0);
  EXPECT_EQ(I_Update(h), -6);
  EXPECT_EQ(ProgressLog::Count(0, -3), 1);
  EXPECT_EQ(I_IsReady(h), 0);
  I_Destroy(h);
  SetProgressProc(nullptr);
}

// A fault inside any method (here raised by the progress procedure, the one
// outside code a method calls) ends the update with -5 instead of escaping
// through the C interface, and leaves the interpolator usable.
int ThrowOnFirstPercent(int stage, int value) {
  // Calls with stage 0 or a negative value, such as the start and end calls, pass through, so the
  // exception is raised at the first real percentage, while a method is working.
  if (stage > 0 && value > 0) throw std::runtime_error("fault inside a method");
  return 1;
}

TEST(InterApi, AFaultInsideAnyMethodGivesMinusFiveAndLeavesTheInterpolatorUsable) {
  Points p = Points::Franke(60, 11);
  for (uint16_t type : {I_LINEAR, I_AKIMA, I_TPS}) {
    HINTERPOL h = p.Create(type, ThrowOnFirstPercent);
    ASSERT_EQ(I_SetGridMinMax(h, 12, 0, 1, 9, 0, 1), 1);
    EXPECT_EQ(I_Update(h), -5) << type;
    EXPECT_EQ(I_IsReady(h), 0) << type;
    double z = 0;
    // The throwing procedure is still installed. A linear query never reaches it and succeeds, but
    // the other two methods must first do work that reports progress, so they fail with -5 again.
    EXPECT_EQ(I_GetSingleZValue(h, 0.4, 0.6, &z), type == I_LINEAR ? 1 : -5) << type;
    SetProgressProc(nullptr);
    // The same handle is used again, which shows that the aborted runs left no half-built state
    // that spoils a later update.
    EXPECT_EQ(I_Update(h), 1) << type;
    EXPECT_EQ(I_GetSingleZValue(h, 0.4, 0.6, &z), 1) << type;
    EXPECT_NEAR(z, Franke(0.4, 0.6), 0.05) << type;
    I_Destroy(h);
  }
}
