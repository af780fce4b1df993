// The painting back ends over QPainter: raster image, PDF and SVG, plus the
// Qt start-up and the fonts every back end measures with.
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <tuple>

#include "gdi/gdi.h"
#include "gdi/gdi_app.h"
#include "gdi/gdi_file_error.h"
#include "gdi_qt_p.h"
#include "gdi_stroke.h"
#include "xlib/x_numbers.h"
#include "xlib/x_util.h"
#include "xlib/x_reason.h"

// ---- Qt start-up and fonts --------------------------------------------------

namespace {
QCoreApplication* g_ownApp = nullptr;

// Every Qt application object sets the C library's locale from the
// environment as it is made; numbers keep the "C" form (x_numbers.h) in
// every program that loads this layer, whoever makes the object.
void KeepNumbersC() { x_numeric_locale_c(); }
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(KeepNumbersC)

int gdi_app_is_own() { return g_ownApp && g_ownApp == QCoreApplication::instance() ? 1 : 0; }

void gdi_ensure_app() {
  static std::mutex lock;
  std::lock_guard<std::mutex> g(lock);
  if (QCoreApplication::instance()) return;
  // Drawing never needs a display: the offscreen platform serves files and
  // measuring alike, whatever DISPLAY says.
  static int argc = 3;
  static char a0[] = "korvane", a1[] = "-platform", a2[] = "offscreen";
  static char* argv[] = {a0, a1, a2, nullptr};
  x_ensure_runtime_dir();
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  x_numeric_locale_c();
  g_ownApp = app;
}

namespace gdi_qt {

static std::shared_ptr<const FontChain> MakeChainUncached(const GdiFont& f, double scaleY);

// Labels switch between a few fonts thousands of times: the last fonts made
// are kept, keyed by their description and scale (making one looks up
// every family of its chain).
std::shared_ptr<const FontChain> MakeFontChain(const GdiFont& f, double scaleY) {
  struct Entry {
    GdiFont font;
    double scale;
    std::shared_ptr<const FontChain> chain;
  };
  static thread_local std::vector<Entry> cache;
  static thread_local size_t next = 0;
  for (const Entry& e : cache)
    if (e.scale == scaleY && e.font == f) return e.chain;
  std::shared_ptr<const FontChain> chain = MakeChainUncached(f, scaleY);
  if (cache.size() < 24) {
    cache.push_back(Entry{f, scaleY, chain});
  } else {
    cache[next] = Entry{f, scaleY, chain};
    next = (next + 1) % cache.size();
  }
  return chain;
}

// The faces documents name, each with the families we draw it with, in
// order: the first that has a glyph draws it. Left to itself, fontconfig
// picks by what happens to be installed (with URW's fonts "Symbol" becomes
// a font whose glyphs sit at private code points, and our Greek letters and
// operators come out blank). Every family here is in a Debian package on the
// install line; the generic family ends the list that SVG files carry.
struct FaceChain {
  const char* face;
  const char* families[6];
  const char* generic;
};
constexpr FaceChain kFaces[] = {
    {"Arial", {"Liberation Sans", "DejaVu Sans", "FreeSans", nullptr}, "sans-serif"},
    {"Times New Roman", {"Liberation Serif", "DejaVu Serif", "FreeSerif", nullptr}, "serif"},
    {"Courier New", {"Liberation Mono", "DejaVu Sans Mono", "FreeMono", nullptr}, "monospace"},
    {"MS Sans Serif", {"Liberation Sans", "DejaVu Sans", "FreeSans", nullptr}, "sans-serif"},
    // Symbol characters arrive as Unicode Greek letters and operators; the
    // serif faces cover them, DejaVu and FreeSerif the rarer ones (arrows,
    // bracket pieces, the integral halves), DejaVu's math face and FreeMono
    // the vertical and horizontal line extensions.
    {"Symbol",
     {"Liberation Serif", "DejaVu Serif", "DejaVu Sans", "FreeSerif", "DejaVu Math TeX Gyre", "FreeMono"},
     "serif"},
};
constexpr const FaceChain& kDefaultFace = kFaces[0];

static const FaceChain* FindFace(const char* face) {
  for (const FaceChain& c : kFaces)
    if (qstricmp(c.face, face) == 0) return &c;
  return nullptr;
}

QStringList FontFamilies(const char* face) {
  QStringList out;
  const FaceChain* c = face && *face ? FindFace(face) : &kDefaultFace;
  if (!c) {  // a face of our own choosing is not known: it goes first
    out << QString::fromLatin1(face);
    c = &kDefaultFace;
  }
  for (const char* f : c->families)
    if (f) out << QString::fromLatin1(f);
  return out;
}

QString SvgFamilyList(const QString& first) {
  for (const FaceChain& c : kFaces) {
    if (first != QLatin1String(c.families[0])) continue;
    QStringList out;
    for (const char* f : c.families)
      if (f) out << QLatin1Char('\'') + QLatin1String(f) + QLatin1Char('\'');
    out << QLatin1String(c.generic);
    return out.join(QLatin1String(", "));
  }
  return QLatin1Char('\'') + first + QLatin1String("', sans-serif");
}

static std::shared_ptr<const FontChain> MakeChainUncached(const GdiFont& f, double scaleY) {
  char face[33] = {0};
  std::copy(f.faceName, f.faceName + 32, face);
  QFont q;
  q.setWeight(QFont::Weight(std::clamp(f.weight > 0 ? f.weight : 400, 1, 1000)));
  q.setItalic(f.italic != 0);
  q.setUnderline(f.underline != 0);
  q.setStrikeOut(f.strikeOut != 0);
  q.setKerning(false);  // advances add up, as a device's character widths do
  q.setStyleStrategy(QFont::NoFontMerging);
  // Pictures may ask for any height; no device draws characters taller than
  // kMaxFontPixels, and the sizes below stay well inside int.
  constexpr double kMaxFontPixels = 100000;
  double h = f.height == 0 ? 16.0 : std::fabs(double(f.height) * scaleY);
  if (!(h <= kMaxFontPixels)) h = kMaxFontPixels;
  int px = std::max(1, int(std::lround(h)));
  q.setPixelSize(px);
  auto chain = std::make_shared<FontChain>();
  // A family that is not installed would be stood in for by fontconfig's
  // choice: only the families Qt finds as they are named join.
  for (const QString& family : FontFamilies(face)) {
    QFont one = q;
    one.setFamily(family);
    // (A family some foundries share is reported with its foundry: "Nimbus Sans [urw]".)
    const QString found = QFontInfo(one).family();
    if (found.compare(family, Qt::CaseInsensitive) == 0 ||
        (found.startsWith(family, Qt::CaseInsensitive) && found.mid(family.size()).startsWith(QLatin1String(" ["))))
      chain->fonts.push_back(one);
  }
  if (chain->fonts.empty()) {  // none of ours installed: what Qt makes of the chain
    q.setFamilies(FontFamilies(face));
    q.setStyleStrategy(QFont::PreferDefault);
    chain->fonts.push_back(q);
  }
  if (f.height > 0) {  // positive heights give the cell, not the character
    QFontMetricsF m(chain->fonts.front());
    double cell = m.ascent() + m.descent();
    if (cell > 0) {
      px = std::clamp(int(std::lround(std::min(double(px) * px / cell, kMaxFontPixels))), 1, int(kMaxFontPixels));
      for (QFont& one : chain->fonts) one.setPixelSize(px);
    }
  }
  const QFontMetricsF first(chain->fonts.front());
  for (char32_t c = 0x20; c < 0x7F; ++c)
    if (first.inFontUcs4(uint(c))) chain->ascii[c >> 6] |= uint64_t(1) << (c & 63);
  return chain;
}

int FontChain::Has(char32_t c) const {
  if (c < 128 && (ascii[c >> 6] >> (c & 63) & 1)) return 0;
  for (size_t i = 0; i < fonts.size(); ++i)
    if (QFontMetricsF(fonts[i]).inFontUcs4(uint(c))) return int(i);
  return -1;
}

bool FontChain::Covers(const QString& text) const {
  for (uint u : text.toUcs4())
    if (!IsControl(char32_t(u)) && Has(char32_t(u)) < 0) return false;
  return true;
}

std::vector<FontChain::Run> FontChain::Runs(const QString& text) const {
  std::vector<Run> runs;
  const QList<uint> ucs = text.toUcs4();
  for (uint u : ucs) {
    const char32_t c = u;
    if (IsControl(c)) continue;
    int font = FontFor(c);
    // A mark the font of its base has stays with the base.
    if (!runs.empty() && font != runs.back().font && QChar::isMark(u) &&
        QFontMetricsF(fonts[size_t(runs.back().font)]).inFontUcs4(u))
      font = runs.back().font;
    if (runs.empty() || runs.back().font != font) runs.push_back(Run{font, QString()});
    runs.back().text += QString::fromUcs4(&c, 1);
  }
  return runs;
}

double FontChain::Advance(const QString& text, const QPaintDevice* device) const {
  double w = 0;
  for (const Run& r : Runs(text)) {
    const QFont& f = fonts[size_t(r.font)];
    w += device ? QFontMetricsF(f, device).horizontalAdvance(r.text) : QFontMetricsF(f).horizontalAdvance(r.text);
  }
  return w;
}

bool DropControls(std::string* text, const int* dx, std::vector<int>* keptDx) {
  // UTF-8 keeps C0 and DEL as single bytes; C1 starts with 0xC2.
  bool any = false;
  for (size_t i = 0; i < text->size() && !any; ++i) {
    const auto b = uint8_t((*text)[i]);
    any = b < 0x20 || b == 0x7F || (b == 0xC2 && i + 1 < text->size() && uint8_t((*text)[i + 1]) >= 0x80 &&
                                    uint8_t((*text)[i + 1]) <= 0x9F);
  }
  if (!any) return false;
  const QList<uint> ucs = QString::fromUtf8(text->data(), qsizetype(text->size())).toUcs4();
  QList<uint> kept;
  if (keptDx) keptDx->clear();
  for (qsizetype i = 0; i < ucs.size(); ++i) {
    if (IsControl(char32_t(ucs[i]))) continue;
    kept.push_back(ucs[i]);
    if (dx && keptDx) keptDx->push_back(dx[i]);
  }
  const QByteArray u = QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()).toUtf8();
  text->assign(u.constData(), size_t(u.size()));
  return true;
}

static std::mutex file_error_lock;
static std::string last_file_error;

bool SetFileError(const std::string& message) {
  std::lock_guard<std::mutex> g(file_error_lock);
  last_file_error = message;
  return false;
}

bool SetFileError(x_error* error) {
  SetFileError(std::string(error ? x_error_get_message(error) : "out of memory"));
  x_error_free(error);
  return false;
}

bool MeasureText(const FontChain& fonts, const std::string& text, double* w, double* h) {
  QFontMetricsF m(fonts.First());
  *w = fonts.Advance(QString::fromUtf8(text.data(), qsizetype(text.size())));
  *h = m.ascent() + m.descent();
  return true;
}

}  // namespace gdi_qt

std::string GdiLastFileError() {
  std::lock_guard<std::mutex> g(gdi_qt::file_error_lock);
  return gdi_qt::last_file_error;
}

void GdiClearFileError() {
  std::lock_guard<std::mutex> g(gdi_qt::file_error_lock);
  gdi_qt::last_file_error.clear();
}

void GdiSetFileError(const char* message) { gdi_qt::SetFileError(std::string(message ? message : "")); }

using gdi_qt::ToQColor;

namespace {

QPen MakePen(const GdiPen& p, int devWidth) {
  uint32_t style = p.style & GDI_PS_STYLE_MASK;
  if (style == GDI_PS_NULL) return QPen(Qt::NoPen);
  QPen q(ToQColor(p.color));
  q.setWidth(devWidth <= 1 ? 0 : devWidth);  // 0: Qt's cosmetic one-pixel pen
  switch (style) {
    case GDI_PS_DASH: q.setStyle(Qt::DashLine); break;
    case GDI_PS_DOT: case GDI_PS_ALTERNATE: q.setStyle(Qt::DotLine); break;
    case GDI_PS_DASHDOT: q.setStyle(Qt::DashDotLine); break;
    case GDI_PS_DASHDOTDOT: q.setStyle(Qt::DashDotDotLine); break;
    default: q.setStyle(Qt::SolidLine); break;
  }
  switch (p.style & GDI_PS_ENDCAP_MASK) {
    case GDI_PS_ENDCAP_SQUARE: q.setCapStyle(Qt::SquareCap); break;
    case GDI_PS_ENDCAP_FLAT: q.setCapStyle(Qt::FlatCap); break;
    default: q.setCapStyle(Qt::RoundCap); break;
  }
  switch (p.style & GDI_PS_JOIN_MASK) {
    case GDI_PS_JOIN_BEVEL: q.setJoinStyle(Qt::BevelJoin); break;
    case GDI_PS_JOIN_MITER: q.setJoinStyle(Qt::MiterJoin); break;
    // A round join of a pen of two or three pixels differs from a bevel by
    // less than a pixel, but Qt's stroker builds every one of them from
    // curves: a diagram of a million points spent most of its export there.
    default: q.setJoinStyle(devWidth <= 3 ? Qt::BevelJoin : Qt::RoundJoin); break;
  }
  return q;
}

QBrush MakeBrush(const GdiBrush& b) {
  if (b.style == GDI_BS_NULL) return QBrush(Qt::NoBrush);
  if (b.style == GDI_BS_HATCHED) {
    Qt::BrushStyle s = Qt::HorPattern;
    switch (b.hatch) {
      case GDI_HS_VERTICAL: s = Qt::VerPattern; break;
      case GDI_HS_FDIAGONAL: s = Qt::FDiagPattern; break;
      case GDI_HS_BDIAGONAL: s = Qt::BDiagPattern; break;
      case GDI_HS_CROSS: s = Qt::CrossPattern; break;
      case GDI_HS_DIAGCROSS: s = Qt::DiagCrossPattern; break;
      default: break;
    }
    return QBrush(ToQColor(b.color), s);
  }
  return QBrush(ToQColor(b.color));
}

// ---- geometric clipping (for SVG, and for coordinates beyond what the
// rasteriser takes) ----

struct DRect {
  double x0, y0, x1, y1;
};

// Liang-Barsky: cuts the segment to the rectangle; false when nothing stays.
bool ClipSegment(const DRect& r, QPointF& a, QPointF& b) {
  double t0 = 0, t1 = 1, dx = b.x() - a.x(), dy = b.y() - a.y();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - r.x0, r.x1 - a.x(), a.y() - r.y0, r.y1 - a.y()};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  QPointF a0 = a;
  a = QPointF(a0.x() + t0 * dx, a0.y() + t0 * dy);
  b = QPointF(a0.x() + t1 * dx, a0.y() + t1 * dy);
  return true;
}

template <class Draw>
void ClipPolyline(const DRect& r, const GdiPoint* p, int n, Draw&& draw) {
  std::vector<QPointF> run;
  for (int i = 1; i < n; ++i) {
    QPointF a(p[i - 1].x, p[i - 1].y), b(p[i].x, p[i].y);
    bool whole = a.x() >= r.x0 && a.x() <= r.x1 && a.y() >= r.y0 && a.y() <= r.y1 &&
                 b.x() >= r.x0 && b.x() <= r.x1 && b.y() >= r.y0 && b.y() <= r.y1;
    QPointF ca = a, cb = b;
    if (!whole && !ClipSegment(r, ca, cb)) {
      if (run.size() >= 2) draw(run);
      run.clear();
      continue;
    }
    if (run.empty() || run.back() != ca) {
      if (run.size() >= 2) draw(run);
      run.clear();
      run.push_back(ca);
    }
    run.push_back(cb);
    if (cb != b) {  // left the rectangle
      draw(run);
      run.clear();
    }
  }
  if (run.size() >= 2) draw(run);
}

// Sutherland-Hodgman against the four edges.
std::vector<QPointF> ClipPolygon(const DRect& r, std::vector<QPointF> poly) {
  auto pass = [&](auto inside, auto cut) {
    std::vector<QPointF> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      QPointF a = poly[i], b = poly[(i + 1) % poly.size()];
      bool ia = inside(a), ib = inside(b);
      if (ia && ib) {
        out.push_back(b);
      } else if (ia) {
        out.push_back(cut(a, b));
      } else if (ib) {
        out.push_back(cut(a, b));
        out.push_back(b);
      }
    }
    poly.swap(out);
  };
  auto atX = [](QPointF a, QPointF b, double x) {
    return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()));
  };
  auto atY = [](QPointF a, QPointF b, double y) {
    return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y);
  };
  pass([&](QPointF p) { return p.x() >= r.x0; }, [&](QPointF a, QPointF b) { return atX(a, b, r.x0); });
  if (poly.empty()) return poly;
  pass([&](QPointF p) { return p.x() <= r.x1; }, [&](QPointF a, QPointF b) { return atX(a, b, r.x1); });
  if (poly.empty()) return poly;
  pass([&](QPointF p) { return p.y() >= r.y0; }, [&](QPointF a, QPointF b) { return atY(a, b, r.y0); });
  if (poly.empty()) return poly;
  pass([&](QPointF p) { return p.y() <= r.y1; }, [&](QPointF a, QPointF b) { return atY(a, b, r.y1); });
  return poly;
}

constexpr int kSafe = 1 << 22;  // beyond this the rasteriser's fixed point runs out

bool Safe(const GdiPoint* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i].x > kSafe || p[i].x < -kSafe || p[i].y > kSafe || p[i].y < -kSafe) return false;
  return true;
}

}  // namespace

// ---- the painting base -------------------------------------------------------

GdiPaintDC::GdiPaintDC(int widthPx, int heightPx, int dpiX, int dpiY)
    : GdiDC(widthPx, heightPx, dpiX, dpiY), p_(std::make_unique<GdiPainter>()) {
  gdi_ensure_app();
}

GdiPaintDC::~GdiPaintDC() {
  if (p_->painter.isActive()) p_->painter.end();
}

void GdiPaintDC::SetAntialiasing(bool on) {
  EndCurve();
  p_->antialias = on;
  if (p_->painter.isActive()) p_->painter.setRenderHint(QPainter::Antialiasing, on);
}

// Raster operations combine with the pixels there (only image devices
// reach this with another mode than copying: see GdiDC::RopPaints).
static void ApplyRop(GdiPainter& p, int rop) {
  if (p.rop2 == rop) return;
  p.rop2 = rop;
  QPainter::CompositionMode m = QPainter::CompositionMode_SourceOver;
  if (rop == GDI_R2_NOT) m = QPainter::RasterOp_NotDestination;
  if (rop == GDI_R2_NOTXORPEN) m = QPainter::RasterOp_NotSourceXorDestination;
  p.painter.setCompositionMode(m);
  // inverting twice must give the pixels back exactly: no smoothing
  p.painter.setRenderHint(QPainter::Antialiasing, rop == GDI_R2_COPYPEN && p.antialias);
}

static void ApplyPen(GdiPainter& p, const GdiPen& pen, int devWidth) {
  if (p.penSet && p.pen == pen && p.penWidth == devWidth) return;
  p.painter.setPen(MakePen(pen, devWidth));
  p.pen = pen;
  p.penWidth = devWidth;
  p.penSet = true;
}

static void ApplyBrush(GdiPainter& p, const GdiBrush& brush) {
  if (p.brushSet && p.brush == brush) return;
  p.painter.setBrush(MakeBrush(brush));
  p.brush = brush;
  p.brushSet = true;
}

// With anti-aliasing, a line along integer device coordinates would lie on
// the border between two pixel rows and smear over both; GDI lights the
// pixels whose top-left corner it passes. Strokes move by half a pixel to
// the pixel centres; fills without an outline stay on the pixel edges.
static bool Smooth(const GdiPainter& p) { return p.antialias && p.rop2 == GDI_R2_COPYPEN; }

// Documents move by half a pixel of the 96-dpi display, so that a page
// rasterised at that resolution has its lines on the pixels of the PNG.
class StrokeOffset {
 public:
  StrokeOffset(GdiPainter& p, bool stroke)
      : p_(p), shift_(!stroke ? 0 : p.vector ? p.unit / 2 : Smooth(p) ? 0.5 : 0) {
    if (shift_ != 0) p_.painter.translate(shift_, shift_);
  }
  ~StrokeOffset() {
    if (shift_ != 0) p_.painter.translate(-shift_, -shift_);
  }
  StrokeOffset(const StrokeOffset&) = delete;
  StrokeOffset& operator=(const StrokeOffset&) = delete;

 private:
  GdiPainter& p_;
  double shift_;
};

static bool Strokes(const GdiPen& pen) { return (pen.style & 0xFF) != GDI_PS_NULL; }

namespace {

constexpr int kOverlayRows = 64;  // rows of one combining fill (see PaintPolyline)

// Fills the path (winding rule) in bands of rows from `top` to `bottom`.
void FillInBands(QPainter& painter, const QBrush& brush, const QPainterPath& path, int top, int bottom) {
  if (path.isEmpty()) return;
  if (bottom - top <= kOverlayRows) {
    painter.fillPath(path, brush);
    return;
  }
  for (int y = top; y <= bottom; y += kOverlayRows) {
    painter.save();
    painter.setClipRect(QRect(-(1 << 24), y, 1 << 25, kOverlayRows), Qt::IntersectClip);
    painter.fillPath(path, brush);
    painter.restore();
  }
}

// The caps of a straight line of a pen: its outline beyond the first end
// (before) and beyond the last (after), each relative to its end. They do
// not depend on where the line lies or how long it is, so the last pen's are
// kept for each direction (a data cursor draws its vertical and horizontal
// line twice at every mouse move).
struct SegmentCaps {
  double width = -1;
  Qt::PenCapStyle cap = Qt::FlatCap;
  Qt::PenJoinStyle join = Qt::BevelJoin;
  bool vertical = false;
  QPainterPath before, after;
  QRectF beforeBox, afterBox;
};

const SegmentCaps& CapsOf(const QPen& pen, bool vertical) {
  thread_local SegmentCaps kept[2];
  SegmentCaps& c = kept[vertical ? 1 : 0];
  if (c.width == pen.widthF() && c.cap == pen.capStyle() && c.join == pen.joinStyle() && c.vertical == vertical)
    return c;
  c.width = pen.widthF();
  c.cap = pen.capStyle();
  c.join = pen.joinStyle();
  c.vertical = vertical;
  // A line from the origin, long enough that its caps lie apart.
  const double len = 4 * c.width + 8;
  const QPointF end = vertical ? QPointF(0, len) : QPointF(len, 0);
  QPainterPath line{QPointF(0, 0)};
  line.lineTo(end);
  const QList<QPolygonF> outline = QPainterPathStroker(pen).createStroke(line).toSubpathPolygons();
  const double big = 1e9;
  const DRect before = vertical ? DRect{-big, -big, big, 0} : DRect{-big, -big, 0, big};
  const DRect after = vertical ? DRect{-big, len, big, big} : DRect{len, -big, big, big};
  for (auto [r, path, box, shift] : {std::tuple{before, &c.before, &c.beforeBox, QPointF(0, 0)},
                                     std::tuple{after, &c.after, &c.afterBox, end}}) {
    *path = QPainterPath();
    path->setFillRule(Qt::WindingFill);
    for (const QPolygonF& poly : outline) {
      std::vector<QPointF> piece = ClipPolygon(r, std::vector<QPointF>(poly.begin(), poly.end()));
      if (piece.size() < 3) continue;
      for (QPointF& p : piece) p -= shift;
      path->addPolygon(QPolygonF(piece.begin(), piece.end()));
      path->closeSubpath();
    }
    *box = path->boundingRect();
  }
  return c;
}

// A vertical or horizontal line of a solid wide pen drawn with a combining
// raster operation (a data cursor's line): the stretch between its ends is
// filled as rectangles of pixels, the caps as the pen's outline beyond the
// ends. Stroking the whole line again for each band of rows (caps and joins
// are curves) cost many times the fills. The pieces share no pixel, so
// drawing twice still gives the pixels back. False: not such a line.
bool OverlaySegment(QPainter& painter, QPoint a, QPoint b) {
  const QPen pen = painter.pen();
  const bool vertical = a.x() == b.x(), horizontal = a.y() == b.y();
  if (pen.isCosmetic() || pen.style() != Qt::SolidLine || vertical == horizontal) return false;
  const double w = pen.widthF();
  const int lo = vertical ? std::min(a.y(), b.y()) : std::min(a.x(), b.x());
  const int hi = vertical ? std::max(a.y(), b.y()) : std::max(a.x(), b.x());
  const int at = vertical ? a.x() : a.y();
  if (!(w > 0 && w < 1 << 16) || hi - lo >= 1 << 24 || std::abs(at) >= 1 << 24 || std::abs(lo) >= 1 << 24)
    return false;
  // Pixels whose centres lie across the pen, in (at - w/2, at + w/2] as
  // Qt's scan conversion takes them.
  const int across0 = int(std::floor(at - w / 2 - 0.5)) + 1, across1 = int(std::floor(at + w / 2 - 0.5)) + 1;
  const QBrush brush = pen.brush();
  if (across1 > across0 && hi > lo) {
    const QRect body = vertical ? QRect(across0, lo, across1 - across0, hi - lo)
                                : QRect(lo, across0, hi - lo, across1 - across0);
    for (int y = body.top(); y <= body.bottom(); y += kOverlayRows)
      painter.fillRect(QRect(body.left(), y, body.width(), std::min(kOverlayRows, body.bottom() + 1 - y)), brush);
  }
  const SegmentCaps& caps = CapsOf(pen, vertical);
  const QPointF first = vertical ? QPointF(at, lo) : QPointF(lo, at);
  const QPointF last = vertical ? QPointF(at, hi) : QPointF(hi, at);
  for (auto [path, box, end] : {std::tuple{&caps.before, &caps.beforeBox, first},
                                std::tuple{&caps.after, &caps.afterBox, last}}) {
    if (path->isEmpty()) continue;
    const QRectF r = box->translated(end);
    FillInBands(painter, brush, path->translated(end), int(std::floor(r.top())) - 1, int(std::ceil(r.bottom())) + 1);
  }
  return true;
}

// A polyline of a wide solid pen drawn into an image: its outline made here
// (gdi_stroke.h) and filled. The painter's stroker finds the angle at every
// vertex with arc tangents and builds round joins from curves, which was
// most of the time of a dense curve. Other pens, devices that keep strokes
// as strokes (PDF, SVG) and closed figures stay with the painter.
bool OwnStroke(GdiPainter& gp, const QPoint* q, size_t m) {
  QPainter& painter = gp.painter;
  const QPen pen = painter.pen();
  if (pen.style() != Qt::SolidLine || pen.isCosmetic() || pen.brush().style() != Qt::SolidPattern ||
      !painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster)
    return false;
  gdi_stroke::Pen sp{pen.widthF(),
                     pen.joinStyle() == Qt::MiterJoin  ? gdi_stroke::Join::miter
                     : pen.joinStyle() == Qt::RoundJoin ? gdi_stroke::Join::round
                                                        : gdi_stroke::Join::bevel,
                     pen.capStyle() == Qt::FlatCap     ? gdi_stroke::Cap::flat
                     : pen.capStyle() == Qt::SquareCap ? gdi_stroke::Cap::square
                                                       : gdi_stroke::Cap::round,
                     pen.miterLimit()};
  if (pen.joinStyle() != Qt::MiterJoin && pen.joinStyle() != Qt::RoundJoin && pen.joinStyle() != Qt::BevelJoin)
    return false;
  if (!gdi_stroke::OutlinePolyline(q, m, sp, gp.outline)) return false;
  const QBrush brush = painter.brush();
  painter.setPen(Qt::NoPen);
  painter.setBrush(pen.brush());
  painter.drawPolygon(gp.outline.data(), int(gp.outline.size()), Qt::WindingFill);
  painter.setPen(pen);
  painter.setBrush(brush);
  return true;
}

}  // namespace

namespace {

// The vertices of a solid curve that its stroke needs, in place. Within a
// run of points on one device column (or row) every segment lies on that
// column, so together they cover the span from the run's lowest to its
// highest point: the run's first point, its extremes in the order met and
// its last point draw the same. A dense curve (a million points across a
// few hundred columns) keeps a few points a column.
void ThinRuns(std::vector<GdiPoint>& v, bool columns) {
  auto key = [columns](const GdiPoint& p) { return columns ? p.x : p.y; };
  auto along = [columns](const GdiPoint& p) { return columns ? p.y : p.x; };
  size_t out = 0;
  auto keep = [&](const GdiPoint& p) {
    if (out == 0 || !(v[out - 1] == p)) v[out++] = p;
  };
  const size_t n = v.size();
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && key(v[j]) == key(v[i])) ++j;
    if (j - i <= 4) {
      for (size_t k = i; k < j; ++k) keep(v[k]);
    } else {
      size_t lo = i, hi = i;
      for (size_t k = i + 1; k < j; ++k) {
        if (along(v[k]) < along(v[lo])) lo = k;
        if (along(v[k]) > along(v[hi])) hi = k;
      }
      const GdiPoint first = v[i], a = v[std::min(lo, hi)], b = v[std::max(lo, hi)], last = v[j - 1];
      keep(first);
      keep(a);
      keep(b);
      keep(last);
    }
    i = j;
  }
  v.resize(out);
}

}  // namespace

bool GdiPaintDC::JoinCurve(const GdiPoint* dev, int n) {
  GdiPainter& p = *p_;
  if (!p.joinCurves || p.strokingCurve || n < 2) return false;
  const bool plain = (st_.pen.style & 0xFF) == GDI_PS_SOLID && st_.rop2 == GDI_R2_COPYPEN;
  if (!p.curve.empty()) {
    const GdiState& s = p.curveState;
    if (plain && dev[0] == p.curve.back() && s.pen == st_.pen && s.rop2 == st_.rop2 &&
        s.hasClip == st_.hasClip && (!s.hasClip || s.clip == st_.clip) &&
        s.clipPolygon == st_.clipPolygon) {
      p.curve.insert(p.curve.end(), dev + 1, dev + n);
      return true;
    }
    EndCurve();
  }
  if (!plain) return false;
  p.curve.assign(dev, dev + n);
  p.curveState = st_;
  return true;
}

void GdiPaintDC::EndCurve() {
  GdiPainter& p = *p_;
  if (p.curve.empty() || p.strokingCurve) return;
  std::vector<GdiPoint> pts;
  pts.swap(p.curve);
  const GdiPoint dot = pts[0];
  ThinRuns(pts, true);
  ThinRuns(pts, false);
  if (pts.size() == 1) pts.push_back(dot);  // a curve on one point still shows its dot
  // Drawn by the back end's own stroke, in the state of the runs.
  std::swap(st_, p.curveState);
  p.strokingCurve = true;
  PaintPolyline(pts.data(), int(pts.size()));
  p.strokingCurve = false;
  std::swap(st_, p.curveState);
  p.curve.swap(pts);  // (keeps the memory for the next curve)
  p.curve.clear();
}

void GdiPaintDC::PaintPolyline(const GdiPoint* dev, int n) {
  if (!p_->painter.isActive() || n < 2) return;
  if (JoinCurve(dev, n)) return;
  ApplyRop(*p_, st_.rop2);
  ApplyPen(*p_, st_.pen, DevicePenWidth(st_.pen));
  StrokeOffset offset(*p_, true);
  if (!Safe(dev, n)) {
    const double m = 64.0 + DevicePenWidth(st_.pen);
    DRect r{-m, -m, DeviceWidth() + m, DeviceHeight() + m};
    ClipPolyline(r, dev, n, [&](const std::vector<QPointF>& run) {
      p_->painter.drawPolyline(run.data(), int(run.size()));
    });
    return;
  }
  // Dense curves put many points on one pixel: a point equal to the one
  // before draws nothing more (the picture stays the same to the bit) and
  // goes, which spares the stroker its joins.
  std::vector<QPoint>& q = p_->pts;
  q.resize(size_t(n));
  size_t m = 0;
  for (int i = 0; i < n; ++i) {
    const QPoint c(dev[i].x, dev[i].y);
    if (m > 0 && q[m - 1] == c) continue;
    q[m++] = c;
  }
  if (m == 1) q[m++] = q[0];  // a curve on one pixel still shows its dot
  if (st_.rop2 != GDI_R2_COPYPEN && m == 2 && OverlaySegment(p_->painter, q[0], q[1])) return;
  if (st_.rop2 != GDI_R2_COPYPEN) {
    // Overlays (cursor lines, bands) combine with the pixels: Qt hands a
    // combining fill of more than about a hundred rows to its thread pool,
    // which costs more than the fill. The line goes in bands of rows
    // instead, each clipped to its own rows (together exactly the line).
    int top = dev[0].y, bottom = dev[0].y;
    for (int i = 1; i < n; ++i) top = std::min(top, dev[i].y), bottom = std::max(bottom, dev[i].y);
    const int half = DevicePenWidth(st_.pen) / 2 + 2;
    top -= half;
    bottom += half;
    constexpr int kRows = 64;
    if (bottom - top > kRows && bottom - top < 1 << 20) {
      for (int y = top; y <= bottom; y += kRows) {
        p_->painter.save();
        p_->painter.setClipRect(QRect(-(1 << 24), y, 1 << 25, kRows), Qt::IntersectClip);
        p_->painter.drawPolyline(q.data(), int(m));
        p_->painter.restore();
      }
      return;
    }
  }
  if (OwnStroke(*p_, q.data(), m)) return;
  p_->painter.drawPolyline(q.data(), int(m));
}

// A hatch on a document: lines one pixel of the 96-dpi display wide, every
// eight such pixels, where the raster pattern of a PNG of the page has them
// (its rows, columns and diagonals counted from the page's corner), cut to
// the figure by its fill rule. The painter's own pattern is eight device
// pixels whatever the resolution: on a 600-dpi PDF a grey tone.
static void HatchLines(GdiPainter& p, const GdiBrush& brush, const QPainterPath& path) {
  struct Family {
    double nx, ny, offset;  // lines nx * x + ny * y = offset + k * period
  };
  const double u = p.unit, period = 8 * u;
  const Family hor{0, 1, 3.5 * u}, ver{1, 0, 4.5 * u}, fdiag{1, -1, 0}, bdiag{1, 1, 0};
  std::vector<Family> families;
  switch (brush.hatch) {
    case GDI_HS_VERTICAL: families = {ver}; break;
    case GDI_HS_FDIAGONAL: families = {fdiag}; break;
    case GDI_HS_BDIAGONAL: families = {bdiag}; break;
    case GDI_HS_CROSS: families = {hor, ver}; break;
    case GDI_HS_DIAGCROSS: families = {fdiag, bdiag}; break;
    default: families = {hor}; break;
  }
  const QList<QPolygonF> polys = path.toSubpathPolygons();
  const QRectF box = path.boundingRect();
  const bool winding = path.fillRule() == Qt::WindingFill;
  std::vector<QLineF> lines[2];  // straight, diagonal
  std::vector<std::pair<double, int>> cuts;  // position along the line, direction of the edge
  for (const Family& f : families) {
    double lo = 1e300, hi = -1e300;
    for (QPointF c : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
      lo = std::min(lo, f.nx * c.x() + f.ny * c.y());
      hi = std::max(hi, f.nx * c.x() + f.ny * c.y());
    }
    const double k0 = std::ceil((lo - f.offset) / period), k1 = std::floor((hi - f.offset) / period);
    if (!(k1 - k0 < 1e5)) continue;  // a figure far beyond any page
    const double nn = f.nx * f.nx + f.ny * f.ny;
    for (double k = k0; k <= k1; ++k) {
      const double c = f.offset + k * period;
      cuts.clear();
      for (const QPolygonF& poly : polys)
        for (qsizetype i = 0; i < poly.size(); ++i) {
          const QPointF a = poly[i], b = poly[(i + 1) % poly.size()];
          const double fa = f.nx * a.x() + f.ny * a.y() - c, fb = f.nx * b.x() + f.ny * b.y() - c;
          if ((fa < 0) == (fb < 0)) continue;
          const QPointF at = a + (b - a) * (fa / (fa - fb));
          cuts.emplace_back(-f.ny * at.x() + f.nx * at.y(), fb > fa ? 1 : -1);
        }
      std::sort(cuts.begin(), cuts.end());
      int inside = 0;
      for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        inside += winding ? cuts[i].second : 1;
        if (winding ? inside == 0 : inside % 2 == 0) continue;
        auto point = [&](double s) { return QPointF((c * f.nx - s * f.ny) / nn, (c * f.ny + s * f.nx) / nn); };
        lines[f.nx != 0 && f.ny != 0].emplace_back(point(cuts[i].first), point(cuts[i + 1].first));
      }
    }
  }
  if (lines[0].empty() && lines[1].empty()) return;
  p.painter.save();
  p.painter.resetTransform();  // on the page's pixels, whatever offset strokes have
  QPen pen(ToQColor(brush.color));
  pen.setCapStyle(Qt::FlatCap);
  // A diagonal of the pattern has one pixel a row: a smooth line as wide as
  // a pixel would put 1.4 pixels of ink in each row.
  for (int d = 0; d < 2; ++d) {
    if (lines[d].empty()) continue;
    pen.setWidthF(d ? u / std::sqrt(2.0) : u);
    p.painter.setPen(pen);
    p.painter.drawLines(lines[d].data(), int(lines[d].size()));
  }
  p.painter.restore();
}

static void FillPaths(GdiPainter& p, const GdiState& st, const QPainterPath& path) {
  const bool hatched = st.brush.style == GDI_BS_HATCHED;
  if (hatched && st.bkMode == GDI_OPAQUE) p.painter.fillPath(path, ToQColor(st.bkColor));
  if (p.vector && hatched) {
    HatchLines(p, st.brush, path);
    const QBrush brush = p.painter.brush();
    p.painter.setBrush(Qt::NoBrush);
    p.painter.drawPath(path);
    p.painter.setBrush(brush);
    return;
  }
  if (p.vector && st.brush.style == GDI_BS_SOLID && !Strokes(st.pen)) {
    // Figures that abut (colour bands, gradients, surface cells) would show
    // the page through their common edges in a viewer that smooths each
    // edge on its own: each gets the thinnest line the viewer draws, in its
    // own colour, around it.
    const QPen pen = p.painter.pen();
    QPen edge(ToQColor(st.brush.color));
    edge.setWidth(0);
    edge.setJoinStyle(Qt::MiterJoin);
    p.painter.setPen(edge);
    p.painter.drawPath(path);
    p.painter.setPen(pen);
    return;
  }
  p.painter.drawPath(path);
}

void GdiPaintDC::PaintPolyPolygon(const GdiPoint* dev, const int* counts, int polys) {
  EndCurve();
  if (!p_->painter.isActive()) return;
  ApplyRop(*p_, st_.rop2);
  ApplyPen(*p_, st_.pen, DevicePenWidth(st_.pen));
  ApplyBrush(*p_, st_.brush);
  StrokeOffset offset(*p_, Strokes(st_.pen));
  QPainterPath path;
  path.setFillRule(st_.polyFillMode == GDI_WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  const bool safe = [&] {
    int total = 0;
    for (int i = 0; i < polys; ++i) total += counts[i];
    return Safe(dev, total);
  }();
  const double m = 64.0 + DevicePenWidth(st_.pen);
  DRect r{-m, -m, DeviceWidth() + m, DeviceHeight() + m};
  for (int k = 0, at = 0; k < polys; at += counts[k], ++k) {
    QPolygonF poly;
    for (int i = 0; i < counts[k]; ++i) poly << QPointF(dev[at + i].x, dev[at + i].y);
    if (!safe) {
      std::vector<QPointF> c = ClipPolygon(r, std::vector<QPointF>(poly.begin(), poly.end()));
      poly = QPolygonF(c.begin(), c.end());
      if (poly.size() < 2) continue;
    }
    path.addPolygon(poly);
    path.closeSubpath();
  }
  FillPaths(*p_, st_, path);
}

void GdiPaintDC::PaintRect(const GdiRect& d, int cw, int ch) {
  EndCurve();
  if (!p_->painter.isActive()) return;
  ApplyRop(*p_, st_.rop2);
  // An inverting filled rectangle inverts each pixel once, frame included,
  // as the device it imitates does; a painter would invert the frame twice.
  if (st_.rop2 == GDI_R2_NOT && st_.brush.style == GDI_BS_SOLID && cw <= 0) {
    p_->painter.fillRect(QRect(d.left, d.top, std::max(0, d.right - d.left),
                               std::max(0, d.bottom - d.top)), Qt::black);
    return;
  }
  ApplyPen(*p_, st_.pen, DevicePenWidth(st_.pen));
  ApplyBrush(*p_, st_.brush);
  // The right and bottom edges are outside the figure.
  QRectF r(d.left, d.top, std::max(0, d.right - d.left - 1), std::max(0, d.bottom - d.top - 1));
  QPainterPath path;
  if (cw > 0 && ch > 0) {
    StrokeOffset offset(*p_, Strokes(st_.pen));
    path.addRoundedRect(r, cw / 2.0, ch / 2.0, Qt::AbsoluteSize);
    FillPaths(*p_, st_, path);
    return;
  }
  // Upright rectangles gain nothing from smoothing and keep GDI's pixels
  // (frames, bars, cell fills); on a document their frames lie on those
  // pixels as other lines do.
  path.addRect(r);
  StrokeOffset offset(*p_, p_->vector && Strokes(st_.pen));
  const bool smooth = Smooth(*p_);
  if (smooth) p_->painter.setRenderHint(QPainter::Antialiasing, false);
  FillPaths(*p_, st_, path);
  if (smooth) p_->painter.setRenderHint(QPainter::Antialiasing, true);
}

void GdiPaintDC::PaintEllipse(const GdiRect& d) {
  EndCurve();
  if (!p_->painter.isActive()) return;
  ApplyRop(*p_, st_.rop2);
  ApplyPen(*p_, st_.pen, DevicePenWidth(st_.pen));
  ApplyBrush(*p_, st_.brush);
  StrokeOffset offset(*p_, Strokes(st_.pen));
  const QRectF r(d.left, d.top, std::max(0, d.right - d.left - 1), std::max(0, d.bottom - d.top - 1));
  // Markers draw ellipses by the million: without a hatch background the
  // painter's own ellipse is about five times faster than a path.
  if (!(st_.brush.style == GDI_BS_HATCHED && (st_.bkMode == GDI_OPAQUE || p_->vector))) {
    p_->painter.drawEllipse(r);
    return;
  }
  QPainterPath path;
  path.addEllipse(r);
  FillPaths(*p_, st_, path);
}

// Draws a text as a device does; with `outline` set it draws nothing and
// gives the glyphs' outlines in device coordinates instead, and in
// `backdrop` what is filled with the background colour behind them (for a
// back end that must cut them itself).
static void DrawText(GdiPainter& p, const GdiState& st, double scaleY, int x, int y,
                     uint32_t options, const GdiRect* clip, const std::string& text,
                     const std::vector<int>& adv, QPainterPath* outline = nullptr,
                     QPainterPath* backdrop = nullptr) {
  QPainter& pa = p.painter;
  const std::shared_ptr<const gdi_qt::FontChain> chain = gdi_qt::MakeFontChain(st.font, std::fabs(scaleY));
  QFontMetricsF m(chain->First(), p.device);
  const QString q = QString::fromUtf8(text.data(), qsizetype(text.size()));
  pa.save();
  if (clip && (options & GDI_ETO_OPAQUE)) {
    const QRect r(clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
    if (backdrop)
      backdrop->addRect(pa.transform().mapRect(QRectF(r)));
    else
      pa.fillRect(r, ToQColor(st.bkColor));
  }
  if (clip && (options & GDI_ETO_CLIPPED))
    pa.setClipRect(QRect(clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top),
                   Qt::IntersectClip);
  pa.translate(x, y);
  // Escapement turns counter-clockwise as seen; with left-handed angles
  // asked for, a mapping with y up turns it the other way.
  double turn = st.font.escapement / 10.0;
  if ((st.font.clipPrecision & 0x10) && scaleY < 0) turn = -turn;
  if (turn != 0) pa.rotate(-turn);
  // Runs of one font each; with advances given, every character is a run
  // of its own at its place.
  struct Piece {
    const QFont* font;
    QString text;
    double at;
  };
  std::vector<Piece> pieces;
  double w = 0;
  uint32_t h = st.textAlign & 6, v = st.textAlign & 24;
  const bool background = st.bkMode == GDI_OPAQUE && !(options & GDI_ETO_OPAQUE);
  if (!adv.empty()) {
    const QList<uint> ucs = q.toUcs4();
    for (qsizetype i = 0; i < ucs.size(); ++i) {
      const char32_t c = ucs[i];
      if (!gdi_qt::IsControl(c))
        pieces.push_back(Piece{&chain->fonts[size_t(chain->FontFor(c))], QString::fromUcs4(&c, 1), w});
      if (size_t(i) < adv.size()) w += adv[size_t(i)];
    }
  } else {
    const std::vector<gdi_qt::FontChain::Run> runs = chain->Runs(q);
    // Shaping costs as much as drawing: the last run's width only when used.
    const bool whole = h == GDI_TA_CENTER || h == GDI_TA_RIGHT || background;
    for (size_t i = 0; i < runs.size(); ++i) {
      const QFont& f = chain->fonts[size_t(runs[i].font)];
      pieces.push_back(Piece{&f, runs[i].text, w});
      if (whole || i + 1 < runs.size()) w += QFontMetricsF(f, p.device).horizontalAdvance(runs[i].text);
    }
  }
  double hx = 0, vy = 0;
  if (h == GDI_TA_CENTER) hx = -w / 2;
  else if (h == GDI_TA_RIGHT) hx = -w;
  if (v == GDI_TA_TOP) vy = m.ascent();
  else if (v == GDI_TA_BOTTOM) vy = -m.descent();
  if (outline) {
    QPainterPath glyphs;
    if (background && backdrop) {
      QPainterPath box;
      box.addRect(QRectF(hx, vy - m.ascent(), w, m.ascent() + m.descent()));
      backdrop->addPath(pa.transform().map(box));
    }
    for (const Piece& piece : pieces) glyphs.addText(QPointF(hx + piece.at, vy), *piece.font, piece.text);
    *outline = pa.transform().map(glyphs);
    pa.restore();
    return;
  }
  if (background)
    pa.fillRect(QRectF(hx, vy - m.ascent(), w, m.ascent() + m.descent()), ToQColor(st.bkColor));
  pa.setPen(ToQColor(st.textColor));
  for (const Piece& piece : pieces) {
    pa.setFont(*piece.font);
    pa.drawText(QPointF(hx + piece.at, vy), piece.text);
  }
  pa.restore();
  p.penSet = p.brushSet = false;  // restore() brought back what was set before
}

void GdiPaintDC::PaintText(int x, int y, uint32_t options, const GdiRect* clip,
                           const std::string& text, const std::vector<int>& adv) {
  EndCurve();
  if (!p_->painter.isActive()) return;
  ApplyRop(*p_, st_.rop2);
  DrawText(*p_, st_, ScaleY(), x, y, options, clip, text, adv);
}

void GdiPaintDC::PaintBitmap(GdiPoint from, GdiPoint to, const GdiBitmap& bmp) {
  EndCurve();
  if (!p_->painter.isActive()) return;
  ApplyRop(*p_, GDI_R2_COPYPEN);
  // The pixels stay where they are: the image only wraps them.
  QImage img(reinterpret_cast<const uchar*>(bmp.pixels.data()), bmp.width, bmp.height,
             bmp.width * 4, QImage::Format_ARGB32);
  const bool mx = to.x < from.x, my = to.y < from.y;
  if (mx || my) img = img.mirrored(mx, my);
  QRect target(QPoint(std::min(from.x, to.x), std::min(from.y, to.y)),
               QSize(std::abs(to.x - from.x), std::abs(to.y - from.y)));
  if (target.isEmpty()) return;
  p_->painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p_->painter.drawImage(target, img);
}

void GdiPaintDC::ClipChanged() {
  EndCurve();
  if (!p_->painter.isActive()) return;
  if (!st_.hasClip && st_.clipPolygon.empty()) {
    p_->painter.setClipping(false);
    return;
  }
  if (st_.hasClip) {
    const GdiRect& c = st_.clip;
    p_->painter.setClipRect(QRect(c.left, c.top, std::max(0, c.right - c.left),
                                  std::max(0, c.bottom - c.top)));
  }
  if (!st_.clipPolygon.empty()) {
    QPolygon poly;
    for (const GdiPoint& pt : st_.clipPolygon) poly << QPoint(pt.x, pt.y);
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    p_->painter.setClipPath(path, st_.hasClip ? Qt::IntersectClip : Qt::ReplaceClip);
  }
}

static void BeginPainter(GdiPainter& p, bool antialias) {
  p.ok = p.painter.begin(p.device);
  if (!p.ok) return;
  p.painter.setRenderHint(QPainter::Antialiasing, antialias);
  p.painter.setRenderHint(QPainter::TextAntialiasing, true);
  p.penSet = p.brushSet = false;
}

// ---- document files ------------------------------------------------------------

bool GdiFileDC::Ok() const { return p_->ok; }

// Where an SVG viewer picks fonts by itself, the file names each font's
// whole chain of families, ending in a generic one, so the viewer draws with
// the font the text was measured with whenever it is installed.
static QByteArray WithFamilyLists(const QByteArray& svg) {
  static const QByteArray key = "font-family=\"";
  QByteArray out;
  out.reserve(svg.size() + svg.size() / 8);
  qsizetype at = 0;
  for (;;) {
    qsizetype k = svg.indexOf(key, at);
    qsizetype end = k < 0 ? -1 : svg.indexOf('"', k + key.size());
    if (end < 0) break;
    out += svg.mid(at, k + key.size() - at);
    QString first = QString::fromUtf8(svg.mid(k + key.size(), end - k - key.size()));
    out += gdi_qt::SvgFamilyList(first).toUtf8();
    at = end;
  }
  out += svg.mid(at);
  return out;
}

// Once; when anything fails the temporary file is dropped and the previous
// file stays.
bool GdiFileDC::Finish() {
  if (!p_->ok || p_->finished) return false;
  EndCurve();
  p_->finished = true;
  x_atomic_file* out = p_->out;
  p_->out = nullptr;
  if (!p_->painter.end()) {
    x_atomic_abort(out);
    return gdi_qt::SetFileError(std::string(x_atomic_target(out)) + ": the drawing could not be ended");
  }
  const QByteArray& bytes = p_->svg ? WithFamilyLists(p_->buffer.data()) : p_->buffer.data();
  x_atomic_write(out, bytes.constData(), size_t(bytes.size()));
  x_error* why = nullptr;
  if (!x_atomic_commit(out, &why)) return gdi_qt::SetFileError(why);
  return true;
}

// ---- raster image ------------------------------------------------------------

const uint8_t* GdiImageDC::Bits() const { return p_->image->constBits(); }

int GdiImageDC::BytesPerLine() const { return int(p_->image->bytesPerLine()); }

GdiImageDC::GdiImageDC(int widthPx, int heightPx, int dpi, GdiColor background)
    : GdiPaintDC(widthPx, heightPx, dpi, dpi) {
  p_->image = std::make_unique<QImage>(DeviceWidth(), DeviceHeight(), QImage::Format_RGB32);
  p_->image->fill(ToQColor(background));
  int dpm = int(std::lround(dpi / 0.0254));
  p_->image->setDotsPerMeterX(dpm);
  p_->image->setDotsPerMeterY(dpm);
  p_->device = p_->image.get();
  p_->antialias = true;  // lines and fills as smooth as the text beside them
  BeginPainter(*p_, p_->antialias);
}

GdiImageDC::~GdiImageDC() = default;

GdiColor GdiImageDC::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= DeviceWidth() || y >= DeviceHeight()) return 0xFFFFFFFF;
  return gdi_qt::FromQRgb(p_->image->pixel(x, y));
}

bool GdiImageDC::Save(const char* path, const char* format, int quality) {
  if (!path || !*path) return gdi_qt::SetFileError(std::string(": ") + x_reason(ENOENT));
  QString name = QString::fromUtf8(path);
  QByteArray fmt = format ? QByteArray(format) : QFileInfo(name).suffix().toLatin1();
  fmt = fmt.toUpper();
  if (fmt == "JPG") fmt = "JPEG";
  if (fmt != "PNG" && fmt != "BMP" && fmt != "JPEG")
    return gdi_qt::SetFileError(std::string(path) + ": no image format PNG, BMP or JPEG");
  QBuffer encoded;
  encoded.open(QIODevice::WriteOnly);
  if (!p_->image->save(&encoded, fmt.constData(), quality))
    return gdi_qt::SetFileError(std::string(path) + ": the image could not be encoded as " +
                                fmt.toStdString());
  x_error* why = nullptr;
  if (!x_file_write_atomic(path, encoded.data().constData(), size_t(encoded.data().size()), &why))
    return gdi_qt::SetFileError(why);
  return true;
}

// ---- PDF ----------------------------------------------------------------------

GdiPdfDC::GdiPdfDC(const char* path, double widthMm, double heightMm, int dpi)
    : GdiFileDC(int(std::lround(widthMm / 25.4 * dpi)), int(std::lround(heightMm / 25.4 * dpi)), dpi,
                dpi) {
  x_error* why = nullptr;
  p_->out = x_atomic_open(path, &why);
  if (!p_->out) {
    gdi_qt::SetFileError(why);
    return;
  }
  p_->buffer.open(QIODevice::WriteOnly);
  p_->pdf = std::make_unique<QPdfWriter>(&p_->buffer);
  p_->pdf->setCreator(QStringLiteral("Korvane"));
  p_->pdf->setResolution(dpi);
  p_->pdf->setPageSize(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter));
  p_->pdf->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  p_->device = p_->pdf.get();
  p_->vector = true;
  p_->joinCurves = true;
  p_->unit = dpi / 96.0;
  BeginPainter(*p_, true);
  if (p_->ok) SetDeviceSize(p_->pdf->width(), p_->pdf->height(), dpi, dpi);
}

bool GdiPdfDC::NewPage() {
  EndCurve();
  return p_->ok && p_->pdf && p_->pdf->newPage();
}

// ---- printers -------------------------------------------------------------------

GdiPrinterDC::GdiPrinterDC(QPagedPaintDevice* device, int dpi) : GdiPaintDC(1, 1, dpi, dpi) {
  p_->device = device;
  if (!device) return;
  p_->vector = true;
  p_->unit = dpi / 96.0;
  BeginPainter(*p_, true);
  if (p_->ok) SetDeviceSize(device->width(), device->height(), dpi, dpi);
}

bool GdiPrinterDC::Ok() const { return p_->ok; }

bool GdiPrinterDC::NewPage() {
  auto* paged = static_cast<QPagedPaintDevice*>(p_->device);
  if (!p_->ok || !paged || !paged->newPage()) return false;
  SetDeviceSize(paged->width(), paged->height(), DpiX(), DpiY());
  return true;
}

bool GdiPrinterDC::End() {
  if (!p_->ok || !p_->painter.isActive()) return false;
  p_->ok = false;
  return p_->painter.end();
}

// ---- SVG ------------------------------------------------------------------------

GdiSvgDC::GdiSvgDC(const char* path, int widthPx, int heightPx, int dpi)
    : GdiFileDC(widthPx, heightPx, dpi, dpi) {
  x_error* why = nullptr;
  p_->out = x_atomic_open(path, &why);
  if (!p_->out) {
    gdi_qt::SetFileError(why);
    return;
  }
  p_->buffer.open(QIODevice::WriteOnly);
  p_->svg = std::make_unique<QSvgGenerator>();
  p_->svg->setOutputDevice(&p_->buffer);
  p_->svg->setSize(QSize(DeviceWidth(), DeviceHeight()));
  p_->svg->setViewBox(QRect(0, 0, DeviceWidth(), DeviceHeight()));
  p_->svg->setResolution(dpi);
  p_->svg->setTitle(QStringLiteral("Korvane"));
  p_->device = p_->svg.get();
  p_->vector = true;
  p_->joinCurves = true;
  p_->unit = dpi / 96.0;
  BeginPainter(*p_, true);
  // A page is white, as the PNG of it is; without this a viewer shows
  // whatever lies behind the drawing.
  if (p_->ok) p_->painter.fillRect(QRect(0, 0, DeviceWidth(), DeviceHeight()), Qt::white);
}


// The clip as a rectangle of doubles (exclusive edges), or the device
// enlarged by a margin when nothing clips.
static DRect ClipOf(const GdiState& st, int w, int h, double margin) {
  if (st.hasClip)
    return DRect{double(st.clip.left), double(st.clip.top), double(st.clip.right),
                 double(st.clip.bottom)};
  return DRect{-margin, -margin, w + margin, h + margin};
}

void GdiSvgDC::ClipChanged() { EndCurve(); }  // clipping is done in the geometry

void GdiSvgDC::PaintPolyline(const GdiPoint* dev, int n) {
  if (!p_->painter.isActive() || n < 2) return;
  if (JoinCurve(dev, n)) return;
  ApplyRop(*p_, st_.rop2);
  ApplyPen(*p_, st_.pen, DevicePenWidth(st_.pen));
  DRect r = ClipOf(st_, DeviceWidth(), DeviceHeight(), 64.0 + DevicePenWidth(st_.pen));
  StrokeOffset offset(*p_, true);
  ClipPolyline(r, dev, n, [&](const std::vector<QPointF>& run) {
    p_->painter.drawPolyline(run.data(), int(run.size()));
  });
}

void GdiSvgDC::PaintPolyPolygon(const GdiPoint* dev, const int* counts, int polys) {
  EndCurve();
  if (!p_->painter.isActive()) return;
  ApplyRop(*p_, st_.rop2);
  ApplyPen(*p_, st_.pen, DevicePenWidth(st_.pen));
  ApplyBrush(*p_, st_.brush);
  DRect r = ClipOf(st_, DeviceWidth(), DeviceHeight(), 64.0 + DevicePenWidth(st_.pen));
  QPainterPath path;
  path.setFillRule(st_.polyFillMode == GDI_WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  for (int k = 0, at = 0; k < polys; at += counts[k], ++k) {
    std::vector<QPointF> poly;
    for (int i = 0; i < counts[k]; ++i) poly.emplace_back(dev[at + i].x, dev[at + i].y);
    poly = ClipPolygon(r, std::move(poly));
    if (poly.size() < 2) continue;
    path.addPolygon(QPolygonF(poly.begin(), poly.end()));
    path.closeSubpath();
  }
  StrokeOffset offset(*p_, Strokes(st_.pen));
  if (!path.isEmpty()) FillPaths(*p_, st_, path);
}

void GdiSvgDC::PaintRect(const GdiRect& d, int cw, int ch) {
  EndCurve();
  if (!st_.hasClip || (d.left >= st_.clip.left && d.right <= st_.clip.right &&
                       d.top >= st_.clip.top && d.bottom <= st_.clip.bottom)) {
    GdiPaintDC::PaintRect(d, cw, ch);
    return;
  }
  GdiPoint c[4] = {{d.left, d.top}, {d.right - 1, d.top}, {d.right - 1, d.bottom - 1}, {d.left, d.bottom - 1}};
  int n = 4;
  PaintPolyPolygon(c, &n, 1);
}

void GdiSvgDC::PaintEllipse(const GdiRect& d) {
  EndCurve();
  if (!st_.hasClip || (d.left >= st_.clip.left && d.right <= st_.clip.right &&
                       d.top >= st_.clip.top && d.bottom <= st_.clip.bottom)) {
    GdiPaintDC::PaintEllipse(d);
    return;
  }
  // Cut by the clip: as a polygon of short chords.
  std::vector<GdiPoint> pts;
  double cx = (d.left + d.right - 1) / 2.0, cy = (d.top + d.bottom - 1) / 2.0;
  double rx = (d.right - d.left - 1) / 2.0, ry = (d.bottom - d.top - 1) / 2.0;
  const int k = 128;
  for (int i = 0; i < k; ++i) {
    double a = 2 * M_PI * i / k;
    pts.push_back({int(std::lround(cx + rx * std::cos(a))), int(std::lround(cy + ry * std::sin(a)))});
  }
  int n = k;
  PaintPolyPolygon(pts.data(), &n, 1);
}

void GdiSvgDC::PaintText(int x, int y, uint32_t options, const GdiRect* clip,
                         const std::string& text, const std::vector<int>& adv) {
  EndCurve();
  if (!p_->painter.isActive()) return;
  // The generator cannot clip: a text inside the clip stays text, a text
  // that crosses it is written as its glyphs' outlines cut to the clip.
  QRectF cut(-1e9, -1e9, 2e9, 2e9);
  auto rect = [](const GdiRect& r) { return QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top); };
  if (st_.hasClip) cut = cut.intersected(rect(st_.clip));
  if (clip && (options & GDI_ETO_CLIPPED)) cut = cut.intersected(rect(*clip));
  // The background box of an opaque text is cut apart from the glyphs and
  // filled in its own colour (together they made one black box).
  QPainterPath glyphs, backdrop;
  DrawText(*p_, st_, ScaleY(), x, y, options & ~GDI_ETO_CLIPPED, clip, text, adv, &glyphs, &backdrop);
  const QRectF box = glyphs.boundingRect().united(backdrop.boundingRect());
  // A character none of the chain's fonts has is the first font's
  // missing-glyph box; a viewer would find a glyph in whatever font it has,
  // so such a text goes as outlines too.
  const bool covered = gdi_qt::MakeFontChain(st_.font, std::fabs(ScaleY()))
                           ->Covers(QString::fromUtf8(text.data(), qsizetype(text.size())));
  if (cut.contains(box) && covered) {
    DrawText(*p_, st_, ScaleY(), x, y, options & ~GDI_ETO_CLIPPED, clip, text, adv);
    return;
  }
  if (!cut.intersects(box)) return;
  QPainterPath window;
  window.addRect(cut);
  p_->painter.save();
  p_->painter.setPen(Qt::NoPen);
  for (auto [path, colour] : {std::pair{&backdrop, st_.bkColor}, std::pair{&glyphs, st_.textColor}}) {
    if (path->isEmpty()) continue;
    const QPainterPath inside = path->intersected(window);
    if (inside.isEmpty()) continue;
    p_->painter.setBrush(ToQColor(colour));
    p_->painter.drawPath(inside);
  }
  p_->painter.restore();
  p_->penSet = p_->brushSet = false;
}
