// Point sequences and the hull of a contour set: containment, boundary
// refinement, hit test and drawing with labelled points.
#include <cmath>
#include <cstring>

#include "contour_private.h"
#include "duv2a/duv2a_color.h"

// The arrays are 1-based, yet slot 0 is read too, so pts1 must hold n + 1 elements; whatever slot
// 0 held is then zeroed.
CPolygon::CPolygon(const G_DPOINT* pts1, int32_t n) {
  if (!pts1 || n <= 0) return;
  pts_.assign(pts1, pts1 + n + 1);
  pts_[0] = G_DPOINT{0, 0};
  count_ = n;
}

CPolygon::CPolygon(const double* x1, const double* y1, int32_t n) {
  if (!x1 || !y1 || n <= 0) return;
  pts_.resize(size_t(n) + 1);
  for (int32_t i = 1; i <= n; ++i) pts_[size_t(i)] = G_DPOINT{x1[i], y1[i]};
  count_ = n;
}

CHull::CHull(const int32_t* codes1, const double* x1, const double* y1, const double* z1,
             int32_t n, const HULLCONFIG& config)
    : config_(config) {
  // One null array empties the whole hull. The vectors still get slot 0, and the polygon stays
  // without points, which Contains takes as no limit at all.
  n_ = n > 0 && codes1 && x1 && y1 && z1 ? n : 0;
  codes_.assign(size_t(n_) + 1, 0);
  x_.assign(size_t(n_) + 1, 0);
  y_.assign(size_t(n_) + 1, 0);
  z_.assign(size_t(n_) + 1, 0);
  for (int32_t i = 1; i <= n_; ++i) {
    codes_[size_t(i)] = codes1[i];
    x_[size_t(i)] = x1[i];
    y_[size_t(i)] = y1[i];
    z_[size_t(i)] = z1[i];
  }
  poly_ = std::make_unique<CPolygon>(x_.data(), y_.data(), n_);
}

void CHull::Assign(const CHull& other) {
  if (&other == this) return;
  poly_ = std::make_unique<CPolygon>(*other.poly_);
  n_ = other.n_;
  codes_ = other.codes_;
  x_ = other.x_;
  y_ = other.y_;
  z_ = other.z_;
  config_ = other.config_;
}

// Even-odd test with a ray from p towards larger x. Starting prev at the last point closes the
// ring. For the square (0,0), (4,0), (4,4), (0,4) and p = (1,2), the right side counts and the
// left side does not, so one crossing means inside. Move codes are not consulted here.
int CHull::Contains(const G_DPOINT& p) const {
  const int32_t n = poly_ ? poly_->count() : 0;
  if (n == 0) return 1;
  const CPolygon& P = *poly_;
  int crossings = 0;
  G_DPOINT prev = P[n];
  for (int32_t i = 1; i <= n; ++i) {
    const G_DPOINT cur = P[i];
    // Half-open rule: exactly one end at or above the ray.
    if ((prev.y >= p.y) != (cur.y >= p.y)) {
      if (prev.x >= p.x && cur.x >= p.x) {
        ++crossings;
      } else if (prev.x >= p.x || cur.x >= p.x) {
        // The ends lie on different sides of the ray, so cur.y - prev.y cannot be zero here.
        const double xc = prev.x - (prev.y - p.y) * (cur.x - prev.x) / (cur.y - prev.y);
        if (p.x <= xc) ++crossings;
      }
    }
    prev = cur;
  }
  return crossings & 1;
}

// Bisection that needs one point on each side of the hull. Eleven halvings shrink the gap to
// 1/2048 of its length: points 2048 apart end up 1 apart. The outer end of that last gap is
// returned.
G_DPOINT CHull::RefineCrossing(G_DPOINT inside, G_DPOINT outside) const {
  for (int k = 0; k < 11; ++k) {
    const G_DPOINT m{(inside.x + outside.x) / 2, (inside.y + outside.y) / 2};
    if (Contains(m))
      inside = m;
    else
      outside = m;
  }
  return outside;
}

int CHull::IntersectsRect(const double* rect) const {
  if (!poly_ || !rect) return 0;
  const CPolygon& P = *poly_;
  for (int32_t i = 1; i < P.count(); ++i) {
    double a[2] = {P[i].x, P[i].y}, b[2] = {P[i + 1].x, P[i + 1].y};
    if (G__ClipLine(rect, a, b)) return 1;
  }
  return 0;
}

namespace {
inline bool IsMove(int32_t code) { return code == 'm' || code == 'M'; }
}  // namespace

// Yields one entry per drawn point from 2 to n, with 1 for the begin of a run, 2 for its middle, 4
// for its end and 5 for a run of a single link. The codes m l l m l give (2,1), (3,4), (5,5). The
// flag first also begins a run when point 1 is not a move.
std::vector<std::pair<int32_t, int>> HullLinkCodes(const std::vector<int32_t>& codes, int32_t n) {
  std::vector<std::pair<int32_t, int>> out;
  bool first = true;
  for (int32_t i = 2; i <= n; ++i) {
    const int32_t c = codes[size_t(i)];
    if (IsMove(c)) continue;
    int link = IsMove(codes[size_t(i - 1)]) || first ? 1 : 2;
    // A run ends before a move and at the last point, so that its dash
    // pattern and pen are always wound up.
    if (i == n || IsMove(codes[size_t(i + 1)])) link = link == 1 ? 5 : 4;
    first = false;
    out.emplace_back(i, link);
  }
  return out;
}

void CHull::Draw(HANDL ctx) {
  GdiDC* dc = G_GetWindowsHDC(ctx);
  const int oldTransform = G_GetTransformation(ctx);
  if (oldTransform < 0 || !poly_ || n_ < 1) return;
  const int oldBkMode = dc ? dc->GetBkMode() : GDI_OPAQUE;

  G_SetLineIndirect(ctx, &config_.hullLine);
  G_MoveTo(ctx, x_[1], y_[1]);
  G_ResetPolyline();
  const auto links = HullLinkCodes(codes_, n_);
  size_t next = 0;
  for (int32_t i = 2; i <= n_; ++i) {
    if (IsMove(codes_[size_t(i)])) {
      G_ResetPolyline();
      G_MoveTo(ctx, x_[size_t(i)], y_[size_t(i)]);
      continue;
    }
    // Entries were produced in point order with moves left out, so next advances only here, after
    // the move branch has been passed.
    const int link = links[next++].second;
    const double sx[3] = {0, x_[size_t(i - 1)], x_[size_t(i)]};
    const double sy[3] = {0, y_[size_t(i - 1)], y_[size_t(i)]};
    // The library's flags: 0x01 begins a run, 0x04 ends it.
    const uint8_t flags = uint8_t((link & 1 ? 0x01 : 0) | (link & 4 ? 0x04 : 0));
    G_PolylineLink(ctx, sx, sy, 2, flags);
  }

  if (config_.labelsOn) {
    if (dc) dc->SetBkMode(GDI_OPAQUE);
    G_TEXTSTYLE font = config_.labelFont;
    const bool horizontal = config_.horizontalLabels == 1;
    font.angle = horizontal ? 0 : 90;
    G_SetTextStyle(ctx, &font);
    G_SetTextAlign(ctx, horizontal ? 34 : 20);
    G_SetLineIndirect(ctx, &config_.labelLine);
    for (int32_t i = 1; i <= n_; ++i) {
      const int32_t c = codes_[size_t(i)];
      // Only upper-case codes carry a label, although the lines treat 'm' and 'M' alike.
      if (c != 'M' && c != 'L') continue;
      // The position is fetched before the transformation is set to 0, because leader and text are
      // placed in the coordinates these calls return.
      const double px = G_GetPosX(ctx, x_[size_t(i)]), py = G_GetPosY(ctx, y_[size_t(i)]);
      G_SetTransformation(ctx, 0);
      if (config_.labelDigits > 10) config_.labelDigits = 10;
      char text[64];
      G__DoubleToString(z_[size_t(i)], config_.labelDigits, text, sizeof text);
      double ext[2] = {0, 0};
      G_GetTextExt(ctx, text, ext, nullptr);
      const double ty = py + config_.labelDistance;
      G_MoveTo(ctx, px, py);
      G_LineTo(ctx, px, ty);
      G_TextWithAlign(ctx, 0, px, horizontal ? ty : ty + 0.2 * ext[1], text, nullptr);
      G_SetTransformation(ctx, 1);
    }
  }
  if (dc) dc->SetBkMode(oldBkMode);
  G_SetTransformation(ctx, oldTransform);
}
