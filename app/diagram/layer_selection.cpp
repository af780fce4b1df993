// The selection marks of a diagram layer: handles at its corners and edge
// midpoints (filled for the current layer), the depth handle of a waterfall
// and the outlines of its y-axis blocks, drawn so that drawing them twice
// erases them.
#include <algorithm>
#include <cstdlib>

#include "axis_list.h"
#include "layer.h"
#include "diagram/axes.h"
#include "diagram/axis_labels.h"
#include "diagram/axis_titles.h"
#include "model/drawfuncs.h"

void CLayer::DrawSelection(GdiDC* dc, int isCurrent) {
  if (!dc || dc->Kind() == GdiKind::Printer) return;
  const uint16_t attributes = BlockPart().m_attributes;
  if (attributes == 0x100 || (attributes & 0x400)) return;
  const int oldRop = dc->SetROP2(GDI_R2_NOTXORPEN);
  const GdiPen oldPen = dc->SelectPen(GdiPen{GDI_PS_SOLID, 1, 0xFF0000});
  const GdiBrush oldBrush =
      dc->SelectBrush(isCurrent ? GdiBrush{GDI_BS_SOLID, 0xFF0000, 0} : GdiBrush{GDI_BS_NULL, 0, 0});
  const GdiRectL e = GetHandleExtent(dc);
  auto handle = [&](int x, int y) { dc->Rectangle(int(e.left) + x, int(e.top) + y, int(e.right) + x, int(e.bottom) + y); };
  const GdiRect r = m_rect;
  const int halfW = (r.right - r.left) / 2, halfH = (r.bottom - r.top) / 2;
  const int hw = int(e.right - e.left) / 2, hh = int(e.bottom - e.top) / 2;
  const bool plane = kind == 1 || kind == 2;
  auto outline = [&](CBlock* const* blocks) {
    for (int i = 0; i < 3; ++i) {
      if (!blocks[i]) continue;
      blocks[i]->m_attributes = 0;
      blocks[i]->DrawOutline(dc);
    }
  };
  CBlock* yBlocks[3] = {GetYAxis(), m_axes->GetYLabel(), m_axes->GetYTitle()};
  if (plane && yGridMaster) {
    // A follower takes its height from the master: only the middles of the
    // lower and upper edges can be dragged.
    handle(r.left + halfW, r.top);
    handle(r.left + halfW, r.bottom);
    if (!(attributes & 0x200)) outline(yBlocks);
    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
    dc->SetROP2(oldRop);
    return;
  }
  if (plane && GetYAxisMaster() == this) {
    CBlock* masterBlocks[3] = {GetYAxis(), m_axes->GetXLabel(), m_axes->GetXTitle()};
    outline(masterBlocks);
  }
  handle(r.left, r.top);
  handle(r.right, r.top);
  handle(r.left, r.bottom);
  handle(r.right, r.bottom);
  // An edge midpoint only where three half handles fit into half the edge.
  if (3 * hw < std::abs(halfW)) {
    handle(r.left + halfW, r.top);
    handle(r.left + halfW, r.bottom);
  }
  if (3 * hh < std::abs(halfH)) {
    handle(r.left, r.top + halfH);
    handle(r.right, r.top + halfH);
  }
  if (kind == 2) {
    dc->SelectBrush(GdiBrush{GDI_BS_SOLID, 0x00FFFF, 0});
    // At the right and upper edges, where the hit test looks for it.
    handle(std::max(r.left, r.right) + int(waterfallWidth * 100), std::max(r.top, r.bottom) + int(waterfallHeight * 100));
  }
  if (plane && !(attributes & 0x200)) outline(yBlocks);
  dc->SelectBrush(oldBrush);
  dc->SelectPen(oldPen);
  dc->SetROP2(oldRop);
}
