// The drawing-device layer: device contexts with mapping modes, logical
// coordinates, pens, brushes, fonts, clipping, a state stack and integer
// primitives, in the manner of the classic Windows GDI, so that code which
// relies on its integer semantics (truncation, exclusive right/bottom edges,
// LineDDA stepping) lays out exactly as it did. Back ends: raster image, PDF,
// SVG, a measuring information context and a recording context that replays
// onto any of them and writes EMF. No Qt type appears here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "xlib/x_export.h"

// ---- plain records ---------------------------------------------------------

typedef uint32_t GdiColor;  // COLORREF: 0x00BBGGRR
constexpr GdiColor GdiRGB(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

struct GdiPoint {
  int32_t x, y;
  bool operator==(const GdiPoint&) const = default;
};
struct GdiSize {
  int32_t cx, cy;
  bool operator==(const GdiSize&) const = default;
};
struct GdiRect {
  int32_t left, top, right, bottom;  // right and bottom are exclusive
  bool operator==(const GdiRect&) const = default;
};

// Pen style word: low nibble the style, then end cap, join and type bits.
enum : uint32_t {
  GDI_PS_SOLID = 0, GDI_PS_DASH = 1, GDI_PS_DOT = 2, GDI_PS_DASHDOT = 3,
  GDI_PS_DASHDOTDOT = 4, GDI_PS_NULL = 5, GDI_PS_INSIDEFRAME = 6,
  GDI_PS_USERSTYLE = 7, GDI_PS_ALTERNATE = 8, GDI_PS_STYLE_MASK = 0x0F,
  GDI_PS_ENDCAP_ROUND = 0x000, GDI_PS_ENDCAP_SQUARE = 0x100, GDI_PS_ENDCAP_FLAT = 0x200,
  GDI_PS_ENDCAP_MASK = 0xF00,
  GDI_PS_JOIN_ROUND = 0x0000, GDI_PS_JOIN_BEVEL = 0x1000, GDI_PS_JOIN_MITER = 0x2000,
  GDI_PS_JOIN_MASK = 0xF000,
  GDI_PS_COSMETIC = 0x00000, GDI_PS_GEOMETRIC = 0x10000
};

// A pen: width in logical units (0 is one pixel of a 96-dpi display whatever
// the mapping; no pen is drawn thinner on any device).
struct GdiPen {
  uint32_t style = GDI_PS_SOLID;
  int32_t width = 0;
  GdiColor color = 0;
  bool operator==(const GdiPen&) const = default;
};

enum : uint32_t { GDI_BS_SOLID = 0, GDI_BS_NULL = 1, GDI_BS_HATCHED = 2 };
enum : int32_t {
  GDI_HS_HORIZONTAL = 0, GDI_HS_VERTICAL = 1, GDI_HS_FDIAGONAL = 2,
  GDI_HS_BDIAGONAL = 3, GDI_HS_CROSS = 4, GDI_HS_DIAGCROSS = 5
};
struct GdiBrush {
  uint32_t style = GDI_BS_SOLID;
  GdiColor color = 0xFFFFFF;
  int32_t hatch = 0;
  bool operator==(const GdiBrush&) const = default;
};

// A font description laid out like LOGFONT with an 8-bit face name. Height in
// logical units: negative is the character (em) height, positive the cell
// height; escapement in tenths of a degree, counter-clockwise.
struct GdiFont {
  int32_t height = -12, width = 0, escapement = 0, orientation = 0, weight = 400;
  uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
  uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
  char faceName[32] = "Arial";
  bool operator==(const GdiFont&) const = default;
};

struct GdiTextMetrics {
  int32_t height, ascent, descent, internalLeading, aveCharWidth;
};

enum : int {
  GDI_MM_TEXT = 1, GDI_MM_LOMETRIC = 2, GDI_MM_HIMETRIC = 3, GDI_MM_LOENGLISH = 4,
  GDI_MM_HIENGLISH = 5, GDI_MM_TWIPS = 6, GDI_MM_ISOTROPIC = 7, GDI_MM_ANISOTROPIC = 8
};
enum : uint32_t {
  GDI_TA_NOUPDATECP = 0, GDI_TA_UPDATECP = 1, GDI_TA_LEFT = 0, GDI_TA_RIGHT = 2,
  GDI_TA_CENTER = 6, GDI_TA_TOP = 0, GDI_TA_BOTTOM = 8, GDI_TA_BASELINE = 24
};
enum : int { GDI_TRANSPARENT = 1, GDI_OPAQUE = 2 };
enum : int { GDI_ALTERNATE = 1, GDI_WINDING = 2 };
// Raster operations of SetROP2 (the ones the page editor uses for rubber
// bands and handle marks: drawing twice restores the screen).
enum : int { GDI_R2_NOT = 6, GDI_R2_NOTXORPEN = 10, GDI_R2_COPYPEN = 13 };
enum : uint32_t { GDI_ETO_OPAQUE = 2, GDI_ETO_CLIPPED = 4 };
// Results of the clip operations, as the region calls report them.
enum : int { GDI_ERROR_REGION = 0, GDI_NULLREGION = 1, GDI_SIMPLEREGION = 2, GDI_COMPLEXREGION = 3 };

enum class GdiKind { Image, Pdf, Svg, Measure, Record, Printer, Widget };

// A raster picture held in memory: width x height pixels, rows from the top,
// each pixel 0xAARRGGBB (not premultiplied). Shared, so that a recording
// context keeps it without a copy.
struct GdiBitmap {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // width * height, row by row
};
using GdiBitmapPtr = std::shared_ptr<const GdiBitmap>;

// Everything a device context holds that SaveDC keeps.
struct GdiState {
  int mapMode = GDI_MM_TEXT;
  GdiPoint windowOrg{0, 0}, viewportOrg{0, 0};
  GdiSize windowExt{1, 1}, viewportExt{1, 1};
  GdiPen pen;
  GdiBrush brush;
  GdiFont font;
  GdiColor textColor = 0, bkColor = 0xFFFFFF;
  int bkMode = GDI_OPAQUE;
  int polyFillMode = GDI_ALTERNATE;
  int rop2 = GDI_R2_COPYPEN;
  uint32_t textAlign = GDI_TA_LEFT | GDI_TA_TOP;
  bool hasClip = false;
  GdiRect clip{0, 0, 0, 0};  // device units, normalised, exclusive right/bottom
  // A closed polygon (device units) that narrows the clip further; empty:
  // none. Rectangle clips replace it.
  std::vector<GdiPoint> clipPolygon;
  GdiPoint position{0, 0};   // current position, logical
};

// ---- the device context ----------------------------------------------------

// One drawing surface. The public operations take logical coordinates and
// keep the state; a back end turns the primitives into output in device
// units. Every operation may be called on every back end; those that make no
// sense for one (drawing on a measuring context) do nothing and succeed.
class X_API GdiDC {
 public:
  GdiDC(int widthPx, int heightPx, int dpiX, int dpiY);
  virtual ~GdiDC();
  GdiDC(const GdiDC&) = delete;
  GdiDC& operator=(const GdiDC&) = delete;

  virtual GdiKind Kind() const = 0;

  // Device capabilities: size in pixels and resolution in dots per inch.
  int DeviceWidth() const { return width_; }
  int DeviceHeight() const { return height_; }
  int DpiX() const { return dpiX_; }
  int DpiY() const { return dpiY_; }

  // Mapping. Fixed modes derive their extents from the resolution; extents
  // can only be set in the isotropic and anisotropic modes.
  virtual int SetMapMode(int mode);
  int GetMapMode() const { return st_.mapMode; }
  virtual bool SetWindowOrg(int x, int y, GdiPoint* old = nullptr);
  virtual bool SetWindowExt(int cx, int cy, GdiSize* old = nullptr);
  virtual bool SetViewportOrg(int x, int y, GdiPoint* old = nullptr);
  virtual bool SetViewportExt(int cx, int cy, GdiSize* old = nullptr);
  GdiPoint GetWindowOrg() const { return st_.windowOrg; }
  GdiSize GetWindowExt() const { return st_.windowExt; }
  GdiPoint GetViewportOrg() const { return st_.viewportOrg; }
  GdiSize GetViewportExt() const { return st_.viewportExt; }
  // Logical to device and back, rounded to the nearest unit.
  void LPtoDP(GdiPoint* pts, int n) const;
  void DPtoLP(GdiPoint* pts, int n) const;
  // Device units per logical unit, signed (negative y for y-up modes).
  double ScaleX() const;
  double ScaleY() const;

  // State stack. SaveDC returns the new depth (1 for the first save);
  // RestoreDC takes a depth, or a negative count relative to the top.
  virtual int SaveDC();
  virtual bool RestoreDC(int level);
  int SavedDepth() const { return int(saved_.size()); }

  // Objects. Selection copies the description and returns the previous one.
  virtual GdiPen SelectPen(const GdiPen& pen);
  virtual GdiBrush SelectBrush(const GdiBrush& brush);
  virtual GdiFont SelectFont(const GdiFont& font);
  const GdiPen& GetPen() const { return st_.pen; }
  const GdiBrush& GetBrush() const { return st_.brush; }
  const GdiFont& GetFont() const { return st_.font; }
  virtual GdiColor SetTextColor(GdiColor c);
  virtual GdiColor SetBkColor(GdiColor c);
  virtual int SetBkMode(int mode);
  virtual uint32_t SetTextAlign(uint32_t align);
  virtual int SetPolyFillMode(int mode);
  // The raster operation of later drawing; the previous one, 0 for an
  // unknown mode. Only screen-like back ends (image, widget) combine with
  // what is there; the document and printer back ends, and an image kept as
  // a picture (GdiImageDC::SetScreenFeedback), skip any drawing made under
  // another mode than GDI_R2_COPYPEN (it is screen feedback only), and the
  // recording context records the call.
  virtual int SetROP2(int rop);
  int GetROP2() const { return st_.rop2; }
  GdiColor GetTextColor() const { return st_.textColor; }
  GdiColor GetBkColor() const { return st_.bkColor; }
  int GetBkMode() const { return st_.bkMode; }
  uint32_t GetTextAlign() const { return st_.textAlign; }
  int GetPolyFillMode() const { return st_.polyFillMode; }

  // Clipping. SelectClipRect takes device units (null removes the clip);
  // IntersectClipRect takes logical units. Both return a region result.
  virtual int SelectClipRect(const GdiRect* deviceRect);
  virtual int IntersectClipRect(int left, int top, int right, int bottom);
  // Narrows the clip to the inside of a closed polygon (logical units; the
  // clip rectangle, if any, stays in force too). Fewer than three points
  // remove the polygon. Only the painting back ends honour it; SVG cuts its
  // geometry to rectangles only and the recording context keeps no clips.
  virtual int SelectClipPolygon(const GdiPoint* logical, int n);
  // The clip box in logical units (the whole device when nothing clips).
  int GetClipBox(GdiRect* logical) const;
  const GdiState& State() const { return st_; }

  // Drawing, logical coordinates.
  virtual bool MoveTo(int x, int y, GdiPoint* old = nullptr);
  virtual bool LineTo(int x, int y);
  virtual bool Polyline(const GdiPoint* pts, int n);
  virtual bool Polygon(const GdiPoint* pts, int n);
  virtual bool PolyPolygon(const GdiPoint* pts, const int* counts, int polys);
  virtual bool Rectangle(int left, int top, int right, int bottom);
  virtual bool RoundRect(int left, int top, int right, int bottom, int w, int h);
  virtual bool Ellipse(int left, int top, int right, int bottom);
  // Text in UTF-8; len < 0 means up to the terminating zero.
  virtual bool TextOut(int x, int y, const char* text, int len);
  virtual bool ExtTextOut(int x, int y, uint32_t options, const GdiRect* rect,
                          const char* text, int len, const int* dx);
  // Measures with the selected font, in logical units.
  virtual bool GetTextExtent(const char* text, int len, GdiSize* size);
  // Draws a picture stretched into the logical rectangle from (x, y) with
  // the extent (w, h); a negative device extent mirrors it. False for an
  // empty or inconsistent picture.
  virtual bool StretchBitmap(int x, int y, int w, int h, const GdiBitmapPtr& bitmap);
  virtual bool GetTextMetrics(GdiTextMetrics* tm);
  // Hands what is queued to the output (a no-op for most back ends).
  virtual void Flush();

 protected:
  // Primitives in device units, called after the state is applied. A back
  // end overrides what it can draw; the defaults draw nothing.
  virtual void PaintPolyline(const GdiPoint* dev, int n);
  virtual void PaintPolyPolygon(const GdiPoint* dev, const int* counts, int polys);
  virtual void PaintRect(const GdiRect& dev, int cornerW, int cornerH);
  virtual void PaintEllipse(const GdiRect& dev);
  virtual void PaintText(int dx, int dy, uint32_t options, const GdiRect* devClip,
                         const std::string& text, const std::vector<int>& devAdvances);
  // The picture into the device rectangle (corners in device units, in the
  // order of the logical ones: a right < left or bottom < top mirrors).
  virtual void PaintBitmap(GdiPoint devFrom, GdiPoint devTo, const GdiBitmap& bitmap);
  // Called whenever the clip in the state changed (also by RestoreDC).
  virtual void ClipChanged();
  // Text measurement in device pixels with the selected font; the base
  // uses the Qt font machinery.
  virtual bool MeasureText(const std::string& text, double* w, double* h);

  void SetDeviceSize(int w, int h, int dpiX, int dpiY);
  // Pen width in device pixels (0 for a cosmetic one-pixel pen).
  int DevicePenWidth(const GdiPen& pen) const;
  // Font pixel size on this device (positive), and the device rotation in
  // tenths of a degree.
  double FontPixelSize(const GdiFont& f) const;
  // Whether drawing under the current raster operation reaches this device.
  bool RopPaints() const;

  GdiState st_;
  // Whether a screen-like device takes drawing under raster operations.
  bool screenFeedback_ = true;

 private:
  void FixedExtents();
  std::vector<GdiState> saved_;
  int width_, height_, dpiX_, dpiY_;
};

// ---- back ends ---------------------------------------------------------------

struct GdiPainter;  // the Qt painter behind the painting back ends

// Common base of the back ends that paint with Qt.
class X_API GdiPaintDC : public GdiDC {
 public:
  ~GdiPaintDC() override;
  // Draw with anti-aliasing: on by default for images, where steps along
  // curves and diagonals show; off for integer pixels as GDI sets them
  // (rubber bands and handle marks drawn with raster operations).
  void SetAntialiasing(bool on);

 protected:
  GdiPaintDC(int widthPx, int heightPx, int dpiX, int dpiY);
  void PaintPolyline(const GdiPoint* dev, int n) override;
  void PaintPolyPolygon(const GdiPoint* dev, const int* counts, int polys) override;
  void PaintRect(const GdiRect& dev, int cornerW, int cornerH) override;
  void PaintEllipse(const GdiRect& dev) override;
  void PaintText(int dx, int dy, uint32_t options, const GdiRect* devClip,
                 const std::string& text, const std::vector<int>& devAdvances) override;
  void PaintBitmap(GdiPoint devFrom, GdiPoint devTo, const GdiBitmap& bitmap) override;
  void ClipChanged() override;
  // A document keeps the runs of one curve (each starting where the one
  // before ended, with the same solid pen and clip) and writes them as one
  // line, its vertices thinned to those the stroke needs, before anything
  // else is drawn. JoinCurve takes a run (false: draw it now); EndCurve
  // writes what was kept.
  bool JoinCurve(const GdiPoint* dev, int n);
  void EndCurve();
  std::unique_ptr<GdiPainter> p_;
};

// Why the last failed file write of the device layer (a back end's
// construction, Finish, GdiImageDC::Save, GdiRecordDC::WriteEmf) failed: the
// path and the system's reason, or the step that went wrong. Every failed
// write leaves the previous file in place.
X_API std::string GdiLastFileError();

// A raster image (32-bit, white background) saved as PNG, BMP or JPEG.
class X_API GdiImageDC : public GdiPaintDC {
 public:
  GdiImageDC(int widthPx, int heightPx, int dpi = 96, GdiColor background = 0xFFFFFF);
  ~GdiImageDC() override;
  GdiKind Kind() const override { return GdiKind::Image; }
  // Off for a picture that is kept (a file, the clipboard) rather than
  // shown: drawing under another raster operation than GDI_R2_COPYPEN
  // (selection marks, handles, rubber bands: screen feedback only) is left
  // out, as on a document. On by default.
  void SetScreenFeedback(bool on) { screenFeedback_ = on; }
  // The colour of one pixel (0xFFFFFFFF outside the image).
  GdiColor GetPixel(int x, int y) const;
  // The pixels as rows from the top, 32 bits each (0xFFRRGGBB), and the
  // bytes per row: for copying the picture to a window without a copy.
  const uint8_t* Bits() const;
  int BytesPerLine() const;
  // Writes through a temporary file; the format comes from the name's suffix
  // when format is null. False and nothing changed on failure.
  bool Save(const char* path, const char* format = nullptr, int quality = -1);
};

// Common base of the back ends that write a document: drawing goes to a
// temporary file that Finish moves into place.
class X_API GdiFileDC : public GdiPaintDC {
 public:
  // False when the file could not be opened or painting could not begin.
  bool Ok() const;
  // Ends the page and moves the file into place, once. False on failure.
  bool Finish();

 protected:
  using GdiPaintDC::GdiPaintDC;
};

// A PDF document of one page, or more with NewPage.
class X_API GdiPdfDC : public GdiFileDC {
 public:
  GdiPdfDC(const char* path, double widthMm, double heightMm, int dpi = 1200);
  GdiKind Kind() const override { return GdiKind::Pdf; }
  // Starts the next page of the same size; the device state stays. False
  // when the document failed.
  bool NewPage();
};

class QPagedPaintDevice;
// Painting on a printer (any paged device) that the caller owns and has set
// up: painting begins here, which starts the job; the caller's own abort
// (QPrinter::abort) drops it. Device units are the printer's dots.
class X_API GdiPrinterDC : public GdiPaintDC {
 public:
  GdiPrinterDC(QPagedPaintDevice* device, int dpi);
  GdiKind Kind() const override { return GdiKind::Printer; }
  bool Ok() const;
  // Starts the next page; the device's size is read again, so a page
  // layout set before the call (orientation, paper) takes effect.
  bool NewPage();
  // Ends painting, which ends the job; false when the device failed.
  bool End();
};

// An SVG drawing. The generator cannot express clip rectangles, so this
// back end cuts lines and figures to the clip itself.
class X_API GdiSvgDC : public GdiFileDC {
 public:
  GdiSvgDC(const char* path, int widthPx, int heightPx, int dpi = 96);
  GdiKind Kind() const override { return GdiKind::Svg; }

 protected:
  void PaintPolyline(const GdiPoint* dev, int n) override;
  void PaintPolyPolygon(const GdiPoint* dev, const int* counts, int polys) override;
  void PaintRect(const GdiRect& dev, int cornerW, int cornerH) override;
  void PaintEllipse(const GdiRect& dev) override;
  void PaintText(int dx, int dy, uint32_t options, const GdiRect* devClip,
                 const std::string& text, const std::vector<int>& devAdvances) override;
  void ClipChanged() override;
};

// An information context: the state and the text measurement of a screen
// (96 dpi unless told otherwise), drawing nothing.
class X_API GdiMeasureDC : public GdiDC {
 public:
  explicit GdiMeasureDC(int widthPx = 1920, int heightPx = 1080, int dpi = 96);
  GdiKind Kind() const override { return GdiKind::Measure; }
};

// One recorded call of a recording context. Arguments are the integers of
// the call in order; texts and fonts' faces in text.
enum class GdiOp : uint8_t {
  SetMapMode, SetWindowOrg, SetWindowExt, SetViewportOrg, SetViewportExt,
  SaveDC, RestoreDC, SelectPen, SelectBrush, SelectFont, SetTextColor, SetBkColor,
  SetBkMode, SetTextAlign, SetPolyFillMode, SelectClipRect, IntersectClipRect,
  MoveTo, LineTo, Polyline, Polygon, PolyPolygon, Rectangle, RoundRect, Ellipse,
  ExtTextOut, Flush, SetROP2, StretchBitmap
};
struct GdiRecord {
  GdiOp op;
  std::vector<int32_t> args;  // points flattened as x, y pairs
  std::string text;
  GdiBitmapPtr bitmap;  // StretchBitmap only
};
X_API const char* GdiOpName(GdiOp op);
// The checksum of a placeable metafile header: the exclusive or of its
// first ten little-endian 16-bit words.
X_API uint16_t ComputePlaceableMetafileChecksum(const uint8_t* header);

// A recording "metafile": keeps every call, replays them onto another
// context, and writes them as an EMF file. Measures like a screen.
class X_API GdiRecordDC : public GdiDC {
 public:
  GdiRecordDC(int widthPx = 1920, int heightPx = 1080, int dpi = 96);
  GdiKind Kind() const override { return GdiKind::Record; }
  const std::vector<GdiRecord>& Records() const { return rec_; }
  void Clear() { rec_.clear(); }
  // Plays the calls onto the target in order; SaveDC levels are relative to
  // the target's depth at the start. A target with more pixels per unit
  // than this recording (a device pixel ratio) gives the ratio as
  // deviceScale: the arguments in device units (clip rectangles, viewport
  // origin and extent) are scaled by it, logical ones are left to the
  // target's mapping.
  void Replay(GdiDC& target, double deviceScale = 1.0) const;
  // Writes an enhanced metafile through a temporary file. The frame is the
  // picture size in 0.01 mm. False and nothing changed on failure.
  bool WriteEmf(const char* path) const;
  // The same with the header's frame (0.01 mm; null: the picture size) and
  // description (the application, a zero character, the picture's name and
  // two zero characters, as the text holds them).
  bool WriteEmf(const char* path, const GdiRect* frame, const std::string& description) const;
  // Writes a placeable Windows metafile: the 22-byte placeable header (key
  // 0x9AC6CDD7, bounding box in metafile units, units per inch, checksum),
  // then the records with 16-bit coordinates. False (nothing changed) when
  // the file cannot be written or a coordinate does not fit 16 bits. The
  // viewport records are left out when `viewportExt` is null (the
  // recording still measured with them), else written with that extent.
  bool WriteWmf(const char* path, const GdiRect& box, uint16_t unitsPerInch, const GdiSize* viewportExt) const;

  int SetMapMode(int mode) override;
  bool SetWindowOrg(int x, int y, GdiPoint* old = nullptr) override;
  bool SetWindowExt(int cx, int cy, GdiSize* old = nullptr) override;
  bool SetViewportOrg(int x, int y, GdiPoint* old = nullptr) override;
  bool SetViewportExt(int cx, int cy, GdiSize* old = nullptr) override;
  int SaveDC() override;
  bool RestoreDC(int level) override;
  GdiPen SelectPen(const GdiPen& pen) override;
  GdiBrush SelectBrush(const GdiBrush& brush) override;
  GdiFont SelectFont(const GdiFont& font) override;
  GdiColor SetTextColor(GdiColor c) override;
  GdiColor SetBkColor(GdiColor c) override;
  int SetBkMode(int mode) override;
  uint32_t SetTextAlign(uint32_t align) override;
  int SetPolyFillMode(int mode) override;
  int SetROP2(int rop) override;
  int SelectClipRect(const GdiRect* deviceRect) override;
  int IntersectClipRect(int left, int top, int right, int bottom) override;
  bool MoveTo(int x, int y, GdiPoint* old = nullptr) override;
  bool LineTo(int x, int y) override;
  bool Polyline(const GdiPoint* pts, int n) override;
  bool Polygon(const GdiPoint* pts, int n) override;
  bool PolyPolygon(const GdiPoint* pts, const int* counts, int polys) override;
  bool Rectangle(int left, int top, int right, int bottom) override;
  bool RoundRect(int left, int top, int right, int bottom, int w, int h) override;
  bool Ellipse(int left, int top, int right, int bottom) override;
  bool ExtTextOut(int x, int y, uint32_t options, const GdiRect* rect,
                  const char* text, int len, const int* dx) override;
  bool StretchBitmap(int x, int y, int w, int h, const GdiBitmapPtr& bitmap) override;
  void Flush() override;

 private:
  void Add(GdiOp op, std::initializer_list<int32_t> args, std::string text = {});
  std::vector<GdiRecord> rec_;
};

// ---- process services ----------------------------------------------------------

// Makes sure a Qt GUI application exists; without one it creates one on the
// offscreen platform, whatever display is set. Called by every back end.
X_API void gdi_ensure_app();

// The thread's last error, as the drawing libraries report failures.
X_API void gdi_set_last_error(uint32_t code);
X_API uint32_t gdi_get_last_error();

// Whether the user asked to stop a long drawing (the Escape key). The host
// installs the poll; without one the answer is no.
typedef int (*GdiEscapePoll)(void);
X_API void gdi_set_escape_poll(GdiEscapePoll poll);
X_API int gdi_escape_down();

// The integer points of a line from (x1, y1) towards (x2, y2), one per unit
// of the longer axis, the end point excluded (the stepping of a DDA).
X_API void GdiLineDDA(int x1, int y1, int x2, int y2,
                      void (*proc)(int x, int y, void* data), void* data);
template <class F>
inline void GdiLineDDAFn(int x1, int y1, int x2, int y2, F&& f) {
  int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  // Step one unit along the longer axis; the error term decides when the
  // shorter one follows (a tie steps along y).
  int64_t x = x1, y = y1;
  const bool alongX = dx > dy;
  int64_t& major = alongX ? x : y;
  int64_t& minor = alongX ? y : x;
  const int64_t dMajor = alongX ? dx : dy, dMinor = alongX ? dy : dx;
  const int sMajor = alongX ? sx : sy, sMinor = alongX ? sy : sx;
  int64_t err = 2 * dMinor - dMajor;
  for (int64_t i = 0; i < dMajor; ++i) {
    f(int(x), int(y));
    if (err > 0) {
      minor += sMinor;
      err += 2 * (dMinor - dMajor);
    } else {
      err += 2 * dMinor;
    }
    major += sMajor;
  }
}
