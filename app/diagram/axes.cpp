// The x and y axis blocks: plane and polar drawing, layout rectangles,
// the axis scaling dialog, the y axis's handle band, storage.
#include "diagram/axes.h"

#include <algorithm>
#include <cmath>

#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/scale.h"
#include "model/axis_data_dlg.h"
#include "model/shell_services.h"
#include "duv2a/duv2a.h"
#include "fc/fc_tagged.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"

// Draws the x and y axes of a layer, works out the rectangles they cover and lets the user change
// their range. An axis block keeps no scale of its own: data, configuration and position are
// fetched from the owning layer on each call. Drawing branches on the layer's kind, where 3 means
// polar: the x axis then becomes the angle circle and the y axis a radius ray. Plane axes and the
// radius ray share the label thinning. Drawing code changes the transformation and background mode
// of the context and puts both back before it returns.
FC_IMPLEMENT_SERIAL(CXAxis, nullptr, 0)
FC_IMPLEMENT_SERIAL(CYAxis, nullptr, 0)

std::string StripLabelMark(const std::string& l) {
  // Removes a two-character mark: "#Btext" gives "text", while "#xtext" stays whole because x is
  // not among the listed letters.
  if (l.size() >= 2 && l[0] == '#' && std::string("ABEabe").find(l[1]) != std::string::npos) return l.substr(2);
  return l;
}

namespace {

constexpr double kDeg = 0.017453292519943295;

}  // namespace

namespace {

// A label's extent as the display measures it (the shared measuring
// context), for thinning: which labels an axis shows does not depend on the
// device, so that the PDF and SVG of a page show the labels of its PNG and
// of its view (fonts of whole pixels are wider on a 96-dpi display).
void LabelExtent(HANDL gc, const G_TEXTSTYLE& style, const char* text, double* e) {
  // Without a shared context the drawing context measures instead, using whatever text style the
  // caller has set there. With one, the style is copied because the call takes a non-const
  // pointer.
  HANDL ref = GetSharedMeasureContext();
  if (!ref) {
    G_GetTextExt(gc, text, e, nullptr);
    return;
  }
  G_TEXTSTYLE ts = style;
  G_SetTextStyle(ref, &ts);
  G_GetTextExt(ref, text, e, nullptr);
}

}  // namespace

int LabelStride(const std::vector<double>& pos, const std::vector<double>& ext, double gap) {
  const size_t n = std::min(pos.size(), ext.size());
  for (size_t k = 1; k < n; ++k) {
    bool fits = true;
    // A negative lastExt means that no label has been met yet in this pass, so the first one is
    // accepted without a comparison.
    double lastPos = 0, lastExt = -1;
    for (size_t i = 0; i < n && fits; i += k) {
      // Written as a negated >= so that NaN is skipped along with the -1 that callers use for "no
      // label". A skipped entry leaves lastPos alone, so the next label is compared with the last
      // real one.
      if (!(ext[i] >= 0) || !std::isfinite(pos[i])) continue;
      // Labels of one spot (equal ends a label dialog left) stay as they
      // are: no stride parts them.
      if (lastExt >= 0 && pos[i] != lastPos) fits = std::fabs(pos[i] - lastPos) >= (ext[i] + lastExt) / 2 + gap;
      lastPos = pos[i];
      lastExt = ext[i];
    }
    if (fits) return int(k);
  }
  // When no stride fits, n leaves just the first label. The result is at least 1 even for empty
  // input, which callers rely on when they step or divide by it.
  return int(std::max<size_t>(n, 1));
}

double LabelExtentAlong(bool yAxis, double w, double h, double angle) {
  const double c = std::fabs(std::cos(angle * kDeg)), s = std::fabs(std::sin(angle * kDeg));
  // Along x a label takes w cos + h sin; along y w sin + h cos. A slanted
  // label beside a parallel one needs only its height across the slant.
  const double box = yAxis ? w * s + h * c : w * c + h * s;
  const double across = yAxis ? c : s;
  // Example for x with w = 4, h = 1 at 45 degrees: the box is 3.54, but parallel labels need only
  // 1 / 0.707 = 1.41. The limits keep upright and level text on the box formula; at angle 0 the
  // divisor would be zero.
  return across > 1e-6 && across < 1 - 1e-6 ? std::min(box, h / across) : box;
}

namespace {

// Label alignment of plane axes by axis, position and label angle.
uint16_t PlaneAlign(bool y, int pos, double angle) {
  // Only exactly 0 and exactly 90 have columns of their own; every other angle, including -90,
  // takes the third.
  int col = angle == 0 ? 0 : angle == 90 ? 1 : 2;
  static const uint16_t kTable[4][3] = {{10, 17, 20}, {34, 20, 17}, {17, 34, 10}, {20, 10, 34}};
  // Rows are x at position 1, x at position 2, y at position 1, y at position 2. A y axis at
  // position 1 with level labels thus reads row 2, column 0, which is 17.
  return kTable[(y ? 2 : 0) + (pos == 2 ? 1 : 0)][col];
}

void Line(HANDL gc, double x0, double y0, double x1, double y1) {
  G_MoveTo(gc, x0, y0);
  G_LineTo(gc, x1, y1);
}

}  // namespace

// The owner may be null; Data() then yields null and Position() 0, which the drawing and layout
// methods treat as nothing to show.
CAxisBlock::CAxisBlock(CLayer* owner, bool y) : m_y(y) {
  AddRef();
  m_style.styleFlags = 0;
  m_state = 8;
  if (owner) SetOwner(owner);
}

CAxisData* CAxisBlock::Data() const { return m_owner ? AsLayer(m_owner)->AxisData(m_y ? 1 : 0) : nullptr; }
// Unlike Data() and Position(), this has no fallback for a missing owner. Call it only once Data()
// has returned non-null.
const CAxisConfig& CAxisBlock::Config() const { return AsLayer(m_owner)->Config(m_y ? 1 : 0); }
int CAxisBlock::Position() const { return m_owner ? (m_y ? AsLayer(m_owner)->yAxisPos : AsLayer(m_owner)->xAxisPos) : 0; }

// One string serves both directions: storing writes the current name, loading overwrites it and
// then sets it. The name comes before the base class data here, whereas Serialize puts it after,
// so the two layouts are not interchangeable.
void CAxisBlock::NewSerialize(fc::CArchive& ar) {
  std::string name = GetName();
  fc::NewSerializeString(ar, &name);
  if (ar.IsLoading()) SetName(name.c_str());
  CBlock::NewSerialize(ar);
}

void CAxisBlock::Serialize(fc::CArchive& ar) {
  CBlock::Serialize(ar);
  std::string name = GetName();
  if (ar.IsStoring()) {
    ar << name;
    return;
  }
  ar >> name;
  SetName(name.c_str());
}

// ---- plane diagrams ------------------------------------------------------------------------------

void CAxisBlock::DrawPlane(GdiDC* dc, HANDL gc) {
  CAxisData* data = Data();
  const int pos = Position();
  if (!data || pos == 0) return;
  const CAxisConfig& cf = Config();
  const AXISRANGE& r = data->range;
  const int type = AxisScaleType(r.flags);
  const int saveMode = G_GetTransformation(gc);
  G_SetTransformation(gc, 1);
  // Maps an axis value to a position along the axis. Dates go in unchanged, other types through
  // their scale function first.
  auto at = [&](double v) {
    double t = type == AXIS_DATE ? v : ScaleTransform(type, v);
    return m_y ? G_GetPosY(gc, t) : G_GetPosX(gc, t);
  };
  G_SetTransformation(gc, 0);
  int oldBk = dc->SetBkMode(GDI_TRANSPARENT);
  G_TEXTSTYLE ts = cf.labelFormat;
  G_SetTextStyle(gc, &ts);
  double ext8[2] = {0, 0};
  G_GetTextExt(gc, "8", ext8, nullptr);
  double vx0, vx1, vy0, vy1;
  G_GetViewport(gc, &vx0, &vx1, &vy0, &vy1);
  // d points from the axis line towards the plot: +1 at position 1, -1 at position 2. Adding a
  // length times d goes inward and subtracting it goes outward, so the code below needs no case
  // for each side.
  const double d = pos == 1 ? 1 : -1;
  const double c = m_y ? (pos == 1 ? vx0 - cf.distance * 0.01 : vx1 + cf.distance * 0.01)
                       : (pos == 1 ? vy0 - cf.distance * 0.01 : vy1 + cf.distance * 0.01);
  // The ends of the axis line.
  double s = r.minimum, e = r.maximum;
  // With the first or last tick set explicitly, the line stops at that tick instead of the range
  // limit. Log and angle axes, and axes without ticks, keep the range.
  if (type != AXIS_LOG && type != AXIS_ANGLE && !data->ticks.empty()) {
    if (r.flags & AXIS_FIRST_SET) s = data->ticks.front().value;
    if (r.flags & AXIS_LAST_SET) e = data->ticks.back().value;
  }
  G_LINESTYLE pen = cf.linePen;
  G_SetLineIndirect(gc, &pen);
  G_SetTransformation(gc, 0);
  if (m_y)
    Line(gc, c, at(s), c, at(e));
  else
    Line(gc, at(s), c, at(e), c);
  // Bits 1 and 2 switch major ticks inward and outward, bits 4 and 8 do the same for minor ones. A
  // side that is off collapses to c. With c = 2, length 20 and bit 2 alone, a major tick runs from
  // 2 to 1.8 at position 1 and from 2 to 2.2 at position 2.
  const uint16_t tf = cf.tickFlags;
  const double majIn = (tf & 1) ? c + cf.majorTickLength * d * 0.01 : c;
  const double majOut = (tf & 2) ? c - cf.majorTickLength * d * 0.01 : c;
  const double minIn = (tf & 4) ? c + cf.minorTickLength * d * 0.01 : c;
  const double minOut = (tf & 8) ? c - cf.minorTickLength * d * 0.01 : c;
  G_SetLine(gc, cf.linePen.style, cf.majorTickWidth, cf.linePen.color);
  if (tf & 3)
    for (const CTickLabel& t : data->ticks) {
      double p = at(t.value);
      if (m_y)
        Line(gc, majIn, p, majOut, p);
      else
        Line(gc, p, majIn, p, majOut);
    }
  if (cf.parts & 1) {
    G_SetTextAlign(gc, PlaneAlign(m_y, pos, cf.labelFormat.angle));
    // Labels too wide for their spacing are thinned to every k-th one,
    // so that none overprints another.
    const size_t n = data->ticks.size();
    // Extents start at -1, so ticks without a label are passed over by LabelStride but still count
    // in the index.
    std::vector<double> along(n), ext(n, -1);
    for (size_t i = 0; i < n; ++i) {
      const CTickLabel& t = data->ticks[i];
      along[i] = at(t.value);
      if (t.label.empty()) continue;
      double e[2] = {0, 0};
      LabelExtent(gc, ts, StripLabelMark(t.label).c_str(), e);
      ext[i] = LabelExtentAlong(m_y, e[0], e[1], cf.labelFormat.angle);
    }
    double gap8[2] = {0, 0};
    LabelExtent(gc, ts, "8", gap8);
    const int stride = LabelStride(along, ext, m_y ? 0.1 * gap8[1] : 0.5 * gap8[0]);
    // Starts at 0 and steps by index just as LabelStride did; another starting point would show
    // labels whose spacing was not checked.
    for (size_t i = 0; i < n; i += size_t(stride)) {
      const CTickLabel& t = data->ticks[i];
      if (t.label.empty()) continue;
      std::string text = StripLabelMark(t.label);
      double p = at(t.value), x, y;
      if (m_y) {
        // Labels hang on the outer end of the major ticks, so longer ticks push them out. Beside a
        // y axis another half digit width is left free.
        y = p + cf.labelShiftY * 0.01;
        x = majOut + cf.labelShiftX * 0.01 - 0.5 * d * ext8[0];
      } else {
        x = p + cf.labelShiftX * 0.01;
        // An x axis leaves 0.3 of a digit height below or above only when no outward tick already
        // separates the label from the line.
        double gap = (tf & 2) ? 0 : -0.3 * d * ext8[1];
        y = majOut + cf.labelShiftY * 0.01 + gap;
      }
      G_TextWithAlign(gc, GetSharedMeasureContext(), x, y, text.c_str(), nullptr);
    }
  }
  if (tf & 12) {
    G_SetLine(gc, cf.linePen.style, cf.minorTickWidth, cf.linePen.color);
    auto minor = [&](double v) {
      double p = at(v);
      if (m_y)
        Line(gc, minIn, p, minOut, p);
      else
        Line(gc, p, minIn, p, minOut);
    };
    const int mt = r.minorTicks;
    const auto& tk = data->ticks;
    if (type == 0 && r.step > 0 && mt > 0) {
      // mt ticks split a step into mt + 1 parts: step 10 with 4 minor ticks gives 2, 4, 6, 8 from
      // a lower end of 0. The walk starts at the lower end of the drawn line, cuts the last step
      // at the upper end, and stops after 1000 steps so that a tiny step cannot stall drawing.
      const double ms = r.step / (mt + 1);
      const double lo = std::min(s, e), hi = std::max(s, e);
      int guard = 0;
      for (double v = lo; v < hi && guard < 1000; v += r.step, ++guard)
        for (int k = 1; k <= mt; ++k)
          if (v + k * ms <= hi) minor(v + k * ms);
    } else if (type == AXIS_LOG) {
      // Minor log ticks are multiples of each major one: with 2 of them, a tick at 10 yields 20
      // and 50. Counts other than 2, 4 and 8 draw none.
      std::vector<int> f = mt == 2 ? std::vector<int>{2, 5} : mt == 4 ? std::vector<int>{2, 4, 6, 8}
                         : mt == 8 ? std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9} : std::vector<int>{};
      for (size_t i = 0; i + 1 < tk.size(); ++i)
        for (int m : f) minor(m * tk[i].value);
    } else if (type == AXIS_SQUARE || type == AXIS_DATE) {
      for (size_t i = 0; i + 1 < tk.size(); ++i) {
        // Date ticks may be unevenly spaced, so each interval is divided by its own length; square
        // axes use the fixed step.
        double gap = type == AXIS_SQUARE ? r.step : tk[i + 1].value - tk[i].value;
        for (int k = 1; k <= mt; ++k) minor(tk[i].value + k * gap / (mt + 1));
      }
    }
  }
  dc->SetBkMode(oldBk);
  G_SetTransformation(gc, saveMode);
}

namespace {

// The rectangle across the axis at a layer edge (0.1 mm), along from a to b.
GdiRectL AcrossRect(const CAxisConfig& cf, int pos, int edgeLow, int edgeHigh, int a, int b, bool y) {
  const uint16_t tf = cf.tickFlags;
  // The longer of the enabled major and minor ticks decides how far the rectangle reaches on each
  // side. Labels are not included.
  int o = std::max((tf & 2) ? int(cf.majorTickLength) : 0, (tf & 8) ? int(cf.minorTickLength) : 0);
  int i = std::max((tf & 1) ? int(cf.majorTickLength) : 0, (tf & 4) ? int(cf.minorTickLength) : 0);
  int lo, hi;
  // edgeLow is the edge with the smaller coordinate. At 200 with distance 10 and only outward
  // ticks of 20, position 1 gives lo = 200 - 20 - 10 = 170 and hi = 190.
  if (pos == 1) {
    lo = edgeLow - o - cf.distance;
    hi = edgeLow + i - cf.distance;
  } else {
    lo = edgeHigh - i + cf.distance;
    hi = edgeHigh + o + cf.distance;
  }
  int a0 = std::min(a, b), a1 = std::max(a, b);
  return y ? GdiRectL{lo, a0, hi, a1} : GdiRectL{a0, lo, a1, hi};
}

}  // namespace

GdiRectL CXAxis::CalcBoundingRect(const GdiRectL& lr) {
  CAxisData* data = Data();
  HANDL gc = m_owner ? AsLayer(m_owner)->GetGraphics() : 0;
  // Data() is tested first because it is null without an owner; only then may the owner be
  // dereferenced. The angle axis of a polar layer covers the layer and its labels.
  if (data && gc && Position() != 0 && AsLayer(m_owner)->kind == 3) {
    GdiRectL r = PolarLabelsRect(gc, lr);
    SetRect(r.left, r.top, r.right, r.bottom);
    return r;
  }
  if (!data || Position() == 0 || AsLayer(m_owner)->kind == 3 || !gc) {
    SetRect(0, 0, 0, 0);
    return {0, 0, 0, 0};
  }
  const int type = AxisScaleType(data->range.flags);
  // Measures between the outermost ticks and falls back to the range limits if there are none.
  double v0 = data->ticks.empty() ? data->range.minimum : data->ticks.front().value;
  double v1 = data->ticks.empty() ? data->range.maximum : data->ticks.back().value;
  const int save = G_GetTransformation(gc);
  // The scaled values are world coordinates, so the conversion needs transformation 1; the
  // previous one is restored at once.
  G_SetTransformation(gc, 1);
  GdiPoint p0, p1;
  G_WCtoLC(gc, ScaleTransform(type, v0), 0, &p0);
  G_WCtoLC(gc, ScaleTransform(type, v1), 0, &p1);
  G_SetTransformation(gc, save);
  GdiRectL r = AcrossRect(Config(), Position(), lr.top, lr.bottom, p0.x, p1.x, false);
  SetRect(r.left, r.top, r.right, r.bottom);
  return r;
}

GdiRectL CYAxis::CalcBoundingRect(const GdiRectL& lr) {
  CAxisData* data = Data();
  HANDL gc = m_owner ? AsLayer(m_owner)->GetGraphics() : 0;
  // A polar layer gives the radius axis an empty rectangle. The owner is dereferenced only after
  // the data test has ruled out a missing one.
  if (!data || Position() == 0 || AsLayer(m_owner)->kind == 3 || !gc) {
    SetRect(0, 0, 0, 0);
    return {0, 0, 0, 0};
  }
  const int type = AxisScaleType(data->range.flags);
  // The same measurement as for the x axis, taken along y; the layer's left and right edges serve
  // as the low and high edge.
  double v0 = data->ticks.empty() ? data->range.minimum : data->ticks.front().value;
  double v1 = data->ticks.empty() ? data->range.maximum : data->ticks.back().value;
  const int save = G_GetTransformation(gc);
  G_SetTransformation(gc, 1);
  GdiPoint p0, p1;
  G_WCtoLC(gc, 0, ScaleTransform(type, v0), &p0);
  G_WCtoLC(gc, 0, ScaleTransform(type, v1), &p1);
  G_SetTransformation(gc, save);
  GdiRectL r = AcrossRect(Config(), Position(), lr.left, lr.right, p0.y, p1.y, true);
  SetRect(r.left, r.top, r.right, r.bottom);
  return r;
}

// ---- polar diagrams ---------------------------------------------------------------------------------

namespace {

struct Polar {
  double cx, cy, r;  // 0.1 mm
};

// The largest circle that fits, centred in the layer: a rectangle of 400 by 300 gives a radius of
// 150.
Polar PolarOf(const CLayer* layer) {
  GdiRect lr = layer->GetRect();
  double w = lr.right - lr.left, h = lr.bottom - lr.top;
  return {lr.left + w / 2, lr.top + h / 2, std::min(w, h) / 2};
}

GdiPoint At(const Polar& p, double radius, double deg) {
  return {int(std::lround(p.cx + radius * std::cos(deg * kDeg))), int(std::lround(p.cy + radius * std::sin(deg * kDeg)))};
}

}  // namespace

uint16_t PolarLabelAlign(double theta, double labelAngle) {
  // The double fmod also brings negative angles into 0 to 360: -30 becomes 330 and falls into
  // sector 4. Sectors 0 and 4 are both the right side, on either side of zero, so they hold equal
  // entries.
  theta = std::fmod(std::fmod(theta, 360.0) + 360.0, 360.0);
  int sec = theta < 70 ? 0 : theta <= 110 ? 1 : theta < 250 ? 2 : theta < 290 ? 3 : 4;
  static const uint16_t k0[5] = {20, 34, 17, 10, 20}, k90[5] = {10, 20, 34, 17, 10}, kx[5] = {34, 17, 10, 20, 34};
  return labelAngle == 0 ? k0[sec] : labelAngle == 90 ? k90[sec] : kx[sec];
}

namespace {

// Draws a label in logical units through the context's page mode.
void LabelAt(HANDL gc, int x, int y, const std::string& text, double angle) {
  // The text call takes world coordinates, so the logical point is converted back. The label's
  // angle stays set in the context afterwards, which is harmless to further labels because each
  // call here sets its own.
  double wx, wy;
  G_LCtoWC(gc, x, y, &wx, &wy);
  G_TEXTSTYLE ts;
  G_GetTextStyle(gc, &ts);
  ts.angle = angle;
  G_SetTextStyle(gc, &ts);
  G_TextWithAlign(gc, GetSharedMeasureContext(), wx, wy, text.c_str(), nullptr);
}

}  // namespace

GdiRectL CAxisBlock::PolarLabelsRect(HANDL gc, const GdiRectL& lr) {
  // The layer rectangle grown over the box of every label around its anchor.
  CAxisData* data = Data();
  const CAxisConfig& cf = Config();
  Polar p = PolarOf(AsLayer(m_owner));
  const double R = p.r + cf.distance;
  G_TEXTSTYLE ts = cf.labelFormat;
  G_SetTextStyle(gc, &ts);
  double ext8[2] = {0, 0};
  G_GetTextExt(gc, "8", ext8, nullptr);
  const double out = (cf.tickFlags & 2) ? cf.majorTickLength : 0;
  GdiRectL r = lr;
  for (const CTickLabel& t : data->ticks) {
    if (!(cf.parts & 1) || t.label.empty()) continue;
    double th = std::fmod(t.value, 360.0);
    // Uses the same anchor radius as DrawPolarAngle; change both together or the rectangle no
    // longer follows the labels. The factor 100 turns centimetres into 0.1 mm.
    GdiPoint q = At(p, R + out + cf.labelShiftX + 0.3 * ext8[1] * 100, th);
    double ext[2] = {0, 0};
    std::string text = StripLabelMark(t.label);
    G_GetTextExt(gc, text.c_str(), ext, nullptr);
    int w = int(std::lround(ext[0] * 100)), h = int(std::lround(ext[1] * 100));
    // Allows the full width and height on both sides of the anchor, so the label's alignment need
    // not be known here.
    r = {std::min(r.left, q.x - w), std::min(r.top, q.y - h), std::max(r.right, q.x + w), std::max(r.bottom, q.y + h)};
  }
  return r;
}

void CAxisBlock::DrawPolarAngle(GdiDC* dc, HANDL gc) {
  CAxisData* data = Data();
  if (!data || Position() == 0) return;
  const CAxisConfig& cf = Config();
  const AXISRANGE& r = data->range;
  Polar p = PolarOf(AsLayer(m_owner));
  const double R = p.r + cf.distance;
  double start = r.minimum, end = r.maximum;
  NormalizeAngleRange(&start, &end);
  const int save = G_GetTransformation(gc);
  G_SetTransformation(gc, 0);
  const uint16_t flags = AsLayer(m_owner)->polarFlags();
  int oldBk = dc->SetBkMode((flags & CLayer::POLAR_ANGLE_OPAQUE) ? GDI_OPAQUE : GDI_TRANSPARENT);
  // The first SelectPen returns the caller's pen, which is kept for the end. Later selections drop
  // their result, since they would only return pens set here.
  GdiPen oldPen = dc->SelectPen(GdiPen{GDI_PS_SOLID, cf.linePen.width, cf.linePen.color});
  DrawArc(dc, gc, p.cx, p.cy, R, start, end - start);
  const uint16_t tf = cf.tickFlags;
  dc->SelectPen(GdiPen{GDI_PS_SOLID, cf.majorTickWidth, cf.linePen.color});
  G_TEXTSTYLE ts = cf.labelFormat;
  G_SetTextStyle(gc, &ts);
  double ext8[2] = {0, 0};
  G_GetTextExt(gc, "8", ext8, nullptr);
  const double out = (tf & 2) ? cf.majorTickLength : 0;
  for (const CTickLabel& t : data->ticks) {
    double th = std::fmod(t.value, 360.0);
    if (tf & 3) {
      GdiPoint a = At(p, R - ((tf & 1) ? cf.majorTickLength : 0), th), b = At(p, R + out, th);
      dc->MoveTo(a.x, a.y);
      dc->LineTo(b.x, b.y);
    }
    if (!(cf.parts & 1) || t.label.empty()) continue;
    double rad = R + out + cf.labelShiftX + 0.3 * ext8[1] * 100;
    GdiPoint q = At(p, rad, th);
    // labelShiftX has moved the label along the radius; labelShiftY moves it at right angles to
    // that, positive towards growing angles.
    q.x += int(std::lround(cf.labelShiftY * std::cos((th + 90) * kDeg)));
    q.y += int(std::lround(cf.labelShiftY * std::sin((th + 90) * kDeg)));
    double la = cf.labelFormat.angle;
    uint16_t align = PolarLabelAlign(th, la);
    double angle = la;
    // Turned labels follow their ray. On the left half they get another 180 degrees and the
    // opposite alignment, so they do not stand on their heads: a label at 180 ends up at 360,
    // which is level.
    if (flags & CLayer::POLAR_ANGLE_TURNED) {
      bool right = th <= 90 || th >= 270;
      align = right ? 20 : 17;
      angle = right ? th + la : th + la + 180;
    }
    G_SetTextAlign(gc, align);
    LabelAt(gc, q.x, q.y, StripLabelMark(t.label), angle);
  }
  if ((tf & 12) && r.minorTicks > 0 && r.step > 0) {
    dc->SelectPen(GdiPen{GDI_PS_SOLID, cf.minorTickWidth, cf.linePen.color});
    double ms = r.step / (r.minorTicks + 1);
    int guard = 0;
    for (double v = start + ms; v < end && guard < 1000; v += ms, ++guard) {
      // Skips positions a whole number of steps from the start, where major ticks belong. With
      // step 30 and 2 minor ticks, v runs 10, 20, 30, 40 and 30 is left out; the tolerance absorbs
      // the error of repeated adding.
      if (std::fabs(std::remainder(v - start, r.step)) < 1e-9) continue;
      GdiPoint a = At(p, R - ((tf & 4) ? cf.minorTickLength : 0), v), b = At(p, R + ((tf & 8) ? cf.minorTickLength : 0), v);
      dc->MoveTo(a.x, a.y);
      dc->LineTo(b.x, b.y);
    }
  }
  dc->SelectPen(oldPen);
  dc->SetBkMode(oldBk);
  G_SetTransformation(gc, save);
}

void CAxisBlock::DrawPolarRadius(GdiDC* dc, HANDL gc) {
  CAxisData* data = Data();
  CAxisData* angle = AsLayer(m_owner)->AxisData(0);
  const int pos = Position();
  if (!data || pos == 0) return;
  const CAxisConfig& cf = Config();
  Polar p = PolarOf(AsLayer(m_owner));
  // The ray lies at the start of the angle range for position 1 and at its end for position 2, so
  // the angle axis's data is needed here too.
  double phi = std::fmod(pos == 1 ? angle->range.minimum : angle->range.maximum, 360.0);
  if (phi < 0) phi += 360;
  // Points at right angles to the ray, away from the plotted sector. For angles 0 to 90, position
  // 1 gives -90 (below) and position 2 gives 180 (to the left).
  const double side = pos == 1 ? phi - 90 : phi + 90;
  const double sx = cf.distance * std::cos(side * kDeg), sy = cf.distance * std::sin(side * kDeg);
  double lo, hi;
  CalcRadiusRange(data->range.minimum, data->range.maximum, &lo, &hi);
  const double inner = AsLayer(m_owner)->polar.value16[4];
  // Returns before any context state has changed. The first test also protects the division by hi
  // - lo in distOf.
  if (!(hi > lo) || !(inner < p.r)) return;
  const int save = G_GetTransformation(gc);
  G_SetTransformation(gc, 0);
  int oldBk = dc->SetBkMode((AsLayer(m_owner)->polarFlags() & CLayer::POLAR_RADIUS_OPAQUE) ? GDI_OPAQUE : GDI_TRANSPARENT);
  GdiPen oldPen = dc->SelectPen(GdiPen{GDI_PS_SOLID, cf.linePen.width, cf.linePen.color});
  auto point = [&](double dist) {
    GdiPoint q = At(p, dist, phi);
    return GdiPoint{int(q.x + sx), int(q.y + sy)};
  };
  // The radius range runs from the inner circle to the outer one, as the
  // grid circles and the data do (an inner radius at or beyond the outer
  // leaves no room for a scale, above).
  const double r0 = inner + AsLayer(m_owner)->polarInnerOffset, span = p.r - inner;
  // Linear from inner to outer circle: with inner radius 200, outer 1000, no offset and a range of
  // 0 to 10, the value 5 lies at 200 + 0.5 * 800 = 600.
  auto distOf = [&](double v) { return r0 + (v - lo) / (hi - lo) * span; };
  GdiPoint a = point(r0), b = point(r0 + span);
  dc->MoveTo(a.x, a.y);
  dc->LineTo(b.x, b.y);
  const uint16_t tf = cf.tickFlags;
  const double ux = std::cos(side * kDeg), uy = std::sin(side * kDeg);
  // Inward is towards the plot (against the side direction).
  auto cross = [&](double dist, int in, int outLen) {
    GdiPoint c = point(dist);
    dc->MoveTo(int(c.x - ux * in), int(c.y - uy * in));
    dc->LineTo(int(c.x + ux * outLen), int(c.y + uy * outLen));
  };
  dc->SelectPen(GdiPen{GDI_PS_SOLID, cf.majorTickWidth, cf.linePen.color});
  G_TEXTSTYLE ts = cf.labelFormat;
  G_SetTextStyle(gc, &ts);
  // On the left half the text is turned by a further 180 degrees to stay readable, and the last
  // index of kAlign swaps the alignment to match.
  const bool left = phi > 90 && phi < 270;
  const double la = cf.labelFormat.angle;
  int col = la == 0 ? 0 : la == 90 ? 1 : 2;
  static const uint16_t kAlign[2][3][2] = {{{10, 34}, {17, 20}, {20, 17}}, {{34, 10}, {20, 17}, {17, 20}}};
  const uint16_t align = kAlign[pos == 2 ? 1 : 0][col][left ? 1 : 0];
  const int out = (tf & 2) ? cf.majorTickLength : 0;
  // Labels along the ray thinned like those of plane axes: the extent of
  // each along the ray (text turned by phi + label angle).
  std::vector<double> along(data->ticks.size()), ext(data->ticks.size(), -1);
  for (size_t i = 0; i < data->ticks.size(); ++i) {
    const CTickLabel& t = data->ticks[i];
    along[i] = distOf(t.value);
    if (t.value < 0 || t.label.empty() || !(cf.parts & 1)) continue;
    double e[2] = {0, 0};
    LabelExtent(gc, ts, StripLabelMark(t.label).c_str(), e);
    // Text turns with the ray, so along it a label behaves as on an x axis with the label angle
    // alone; hence false and la without phi.
    ext[i] = LabelExtentAlong(false, e[0] * 100, e[1] * 100, la);
  }
  double ext8[2] = {0, 0};
  LabelExtent(gc, ts, "8", ext8);
  const size_t stride = size_t(LabelStride(along, ext, 50 * ext8[0]));
  for (size_t i = 0; i < data->ticks.size(); ++i) {
    const CTickLabel& t = data->ticks[i];
    if (t.value < 0) continue;
    double dist = distOf(t.value);
    if (tf & 3) cross(dist, (tf & 1) ? cf.majorTickLength : 0, out);
    // Thinning affects labels only. Ticks are drawn above this test, which is why the loop visits
    // every index instead of stepping by stride.
    if (!(cf.parts & 1) || t.label.empty() || i % stride != 0) continue;
    GdiPoint c = point(dist);
    const double gap = out + 20;
    // labelShiftX moves away from the ray and labelShiftY along it, on top of a fixed 2 mm beyond
    // the tick.
    int x = int(c.x + ux * (gap + cf.labelShiftX) + std::cos(phi * kDeg) * cf.labelShiftY);
    int y = int(c.y + uy * (gap + cf.labelShiftX) + std::sin(phi * kDeg) * cf.labelShiftY);
    G_SetTextAlign(gc, align);
    LabelAt(gc, x, y, StripLabelMark(t.label), phi + la + (left ? 180 : 0));
  }
  if ((tf & 12) && data->range.minorTicks > 0) {
    dc->SelectPen(GdiPen{GDI_PS_SOLID, cf.minorTickWidth, cf.linePen.color});
    const auto& tk = data->ticks;
    for (size_t i = 0; i + 1 < tk.size(); ++i) {
      if (tk[i].value < 0) continue;
      for (int k = 1; k <= data->range.minorTicks; ++k) {
        // Divides each interval between neighbouring ticks evenly: ticks at 10 and 20 with 4 minor
        // ones give 12, 14, 16, 18. Intervals starting below zero are skipped, as their major
        // ticks are.
        double v = tk[i].value + k * (tk[i + 1].value - tk[i].value) / (data->range.minorTicks + 1);
        cross(distOf(v), (tf & 4) ? cf.minorTickLength : 0, (tf & 8) ? cf.minorTickLength : 0);
      }
    }
  }
  dc->SelectPen(oldPen);
  dc->SetBkMode(oldBk);
  G_SetTransformation(gc, save);
}

void CXAxis::Draw(GdiDC* dc, HANDL gc) {
  if (!m_owner || !gc) return;
  if (AsLayer(m_owner)->kind == 3)
    DrawPolarAngle(dc, gc);
  else
    DrawPlane(dc, gc);
}

void CYAxis::Draw(GdiDC* dc, HANDL gc) {
  if (!m_owner || !gc) return;
  if (AsLayer(m_owner)->kind == 3)
    DrawPolarRadius(dc, gc);
  else
    DrawPlane(dc, gc);
}

// ---- the y axis's handle band ---------------------------------------------------------------------

int CYAxis::HitTestHandles(GdiDC* dc, GdiPoint pt) {
  GdiRectL ext = GetHandleExtent(dc);
  GdiRectL r = GetRect();
  // The band sits at the edge of the rectangle facing the plot: left for an axis at position 2,
  // otherwise right. DrawOutline picks the same edge, so what is drawn and what reacts to the
  // mouse must change together.
  int x = Position() == 2 ? r.left : r.right;
  return pt.x >= x + ext.left && pt.x <= x + ext.right && pt.y >= r.top && pt.y <= r.bottom ? 12 : 0;
}

void CYAxis::DrawOutline(GdiDC* dc) {
  if (!dc || dc->Kind() == GdiKind::Printer || (m_attributes & 0x100)) return;
  GdiRectL ext = GetHandleExtent(dc);
  GdiRectL r = GetRect();
  int x = Position() == 2 ? r.left : r.right;
  // With this raster mode, drawing the same frame a second time restores the pixels, so one
  // routine both shows and removes the outline.
  int rop = dc->SetROP2(GDI_R2_NOTXORPEN);
  GdiPen pen = dc->SelectPen(GdiPen{GDI_PS_SOLID, 0, 0xFF0000});
  // The band's frame only: a filled band lies over the axis line, its ticks
  // and the start of every curve for as long as the diagram is selected.
  GdiBrush brush = dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  dc->Rectangle(x + ext.left, r.top, x + ext.right, r.bottom);
  dc->SelectBrush(brush);
  dc->SelectPen(pen);
  dc->SetROP2(rop);
}

// ---- the axis scaling dialog ---------------------------------------------------------------------

int CAxisBlock::EditProperties(GdiRectL* invalid, int, int, void*) {
  CAxisData* data = Data();
  if (!data) return 0;
  // Takes the layout before the change, so the area the old axis covered is part of what gets
  // redrawn. It is set even if the dialog is cancelled.
  if (invalid) *invalid = AsLayer(m_owner)->RecalcLayout();
  CAxisDataDlg dlg;
  dlg.layer = AsLayer(m_owner);
  dlg.axis = m_y ? 1 : 0;
  dlg.format = "%c";
  dlg.tickCount = int(data->ticks.size());
  dlg.range = data->range;
  if (dlg.DoModal() != 1) return 0;
  CDocPage* page = GetPage();
  if (page) page->GetUndoStack().AppendStart(LoadResString(10044).c_str());
  // The old state must be saved before the range is replaced, inside the group opened above, and
  // the ticks recalculated after it, since they derive from the range.
  data->SaveUndoState(4, 0);
  data->range = dlg.range;
  data->CalcTicks();
  AsLayer(m_owner)->AutoScaleAxes();
  if (invalid) {
    // Every layer of the page that shares this axis data is laid out again.
    GdiRectL u = *invalid;
    auto unite = [&](const GdiRectL& a) {
      u = {std::min(u.left, a.left), std::min(u.top, a.top), std::max(u.right, a.right), std::max(u.bottom, a.bottom)};
    };
    CLayerList* list = AsLayer(m_owner)->GetLayerList();
    if (list) {
      // Layers may share one axis data object, on either axis, so each of them is laid out again
      // and its rectangle joined to the result. Without a layer list only the owner is handled.
      for (CLayer* l : list->Layers())
        if (l->AxisData(0) == data || l->AxisData(1) == data) unite(l->RecalcLayout());
    } else {
      unite(AsLayer(m_owner)->RecalcLayout());
    }
    *invalid = u;
  }
  // Closes the undo group opened after the dialog. The early returns come before that point, so a
  // group is never left open by them.
  if (page) {
    page->SetModifiedFlag(1);
    page->GetUndoStack().AppendEnd();
  }
  return 1;
}
