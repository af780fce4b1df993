// The line block: drawing with arrow heads, hit tests, handles, dragging,
// anchoring to diagram coordinates, storage, undo and the OBJ_LINE object.
#include "line_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

#include "model/block_factory.h"
#include "model/owner_layer.h"
#include "model/scale.h"
#include "blocks/style_dlgs.h"
#include "model/brenvik_settings.h"
#include "model/shell_services.h"
#include "fc/fc_tagged.h"
#include "model/block_script.h"
#include "model/snapshot_bytes.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"
#include "model/set_marks.h"
#include "kvstore/script_values.h"
#include "records/records.h"
#include "style_objects.h"
#include "xlib/x_ascii.h"
#include "xlib/x_mem.h"

// Keeps a line as two ordered end points in page units and derives the rest from them: SetRect
// stores the ends and gives the base class a rectangle that encloses them, and Draw recomputes the
// arrow heads. A second pair of positions, in diagram coordinates, holds the same ends; the
// BLOCK_ANCHORED bit decides which pair is the master when WorldToLogical runs. Dragging goes
// through BeginTrack, Track and EndTrack, which share m_trackOrigin. The property dialog and the
// script setters save an undo state before they change the line, and edits are packed and unpacked
// in one fixed field order.
FC_IMPLEMENT_SERIAL(CLineBlock, nullptr, 0)

namespace {

using Bytes = snapshot::Packer;
using Reader = snapshot::Unpacker;

// Cuts toward zero, so 7.9 gives 7 and -7.9 gives -7; the value must fit an int.
int Trunc(double v) { return int(v); }

// Turns the point about the origin by t radians. Both results are truncated, so a rotated length
// can come out one unit short.
GdiPoint Rotate(int x, int y, double t) {
  return {Trunc(x * std::cos(t) - y * std::sin(t)), Trunc(x * std::sin(t) + y * std::cos(t))};
}

// The rectangle is a copy and is normalised first, so callers may pass corners in either order.
// The right and bottom edges do not count as inside.
bool InHalfOpen(GdiPoint p, GdiRectL r) {
  NormalizeRect(&r);
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Half away from zero.
double RoundAway(double v) { return v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5); }

// The field order is a contract with RestoreUndoState, which reads the same values back one by
// one: pen, arrow flags, start triangle, end triangle, arrow length and width, end points. A field
// added here must be read there at the same place.
void PackLine(Bytes& b, const CLineBlock& l) {
  b.u32(uint32_t(l.m_pen.style));
  b.u32(uint32_t(l.m_pen.width));
  b.u32(l.m_pen.color);
  b.u16(l.m_arrows);
  for (const GdiPoint& p : l.m_startArrow) b.u32(uint32_t(p.x)), b.u32(uint32_t(p.y));
  for (const GdiPoint& p : l.m_endArrow) b.u32(uint32_t(p.x)), b.u32(uint32_t(p.y));
  b.u32(uint32_t(l.m_arrowLength));
  b.u32(uint32_t(l.m_arrowWidth));
  b.u32(uint32_t(l.m_x1));
  b.u32(uint32_t(l.m_y1));
  b.u32(uint32_t(l.m_x2));
  b.u32(uint32_t(l.m_y2));
}

// Flattens the triangles to x, y pairs: corner i goes to elements 2i and 2i + 1. ApplyGeometry
// reverses this.
LINEGEOMETRY Geometry(const CLineBlock& l) {
  LINEGEOMETRY g{};
  g.arrowFlags = l.m_arrows;
  for (int i = 0; i < 3; ++i) {
    g.startTriangle[2 * i] = l.m_startArrow[i].x;
    g.startTriangle[2 * i + 1] = l.m_startArrow[i].y;
    g.endTriangle[2 * i] = l.m_endArrow[i].x;
    g.endTriangle[2 * i + 1] = l.m_endArrow[i].y;
  }
  g.arrowLength = l.m_arrowLength;
  g.arrowWidth = l.m_arrowWidth;
  g.endPoints[0] = l.m_x1;
  g.endPoints[1] = l.m_y1;
  g.endPoints[2] = l.m_x2;
  g.endPoints[3] = l.m_y2;
  return g;
}

void ApplyGeometry(CLineBlock& l, const LINEGEOMETRY& g) {
  l.m_arrows = g.arrowFlags;
  for (int i = 0; i < 3; ++i) {
    l.m_startArrow[i] = {g.startTriangle[2 * i], g.startTriangle[2 * i + 1]};
    l.m_endArrow[i] = {g.endTriangle[2 * i], g.endTriangle[2 * i + 1]};
  }
  l.m_arrowLength = g.arrowLength;
  l.m_arrowWidth = g.arrowWidth;
  // The end points go in through SetRect, not by plain assignment, so that the base rectangle
  // follows them.
  l.SetRect(g.endPoints[0], g.endPoints[1], g.endPoints[2], g.endPoints[3]);
}

}  // namespace

// Builds the head pointing right with its tip at the origin, turns it by a and then shifts the tip
// to (tx, ty). W / 2 is an integer division: with L = 30, W = 15, a = 0 and the tip at (100, 50),
// the corners are (100, 50), (70, 57) and (70, 43).
void ArrowTriangle(int tx, int ty, double a, int L, int W, GdiPoint out[3]) {
  const GdiPoint base[3] = {{0, 0}, {-L, W / 2}, {-L, -(W / 2)}};
  for (int i = 0; i < 3; ++i) {
    GdiPoint r = Rotate(base[i].x, base[i].y, a);
    out[i] = {r.x + tx, r.y + ty};
  }
}

// ---- construction ----------------------------------------------------------------

CLineBlock::CLineBlock() {
  // The new line takes its first reference here, before its handle is created.
  AddRef();
  m_handle = objreg_create_handle(OBJ_LINE, this, nullptr);
  SetRect(0, 0, 0, 0);
}

CLineBlock::CLineBlock(const CLineBlock& o) : CBlock(o) {
  m_pen = o.m_pen;
  m_arrows = o.m_arrows;
  std::copy(o.m_startArrow, o.m_startArrow + 3, m_startArrow);
  std::copy(o.m_endArrow, o.m_endArrow + 3, m_endArrow);
  m_arrowLength = o.m_arrowLength;
  m_arrowWidth = o.m_arrowWidth;
  m_endX = o.m_endX;
  m_endY = o.m_endY;
  AddRef();
  // The copy gets a handle of its own, so scripts can tell it from its source.
  m_handle = objreg_create_handle(OBJ_LINE, this, nullptr);
  // Sets the end points, which are not copied above, and works out the base rectangle from them.
  SetRect(o.m_x1, o.m_y1, o.m_x2, o.m_y2);
}

// ---- geometry --------------------------------------------------------------------

int CLineBlock::SetRect(int x1, int y1, int x2, int y2) {
  // The ends are kept in the order given, since x1 > x2 or y1 > y2 is how the line's direction is
  // stored.
  m_x1 = x1;
  m_y1 = y1;
  m_x2 = x2;
  m_y2 = y2;
  GdiRectL r = EndPointRect();
  // The base rectangle gets at least one unit of extent along both axes. A horizontal line from
  // (0, 50) to (100, 50) has top 49 and bottom 50; a vertical one at x = 20 has left 20 and right
  // 21. The end points themselves stay as given.
  if (x1 == x2) r.right = r.left + 1;
  if (y1 == y2) r.top = r.bottom - 1;
  return CBlock::SetRect(r.left, r.top, r.right, r.bottom);
}

// Computed from the ends without the extra unit SetRect adds, so the width or height can be zero
// here.
GdiRectL CLineBlock::EndPointRect() const {
  return {std::min(m_x1, m_x2), std::min(m_y1, m_y2), std::max(m_x1, m_x2), std::max(m_y1, m_y2)};
}

GdiRectL CLineBlock::GetInvalidRect() const {
  GdiRectL r = EndPointRect();
  // The margin must cover the arrow heads, which reach half their width to either side of the
  // line. A width of 40 gives 20 + 3 = 23; widths below 10 get a flat 10.
  int d = m_arrowWidth < 10 ? 10 : m_arrowWidth / 2 + 3;
  return {r.left - d, r.top - d, r.right + d, r.bottom + d};
}

GdiRectL CLineBlock::OffsetRect(int dx, int dy) {
  m_x1 += dx;
  m_x2 += dx;
  m_y1 += dy;
  m_y2 += dy;
  // Shifts the base rectangle as it stands instead of deriving it again, so a rectangle widened by
  // RestoreUndoState keeps its extra margin. The diagram coordinates are not updated here.
  GdiRectL r = GetRect();
  CBlock::SetRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
  return GetRect();
}

void CLineBlock::CalcArrows() {
  // The end head points along the line and the start head the opposite way; adding or subtracting
  // pi by sign keeps that angle between -pi and pi. For a zero-length line atan2 gives 0, so the
  // end head points right and the start head left.
  double a = std::atan2(double(m_y2 - m_y1), double(m_x2 - m_x1));
  ArrowTriangle(m_x2, m_y2, a, m_arrowLength, m_arrowWidth, m_endArrow);
  ArrowTriangle(m_x1, m_y1, a >= 0 ? a - M_PI : a + M_PI, m_arrowLength, m_arrowWidth, m_startArrow);
}

void CLineBlock::FitInto(int X, int Y, int Wn, int Hn) {
  // Maps the box of the end points onto the new box, each end keeping its relative place, so the
  // direction survives. The line (100, 0)-(0, 50) fitted to X = 10, Y = 20, Wn = 200, Hn = 100
  // becomes (210, 20)-(10, 120). The products are formed in 64 bits so that they do not overflow
  // before the division.
  const int64_t DX = std::abs(int64_t(m_x2) - m_x1), DY = std::abs(int64_t(m_y2) - m_y1);
  const int mx = std::min(m_x1, m_x2), my = std::min(m_y1, m_y2);
  // A zero extent has no scale: keep scale 1 along it.
  auto mapX = [&](int x) { return DX ? X + int(int64_t(x - mx) * Wn / DX) : X + (x - mx); };
  auto mapY = [&](int y) { return DY ? Y + int(int64_t(y - my) * Hn / DY) : Y + (y - my); };
  SetRect(mapX(m_x1), mapY(m_y1), mapX(m_x2), mapY(m_y2));
}

// Handle 1 is the start point in HitTestHandles, while Track moves the second end; swapping the
// ends lets the former start be dragged. A single arrow flag is swapped too (1 ^ 3 = 2, 2 ^ 3 =
// 1), so the head stays at the same place on the page. With both heads or none there is nothing to
// swap.
void CLineBlock::FlipByHandle(int handle) {
  if (handle != 1) return;
  SetRect(m_x2, m_y2, m_x1, m_y1);
  if (m_arrows == 1 || m_arrows == 2) m_arrows = uint16_t(m_arrows ^ 3);
}

// ---- drawing -----------------------------------------------------------------------

void CLineBlock::Draw(GdiDC* dc, HANDL gc) {
  if (!dc) return;
  // The triangles are derived anew at every drawing, so code that moves the ends or changes the
  // head size need not update them.
  CalcArrows();
  if (gc) {
    G_LINESTYLE pen = m_pen;
    G_SetLineIndirect(gc, &pen);
    G_SetSolidBrush(gc, m_pen.color);
    // The transformation mode is remembered, set to 0 for the conversion and the polyline, and put
    // back afterwards so that later drawing on this graph finds its own mode.
    const int mode = G_GetTransformation(gc);
    G_SetTransformation(gc, 0);
    // The polyline is given the index range 1 to 2, so element 0 of both arrays stays unused.
    double x[3], y[3];
    G_LCtoWC(gc, m_x1, m_y1, &x[1], &y[1]);
    G_LCtoWC(gc, m_x2, m_y2, &x[2], &y[2]);
    G_ResetPolyline();
    G_Polyline(gc, x, y, 1, 2);
    // Arrow heads of dashed lines get solid outlines.
    G_SetLine(gc, 0, m_pen.width, m_pen.color);
    G_SetTransformation(gc, mode);
  } else {
    // Without a graph, style 5 (the null pen) draws no line, and the other styles come out solid.
    dc->SelectPen(GdiPen{uint32_t((m_pen.style & 0xFF) == 5 ? GDI_PS_NULL : GDI_PS_SOLID), m_pen.width,
                         m_pen.color});
    dc->MoveTo(m_x1, m_y1);
    dc->LineTo(m_x2, m_y2);
  }
  if (!(m_arrows & 3)) return;
  GdiBrush oldBrush = dc->SelectBrush(GdiBrush{GDI_BS_SOLID, m_pen.color, 0});
  GdiPen oldPen = dc->GetPen();
  // With a graph the solid outline was set by G_SetLine above; otherwise it is selected here, so
  // the heads are outlined even when the line has the null pen.
  if (!gc) dc->SelectPen(GdiPen{GDI_PS_SOLID, m_pen.width, m_pen.color});
  if (m_arrows & 1) dc->Polygon(m_startArrow, 3);
  if (m_arrows & 2) dc->Polygon(m_endArrow, 3);
  if (!gc) dc->SelectPen(oldPen);
  dc->SelectBrush(oldBrush);
}

void CLineBlock::DrawTrackFrame(GdiDC* dc) {
  if (!dc) return;
  // Inverts the pixels, so drawing the same frame a second time removes it.
  int old = dc->SetROP2(GDI_R2_NOT);
  dc->MoveTo(m_x1, m_y1);
  dc->LineTo(m_x2, m_y2);
  dc->SetROP2(old);
}

void CLineBlock::DrawSelection(GdiDC* dc, int show) {
  if (!dc || dc->Kind() == GdiKind::Printer || (m_attributes & 0x100)) return;
  GdiRectL h = GetHandleExtent(dc);
  // The handles are inverted onto the screen, so a second call with the same arguments takes them
  // away again. With show set they are filled, otherwise just outlined.
  int oldRop = dc->SetROP2(GDI_R2_NOT);
  GdiPen oldPen = dc->SelectPen(GdiPen{GDI_PS_SOLID, 1, 0});
  GdiBrush oldBrush = dc->SelectBrush(show ? GdiBrush{GDI_BS_SOLID, 0, 0} : GdiBrush{GDI_BS_NULL, 0, 0});
  dc->Rectangle(m_x1 + h.left, m_y1 + h.top, m_x1 + h.right, m_y1 + h.bottom);
  // The second handle is left out when the ends lie within 2 units of each other along both axes:
  // two inverted squares on one spot would cancel out.
  if (std::abs(m_x2 - m_x1) > 2 || std::abs(m_y2 - m_y1) > 2)
    dc->Rectangle(m_x2 + h.left, m_y2 + h.top, m_x2 + h.right, m_y2 + h.bottom);
  dc->Flush();
  dc->SelectBrush(oldBrush);
  dc->SelectPen(oldPen);
  dc->SetROP2(oldRop);
}

// ---- hit tests ---------------------------------------------------------------------------

int CLineBlock::HitTestHandles(GdiDC* dc, GdiPoint pt) {
  GdiRectL h = GetHandleExtent(dc);
  // The start is tested first, so it wins where the two handles overlap. The result is 1 for the
  // start, 7 for the end and 0 for neither.
  if (InHalfOpen(pt, {m_x1 + h.left, m_y1 + h.top, m_x1 + h.right, m_y1 + h.bottom})) return 1;
  if (InHalfOpen(pt, {m_x2 + h.left, m_y2 + h.top, m_x2 + h.right, m_y2 + h.bottom})) return 7;
  return 0;
}

int CLineBlock::HitTest(GdiDC* dc, GdiPoint pt) {
  GdiRectL h = GetHandleExtent(dc);
  const int w = h.right, hh = h.bottom;
  // Turns the line onto the x axis, so that the test becomes one against an upright box grown by
  // the handle extent. The point is measured back from the second end: for the line (0, 0)-(100,
  // 0) and an extent of 5, the point (50, 3) becomes (50, -3), inside -5 to 105 by -5 to 5, and is
  // a hit; (50, 8) becomes (50, -8) and misses.
  const double t = -std::atan2(double(m_y2 - m_y1), double(m_x2 - m_x1));
  GdiPoint line = Rotate(m_x2 - m_x1, m_y2 - m_y1, t);
  GdiPoint p = Rotate(m_x2 - pt.x, m_y2 - pt.y, t);
  return InHalfOpen(p, {-w, -hh, line.x + w, line.y + hh}) ? 1 : 0;
}

// ---- dragging -------------------------------------------------------------------------------

int CLineBlock::BeginTrack(GdiDC* dc, int x, int y, int flags) {
  if (m_x1 != m_x2 || m_y1 != m_y2) DrawTrackFrame(dc);
  // A resize keeps both ends and notes where the pointer started. Without the flag the line
  // collapses to the pressed point, from which Track then pulls out the second end.
  if (flags & TRACK_RESIZE) {
    DrawTrackFrame(dc);
    m_trackOrigin = {x, y};
    return 1;
  }
  SetRect(x, y, x, y);
  m_trackOrigin = {x, y};
  return 1;
}

int CLineBlock::Track(GdiDC* dc, int x, int y, int flags) {
  // The movement is counted from the previous call, not from the start of the drag. If both axis
  // flags are set, the horizontal one wins.
  int dx = x - m_trackOrigin.x, dy = y - m_trackOrigin.y;
  if (flags & TRACK_HORIZONTAL)
    dy = 0;
  else if (flags & TRACK_VERTICAL)
    dx = 0;
  int old = dc ? dc->SetROP2(GDI_R2_NOT) : 0;
  // Inverting the old position erases the frame drawn there; the new position is inverted further
  // down. Without a device context the line still moves, just undrawn.
  if (dc) {
    dc->MoveTo(m_x1, m_y1);
    dc->LineTo(m_x2, m_y2);
  }
  int x1 = m_x1, y1 = m_y1, x2 = m_x2 + dx, y2 = m_y2 + dy;
  // The second end follows the pointer in either case; the start goes along when the whole line is
  // being moved.
  if (flags & TRACK_MOVE) {
    x1 += dx;
    y1 += dy;
  }
  if (dc) {
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
    dc->SetROP2(old);
  }
  // The origin takes the full pointer position even when one axis is locked, so the suppressed
  // movement is dropped and does not pile up. With TRACK_HORIZONTAL, going from (10, 10) to (15,
  // 18) moves the end by (5, 0) and sets the origin to (15, 18).
  m_trackOrigin = {x, y};
  SetRect(x1, y1, x2, y2);
  return 1;
}

GdiRectL CLineBlock::EndTrack(GdiRectL* out, GdiDC*, int x, int y, int flags) {
  // Applies the movement left over since the last Track call.
  int dx = x - m_trackOrigin.x, dy = y - m_trackOrigin.y;
  if (flags & TRACK_HORIZONTAL)
    dy = 0;
  else if (flags & TRACK_VERTICAL)
    dx = 0;
  int x1 = m_x1, y1 = m_y1, x2 = m_x2 + dx, y2 = m_y2 + dy;
  if (flags & TRACK_MOVE) {
    x1 += dx;
    y1 += dy;
  }
  // A drag that ends where it began leaves a line one unit long, so it still has a direction.
  if (x1 == x2 && y1 == y2) x2 = x1 + 1;
  SetRect(x1, y1, x2, y2);
  // The drop position becomes the new anchor; otherwise an anchored line would jump back at the
  // next WorldToLogical.
  LogicalToWorld();
  GdiRectL inv = GetInvalidRect();
  if (out) *out = inv;
  return inv;
}

// ---- anchoring --------------------------------------------------------------------------------

void CLineBlock::LogicalToWorld() {
  // Without an owner or its graph there is nothing to convert with, and the old diagram
  // coordinates stay.
  if (!m_owner) return;
  HANDL gc = m_owner->GetGraphics();
  if (!gc) return;
  double x, y;
  G_LCtoWC(gc, m_x1, m_y1, &x, &y);
  // ScaleInverse undoes the axis scaling, so the anchor is kept in unscaled values. WorldToLogical
  // applies ScaleTransform before converting back; the two must stay a matching pair.
  m_worldX = ScaleInverse(m_owner->XScaleType(), x);
  m_worldY = ScaleInverse(m_owner->YScaleType(), y);
  G_LCtoWC(gc, m_x2, m_y2, &x, &y);
  m_endX = ScaleInverse(m_owner->XScaleType(), x);
  m_endY = ScaleInverse(m_owner->YScaleType(), y);
}

void CLineBlock::WorldToLogical() {
  if (!m_owner) return;
  // For an unanchored line the page position is the master, so the diagram coordinates are
  // refreshed from it and the line does not move.
  if (!(m_state & BLOCK_ANCHORED)) {
    LogicalToWorld();
    return;
  }
  HANDL gc = m_owner->GetGraphics();
  if (!gc) return;
  const int xt = m_owner->XScaleType(), yt = m_owner->YScaleType();
  GdiPoint s{0, 0}, e{0, 0};
  // Both ends must convert before anything changes; if one fails, the line stays where it was.
  if (!G_WCtoLC(gc, ScaleTransform(xt, m_worldX), ScaleTransform(yt, m_worldY), &s)) return;
  if (!G_WCtoLC(gc, ScaleTransform(xt, m_endX), ScaleTransform(yt, m_endY), &e)) return;
  int PW = 3000, PH = 2000;
  if (CDocPage* page = GetPage()) {
    PW = page->Width();
    PH = page->Height();
  }
  // Taken before SetRect replaces the ends. The axes are limited separately: with w = 300, a start
  // converted to x = -250 goes to -100 and the end to 200, while y keeps its converted values
  // unless it is out of range too.
  const int w = m_x2 - m_x1, h = m_y2 - m_y1;
  // The start point stays on the page (a margin of 1 cm at the top and
  // left); the end point then keeps the line's previous extent.
  if (s.x < -100) {
    s.x = -100;
    e.x = -100 + w;
  }
  if (s.x > PW) {
    s.x = PW;
    e.x = PW + w;
  }
  // Page y grows upwards from the top edge at 0, so 100 is above the page and -PH is its bottom
  // edge.
  if (s.y > 100) {
    s.y = 100;
    e.y = 100 + h;
  }
  if (s.y < -PH) {
    s.y = -PH;
    e.y = -PH + h;
  }
  SetRect(s.x, s.y, e.x, e.y);
}

// ---- storage ------------------------------------------------------------------------------------

void CLineBlock::Serialize(fc::CArchive& ar) {
  SerializeWithName(ar);
  // The structure is filled from the line in both directions; after loading it is copied back,
  // ending in SetRect. The end anchor is not handed to this record.
  LINEGEOMETRY g = Geometry(*this);
  SerializeRec103(ar, &g, &m_pen);
  if (ar.IsLoading()) ApplyGeometry(*this, g);
}

void CLineBlock::NewSerialize(fc::CArchive& ar) {
  NewSerializeWithName(ar);
  LINEGEOMETRY g = Geometry(*this);
  // Storing passes the end anchor for anchored lines and null for the others. Loading hands over
  // the present values and takes back whatever the call left in them.
  double anchors[2] = {m_endX, m_endY};
  if (ar.IsStoring()) {
    NewSerializeRec269(ar, &g, &m_pen, (m_state & BLOCK_ANCHORED) ? anchors : nullptr);
    return;
  }
  NewSerializeRec269(ar, &g, &m_pen, anchors);
  m_endX = anchors[0];
  m_endY = anchors[1];
  ApplyGeometry(*this, g);
}

// ---- undo ------------------------------------------------------------------------------------------

int CLineBlock::SaveUndoState(int kind, int noStackEntry) {
  // Undo belongs to the page, so a line without one records nothing and returns 0.
  CDocPage* page = GetPage();
  if (!page) return 0;
  // The string ids name the undo step shown on the stack. Kinds not listed give 0 and are refused
  // before anything is added.
  int id = kind == UNDO_BLOCK_MOVE ? 10012 : kind == UNDO_BLOCK_EDIT ? 10011
         : kind == UNDO_BLOCK_NAME ? 10056 : 0;
  if (!id) return 0;
  // A caller that has already opened a step of its own passes a nonzero noStackEntry, and the
  // record is added without another entry.
  if (!noStackEntry) page->GetUndoStack().AppendObject(LoadResString(id).c_str(), this);
  // The base does the work for a name; it gets 1 because the stack entry, if wanted, was made just
  // above.
  if (kind == UNDO_BLOCK_NAME) return CBlock::SaveUndoState(kind, 1);
  Bytes b;
  if (kind == UNDO_BLOCK_MOVE) {
    b.u32(uint32_t(m_x1));
    b.u32(uint32_t(m_y1));
    b.u32(uint32_t(m_x2));
    b.u32(uint32_t(m_y2));
  } else {
    // The block part as the base records it, then the line data and the
    // end anchor.
    std::string block = PackBlockEdit(*this);
    // The length in front lets RestoreUndoState cut out the base part without knowing its layout.
    b.u32(uint32_t(block.size()));
    b.out += block;
    PackLine(b, *this);
    b.f64(m_endX);
    b.f64(m_endY);
  }
  void* data = x_malloc(b.out.size());
  if (!data) return 0;
  std::memcpy(data, b.out.data(), b.out.size());
  // When the record is refused the buffer is still ours and must be freed here.
  if (!AddUndoRecord(kind, data, int(b.out.size()))) {
    x_free(data);
    return 0;
  }
  return 1;
}

void CLineBlock::RestoreUndoState(UNDORECORD* record) {
  if (!record || !record->data) return;
  Reader r{static_cast<const uint8_t*>(record->data), size_t(record->size)};
  if (record->kind == UNDO_BLOCK_MOVE) {
    int32_t v[4];
    for (int32_t& x : v) x = int32_t(r.u32());
    // The values are read in full before the check, so a record that is too short leaves the line
    // unchanged.
    if (!r.ok) return;
    SetRect(v[0], v[1], v[2], v[3]);
    // After undoing a move the base rectangle is the box of the ends widened by the full arrow
    // width: ends spanning (0, 0)-(100, 50) with width 20 give (-20, -20)-(120, 70). The next
    // SetRect makes it tight again.
    const int d = m_arrowWidth > 0 ? m_arrowWidth : 0;
    GdiRectL e = EndPointRect();
    CBlock::SetRect(e.left - d, e.top - d, e.right + d, e.bottom + d);
    return;
  }
  if (record->kind != UNDO_BLOCK_EDIT) {
    CBlock::RestoreUndoState(record);
    return;
  }
  uint32_t n = r.u32();
  // Refuses a length that reaches past the end of the data, before a pointer is formed from it.
  if (!r.ok || n > r.n - r.at) return;
  UNDORECORD base;
  base.kind = UNDO_BLOCK_EDIT;
  // Points into the middle of this record's own buffer, without a copy.
  base.data = const_cast<uint8_t*>(r.p + r.at);
  base.size = int32_t(n);
  r.at += n;
  G_LINESTYLE pen;
  pen.style = int32_t(r.u32());
  pen.width = int32_t(r.u32());
  pen.color = r.u32();
  uint16_t arrows = uint16_t(r.u16());
  GdiPoint tri[6];
  for (GdiPoint& p : tri) p = {int32_t(r.u32()), int32_t(r.u32())};
  int32_t len = int32_t(r.u32()), wid = int32_t(r.u32());
  int32_t e[4];
  for (int32_t& x : e) x = int32_t(r.u32());
  double ex = r.f64(), ey = r.f64();
  // Nothing has been applied up to here, so a truncated record cannot leave the line half
  // restored. The base part goes first, and SetRect below then settles the rectangle from the end
  // points.
  if (!r.ok) return;
  CBlock::RestoreUndoState(&base);
  base.data = nullptr;  // not ours to free
  m_pen = pen;
  m_arrows = arrows;
  std::copy(tri, tri + 3, m_startArrow);
  std::copy(tri + 3, tri + 6, m_endArrow);
  m_arrowLength = len;
  m_arrowWidth = wid;
  SetRect(e[0], e[1], e[2], e[3]);
  m_endX = ex;
  m_endY = ey;
}

// ---- menus and properties -----------------------------------------------------------------------

int CLineBlock::OnShowMenu(int x, int y, int) { return ShowScriptMenu("LBOnShowMenu", GetHandle(), x, y); }

int CLineBlock::GetHandleOfType(const char* typeName) const {
  return typeName && x_ascii_casecmp(typeName, "OBJ_LINE") == 0 ? m_handle : 0;
}

int CLineBlock::EditProperties(GdiRectL* invalid, int, int, void* parent) {
  // Brings the diagram coordinates up to date, since the dialog shows them even for an unanchored
  // line.
  if (!(m_state & BLOCK_ANCHORED)) WorldToLogical();
  LineDlgData d;
  d.pen = m_pen;
  d.arrows = m_arrows;
  d.arrowLength = m_arrowLength;
  d.arrowWidth = m_arrowWidth;
  d.x1 = m_x1;
  d.y1 = m_y1;
  d.x2 = m_x2;
  d.y2 = m_y2;
  d.protection = m_attributes;
  d.startX = m_worldX;
  d.startY = m_worldY;
  d.endX = m_endX;
  d.endY = m_endY;
  d.anchoring = (m_state & BLOCK_ANCHORED) ? 1 : 0;
  // Sizes are held in tenths of a millimetre, so 25 is shown as 2.5 mm.
  d.arrowWidthMm = m_arrowWidth * 0.1;
  d.arrowLengthMm = m_arrowLength * 0.1;
  CLineDlg dlg(&d, parent);
  if (dlg.DoModal() != 1) return 0;
  // Saved after the dialog is confirmed and before the first change, so cancelling leaves no undo
  // step.
  SaveUndoState(UNDO_BLOCK_EDIT, 0);
  m_pen = d.pen;
  m_arrows = d.arrows;
  m_arrowLength = d.arrowLength;
  m_arrowWidth = d.arrowWidth;
  SetRect(d.x1, d.y1, d.x2, d.y2);
  m_attributes = d.protection;
  m_worldX = d.startX;
  m_worldY = d.startY;
  m_endX = d.endX;
  m_endY = d.endY;
  if (d.anchoring)
    m_state |= BLOCK_ANCHORED;
  else
    m_state = uint16_t(m_state & ~BLOCK_ANCHORED);
  // Must follow the change of the anchoring bit, which decides which entries count: anchored, the
  // diagram coordinates overrule the page positions just set; unanchored, they are recomputed from
  // them.
  WorldToLogical();
  if (invalid) *invalid = GetInvalidRect();
  SetModifiedFlag(1);
  return 1;
}

// ---- the script object ------------------------------------------------------------------------------

namespace {

intptr_t Fail(ObjStatus* st, uint32_t code) {
  st->error = int32_t(code);
  return 0;
}

// Four values in cm as page units (x 100, truncated); false for NaN or a
// value beyond the 32-bit range.
bool FourUnits(const Datum& a, int v[4]) {
  for (int i = 0; i < 4; ++i) {
    double x = std::trunc(SvElem(a, i + 1) * 100);
    // Written as a negated range test because NaN fails both comparisons and so is refused too.
    if (!(x >= -2147483648.0 && x <= 2147483647.0)) return false;
    v[i] = int(x);
  }
  return true;
}

intptr_t LineGet(CLineBlock* l, int id, Datum* args, ObjStatus* st) {
  // Properties answered here; other ids go to the getter shared by blocks. The list must match the
  // cases of the switch below.
  const bool own = id == 2 || id == 3 || id == 6 || id == 16 || id == 18 || (id >= 20 && id <= 24);
  if (!own) return BlockCommonGet(l, id, args, st);
  if (st->nargs != 0) return Fail(st, QL_E_NARGS);
  int32_t err = 0;
  Datum* r = nullptr;
  GdiRectL e = l->EndPointRect();
  auto four = [&](double a, double b, double c, double d) {
    // Elements are filled from index 1. If the matrix cannot be made, r stays null and err carries
    // the reason.
    if ((r = SvMatrix(1, 4, &err))) {
      double* v = r[1].u.m.re;
      v[1] = a;
      v[2] = b;
      v[3] = c;
      v[4] = d;
    }
  };
  switch (id) {
    // Properties 2 and 3 describe the box of the ends, in cm, as two corners or as corner and
    // size; they do not tell the direction. Property 20 does, as it returns the ends in their own
    // order.
    case 2: four(e.left * 0.01, e.top * 0.01, e.right * 0.01, e.bottom * 0.01); break;
    case 3: four(e.left * 0.01, e.top * 0.01, (e.right - e.left) * 0.01, (e.bottom - e.top) * 0.01); break;
    case 6: {
      int h = NewPenHandle(l->m_pen);
      if (!h) err = int32_t(QL_E_NOMEM);
      else r = SvNumber(h, &err);
      break;
    }
    case 16: four(l->m_worldX, l->m_worldY, l->m_endX, l->m_endY); break;
    case 18: r = SvNumber((l->m_state & BLOCK_ANCHORED) ? 1 : 0, &err); break;
    case 20: four(l->m_x1 * 0.01, l->m_y1 * 0.01, l->m_x2 * 0.01, l->m_y2 * 0.01); break;
    case 21: r = SvNumber(l->m_arrows & 1, &err); break;
    case 22: r = SvNumber((l->m_arrows >> 1) & 1, &err); break;
    case 23: r = SvNumber(l->m_arrowLength * 0.1, &err); break;
    case 24: r = SvNumber(l->m_arrowWidth * 0.1, &err); break;
    default: break;
  }
  st->error = err;
  return reinterpret_cast<intptr_t>(r);
}

intptr_t LineSet(CLineBlock* l, int id, Datum* args, ObjStatus* st) {
  const bool four = id == 2 || id == 3 || id == 16 || id == 20;
  const bool one = id == 6 || id == 18 || (id >= 21 && id <= 24);
  if (!four && !one) return BlockCommonSet(l, id, args, st);
  // The checks run before any undo state is saved, so a refused call leaves no undo step behind.
  if (st->nargs != 1) return Fail(st, QL_E_NARGS);
  const Datum& a = args[1];
  if (!SvIsReal(a)) return Fail(st, QL_E_ARGTYPE);
  if (four && SvCount(a) != 4) return Fail(st, QL_E_ARGTYPE);
  if (one && SvCount(a) != 1) return Fail(st, QL_E_ARGFORMAT);
  int v[4];
  switch (id) {
    case 2: {
      if (!FourUnits(a, v)) return 0;
      // The corners must lie within 42 cm of the origin (4200 units) and be in ascending order. A
      // refusal returns 0 without setting an error.
      for (int x : v)
        if (x < -4200 || x > 4200) return 0;
      if (v[0] > v[2] || v[1] > v[3]) return 0;
      l->SaveUndoState(UNDO_BLOCK_MOVE, 0);
      l->FitInto(v[0], v[1], v[2] - v[0], v[3] - v[1]);
      return 1;
    }
    case 3:
      if (!FourUnits(a, v)) return 0;
      l->SaveUndoState(UNDO_BLOCK_MOVE, 0);
      l->FitInto(v[0], v[1], v[2], v[3]);
      return 1;
    case 6: {
      auto* pen = static_cast<G_LINESTYLE*>(objreg_lookup_typed(SvInt(a), "OBJ_PEN"));
      if (!pen) return 0;
      l->SaveUndoState(UNDO_BLOCK_EDIT, 0);
      // The pen is copied by value, so later changes to the pen object do not reach the line.
      l->m_pen = *pen;
      return 1;
    }
    case 16:
      l->SaveUndoState(UNDO_BLOCK_MOVE, 0);
      l->m_worldX = SvElem(a, 1);
      l->m_worldY = SvElem(a, 2);
      l->m_endX = SvElem(a, 3);
      l->m_endY = SvElem(a, 4);
      // The bit must be set before WorldToLogical; on an unanchored line that call would overwrite
      // the coordinates just given with those of the old position.
      l->m_state |= BLOCK_ANCHORED;
      l->WorldToLogical();
      return 1;
    case 18:
      l->SaveUndoState(UNDO_BLOCK_EDIT, 0);
      // The low 16 bits decide, so 65536 counts as off.
      if (SvInt(a) & 0xFFFF)
        l->m_state |= BLOCK_ANCHORED;
      else
        l->m_state = uint16_t(l->m_state & ~BLOCK_ANCHORED);
      l->WorldToLogical();
      return 1;
    case 20:
      if (!FourUnits(a, v)) return 0;
      l->SaveUndoState(UNDO_BLOCK_MOVE, 0);
      l->SetRect(v[0], v[1], v[2], v[3]);
      return 1;
    case 21:
    case 22: {
      l->SaveUndoState(UNDO_BLOCK_EDIT, 0);
      const uint16_t bit = id == 21 ? 1 : 2;
      if (SvInt(a) != 0)
        l->m_arrows |= bit;
      else
        l->m_arrows = uint16_t(l->m_arrows & ~bit);
      return 1;
    }
    case 23:
    case 24: {
      double mm = SvElem(a, 1);
      // Accepts 0 to 20 mm; NaN fails the test as well. The value is then rounded to tenths: 2.25
      // mm gives 22.5 and is stored as 23.
      if (!(mm >= 0 && mm <= 20)) return 0;
      l->SaveUndoState(UNDO_BLOCK_EDIT, 0);
      (id == 23 ? l->m_arrowLength : l->m_arrowWidth) = int32_t(RoundAway(mm * 10));
      return 1;
    }
    default: return 0;
  }
}

}  // namespace

intptr_t ObjLineCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* l = static_cast<CLineBlock*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: {
      CLineBlock* source = nullptr;
      // The optional argument is the handle of a line to copy. Without it, or when it does not
      // name a line, the default line from the settings is the pattern.
      if (st->nargs == 1 && SvIsReal(args[1]) && SvCount(args[1]) == 1)
        source = static_cast<CLineBlock*>(objreg_lookup_typed(SvInt(args[1]), "OBJ_LINE"));
      if (!source) source = GetBrenvikSettings().defaultLine;
      auto* n = new CLineBlock(*source);
      // The new line belongs to no layer yet, whatever the pattern's owner was.
      n->SetOwner(nullptr);
      return n->GetHandle();
    }
    case OBJ_MSG_DESTROY: return BlockScriptDestroy(l);
    case OBJ_MSG_GET: return LineGet(l, method, args, st);
    case OBJ_MSG_SET:
      // The page is asked for when the line has an owner; a line without one passes null.
      return OutlineAfterSet(l, MarkedSet(l->GetOwner() ? l->GetPage() : nullptr, st,
                                           [&] { return LineSet(l, method, args, st); }),
                             st);
    case OBJ_MSG_NAME_CHANGED: return BlockScriptNameChanged(l);
    default: return 0;
  }
}
