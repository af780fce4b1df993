// The element drawers of XY drawing: solid fill, hatch fill, bars, drop
// lines and error bars of one batch of points in world coordinates, and
// the bar geometry that the hit test shares.
#pragma once
#include "xy_axes.h"

// Bar geometry of a context: width W and offset O in world units along the
// position axis, and the base on the value axis.
struct XYBars {
  bool horizontal = false;
  double width = 0, offset = 0, base = 0;
  XYBars(HANDL gc, const XYCONFIG2& c, double yBase);
  // The bar of a point: x0 <= x1, y0 <= y1 not guaranteed for y (base above).
  void rect(double x, double y, double* x0, double* x1, double* y0, double* y1) const;
};

// What a pass draws.
struct XYElements {
  bool line, symbols, drop, bars, errors, fill, hatch;
};

class XYDraw {
 public:
  XYDraw(HANDL gc, const XYCONFIG2& c, const XYAxes& ax, const XYPOINTSET& set);
  // The 2-point lines through the whole window (flags 0x800 and 0x400),
  // on world coordinates x[1], x[2].
  void two_point(double* x, double* y) const;
  // One batch x[1..n] in world coordinates with spare elements x[0] and
  // x[n + 1]; the curve joins the polyline with the link mode. The last of
  // several batches draws the curve before bars and drop lines. vx[1..n]
  // and vy[1..n], where given, are the same points in data units, which
  // the error bars take their values from.
  void batch(double* x, double* y, int n, const XYElements& el, int link, bool fill, bool hatch,
             bool last, const double* vx = nullptr, const double* vy = nullptr);
  // Fill and hatch each run of points between gaps (NaN after
  // XYAxes::apply) on its own.
  void fill(double* x, double* y, int n);
  void hatch(double* x, double* y, int n);
  int bars(const double* x, const double* y, int first, int last);
  int drops(const double* x, const double* y, int first, int last);
  // Error bars of the batch along x or y; vx and vy as for batch (null:
  // the values are taken back from the world coordinates).
  void errors(const double* x, const double* y, const double* vx, const double* vy, int n, const XYERRORBAR& e,
              bool alongX);
  double yBase() const { return base_; }

 private:
  // Calls draw(x + first - 1, y + first - 1, count) for each run of points
  // whose y is a number; the run's spare elements are its neighbours.
  template <class Draw>
  void runs(double* x, double* y, int n, Draw&& draw);
  void fill_run(double* x, double* y, int n);
  void hatch_run(double* x, double* y, int n);

  HANDL gc_;
  const XYCONFIG2& c_;
  const XYAxes& ax_;
  const XYPOINTSET& set_;
  double base_;
};

