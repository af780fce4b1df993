// Waterfall diagrams: every dataset in a slice of its own, shifted towards
// the back by its share of the waterfall depth, with back plane, floor, side
// wall, oblique grid lines along the depth and labels naming the slices.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "axis_list.h"
#include "model/frame_draw.h"
#include "dataset.h"
#include "duv2a/duv2a.h"
#include "layer.h"
#include "layer_forms.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"
#include "model/scale.h"
#include "zd_doc/zd_doc.h"
#include "model/shell_services.h"

namespace {

// Draws a set of datasets as slices staggered along an oblique depth, given by waterfallWidth and
// waterfallHeight in centimetres. DrawWaterfall paints back to front: the rear frame and depth
// grid, the slice labels, the datasets, the front frame, the axes and, on screen-like devices, the
// selection handles. Slices are placed by moving the viewport, which therefore has to be restored
// before anything that belongs to the front plane. Slice indices run from n - 1 at the head of the
// dataset list to 0 at its tail, and drawing, labels and label measuring must all keep to this
// numbering.
void Segment(HANDL gc, const G_LINESTYLE& pen, double x0, double y0, double x1, double y1) {
  G_LINESTYLE p = pen;
  G_SetLineIndirect(gc, &p);
  G_MoveTo(gc, x0, y0);
  G_LineTo(gc, x1, y1);
}

// A metafile is recognised by its G_ context and not by the device kind, so both arguments are
// needed.
bool PrintingOrMetafile(GdiDC* dc, HANDL gc) {
  return dc->Kind() == GdiKind::Printer || G_IsMetaFile(gc);
}

// Handles go to screen-like devices only.
bool ShowsHandles(GdiDC* dc) {
  return dc->Kind() == GdiKind::Image || dc->Kind() == GdiKind::Widget || dc->Kind() == GdiKind::Record;
}

}  // namespace

// Expects y to grow upwards, so the smaller of top and bottom is the lower edge whichever way the
// rectangle is stored.
void CLayer::DrawBackground(GdiDC* dc, HANDL gc) {
  const BLOCKSTYLE style = BlockPart().m_style;
  const int left = m_rect.left, right = m_rect.right;
  const int lower = std::min(m_rect.top, m_rect.bottom), upper = std::max(m_rect.top, m_rect.bottom);
  if (kind != 2) {
    DrawFrameRect(dc, gc, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, style);
    return;
  }
  // Centimetres to the rectangle's 0.01 cm units: a width of 2.5 gives dx = 250.
  const int dx = int(waterfallWidth * 100), dy = int(waterfallHeight * 100);
  // The back plane is the layer's rectangle moved by the full depth; floor and wall then join it
  // to the front edges.
  DrawFrameRect(dc, gc, m_rect.left + dx, m_rect.top + dy, m_rect.right + dx, m_rect.bottom + dy, style);
  const GdiPoint floor[4] = {{left, lower}, {right, lower}, {right + dx, lower + dy}, {left + dx, lower + dy}};
  DrawFramePolygon(dc, gc, floor, 4, style);
  // Slices that shift to the right leave the left side wall in view, and those that shift to the
  // left the right one.
  const int e = waterfallWidth > 0 ? left : right;
  const GdiPoint wall[4] = {{e, lower}, {e + dx, lower + dy}, {e + dx, upper + dy}, {e, upper}};
  DrawFramePolygon(dc, gc, wall, 4, style);
}

// Index 0 gets no shift and n - 1 the full depth; flag 4 reverses this. With five datasets, width
// 4 and height 2, index 1 gives f = 0.25 and the offset (1, 0.5), or (3, 1.5) with the flag.
// Hidden datasets count too, so hiding one does not move the others.
int CLayer::GetWaterfallOffset(int index, double* dx, double* dy) const {
  const size_t n = m_dataSets->Items().size();
  *dx = *dy = 0;
  // A single slice stays in front, and the division by n - 1 is never by zero. The zero offsets
  // are already set, so callers may ignore the result.
  if (n < 2) return 0;
  double f = double(index) / double(n - 1);
  if (waterfallFlags & 4) f = 1 - f;
  *dx = waterfallWidth * f;
  *dy = waterfallHeight * f;
  return 1;
}

int CLayer::DrawWaterfall(GdiDC* dc, HANDL gc, int status) {
  const int flags = GetPlotFlags();
  CZdxDoc* doc = m_page ? m_page->GetDocument() : nullptr;
  stg::Storage* root = doc ? doc->GetRootStorage() : nullptr;
  double vx0, vx1, vy0, vy1;
  // Every slice is shifted from these values and not from the viewport of the slice before, so the
  // offsets do not add up.
  G_GetViewport(gc, &vx0, &vx1, &vy0, &vy1);
  DrawWaterfallFrame(dc, gc, 1);
  DrawWaterfallLabels(dc, gc);
  G_SetTransformation(gc, 1);
  // Back to front: from the head with indices n - 1 down to 0, or reversed
  // from the tail with indices 0 up to n - 1.
  const auto& items = m_dataSets->Items();
  const int n = int(items.size());
  auto slice = [&](diagram::CDataSet* ds, int index) {
    double dx, dy;
    if (GetWaterfallOffset(index, &dx, &dy)) G_SetViewport(gc, vx0 + dx, vx1 + dx, vy0 + dy, vy1 + dy);
    if (ds->flags & diagram::DS_HIDDEN) return;
    // Set after the viewport has moved and lifted again after each slice, so that no clip is left
    // for the frame and axes.
    G_SetClip(gc, uint8_t(clipSides & 15));
    // A result of 0 stops the drawing of the later slices, though the loop still runs through
    // them.
    if (status) status = ds->Draw(gc, flags | 0x400, root);
    G_SetClip(gc, 16);
  };
  // Both loops give a dataset the same index; only the drawing order differs. For A, B, C the
  // indices are 2, 1, 0. Without the flag A is at the back and is drawn first; with it C has the
  // full offset and comes first.
  if (waterfallFlags & 4) {
    int index = 0;
    for (auto it = items.rbegin(); it != items.rend(); ++it) slice(*it, index++);
  } else {
    int index = n - 1;
    for (diagram::CDataSet* ds : items) slice(ds, index--);
  }
  // Front frame, axes and handles are drawn with the unshifted viewport.
  G_SetViewport(gc, vx0, vx1, vy0, vy1);
  DrawWaterfallFrame(dc, gc, 0);
  m_axes->Draw(dc, gc);
  G_SetTransformation(gc, 1);
  // An interrupted drawing stays reported, printing or not.
  if (PrintingOrMetafile(dc, gc) || !ShowsHandles(dc)) return status;
  const GdiRectL e = GetHandleExtent(dc);
  const GdiRect r{int(e.left), int(e.top), int(e.right), int(e.bottom)};
  const diagram::CDataSet* current = m_dataSets->GetSelected();
  for (diagram::CDataSet* ds : items) {
    if ((ds->flags & diagram::DS_HIDDEN) || !(ds->flags & diagram::DS_SELECTED)) continue;
    G_SetTransformation(gc, 1);
    ds->DrawHandles(dc, gc, r, ds == current ? flags | 0x40 : flags);
  }
  return status;
}

// Called twice by DrawWaterfall, before the datasets with back = 1 and after them with back = 0,
// so that the second set of lines covers the curves.
int CLayer::DrawWaterfallFrame(GdiDC* dc, HANDL gc, int back) {
  double x0, x1, y0, y1;
  G_GetViewport(gc, &x0, &x1, &y0, &y1);
  const double w = waterfallWidth, h = waterfallHeight;
  const CAxisConfig &xc = *m_config[0], &yc = *m_config[1], &zc = *m_config[2];
  const int save = G_GetTransformation(gc);
  if (back) {
    // DrawGrid2D takes its positions from the current viewport, so moving that by the full depth
    // puts the grid on the back plane.
    G_SetViewport(gc, x0 + w, x1 + w, y0 + h, y1 + h);
    DrawGrid2D(dc, gc);
    G_SetViewport(gc, x0, x1, y0, y1);
    G_SetTransformation(gc, 0);
    if (zc.gridFlags & 8) Segment(gc, zc.gridPens[2], x1, y0, x1 + w, y0 + h);
    if (yc.gridFlags & 4) Segment(gc, yc.gridPens[2], x0, y0, x1, y0);
    // The side on which the wall stands; its front edge and its upper depth edge start here.
    const double front = w >= 0 ? x0 : x1;
    if (xc.gridFlags & 4) Segment(gc, xc.gridPens[2], front, y0, front, y1);
    if (zc.gridFlags & 4) Segment(gc, zc.gridPens[2], x0, y0, x0 + w, y0 + h);
    if (zc.gridFlags & 8) Segment(gc, zc.gridPens[2], front, y1, front + w, y1 + h);
    DrawWaterfallGrid(dc, gc);
  } else {
    G_SetTransformation(gc, 0);
    // Closes the box on the side facing the viewer: the upright at the side without a wall, the
    // upper front edge and the depth edge at their corner.
    if (waterfallFlags & 1) {
      const double open = w >= 0 ? x1 : x0;
      Segment(gc, xc.gridPens[2], open, y0, open, y1);
      Segment(gc, yc.gridPens[2], x0, y1, x1, y1);
      Segment(gc, zc.gridPens[2], open, y1, open + w, y1 + h);
    }
    if (waterfallFlags & 2) DrawGrid2D(dc, gc);
  }
  G_SetTransformation(gc, save);
  return 1;
}

// Continues the back plane's grid towards the front: x values run along the floor, y values along
// the side wall. It needs the unshifted viewport, as each line starts on the front plane and ends
// at + w, + h.
int CLayer::DrawWaterfallGrid(GdiDC*, HANDL gc) {
  const double w = waterfallWidth, h = waterfallHeight;
  const int save = G_GetTransformation(gc);
  G_SetTransformation(gc, 0);
  const int xt = XScaleType(), yt = YScaleType();
  const AXISRANGE &xr = m_data[0]->range, &yr = m_data[1]->range;
  const double Y0 = G_GetPosY(gc, ScaleTransform(yt, yr.minimum));
  const double Xs = G_GetPosX(gc, ScaleTransform(xt, w >= 0 ? xr.minimum : xr.maximum));
  for (int a = 0; a < 2; ++a) {
    const int t = a == 0 ? xt : yt;
    if (t != 0 && t != AXIS_LOG && t != AXIS_SQUARE) continue;  // date and polar axes: none
    const CAxisConfig& cf = *m_config[a];
    for (int major = 1; major >= 0; --major) {
      if (!(cf.gridFlags & (major ? 1 : 2))) continue;
      G_LINESTYLE pen = cf.gridPens[major ? 0 : 1];
      G_SetLineIndirect(gc, &pen);
      // GridValues returns data values, so each one passes through ScaleTransform before it can be
      // turned into a position.
      for (double v : GridValues(*m_data[a], t, major != 0)) {
        if (a == 0) {
          const double X = G_GetPosX(gc, ScaleTransform(t, v));
          G_MoveTo(gc, X, Y0);
          G_LineTo(gc, X + w, Y0 + h);
        } else {
          const double Y = G_GetPosY(gc, ScaleTransform(t, v));
          G_MoveTo(gc, Xs, Y);
          G_LineTo(gc, Xs + w, Y + h);
        }
      }
    }
  }
  G_SetTransformation(gc, save);
  return 1;
}

namespace {

// Mode 1 shows the slice index, which is 0 for the last dataset in the list; modes other than 1
// and 2 use the legend text.
std::string SliceLabel(int mode, int index, const diagram::CDataSet* ds) {
  if (mode == 1) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", index);
    return buf;
  }
  return mode == 2 ? ds->GetInfoText() : ds->GetLegendText();
}

}  // namespace

// Labels stand at the lower corner on the side without a wall, each moved along with its slice.
// GetWaterfallLabelRect repeats this horizontal placement to measure it, so a change here is
// needed there as well.
void CLayer::DrawWaterfallLabels(GdiDC* dc, HANDL gc) {
  double x0, x1, y0, y1;
  G_GetViewport(gc, &x0, &x1, &y0, &y1);
  const int save = G_GetTransformation(gc);
  G_SetTransformation(gc, 0);
  const int bk = dc->SetBkMode(GDI_TRANSPARENT);
  const CAxisConfig& zc = *m_config[2];
  G_TEXTSTYLE font = zc.labelFormat;
  G_SetTextStyle(gc, &font);
  double ext[2] = {0, 0};
  // Half the width of a digit serves as the gap between tick and text.
  G_GetTextExt(gc, "8", ext, nullptr);
  const bool right = waterfallWidth >= 0;
  // Points from the label side into the diagram; subtracting it leads outwards.
  const double dir = right ? -1 : 1;
  G_SetTextAlign(gc, right ? 20 : 17);
  const int n = int(m_dataSets->Items().size());
  const int step = WaterfallLabelStep();
  int index = n - 1;
  for (diagram::CDataSet* ds : m_dataSets->Items()) {
    // Counted down before hidden datasets are skipped, so the remaining slices keep their numbers.
    const int i = index--;
    if (ds->flags & diagram::DS_HIDDEN) continue;
    double dx, dy;
    GetWaterfallOffset(i, &dx, &dy);
    // Drawn before the label test, so slices without a label also get their upright and base line.
    if (zc.gridFlags & 1) {
      G_LINESTYLE pen = zc.gridPens[0];
      G_SetLineIndirect(gc, &pen);
      const double near = right ? x0 : x1, far = right ? x1 : x0;
      G_MoveTo(gc, near + dx, y1 + dy);
      G_LineTo(gc, near + dx, y0 + dy);
      G_LineTo(gc, far + dx, y0 + dy);
    }
    const double ax = (right ? x1 : x0) + dx, ay = y0 + dy;
    // The step counts from index 0, the tail of the list: a step of 2 labels 0, 2, 4.
    if (waterfallLabelMode == 0 || i % step != 0) continue;
    const double L = zc.majorTickLength * 0.01;
    // Tick flag 1 extends the tick inwards and flag 2 outwards. For ax = 10, L = 0.2 and labels on
    // the right, t0 = 9.8 and t1 = 10.2; the text follows from t1.
    const double t0 = (zc.tickFlags & 1) ? ax + dir * L : ax;
    const double t1 = (zc.tickFlags & 2) ? ax - dir * L : ax;
    if (zc.tickFlags & 3) {
      G_LINESTYLE pen = zc.linePen;
      pen.width = zc.majorTickWidth;
      Segment(gc, pen, t0, ay, t1, ay);
    }
    if (zc.parts & 1) {
      const std::string text = SliceLabel(waterfallLabelMode, i, ds);
      G_TextWithAlign(gc, 0, t1 + zc.labelShiftX * 0.01 - 0.5 * ext[0] * dir, ay + zc.labelShiftY * 0.01,
                      text.c_str(), nullptr);
    }
  }
  dc->SetBkMode(bk);
  G_SetTransformation(gc, save);
}

// Measures without drawing and returns the strip from the frame's side to the farthest label end,
// in the layer's 0.01 cm units; without labels, page or measuring context the result is empty. The
// shared context's device size and text style are changed on the way.
GdiRectL CLayer::GetWaterfallLabelRect() {
  if (waterfallLabelMode == 0 || !m_page) return {0, 0, 0, 0};
  HANDL gc = GetSharedMeasureContext();
  if (!gc) return {0, 0, 0, 0};
  const double H = m_page->Height();
  G_SetDeviceSize(gc, m_page->Width(), m_page->Height());
  const double x0 = m_rect.left * 0.01, x1 = m_rect.right * 0.01;
  const double y0 = (std::min(m_rect.top, m_rect.bottom) + H) * 0.01;
  const double y1 = (std::max(m_rect.top, m_rect.bottom) + H) * 0.01;
  const CAxisConfig& zc = *m_config[2];
  G_TEXTSTYLE font = zc.labelFormat;
  G_SetTextStyle(gc, &font);
  double e8[2] = {0, 0};
  G_GetTextExt(gc, "8", e8, nullptr);
  const bool right = waterfallWidth >= 0;
  const double dir = right ? -1 : 1;
  const double edge = right ? x1 : x0;
  // Starting at the edge keeps the rectangle valid even when no slice is labelled.
  double far = edge, textH = e8[1];
  const int n = int(m_dataSets->Items().size());
  const int step = WaterfallLabelStep();
  int index = n - 1;
  for (diagram::CDataSet* ds : m_dataSets->Items()) {
    const int i = index--;
    if ((ds->flags & diagram::DS_HIDDEN) || i % step != 0) continue;
    double dx, dy;
    GetWaterfallOffset(i, &dx, &dy);
    const double ax = edge + dx;
    const double t1 = (zc.tickFlags & 2) ? ax - dir * zc.majorTickLength * 0.01 : ax;
    const double start = t1 + zc.labelShiftX * 0.01 - 0.5 * e8[0] * dir;
    const std::string text = SliceLabel(waterfallLabelMode, i, ds);
    double ext[2] = {0, 0};
    G_GetTextExt(gc, text.c_str(), ext, nullptr);
    textH = std::max(textH, ext[1]);
    // Text grows away from the diagram. With edge 10, dx 2, an outward tick of 0.2, a gap of 0.15
    // and a text 1.5 wide, it ends at 13.85.
    const double end = start - dir * ext[0];
    far = right ? std::max(far, end) : std::min(far, end);
  }
  const double yl = y0 - textH / 2, yu = y1 + textH / 2;
  const double l = std::min(edge, far), r = std::max(edge, far);
  // Rounds outwards so that no part of a label is cut off, and takes the page height off again: y
  // = 20 cm on a page 2970 high becomes -970.
  return {int32_t(std::floor(l * 100)), int32_t(std::floor(yl * 100 - H)), int32_t(std::ceil(r * 100)),
          int32_t(std::ceil(yu * 100 - H))};
}
