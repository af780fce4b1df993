// The device context: mapping modes, state stack, clipping and the
// conversion of every primitive from logical to device units.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "gdi/gdi.h"
#include "gdi_qt_p.h"

namespace {

// Halves round towards plus infinity on both sides of zero: 2.5 gives 3 and -2.5 gives -2. NaN
// becomes 0 and values out of range saturate, because casting either to int32_t is undefined
// behaviour.
int32_t RoundToInt(double v) {
  if (std::isnan(v)) return 0;
  v = std::floor(v + 0.5);
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// Device rectangles keep their corners within +-2^29, so that a width,
// a height or a centre reckoned in 32 bits never overflows; nothing on a
// device lies that far out (a crafted picture can ask for it).
constexpr int32_t kDeviceLimit = int32_t(1) << 29;
int32_t Bounded(int32_t v) { return std::clamp(v, -kDeviceLimit, kDeviceLimit); }

// Takes two opposite corners in either order, since a negative scale swaps them, and returns left
// <= right and top <= bottom.
GdiRect Normalised(GdiPoint a, GdiPoint b) {
  return GdiRect{Bounded(std::min(a.x, b.x)), Bounded(std::min(a.y, b.y)), Bounded(std::max(a.x, b.x)),
                 Bounded(std::max(a.y, b.y))};
}

bool Empty(const GdiRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// A negative length means the text ends at its zero byte. Null counts as length 0 whatever len
// says, which lets callers pair the result with an empty string.
size_t TextLen(const char* text, int len) {
  if (!text) return 0;
  return len < 0 ? std::strlen(text) : size_t(len);
}

}  // namespace

// Sizes and resolutions are at least 1: the resolutions become viewport extents in the fixed
// modes, and a zero extent would give a zero scale that DPtoLP divides by.
GdiDC::GdiDC(int widthPx, int heightPx, int dpiX, int dpiY)
    : width_(std::max(1, widthPx)), height_(std::max(1, heightPx)),
      dpiX_(std::max(1, dpiX)), dpiY_(std::max(1, dpiY)) {}

GdiDC::~GdiDC() = default;

void GdiDC::SetDeviceSize(int w, int h, int dpiX, int dpiY) {
  width_ = std::max(1, w);
  height_ = std::max(1, h);
  dpiX_ = std::max(1, dpiX);
  dpiY_ = std::max(1, dpiY);
  // The fixed modes hold the resolution in their viewport extent, so it has to be reckoned again.
  FixedExtents();
}

// Fixed modes: one logical unit is a physical length, y grows upwards.
void GdiDC::FixedExtents() {
  int per = 0;  // logical units per inch
  switch (st_.mapMode) {
    case GDI_MM_TEXT:
      // Leaving another mode for text mode must also drop that mode's scale.
      st_.windowExt = {1, 1};
      st_.viewportExt = {1, 1};
      return;
    case GDI_MM_LOMETRIC: per = 254; break;
    case GDI_MM_HIMETRIC: per = 2540; break;
    case GDI_MM_LOENGLISH: per = 100; break;
    case GDI_MM_HIENGLISH: per = 1000; break;
    case GDI_MM_TWIPS: per = 1440; break;
    default: return;  // isotropic and anisotropic keep their extents
  }
  st_.windowExt = {per, per};
  // In GDI_MM_LOMETRIC at 96 dpi, 254 units span 96 pixels, so x = 2540 lies 960 pixels from the
  // origin. The minus sign makes a larger logical y a smaller device y.
  st_.viewportExt = {dpiX_, -dpiY_};
}

// Returns the previous mode, or 0 with nothing changed for an unknown one. A free mode starts with
// the extents the mode before it left; the origins stay as they are.
int GdiDC::SetMapMode(int mode) {
  if (mode < GDI_MM_TEXT || mode > GDI_MM_ANISOTROPIC) return 0;
  int old = st_.mapMode;
  st_.mapMode = mode;
  FixedExtents();
  return old;
}

bool GdiDC::SetWindowOrg(int x, int y, GdiPoint* old) {
  if (old) *old = st_.windowOrg;
  st_.windowOrg = {x, y};
  return true;
}

// This origin is in device units and is added after scaling, while the window origin is logical
// and is subtracted before it.
bool GdiDC::SetViewportOrg(int x, int y, GdiPoint* old) {
  if (old) *old = st_.viewportOrg;
  st_.viewportOrg = {x, y};
  return true;
}

// Shrinks the viewport axis with the larger scale to match the other and keeps its sign. Window
// 100x100 with viewport 200x-100 has scales 2 and 1, so the viewport becomes 100x-100. Window
// extents must not be zero.
static void Isotropic(GdiState& s) {
  double rx = std::fabs(double(s.viewportExt.cx) / s.windowExt.cx);
  double ry = std::fabs(double(s.viewportExt.cy) / s.windowExt.cy);
  if (rx > ry) {
    int v = RoundToInt(std::fabs(double(s.windowExt.cx)) * ry);
    s.viewportExt.cx = s.viewportExt.cx < 0 ? -v : v;
  } else if (ry > rx) {
    int v = RoundToInt(std::fabs(double(s.windowExt.cy)) * rx);
    s.viewportExt.cy = s.viewportExt.cy < 0 ? -v : v;
  }
  // A tiny ratio can round to 0 (window 1x1000, viewport 1x1 gives cx = 0), and a zero scale could
  // not be inverted.
  if (s.viewportExt.cx == 0) s.viewportExt.cx = 1;
  if (s.viewportExt.cy == 0) s.viewportExt.cy = 1;
}

// Window or viewport extent: only the free modes change it, a zero extent is
// refused, and the isotropic mode then keeps the aspect.
static bool SetExtent(GdiState& s, GdiSize GdiState::*ext, int cx, int cy, GdiSize* old) {
  if (old) *old = s.*ext;
  // Tested before the zero check: in a fixed mode even a zero extent reports success and changes
  // nothing.
  if (s.mapMode != GDI_MM_ISOTROPIC && s.mapMode != GDI_MM_ANISOTROPIC) return true;
  if (cx == 0 || cy == 0) return false;
  s.*ext = {cx, cy};
  // The viewport is what gets adjusted, even when the window was set, so order matters. Window
  // 200x100 and then viewport 200x100 stays so; the same viewport set first against a 100x100
  // window shrinks to 100x100, and the later window leaves 100x50.
  if (s.mapMode == GDI_MM_ISOTROPIC) Isotropic(s);
  return true;
}

bool GdiDC::SetWindowExt(int cx, int cy, GdiSize* old) {
  return SetExtent(st_, &GdiState::windowExt, cx, cy, old);
}

bool GdiDC::SetViewportExt(int cx, int cy, GdiSize* old) {
  return SetExtent(st_, &GdiState::viewportExt, cx, cy, old);
}

// Device units per logical unit, negative where the axis is flipped; code that converts lengths
// takes the absolute value.
double GdiDC::ScaleX() const { return double(st_.viewportExt.cx) / st_.windowExt.cx; }
double GdiDC::ScaleY() const { return double(st_.viewportExt.cy) / st_.windowExt.cy; }

// Converts in place. With window origin 10, scale 2 and viewport origin 5, logical 30 becomes (30
// - 10) * 2 + 5 = 45.
void GdiDC::LPtoDP(GdiPoint* pts, int n) const {
  const double sx = ScaleX(), sy = ScaleY();
  const double wx = st_.windowOrg.x, wy = st_.windowOrg.y;
  const double vx = st_.viewportOrg.x, vy = st_.viewportOrg.y;
  for (int i = 0; i < n; ++i) {
    pts[i].x = RoundToInt((pts[i].x - wx) * sx + vx);
    pts[i].y = RoundToInt((pts[i].y - wy) * sy + vy);
  }
}

// The inverse of LPtoDP up to rounding: at scale 0.5 logical 3 maps to device 2, which comes back
// as 4.
void GdiDC::DPtoLP(GdiPoint* pts, int n) const {
  const double sx = ScaleX(), sy = ScaleY();
  for (int i = 0; i < n; ++i) {
    pts[i].x = RoundToInt((pts[i].x - st_.viewportOrg.x) / sx + st_.windowOrg.x);
    pts[i].y = RoundToInt((pts[i].y - st_.viewportOrg.y) / sy + st_.windowOrg.y);
  }
}

// The returned depth, counted from 1, is the level RestoreDC takes to come back to this save.
int GdiDC::SaveDC() {
  saved_.push_back(st_);
  return int(saved_.size());
}

bool GdiDC::RestoreDC(int level) {
  int depth = int(saved_.size());
  // Negative levels count back from the newest save: with three saves, -1 is the third and -3 the
  // first.
  int target = level < 0 ? depth + level + 1 : level;  // the save to return to
  if (target < 1 || target > depth) return false;
  st_ = saved_[size_t(target - 1)];
  // The restored save goes too, along with those made after it, so a level can be restored only
  // once.
  saved_.resize(size_t(target - 1));
  // The clip has to be pushed to the back end here; pens and brushes are compared and applied at
  // the next primitive.
  ClipChanged();
  return true;
}

// The back end is not told: GdiPaintDC compares the selected pen with the painter's last one
// before it draws. The old pen is returned by value for the caller to select again.
GdiPen GdiDC::SelectPen(const GdiPen& pen) {
  GdiPen old = st_.pen;
  st_.pen = pen;
  return old;
}
GdiBrush GdiDC::SelectBrush(const GdiBrush& brush) {
  GdiBrush old = st_.brush;
  st_.brush = brush;
  return old;
}
GdiFont GdiDC::SelectFont(const GdiFont& font) {
  GdiFont old = st_.font;
  st_.font = font;
  // A name that fills the whole array would otherwise have no end when read as a C string.
  st_.font.faceName[sizeof st_.font.faceName - 1] = 0;
  return old;
}
GdiColor GdiDC::SetTextColor(GdiColor c) { return std::exchange(st_.textColor, c); }
GdiColor GdiDC::SetBkColor(GdiColor c) { return std::exchange(st_.bkColor, c); }
int GdiDC::SetBkMode(int mode) {
  if (mode != GDI_TRANSPARENT && mode != GDI_OPAQUE) return 0;
  return std::exchange(st_.bkMode, mode);
}
uint32_t GdiDC::SetTextAlign(uint32_t align) { return std::exchange(st_.textAlign, align); }
int GdiDC::SetPolyFillMode(int mode) {
  if (mode != GDI_ALTERNATE && mode != GDI_WINDING) return 0;
  return std::exchange(st_.polyFillMode, mode);
}

// Just the modes ApplyRop can turn into a composition mode are accepted; others return 0 and leave
// the current one.
int GdiDC::SetROP2(int rop) {
  if (rop != GDI_R2_NOT && rop != GDI_R2_NOTXORPEN && rop != GDI_R2_COPYPEN) return 0;
  return std::exchange(st_.rop2, rop);
}

// Modes that combine with existing pixels paint only on image or widget devices, and only with
// screenFeedback_ set. Elsewhere the primitives skip the painting but still succeed and move the
// current position.
bool GdiDC::RopPaints() const {
  if (st_.rop2 == GDI_R2_COPYPEN) return true;
  GdiKind k = Kind();
  return (k == GdiKind::Image || k == GdiKind::Widget) && screenFeedback_;
}

// The rectangle is already in device units and also replaces a polygon clip. Null removes
// clipping, whereas an empty rectangle stays in force as an empty clip.
int GdiDC::SelectClipRect(const GdiRect* deviceRect) {
  st_.clipPolygon.clear();
  if (!deviceRect) {
    st_.hasClip = false;
    ClipChanged();
    return GDI_SIMPLEREGION;
  }
  st_.hasClip = true;
  st_.clip = Normalised({deviceRect->left, deviceRect->top}, {deviceRect->right, deviceRect->bottom});
  ClipChanged();
  return Empty(st_.clip) ? GDI_NULLREGION : GDI_SIMPLEREGION;
}

// Takes logical units, unlike SelectClipRect, and leaves a polygon clip in place.
int GdiDC::IntersectClipRect(int left, int top, int right, int bottom) {
  GdiPoint c[2] = {{left, top}, {right, bottom}};
  LPtoDP(c, 2);
  GdiRect r = Normalised(c[0], c[1]);
  if (st_.hasClip) {
    r.left = std::max(r.left, st_.clip.left);
    r.top = std::max(r.top, st_.clip.top);
    r.right = std::min(r.right, st_.clip.right);
    r.bottom = std::min(r.bottom, st_.clip.bottom);
  }
  // Rectangles that do not meet give crossed edges: 0..10 with 20..30 yields left 20, right 10.
  // Zeros keep the stored clip in order.
  if (Empty(r)) r = {0, 0, 0, 0};
  st_.hasClip = true;
  st_.clip = r;
  ClipChanged();
  return Empty(r) ? GDI_NULLREGION : GDI_SIMPLEREGION;
}

// The points are stored in device units, so later mapping changes do not move the clip. Null or
// fewer than three points removes the polygon; a rectangle clip stays and the two intersect.
int GdiDC::SelectClipPolygon(const GdiPoint* logical, int n) {
  st_.clipPolygon.clear();
  if (logical && n >= 3) {
    st_.clipPolygon.assign(logical, logical + n);
    LPtoDP(st_.clipPolygon.data(), n);
  }
  ClipChanged();
  return st_.clipPolygon.empty() ? GDI_SIMPLEREGION : GDI_COMPLEXREGION;
}

// Reports the rectangle clip, or the whole device without one; a polygon clip is not considered.
// With y upwards the logical top comes out greater than the bottom, which is why emptiness is
// judged on the device rectangle.
int GdiDC::GetClipBox(GdiRect* logical) const {
  GdiRect d = st_.hasClip ? st_.clip : GdiRect{0, 0, width_, height_};
  GdiPoint c[2] = {{d.left, d.top}, {d.right, d.bottom}};
  DPtoLP(c, 2);
  if (logical) *logical = {c[0].x, c[0].y, c[1].x, c[1].y};
  return Empty(d) ? GDI_NULLREGION : GDI_SIMPLEREGION;
}

bool GdiDC::MoveTo(int x, int y, GdiPoint* old) {
  if (old) *old = st_.position;
  st_.position = {x, y};
  return true;
}

bool GdiDC::LineTo(int x, int y) {
  GdiPoint p[2] = {st_.position, {x, y}};
  // Moves after the old position was copied into p, and also when the raster operation paints
  // nothing.
  st_.position = {x, y};
  LPtoDP(p, 2);
  if (RopPaints()) PaintPolyline(p, 2);
  return true;
}

bool GdiDC::Polyline(const GdiPoint* pts, int n) {
  if (!pts || n < 2) return false;
  // LPtoDP works in place, so the caller's points are copied first.
  std::vector<GdiPoint> d(pts, pts + n);
  LPtoDP(d.data(), n);
  if (RopPaints()) PaintPolyline(d.data(), n);
  return true;
}

bool GdiDC::Polygon(const GdiPoint* pts, int n) {
  if (!pts || n < 2) return false;
  return PolyPolygon(pts, &n, 1);
}

// The points of all figures lie one after another: counts {3, 4} read seven points. Every count is
// checked before any point is copied.
bool GdiDC::PolyPolygon(const GdiPoint* pts, const int* counts, int polys) {
  if (!pts || !counts || polys < 1) return false;
  size_t total = 0;
  for (int i = 0; i < polys; ++i) {
    if (counts[i] < 2) return false;
    total += size_t(counts[i]);
  }
  std::vector<GdiPoint> d(pts, pts + total);
  LPtoDP(d.data(), int(total));
  if (RopPaints()) PaintPolyPolygon(d.data(), counts, polys);
  return true;
}

bool GdiDC::Rectangle(int left, int top, int right, int bottom) {
  GdiPoint c[2] = {{left, top}, {right, bottom}};
  LPtoDP(c, 2);
  if (RopPaints()) PaintRect(Normalised(c[0], c[1]), 0, 0);
  return true;
}

bool GdiDC::RoundRect(int left, int top, int right, int bottom, int w, int h) {
  GdiPoint c[2] = {{left, top}, {right, bottom}};
  LPtoDP(c, 2);
  // Corner sizes are lengths, so they are scaled without the origins and lose the sign of a
  // flipped axis: 20 at scale -0.5 gives 10.
  int cw = std::abs(RoundToInt(w * ScaleX())), ch = std::abs(RoundToInt(h * ScaleY()));
  if (RopPaints()) PaintRect(Normalised(c[0], c[1]), cw, ch);
  return true;
}

bool GdiDC::Ellipse(int left, int top, int right, int bottom) {
  GdiPoint c[2] = {{left, top}, {right, bottom}};
  LPtoDP(c, 2);
  if (RopPaints()) PaintEllipse(Normalised(c[0], c[1]));
  return true;
}

bool GdiDC::TextOut(int x, int y, const char* text, int len) {
  return ExtTextOut(x, y, 0, nullptr, text, len, nullptr);
}

bool GdiDC::ExtTextOut(int x, int y, uint32_t options, const GdiRect* rect, const char* text,
                       int len, const int* dx) {
  std::string s(text ? text : "", TextLen(text, len));
  // Control characters draw nothing and take no width: out they go, with
  // their advances.
  std::vector<int> kept;
  // When nothing was dropped, kept stays empty and the caller's own advances remain in use.
  if (gdi_qt::DropControls(&s, dx, &kept) && dx) dx = kept.data();
  // With GDI_TA_UPDATECP the text starts at the current position, and x and y are ignored.
  GdiPoint ref = (st_.textAlign & GDI_TA_UPDATECP) ? st_.position : GdiPoint{x, y};
  GdiPoint d = ref;
  LPtoDP(&d, 1);
  GdiRect devClip{}, *clipPtr = nullptr;
  if (rect) {
    GdiPoint c[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    LPtoDP(c, 2);
    devClip = Normalised(c[0], c[1]);
    clipPtr = &devClip;
  }
  std::vector<int> adv;
  int64_t logicalWidth = 0;
  if (dx) {
    // Advances are logical; convert their running sums so rounding does not
    // accumulate along the text.
    const QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
    // Advances go by code point, not by byte: a two-byte UTF-8 letter uses one entry of dx.
    const qsizetype chars = q.toUcs4().size();
    double sx = std::fabs(ScaleX());
    int64_t sum = 0;
    int prev = 0;
    for (qsizetype i = 0; i < chars; ++i) {
      sum += dx[i];
      // Advances 3, 3, 3 at scale 0.5 end at 2, 3 and 5, giving widths 2, 1, 2; rounding each
      // alone would give 2, 2, 2 and a text one pixel too long.
      int pos = RoundToInt(double(sum) * sx);
      adv.push_back(pos - prev);
      prev = pos;
    }
    logicalWidth = sum;
  }
  if (RopPaints()) PaintText(d.x, d.y, options, clipPtr, s, adv);
  if (st_.textAlign & GDI_TA_UPDATECP) {
    // Without advances the width is measured from the text already stripped of control characters,
    // in logical units.
    if (!dx) {
      GdiSize sz{0, 0};
      GetTextExtent(s.data(), int(s.size()), &sz);
      logicalWidth = sz.cx;
    }
    st_.position.x = int32_t(st_.position.x + logicalWidth);
  }
  return true;
}

// Results are in device pixels. The application must exist before Qt fonts are used, hence the
// first call.
bool GdiDC::MeasureText(const std::string& text, double* w, double* h) {
  gdi_ensure_app();
  return gdi_qt::MeasureText(*gdi_qt::MakeFontChain(st_.font, std::fabs(ScaleY())), text, w, h);
}

bool GdiDC::GetTextExtent(const char* text, int len, GdiSize* size) {
  if (!size) return false;
  std::string s(text ? text : "", TextLen(text, len));
  double w = 0, h = 0;
  if (!MeasureText(s, &w, &h)) return false;
  // Width and height are divided by their own scales, since these differ in an anisotropic
  // mapping.
  size->cx = RoundToInt(w / std::fabs(ScaleX()));
  size->cy = RoundToInt(h / std::fabs(ScaleY()));
  return true;
}

bool GdiDC::GetTextMetrics(GdiTextMetrics* tm) {
  if (!tm) return false;
  gdi_ensure_app();
  QFont f = gdi_qt::MakeFont(st_.font, std::fabs(ScaleY()));
  QFontMetricsF m(f);
  double sy = std::fabs(ScaleY()), sx = std::fabs(ScaleX());
  tm->ascent = RoundToInt(m.ascent() / sy);
  tm->descent = RoundToInt(m.descent() / sy);
  // Summed from the rounded parts, so that ascent and descent add up to the height exactly.
  tm->height = tm->ascent + tm->descent;
  tm->internalLeading = RoundToInt((m.ascent() + m.descent() - f.pixelSize()) / sy);
  if (tm->internalLeading < 0) tm->internalLeading = 0;
  tm->aveCharWidth = RoundToInt(m.averageCharWidth() / sx);
  return true;
}

void GdiDC::Flush() {}

bool GdiDC::StretchBitmap(int x, int y, int w, int h, const GdiBitmapPtr& bitmap) {
  // The painting back end wraps the pixel array as an image of this width and height without
  // copying, so a shorter array would be read past its end.
  if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0 ||
      bitmap->pixels.size() != size_t(bitmap->width) * size_t(bitmap->height))
    return false;
  // The sums are formed in 64 bits, where x + w cannot overflow. The corners are deliberately not
  // put in order: PaintBitmap mirrors the image when the second lies left of or above the first.
  GdiPoint c[2] = {{x, y}, {int(int64_t(x) + w), int(int64_t(y) + h)}};
  LPtoDP(c, 2);
  if (RopPaints()) PaintBitmap(c[0], c[1], *bitmap);
  return true;
}

// The empty painters let a context such as GdiMeasureDC map and measure without drawing; back ends
// override them and receive device units.
void GdiDC::PaintBitmap(GdiPoint, GdiPoint, const GdiBitmap&) {}

void GdiDC::PaintPolyline(const GdiPoint*, int) {}
void GdiDC::PaintPolyPolygon(const GdiPoint*, const int*, int) {}
void GdiDC::PaintRect(const GdiRect&, int, int) {}
void GdiDC::PaintEllipse(const GdiRect&) {}
void GdiDC::PaintText(int, int, uint32_t, const GdiRect*, const std::string&,
                      const std::vector<int>&) {}
void GdiDC::ClipChanged() {}

// One rule on every device: a pen is at least as wide as a pixel of a
// 96-dpi display, and width 0 is exactly that. A one-pixel line of the
// screen would otherwise be a 0.04 mm hairline on a 600-dpi PDF or printer
// page (polar grids all but vanish), while the PNG of the same page shows it.
int GdiDC::DevicePenWidth(const GdiPen& pen) const {
  // 600 dpi gives 6.25, rounded to 6 device pixels; 96 dpi gives 1.
  const int nominal = std::max(1, RoundToInt(dpiX_ / 96.0));
  // 0 asks MakePen for Qt's cosmetic one-pixel pen.
  if (pen.width <= 0) return nominal > 1 ? nominal : 0;
  int w = RoundToInt(pen.width * std::fabs(ScaleX()));
  return std::max(nominal, w);
}

double GdiDC::FontPixelSize(const GdiFont& f) const { return std::fabs(f.height * ScaleY()); }

GdiMeasureDC::GdiMeasureDC(int widthPx, int heightPx, int dpi) : GdiDC(widthPx, heightPx, dpi, dpi) {}

// ---- process services ------------------------------------------------------------

namespace {
// Each thread has its own last error, while the escape poll below is shared by the whole process.
thread_local uint32_t t_lastError = 0;
GdiEscapePoll g_escape = nullptr;
}  // namespace

void gdi_set_last_error(uint32_t code) { t_lastError = code; }
uint32_t gdi_get_last_error() { return t_lastError; }
void gdi_set_escape_poll(GdiEscapePoll poll) { g_escape = poll; }
// Turns whatever non-zero value the poll returns into 1; without a poll the key counts as up.
int gdi_escape_down() { return g_escape ? (g_escape() != 0) : 0; }
// gdi_escape_down under a C name, for libraries that look it up with dlsym
// where lm_gdi is loaded instead of linking it.
extern "C" X_API int gdi_escape_key_down() { return gdi_escape_down(); }

// Adapts a C callback with its data pointer to GdiLineDDAFn, which takes a callable; a null
// callback does nothing.
void GdiLineDDA(int x1, int y1, int x2, int y2, void (*proc)(int, int, void*), void* data) {
  if (!proc) return;
  GdiLineDDAFn(x1, y1, x2, y2, [&](int x, int y) { proc(x, y, data); });
}
