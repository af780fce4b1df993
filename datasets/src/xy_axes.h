// Axis transforms of XY drawing and picking: logarithmic, signed-square and
// polar axes between data values and world coordinates of a context.
#pragma once
#include <cmath>

#include "xy_dataset.h"

struct XYAxes {
  int32_t flags = 0;
  bool logX = false, logY = false, sqrX = false, sqrY = false, polar = false;
  double polarOffset = 0;
  double clip[4] = {0, 0, 0, 0};  // x lower, x upper, y lower, y upper (ordered)

  XYAxes(HANDL gc, int32_t f) : flags(f) {
    logX = f & DS_PLOT_LOGX;
    logY = f & DS_PLOT_LOGY;
    sqrX = !logX && (f & DS_PLOT_SQRX);
    sqrY = !logY && (f & DS_PLOT_SQRY);
    polar = f & DS_PLOT_POLAR;
    G_GetMiscDouble(gc, &polarOffset);
    G_GetClipWindow(gc, &clip[0], &clip[1], &clip[2], &clip[3]);
  }

  double fx(double v) const {
    if (logX) return v > 0 ? std::log10(v) : clip[0];
    return sqrX ? v * std::fabs(v) : v;
  }
  double fy(double v) const {
    if (logY) return v > 0 ? std::log10(v) : clip[2];
    return sqrY ? v * std::fabs(v) : v;
  }
  static double inverse(double v, bool log, bool sqr) {
    if (log) return std::pow(10.0, v);
    if (sqr) return std::copysign(std::sqrt(std::fabs(v)), v);
    return v;
  }
  double ix(double v) const { return inverse(v, logX, sqrX); }
  double iy(double v) const { return inverse(v, logY, sqrY); }

  // A point whose x or y is not finite (the data streams keep NaN and
  // infinities) has no place on the axes: it is a gap.
  static bool gap(double x, double y) { return !std::isfinite(x) || !std::isfinite(y); }

  // One point into world coordinates (polar or axis transforms); a gap
  // becomes NaN in both coordinates.
  void apply(double& x, double& y) const {
    if (gap(x, y)) {
      x = y = std::nan("");
      return;
    }
    if (polar) {
      const double r = std::fabs(y);
      if (r > polarOffset) {
        const double a = x * 0.017453292519943295;
        x = (r - polarOffset) * std::cos(a);
        y = (r - polarOffset) * std::sin(a);
      } else {
        x = y = 0;
      }
      return;
    }
    x = fx(x);
    y = fy(y);
  }
  // Points of a batch. A gap becomes NaN in both coordinates, which every
  // element drawer leaves out (the curve, fills, bars, drop lines, error
  // bars and symbols).
  void apply(double* x, double* y, int n) const {
    const bool moved = polar || logX || logY || sqrX || sqrY;
    for (int i = 0; i < n; ++i) {
      if (gap(x[i], y[i])) x[i] = y[i] = std::nan("");
      else if (moved) apply(x[i], y[i]);
    }
  }
};
