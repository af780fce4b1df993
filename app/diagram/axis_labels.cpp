// The tick-label blocks: label areas, the y labels' handle band and the
// label dialog.
#include "diagram/axis_labels.h"

#include <algorithm>
#include <cmath>

#include "model/label_dlg.h"
#include "diagram/axis_list.h"
#include "diagram/layer.h"
#include "model/scale.h"
#include "duv2a/duv2a.h"
#include "duv2a/duv2a_text.h"
#include "diagram/axes.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "diagram/axis_titles.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"

// Works out where an axis's tick labels lie and edits them, while the text itself is painted
// elsewhere. CalcBoundingRect takes the first and last tick positions from the layer's graphics
// context, measures the label text, stores the resulting block area and returns an area for the
// layout. Hit testing and the outline read that stored area, so they follow the last layout.
// EditProperties changes the configuration and the axis data through the dialog, and lays the
// layer out again when the caller wants a redraw area.
FC_IMPLEMENT_SERIAL(CXLabel, nullptr, 0)
FC_IMPLEMENT_SERIAL(CYLabel, nullptr, 0)

namespace {

double Width(HANDL gc, const std::string& s) {
  double e[2] = {0, 0};
  G_GetTextExt(gc, s.c_str(), e, nullptr);
  return e[0];
}

double Height(HANDL gc, const std::string& s) {
  double e[2] = {0, 0};
  G_GetTextExt(gc, s.c_str(), e, nullptr);
  return e[1];
}

// Block coordinates (hundredths of a centimetre) of a position in them: one
// past what they hold (ticks far outside the range the drawing context was
// set up for, before the next layout) is cut at a limit no page reaches
// instead of wrapping around.
int BlockUnits(double v) {
  // The limit also fits a 32-bit int with room to add an axis edge. NaN is caught separately
  // because clamp would let it through to a conversion with no defined result.
  constexpr double kLimit = 1e9;
  if (std::isnan(v)) return 0;
  return int(std::clamp(v, -kLimit, kLimit));
}

GdiRectL Normalized(GdiRectL r) {
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  return r;
}

GdiRectL Unite(const GdiRectL& a, const GdiRectL& b) {
  // Only a rectangle without width and height counts as empty, so a bare line still contributes.
  // Without these tests the {0, 0, 0, 0} of a block that has no area would stretch the union to
  // the origin.
  if (b.left == b.right && b.top == b.bottom) return a;
  if (a.left == a.right && a.top == a.bottom) return b;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

CAxisLabelBlock::CAxisLabelBlock(CLayer* owner, bool y) : m_y(y) {
  AddRef();
  m_style.styleFlags = 0;
  if (owner) SetOwner(owner);
}

CAxisData* CAxisLabelBlock::Data() const { return m_owner ? AsLayer(m_owner)->AxisData(m_y ? 1 : 0) : nullptr; }
// Needs an owner. The area calculations call it only after Data() returned something, which
// implies one.
const CAxisConfig& CAxisLabelBlock::Config() const { return AsLayer(m_owner)->Config(m_y ? 1 : 0); }
int CAxisLabelBlock::Position() const { return m_owner ? (m_y ? AsLayer(m_owner)->yAxisPos : AsLayer(m_owner)->xAxisPos) : 0; }

GdiRectL CXLabel::CalcBoundingRect(const GdiRectL& axisRect) {
  CAxisData* data = Data();
  HANDL gc = m_owner ? AsLayer(m_owner)->GetGraphics() : 0;
  const int pos = Position();
  // An empty tick list must leave here, since front() and back() are used below. The empty area is
  // stored too, so no old rectangle stays behind to be hit.
  if (!data || !gc || pos == 0 || AsLayer(m_owner)->kind == 3 || data->ticks.empty()) {
    SetRect(0, 0, 0, 0);
    return {0, 0, 0, 0};
  }
  const CAxisConfig& cf = Config();
  const int type = AxisScaleType(data->range.flags);
  // Transformation 1 gives the tick positions on the page and 0 is used to measure text in
  // centimetres. The caller's transformation is put back once the last text is measured.
  const int save = G_GetTransformation(gc);
  G_SetTransformation(gc, 1);
  // Page positions (centimetres) of the first and the last tick.
  double p0 = G_GetPosX(gc, ScaleTransform(type, data->ticks.front().value));
  double p1 = G_GetPosX(gc, ScaleTransform(type, data->ticks.back().value));
  G_SetTransformation(gc, 0);
  G_TEXTSTYLE ts = cf.labelFormat;
  G_SetTextStyle(gc, &ts);
  const std::string& first = data->ticks.front().label;
  const std::string& last = data->ticks.back().label;
  // The left end is the first tick unless the axis descends.
  const bool desc = (data->range.flags & AXIS_DESCENDING) != 0;
  double a = desc ? p1 : p0, b = desc ? p0 : p1;
  if (a > b) std::swap(a, b);
  const std::string& leftLabel = desc ? last : first;
  const std::string& rightLabel = desc ? first : last;
  double o;
  // Any angle other than 0 counts as fully turned: the widest label gives the depth away from the
  // axis, and half a text height is added at each end. Upright labels are centred on their ticks,
  // so a 1.2 cm label at 3.0 cm starts at 2.4 cm, which becomes 240.
  if (cf.labelFormat.angle != 0) {
    o = 0;
    for (const CTickLabel& t : data->ticks) o = std::max(o, Width(gc, t.label));
    const double half = Height(gc, "ABCg") / 2;
    a -= half;
    b += half;
  } else {
    a -= Width(gc, leftLabel) / 2;
    b += Width(gc, rightLabel) / 2;
    o = Height(gc, "ABCg");
  }
  G_SetTransformation(gc, save);
  GdiRectL r;
  r.left = BlockUnits(a * 100);
  r.right = BlockUnits(b * 100 + 10);
  const int depth = BlockUnits(o * 100);
  // Position 1 puts the labels above the axis, as top values grow downwards; any other position
  // puts them below.
  if (pos == 1) {
    r.top = axisRect.top - depth;
    r.bottom = axisRect.top;
  } else {
    r.top = axisRect.bottom;
    r.bottom = axisRect.bottom + depth;
  }
  r = Normalized(r);
  // The shift comes last and moves the whole area without changing its size.
  r = {r.left + cf.labelShiftX, r.top + cf.labelShiftY, r.right + cf.labelShiftX, r.bottom + cf.labelShiftY};
  SetRect(r.left, r.top, r.right, r.bottom);
  return r;
}

GdiRectL CYLabel::CalcBoundingRect(const GdiRectL& axisRect) {
  CAxisData* data = Data();
  HANDL gc = m_owner ? AsLayer(m_owner)->GetGraphics() : 0;
  const int pos = Position();
  if (!data || !gc || pos == 0 || AsLayer(m_owner)->kind == 3 || data->ticks.empty()) {
    SetRect(0, 0, 0, 0);
    return {0, 0, 0, 0};
  }
  const CAxisConfig& cf = Config();
  const int type = AxisScaleType(data->range.flags);
  const int save = G_GetTransformation(gc);
  G_SetTransformation(gc, 1);
  GdiPoint q0{0, 0}, q1{0, 0};
  // Only y is used, so x is passed as 0. These points are already in block coordinates, which is
  // why only the text extents below are multiplied by 100.
  G_WCtoLC(gc, 0, ScaleTransform(type, data->ticks.front().value), &q0);
  G_WCtoLC(gc, 0, ScaleTransform(type, data->ticks.back().value), &q1);
  G_SetTransformation(gc, 0);
  G_TEXTSTYLE ts = cf.labelFormat;
  G_SetTextStyle(gc, &ts);
  // The width of one digit serves as the gap unit, so the gap to the axis grows with the label
  // font.
  const double w8 = Width(gc, "8") * 100;
  const bool turned = cf.labelFormat.angle != 0;
  double W = 0;
  if (turned) {
    W = Height(gc, "ABCg") * 100;
  } else {
    for (const CTickLabel& t : data->ticks) W = std::max(W, Width(gc, t.label) * 100);
  }
  // Along the axis, in block coordinates: the lower and the upper end.
  const bool firstLow = q0.y <= q1.y;
  const CTickLabel& lowTick = firstLow ? data->ticks.front() : data->ticks.back();
  const CTickLabel& highTick = firstLow ? data->ticks.back() : data->ticks.front();
  const double low = std::min(q0.y, q1.y), high = std::max(q0.y, q1.y);
  int from, to;
  // Along the axis a turned label 1.5 cm wide adds 75 at its end. Upright labels add one full text
  // height at both ends.
  if (turned) {
    from = BlockUnits(low - int(Width(gc, lowTick.label) * 100 / 2));
    to = BlockUnits(high + int(Width(gc, highTick.label) * 100 / 2));
  } else {
    const int h = int(Height(gc, data->ticks.back().label) * 100);
    from = BlockUnits(low - h);
    to = BlockUnits(high + h);
  }
  G_SetTransformation(gc, save);
  // With W = 120 and w8 = 20 the stored area is 140 deep, while the layout is given 126.
  const int full = int(W + w8), layout = int(W + 0.3 * w8);
  GdiRectL r, l;
  if (pos == 1) {
    r = {axisRect.left - full, from, axisRect.left, to};
    l = {axisRect.left - layout, from, axisRect.left, to};
  } else {
    r = {axisRect.right, from, axisRect.right + full, to};
    l = {axisRect.right, from, axisRect.right + layout, to};
  }
  auto shifted = [&](GdiRectL x) {
    x = Normalized(x);
    return GdiRectL{x.left + cf.labelShiftX, x.top + cf.labelShiftY, x.right + cf.labelShiftX,
                    x.bottom + cf.labelShiftY};
  };
  r = shifted(r);
  // The wide rectangle is the one stored, so hit testing and the outline cover the full gap, while
  // the caller receives the narrow one.
  SetRect(r.left, r.top, r.right, r.bottom);
  return shifted(l);
}

int CYLabel::HitTestHandles(GdiDC* dc, GdiPoint pt) {
  GdiRectL ext = GetHandleExtent(dc);
  GdiRectL r = GetRect();
  // Position 2 has the labels right of the axis, so their left edge faces it; otherwise it is the
  // right edge. The handle extent is an offset around that edge.
  int x = Position() == 2 ? r.left : r.right;
  return pt.x >= x + ext.left && pt.x <= x + ext.right && pt.y >= r.top && pt.y <= r.bottom ? 12 : 0;
}

void CYLabel::DrawOutline(GdiDC* dc) {
  if (!dc || dc->Kind() == GdiKind::Printer) return;
  GdiRectL r = GetRect();
  // With this raster operation a second identical call restores the pixels, so the outline can be
  // erased by drawing it again. The block's rectangle must not change between the two calls.
  int rop = dc->SetROP2(GDI_R2_NOTXORPEN);
  GdiPen pen = dc->SelectPen(GdiPen{GDI_PS_DOT, 1, 0});
  GdiBrush brush = dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  dc->Rectangle(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
  dc->SelectBrush(brush);
  dc->SelectPen(pen);
  dc->SetROP2(rop);
}

int CAxisLabelBlock::EditProperties(GdiRectL* invalid, int, int, void*) {
  CAxisData* data = Data();
  if (!data || !m_owner) return 0;
  // Taken before the dialog changes anything, so the redraw also covers what the old labels
  // occupied.
  if (invalid) *invalid = AsLayer(m_owner)->GetArea();
  CAxisConfig& cf = AsLayer(m_owner)->Config(m_y ? 1 : 0);
  CLabelDlg dlg;
  dlg.layer = AsLayer(m_owner);
  dlg.axis = m_y ? 1 : 0;
  dlg.ReadFrom(cf, *data);
  if (dlg.DoModal() != 1) return 0;
  // Saved after the confirmation and before WriteBack: a cancelled dialog adds no undo step, and
  // the saved state still holds the old values.
  data->SaveUndoState(4, 0);
  dlg.WriteBack(cf, *data);
  if (invalid) {
    // The layout must run before the rectangles are read, since it is what brings the areas up to
    // date with the new settings.
    AsLayer(m_owner)->RecalcLayout();
    GdiRectL u = Unite(*invalid, AsLayer(m_owner)->GetArea());
    CAxisList& axes = AsLayer(m_owner)->GetAxisList();
    if (m_y) {
      if (CYAxis* a = axes.GetYAxis()) u = Unite(u, a->GetRect());
      if (CYLabel* l = axes.GetYLabel()) u = Unite(u, l->GetRect());
      if (CYTitle* t = axes.GetYTitle()) u = Unite(u, t->GetRect());
    } else {
      if (CXAxis* a = axes.GetXAxis()) u = Unite(u, a->GetRect());
      if (CXLabel* l = axes.GetXLabel()) u = Unite(u, l->GetRect());
      if (CXTitle* t = axes.GetXTitle()) u = Unite(u, t->GetRect());
    }
    *invalid = u;
  }
  if (CDocPage* page = GetPage()) page->SetModifiedFlag(1);
  return 1;
}
