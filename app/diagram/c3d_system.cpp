// The coordinate box of a 3D diagram and the 3D drawing of a layer.
#include "c3d_system.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "axis_list.h"
#include "dataset.h"
#include "duv2a/duv2a.h"
#include "duv2a/duv2a_fill.h"
#include "layer.h"
#include "layer_forms.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/shell_services.h"
#include "diagram/axes.h"
#include "diagram/axis_titles.h"
#include "dataset_xyz.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxTicks = 10000;

// Library order (x, z, y) from the layer's axis index (x 0, y 1, z 2).
constexpr int kLayerAxis[3] = {0, 2, 1};

// The box faces by corner numbers: floor, x minimum, x maximum, y minimum,
// y maximum.
constexpr int kFloor[4] = {0, 1, 2, 3};
constexpr int kWalls[4][4] = {{0, 4, 7, 3}, {1, 5, 6, 2}, {0, 1, 5, 4}, {3, 2, 6, 7}};

// An angle in degrees brought into -90 .. 90.
double Fold(double q) {
  if (q >= 90) q -= 180;
  else if (q <= -90) q += 180;
  return q;
}

void Move(double* p, double dist, double angleDeg) {
  p[0] += dist * std::cos(angleDeg * kPi / 180);
  p[1] += dist * std::sin(angleDeg * kPi / 180);
}

void Segment(HANDL gc, const double* a, const double* b) {
  G_MoveTo(gc, a[0], a[1]);
  G_LineTo(gc, b[0], b[1]);
}

// The upright bounds (left, lower, right, upper) of a text of width w and
// height h drawn at (x, y) with a text alignment, turned by deg degrees
// about that point.
void TextBounds(double x, double y, double w, double h, int align, double deg, double* box) {
  const double x0 = (align & 4) ? 0 : (align & 2) ? -w / 2 : -w;
  const double y0 = (align & 8) ? -h : (align & 16) ? -h / 2 : 0;
  const double c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
  box[0] = box[1] = HUGE_VAL;
  box[2] = box[3] = -HUGE_VAL;
  for (int i = 0; i < 4; ++i) {
    const double u = x0 + (i & 1 ? w : 0), v = y0 + (i & 2 ? h : 0);
    const double px = x + u * c - v * s, py = y + u * s + v * c;
    box[0] = std::min(box[0], px), box[1] = std::min(box[1], py);
    box[2] = std::max(box[2], px), box[3] = std::max(box[3], py);
  }
}

}  // namespace

C3DSystem::~C3DSystem() {
  if (m_viewCreated && m_view) g3d_destroy_view(m_view);
}

void C3DSystem::ViewOctants(G3DVIEW* view, int* rotationOctant, int* viewOctant) {
  g3d_view_octants(view, rotationOctant, viewOctant);
}

void C3DSystem::BackWalls(int o, int* first, int* second) {
  // 0 x minimum, 1 x maximum, 2 y minimum, 3 y maximum
  static const int table[8][2] = {{0, 3}, {3, 0}, {3, 1}, {1, 3}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};
  o = std::clamp(o, 0, 7);
  *first = table[o][0];
  *second = table[o][1];
}

int C3DSystem::FrontCorner(int o) {
  static const int corner[8] = {5, 5, 4, 4, 7, 7, 6, 6};
  return corner[std::clamp(o, 0, 7)];
}

void C3DSystem::LabelAlignment(bool horizontal, int axis, double Q, double H, double W, int* align, double* t) {
  const double c = std::cos(Q * kPi / 180), s = std::sin(Q * kPi / 180);
  if (axis == 1) {
    *align = 17;
    *t = horizontal ? 0 : 0.2 * H + 0.1;
    return;
  }
  if (horizontal) {
    if (Q > 10) *align = 20, *t = 0.5 * H * c + 0.1;
    else if (Q >= -10) *align = 10, *t = 0.4 * W * s + 0.1;
    else *align = 17, *t = 0.5 * H * c + 0.1;
  } else {
    *align = Q >= 0 ? 20 : 17;
    *t = 0.4 * H * c + 0.1;
  }
}

void C3DSystem::Setup(HANDL gc, CLayer* layer) {
  m_gc = gc;
  m_layer = layer;
  for (int i = 0; i < 3; ++i) {
    m_data[i] = layer->AxisData(kLayerAxis[i]);
    m_config[i] = &layer->Config(kLayerAxis[i]);
  }
  CAxisList& axes = layer->GetAxisList();
  m_titles[0] = axes.GetXTitle();
  m_titles[1] = axes.GetZTitle();
  m_titles[2] = axes.GetYTitle();
  G_SetTransformation(gc, 0);
  double x0, x1, y0, y1;
  G_GetViewport(gc, &x0, &x1, &y0, &y1);
  m_view = g3d_create_view(x0, x1, y0, y1);
  if (!m_view) return;
  m_viewCreated = true;
  for (int i = 0; i < 3; ++i) {
    const AXISRANGE& r = m_data[i]->range;
    m_start[i] = r.minimum;
    m_end[i] = r.maximum;
    if (r.flags & 0x0008) std::swap(m_start[i], m_end[i]);
    m_steps[i] = r.step;
    m_minorSteps[i] = r.step / (r.minorTicks + 1);
  }
  g3d_set_ranges(m_view, m_start, m_end);
  const double prop[3] = {layer->box.value32[0] * 0.01, layer->box.value32[2] * 0.01, layer->box.value32[1] * 0.01};
  g3d_set_proportions(m_view, prop);
  m_labelsHorizontal = layer->box.value16 & 2;
  m_closeBox = layer->box.value16 & 1;
  G3D_VIEWPARAM p{};
  p.projection = int16_t(layer->view.projection);
  p.distance = layer->view.distance;
  p.elevation = layer->view.elevation;
  p.rotation = layer->view.rotation;
  g3d_set_view(m_view, &p);
  const double lo[3] = {m_data[0]->range.minimum, m_data[1]->range.minimum, m_data[2]->range.minimum};
  const double hi[3] = {m_data[0]->range.maximum, m_data[1]->range.maximum, m_data[2]->range.maximum};
  for (int c = 0; c < 8; ++c) {
    const bool xMax = c % 4 == 1 || c % 4 == 2, yMax = c % 4 >= 2, zMax = c >= 4;
    m_corners[c][0] = xMax ? hi[0] : lo[0];
    m_corners[c][1] = zMax ? hi[1] : lo[1];
    m_corners[c][2] = yMax ? hi[2] : lo[2];
  }
  ViewOctants(m_view, &m_rotationOctant, &m_viewOctant);
}

void C3DSystem::Project(const double* p, double* out) const { g3d_project(m_view, p, out, 1); }

void C3DSystem::DrawFaceGrid(int fixed, double value, int a, int b) {
  // Lines of axis `a` run across the face along axis `b`, and the other way.
  for (int pass = 0; pass < 2; ++pass) {
    const int k = pass == 0 ? a : b, across = pass == 0 ? b : a;
    const CAxisConfig& cf = *m_config[k];
    const double lo = m_data[across]->range.minimum, hi = m_data[across]->range.maximum;
    for (int major = 1; major >= 0; --major) {
      if (!(cf.gridFlags & (major ? 1 : 2))) continue;
      G_LINESTYLE pen = cf.gridPens[major ? 0 : 1];
      G_SetLineIndirect(m_gc, &pen);
      for (double v : GridValues(*m_data[k], 0, major != 0)) {
        double p[3], q[3];
        p[fixed] = q[fixed] = value;
        p[k] = q[k] = v;
        p[across] = lo;
        q[across] = hi;
        double P[2], Q[2];
        Project(p, P);
        Project(q, Q);
        Segment(m_gc, P, Q);
      }
    }
  }
}

void C3DSystem::DrawBack() {
  if (!m_viewCreated) return;
  m_labelPlaces.clear();
  GdiDC* dc = G_GetWindowsHDC(m_gc);
  // 1. Faces.
  G_LINESTYLE pen = m_layer->Config(0).gridPens[2];
  G_SetLineIndirect(m_gc, &pen);
  const BLOCKSTYLE& style = m_layer->BlockPart().m_style;
  const uint32_t oldBrush = G_GetSolidBrush(m_gc);
  const int oldBk = dc ? dc->SetBkMode((style.styleFlags & 4) ? GDI_OPAQUE : GDI_TRANSPARENT) : 0;
  G_SetSolidBrush(m_gc, (style.styleFlags & 4) ? (style.fillColor & 0xFFFFFF) : 0x1000000);
  auto face = [&](const int* corners) {
    G_DPOINT pts[4];
    for (int i = 0; i < 4; ++i) {
      double out[2];
      Project(m_corners[corners[i]], out);
      pts[i] = {out[0], out[1]};
    }
    G_Polygon(m_gc, pts, 4);
  };
  int w1, w2;
  BackWalls(m_viewOctant, &w1, &w2);
  face(kWalls[w1]);
  face(kWalls[w2]);
  face(kFloor);
  G_SetSolidBrush(m_gc, oldBrush);
  if (dc) dc->SetBkMode(oldBk);

  // 2. Grid on the back faces (library order: 0 x, 1 z, 2 y).
  const int r = m_rotationOctant;
  auto xWall = [&](bool atStart) { DrawFaceGrid(0, atStart ? m_start[0] : m_end[0], 2, 1); };
  auto yWall = [&](bool atStart) { DrawFaceGrid(2, atStart ? m_start[2] : m_end[2], 0, 1); };
  if (r == 0 || r == 7) {
    xWall(true);
    yWall(r != 0);
  } else if (r == 3 || r == 4) {
    xWall(false);
    yWall(r != 3);
  } else {
    yWall(r == 5 || r == 6);
    xWall(r == 1 || r == 6);
  }
  DrawFaceGrid(1, m_data[1]->range.minimum, 0, 2);

  // 3. Axes.
  const int bk = dc ? dc->SetBkMode(GDI_TRANSPARENT) : 0;
  if (m_layer->xAxisPos != 0) {
    const bool far = r >= 4;
    const double P[3] = {0, m_start[1], far ? m_end[2] : m_start[2]};
    DrawAxis(0, P, 2, far ? 1 : -1);
  }
  if (m_layer->yAxisPos != 0) {
    const bool atStart = r >= 2 && r <= 5;
    const double P[3] = {atStart ? m_start[0] : m_end[0], m_start[1], 0};
    DrawAxis(2, P, 0, atStart ? -1 : 1);
  }
  if (m_layer->zAxisPos != 0) {
    // Edge (x at start?, y at start?) and the label direction (coordinate, sign).
    static const struct {
      bool xStart, yStart;
      int j;
      int sign;
    } edge[8] = {{true, true, 2, -1}, {true, true, 0, -1},  {true, false, 0, -1}, {true, false, 2, 1},
                 {false, false, 2, 1}, {false, false, 0, 1}, {false, true, 0, 1},  {false, true, 2, -1}};
    const auto& e = edge[r];
    const double P[3] = {e.xStart ? m_start[0] : m_end[0], 0, e.yStart ? m_start[2] : m_end[2]};
    DrawAxis(1, P, e.j, e.sign);
  }
  if (dc) dc->SetBkMode(bk);
}

void C3DSystem::DrawAxis(int k, const double* P0, int j, double a) {
  const CAxisData& A = *m_data[k];
  const CAxisConfig& C = *m_config[k];
  double P[3] = {P0[0], P0[1], P0[2]};
  // a. Label direction.
  double B[3];
  g3d_to_box(m_view, P, B);
  double b1[3] = {B[0], B[1], B[2]}, b2[3] = {B[0], B[1], B[2]};
  b1[j] -= a;
  b2[j] += a;
  double F[2], G[2];
  g3d_project_box(m_view, b1, F, 1);
  g3d_project_box(m_view, b2, G, 1);
  const double L = std::fabs(G[0] - F[0]) <= 0.0001 ? 90 : std::atan2(G[1] - F[1], G[0] - F[0]) * 180 / kPi;
  // b. Distances (cm).
  const double d = C.distance * 0.01;
  const double e1 = (C.tickFlags & 1) ? -C.majorTickLength * 0.01 : 0;
  const double e2 = (C.tickFlags & 2) ? C.majorTickLength * 0.01 : 0;
  const double m1 = (C.tickFlags & 4) ? -C.minorTickLength * 0.01 : 0;
  const double m2 = (C.tickFlags & 8) ? C.minorTickLength * 0.01 : 0;
  // c. Axis line.
  double p1[3] = {P[0], P[1], P[2]}, p2[3] = {P[0], P[1], P[2]};
  p1[k] = A.range.minimum;
  p2[k] = A.range.maximum;
  double E1[2], E2[2];
  Project(p1, E1);
  Project(p2, E2);
  double D1[2] = {E1[0], E1[1]}, D2[2] = {E2[0], E2[1]};
  Move(D1, d, L);
  Move(D2, d, L);
  G_LINESTYLE pen = C.linePen;
  G_SetLineIndirect(m_gc, &pen);
  Segment(m_gc, D1, D2);
  for (int i = 0; i < 2; ++i) m_axisLine[k][0][i] = D1[i], m_axisLine[k][1][i] = D2[i];
  const double Q = Fold(std::atan2(E2[1] - E1[1], E2[0] - E1[0]) * 180 / kPi);
  // d. Label font and the largest label.
  G_TEXTSTYLE font = C.labelFormat;
  font.angle = m_labelsHorizontal ? 0 : Fold(L);
  G_SetTextStyle(m_gc, &font);
  double W = 0, H = 0;
  for (const CTickLabel& t : A.ticks) {
    double ext[2] = {0, 0};
    if (!t.label.empty() && G_GetTextExt(m_gc, t.label.c_str(), ext, nullptr)) {
      W = std::max(W, ext[0]);
      H = std::max(H, ext[1]);
    }
  }
  // e. Alignment and gap.
  int align;
  double t;
  LabelAlignment(m_labelsHorizontal, k, Q, H, W, &align, &t);
  G_SetTextAlign(m_gc, uint16_t(align));
  const double g = t > e2 ? t - e2 : 0;
  const double s = C.labelShiftX * 0.01 + g + e2;
  const bool steep = Q < -10 || Q > 10;
  // Upright labels of a steep x or y axis stand centred on the
  // perpendicular through their tick, on the outward side and clear of the
  // tick: so they run along their own axis. Moved along L, as the slant of
  // the projected outward direction goes, the whole row would slide along
  // the axis, and the label at its start would stand beside the vertical
  // axis among the z labels.
  double nx = 0, ny = 0;
  const double axisLength = std::hypot(E2[0] - E1[0], E2[1] - E1[1]);
  if (axisLength > 0) {
    nx = -(E2[1] - E1[1]) / axisLength, ny = (E2[0] - E1[0]) / axisLength;
    if (nx * std::cos(L * kPi / 180) + ny * std::sin(L * kPi / 180) < 0) nx = -nx, ny = -ny;
  }
  const bool beside = m_labelsHorizontal && k != 1 && steep && axisLength > 0;
  const double Ln = nx * std::cos(L * kPi / 180) + ny * std::sin(L * kPi / 180);
  const double clear = C.labelShiftX * 0.01 + std::max(e2, 0.0) * Ln + 0.1;
  double farthest = clear;  // the labels' reach from the axis line along n
  double eight[2] = {0, 0};
  G_GetTextExt(m_gc, "8", eight, nullptr);
  const double apart = 0.5 * eight[0];  // the least gap between labels of two axes
  if (beside) align = 18, G_SetTextAlign(m_gc, uint16_t(align));
  auto tick = [&](double value, double in, double out, const std::string* label) {
    double p[3] = {P[0], P[1], P[2]};
    p[k] = value;
    double T[2];
    Project(p, T);
    double anchor[2];
    if (steep) {
      double a0[2] = {T[0], T[1]}, a1[2] = {T[0], T[1]};
      Move(a0, d + in, L);
      Move(a1, d + out, L);
      Segment(m_gc, a0, a1);
      anchor[0] = T[0];
      anchor[1] = T[1];
      Move(anchor, d + s + 0.3 * H, L);
    } else {
      Move(T, d, L);
      const double a0[2] = {T[0], T[1] - in}, a1[2] = {T[0], T[1] - out};
      Segment(m_gc, a0, a1);
      anchor[0] = T[0];
      anchor[1] = T[1] - 0.4 * H - s;
    }
    if (!label || !(C.parts & 1) || (k == 1 && value == m_start[1])) return;
    double ext[2] = {0, 0};
    G_GetTextExt(m_gc, label->c_str(), ext, nullptr);
    LabelPlace place{k, *label, {}, {T[0], T[1]}};
    if (steep) Move(place.tick, d, L);
    if (beside) {
      const double reach = 0.5 * (std::fabs(ext[0] * nx) + std::fabs(ext[1] * ny));
      anchor[0] = place.tick[0] + nx * (clear + reach);
      anchor[1] = place.tick[1] + ny * (clear + reach);
    }
    TextBounds(anchor[0], anchor[1], ext[0], ext[1], align, font.angle, place.box);
    // Where two axes meet at a corner of the floor their end labels can
    // meet too: a label that would cover one of another axis is left out
    // (its tick stays), as labels too dense along their own axis are.
    for (const LabelPlace& o : m_labelPlaces)
      if (o.axis != k && place.box[0] < o.box[2] + apart && o.box[0] < place.box[2] + apart &&
          place.box[1] < o.box[3] + apart && o.box[1] < place.box[3] + apart)
        return;
    if (beside) farthest = std::max(farthest, clear + std::fabs(ext[0] * nx) + std::fabs(ext[1] * ny));
    m_labelPlaces.push_back(place);
    G_TextWithAlign(m_gc, 0, anchor[0], anchor[1], label->c_str(), nullptr);
  };
  // f. Major ticks with labels. Labels too wide for their spacing along the
  // drawn axis are thinned to every k-th one, as on plane axes, so that
  // none overprints another; each measured as the display measures it, so
  // that every device shows the same labels.
  std::vector<const CTickLabel*> major;
  for (const CTickLabel& tk : A.ticks)
    if (!tk.label.empty() && std::isfinite(tk.value) && major.size() < size_t(kMaxTicks)) major.push_back(&tk);
  std::vector<double> along(major.size()), ext(major.size(), -1);
  const double ux = E2[0] - E1[0], uy = E2[1] - E1[1], len = std::hypot(ux, uy);
  const double axisAngle = std::atan2(uy, ux) * 180 / kPi;
  HANDL ref = GetSharedMeasureContext();
  if (ref) G_SetTextStyle(ref, &font);
  for (size_t i = 0; i < major.size() && len > 0; ++i) {
    double p[3] = {P[0], P[1], P[2]};
    p[k] = major[i]->value;
    double T[2];
    Project(p, T);
    along[i] = ((T[0] - E1[0]) * ux + (T[1] - E1[1]) * uy) / len;
    if (!(C.parts & 1) || (k == 1 && major[i]->value == m_start[1])) continue;
    double e[2] = {0, 0};
    if (G_GetTextExt(ref ? ref : m_gc, major[i]->label.c_str(), e, nullptr))
      ext[i] = LabelExtentAlong(false, e[0], e[1], font.angle - axisAngle);
  }
  double e8[2] = {0, 0};
  G_GetTextExt(ref ? ref : m_gc, "8", e8, nullptr);
  const size_t stride = len > 0 ? size_t(LabelStride(along, ext, 0.5 * e8[0])) : 1;
  G_LINESTYLE tickPen = C.linePen;
  tickPen.width = C.majorTickWidth;
  G_SetLineIndirect(m_gc, &tickPen);
  for (size_t i = 0; i < major.size(); ++i) tick(major[i]->value, e1, e2, i % stride == 0 ? &major[i]->label : nullptr);
  int count = 0;
  // g. Minor ticks.
  tickPen.width = C.minorTickWidth;
  G_SetLineIndirect(m_gc, &tickPen);
  const int n = A.range.minorTicks;
  const double step = A.range.step;
  count = 0;
  if (n > 0 && step > 0 && std::isfinite(step) && (m1 != 0 || m2 != 0))
    for (size_t i = 0; i + 1 < A.ticks.size(); ++i)
      for (int m = 1; m <= n && count < kMaxTicks; ++m, ++count)
        tick(A.ticks[i].value + m * step / (n + 1), m1, m2, nullptr);
  // h. Title.
  CTextBlock* title = m_titles[k];
  if (!(C.parts & 2) || !title) return;
  const std::string text = title->GetText();
  if (text.empty()) return;
  G_TEXTSTYLE tf = title->m_format;
  double bx1[3], bx2[3];
  g3d_to_box(m_view, p1, bx1);
  g3d_to_box(m_view, p2, bx2);
  const double mid[3] = {(bx1[0] + bx2[0]) / 2, (bx1[1] + bx2[1]) / 2, (bx1[2] + bx2[2]) / 2};
  double M[2];
  g3d_project_box(m_view, mid, M, 1);
  G_SetTextStyle(m_gc, &tf);
  double te[2] = {0, 0};
  G_GetTextExt(m_gc, text.c_str(), te, nullptr);
  const double th = te[1], lx = C.labelShiftX * 0.01;
  if (k != 1) {
    tf.angle = Q;
    const double u = m_labelsHorizontal ? W + 0.3 * (H + th) + lx : lx + 0.2 * H + 1.1 * W + 0.5 * th;
    const double D = u + d + g + e2;
    if (beside) {
      // Beyond the labels, across from the middle of the axis line.
      M[0] = (D1[0] + D2[0]) / 2 + nx * (farthest + 0.1);
      M[1] = (D1[1] + D2[1]) / 2 + ny * (farthest + 0.1);
    } else if (Q >= -0.5 && Q <= 0.5) {
      M[1] -= D;
    } else if (Q >= -10 && Q <= 10) {
      Move(M, D, L);
      M[1] -= 0.7 * H + g + e2;
    } else {
      Move(M, D, L);
    }
    G_SetTextStyle(m_gc, &tf);
    G_SetTextAlign(m_gc, 10);
  } else {
    tf.angle = Q >= 0 && Q <= 90 ? Q : Q - 180;
    M[0] -= 0.3 * (th + H) + lx + W + d + g + e2;
    G_SetTextStyle(m_gc, &tf);
    G_SetTextAlign(m_gc, 34);
  }
  G_TextWithAlign(m_gc, 0, M[0], M[1], text.c_str(), nullptr);
}

void C3DSystem::DrawFront() {
  if (!m_viewCreated || !m_closeBox) return;
  G_LINESTYLE pen = m_layer->Config(0).gridPens[2];
  G_SetLineIndirect(m_gc, &pen);
  double pts[8][2];
  for (int i = 0; i < 8; ++i) Project(m_corners[i], pts[i]);
  const int c = FrontCorner(m_viewOctant);
  const int prev = 4 + (c - 4 + 3) % 4, next = 4 + (c - 4 + 1) % 4;
  Segment(m_gc, pts[c], pts[c - 4]);
  Segment(m_gc, pts[c], pts[prev]);
  Segment(m_gc, pts[c], pts[next]);
}

// ---- the layer's 3D drawing ---------------------------------------------------------

int CLayer::Draw3D(GdiDC*, HANDL gc, G3DVIEW* view, int viewOctant) {
  const int flags = GetPlotFlags();
  const AXISRANGE& z = m_data[2]->range;
  for (diagram::CDataSet* ds : m_dataSets->Items()) {
    if (ds->flags & diagram::DS_HIDDEN) continue;
    G_SetTransformation(gc, 0);
    if (auto* xyz = dynamic_cast<diagram::CXYZDataSet*>(ds))
      xyz->Draw3D(gc, view, z.minimum, z.maximum, viewOctant, flags | 1);
  }
  return 1;
}

int CLayer::DrawBox3D(GdiDC* dc, HANDL gc, int status) {
  C3DSystem box;
  box.Setup(gc, this);
  if (!box.IsReady()) return status;
  box.DrawBack();
  Draw3D(dc, gc, box.View(), box.ViewOctant());
  box.DrawFront();
  G_SetTransformation(gc, 1);
  return status;
}
