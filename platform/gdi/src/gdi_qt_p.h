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

// The Qt font for a font description on a device with |scaleY| device units
// per logical unit (integer pixel size, as a device realises fonts).
QFont MakeFont(const GdiFont& f, double scaleY);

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

// Text size in device units with the font.
bool MeasureText(const QFont& font, const std::string& text, double* w, double* h);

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
};
