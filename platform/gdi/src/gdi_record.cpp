// The recording context: keeps every call in logical units so that a
// drawing can be replayed onto any back end, and writes it as EMF.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <QList>
#include <QString>

extern "C" {
#include <uemf.h>
#include <uemf_utf.h>
}

#include "gdi/gdi.h"
#include "gdi_qt_p.h"

// Gives the printable name of an operation for logs and dumps. The table is indexed by the
// operation's numeric value, so its order has to follow the enum: a new operation needs its name
// at the same position.
const char* GdiOpName(GdiOp op) {
  static const char* const names[] = {
      "SetMapMode", "SetWindowOrg", "SetWindowExt", "SetViewportOrg", "SetViewportExt",
      "SaveDC", "RestoreDC", "SelectPen", "SelectBrush", "SelectFont", "SetTextColor",
      "SetBkColor", "SetBkMode", "SetTextAlign", "SetPolyFillMode", "SelectClipRect",
      "IntersectClipRect", "MoveTo", "LineTo", "Polyline", "Polygon", "PolyPolygon",
      "Rectangle", "RoundRect", "Ellipse", "ExtTextOut", "Flush", "SetROP2", "StretchBitmap"};
  size_t i = size_t(op);
  // A value past the end of the table yields "?" instead of reading beyond it; a negative value
  // becomes a huge size_t and takes the same way out.
  return i < sizeof names / sizeof names[0] ? names[i] : "?";
}

// One dpi serves both axes of the base class; WriteEmf later derives the physical size of the
// picture from it and the pixel size.
GdiRecordDC::GdiRecordDC(int widthPx, int heightPx, int dpi) : GdiDC(widthPx, heightPx, dpi, dpi) {}

// Appends one call as its operation, a flat list of 32-bit integers and an optional text. The
// position of each argument is a contract with Replay and WriteEmf, which read them back by index,
// so a change of order here has to be made in both.
void GdiRecordDC::Add(GdiOp op, std::initializer_list<int32_t> args, std::string text) {
  rec_.push_back(GdiRecord{op, std::vector<int32_t>(args), std::move(text)});
}

// The state setters from here on record the call first and then hand it to the base class, which
// keeps the recorder's own state and supplies the return value. A call is therefore in the
// recording whatever the base answers.
int GdiRecordDC::SetMapMode(int mode) {
  Add(GdiOp::SetMapMode, {mode});
  return GdiDC::SetMapMode(mode);
}
bool GdiRecordDC::SetWindowOrg(int x, int y, GdiPoint* old) {
  Add(GdiOp::SetWindowOrg, {x, y});
  return GdiDC::SetWindowOrg(x, y, old);
}
bool GdiRecordDC::SetWindowExt(int cx, int cy, GdiSize* old) {
  Add(GdiOp::SetWindowExt, {cx, cy});
  return GdiDC::SetWindowExt(cx, cy, old);
}
bool GdiRecordDC::SetViewportOrg(int x, int y, GdiPoint* old) {
  Add(GdiOp::SetViewportOrg, {x, y});
  return GdiDC::SetViewportOrg(x, y, old);
}
bool GdiRecordDC::SetViewportExt(int cx, int cy, GdiSize* old) {
  Add(GdiOp::SetViewportExt, {cx, cy});
  return GdiDC::SetViewportExt(cx, cy, old);
}
// The level returned is the base class's count for this recorder. A caller may pass it to
// RestoreDC later, and it is recorded there as given; Replay shifts it to the depth of its target.
int GdiRecordDC::SaveDC() {
  Add(GdiOp::SaveDC, {});
  return GdiDC::SaveDC();
}
bool GdiRecordDC::RestoreDC(int level) {
  Add(GdiOp::RestoreDC, {level});
  return GdiDC::RestoreDC(level);
}
GdiPen GdiRecordDC::SelectPen(const GdiPen& pen) {
  // Unsigned fields are cast because a braced list of int32_t does not accept them implicitly. The
  // bits survive, and Replay casts them back to uint32_t, so a style or colour with the top bit
  // set comes through unchanged.
  Add(GdiOp::SelectPen, {int32_t(pen.style), pen.width, int32_t(pen.color)});
  return GdiDC::SelectPen(pen);
}
GdiBrush GdiRecordDC::SelectBrush(const GdiBrush& b) {
  Add(GdiOp::SelectBrush, {int32_t(b.style), int32_t(b.color), b.hatch});
  return GdiDC::SelectBrush(b);
}
GdiFont GdiRecordDC::SelectFont(const GdiFont& f) {
  // The thirteen numbers go to args[0] to args[12] in this order and the face name to the text.
  // strnlen stops at the field's size, so a name that fills the field without a terminator is not
  // read past its end.
  Add(GdiOp::SelectFont,
      {f.height, f.width, f.escapement, f.orientation, f.weight, f.italic, f.underline, f.strikeOut,
       f.charSet, f.outPrecision, f.clipPrecision, f.quality, f.pitchAndFamily},
      std::string(f.faceName, strnlen(f.faceName, sizeof f.faceName)));
  return GdiDC::SelectFont(f);
}
GdiColor GdiRecordDC::SetTextColor(GdiColor c) {
  Add(GdiOp::SetTextColor, {int32_t(c)});
  return GdiDC::SetTextColor(c);
}
GdiColor GdiRecordDC::SetBkColor(GdiColor c) {
  Add(GdiOp::SetBkColor, {int32_t(c)});
  return GdiDC::SetBkColor(c);
}
int GdiRecordDC::SetBkMode(int mode) {
  Add(GdiOp::SetBkMode, {mode});
  return GdiDC::SetBkMode(mode);
}
uint32_t GdiRecordDC::SetTextAlign(uint32_t align) {
  Add(GdiOp::SetTextAlign, {int32_t(align)});
  return GdiDC::SetTextAlign(align);
}
int GdiRecordDC::SetPolyFillMode(int mode) {
  Add(GdiOp::SetPolyFillMode, {mode});
  return GdiDC::SetPolyFillMode(mode);
}
int GdiRecordDC::SetROP2(int rop) {
  Add(GdiOp::SetROP2, {rop});
  return GdiDC::SetROP2(rop);
}
// The first argument tells whether a rectangle follows: {1, left, top, right, bottom}, or just {0}
// for removing the clip. Readers must test it before touching the other four, which do not exist
// in the second form. The rectangle is in device units, unlike that of IntersectClipRect, which is
// logical.
int GdiRecordDC::SelectClipRect(const GdiRect* r) {
  if (r)
    Add(GdiOp::SelectClipRect, {1, r->left, r->top, r->right, r->bottom});
  else
    Add(GdiOp::SelectClipRect, {0});
  return GdiDC::SelectClipRect(r);
}
int GdiRecordDC::IntersectClipRect(int l, int t, int r, int b) {
  Add(GdiOp::IntersectClipRect, {l, t, r, b});
  return GdiDC::IntersectClipRect(l, t, r, b);
}
bool GdiRecordDC::MoveTo(int x, int y, GdiPoint* old) {
  Add(GdiOp::MoveTo, {x, y});
  return GdiDC::MoveTo(x, y, old);
}
bool GdiRecordDC::LineTo(int x, int y) {
  Add(GdiOp::LineTo, {x, y});
  return GdiDC::LineTo(x, y);
}

// Flattens points to x, y, x, y and so on. The callers check the pointer and the count first; a
// negative n would turn into an enormous reservation here.
static GdiRecord Points(GdiOp op, const GdiPoint* pts, int n) {
  GdiRecord r{op, {}, {}};
  r.args.reserve(size_t(n) * 2);
  for (int i = 0; i < n; ++i) {
    r.args.push_back(pts[i].x);
    r.args.push_back(pts[i].y);
  }
  return r;
}

// The drawing calls that return true themselves do not go through the base class: they are
// recorded and nothing else happens. Null points or fewer than two are refused and leave no
// record.
bool GdiRecordDC::Polyline(const GdiPoint* pts, int n) {
  if (!pts || n < 2) return false;
  rec_.push_back(Points(GdiOp::Polyline, pts, n));
  return true;
}
bool GdiRecordDC::Polygon(const GdiPoint* pts, int n) {
  if (!pts || n < 2) return false;
  rec_.push_back(Points(GdiOp::Polygon, pts, n));
  return true;
}
// Checks each count before anything is recorded, so one polygon of fewer than two points rejects
// the whole call and leaves the recording as it was. `pts` must hold the sum of the counts.
bool GdiRecordDC::PolyPolygon(const GdiPoint* pts, const int* counts, int polys) {
  if (!pts || !counts || polys < 1) return false;
  int total = 0;
  for (int i = 0; i < polys; ++i) {
    if (counts[i] < 2) return false;
    total += counts[i];
  }
  // polys, the counts, then the points
  GdiRecord r = Points(GdiOp::PolyPolygon, pts, total);
  std::vector<int32_t> head{polys};
  head.insert(head.end(), counts, counts + polys);
  // Two polygons of 3 and 4 points give 2, 3, 4 and then 14 coordinates. Readers find the first
  // coordinate at index 1 + polys, here 3.
  r.args.insert(r.args.begin(), head.begin(), head.end());
  rec_.push_back(std::move(r));
  return true;
}
bool GdiRecordDC::Rectangle(int l, int t, int r, int b) {
  Add(GdiOp::Rectangle, {l, t, r, b});
  return true;
}
bool GdiRecordDC::RoundRect(int l, int t, int r, int b, int w, int h) {
  Add(GdiOp::RoundRect, {l, t, r, b, w, h});
  return true;
}
bool GdiRecordDC::Ellipse(int l, int t, int r, int b) {
  Add(GdiOp::Ellipse, {l, t, r, b});
  return true;
}
bool GdiRecordDC::ExtTextOut(int x, int y, uint32_t options, const GdiRect* rect, const char* text,
                             int len, const int* dx) {
  // A negative length means zero-terminated text, and null text counts as empty whatever the
  // length says.
  std::string s(text ? text : "", text ? (len < 0 ? strlen(text) : size_t(len)) : 0);
  // Metafiles carry no control characters either: they draw nothing here.
  std::vector<int> kept;
  // `dx` is redirected to the filtered advances so that text and advances stay in step; `kept`
  // lives to the end of the function because the base call below still reads through the pointer.
  if (gdi_qt::DropControls(&s, dx, &kept) && dx) dx = kept.data();
  // Layout of a text record: 0 and 1 the position, 2 the options, 3 whether a rectangle was given,
  // 4 to 7 its edges (zeros without one), and from 8 on the advances. The edges are stored in both
  // cases so that the advances begin at a fixed index.
  GdiRecord r{GdiOp::ExtTextOut, {x, y, int32_t(options), rect ? 1 : 0}, s};
  GdiRect rc = rect ? *rect : GdiRect{0, 0, 0, 0};
  r.args.insert(r.args.end(), {rc.left, rc.top, rc.right, rc.bottom});
  if (dx) {
    // Advances are counted per Unicode character, not per byte or UTF-16 unit: a text of "a", "é"
    // and one emoji is 7 bytes and 4 units but takes 3 advances. `dx` must have at least that many
    // entries.
    qsizetype chars = QString::fromUtf8(s.data(), qsizetype(s.size())).toUcs4().size();
    r.args.insert(r.args.end(), dx, dx + chars);
  }
  rec_.push_back(std::move(r));
  // Keep the current position as a device would.
  return GdiDC::ExtTextOut(x, y, options, rect, s.data(), int(s.size()), dx);
}
void GdiRecordDC::Flush() { Add(GdiOp::Flush, {}); }

bool GdiRecordDC::StretchBitmap(int x, int y, int w, int h, const GdiBitmapPtr& bitmap) {
  // Here the base class is asked first, unlike in the state setters, and a bitmap call it refuses
  // leaves no record.
  if (!GdiDC::StretchBitmap(x, y, w, h, bitmap)) return false;
  GdiRecord r{GdiOp::StretchBitmap, {x, y, w, h}, {}, bitmap};
  rec_.push_back(std::move(r));
  return true;
}

// Plays the calls in order onto another context. `deviceScale` applies to arguments in device
// units, that is the viewport and the selected clip rectangle; logical coordinates are passed
// unchanged and go through the target's own mapping. The target must not be this recorder, since
// its calls would append to the list being walked.
void GdiRecordDC::Replay(GdiDC& t, double deviceScale) const {
  // Taken before the first call, so states the target had already saved are not mistaken for those
  // of the recording.
  const int base = t.SavedDepth();
  // Rounds to the nearest device unit, halves away from zero: at a scale of 2.5, 3 becomes 8 and
  // -3 becomes -8. A scale of exactly 1 skips the floating-point step.
  auto dev = [deviceScale](int32_t v) { return deviceScale == 1.0 ? v : int32_t(std::lround(v * deviceScale)); };
  std::vector<GdiPoint> pts;
  // Rebuilds points from the arguments starting at `from`. The buffer is shared by all records, so
  // its contents hold until the next call of this lambda.
  auto points = [&](const GdiRecord& r, size_t from) {
    pts.clear();
    for (size_t i = from; i + 1 < r.args.size(); i += 2) pts.push_back({r.args[i], r.args[i + 1]});
  };
  for (const GdiRecord& r : rec_) {
    const auto& a = r.args;
    switch (r.op) {
      case GdiOp::SetMapMode: t.SetMapMode(a[0]); break;
      case GdiOp::SetWindowOrg: t.SetWindowOrg(a[0], a[1]); break;
      case GdiOp::SetWindowExt: t.SetWindowExt(a[0], a[1]); break;
      case GdiOp::SetViewportOrg: t.SetViewportOrg(dev(a[0]), dev(a[1])); break;
      case GdiOp::SetViewportExt: t.SetViewportExt(dev(a[0]), dev(a[1])); break;
      case GdiOp::SaveDC: t.SaveDC(); break;
      // A positive level is absolute and moves with the target's starting depth: with two states
      // already saved there, a recorded level 1 becomes 3. Negative levels count back from the
      // current state and need no shift.
      case GdiOp::RestoreDC: t.RestoreDC(a[0] > 0 ? a[0] + base : a[0]); break;
      case GdiOp::SelectPen: t.SelectPen(GdiPen{uint32_t(a[0]), a[1], uint32_t(a[2])}); break;
      case GdiOp::SelectBrush: t.SelectBrush(GdiBrush{uint32_t(a[0]), uint32_t(a[1]), a[2]}); break;
      case GdiOp::SelectFont: {
        GdiFont f;
        f.height = a[0]; f.width = a[1]; f.escapement = a[2]; f.orientation = a[3]; f.weight = a[4];
        f.italic = uint8_t(a[5]); f.underline = uint8_t(a[6]); f.strikeOut = uint8_t(a[7]);
        f.charSet = uint8_t(a[8]); f.outPrecision = uint8_t(a[9]); f.clipPrecision = uint8_t(a[10]);
        f.quality = uint8_t(a[11]); f.pitchAndFamily = uint8_t(a[12]);
        // The field is cleared and at most its size less one is copied, so the name stays
        // zero-terminated even when the recorded one filled the field.
        std::memset(f.faceName, 0, sizeof f.faceName);
        std::memcpy(f.faceName, r.text.data(), std::min(r.text.size(), sizeof f.faceName - 1));
        t.SelectFont(f);
        break;
      }
      case GdiOp::SetTextColor: t.SetTextColor(uint32_t(a[0])); break;
      case GdiOp::SetBkColor: t.SetBkColor(uint32_t(a[0])); break;
      case GdiOp::SetBkMode: t.SetBkMode(a[0]); break;
      case GdiOp::SetTextAlign: t.SetTextAlign(uint32_t(a[0])); break;
      case GdiOp::SetPolyFillMode: t.SetPolyFillMode(a[0]); break;
      case GdiOp::SetROP2: t.SetROP2(a[0]); break;
      case GdiOp::SelectClipRect:
        if (a[0]) {
          GdiRect rc{dev(a[1]), dev(a[2]), dev(a[3]), dev(a[4])};
          t.SelectClipRect(&rc);
        } else {
          t.SelectClipRect(nullptr);
        }
        break;
      case GdiOp::IntersectClipRect: t.IntersectClipRect(a[0], a[1], a[2], a[3]); break;
      case GdiOp::MoveTo: t.MoveTo(a[0], a[1]); break;
      case GdiOp::LineTo: t.LineTo(a[0], a[1]); break;
      case GdiOp::Polyline: points(r, 0); t.Polyline(pts.data(), int(pts.size())); break;
      case GdiOp::Polygon: points(r, 0); t.Polygon(pts.data(), int(pts.size())); break;
      case GdiOp::PolyPolygon: {
        int polys = a[0];
        std::vector<int> counts(a.begin() + 1, a.begin() + 1 + polys);
        points(r, size_t(1 + polys));
        t.PolyPolygon(pts.data(), counts.data(), polys);
        break;
      }
      case GdiOp::Rectangle: t.Rectangle(a[0], a[1], a[2], a[3]); break;
      case GdiOp::RoundRect: t.RoundRect(a[0], a[1], a[2], a[3], a[4], a[5]); break;
      case GdiOp::Ellipse: t.Ellipse(a[0], a[1], a[2], a[3]); break;
      case GdiOp::ExtTextOut: {
        GdiRect rc{a[4], a[5], a[6], a[7]};
        // No entries past index 7 means the caller gave no advances; null is passed on so that the
        // target uses its own.
        std::vector<int> dx(a.begin() + 8, a.end());
        t.ExtTextOut(a[0], a[1], uint32_t(a[2]), a[3] ? &rc : nullptr, r.text.data(),
                     int(r.text.size()), dx.empty() ? nullptr : dx.data());
        break;
      }
      case GdiOp::Flush: t.Flush(); break;
      case GdiOp::StretchBitmap: t.StretchBitmap(a[0], a[1], a[2], a[3], r.bitmap); break;
    }
  }
}

// ---- EMF ----------------------------------------------------------------------

std::vector<uint8_t> gdi_qt::BitmapToDib32(const GdiBitmap& b) {
  // Four bytes per pixel keep each row a multiple of four bytes, as the format demands, so no
  // padding is added.
  std::vector<uint8_t> px(size_t(b.width) * size_t(b.height) * 4);
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x) {
      // Output row 0 takes the last source row, which turns the image into bottom-up order.
      uint32_t c = b.pixels[size_t(b.height - 1 - y) * size_t(b.width) + size_t(x)];
      uint8_t* d = &px[(size_t(y) * size_t(b.width) + size_t(x)) * 4];
      // The bytes are split off by shifting, so the result does not depend on the machine's byte
      // order: 0x80FF4020 is stored as 20, 40, FF, 80.
      d[0] = uint8_t(c);
      d[1] = uint8_t(c >> 8);
      d[2] = uint8_t(c >> 16);
      d[3] = uint8_t(c >> 24);
    }
  return px;
}

namespace {

// State of one metafile being written: the library's buffer and handle table, a failure flag that
// stays down once lowered, and the objects created so far. The maps go from an object's recorded
// arguments to its handle, so selecting the same pen, brush or font again reuses one object in the
// file.
struct EmfWriter {
  EMFTRACK* et = nullptr;
  EMFHANDLES* eht = nullptr;
  bool ok = true;
  std::map<std::tuple<int, int, int>, uint32_t> pens, brushes;
  std::map<std::pair<std::string, std::vector<int32_t>>, uint32_t> fonts;

  // Takes over a record made by one of the library's `_set` functions: the last argument of
  // emf_append has it freed after it is copied in. Null means the record could not be built and
  // fails the whole file.
  void Put(char* rec) {
    if (!rec) {
      ok = false;
      return;
    }
    if (emf_append(reinterpret_cast<U_ENHMETARECORD*>(rec), et, 1) != 0) ok = false;
  }
  void Select(uint32_t ih) { Put(selectobject_set(ih, eht)); }
};

// Red is in the lowest byte: 0x00336699 gives red 0x99, green 0x66 and blue 0x33. The top byte is
// dropped and the reserved one written as zero.
U_COLORREF Colour(int32_t c) {
  return U_COLORREF{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
}

U_POINTL Pt(int x, int y) {
  U_POINTL p;
  p.x = x;
  p.y = y;
  return p;
}

// The smallest rectangle that holds all the points, both edges included; zeros for an empty list.
// Starting from the first point rather than from zero keeps the origin out when the figure lies
// away from it.
U_RECTL Bounds(const std::vector<U_POINTL>& p) {
  U_RECTL r{0, 0, 0, 0};
  if (p.empty()) return r;
  r.left = r.right = p[0].x;
  r.top = r.bottom = p[0].y;
  for (const U_POINTL& q : p) {
    r.left = std::min(r.left, q.x);
    r.right = std::max(r.right, q.x);
    r.top = std::min(r.top, q.y);
    r.bottom = std::max(r.bottom, q.y);
  }
  return r;
}

}  // namespace

bool GdiRecordDC::WriteEmf(const char* path) const {
  // The length is given because the literal holds zeros inside and a string built without it would
  // end at the first one. 17 is 7 letters, a zero, 7 letters and two zeros.
  return WriteEmf(path, nullptr, std::string("Korvane\0Drawing\0\0", 17));
}

// Translates the recorded calls one by one into metafile records. `frameIn` replaces the computed
// frame and is in hundredths of a millimetre; null derives it from the device size. From here on,
// each way out has to release the output file, the library's buffer and the handle table as far as
// they exist.
bool GdiRecordDC::WriteEmf(const char* path, const GdiRect* frameIn, const std::string& description) const {
  // The library builds the file in memory and would write it with an
  // unchecked close: it "writes" to /dev/null, and the bytes it built go to
  // the file through the whole-or-nothing writer.
  x_error* why = nullptr;
  x_atomic_file* out = x_atomic_open(path, &why);
  if (!out) return gdi_qt::SetFileError(why);
  EmfWriter w;
  if (emf_start("/dev/null", 1u << 16, 1u << 16, &w.et) != 0) {
    x_atomic_abort(out);
    return gdi_qt::SetFileError(std::string(path) + ": the metafile could not be started");
  }
  if (emf_htable_create(128, 128, &w.eht) != 0) {
    emf_free(&w.et);
    x_atomic_abort(out);
    return gdi_qt::SetFileError(std::string(path) + ": out of memory");
  }
  const int W = DeviceWidth(), H = DeviceHeight();
  U_RECTL bounds{0, 0, W - 1, H - 1};
  // The frame is in hundredths of a millimetre and `mm` below in whole ones: 960 pixels at 96 dpi
  // are 10 inches, so 25400 and 254.
  U_RECTL frame{0, 0, int32_t(std::lround(W * 2540.0 / DpiX())), int32_t(std::lround(H * 2540.0 / DpiY()))};
  if (frameIn) frame = U_RECTL{frameIn->left, frameIn->top, frameIn->right, frameIn->bottom};
  U_SIZEL dev{W, H};
  U_SIZEL mm{int32_t(std::lround(W * 25.4 / DpiX())), int32_t(std::lround(H * 25.4 / DpiY()))};
  // The description holds zero characters between its parts, which the
  // converter stops at: each part is converted alone.
  std::vector<uint16_t> desc;
  // "Korvane\0Drawing\0\0" runs as follows: the first part and its zero, the second part and its
  // zero, then an empty part that adds just the last zero. The loop also runs with `at` equal to
  // the size, where nothing is left to add.
  for (size_t at = 0; at <= description.size();) {
    size_t end = description.find('\0', at);
    if (end == std::string::npos) end = description.size();
    if (end > at) {
      size_t n = 0;
      uint16_t* part = U_Utf8ToUtf16le(description.data() + at, end - at, &n);
      if (part) desc.insert(desc.end(), part, part + n);
      free(part);
    }
    if (end < description.size()) desc.push_back(0);
    at = end + 1;
  }
  // An empty description becomes a single zero, and one without a final zero gets it.
  if (desc.empty() || desc.back() != 0) desc.push_back(0);
  w.Put(U_EMRHEADER_set(bounds, frame, nullptr, U_CBSTR(desc.size()), desc.data(), dev, mm, 0));

  std::vector<U_POINTL> pts;
  auto points = [&](const GdiRecord& r, size_t from) {
    pts.clear();
    for (size_t i = from; i + 1 < r.args.size(); i += 2) pts.push_back(Pt(r.args[i], r.args[i + 1]));
  };
  for (const GdiRecord& r : rec_) {
    // Stops at the first record that failed; the file is going to be discarded anyway.
    if (!w.ok) break;
    const auto& a = r.args;
    switch (r.op) {
      case GdiOp::SetMapMode: w.Put(U_EMRSETMAPMODE_set(uint32_t(a[0]))); break;
      case GdiOp::SetWindowOrg: w.Put(U_EMRSETWINDOWORGEX_set(Pt(a[0], a[1]))); break;
      case GdiOp::SetWindowExt: w.Put(U_EMRSETWINDOWEXTEX_set(U_SIZEL{a[0], a[1]})); break;
      case GdiOp::SetViewportOrg: w.Put(U_EMRSETVIEWPORTORGEX_set(Pt(a[0], a[1]))); break;
      case GdiOp::SetViewportExt: w.Put(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{a[0], a[1]})); break;
      case GdiOp::SaveDC: w.Put(U_EMRSAVEDC_set()); break;
      case GdiOp::RestoreDC: w.Put(U_EMRRESTOREDC_set(a[0])); break;
      case GdiOp::SelectPen: {
        auto key = std::make_tuple(a[0], a[1], a[2]);
        auto it = w.pens.find(key);
        if (it == w.pens.end()) {
          uint32_t ih = 0;
          // A logical pen takes its width from x; y is not used.
          U_POINT width{a[1], 0};
          // The handle is filled in by the library and kept in the map. Creating does not select,
          // so the separate Select below is needed for new and reused pens alike.
          w.Put(createpen_set(&ih, w.eht, logpen_set(uint32_t(a[0]), width, Colour(a[2]))));
          it = w.pens.emplace(key, ih).first;
        }
        w.Select(it->second);
        break;
      }
      case GdiOp::SelectBrush: {
        auto key = std::make_tuple(a[0], a[1], a[2]);
        auto it = w.brushes.find(key);
        if (it == w.brushes.end()) {
          uint32_t ih = 0;
          w.Put(createbrushindirect_set(&ih, w.eht, logbrush_set(uint32_t(a[0]), Colour(a[1]), a[2])));
          it = w.brushes.emplace(key, ih).first;
        }
        w.Select(it->second);
        break;
      }
      case GdiOp::SelectFont: {
        // The key is the name together with all thirteen numbers, so fonts that differ in a single
        // attribute get objects of their own.
        auto key = std::make_pair(r.text, a);
        auto it = w.fonts.find(key);
        if (it == w.fonts.end()) {
          // The whole name is converted (a length given to the converter is
          // read as the number of bytes there, also past the name's end),
          // then cut to the 31 units the record holds, never inside a
          // surrogate pair; the rest of the field stays zero.
          size_t n = 0;
          uint16_t* face = U_Utf8ToUtf16le(r.text.c_str(), 0, &n);
          uint16_t face32[U_LF_FACESIZE] = {0};
          if (face) {
            n = std::min<size_t>(n, wchar16len(face));
            size_t keep = std::min<size_t>(n, U_LF_FACESIZE - 1);
            // For a name of 40 units whose unit at index 30 is the first half of a pair, `keep`
            // goes from 31 to 30 and the pair is left out as a whole.
            if (keep < n && keep > 0 && (face[keep - 1] & 0xFC00) == 0xD800) --keep;
            std::memcpy(face32, face, keep * 2);
          }
          free(face);
          U_LOGFONT lf = logfont_set(a[0], a[1], a[2], a[3], a[4], uint8_t(a[5]), uint8_t(a[6]),
                                     uint8_t(a[7]), uint8_t(a[8]), uint8_t(a[9]), uint8_t(a[10]),
                                     uint8_t(a[11]), uint8_t(a[12]), face32);
          uint32_t ih = 0;
          w.Put(extcreatefontindirectw_set(&ih, w.eht, reinterpret_cast<const char*>(&lf), nullptr));
          it = w.fonts.emplace(key, ih).first;
        }
        w.Select(it->second);
        break;
      }
      case GdiOp::SetTextColor: w.Put(U_EMRSETTEXTCOLOR_set(Colour(a[0]))); break;
      case GdiOp::SetBkColor: w.Put(U_EMRSETBKCOLOR_set(Colour(a[0]))); break;
      case GdiOp::SetBkMode: w.Put(U_EMRSETBKMODE_set(uint32_t(a[0]))); break;
      case GdiOp::SetTextAlign: w.Put(U_EMRSETTEXTALIGN_set(uint32_t(a[0]))); break;
      case GdiOp::SetPolyFillMode: w.Put(U_EMRSETPOLYFILLMODE_set(uint32_t(a[0]))); break;
      case GdiOp::SetROP2: w.Put(U_EMRSETROP2_set(uint32_t(a[0]))); break;
      case GdiOp::SelectClipRect:
        {
          // No clip is written as a region that covers everything: the
          // library cannot write an empty region record.
          U_RECTL rc = a[0] ? U_RECTL{a[1], a[2], a[3], a[4]}
                            : U_RECTL{-(1 << 26), -(1 << 26), 1 << 26, 1 << 26};
          PU_RGNDATA rd = rgndata_set(rgndataheader_set(1, rc), &rc);
          w.Put(U_EMREXTSELECTCLIPRGN_set(U_RGN_COPY, rd));
          // The clip record holds its own copy of the region, so the one built here is freed here;
          // Put releases just the record. The same goes for `txt` and `bi` further down.
          free(rd);
        }
        break;
      case GdiOp::IntersectClipRect: w.Put(U_EMRINTERSECTCLIPRECT_set(U_RECTL{a[0], a[1], a[2], a[3]})); break;
      case GdiOp::MoveTo: w.Put(U_EMRMOVETOEX_set(Pt(a[0], a[1]))); break;
      case GdiOp::LineTo: w.Put(U_EMRLINETO_set(Pt(a[0], a[1]))); break;
      case GdiOp::Polyline:
        points(r, 0);
        w.Put(U_EMRPOLYLINE_set(Bounds(pts), uint32_t(pts.size()), pts.data()));
        break;
      case GdiOp::Polygon:
        points(r, 0);
        w.Put(U_EMRPOLYGON_set(Bounds(pts), uint32_t(pts.size()), pts.data()));
        break;
      case GdiOp::PolyPolygon: {
        int polys = a[0];
        std::vector<uint32_t> counts(a.begin() + 1, a.begin() + 1 + polys);
        points(r, size_t(1 + polys));
        w.Put(U_EMRPOLYPOLYGON_set(Bounds(pts), uint32_t(polys), counts.data(), uint32_t(pts.size()),
                                   pts.data()));
        break;
      }
      case GdiOp::Rectangle: w.Put(U_EMRRECTANGLE_set(U_RECTL{a[0], a[1], a[2], a[3]})); break;
      case GdiOp::RoundRect:
        w.Put(U_EMRROUNDRECT_set(U_RECTL{a[0], a[1], a[2], a[3]}, U_SIZEL{a[4], a[5]}));
        break;
      case GdiOp::Ellipse: w.Put(U_EMRELLIPSE_set(U_RECTL{a[0], a[1], a[2], a[3]})); break;
      case GdiOp::ExtTextOut: {
        size_t n16 = 0;
        uint16_t* s16 = U_Utf8ToUtf16le(r.text.c_str(), r.text.size(), &n16);
        if (!s16) {
          // No converted text is an error when there was some to convert; for an empty text the
          // record is left out and writing goes on.
          w.ok = !r.text.empty() ? false : w.ok;
          break;
        }
        // Character advances: recorded ones, else as measured here.
        std::vector<uint32_t> dx;
        if (a.size() > 8) {
          dx.assign(a.begin() + 8, a.end());
        } else {
          QString q = QString::fromUtf8(r.text.data(), qsizetype(r.text.size()));
          for (QChar c : q) {
            GdiSize sz{0, 0};
            QByteArray u = QString(c).toUtf8();
            const_cast<GdiRecordDC*>(this)->GetTextExtent(u.constData(), int(u.size()), &sz);
            dx.push_back(uint32_t(sz.cx));
          }
        }
        // The text record is built from n16 advances, one per UTF-16 unit, so the list must be
        // exactly that long before its data is handed over.
        dx.resize(n16, 0);
        U_RECTL rc{a[4], a[5], a[6], a[7]};
        char* txt = emrtext_set(Pt(a[0], a[1]), U_NUM_STR(n16), 2, s16, uint32_t(a[2]), rc, dx.data());
        free(s16);
        U_RECTL b{a[0], a[1], a[0], a[1]};
        w.Put(U_EMREXTTEXTOUTW_set(b, U_GM_COMPATIBLE, 1.0f, 1.0f, reinterpret_cast<PU_EMRTEXT>(txt)));
        free(txt);
        break;
      }
      // Flushing concerns a live device; a metafile has nothing to hold it.
      case GdiOp::Flush: break;
      case GdiOp::StretchBitmap: {
        if (!r.bitmap) break;
        const GdiBitmap& b = *r.bitmap;
        std::vector<uint8_t> px = gdi_qt::BitmapToDib32(b);
        U_BITMAPINFOHEADER bh = bitmapinfoheader_set(b.width, b.height, 1, 32, U_BI_RGB, 0, 3780, 3780, 0, 0);
        PU_BITMAPINFO bi = bitmapinfo_set(bh, nullptr);
        if (!bi) {
          w.ok = false;
          break;
        }
        // A negative width or height mirrors the bitmap, so the edges are sorted for the bounds: x
        // 50 with width -10 gives 40 to 50. The destination itself keeps its signs.
        U_RECTL bounds{std::min(a[0], a[0] + a[2]), std::min(a[1], a[1] + a[3]),
                       std::max(a[0], a[0] + a[2]), std::max(a[1], a[1] + a[3])};
        w.Put(U_EMRSTRETCHDIBITS_set(bounds, Pt(a[0], a[1]), Pt(a[2], a[3]), Pt(0, 0), Pt(b.width, b.height),
                                     U_DIB_RGB_COLORS, U_SRCCOPY, bi, uint32_t(px.size()),
                                     reinterpret_cast<char*>(px.data())));
        free(bi);
        break;
      }
    }
  }
  // The end record has to be the last one and must be in place before emf_finish.
  if (w.ok) w.Put(U_EMREOF_set(0, nullptr, w.et));
  // emf_finish fills in the header's sizes and counts in the buffer.
  bool ok = w.ok && emf_finish(w.et, w.eht) == 0;
  // The bytes are taken after emf_finish has completed the header and before emf_free releases the
  // buffer they lie in.
  if (ok) x_atomic_write(out, w.et->buf, w.et->used);
  emf_free(&w.et);
  emf_htable_free(&w.eht);
  if (!ok) {
    x_atomic_abort(out);
    return gdi_qt::SetFileError(std::string(path) + ": out of memory");
  }
  // The target path gets the new contents with this commit; a failure hands its reason to
  // SetFileError, which takes ownership of it.
  if (!x_atomic_commit(out, &why)) return gdi_qt::SetFileError(why);
  return true;
}
