// The 3D view transform: data -> box -> eye -> page.
#include "grf3d/grf3d.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

// Turns 3D data points into page points in three stages. g3d_to_box applies the ranges and
// proportions, G3DVIEW::Eye turns, tilts and projects the box point, and g3d_project_box scales
// and shifts the result into the drawing area. Projection reads fields that Update derives, so a
// change to the area, proportions or view parameters must be followed by Update. The ranges are
// used directly in g3d_to_box and need no such step.
static_assert(sizeof(G3D_VIEWPARAM) == 32 && offsetof(G3D_VIEWPARAM, distance) == 8 &&
                  offsetof(G3D_VIEWPARAM, elevation) == 16 && offsetof(G3D_VIEWPARAM, rotation) == 24,
              "the view record is the layer's 32 bytes");

struct G3DVIEW {
  // Has no default: g3d_create_view fills it, with x1 > x0 and y1 > y0, before the first Update.
  double area[4];  // x0, x1, y0, y1
  double start[3] = {0, 0, 0}, end[3] = {1, 1, 1};
  double prop[3] = {1, 1, 1};
  G3D_VIEWPARAM param{0, {0, 0, 0}, 1.0, 30.0, 55.0};
  // Derived whenever something changes.
  double s[3];                 // box half lengths
  double cr, sr, ce, se;       // rotation and elevation
  double eye;                  // perspective eye distance (box units), 0 orthographic
  // page = o + (p - c) * scale, for a point p from Eye.
  double scale, cx, cy, ox, oy;  // fit of the projected box into the area
  void Update();
  void Eye(const double* b, double* p) const;  // box -> unscaled page
};

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

bool Finite3(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

}  // namespace

void G3DVIEW::Eye(const double* b, double* p) const {
  // b = (x, z, y) in box units. Across the screen: x sin r + y cos r; the
  // distance towards the viewer: x cos r - y sin r; then the tilt.
  const double sx = b[0] * sr + b[2] * cr;
  const double w = b[0] * cr - b[2] * sr;
  // A point nearer the viewer (larger w) moves down the page when the elevation is positive: at 30
  // degrees, w = 1 and height 0 give sy = -0.5.
  const double sy = b[1] * ce - w * se;
  const double depth = w * ce + b[1] * se;
  double f = 1;
  // The floor of a thousandth of the eye distance caps the magnification at 1000, so a point level
  // with or behind the eye neither divides by zero nor flips sign.
  if (eye > 0) f = eye / std::max(eye - depth, eye * 1e-3);
  p[0] = sx * f;
  p[1] = sy * f;
}

void G3DVIEW::Update() {
  const double m = std::max({prop[0], prop[1], prop[2]});
  // The longest axis gets half length 1: proportions 1, 0.5, 2 give 0.5, 0.25, 1.
  for (int k = 0; k < 3; ++k) s[k] = prop[k] / m;
  cr = std::cos(param.rotation * kDeg), sr = std::sin(param.rotation * kDeg);
  ce = std::cos(param.elevation * kDeg), se = std::sin(param.elevation * kDeg);
  // The eye stands `distance` box diagonals beyond the box's outer sphere.
  const double radius = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  // Distance 1 puts the eye at 3 radii. The minimum of 0.05 keeps it at 1.1 radii or more, outside
  // the sphere through the corners.
  eye = param.projection == 1 ? radius * (1 + 2 * std::max(param.distance, 0.05)) : 0;
  scale = 1, cx = cy = 0;
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  // The bits of c pick the sign on each axis. The corners are enough, since a projected box never
  // reaches beyond its projected corners.
  for (int c = 0; c < 8; ++c) {
    const double b[3] = {(c & 1) ? s[0] : -s[0], (c & 2) ? s[1] : -s[1], (c & 4) ? s[2] : -s[2]};
    double p[2];
    Eye(b, p);
    for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  }
  const double w = area[1] - area[0], h = area[3] - area[2];
  const double fx = hi[0] > lo[0] ? w / (hi[0] - lo[0]) : 1, fy = hi[1] > lo[1] ? h / (hi[1] - lo[1]) : 1;
  // The smaller factor fits both directions without distortion: 2 by 4 units in a 10 by 8 area
  // give 5 and 2, so 2 is used.
  scale = std::min(fx, fy);
  cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2;
  ox = (area[0] + area[1]) / 2, oy = (area[2] + area[3]) / 2;
}

G3DVIEW* g3d_create_view(double x0, double x1, double y0, double y1) {
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return nullptr;
  if (!(x1 > x0) || !(y1 > y0)) return nullptr;
  G3DVIEW* v = new (std::nothrow) G3DVIEW;
  if (!v) return nullptr;
  v->area[0] = x0, v->area[1] = x1, v->area[2] = y0, v->area[3] = y1;
  v->Update();
  return v;
}

void g3d_destroy_view(G3DVIEW* v) { delete v; }

int g3d_set_ranges(G3DVIEW* v, const double* start, const double* end) {
  if (!v || !start || !end || !Finite3(start) || !Finite3(end)) return 0;
  std::copy(start, start + 3, v->start);
  std::copy(end, end + 3, v->end);
  return 1;
}

int g3d_set_proportions(G3DVIEW* v, const double* f) {
  // Checked before anything is copied, so a refused call leaves the view as it was; Update divides
  // by the largest factor.
  if (!v || !f || !Finite3(f) || !(f[0] > 0) || !(f[1] > 0) || !(f[2] > 0)) return 0;
  std::copy(f, f + 3, v->prop);
  v->Update();
  return 1;
}

int g3d_set_view(G3DVIEW* v, const G3D_VIEWPARAM* p) {
  if (!v || !p || !std::isfinite(p->elevation) || !std::isfinite(p->rotation) || !std::isfinite(p->distance))
    return 0;
  // Any projection value other than 1 acts as orthographic.
  v->param = *p;
  v->Update();
  return 1;
}

int g3d_set_param(G3DVIEW* v, G3D_VIEWPARAM* p) {
  if (!v || !p) return 0;
  *p = v->param;
  return 1;
}

int g3d_transform(G3DVIEW* v, double* a, double* b) {
  if (!v || !a || !b) return 0;
  std::copy(v->start, v->start + 3, a);
  std::copy(v->end, v->end + 3, b);
  return 1;
}

int g3d_view_octants(G3DVIEW* v, int* rotation_octant, int* view_octant) {
  int rot = 0, view = 0;
  const int ok = v ? 1 : 0;
  if (v) {
    const double r = v->param.rotation;
    // 200 / 45 gives octant 4; exactly 360 would give 8 and is held at 7.
    if (r >= 0 && r <= 360) rot = std::min(7, int(r / 45));
    view = rot;
    // Flips the low two bits and keeps the half: 4 becomes 7.
    if (v->start[0] > v->end[0]) view = ((view ^ 3) & 3) | (view & 4);  // 0-3, 1-2, 4-7, 5-6
    if (v->start[2] > v->end[2]) view = 7 - view;
  }
  if (rotation_octant) *rotation_octant = rot;
  if (view_octant) *view_octant = view;
  return ok;
}

int g3d_to_box(G3DVIEW* v, const double* data, double* box) {
  if (!v || !data || !box) return 0;
  for (int k = 0; k < 3; ++k) {
    const double span = v->end[k] - v->start[k];
    // Values outside the range are not clamped: 10 on a range of 0 to 5 gives t = 2 and lands at
    // three half lengths.
    const double t = span != 0 ? (data[k] - v->start[k]) / span : 0.5;
    box[k] = (2 * t - 1) * v->s[k];
  }
  return 1;
}

int g3d_project_box(G3DVIEW* v, const double* box, double* page, int32_t n) {
  if (!v || !box || !page || n < 0) return 0;
  for (int32_t i = 0; i < n; ++i) {
    double p[2];
    v->Eye(box + 3 * i, p);
    page[2 * i] = v->ox + (p[0] - v->cx) * v->scale;
    page[2 * i + 1] = v->oy + (p[1] - v->cy) * v->scale;
  }
  return n;
}

int g3d_project(G3DVIEW* v, const double* data, double* page, int32_t n) {
  if (!v || !data || !page || n < 0) return 0;
  for (int32_t i = 0; i < n; ++i) {
    double b[3];
    g3d_to_box(v, data + 3 * i, b);
    g3d_project_box(v, b, page + 2 * i, 1);
  }
  return n;
}
