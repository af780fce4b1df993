// Isolines: clipping to the hull, labels along a segment and near a pick,
// deletion, hit tests, drawing and selection marks; and the label
// operations of the contour set.
#include <algorithm>
#include <cmath>

#include "contour_private.h"

namespace {

// The clip record of the graphics library from two corners in any order.
void RectFromCorners(double x1, double y1, double x2, double y2, double* rect) {
  // The record holds y before x: corners (5,1) and (2,7) give {1, 7, 2, 5}.
  rect[0] = std::min(y1, y2);
  rect[1] = std::max(y1, y2);
  rect[2] = std::min(x1, x2);
  rect[3] = std::max(x1, x2);
}

// The foot of the perpendicular from c onto the line through a and b; c
// itself when a and b coincide.
G_DPOINT ProjectOntoLine(const G_DPOINT& a, const G_DPOINT& b, const G_DPOINT& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, len2 = ux * ux + uy * uy;
  if (len2 == 0) return c;
  // t is the position along a to b and is not limited to 0..1. With a = (0,0), b = (4,0) and c =
  // (6,3), t is 24/16 = 1.5 and the foot is (6,0).
  const double t = ((c.x - a.x) * ux + (c.y - a.y) * uy) / len2;
  return G_DPOINT{a.x + t * ux, a.y + t * uy};
}

// A missing hull limits nothing here, whereas ClipToHull and InsertLabelsAlong do nothing without
// one.
int Contains(const CHull* hull, const G_DPOINT& p) { return hull ? hull->Contains(p) : 1; }

}  // namespace

// The angle is measured between the converted positions, not the data values, so the axis scales
// count. It is folded into -90..90 degrees to keep text from standing on its head: a direction of
// 135 degrees becomes -45. Without a usable context the result is 0.
double LabelAngle(HANDL ctx, const G_DPOINT& p, const G_DPOINT& q) {
  if (!ctx || G_GetTransformation(ctx) < 0) return 0;
  const double px = G_GetPosX(ctx, p.x), py = G_GetPosY(ctx, p.y);
  const double qx = G_GetPosX(ctx, q.x), qy = G_GetPosY(ctx, q.y);
  const double dx = qx - px;
  // A vertical segment gives 90 whether it runs up or down.
  if (std::fabs(dx) <= 1e-8) return 90;
  double a = std::atan2(qy - py, dx) * 180 / M_PI;
  if (a > 90) a -= 180;
  if (a < -90) a += 180;
  return a;
}

// The flags select a logarithm or a square that keeps the sign, so -3 becomes -9. The bits for
// both axes are tested together, hence a caller must mask the flags down to one axis first, as
// DrawHandles does with 0x82 and 0x104.
double AxisScaleValue(int flags, double v) {
  if (flags & (0x02 | 0x04)) return std::log10(v);
  if (flags & (0x80 | 0x100)) return v * std::fabs(v);
  return v;
}

// ---- labels --------------------------------------------------------------------

void CLabel::Draw(HANDL ctx, const LabelBlock& block) const {
  // Text style, alignment and brush are taken from the context, so the level's PrepareDrawing must
  // have run before. Only the pen is changed for the box and put back at the end.
  if (!visible || !ctx) return;
  G_LINESTYLE saved{};
  if (!G_GetLineIndirect(ctx, &saved)) return;
  G_SetLine(ctx, block.flags & ISO_LABEL_FRAME ? 0 : 5, saved.width, saved.color);
  const double size[2] = {block.boxWidth, block.boxHeight};
  // Horizontal wins when both orientation bits are set; with neither bit set nothing is drawn.
  // DrawLabelsApart follows the same precedence when it computes its boxes.
  if (block.flags & ISO_LABEL_HORIZONTAL) {
    G_RectAngle(ctx, pos.x, pos.y, size, 0);
    G_TextWithAlign(ctx, 0, pos.x, pos.y, block.text.c_str(), nullptr);
  } else if (block.flags & ISO_LABEL_GRADIENT) {
    // The current style is read back and only its angle replaced, which keeps the colour that
    // PrepareDrawing chose, including the background colour used for erasing.
    G_TEXTSTYLE font{};
    G_GetTextStyle(ctx, &font);
    font.angle = angle;
    G_SetTextStyle(ctx, &font);
    G_RectAngle(ctx, pos.x, pos.y, size, angle);
    G_TextWithAlign(ctx, 0, pos.x, pos.y, block.text.c_str(), nullptr);
  }
  G_SetLineIndirect(ctx, &saved);
}

// ---- isolines ------------------------------------------------------------------

CIsoline::CIsoline(const G_DPOINT* pts1, int32_t n)
    : poly_(std::make_unique<CPolygon>(pts1, n)) {}

// Each run of consecutive points inside the hull becomes one piece, with first and last as
// inclusive point indices and start and end as the refined border points. If points 3 to 5 of 6
// are inside, first is 3, last is 5, start lies between points 2 and 3 and end between 5 and 6.
// Without a hull there are no pieces, and DrawLines then draws nothing.
void CIsoline::ClipToHull(const CHull* hull) {
  pieces_.clear();
  if (!poly_ || !hull || poly_->count() == 0) return;
  const CPolygon& P = *poly_;
  bool open = false;
  CLineIndex piece;
  for (int32_t i = 1; i <= P.count(); ++i) {
    const bool in = hull->Contains(P[i]) != 0;
    if (in && !open) {
      piece = CLineIndex{};
      piece.first = i;
      // Point 1 has no predecessor, as slot 0 is not a point, so a line that begins inside starts
      // at its own first point.
      piece.start = i == 1 ? P[1] : hull->RefineCrossing(P[i], P[i - 1]);
      open = true;
    } else if (!in && open) {
      piece.end = hull->RefineCrossing(P[i - 1], P[i]);
      piece.last = i - 1;
      pieces_.push_back(piece);
      open = false;
    }
  }
  // The line ended while still inside, so its last point closes the piece without any refinement.
  if (open) {
    piece.end = P[P.count()];
    piece.last = P.count();
    pieces_.push_back(piece);
  }
}

// Labels outside are only hidden, not removed, so a later hull can show them again.
void CIsoline::UpdateLabelVisibility(const CHull* hull) {
  for (CLabel& l : labels_) l.visible = Contains(hull, l.pos);
}

// Puts a label at each crossing of the polygon with the segment from (x1,y1) to (x2,y2). Unless
// the flags say model only, each label is drawn at once, so the caller must have prepared the
// context and must pass the block of the level that owns this line.
int CIsoline::InsertLabelsAlong(HANDL ctx, int flags, double x1, double y1, double x2, double y2,
                                const CHull* hull, const LabelBlock& block) {
  if (!poly_ || !hull) return 0;
  const CPolygon& P = *poly_;
  const double R[2] = {x1, y1}, S[2] = {x2, y2};
  // Start values far from real data keep the first crossing from passing as a repeat of an earlier
  // one.
  double px = -1e50, py = -1e50;
  int added = 0;
  for (int32_t i = 1; i < P.count(); ++i) {
    const double A[2] = {P[i].x, P[i].y}, B[2] = {P[i + 1].x, P[i + 1].y};
    double c[2];
    if (!SegmentsIntersect(A, B, R, S, c)) continue;
    // A segment through a polygon point meets two polygon segments there.
    if (std::fabs(c[0] - px) <= 0.01 * std::fabs(c[0]) &&
        std::fabs(c[1] - py) <= 0.01 * std::fabs(c[1]))
      continue;
    // Only the last accepted crossing is remembered. That is enough for a shared polygon point,
    // since the two segments that meet there are visited one after the other.
    px = c[0];
    py = c[1];
    CLabel l;
    l.pos = G_DPOINT{c[0], c[1]};
    // A label outside the hull is still stored and counts as added; it merely stays invisible.
    l.visible = hull->Contains(l.pos);
    l.angle = LabelAngle(ctx, P[i], P[i + 1]);
    labels_.push_back(l);
    added = 1;
    if (!(flags & ISO_MODEL_ONLY) && ctx) l.Draw(ctx, block);
  }
  return added;
}

// Takes the first segment that meets the pick rectangle and returns, so one pick adds at most one
// label to the line. The rectangle is in clip order, y before x: {1, 3, 4, 8} has its centre at
// (6, 2).
int CIsoline::InsertLabelNear(HANDL ctx, const double* rect, const CHull* hull,
                              const LabelBlock& block) {
  if (!poly_ || !rect) return 0;
  const CPolygon& P = *poly_;
  const G_DPOINT centre{(rect[2] + rect[3]) / 2, (rect[0] + rect[1]) / 2};
  for (int32_t i = 1; i < P.count(); ++i) {
    double a[2] = {P[i].x, P[i].y}, b[2] = {P[i + 1].x, P[i + 1].y};
    if (!G__ClipLine(rect, a, b)) continue;
    CLabel l;
    l.pos = ProjectOntoLine(P[i], P[i + 1], centre);
    l.visible = Contains(hull, l.pos);
    l.angle = LabelAngle(ctx, P[i], P[i + 1]);
    labels_.push_back(l);
    if (ctx) l.Draw(ctx, block);
    return 1;
  }
  return 0;
}

// Each label takes the direction of the segment that begins at the polygon point nearest to it.
// Distances stay squared because only their order matters, and of equally near points the first
// wins.
void CIsoline::UpdateLabelAngles(HANDL ctx, const CHull*) {
  if (!poly_) return;
  const CPolygon& P = *poly_;
  for (CLabel& l : labels_) {
    if (P.count() < 2) {
      l.angle = 0;
      continue;
    }
    int32_t best = 1;
    double bestD = INFINITY;
    for (int32_t i = 1; i <= P.count(); ++i) {
      const double dx = P[i].x - l.pos.x, dy = P[i].y - l.pos.y, d = dx * dx + dy * dy;
      if (d < bestD) {
        bestD = d;
        best = i;
      }
    }
    // The last point has no following point: its own segment is the last one.
    if (best == P.count()) best = P.count() - 1;
    l.angle = LabelAngle(ctx, P[best], P[best + 1]);
  }
}

// Tests the complete polygon and not the clipped pieces, so a part of the line that the hull hides
// can be hit as well.
int CIsoline::IntersectsRect(const double* rect) const {
  if (!poly_ || !rect) return 0;
  const CPolygon& P = *poly_;
  for (int32_t i = 1; i < P.count(); ++i) {
    double a[2] = {P[i].x, P[i].y}, b[2] = {P[i + 1].x, P[i + 1].y};
    if (G__ClipLine(rect, a, b)) return 1;
  }
  return 0;
}

// Labels on the border of the rectangle count as inside it, and hidden ones are removed too.
int CIsoline::DeleteLabelsInRect(HANDL ctx, int flags, double x1, double y1, double x2, double y2,
                                 const LabelBlock& block) {
  const double xmin = std::min(x1, x2), xmax = std::max(x1, x2);
  const double ymin = std::min(y1, y2), ymax = std::max(y1, y2);
  int removed = 0;
  for (auto it = labels_.begin(); it != labels_.end();) {
    const G_DPOINT& p = it->pos;
    if (p.x < xmin || p.x > xmax || p.y < ymin || p.y > ymax) {
      ++it;
      continue;
    }
    // The label must be painted over before erase destroys it. The look is whatever the caller
    // prepared in the context.
    if (!(flags & ISO_MODEL_ONLY) && ctx) it->Draw(ctx, block);
    it = labels_.erase(it);
    removed = 1;
  }
  return removed;
}

// Distances are compared in converted positions, the same coordinates in which the label box is
// drawn. A box of 0.3 by 0.2 is hit up to 0.15 sideways and 0.1 up or down from its centre. The
// angle of a turned label is not considered, and only the first match is removed.
int CIsoline::DeleteLabelAt(HANDL ctx, double x, double y, double boxW, double boxH,
                            const LabelBlock& block) {
  if (!ctx) return 0;
  const double px = G_GetPosX(ctx, x), py = G_GetPosY(ctx, y);
  for (auto it = labels_.begin(); it != labels_.end(); ++it) {
    const double lx = G_GetPosX(ctx, it->pos.x), ly = G_GetPosY(ctx, it->pos.y);
    if (std::fabs(px - lx) > boxW / 2 || std::fabs(py - ly) > boxH / 2) continue;
    it->Draw(ctx, block);
    labels_.erase(it);
    return 1;
  }
  return 0;
}

// Draws each piece in three parts: the refined start to the first inside point, the inside points
// themselves, and the last inside point to the refined end. The small arrays leave slot 0 unused,
// as the library calls here take index ranges that begin at 1.
void CIsoline::DrawLines(HANDL ctx) const {
  if (!poly_) return;
  const CPolygon& P = *poly_;
  const G_POLYGON rec = P.record();
  for (const CLineIndex& piece : pieces_) {
    G_ResetPolyline();
    const double ax[3] = {0, piece.start.x, P[piece.first].x};
    const double ay[3] = {0, piece.start.y, P[piece.first].y};
    G_Polyline(ctx, ax, ay, 1, 2);
    G_PolylinePolygon(ctx, &rec, piece.first, piece.last);
    const double bx[3] = {0, P[piece.last].x, piece.end.x};
    const double by[3] = {0, P[piece.last].y, piece.end.y};
    G_Polyline(ctx, bx, by, 1, 2);
  }
}

void CIsoline::DrawLabels(HANDL ctx, const LabelBlock& block) const {
  for (const CLabel& l : labels_) l.Draw(ctx, block);
}

// Draws a label only if its box overlaps none in taken, then adds its box there. The caller passes
// the same list for all lines and levels, so labels drawn earlier win. A label left out stays in
// the model unchanged.
void CIsoline::DrawLabelsApart(HANDL ctx, const LabelBlock& block, std::vector<LabelBox>* taken) const {
  if (!ctx || !taken) return;
  const bool turned = (block.flags & ISO_LABEL_GRADIENT) && !(block.flags & ISO_LABEL_HORIZONTAL);
  for (const CLabel& l : labels_) {
    if (!l.visible) continue;
    const double a = turned ? l.angle * 3.14159265358979323846 / 180 : 0;
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    // Half the upright rectangle around the turned box. A box of 0.8 by 0.2 at 90 degrees gives hw
    // = 0.1 and hh = 0.4.
    const double hw = (block.boxWidth * c + block.boxHeight * s) / 2;
    const double hh = (block.boxWidth * s + block.boxHeight * c) / 2;
    const double x = G_GetPosX(ctx, l.pos.x), y = G_GetPosY(ctx, l.pos.y);
    // Comparisons with NaN are false, so such a box would seem free of overlap and be drawn.
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    const LabelBox box{x - hw, y - hh, x + hw, y + hh};
    bool free = true;
    // The comparisons are strict: boxes that merely touch do not count as overlapping.
    for (const LabelBox& t : *taken)
      if (box.x0 < t.x1 && t.x0 < box.x1 && box.y0 < t.y1 && t.y0 < box.y1) {
        free = false;
        break;
      }
    if (!free) continue;
    l.Draw(ctx, block);
    taken->push_back(box);
  }
}

void CIsoline::DrawHandles(GdiDC* dc, HANDL ctx, const GdiRect& mark, int scaleFlags) const {
  if (!dc || !poly_ || pieces_.empty()) return;
  const CPolygon& P = *poly_;
  double wx0 = 0, wx1 = 0, wy0 = 0, wy1 = 0;
  if (!G_GetWindow(ctx, &wx0, &wx1, &wy0, &wy1)) return;
  const GdiPen oldPen = dc->SelectPen(GdiPen{GDI_PS_SOLID, 1, GdiRGB(255, 0, 0)});
  const GdiBrush oldBrush = dc->SelectBrush(scaleFlags & 0x40 ? GdiBrush{GDI_BS_SOLID, GdiRGB(255, 0, 0), 0}
                                                              : GdiBrush{GDI_BS_NULL, 0, 0});
  // This mode inverts the pixels beneath, so drawing the same marks a second time removes them.
  const int oldRop = dc->SetROP2(GDI_R2_NOT);
  auto markAt = [&](int32_t idx) {
    const double x = AxisScaleValue(scaleFlags & 0x82, P[idx].x);
    const double y = AxisScaleValue(scaleFlags & 0x104, P[idx].y);
    // The world window is in scaled axis units.
    if (x < std::min(wx0, wx1) || x > std::max(wx0, wx1) || y < std::min(wy0, wy1) ||
        y > std::max(wy0, wy1))
      return;
    GdiPoint lp{};
    G_WCtoLC(ctx, x, y, &lp);
    // mark is given relative to the point: {-3, -3, 3, 3} at (100, 50) becomes the rectangle from
    // (97, 47) to (103, 53).
    dc->Rectangle(mark.left + lp.x, mark.top + lp.y, mark.right + lp.x, mark.bottom + lp.y);
  };
  for (const CLineIndex& piece : pieces_) {
    markAt(piece.first);
    markAt(piece.last);
    if (P.count() > 2) markAt((P.count() + 1) / 2);
  }
  dc->Flush();
  dc->SelectBrush(oldBrush);
  dc->SelectPen(oldPen);
  if (oldRop) dc->SetROP2(oldRop);
}

// ---- label operations of the contour set --------------------------------------------

int CContour::InsertLabels(HANDL ctx, int flags, double x1, double y1, double x2, double y2) {
  int any = 0;
  for (auto& lv : levels_) {
    // In model-only mode nothing is drawn, so the set's own block will do. Otherwise the level's
    // block is needed, since it holds the text and box size of that level.
    const LabelBlock* block = &label_;
    if (!(flags & ISO_MODEL_ONLY)) {
      lv->PrepareDrawing(ctx, flags);
      block = &lv->GetLabelAttributes();
    }
    for (auto& line : lv->isolines())
      any |= line->InsertLabelsAlong(ctx, flags, x1, y1, x2, y2, hull_.get(), *block);
  }
  return any;
}

// Places labels where three upright lines at a quarter, half and three quarters of the x range
// cross the isolines: at 2.5, 5 and 7.5 for a range of 0 to 10. With a list in only, levels are
// matched by exact value and the rest are skipped. The context serves just for the label angles,
// as model-only mode draws nothing.
int CContour::InsertDefaultLabels(HANDL ctx, const std::vector<double>* only) {
  int any = 0;
  const double x0 = xmin(), x1 = xmax(), y0 = ymin(), y1 = ymax();
  for (auto& lv : levels_) {
    const double v = lv->GetLevelRecord().value;
    if (only && std::find(only->begin(), only->end(), v) == only->end()) continue;
    for (double q : {0.25, 0.5, 0.75}) {
      const double xq = x0 + q * (x1 - x0);
      for (auto& line : lv->isolines())
        any |= line->InsertLabelsAlong(ctx, ISO_MODEL_ONLY, xq, y1, xq, y0, hull_.get(), label_);
    }
  }
  return any;
}

int CContour::DeleteLabels(HANDL ctx, int flags, double x1, double y1, double x2, double y2) {
  int any = 0;
  for (auto& lv : levels_) {
    if (!(flags & ISO_MODEL_ONLY)) lv->PrepareDrawing(ctx, flags);
    int lost = 0;
    for (auto& line : lv->isolines())
      lost |= line->DeleteLabelsInRect(ctx, flags, x1, y1, x2, y2, lv->GetLabelAttributes());
    if (lost && ctx) {
      // An erased label leaves a gap in its line that the redraw fills.
      lv->PrepareDrawing(ctx, 0x46);
      lv->DrawLevel(ctx, 0x46);
      lv->PrepareDrawing(ctx, flags);
    }
    any |= lost;
  }
  return any;
}

int CContour::InsertSingleLabel(HANDL ctx, double x1, double y1, double x2, double y2) {
  if (!ctx) return 0;
  const double rect[4] = {y1, y2, x1, x2};
  for (auto& lv : levels_) {
    // InsertLabelNear draws its label immediately, so the style of this level has to be in the
    // context before its lines are tried.
    lv->PrepareDrawing(ctx, 0x46);
    for (auto& line : lv->isolines())
      if (line->InsertLabelNear(ctx, rect, hull_.get(), lv->GetLabelAttributes())) return 1;
  }
  return 0;
}

int CContour::DeleteSingleLabel(HANDL ctx, double x, double y) {
  if (!ctx) return 0;
  for (auto& lv : levels_) {
    lv->PrepareDrawing(ctx, 0x86);
    double w = 0, h = 0;
    // Called for its side effect as well: a level never measured has a zero box, which would make
    // its labels nearly impossible to hit, and this call replaces it with a default size.
    lv->GetLabelBox(&w, &h);
    for (auto& line : lv->isolines()) {
      if (!line->DeleteLabelAt(ctx, x, y, w, h, lv->GetLabelAttributes())) continue;
      lv->PrepareDrawing(ctx, 0x46);
      lv->DrawLevel(ctx, 0x46);
      return 1;
    }
  }
  return 0;
}

// One line that meets the rectangle is enough to remove its whole level, with all its lines and
// labels.
int CContour::DeleteLinesInRect(HANDL ctx, double x1, double y1, double x2, double y2) {
  double rect[4];
  RectFromCorners(x1, y1, x2, y2, rect);
  int any = 0;
  for (auto it = levels_.begin(); it != levels_.end();) {
    bool hit = false;
    for (auto& line : (*it)->isolines())
      if (line->IntersectsRect(rect)) {
        hit = true;
        break;
      }
    if (!hit) {
      ++it;
      continue;
    }
    if (ctx) {
      (*it)->PrepareDrawing(ctx, 0x86);
      (*it)->DrawLevel(ctx, 0x06);
    }
    // The level is owned by this list and destroyed here, so the drawing above has to come first;
    // erase returns the next level to visit.
    it = levels_.erase(it);
    any = 1;
  }
  return any;
}

// The rectangle must be in clip order, y range before x range, as RectFromCorners builds it.
int CContour::HitTest(const double* rect) const {
  if (hull_ && hull_->IntersectsRect(rect)) return 1;
  for (auto& lv : levels_)
    for (auto& line : lv->isolines())
      if (line->IntersectsRect(rect)) return 1;
  return 0;
}

void CContour::DrawHandles(GdiDC* dc, HANDL ctx, const GdiRect& mark, int scaleFlags) const {
  if (!dc || dc->Kind() == GdiKind::Printer) return;
  for (auto& lv : levels_)
    for (auto& line : lv->isolines()) line->DrawHandles(dc, ctx, mark, scaleFlags);
}
