// Private bridge between the device layer and Qt: application start-up,
// fonts, colours and the painter shared by the painting back ends.
#pragma once
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPoint>
#include <QImage>
#include <QPdfWriter>
#include <QBuffer>
#include <QSvgGenerator>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "gdi/gdi.h"
#include "xlib/x_atomic.h"

namespace gdi_qt {

inline QColor ToQColor(GdiColor c) {
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
inline GdiColor FromQRgb(QRgb c) { return GdiRGB(qRed(c), qGreen(c), qBlue(c)); }

// Control characters (C0, DEL and C1) draw nothing and take no width: the
// device writes a text on one line and lays out none of them, tabs and line
// ends included (a tab stop of Qt's would be 80 device pixels, another width
// on every device).
constexpr bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Leaves the control characters out of a UTF-8 text; with `dx` (one advance
// per character of the text) the advances of the kept characters go to
// `keptDx`. False when there were none and nothing changed.
bool DropControls(std::string* text, const int* dx, std::vector<int>* keptDx);

// The fonts a font description is drawn with on a device with |scaleY|
// device units per logical unit (an integer pixel size, as a device realises
// fonts): the installed families of its chain (FontFamilies), each a font of
// its own at one size. Qt is not let merge fonts: left to itself it takes a
// glyph none of our families has from whatever font fontconfig offers (a
// telephone from a TeX font for "\a"), so we pick the font of every
// character ourselves; one none of them has is the first font's
// missing-glyph box.
struct FontChain {
  std::vector<QFont> fonts;  // at least one; the first gives the metrics
  uint64_t ascii[2] = {0, 0};  // the characters below 128 the first font has
  const QFont& First() const { return fonts.front(); }
  // The index of the font that draws c; -1 when none has it.
  int Has(char32_t c) const;
  int FontFor(char32_t c) const { return std::max(0, Has(c)); }
  // Whether a font of the chain has every character of a text (control
  // characters aside).
  bool Covers(const QString& text) const;
  // A text cut where its font changes, control characters left out.
  struct Run {
    int font;
    QString text;
  };
  std::vector<Run> Runs(const QString& text) const;
  // Advance of a text in device units on `device` (null: the screen).
  double Advance(const QString& text, const QPaintDevice* device = nullptr) const;
};
std::shared_ptr<const FontChain> MakeFontChain(const GdiFont& f, double scaleY);
inline QFont MakeFont(const GdiFont& f, double scaleY) { return MakeFontChain(f, scaleY)->First(); }

// The families a face is drawn with, ours for the faces documents name
// (Arial, Times New Roman, Courier New, MS Sans Serif, Symbol) and that
// face's chain for the rest; measuring and drawing both use it.
QStringList FontFamilies(const char* face);

// The font-family list an SVG file names for a font whose first family is
// `first`: the whole chain, ending in a generic family.
QString SvgFamilyList(const QString& first);

// Records why a file could not be written (for GdiLastFileError) and takes
// ownership of the record; returns false for the caller to pass on.
bool SetFileError(x_error* error);
bool SetFileError(const std::string& message);

// Text size in device units with the fonts.
bool MeasureText(const FontChain& fonts, const std::string& text, double* w, double* h);

// A bitmap as 32-bit device-independent bits, as metafiles store them:
// rows from the bottom, bytes B, G, R, A.
std::vector<uint8_t> BitmapToDib32(const GdiBitmap& b);

}  // namespace gdi_qt

// The painter of a painting back end and what it last applied, so that
// runs of calls with the same pen do not rebuild it.
struct GdiPainter {
  // A document is painted into memory and written whole at the end, through
  // a temporary file opened at the start (so a bad path fails early).
  ~GdiPainter() { x_atomic_abort(out); }
  x_atomic_file* out = nullptr;
  // Declared before the painter so that the painter ends first.
  QBuffer buffer;
  std::unique_ptr<QImage> image;
  std::unique_ptr<QPdfWriter> pdf;
  std::unique_ptr<QSvgGenerator> svg;
  QPaintDevice* device = nullptr;
  bool ok = false, finished = false;
  QPainter painter;
  bool antialias = false;
  // A document or printer page rather than pixels: hatches are drawn as
  // lines and seams of abutting fills covered (gdi_qt.cpp); `unit` is the
  // device units of one pixel of a 96-dpi display.
  bool vector = false;
  double unit = 1;
  bool penSet = false, brushSet = false;
  GdiPen pen;
  int penWidth = -1;
  GdiBrush brush;
  int fillMode = 0;
  int rop2 = GDI_R2_COPYPEN;
  std::vector<QPoint> pts;
  std::vector<QPointF> outline;  // a wide pen's outline (gdi_stroke.h)
  // A document's curve in the making (GdiPaintDC::JoinCurve): its device
  // points and the state its runs were drawn with.
  bool joinCurves = false, strokingCurve = false;
  std::vector<GdiPoint> curve;
  GdiState curveState;
};
