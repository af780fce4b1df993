// A layer's bounding and repaint rectangles, hit tests and the drags of
// the layer list's mouse tools.
#include <algorithm>
#include <cmath>

#include "axis_list.h"
#include "dataset.h"
#include "layer.h"
#include "layer_list.h"
#include "layer_page_store.h"
#include "diagram/axes.h"
#include "model/axis_config.h"
#include "diagram/axis_labels.h"
#include "diagram/axis_titles.h"
#include "model/block.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"
#include "model/item_list.h"

namespace {

// Both extents must collapse before a rectangle counts as empty. A flat one such as {0, 5, 100, 5}
// still has left < right, so Unite keeps it and a line without thickness is not lost from a
// bounding box.
bool Empty(const GdiRectL& r) { return r.left >= r.right && r.top >= r.bottom; }

// An empty operand is dropped, not merged: uniting {0, 0, 0, 0} with {100, 200, 300, 400} gives
// the second one unchanged instead of a box stretched to the page origin.
GdiRectL Unite(const GdiRectL& a, const GdiRectL& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

GdiRectL L(const GdiRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// All four borders belong to the area. With l > r or t > b no point matches, which the ring tests
// below rely on for small rectangles.
bool Inside(GdiPoint p, int l, int t, int r, int b) { return p.x >= l && p.x <= r && p.y >= t && p.y <= b; }

GdiRect Normalized(GdiRect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

}  // namespace

namespace {

// The waterfall depth: W and H in whole units, and the slice labels.
void WaterfallExtension(CLayer& l, GdiRectL* r) {
  if (l.kind != 2) return;
  // int() cuts toward zero. A width of 1.25 gives w = 125 and moves the right edge by 175; -0.5
  // gives w = -50 and moves the left edge by 50, without the extra 50 units.
  const int w = int(l.waterfallWidth * 100), h = int(l.waterfallHeight * 100);
  if (w >= 0) r->right += 50 + w;
  else r->left += w;
  if (h >= 0) r->bottom += 50 + h;
  else r->top += h;
  *r = Unite(*r, l.GetWaterfallLabelRect());
}

}  // namespace

// Parts 1, 2 and 3 unite the layer's rectangle with the x blocks, the y blocks or both; other
// values also add a margin of 10 units and the layer's own block list. Null axis blocks are
// skipped, but m_axes itself must be set.
GdiRectL CLayer::GetBoundingRect(int part) {
  GdiRectL r = L(m_rect);
  WaterfallExtension(*this, &r);
  CBlock* x[3] = {m_axes->GetXAxis(), m_axes->GetXLabel(), m_axes->GetXTitle()};
  CBlock* y[3] = {m_axes->GetYAxis(), m_axes->GetYLabel(), m_axes->GetYTitle()};
  auto add = [&](CBlock* const* blocks) {
    for (int i = 0; i < 3; ++i)
      if (blocks[i]) r = Unite(r, blocks[i]->GetRect());
  };
  switch (part) {
    case 1: add(x); break;
    case 2: add(y); break;
    case 3: add(x), add(y); break;
    default:
      r = {r.left - 10, r.top - 10, r.right + 10, r.bottom + 10};
      add(x), add(y);
      r = Unite(r, m_list->GetBoundingRect());
  }
  return r;
}

GdiRectL CLayer::GetInvalidRect() {
  GdiRectL r = L(m_rect);
  const BLOCKSTYLE& style = BlockPart().m_style;
  if (style.styleFlags & 8) {
    // A shadowOffset of 40 gives s = 20: growing by 20 and shifting by 20 cancel out at the left
    // and upper edges and add up to 40 at the right and lower ones, before the margin of 10.
    const int s = style.shadowOffset / 2;
    // Grown by half the shadow and moved that far right and down (y runs
    // up on the page).
    r = {r.left - 10, r.top - 2 * s - 10, r.right + 2 * s + 10, r.bottom + 10};
  } else {
    r = {r.left - 10, r.top - 10, r.right + 10, r.bottom + 10};
  }
  WaterfallExtension(*this, &r);
  // GetYAxisMaster answers for a follower and for the master itself, so a change at either end
  // takes in the list's other layers too: EndTrack may move followers along with their master.
  if (GetYAxisMaster() && m_layerList) {
    for (CLayer* l : m_layerList->Layers()) r = Unite(r, l->GetBoundingRect(3));
  } else {
    r = Unite(r, GetBoundingRect(3));
  }
  return r;
}

// The hit zone is a ring along the border, an outer rectangle minus an inner one. With hw = 5 and
// a rectangle from x = 0 to 100, a line across its middle hits from -6 to 5 and from 95 to 106.
// Below a width of 12 there is no inner part left, so the whole area hits.
int CLayer::HitTest(GdiDC* dc, GdiPoint pt) {
  int hw, hh;
  CBlock::HandleHalf(dc, &hw, &hh);
  const GdiRect r = Normalized(m_rect);
  const bool outer = Inside(pt, r.left - hw - 1, r.top - hh - 1, r.right + hw + 1, r.bottom + hh + 1);
  const bool inner = Inside(pt, r.left + hw + 1, r.top + hh + 1, r.right - hw - 1, r.bottom - hh - 1);
  return outer && !inner ? 1 : 0;
}

int CLayer::HitTestWaterfallHandle(GdiDC* dc, GdiPoint pt) {
  if (kind != 2) return 0;
  int hw, hh;
  CBlock::HandleHalf(dc, &hw, &hh);
  // At the right and upper edges (y runs up on the page).
  const GdiRect r = Normalized(m_rect);
  // This point must stay equal to WaterfallHandlePoint, where the handle is drawn during a drag.
  const int x = r.right + int(waterfallWidth * 100), y = r.bottom + int(waterfallHeight * 100);
  return Inside(pt, x - hw, y - hh, x + hw, y + hh) ? 1 : 0;
}

// The depth handle is asked first because at zero depth it sits exactly on a corner of the
// rectangle and would lose to the handle there. Results 11 and 12 return before the follower
// filter, so a y-grid follower keeps both.
int CLayer::HitTestHandles(GdiDC* dc, GdiPoint pt) {
  if (HitTestWaterfallHandle(dc, pt)) return 11;
  int h = BlockPart().HitTestHandles(dc, pt);
  if (!h && (kind == 1 || kind == 2) && !(GetLayerAttributes(*this) & 0x20))
    if (CYAxis* y = GetYAxis(); y && y->HitTestHandles(dc, pt) == 12) return 12;
  // A y-grid follower takes its height from the master: only the middles
  // of the two horizontal edges.
  if (yGridMaster && h != 2 && h != 6) h = 0;
  return h;
}

int CLayer::HitTestFrame(GdiDC* dc, GdiPoint pt) {
  const GdiRectL e = GetHandleExtent(dc);
  // The band is wider inside than outside: a handle extent of 10 gives a = 6, so it reaches 6
  // units out and 12 units in.
  const int a = (e.right - e.left) / 2 + 1, b = (e.bottom - e.top) / 2 + 1;
  const GdiRect r = Normalized(m_rect);
  const bool outer = Inside(pt, r.left - a, r.top - b, r.right + a, r.bottom + b);
  const bool inner = Inside(pt, r.left + 2 * a, r.top + 2 * b, r.right - 2 * a, r.bottom - 2 * b);
  return outer && !inner ? 1 : 0;
}

// The first match wins: the layer's own blocks, then selected datasets that are not hidden, then
// the axis blocks, and last the layer's frame and handles. With no match the returned Hit stays as
// constructed.
CLayer::Hit CLayer::HitObject(GdiDC* dc, GdiPoint pt, int, int pick) {
  Hit hit;
  for (CBlock* b : m_list->Items())
    if (b->HitTestHandles(dc, pt) || b->HitTest(dc, pt)) {
      hit.block = b;
      return hit;
    }
  // Without a graphics context only the dataset test is skipped; the search goes on with the axes.
  if (HANDL gc = SetupGraphics(dc)) {
    const GdiRect pr{pt.x - pick, pt.y - pick, pt.x + pick, pt.y + pick};
    for (diagram::CDataSet* ds : m_dataSets->Selection())
      if (!(ds->flags & diagram::DS_HIDDEN) && ds->HitTest(gc, pr, GetPlotFlags())) {
        hit.dataSet = ds;
        return hit;
      }
  }
  if (!IsBlocksOnly() && kind != 0 && !(GetLayerAttributes(*this) & 0x20)) {
    for (CBlock* b : m_axes->Items()) {
      const GdiRectL r = b->GetRect();
      if (Inside(pt, r.left - pick, r.top - pick, r.right + pick, r.bottom + pick)) {
        // A hit on an axis block reports the layer, not the block.
        hit.layer = this;
        return hit;
      }
    }
  }
  if (BlockPart().HitTestInflated(dc, pt) || HitTestHandles(dc, pt)) hit.layer = this;
  return hit;
}

// ---- tracking --------------------------------------------------------------------------

namespace {
int ListTool(const CLayer& l) { return l.GetLayerList() ? l.GetLayerList()->tool : 0; }

// Screen feedback drawn twice to erase: the dotted frame of a move or
// resize (inverting the pixels under the pen), and the depth handle.
void InvertFrame(GdiDC* dc, const GdiRect& r) {
  if (!dc) return;
  // With a black pen this mode complements the pixel, so the same rectangle drawn again restores
  // it. The null brush leaves the interior alone.
  const int rop = dc->SetROP2(GDI_R2_NOTXORPEN);
  const GdiPen pen = dc->SelectPen(GdiPen{GDI_PS_DOT, 1, 0});
  const GdiBrush brush = dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  dc->Rectangle(r.left, r.top, r.right, r.bottom);
  dc->SelectBrush(brush);
  dc->SelectPen(pen);
  dc->SetROP2(rop);
}

void InvertHandle(GdiDC* dc, GdiPoint c) {
  if (!dc) return;
  int hw, hh;
  CBlock::HandleHalf(dc, &hw, &hh);
  const int rop = dc->SetROP2(GDI_R2_NOT);
  const GdiPen pen = dc->SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
  const GdiBrush brush = dc->SelectBrush(GdiBrush{GDI_BS_SOLID, 0, 0});
  dc->Rectangle(c.x - hw, c.y - hh, c.x + hw + 1, c.y + hh + 1);
  dc->SelectBrush(brush);
  dc->SelectPen(pen);
  dc->SetROP2(rop);
}

// The rectangle a move or resize gives at the offset from its start.
GdiRect TrackedRect(GdiRect r, int dx, int dy, int flags) {
  if (flags & TRACK_HORIZONTAL) dy = 0;
  if (flags & TRACK_VERTICAL) dx = 0;
  if (flags & TRACK_MOVE) {
    r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  } else {
    // A resize moves the right and bottom edges, whichever handle was grabbed. Dragging {0, 0,
    // 100, 50} by dx = -130 gives right = -30, which Normalized turns into {-30, 0, 0, 50}; dx =
    // -100 would leave no width, so right becomes 1.
    r.right += dx;
    r.bottom += dy;
  }
  r = Normalized(r);
  if (r.right - r.left < 1) r.right = r.left + 1;
  if (r.bottom - r.top < 1) r.bottom = r.top + 1;
  return r;
}
}  // namespace

GdiPoint CLayer::WaterfallHandlePoint() const {
  const GdiRect r = Normalized(m_rect);
  return {r.right + int(waterfallWidth * 100), r.bottom + int(waterfallHeight * 100)};
}

// Takes the frame off the screen by inverting it once more. Clearing m_trackShown makes a second
// call harmless, where another inversion would bring the frame back.
void CLayer::DrawTrackFrame(GdiDC* dc) {
  if (!dc || !m_trackShown) return;
  InvertFrame(dc, m_trackRect);
  m_trackShown = 0;
}

int CLayer::BeginTrack(GdiDC* dc, int x, int y, int flags, int) {
  const int tool = ListTool(*this);
  trackStart = {x, y};
  if (tool == 11) return 1;
  if (tool == 12) {
    if (m_layerList) m_layerList->trackMode = 0xA00;
    CBlock* b[3] = {m_axes->GetYAxis(), m_axes->GetYLabel(), m_axes->GetYTitle()};
    for (CBlock* k : b)
      if (k) k->BeginTrack(dc, x, y, 0x900);
    return 1;
  }
  prevRect = m_rect;
  (void)flags;
  // The frame of the move or resize follows the mouse.
  m_trackRect = Normalized(m_rect);
  if (dc) {
    InvertFrame(dc, m_trackRect);
    m_trackShown = 1;
  }
  return 1;
}

int CLayer::Track(GdiDC* dc, int x, int y, int flags, int) {
  const int tool = ListTool(*this);
  if (tool == 12) {
    CBlock* b[3] = {m_axes->GetYAxis(), m_axes->GetYLabel(), m_axes->GetYTitle()};
    for (CBlock* k : b)
      if (k) k->Track(dc, x, y, 0x900);
    return 1;
  }
  if (tool == 11) {
    // The factor 0.01 undoes the 100 of WaterfallHandlePoint: 25 units of mouse travel change the
    // depth by 0.25.
    double dx = (x - trackStart.x) * 0.01, dy = (y - trackStart.y) * 0.01;
    if (flags & TRACK_HORIZONTAL) dy = 0;
    if (flags & TRACK_VERTICAL) dx = 0;
    // The handle is erased at the old depth and drawn at the new one.
    if (dc) InvertHandle(dc, WaterfallHandlePoint());
    waterfallWidth += dx;
    waterfallHeight = std::max(0.0, waterfallHeight + dy);
    if (dc) InvertHandle(dc, WaterfallHandlePoint());
    // The depth was changed in place, so the next step must count from here or this travel would
    // be added twice. The frame path below keeps trackStart instead, as it works from the
    // unchanged m_rect.
    trackStart = {x, y};
    return 1;
  }
  // The old frame must go before m_trackRect is overwritten, as only the same rectangle erases it.
  if (m_trackShown == 1) InvertFrame(dc, m_trackRect);
  m_trackRect = TrackedRect(m_rect, x - trackStart.x, y - trackStart.y, flags);
  if (dc) {
    InvertFrame(dc, m_trackRect);
    m_trackShown = 1;
  }
  return 1;
}

GdiRectL CLayer::EndTrack(int x, int y, int flags, int extra) {
  const int tool = ListTool(*this);
  if (tool == 12) {
    CBlock* b[3] = {m_axes->GetYAxis(), m_axes->GetYLabel(), m_axes->GetYTitle()};
    for (CBlock* k : b)
      if (k) {
        GdiRectL out;
        k->EndTrack(&out, nullptr, x, y, 0x900);
      }
    GdiRectL a = b[0] ? b[0]->GetRect() : L(m_rect);
    if (a.left > a.right) std::swap(a.left, a.right);
    const GdiRect r = Normalized(m_rect);
    m_rect = r;
    // Saved before yAxisPos changes below, because a record of kind 8 keeps the side the axis was
    // on.
    if (m_layerList) m_layerList->SaveUndoState(8, 0);
    CAxisConfig& yc = Config(1);
    const int old = yc.distance;
    int d;
    if (yAxisPos == 1) {
      // Without bit 4 in extra the axis keeps its side, and the distance may turn negative. With
      // it, an axis from side 1 dropped at 1050 to 1120 beside a right edge of 1000 goes to side 2
      // with d = 120. Both branches measure from a.right here, and from a.left when starting on
      // the other side.
      if (a.left >= r.right && (extra & 4)) {
        yAxisPos = 2;
        d = a.right - r.right;
      } else {
        d = r.left - a.right;
      }
    } else {
      if (a.right <= r.left && (extra & 4)) {
        yAxisPos = 1;
        d = r.left - a.left;
      } else {
        d = a.left - r.right;
      }
    }
    // Snaps to the edge: 6 becomes 0, while 9 stays.
    if (d >= -8 && d <= 8) d = 0;
    yc.distance = int16_t(d);
    // A title at a fixed distance moves with its axis.
    if (CYTitle* t = m_axes->GetYTitle(); t && (t->m_state & 8)) t->m_worldX += d - old;
    RecalcLayout();
    return GetInvalidRect();
  }
  // Track has already stored the new depth, so only the area to repaint is left to report.
  if (tool == 11) return GetInvalidRect();
  const GdiRect r = TrackedRect(m_rect, x - trackStart.x, y - trackStart.y, flags);
  trackStart = {x, y};
  m_rect = r;
  if (m_layerList) {
    bool master = false;
    // Nothing marks a layer as master directly; it is one when another layer's yGridMaster points
    // to it.
    for (CLayer* l : m_layerList->Layers()) master |= l->yGridMaster == this;
    if (master) MoveYGridFollowers(r);
    const int handle = m_layerList->hitHandle;
    if (yGridMaster && (handle == 0 || handle == 2 || handle == 4 || handle == 6 || handle == 8))
      AlignYAxisToMaster(0);
  }
  BlockPart().LogicalToWorld();
  return GetInvalidRect();
}
