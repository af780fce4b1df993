// Placeable Windows metafiles from a recording context: the 22-byte
// placeable header, then the recorded calls as WMF records (16-bit
// coordinates) through libuemf, written whole or not at all.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <QByteArray>
#include <QString>
#include <uwmf.h>

#include "gdi/gdi.h"
#include "gdi_qt_p.h"
#include "xlib/x_atomic.h"
#include "xlib/x_le.h"

// XORs the ten little-endian words in bytes 0 to 19, so those must be filled in before the call;
// the checksum's own slot at byte 20 is not read. The key alone gives 0xCDD7 ^ 0x9AC6 = 0x5711; a
// box of 0, 0, 1000, 500 at 1440 units per inch takes it on through 0x54F9 and 0x550D to 0x50AD.
uint16_t ComputePlaceableMetafileChecksum(const uint8_t* header) {
  uint16_t sum = 0;
  for (int i = 0; i < 10; ++i) sum ^= x_le16(header + 2 * i);
  return sum;
}

namespace {

// State of one metafile being built in memory. `ok` only ever goes from true to false, so a
// failure in the middle still shows at the end. The maps remember the handle made for each
// distinct pen, brush or font, so selecting red, blue, red writes two create records and three
// select records.
struct WmfWriter {
  WMFTRACK* wt = nullptr;
  WMFHANDLES* wht = nullptr;
  bool ok = true;
  std::map<std::tuple<int, int, int>, uint32_t> pens, brushes;
  std::map<std::pair<std::string, std::vector<int32_t>>, uint32_t> fonts;

  // Takes ownership of `rec`: the last argument of wmf_append has the library free it once
  // appended. A null record, which is how the libuemf constructors report failure, is turned into
  // `ok = false` here, so callers can pass their results straight in.
  void Put(char* rec) {
    if (!rec) {
      ok = false;
      return;
    }
    if (wmf_append(reinterpret_cast<U_METARECORD*>(rec), wt, 1) != 0) ok = false;
  }
  void Select(uint32_t ih) { Put(wselectobject_set(ih, wht)); }
};

// The inclusive int16_t range: 32767 passes, 32768 does not. The narrowing casts of coordinates
// below rely on this having been asked first.
bool Fits(int32_t v) { return v >= -32768 && v <= 32767; }

// Red sits in the lowest byte and bits 24 to 31 are dropped: 0x00A05A00 becomes red 0, green 90,
// blue 160.
U_COLORREF Colour(int32_t c) { return U_COLORREF{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0}; }

}  // namespace

// Checks ranges first, so a drawing too large for the format fails before any file is opened. The
// records are then built in memory, and only a finished metafile is written behind its placeable
// header and committed. With a null `viewportExt` the viewport records are left out; otherwise its
// size replaces every recorded viewport extent.
bool GdiRecordDC::WriteWmf(const char* path, const GdiRect& box, uint16_t unitsPerInch,
                           const GdiSize* viewportExt) const {
  if (!Fits(box.left) || !Fits(box.top) || !Fits(box.right) || !Fits(box.bottom))
    return gdi_qt::SetFileError(std::string(path) + ": the bounding box does not fit 16 bits");
  // Every coordinate of the records must fit as well.
  for (const GdiRecord& r : rec_) {
    const auto& a = r.args;
    // The half-open range of arguments to check, by default all of them; the switch narrows it
    // where flags, counts or spacings are mixed in with the coordinates.
    size_t from = 0, to = a.size();
    switch (r.op) {
      case GdiOp::SetWindowOrg: case GdiOp::SetWindowExt: case GdiOp::SetViewportOrg: case GdiOp::SetViewportExt:
      case GdiOp::IntersectClipRect: case GdiOp::MoveTo: case GdiOp::LineTo: case GdiOp::Polyline:
      case GdiOp::Polygon: case GdiOp::Rectangle: case GdiOp::RoundRect: case GdiOp::Ellipse: break;
      // The first argument is a flag. Zero, or no arguments at all, is a reset without a
      // rectangle, so nothing is checked.
      case GdiOp::SelectClipRect: from = a.empty() || !a[0] ? a.size() : 1; break;
      // Skips the polygon count and the point counts: with {2, 3, 4, x, y, ...} the coordinates
      // start at index 3.
      case GdiOp::PolyPolygon: from = a.empty() ? 0 : size_t(a[0]) + 1; break;
      // From index 8 on the arguments are character spacings, not positions.
      case GdiOp::ExtTextOut: to = std::min<size_t>(a.size(), 8); break;
      default: from = a.size(); break;
    }
    for (size_t i = from; i < to; ++i)
      if (!Fits(a[i])) return gdi_qt::SetFileError(std::string(path) + ": a coordinate does not fit 16 bits");
  }
  x_error* why = nullptr;
  x_atomic_file* out = x_atomic_open(path, &why);
  if (!out) return gdi_qt::SetFileError(why);
  WmfWriter w;
  // libuemf wants a file to write to, but the bytes are taken from its buffer further down, so its
  // own output goes to /dev/null. If the handle table fails after the start succeeded, only the
  // track exists and has to be freed.
  if (wmf_start("/dev/null", 1u << 16, 1u << 16, &w.wt) != 0 || wmf_htable_create(128, 128, &w.wht) != 0) {
    if (w.wt) wmf_free(&w.wt);
    x_atomic_abort(out);
    return gdi_qt::SetFileError(std::string(path) + ": the metafile could not be started");
  }
  // The null argument asks for the plain WMF header without a placeable one, which is written by
  // hand below. It must be the first record; wmf_finish later fills in the sizes it holds.
  char* header = U_WMRHEADER_set(nullptr, 0);
  if (!header || wmf_header_append(reinterpret_cast<U_METARECORD*>(header), w.wt, 1) != 0) w.ok = false;

  auto P = [](int32_t x, int32_t y) { return U_POINT16{int16_t(x), int16_t(y)}; };
  auto R = [](int32_t l, int32_t t, int32_t r, int32_t b) {
    return U_RECT16{int16_t(l), int16_t(t), int16_t(r), int16_t(b)};
  };
  std::vector<U_POINT16> pts;
  // Refills the shared `pts` from the x, y pairs starting at index `from`, so its contents last
  // only until the next call. An odd value left at the end is ignored.
  auto points = [&](const GdiRecord& r, size_t from) {
    pts.clear();
    for (size_t i = from; i + 1 < r.args.size(); i += 2) pts.push_back(P(r.args[i], r.args[i + 1]));
  };
  for (const GdiRecord& r : rec_) {
    // After a failure the result will be thrown away, so the remaining records are not built.
    if (!w.ok) break;
    const auto& a = r.args;
    switch (r.op) {
      case GdiOp::SetMapMode: w.Put(U_WMRSETMAPMODE_set(uint16_t(a[0]))); break;
      case GdiOp::SetWindowOrg: w.Put(U_WMRSETWINDOWORG_set(P(a[0], a[1]))); break;
      case GdiOp::SetWindowExt: w.Put(U_WMRSETWINDOWEXT_set(P(a[0], a[1]))); break;
      case GdiOp::SetViewportOrg:
        if (viewportExt) w.Put(U_WMRSETVIEWPORTORG_set(P(a[0], a[1])));
        break;
      case GdiOp::SetViewportExt:
        if (viewportExt) w.Put(U_WMRSETVIEWPORTEXT_set(P(viewportExt->cx, viewportExt->cy)));
        break;
      case GdiOp::SaveDC: w.Put(U_WMRSAVEDC_set()); break;
      case GdiOp::RestoreDC: w.Put(U_WMRRESTOREDC_set(int16_t(a[0]))); break;
      case GdiOp::SelectPen: {
        auto key = std::make_tuple(a[0], a[1], a[2]);
        auto it = w.pens.find(key);
        if (it == w.pens.end()) {
          uint32_t ih = 0;
          w.Put(wcreatepenindirect_set(&ih, w.wht, U_PEN_set(uint16_t(a[0]), uint16_t(a[1]), Colour(a[2]))));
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
          w.Put(wcreatebrushindirect_set(&ih, w.wht, U_WLOGBRUSH_set(uint16_t(a[0]), Colour(a[1]), uint16_t(a[2]))));
          it = w.brushes.emplace(key, ih).first;
        }
        w.Select(it->second);
        break;
      }
      case GdiOp::SelectFont: {
        // The whole argument list is part of the key, so the same face at another height or angle
        // becomes a font of its own.
        auto key = std::make_pair(r.text, a);
        auto it = w.fonts.find(key);
        if (it == w.fonts.end()) {
          // The face name field holds 32 bytes including the terminating zero.
          std::string face = r.text.substr(0, 31);
          U_FONT* f = U_FONT_set(int16_t(a[0]), int16_t(a[1]), int16_t(a[2]), int16_t(a[3]), int16_t(a[4]),
                                 uint8_t(a[5]), uint8_t(a[6]), uint8_t(a[7]), uint8_t(a[8]), uint8_t(a[9]),
                                 uint8_t(a[10]), uint8_t(a[11]), uint8_t(a[12]), face.data());
          uint32_t ih = 0;
          if (!f) {
            w.ok = false;
            // Leaves only the switch; the test at the top of the loop then ends the run.
            break;
          }
          w.Put(wcreatefontindirect_set(&ih, w.wht, f));
          // The create record holds its own copy of the font, and Put frees just the record.
          std::free(f);
          it = w.fonts.emplace(key, ih).first;
        }
        w.Select(it->second);
        break;
      }
      case GdiOp::SetTextColor: w.Put(U_WMRSETTEXTCOLOR_set(Colour(a[0]))); break;
      case GdiOp::SetBkColor: w.Put(U_WMRSETBKCOLOR_set(Colour(a[0]))); break;
      case GdiOp::SetBkMode: w.Put(U_WMRSETBKMODE_set(uint16_t(a[0]))); break;
      case GdiOp::SetTextAlign: w.Put(U_WMRSETTEXTALIGN_set(uint16_t(a[0]))); break;
      case GdiOp::SetPolyFillMode: w.Put(U_WMRSETPOLYFILLMODE_set(uint16_t(a[0]))); break;
      case GdiOp::SetROP2: w.Put(U_WMRSETROP2_set(uint16_t(a[0]))); break;
      case GdiOp::SelectClipRect:
        // A WMF can only narrow its clip: a reset restores the saved state
        // the drawing code brackets its clips with.
        if (a[0]) w.Put(U_WMRINTERSECTCLIPRECT_set(R(a[1], a[2], a[3], a[4])));
        break;
      case GdiOp::IntersectClipRect: w.Put(U_WMRINTERSECTCLIPRECT_set(R(a[0], a[1], a[2], a[3]))); break;
      case GdiOp::MoveTo: w.Put(U_WMRMOVETO_set(P(a[0], a[1]))); break;
      case GdiOp::LineTo: w.Put(U_WMRLINETO_set(P(a[0], a[1]))); break;
      case GdiOp::Polyline:
        points(r, 0);
        w.Put(U_WMRPOLYLINE_set(uint16_t(pts.size()), pts.data()));
        break;
      case GdiOp::Polygon:
        points(r, 0);
        w.Put(U_WMRPOLYGON_set(uint16_t(pts.size()), pts.data()));
        break;
      case GdiOp::PolyPolygon: {
        int polys = a[0];
        // The arguments are the polygon count, then one point count per polygon, then the points
        // of all polygons in a row.
        std::vector<uint16_t> counts(a.begin() + 1, a.begin() + 1 + polys);
        points(r, size_t(1 + polys));
        w.Put(U_WMRPOLYPOLYGON_set(uint16_t(polys), counts.data(), pts.data()));
        break;
      }
      case GdiOp::Rectangle: w.Put(U_WMRRECTANGLE_set(R(a[0], a[1], a[2], a[3]))); break;
      case GdiOp::RoundRect: w.Put(U_WMRROUNDRECT_set(int16_t(a[4]), int16_t(a[5]), R(a[0], a[1], a[2], a[3]))); break;
      case GdiOp::Ellipse: w.Put(U_WMRELLIPSE_set(R(a[0], a[1], a[2], a[3]))); break;
      case GdiOp::ExtTextOut: {
        // WMF text is single-byte: the system's code page.
        QByteArray bytes = QString::fromUtf8(r.text.data(), qsizetype(r.text.size())).toLatin1();
        // An empty text makes no record and is not an error.
        if (bytes.isEmpty()) break;
        std::vector<int16_t> dx;
        for (size_t i = 8; i < a.size(); ++i) dx.push_back(int16_t(a[i]));
        const bool clipped = a[3] != 0;
        // Spacings go in only when there is at least one per byte; with fewer, null leaves the
        // advances to the font of whoever plays the file.
        w.Put(U_WMREXTTEXTOUT_set(P(a[0], a[1]), int16_t(bytes.size()), uint16_t(a[2]), bytes.constData(),
                                  dx.size() >= size_t(bytes.size()) ? dx.data() : nullptr,
                                  clipped ? R(a[4], a[5], a[6], a[7]) : R(0, 0, 0, 0)));
        break;
      }
      case GdiOp::Flush: break;
      case GdiOp::StretchBitmap: {
        if (!r.bitmap) break;
        const GdiBitmap& b = *r.bitmap;
        std::vector<uint8_t> px = gdi_qt::BitmapToDib32(b);
        U_BITMAPINFOHEADER bh = bitmapinfoheader_set(b.width, b.height, 1, 32, U_BI_RGB, 0, 3780, 3780, 0, 0);
        // No colour table: 32-bit pixels carry their colours themselves. The record copies this
        // header, so it is freed right after Put.
        PU_BITMAPINFO bi = bitmapinfo_set(bh, nullptr);
        if (!bi) {
          w.ok = false;
          break;
        }
        w.Put(U_WMRSTRETCHDIB_set(P(a[0], a[1]), P(a[2], a[3]), P(0, 0), P(b.width, b.height), U_DIB_RGB_COLORS,
                                  U_SRCCOPY, bi, uint32_t(px.size()), reinterpret_cast<const char*>(px.data())));
        free(bi);
        break;
      }
    }
  }
  if (w.ok) w.Put(U_WMREOF_set());
  // The end record has to be in before wmf_finish, which completes the header in the buffer; after
  // an earlier failure it is not called.
  const bool built = w.ok && wmf_finish(w.wt) == 0;
  bool ok = built;
  if (ok) {
    // Placeable header: key, handle 0, box, units per inch, reserved 0,
    // checksum of the first ten words.
    uint8_t ph[22] = {};
    x_put_le32(ph, 0x9AC6CDD7u);
    // Going through int16_t keeps negative edges in two's complement: -1 is stored as 0xFFFF.
    x_put_le16(ph + 6, uint16_t(int16_t(box.left)));
    x_put_le16(ph + 8, uint16_t(int16_t(box.top)));
    x_put_le16(ph + 10, uint16_t(int16_t(box.right)));
    x_put_le16(ph + 12, uint16_t(int16_t(box.bottom)));
    x_put_le16(ph + 14, unitsPerInch);
    // Comes last because it covers every field before it, including the handle and reserved words
    // left at zero.
    x_put_le16(ph + 20, ComputePlaceableMetafileChecksum(ph));
    ok = x_atomic_write(out, ph, sizeof ph) && x_atomic_write(out, w.wt->buf, w.wt->used);
  }
  // Only now, since the write above reads the buffer the track owns.
  wmf_free(&w.wt);
  wmf_htable_free(&w.wht);
  // A metafile that was not completed is aborted rather than committed, so no partial file appears
  // under `path`.
  if (!built) {
    x_atomic_abort(out);
    return gdi_qt::SetFileError(std::string(path) + ": the metafile could not be written");
  }
  // A failed write is kept by the file and reported by the commit, with the
  // system's reason.
  if (!x_atomic_commit(out, &why)) return gdi_qt::SetFileError(why);
  return true;
}
