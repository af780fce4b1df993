// Stand-in of the block frame drawing: shadow, fill or gradient, the two
// grid options and the frame.
#include "frame_draw.h"

#include "duv2a/duv2a.h"
#include "model/drawfuncs.h"

namespace {

// A line in logical units drawn through the graphics context in page
// coordinates, so that its dash pattern starts afresh.
void SideLine(HANDL gc, GdiDC* dc, int x0, int y0, int x1, int y1) {
  if (!gc) {
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
    return;
  }
  double x[3], y[3];
  G_LCtoWC(gc, x0, y0, &x[1], &y[1]);
  G_LCtoWC(gc, x1, y1, &x[2], &y[2]);
  G_ResetPolyline();
  G_Polyline(gc, x, y, 1, 2);
}

void SetPen(HANDL gc, GdiDC* dc, G_LINESTYLE pen) {
  if (gc)
    G_SetLineIndirect(gc, &pen);
  else
    dc->SelectPen(GdiPen{uint32_t(pen.style == 5 ? GDI_PS_NULL : GDI_PS_SOLID), pen.width, pen.color});
}

}  // namespace

void DrawFrameRect(GdiDC* dc, HANDL gc, int left, int top, int right, int bottom, BLOCKSTYLE style) {
  if (!dc) return;
  const uint32_t f = style.styleFlags;
  const bool rounded = f & 0x10;
  const int s = style.shadowOffset, w = style.cornerSize;
  const GdiRectL r{left, top, right, bottom};
  const int shape = rounded ? SHAPE_ROUNDRECT : SHAPE_RECT;
  GdiBrush before = dc->GetBrush();
  // Lines go through the context in page coordinates: the block may lie
  // outside the data window's clip.
  const int mode = gc ? G_GetTransformation(gc) : 0;
  if (gc) G_SetTransformation(gc, 0);
  // 1. Shadow: the shape moved right and down, less the shape itself.
  if (f & 0x08) {
    GdiBrush b = dc->SelectBrush(GdiBrush{GDI_BS_SOLID, 0, 0});
    FillShapeShadow(dc, r, shape, w, s, -s);
    dc->SelectBrush(b);
  }
  // 2. Fill.
  if ((f & 0x04) && (f & 0x01)) {
    FillGradientRoundRect(dc, r, style, style.gradientStart, style.gradientEnd);
    dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  } else if (f & 0x04) {
    if (gc) {
      G_SetSolidBrush(gc, style.fillColor);
      G_SetLine(gc, 0, 1, style.fillColor);
    } else {
      dc->SelectBrush(GdiBrush{GDI_BS_SOLID, style.fillColor, 0});
      dc->SelectPen(GdiPen{GDI_PS_SOLID, 1, style.fillColor});
    }
    if (!rounded) {
      dc->Rectangle(left, top, right, bottom);
    } else if (!(f & 0x02)) {
      // Without a frame the border step does not run: paint the fill here.
      GdiPen p = dc->SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
      dc->RoundRect(left, top, right, bottom, w, w);
      dc->SelectPen(p);
    }
  } else {
    dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  }
  // 3. Millimetre grid: centimetre lines with the frame pen (the fine lines
  // only on printers and metafiles).
  const bool fineToo = dc->Kind() == GdiKind::Printer || (gc && G_IsMetaFile(gc));
  if (f & 0x20) {
    if (fineToo) {
      SetPen(gc, dc, G_LINESTYLE{style.pen.style, 0, style.pen.color});
      for (int x = left + 10; x < right; x += 10)
        if ((x - left) % 100) SideLine(0, dc, x, top, x, bottom);
      for (int y = bottom - 10, k = 1; y > top; y -= 10, ++k)
        if (k % 10) SideLine(0, dc, left, y, right, y);
    }
    SetPen(gc, dc, style.pen);
    for (int x = left + 100; x < right; x += 100) SideLine(0, dc, x, top, x, bottom);
    for (int y = bottom - 100; y > top; y -= 100) SideLine(0, dc, left, y, right, y);
  }
  // 4. Grid of its own spacing (corner size and shadow width in mm).
  if (f & 0x40) {
    const int sx = w * 10, sy = s * 10;
    SetPen(gc, dc, style.pen);
    if ((f & 0x80) && fineToo) {
      for (int x = left + 10; x < right; x += 10)
        if (sx <= 0 || (x - left) % sx) SideLine(gc, dc, x, top, x, bottom);
      for (int y = top + 10; y < bottom; y += 10)
        if (sy <= 0 || (y - top) % sy) SideLine(gc, dc, left, y, right, y);
    }
    if (sx > 0)
      for (int x = left + sx; x < right; x += sx) SideLine(gc, dc, x, top, x, bottom);
    if (sy > 0)
      for (int y = top + sy; y < bottom; y += sy) SideLine(gc, dc, left, y, right, y);
  }
  // 5. Frame.
  if (f & 0x02) {
    SetPen(gc, dc, style.pen);
    if (rounded) {
      dc->RoundRect(left, top, right, bottom, w, w);
    } else {
      SideLine(gc, dc, left, bottom, right, bottom);
      SideLine(gc, dc, right, bottom, right, top);
      SideLine(gc, dc, right, top, left, top);
      SideLine(gc, dc, left, top, left, bottom);
    }
  }
  // 6.
  if (!(f & 0x04)) dc->SelectBrush(before);
  if (gc) G_SetTransformation(gc, mode);
}
