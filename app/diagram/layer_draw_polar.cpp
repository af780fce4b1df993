// Polar diagrams: the x axis gives the angle in degrees, the y axis the
// radius. The datasets are clipped to the annular sector through a polygon
// clip of the device; the grid is made of radius circles and spokes.
#include <algorithm>
#include <cmath>

#include "axis_list.h"
#include "dataset.h"
#include "duv2a/duv2a.h"
#include "duv2a/duv2a_fill.h"
#include "layer.h"
#include "layer_forms.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"
#include "dataset_xyz.h"
#include "zd_doc/zd_doc.h"

namespace {

// Turns a layer's rectangle and its two axis ranges into a polar plot. GetPolarGeometry derives
// centre, radii, angles and radius scale from the layer, and the window setup, outline, grid plan
// and drawing each start from it, so they agree while the layer stays unchanged. Its ok flag says
// that there is a radius range to scale; without it datasets, grid, fill and clip are left out,
// while the axes are still drawn. Positions are kept in 0.01 cm and converted to page centimetres
// for the G_ calls. DrawPolar does not call SetupPolarWindow, so window and viewport must be in
// place before it runs.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Takes the radius in 0.01 cm and the angle in degrees, counter-clockwise because y grows upwards;
// the casts cut fractions towards zero.
GdiPoint PolarPoint(const PolarGeometry& g, double r, double a) {
  return {int(g.cx + r * std::cos(a * kDeg)), int(g.cy + r * std::sin(a * kDeg))};
}

// An arc as chords of at most two degrees, without its first point.
void AppendArc(std::vector<GdiPoint>* out, const PolarGeometry& g, double r, double from, double to) {
  // A 90 degree arc gets 45 chords. An empty arc still yields one point, and beyond 1440 degrees
  // the cap of 720 makes the chords longer. The sign of to - from is kept, so an arc can run
  // backwards.
  const int n = std::clamp(int(std::ceil(std::fabs(to - from) / 2.0)), 1, 720);
  for (int i = 1; i <= n; ++i) out->push_back(PolarPoint(g, r, from + (to - from) * i / n));
}

}  // namespace

PolarGeometry GetPolarGeometry(const CLayer& layer) {
  PolarGeometry g;
  const GdiRect rc = layer.GetRect();
  g.cx = (rc.left + rc.right) / 2.0;
  g.cy = (rc.top + rc.bottom) / 2.0;
  g.R = std::min(std::abs(rc.right - rc.left), std::abs(rc.bottom - rc.top)) / 2.0;
  g.r0 = layer.polar.value16[4];
  const AXISRANGE& x = layer.AxisData(0)->range;
  const AXISRANGE& y = layer.AxisData(1)->range;
  // At most one turn is shown, the one that ends at the maximum: 0 to 720 gives a0 = 360 and a1 =
  // 720.
  if (std::fabs(x.maximum - x.minimum) >= 360) {
    g.a0 = x.maximum - 360;
    g.a1 = x.maximum;
  } else {
    g.a0 = x.minimum;
    g.a1 = x.maximum;
  }
  // Radii are magnitudes, and a negative minimum starts the range at 0: -20 to 30 gives rmin = 0
  // and rmax = 30.
  g.rmax = std::max(std::fabs(y.minimum), std::fabs(y.maximum));
  g.rmin = y.minimum < 0 ? 0 : std::fabs(y.minimum);
  // The inner radius may reach or pass the outer one (it goes up to 5000
  // units), and the radius range may be empty: nothing to scale then.
  const double span = g.R - g.r0, range = g.rmax - g.rmin;
  g.ok = span > 0 && range > 0 && std::isfinite(range) && std::isfinite(g.a0) && std::isfinite(g.a1);
  if (!g.ok) return g;
  // The value the linear radius scale would have at the centre. With R = 4000, r0 = 1000 and a
  // range of 0 to 30, pole = 30 - 4000 * 30 / 3000 = -10, so value 0 falls on r0 and 30 on R.
  g.pole = g.rmax - g.R * range / span;
  // One major y step as a distance on the page: a step of 10 in that example gives 1000. An
  // unusable step becomes 0, which turns off the stepped circles but keeps those at r0 and R.
  g.dr = span * y.step / range;
  if (!(g.dr > 0) || !std::isfinite(g.dr)) g.dr = 0;
  return g;
}

// Only computes the lines, so the plan can be used without a drawing context. Pen index 0 means
// major, 1 minor and 2 the lines at the ends of the range.
void PolarGridPlan(const CLayer& layer, const PolarGeometry& g, std::vector<PolarCircle>* circles,
                   std::vector<PolarSpoke>* spokes) {
  circles->clear();
  spokes->clear();
  if (!g.ok) return;
  CLayer& l = const_cast<CLayer&>(layer);
  const CAxisConfig &xc = l.Config(0), &yc = l.Config(1);
  const double R = g.R, r0 = g.r0, dr = g.dr;
  // Circles, with the x configuration's pens.
  if (dr > 0) {
    // Stopping half a step before R keeps rounding from putting a major circle on the outer one:
    // r0 = 1000, dr = 1000 and R = 4000 give 2000 and 3000.
    if (xc.gridFlags & 1)
      for (int k = 1; k <= kMaxPolarLines && r0 + k * dr <= R - dr / 2; ++k) circles->push_back({r0 + k * dr, 0});
  }
  if (xc.gridFlags & 4) circles->push_back({r0, 2});
  if (xc.gridFlags & 8) circles->push_back({R, 2});
  const int ym = layer.AxisData(1)->range.minorTicks;
  if (dr > 0 && (xc.gridFlags & 2) && ym > 0) {
    int count = 0;
    // Starts at k = 0, as the interval next to r0 has minor circles too; count limits the total
    // over all intervals.
    for (int k = 0; r0 + k * dr <= R - dr / 2 && count < kMaxPolarLines; ++k)
      for (int i = 1; i <= ym && count < kMaxPolarLines; ++i, ++count)
        circles->push_back({r0 + k * dr + i * dr / (ym + 1), 1});
  }
  // Spokes, with the y configuration's pens.
  const double xs = layer.AxisData(0)->range.step;
  const bool stepOk = xs > 0 && std::isfinite(xs);
  // The spoke starts are counted in major circles from r0. Negative counts act as 0, and the cap
  // at R - r0 keeps a spoke from starting outside the outer circle.
  const double s1 = std::min(std::max(0, layer.polarMajorSpokeStart()) * dr, R - r0);
  const double s2 = std::min(std::max(0, layer.polarMinorSpokeStart()) * dr, R - r0);
  // At least 1, since it is the divisor of k % cycle below.
  const int cycle = std::max(1, layer.polarSpokeCycle());
  // Every cycle-th spoke runs in to r0, the others begin s1 further out. The loop ends a whole
  // step before a1: 0 to 360 by 30 gives 30 to 330.
  if (stepOk && (yc.gridFlags & 1))
    for (int k = 1; k <= kMaxPolarLines && g.a0 + k * xs <= g.a1 - xs; ++k)
      spokes->push_back({g.a0 + k * xs, k % cycle == 0 ? r0 : r0 + s1, R, 0});
  if (yc.gridFlags & 4) spokes->push_back({g.a0, r0, R, 2});
  if (yc.gridFlags & 8) spokes->push_back({g.a1, r0, R, 2});
  const int xm = layer.AxisData(0)->range.minorTicks;
  if (stepOk && (yc.gridFlags & 2) && xm > 0) {
    int count = 0;
    for (int k = 0; g.a0 + k * xs <= g.a1 - xs && count < kMaxPolarLines; ++k)
      for (int i = 1; i <= xm && count < kMaxPolarLines; ++i, ++count)
        spokes->push_back({g.a0 + k * xs + i * xs / (xm + 1), r0 + s2, R, 1});
  }
}

// Centres the window on the pole: half is the distance in values from pole to rmax, and it covers
// R on the page. Without a usable scale the window is left as it was, while the viewport is still
// set.
void CLayer::SetupPolarWindow(HANDL gc, double pageHeight) {
  const PolarGeometry g = GetPolarGeometry(*this);
  if (g.ok) {
    const double half = g.rmax - g.pole;
    G_SetMiscDouble(gc, g.pole);
    G_SetWindow(gc, -half, half, -half, half);
  }
  if (g.R > 0)
    G_SetViewport(gc, (g.cx - g.R) * 0.01, (g.cx + g.R) * 0.01, (pageHeight + g.cy - g.R) * 0.01,
                  (pageHeight + g.cy + g.R) * 0.01);
}

// Runs out along a0, round the outer arc, in along a1 and back round the inner arc. AppendArc
// omits its first point, so each arc's start is pushed beforehand. Over a full turn the two radial
// edges coincide and the shape is a ring.
std::vector<GdiPoint> CLayer::PolarOutline() const {
  const PolarGeometry g = GetPolarGeometry(*this);
  std::vector<GdiPoint> pts;
  pts.push_back(PolarPoint(g, g.r0, g.a0));
  pts.push_back(PolarPoint(g, g.R, g.a0));
  AppendArc(&pts, g, g.R, g.a0, g.a1);
  pts.push_back(PolarPoint(g, g.r0, g.a1));
  AppendArc(&pts, g, g.r0, g.a1, g.a0);
  return pts;
}

int CLayer::DrawPolarGrid(GdiDC*, HANDL gc) {
  const PolarGeometry g = GetPolarGeometry(*this);
  std::vector<PolarCircle> circles;
  std::vector<PolarSpoke> spokes;
  PolarGridPlan(*this, g, &circles, &spokes);
  const int save = G_GetTransformation(gc);
  G_SetTransformation(gc, 0);
  const double H = m_page ? m_page->Height() : 0;
  auto page = [&](const GdiPoint& p, double* x, double* y) {
    *x = p.x * 0.01;
    *y = (H + p.y) * 0.01;
  };
  int lastPen = -1, lastAxis = -1;
  // Skips setting a pen that is already active; this holds only while nothing else in the loops
  // changes the line style.
  auto pen = [&](int axis, int which) {
    if (axis == lastAxis && which == lastPen) return;
    G_LINESTYLE p = m_config[axis]->gridPens[which];
    G_SetLineIndirect(gc, &p);
    lastAxis = axis;
    lastPen = which;
  };
  std::vector<GdiPoint> arc;
  for (const PolarCircle& c : circles) {
    pen(0, c.pen);
    // Restarts the buffer with the point that AppendArc leaves out.
    arc.assign(1, PolarPoint(g, c.r, g.a0));
    AppendArc(&arc, g, c.r, g.a0, g.a1);
    double x, y;
    page(arc[0], &x, &y);
    G_MoveTo(gc, x, y);
    for (size_t i = 1; i < arc.size(); ++i) {
      page(arc[i], &x, &y);
      G_LineTo(gc, x, y);
    }
  }
  for (const PolarSpoke& s : spokes) {
    pen(1, s.pen);
    double x, y;
    page(PolarPoint(g, s.from, s.angle), &x, &y);
    G_MoveTo(gc, x, y);
    page(PolarPoint(g, s.to, s.angle), &x, &y);
    G_LineTo(gc, x, y);
  }
  G_SetTransformation(gc, save);
  return 1;
}

int CLayer::DrawPolar(GdiDC* dc, HANDL gc, int status) {
  const PolarGeometry g = GetPolarGeometry(*this);
  // The SVG writer cuts its geometry to rectangles only and a recording
  // keeps no clips: those draw unclipped, as metafiles do.
  // Without a drawable radius range there is no sector to fill or clip to.
  const bool pathClip = g.ok && !G_IsMetaFile(gc) && dc->Kind() != GdiKind::Svg && dc->Kind() != GdiKind::Record;
  const GdiState before = dc->State();
  // Puts back the clip rectangle the caller had, or none, rather than just dropping the polygon.
  auto restoreClip = [&]() { dc->SelectClipRect(before.hasClip ? &before.clip : nullptr); };
  const std::vector<GdiPoint> outline = PolarOutline();
  if (pathClip) {
    dc->SelectClipPolygon(outline.data(), int(outline.size()));
    const BLOCKSTYLE& style = BlockPart().m_style;
    if (style.styleFlags & 4) {
      const GdiPen oldPen = dc->SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
      const GdiBrush oldBrush = dc->SelectBrush(GdiBrush{GDI_BS_SOLID, style.fillColor, 0});
      dc->Polygon(outline.data(), int(outline.size()));
      dc->SelectPen(oldPen);
      dc->SelectBrush(oldBrush);
    }
  }
  CZdxDoc* doc = m_page ? m_page->GetDocument() : nullptr;
  stg::Storage* root = doc ? doc->GetRootStorage() : nullptr;
  // Once status is 0 no further dataset is drawn, in this pass or the next, and the 0 is returned.
  auto pass = [&](int word, stg::Storage* storage) {
    if (!g.ok) return;  // no radius scale: no datasets
    for (diagram::CDataSet* ds : m_dataSets->Items()) {
      if ((ds->flags & diagram::DS_HIDDEN) || dynamic_cast<diagram::CXYZDataSet*>(ds)) continue;
      G_SetTransformation(gc, 1);
      if (status) status = ds->Draw(gc, word, storage);
    }
  };
  // The first pass lies under the grid and the second over it. The clip is lifted in between so
  // that the grid's edge lines are not cut at the sector's border.
  pass(0x201, nullptr);
  if (pathClip) restoreClip();
  if (g.ok) DrawPolarGrid(dc, gc);
  if (pathClip) dc->SelectClipPolygon(outline.data(), int(outline.size()));
  pass(0x200, root);
  G_SetTransformation(gc, 1);
  const bool screen = dc->Kind() == GdiKind::Image || dc->Kind() == GdiKind::Widget || dc->Kind() == GdiKind::Record;
  if (g.ok && screen && !G_IsMetaFile(gc)) {
    const GdiRectL e = GetHandleExtent(dc);
    const GdiRect r{int(e.left), int(e.top), int(e.right), int(e.bottom)};
    const diagram::CDataSet* current = m_dataSets->GetSelected();
    for (diagram::CDataSet* ds : m_dataSets->Items()) {
      if ((ds->flags & diagram::DS_HIDDEN) || !(ds->flags & diagram::DS_SELECTED)) continue;
      if (dynamic_cast<diagram::CXYZDataSet*>(ds)) continue;
      G_SetTransformation(gc, 1);
      ds->DrawHandles(dc, gc, r, ds == current ? 0x240 : 0x200);
    }
  }
  // The axes come after the clip is lifted, since they may reach outside the sector.
  if (pathClip) restoreClip();
  m_axes->Draw(dc, gc);
  return status;
}
