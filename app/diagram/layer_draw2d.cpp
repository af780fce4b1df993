// The layer's plot flags, the clip of its data area and the grid of a 2D
// diagram.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "duv2a/duv2a.h"
#include "layer.h"
#include "layer_forms.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/maplist.h"
#include "model/scale.h"

namespace {

// No grid of one axis and kind draws more lines than this.
constexpr int kMaxGridLines = 10000;

struct GridPainter {
  HANDL gc;
  bool vertical;  // lines of the x axis
  double a0, a1;  // the span across (page positions)
  int type;
  int count = 0;
  // When set, takes the data values instead of drawing (the waterfall and
  // 3D grids place their own lines at the same values).
  std::function<void(double)> sink;
  void Line(double value) {
    if (count >= kMaxGridLines) return;
    if (type == AXIS_LOG && !(value > 0)) return;
    const double w = ScaleTransform(type == AXIS_DATE ? 0 : type, value);
    if (!std::isfinite(w)) return;
    ++count;
    if (sink) {
      sink(value);
      return;
    }
    const double p = vertical ? G_GetPosX(gc, w) : G_GetPosY(gc, w);
    if (vertical) {
      G_MoveTo(gc, p, a0);
      G_LineTo(gc, p, a1);
    } else {
      G_MoveTo(gc, a0, p);
      G_LineTo(gc, a1, p);
    }
  }
};

// Major (kind 0) or minor (kind 1) lines of one axis.
void GridLines(GridPainter& g, const CAxisData& data, bool major) {
  const AXISRANGE& r = data.range;
  const double lo = std::min(r.minimum, r.maximum), hi = std::max(r.minimum, r.maximum);
  const int n = r.minorTicks;
  const double s = r.step;
  const auto& ticks = data.ticks;
  switch (g.type) {
    case 0:
    case AXIS_SQUARE: {
      if (!(s > 0) || !std::isfinite(s)) return;  // no usable step: no grid
      double first = ticks.empty() ? lo : ticks.front().value;
      if (!std::isfinite(first)) return;
      // The first tick, lowered by whole steps (for signed-square axes
      // only while above the maximum).
      const double limit = g.type == 0 ? lo : hi;
      if (first > limit) first -= std::ceil((first - limit) / s) * s;
      const double m = s / (n + 1);
      if (major) {
        for (int k = 1; k <= kMaxGridLines && first + k * s < hi; ++k) g.Line(first + k * s);
        return;
      }
      if (n <= 0) return;
      for (int k = 1; k <= kMaxGridLines && first + s - k * m > lo; ++k) g.Line(first + s - k * m);
      for (int k = 1; k <= kMaxGridLines && first + k * s < hi; ++k)
        for (int i = 1; i <= n && first + k * s + i * m < hi; ++i) g.Line(first + k * s + i * m);
      return;
    }
    case AXIS_LOG: {
      if (major) {
        for (const CTickLabel& t : ticks) g.Line(t.value);
        return;
      }
      static const int k2[] = {2, 5}, k4[] = {2, 4, 6, 8}, k8[] = {2, 3, 4, 5, 6, 7, 8, 9};
      const int* f = n == 2 ? k2 : n == 4 ? k4 : n == 8 ? k8 : nullptr;
      if (!f) return;
      for (size_t i = 0; i + 1 < ticks.size(); ++i)
        for (int j = 0; j < n; ++j) g.Line(f[j] * ticks[i].value);
      return;
    }
    case AXIS_DATE: {
      if (major) {
        for (const CTickLabel& t : ticks) g.Line(t.value);
        return;
      }
      for (size_t i = 0; i + 1 < ticks.size(); ++i)
        for (int j = 1; j <= n; ++j)
          g.Line(ticks[i].value + j * (ticks[i + 1].value - ticks[i].value) / (n + 1));
      return;
    }
    default: return;  // polar scales have no grid
  }
}

}  // namespace

std::vector<double> GridValues(const CAxisData& data, int scaleType, bool major) {
  std::vector<double> out;
  GridPainter g{0, true, 0, 0, scaleType};
  g.sink = [&out](double v) { out.push_back(v); };
  GridLines(g, data, major);
  return out;
}

int CLayer::GetPlotFlags() const {
  int f = 0;
  if (kind == 3) {
    f = 0x200;
  } else {
    const int xt = XScaleType(), yt = YScaleType();
    if (xt == AXIS_LOG) f |= 0x2;
    if (xt == AXIS_SQUARE) f |= 0x80;
    if (yt == AXIS_LOG) f |= 0x4;
    if (yt == AXIS_SQUARE) f |= 0x100;
  }
  if (clipSides & 1) f |= 0x10;
  if (clipSides & 4) f |= 0x20;
  return f;
}

int CLayer::SetDataClip(HANDL gc) {
  G_SetTransformation(gc, 1);
  double xCut = 0;
  const bool cut = BlockPart().GetMapList()->GetPropsNumber("clip-xmax", &xCut) && std::isfinite(xCut);
  const CLayer* m = yGridMaster;
  if (!m) {
    G_SetClip(gc, uint8_t(clipSides & 15));
    return 1;
  }
  // A follower draws within its master's area, 5 cm wider on the sides the
  // master leaves open; "clip-xmax" cuts it at an x value of the follower.
  const GdiRect r = m->GetRect();
  double l = std::min(r.left, r.right), rt = std::max(r.left, r.right);
  double lo = std::min(r.top, r.bottom), up = std::max(r.top, r.bottom);
  if (!(m->clipSides & 1)) l -= 500;
  if (!(m->clipSides & 8)) lo -= 500;
  if (!(m->clipSides & 4)) rt += 500;
  if (!(m->clipSides & 2)) up += 500;
  G_SetClip(gc, 0);
  G_SetClipViewport(gc, l, rt, lo, up);
  if (cut) {
    double x0, x1, y0, y1;
    G_GetClipWindow(gc, &x0, &x1, &y0, &y1);
    G_SetClipWindow(gc, x0, xCut, y0, y1);
  }
  return 1;
}

int CLayer::ResetDataClip(HANDL gc) {
  G_SetClip(gc, 16);
  return 1;
}

int CLayer::DrawGrid2D(GdiDC*, HANDL gc) {
  if (!gc) return 1;
  const int save = G_GetTransformation(gc);
  G_SetTransformation(gc, 0);
  const int types[2] = {XScaleType(), YScaleType()};
  double ends[2][2];
  for (int a = 0; a < 2; ++a) {
    const AXISRANGE& r = m_data[a]->range;
    const int t = types[a] == AXIS_DATE ? 0 : types[a];
    for (int k = 0; k < 2; ++k) {
      const double w = ScaleTransform(t, k == 0 ? r.minimum : r.maximum);
      ends[a][k] = a == 0 ? G_GetPosX(gc, w) : G_GetPosY(gc, w);
    }
  }
  for (int a = 0; a < 2; ++a) {
    const CAxisConfig& cf = *m_config[a];
    GridPainter g{gc, a == 0, ends[1 - a][0], ends[1 - a][1], types[a]};
    for (int kind2 = 0; kind2 < 2; ++kind2) {
      if (!(cf.gridFlags & (kind2 == 0 ? 1 : 2))) continue;
      G_LINESTYLE pen = cf.gridPens[kind2];
      G_SetLineIndirect(gc, &pen);
      g.count = 0;
      GridLines(g, *m_data[a], kind2 == 0);
    }
    // The lines at the minimum and at the maximum.
    G_LINESTYLE pen = cf.gridPens[2];
    G_SetLineIndirect(gc, &pen);
    for (int k = 0; k < 2; ++k) {
      if (!(cf.gridFlags & (k == 0 ? 4 : 8))) continue;
      const double p = ends[a][k];
      if (a == 0) {
        G_MoveTo(gc, p, ends[1][0]);
        G_LineTo(gc, p, ends[1][1]);
      } else {
        G_MoveTo(gc, ends[0][0], p);
        G_LineTo(gc, ends[0][1], p);
      }
    }
  }
  G_SetTransformation(gc, save);
  return 1;
}
