// The ellipse block.
#include "model/ellipse.h"

#include <cstring>
#include <strings.h>

#include "model/shell_services.h"
#include "duv2a/duv2a.h"
#include "fc/fc_tagged.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"
#include "obj/objreg.h"
#include "xlib/x_ascii.h"

// Implements the ellipse block: creation, undo capture, drawing, tracking and hit tests. Both
// constructors take a reference and register an object handle, which the script menu is later
// given. The style flags steer drawing and hit testing alike, so a filled ellipse is hit anywhere
// inside and an unfilled one just near its line. Tracking uses an inverting frame, which has to be
// drawn a second time over the same rectangle to vanish.
FC_IMPLEMENT_SERIAL(CElipBlock, nullptr, 0)

CElipBlock::CElipBlock() {
  AddRef();
  m_handle = objreg_create_handle(OBJ_ELLIPSE, this, nullptr);
}

CElipBlock::CElipBlock(const CBlock& other) : CBlock(other) {
  AddRef();
  m_handle = objreg_create_handle(OBJ_ELLIPSE, this, nullptr);
}

void CElipBlock::Serialize(fc::CArchive& ar) { SerializeWithName(ar); }

void CElipBlock::NewSerialize(fc::CArchive& ar) { NewSerializeWithName(ar); }

int CElipBlock::SaveUndoState(int kind, int noStackEntry) {
  CDocPage* page = GetPage();
  if (!page) return 0;
  int id = kind == UNDO_BLOCK_MOVE ? 10024 : kind == UNDO_BLOCK_EDIT ? 10023
         : kind == UNDO_BLOCK_NAME ? 10056 : 0;
  if (!id) return 0;
  if (!noStackEntry) page->GetUndoStack().AppendObject(LoadResString(id).c_str(), this);
  // The stack entry with the ellipse's own description was handled above, so the base class is
  // told not to add another.
  return CBlock::SaveUndoState(kind, 1);
}

int CElipBlock::OnShowMenu(int x, int y, int) {
  return ShowScriptMenu("EBOnShowMenu", GetHandle(), x, y);
}

int CElipBlock::GetHandleOfType(const char* typeName) const {
  return typeName && x_ascii_casecmp(typeName, "OBJ_ELLIPSE") == 0 ? m_handle : 0;
}

void CElipBlock::Draw(GdiDC* dc, HANDL gc) {
  if (!dc) return;
  GdiRectL r = GetRect();
  const uint32_t f = m_style.styleFlags;
  GdiBrush before = dc->GetBrush();
  // The shadow comes first so that the fill and the frame lie over it.
  if (f & 0x08) {
    GdiBrush b = dc->SelectBrush(GdiBrush{GDI_BS_SOLID, 0, 0});
    FillShapeShadow(dc, r, SHAPE_ELLIPSE, 0, m_style.shadowOffset, -int(m_style.shadowOffset));
    dc->SelectBrush(b);
  }
  if ((f & 0x04) && (f & 0x01)) {
    FillGradientEllipse(dc, r, m_style.gradientStart, m_style.gradientEnd);
    // The gradient has already painted the inside; a null brush keeps the Ellipse call for the
    // frame from covering it.
    dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  } else if (f & 0x04) {
    if (gc)
      G_SetSolidBrush(gc, m_style.fillColor);
    else
      dc->SelectBrush(GdiBrush{GDI_BS_SOLID, m_style.fillColor, 0});
  } else {
    dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  }
  if (f & 0x02) {
    G_LINESTYLE pen = m_style.pen;
    if (gc)
      G_SetLineIndirect(gc, &pen);
    else
      dc->SelectPen(GdiPen{GDI_PS_SOLID, pen.width, pen.color});
    dc->Ellipse(r.left, r.top, r.right, r.bottom);
  } else if ((f & 0x04) && !(f & 0x01)) {
    // A filled ellipse without a frame still shows its fill.
    GdiPen p = dc->SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
    dc->Ellipse(r.left, r.top, r.right, r.bottom);
    dc->SelectPen(p);
  }
  dc->SelectBrush(before);
}

void CElipBlock::DrawTrackFrame(GdiDC* dc) {
  if (!dc) return;
  int oldRop = dc->SetROP2(GDI_R2_NOTXORPEN);
  GdiPen oldPen = dc->SelectPen(GdiPen{GDI_PS_DOT, 1, 0});
  GdiBrush oldBrush = dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  GdiRectL r = GetRect();
  dc->Ellipse(r.left, r.top, r.right, r.bottom);
  dc->SelectBrush(oldBrush);
  dc->SelectPen(oldPen);
  dc->SetROP2(oldRop);
}

int CElipBlock::Track(GdiDC* dc, int x, int y, int flags) {
  int dx = x - m_trackOrigin.x, dy = y - m_trackOrigin.y;
  if (flags & TRACK_HORIZONTAL) dy = 0;
  if (flags & TRACK_VERTICAL) dx = 0;
  // DrawTrackFrame reads the current rectangle, so this call must come before SetRect to erase the
  // old frame; the one after SetRect shows the new.
  DrawTrackFrame(dc);
  GdiRectL r = GetRect();
  if (flags & TRACK_MOVE) {
    r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  } else {
    // A resize moves just the right and bottom edges, so the caller must first have flipped the
    // block to bring the dragged corner there.
    r.right += dx;
    r.bottom += dy;
  }
  SetRect(r.left, r.top, r.right, r.bottom);
  DrawTrackFrame(dc);
  // The next call measures its distance from here, so deltas are not applied twice.
  m_trackOrigin = {x, y};
  return 1;
}

bool PointInEllipse(const GdiRectL& r, GdiPoint pt) {
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  int rx = (r.right - r.left) / 2, ry = (r.bottom - r.top) / 2;
  double dx = pt.x - cx, dy = pt.y - cy;
  // A flat ellipse holds only the points of its axis.
  if (rx == 0 || ry == 0) {
    if (rx == 0 && dx != 0) return false;
    if (ry == 0 && dy != 0) return false;
    double ex = rx ? dx / rx : 0, ey = ry ? dy / ry : 0;
    return ex * ex + ey * ey <= 1;
  }
  // Offsets are scaled by the radii to a unit circle. In a rectangle from 0,0 to 20,10 the point
  // 16,8 gives 0.36 + 0.36 and is inside; 18,9 gives 0.64 + 0.64 and is outside.
  double ex = dx / rx, ey = dy / ry;
  return ey * ey + ex * ex <= 1;
}

int CElipBlock::HitTest(GdiDC* dc, GdiPoint pt) {
  GdiRectL r = GetRect();
  if (m_style.styleFlags & 0x04) return PointInEllipse(r, pt) ? 1 : 0;
  int hw, hh;
  HandleHalf(dc, &hw, &hh);
  // Without a fill the target is a ring: inside the ellipse grown by half a handle, but not inside
  // the one shrunk by the same amount.
  GdiRectL outer{r.left - hw, r.top - hh, r.right + hw, r.bottom + hh};
  GdiRectL inner{r.left + hw, r.top + hh, r.right - hw, r.bottom - hh};
  return PointInEllipse(outer, pt) && !PointInEllipse(inner, pt) ? 1 : 0;
}
