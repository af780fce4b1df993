// The axis titles: defaults, when they are drawn, where the layout puts
// them, their property sheet and their old stored form.
#include "diagram/axis_titles.h"

#include <algorithm>
#include <cmath>

#include "diagram/layer.h"
#include "model/scale.h"
#include "model/shell_services.h"
#include "duv2a/duv2a.h"
#include "model/axis_config.h"
#include "model/axis_data.h"

// Builds the axis title blocks and keeps the x and y titles attached to their axis.
// CalcBoundingRect takes the label area, finds the ends of the tick range, measures the text and
// stores the rectangle that Draw later relies on. An all-zero rectangle means the title has no
// place and is not drawn. The distance from the layer's edge passes between layouts in m_worldX:
// read when the fixed-distance bit is set, rewritten otherwise. Tracking must therefore leave that
// field alone.
FC_IMPLEMENT_SERIAL(CXTitle, nullptr, 0)
FC_IMPLEMENT_SERIAL(CYTitle, nullptr, 0)
FC_IMPLEMENT_SERIAL(CZTitle, nullptr, 0)

namespace {

// Measures with the style and transformation currently set on gc, so callers select both first; k
// is 0 for the width, 1 for the height.
double Ext(HANDL gc, const char* s, int k) {
  double e[2] = {0, 0};
  G_GetTextExt(gc, s, e, nullptr);
  return e[k];
}

GdiRectL Normalized(GdiRectL r) {
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  return r;
}

// Block coordinates of the first and the last tick along the axis (x or y).
bool TickEnds(CLayer* layer, int axis, HANDL gc, int* first, int* last) {
  // Only the first and last ticks count. They may come back in descending order, so callers take
  // the absolute difference as the span.
  CAxisData* data = layer->AxisData(axis);
  if (!data || data->ticks.empty()) return false;
  const int type = AxisScaleType(data->range.flags);
  const int save = G_GetTransformation(gc);
  G_SetTransformation(gc, 1);
  GdiPoint p0{0, 0}, p1{0, 0};
  // Ticks hold data values; they go through the axis's scale function before the world-to-block
  // conversion, so a nonlinear axis gives the right ends.
  double v0 = ScaleTransform(type, data->ticks.front().value), v1 = ScaleTransform(type, data->ticks.back().value);
  if (axis == 0) {
    G_WCtoLC(gc, v0, 0, &p0);
    G_WCtoLC(gc, v1, 0, &p1);
  } else {
    G_WCtoLC(gc, 0, v0, &p0);
    G_WCtoLC(gc, 0, v1, &p1);
  }
  G_SetTransformation(gc, save);
  *first = axis == 0 ? p0.x : p0.y;
  *last = axis == 0 ? p1.x : p1.y;
  return true;
}

}  // namespace

CAxisTitleBlock::CAxisTitleBlock(CLayer* owner, const char* text, double angle, int margin) {
  m_text = text;
  m_format.angle = angle;
  m_format.margin = int16_t(margin);
  if (owner) SetOwner(owner);
}

void CAxisTitleBlock::Serialize(fc::CArchive& ar) {
  CTextBlock::Serialize(ar);
  std::string name = GetName();
  // The name follows the text block's own data in both directions; changing this order would make
  // stored titles unreadable.
  if (ar.IsStoring()) {
    ar << name;
    return;
  }
  ar >> name;
  SetName(name.c_str());
}

int CAxisTitleBlock::EditProperties(GdiRectL* invalid, int, int, void*) {
  GdiRectL sheetArea{0, 0, 0, 0};
  // When EditText returns false, neither the layout nor *invalid is touched.
  if (!EditText(&sheetArea, true)) return 0;
  if (m_owner) AsLayer(m_owner)->RecalcLayout();
  // Read after the layout, so that an x or y title reports its new rectangle; a z title reports
  // the area the sheet returned.
  if (invalid) *invalid = dynamic_cast<CZTitle*>(this) ? sheetArea : GetRect();
  return 1;
}

CXTitle::CXTitle(CLayer* owner) : CAxisTitleBlock(owner, "x-Title", 0, 10) {}
CXTitle::CXTitle() : CAxisTitleBlock(nullptr, "x-Title", 0, 10) {}
CYTitle::CYTitle(CLayer* owner) : CAxisTitleBlock(owner, "y-Title", 90, 10) {}
CYTitle::CYTitle() : CAxisTitleBlock(nullptr, "y-Title", 90, 10) {}
CZTitle::CZTitle(CLayer* owner) : CAxisTitleBlock(owner, "z-Title", 90, 10) {}
CZTitle::CZTitle() : CAxisTitleBlock(nullptr, "z-Title", 90, 20) {}

bool CXTitle::Shown() const {
  return m_owner && AsLayer(m_owner)->xAxisPos != 0 && (AsLayer(m_owner)->Config(0).parts & 2) && AsLayer(m_owner)->kind != 3;
}

bool CYTitle::Shown() const {
  return m_owner && AsLayer(m_owner)->yAxisPos != 0 && (AsLayer(m_owner)->Config(1).parts & 2) && AsLayer(m_owner)->kind != 3;
}

namespace {

// Before the first layout a title has no place yet.
bool Placed(const GdiRectL& r) { return r.left != r.right || r.top != r.bottom; }

}  // namespace

void CXTitle::Draw(GdiDC* dc, HANDL gc) {
  if (Shown() && Placed(GetRect())) CTextBlock::Draw(dc, gc);
}

void CYTitle::Draw(GdiDC* dc, HANDL gc) {
  if (Shown() && Placed(GetRect())) CTextBlock::Draw(dc, gc);
}

namespace {

// The text block's end of a move or resize, leaving the world fields alone.
GdiRectL EndTrackKeepingDistance(CTextBlock* t, GdiRectL* out, GdiDC* dc, int x, int y, int flags) {
  const double wx = t->m_worldX, wy = t->m_worldY;
  // The qualified call bypasses virtual dispatch; a plain t->EndTrack would come back here through
  // the override and recurse without end.
  GdiRectL r = t->CTextBlock::EndTrack(out, dc, x, y, flags);
  t->m_worldX = wx;
  t->m_worldY = wy;
  return r;
}

}  // namespace

GdiRectL CXTitle::EndTrack(GdiRectL* out, GdiDC* dc, int x, int y, int flags) {
  return EndTrackKeepingDistance(this, out, dc, x, y, flags);
}

GdiRectL CYTitle::EndTrack(GdiRectL* out, GdiDC* dc, int x, int y, int flags) {
  return EndTrackKeepingDistance(this, out, dc, x, y, flags);
}

GdiRectL CXTitle::CalcBoundingRect(const GdiRectL& labels) {
  HANDL gc = m_owner ? AsLayer(m_owner)->GetGraphics() : 0;
  int first = 0, last = 0;
  if (!gc || AsLayer(m_owner)->xAxisPos == 0 || AsLayer(m_owner)->kind == 3 || !TickEnds(AsLayer(m_owner), 0, gc, &first, &last)) {
    // The zero rectangle keeps Draw from painting at an old place; m_worldX is left as it was, so
    // a fixed distance survives.
    SetRect(0, 0, 0, 0);
    return {0, 0, 0, 0};
  }
  int w, h;
  CalcTextRect(gc, &w, &h);
  const int c = (first + last) / 2;
  // The title spans at least the tick range: ticks at 100 and 700 with text 150 wide give c = 400,
  // w = 600, so left = 100 and right = 700.
  w = std::max(w, std::abs(last - first));
  // Text without a usable height still gets one line's height, from an "8" in the style
  // CalcTextRect selected.
  if (h <= 1) {
    const int save = G_GetTransformation(gc);
    G_SetTransformation(gc, 0);
    h = int(Ext(gc, "8", 1) * 100);
    G_SetTransformation(gc, save);
  }
  GdiRectL r;
  r.left = c - w / 2;
  r.right = r.left + w;
  const GdiRect lr = AsLayer(m_owner)->GetRect();
  int d = int(m_worldX);
  if (AsLayer(m_owner)->xAxisPos == 1) {
    // `top` is the lower edge of the layer and of the labels.
    if (m_state & TEXT_FIXED_DISTANCE) {
      r.bottom = lr.top - d;
    } else {
      r.bottom = labels.left == labels.right && labels.top == labels.bottom ? lr.top : labels.top;
      d = lr.top - r.bottom;
    }
    r.top = r.bottom - h;
  } else {
    if (m_state & TEXT_FIXED_DISTANCE) {
      r.top = lr.bottom + d;
    } else {
      r.top = labels.left == labels.right && labels.top == labels.bottom ? lr.bottom : labels.bottom;
      d = r.top - lr.bottom;
    }
    r.bottom = r.top + h;
  }
  // With the axis at position 1, lr.top = 500 and labels.top = 460, bottom becomes 460 and 40 is
  // stored. Setting the fixed bit later gives 460 again, even if the labels have changed.
  m_worldX = d;
  r = Normalized(r);
  SetRect(r.left, r.top, r.right, r.bottom);
  return r;
}

GdiRectL CYTitle::CalcBoundingRect(const GdiRectL& labels) {
  HANDL gc = m_owner ? AsLayer(m_owner)->GetGraphics() : 0;
  int first = 0, last = 0;
  if (!gc || AsLayer(m_owner)->yAxisPos == 0 || AsLayer(m_owner)->kind == 3 || !TickEnds(AsLayer(m_owner), 1, gc, &first, &last)) {
    SetRect(0, 0, 0, 0);
    return {0, 0, 0, 0};
  }
  int w, h;
  CalcTextRect(gc, &w, &h);
  const int c = (first + last) / 2;
  // The y title stretches along its axis, so here the height covers the tick range and the width
  // comes from the text.
  h = std::max(h, std::abs(last - first));
  const int save = G_GetTransformation(gc);
  G_SetTransformation(gc, 0);
  if (w <= 1) w = int(Ext(gc, "8", 0) * 100);
  // The gap to the labels: 0.3 of the title text's height (the style is
  // the one CalcTextRect selected).
  const int gap = int(0.3 * Ext(gc, m_text.c_str(), 1) * 100);
  G_SetTransformation(gc, save);
  GdiRectL r;
  r.top = c - h / 2;
  r.bottom = r.top + h;
  const GdiRect lr = AsLayer(m_owner)->GetRect();
  const bool noLabels = labels.left == labels.right && labels.top == labels.bottom;
  int d = int(m_worldX);
  if (AsLayer(m_owner)->yAxisPos == 1) {
    if (m_state & TEXT_FIXED_DISTANCE) {
      r.right = lr.left - d;
    } else {
      r.right = (noLabels ? lr.left : labels.left) - gap;
      d = lr.left - r.right;
    }
    r.left = r.right - w;
  } else {
    if (m_state & TEXT_FIXED_DISTANCE) {
      r.left = lr.right + d;
    } else {
      r.left = (noLabels ? lr.right : labels.right) + gap;
      d = r.left - lr.right;
    }
    r.right = r.left + w;
  }
  // The stored distance already includes the gap: lr.left = 300, labels.left = 220 and gap = 12
  // give right = 208 and d = 92. The fixed branches must not add the gap again.
  m_worldX = d;
  r = Normalized(r);
  SetRect(r.left, r.top, r.right, r.bottom);
  return r;
}
