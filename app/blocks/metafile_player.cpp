// Playing Windows metafiles and enhanced metafiles through the device
// interface. Records are read field by field (little-endian) and each one
// is checked against the bytes that hold it before any field is used.
#include "metafile_player.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A little-endian reader over a borrowed buffer that must outlive it. Reads outside the buffer
// give 0 instead of failing, so a caller for whom 0 is a valid value has to ask Has first.
struct Bytes {
  const uint8_t* p;
  size_t n;
  // The order matters: once at <= n holds, n - at cannot wrap, whereas at + len could for a huge
  // length taken from the file. With n = 12, Has(10, 4) compares 4 with 2 and fails.
  bool Has(size_t at, size_t len) const { return at <= n && len <= n - at; }
  uint16_t U16(size_t at) const { return Has(at, 2) ? uint16_t(p[at] | p[at + 1] << 8) : 0; }
  int16_t I16(size_t at) const { return int16_t(U16(at)); }
  uint32_t U32(size_t at) const { return Has(at, 4) ? uint32_t(U16(at)) | uint32_t(U16(at + 2)) << 16 : 0; }
  int32_t I32(size_t at) const { return int32_t(U32(at)); }
};

// OBJ_NONE marks a free slot in the object table; PutFree searches for it and Delete restores it.
enum Obj { OBJ_NONE, OBJ_PEN, OBJ_BRUSH, OBJ_FONT };
// One slot of the picture's object table. Only the member that matches kind is selected into the
// device; the others keep their defaults.
struct Object {
  Obj kind = OBJ_NONE;
  GdiPen pen;
  GdiBrush brush;
  GdiFont font;
};

// The picture's own mapping, its frame in its device units, and the target
// rectangle: a picture point goes through its window and viewport to its
// device, then linearly from the frame onto the target.
struct Mapping {
  int mapMode = 1;  // MM_TEXT
  // Window origin and extent, then viewport origin and extent. Device applies the origins in every
  // mode but the extents only in modes 7 and 8.
  double wox = 0, woy = 0, wex = 1, wey = 1, vox = 0, voy = 0, vex = 1, vey = 1;
  double unitsPerMmX = 1, unitsPerMmY = 1;  // device units per mm (fixed modes)
  // The edges may run backwards (fx1 < fx0); the division in Target then mirrors the picture, so
  // the code does not sort them.
  double fx0 = 0, fy0 = 0, fx1 = 1, fy1 = 1;  // frame, picture device units
  double tx0 = 0, ty0 = 0, tx1 = 1, ty1 = 1;  // target, logical units

  // First stage: picture units to picture device units. In mode 8 with window origin 100, window
  // extent 2000, viewport origin 0 and viewport extent 500, x = 1100 becomes 1000 * 0.25 = 250.
  // The fixed modes 2 to 6 count y upwards, hence their negative sy.
  void Device(double x, double y, double* dx, double* dy) const {
    double sx = 1, sy = 1;
    switch (mapMode) {
      case 2: sx = unitsPerMmX / 10, sy = -unitsPerMmY / 10; break;      // 0.1 mm
      case 3: sx = unitsPerMmX / 100, sy = -unitsPerMmY / 100; break;    // 0.01 mm
      case 4: sx = unitsPerMmX * 0.254, sy = -unitsPerMmY * 0.254; break;  // 0.01 inch
      // 0.001 inch, which is 0.0254 mm.
      case 5: sx = unitsPerMmX * 0.0254, sy = -unitsPerMmY * 0.0254; break;
      // 1/1440 inch, at 25.4 mm to the inch.
      case 6: sx = unitsPerMmX * 25.4 / 1440, sy = -unitsPerMmY * 25.4 / 1440; break;
      case 7:
      case 8:
        // A zero window extent would divide by zero, so that axis falls back to scale 1.
        sx = wex ? vex / wex : 1;
        sy = wey ? vey / wey : 1;
        break;
      default: break;
    }
    *dx = (x - wox) * sx + vox;
    *dy = (y - woy) * sy + voy;
  }
  // Second stage: the position within the frame, as a fraction, is carried over to the target.
  // With a frame from 0 to 200 and a target from 1000 to 3000, device x = 50 is a quarter of the
  // way and lands on 1500. Points outside the frame are extrapolated, not clipped; a frame without
  // extent puts everything on the target's first edge.
  GdiPoint Target(double x, double y) const {
    double dx, dy;
    Device(x, y, &dx, &dy);
    double fw = fx1 - fx0, fh = fy1 - fy0;
    double X = tx0 + (fw ? (dx - fx0) / fw : 0) * (tx1 - tx0);
    double Y = ty0 + (fh ? (dy - fy0) / fh : 0) * (ty1 - ty0);
    return {int(std::lround(X)), int(std::lround(Y))};
  }
  // A length along x (pens) and y (fonts) in target units.
  double ScaleX() const {
    // Mapping two points and subtracting cancels all origins, and the distance drops the sign of a
    // mirrored axis. The 1000 unit span keeps the error from rounding in Target to at most 0.001
    // per unit.
    GdiPoint a = Target(0, 0), b = Target(1000, 0);
    return std::hypot(b.x - a.x, b.y - a.y) / 1000;
  }
  double ScaleY() const {
    GdiPoint a = Target(0, 0), b = Target(0, 1000);
    return std::hypot(b.x - a.x, b.y - a.y) / 1000;
  }
};

// The drawing state shared by both record loops. They decode the fields and call these methods,
// which map coordinates through map_ and pass target units to the device.
class Player {
 public:
  Player(GdiDC* dc, Mapping m) : dc_(dc), map_(m) {}
  GdiDC* dc_;
  Mapping map_;
  // Grows and shrinks together with the device's own stack of saved states; see SaveDC and
  // RestoreDC.
  std::vector<Mapping> saved_;
  std::vector<Object> objects_;
  // The current position, already in target units, so a later change of the mapping does not move
  // it.
  GdiPoint cur_{0, 0};

  void Put(uint32_t index, const Object& o) {
    // The index comes from the file; the cap keeps one record from growing the table to billions
    // of slots. Slots skipped by the resize are OBJ_NONE.
    if (index > 65535) return;
    if (objects_.size() <= index) objects_.resize(index + 1);
    objects_[index] = o;
  }
  // WMF objects take the lowest free slot.
  void PutFree(const Object& o) {
    // WMF create records carry no index, and later select and delete records count on this
    // numbering. With slots 0 to 2 in use and 1 deleted, the next object must land in slot 1, not
    // 3.
    for (size_t i = 0; i < objects_.size(); ++i)
      if (objects_[i].kind == OBJ_NONE) {
        objects_[i] = o;
        return;
      }
    if (objects_.size() < 65536) objects_.push_back(o);
  }
  void Delete(uint32_t index) {
    // The slot is emptied but the table is not shortened, since the indexes of the other objects
    // must stay valid.
    if (index < objects_.size()) objects_[index] = Object();
  }
  void Select(const Object& o) {
    if (o.kind == OBJ_PEN) dc_->SelectPen(o.pen);
    if (o.kind == OBJ_BRUSH) dc_->SelectBrush(o.brush);
    if (o.kind == OBJ_FONT) dc_->SelectFont(o.font);
  }
  void SelectIndex(uint32_t index) {
    // The high bit tells a stock object from a slot of the table. WMF passes a 16-bit index, so it
    // never takes this branch.
    if (index & 0x80000000u) {
      // Stock objects.
      switch (index & 0x7FFFFFFF) {
        case 0: dc_->SelectBrush(GdiBrush{GDI_BS_SOLID, 0xFFFFFF, 0}); break;
        case 1: dc_->SelectBrush(GdiBrush{GDI_BS_SOLID, 0xC0C0C0, 0}); break;
        case 2: dc_->SelectBrush(GdiBrush{GDI_BS_SOLID, 0x808080, 0}); break;
        case 3: dc_->SelectBrush(GdiBrush{GDI_BS_SOLID, 0x404040, 0}); break;
        case 4: dc_->SelectBrush(GdiBrush{GDI_BS_SOLID, 0, 0}); break;
        case 5: dc_->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0}); break;
        case 6: dc_->SelectPen(GdiPen{GDI_PS_SOLID, 0, 0xFFFFFF}); break;
        case 7: dc_->SelectPen(GdiPen{GDI_PS_SOLID, 0, 0}); break;
        case 8: dc_->SelectPen(GdiPen{GDI_PS_NULL, 0, 0}); break;
        // Other stock numbers, among them the fonts, leave the current selection as it is.
        default: break;
      }
      return;
    }
    if (index < objects_.size()) Select(objects_[index]);
  }
  GdiPen MakePen(uint32_t style, double width, uint32_t color) const {
    // A positive width stays at least 1 after scaling, so that thin lines do not vanish: width 3
    // at scale 0.1 rounds to 0 and becomes 1. A width of zero or less is passed on as 0. The style
    // mask drops bits 4 to 7 and everything above bit 15.
    int w = int(std::lround(width * map_.ScaleX()));
    return GdiPen{style & 0xFF0F, width <= 0 ? 0 : std::max(w, 1), color & 0xFFFFFF};
  }
  GdiFont MakeFont(int32_t height, int32_t weight, uint8_t italic, uint8_t underline, uint8_t strike,
                   int32_t escapement, const std::string& face) const {
    GdiFont f;
    int h = int(std::lround(std::abs(height) * map_.ScaleY()));
    // The sign is kept because it carries meaning in GDI: negative is the character height,
    // positive the cell height. Only the magnitude is scaled, and it never falls below 1.
    f.height = height < 0 ? -std::max(h, 1) : std::max(h, 1);
    f.weight = weight;
    f.italic = italic;
    f.underline = underline;
    f.strikeOut = strike;
    f.escapement = f.orientation = escapement;
    // Zeroing the array and copying at most size - 1 bytes leaves the name terminated even when it
    // is cut.
    std::memset(f.faceName, 0, sizeof f.faceName);
    std::strncpy(f.faceName, face.empty() ? "Arial" : face.c_str(), sizeof f.faceName - 1);
    return f;
  }
  void Poly(const std::vector<GdiPoint>& pts, bool closed) {
    // Truncated records can yield fewer points than they announce; less than two make no line and
    // are dropped.
    if (pts.size() < 2) return;
    if (closed)
      dc_->Polygon(pts.data(), int(pts.size()));
    else
      dc_->Polyline(pts.data(), int(pts.size()));
  }
  // op is 0 for a rectangle, 1 for an ellipse and 2 for a rounded rectangle. The corner size cw,
  // ch is scaled as a length, because mapping it as a point would add the origins.
  void Box(int op, double l, double t, double r, double b, double cw = 0, double ch = 0) {
    GdiPoint a = map_.Target(l, t), c = map_.Target(r, b);
    if (op == 0) dc_->Rectangle(a.x, a.y, c.x, c.y);
    if (op == 1) dc_->Ellipse(a.x, a.y, c.x, c.y);
    if (op == 2) {
      int w = int(std::lround(cw * map_.ScaleX())), h = int(std::lround(ch * map_.ScaleY()));
      dc_->RoundRect(a.x, a.y, c.x, c.y, w, h);
    }
  }
  void Text(double x, double y, const std::string& utf8) {
    GdiPoint p = map_.Target(x, y);
    // The length is in UTF-8 bytes, not characters.
    dc_->TextOut(p.x, p.y, utf8.c_str(), int(utf8.size()));
  }
  void Bitmap(double x, double y, double w, double h, const GdiBitmapPtr& bmp) {
    // Both corners are mapped and then subtracted, so bitmaps that touch in the picture share the
    // same rounded edge. A mirrored axis gives a negative extent.
    GdiPoint a = map_.Target(x, y), c = map_.Target(x + w, y + h);
    dc_->StretchBitmap(a.x, a.y, c.x - a.x, c.y - a.y, bmp);
  }
  void SaveDC() { saved_.push_back(map_), dc_->SaveDC(); }
  void RestoreDC(int level) {
    // A negative level counts back from the newest save, a positive one names a save from the
    // oldest on. With three saves, -1 gives n = 1 and level 1 gives n = 3. Level 0 gives n = 4 and
    // is refused below.
    int n = level < 0 ? -level : int(saved_.size()) - level + 1;
    // Keeps the picture from popping more than it saved itself; the state saved by PlayMetafile
    // lies underneath.
    if (n <= 0 || n > int(saved_.size())) return;
    map_ = saved_[saved_.size() - size_t(n)];
    saved_.resize(saved_.size() - size_t(n));
    // Relative, since the device's absolute levels also count saves made before the picture began.
    dc_->RestoreDC(-n);
  }
};

// A device-independent bitmap (header at `at`, bits at `bits`) of 24 or 32
// bits without compression, as an image; null for any other.
GdiBitmapPtr DibAt(const Bytes& b, size_t at, size_t bits, size_t bitsLen) {
  if (!b.Has(at, 40)) return nullptr;
  // A negative height means that the rows are stored top down.
  int32_t w = b.I32(at + 4), h = b.I32(at + 8);
  uint16_t count = b.U16(at + 14);
  uint32_t compression = b.U32(at + 16);
  if (w <= 0 || h == 0 || w > 20000 || std::abs(h) > 20000 || compression != 0 || (count != 24 && count != 32))
    return nullptr;
  const bool topDown = h < 0;
  const int H = std::abs(h);
  // Stored rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // double words, so 16 bytes.
  const size_t line = (size_t(count) * size_t(w) + 31) / 32 * 4;
  // Checked before the image is allocated, so a header that claims more rows than the data holds
  // costs no memory. The bits must fit both the buffer and the length the record grants.
  if (!b.Has(bits, line * size_t(H)) || line * size_t(H) > bitsLen) return nullptr;
  auto bmp = std::make_shared<GdiBitmap>();
  bmp->width = w;
  bmp->height = H;
  bmp->pixels.resize(size_t(w) * size_t(H));
  for (int y = 0; y < H; ++y) {
    // The image is built top down, so for a bottom-up bitmap row 0 is read from the last stored
    // line.
    const uint8_t* row = b.p + bits + line * size_t(topDown ? y : H - 1 - y);
    for (int x = 0; x < w; ++x) {
      const uint8_t* px = row + size_t(x) * (count / 8);
      // The bytes are stored blue, green, red. The fourth byte of a 32-bit pixel is ignored and
      // the image is made opaque.
      bmp->pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
    }
  }
  return bmp;
}

// ---- enhanced metafiles -------------------------------------------------------------

std::string Utf16At(const Bytes& b, size_t at, size_t chars) {
  // Reading ends at a zero unit, after chars units or at the end of the buffer. Fixed-width fields
  // such as the face name rely on the first, counted strings on the second.
  std::u16string s;
  for (size_t i = 0; i < chars && b.Has(at + 2 * i, 2); ++i) {
    char16_t c = char16_t(b.U16(at + 2 * i));
    if (!c) break;
    s.push_back(c);
  }
  return QString::fromUtf16(s.data(), qsizetype(s.size())).toStdString();
}

// Recognises an enhanced metafile and fills in the frame and the device resolution. The window and
// viewport keep their defaults until records set them.
bool EmfHeader(const Bytes& b, Mapping* m) {
  if (!b.Has(0, 88) || b.U32(0) != 1 || b.U32(40) != 0x464D4520) return false;
  // Frame in 0.01 mm, and the reference device in pixels and millimetres.
  int32_t fl = b.I32(24), ft = b.I32(28), fr = b.I32(32), fb = b.I32(36);
  int32_t dw = b.I32(72), dh = b.I32(76), mw = b.I32(80), mh = b.I32(84);
  if (dw <= 0 || dh <= 0 || mw <= 0 || mh <= 0) return false;
  m->unitsPerMmX = double(dw) / mw;
  m->unitsPerMmY = double(dh) / mh;
  // From 0.01 mm to device units, the space that Device yields. A device of 1920 pixels over 480
  // mm has 4 per mm, so a frame edge at 5000 (50 mm) lies at 200.
  m->fx0 = fl / 100.0 * m->unitsPerMmX;
  m->fy0 = ft / 100.0 * m->unitsPerMmY;
  m->fx1 = fr / 100.0 * m->unitsPerMmX;
  m->fy1 = fb / 100.0 * m->unitsPerMmY;
  if (m->fx1 == m->fx0 || m->fy1 == m->fy0) {
    // No frame: the bounds in device units.
    m->fx0 = b.I32(8), m->fy0 = b.I32(12), m->fx1 = b.I32(16), m->fy1 = b.I32(20);
  }
  return m->fx1 != m->fx0 && m->fy1 != m->fy0;
}

void PlayEmf(const Bytes& b, Player& pl) {
  size_t at = 0;
  // Reads and maps count points but stops at the end of the record, so an oversized count yields
  // just the points that are there.
  auto pts32 = [&](size_t from, uint32_t count, size_t end) {
    std::vector<GdiPoint> v;
    for (uint32_t i = 0; i < count && from + 8 * (i + 1) <= end; ++i)
      v.push_back(pl.map_.Target(b.I32(from + 8 * i), b.I32(from + 8 * i + 4)));
    return v;
  };
  auto pts16 = [&](size_t from, uint32_t count, size_t end) {
    std::vector<GdiPoint> v;
    for (uint32_t i = 0; i < count && from + 4 * (i + 1) <= end; ++i)
      v.push_back(pl.map_.Target(b.I16(from + 4 * i), b.I16(from + 4 * i + 2)));
    return v;
  };
  while (b.Has(at, 8)) {
    const uint32_t type = b.U32(at), size = b.U32(at + 4);
    // A size below 8 would not get past the record's own header, and 0 would loop forever.
    // Playback ends here, and what has been drawn so far stays.
    if (size < 8 || size % 4 || !b.Has(at, size)) return;
    const size_t r = at, end = at + size;
    // Advanced before the switch, so that a break on a malformed record skips that record alone.
    at += size;
    // A reference, so window and viewport records act on the points that follow at once. RestoreDC
    // assigns to the same object, which keeps the reference valid.
    Mapping& m = pl.map_;
    switch (type) {
      case 14: return;  // EOF
      case 3:
      case 4:
      case 6: {  // polygon, polyline, polylineto (32-bit points)
        if (size < 28) break;
        // The bounds take bytes 8 to 23, the count is at 24 and the points start at 28.
        auto v = pts32(r + 28, b.U32(r + 24), end);
        // This form starts at the current position and leaves it at its last point; the plain
        // polyline does neither.
        if (type == 6) v.insert(v.begin(), pl.cur_);
        pl.Poly(v, type == 3);
        if (type == 6 && !v.empty()) pl.cur_ = v.back();
        break;
      }
      case 86:
      case 87:
      case 89: {  // the same with 16-bit points
        if (size < 28) break;
        auto v = pts16(r + 28, b.U32(r + 24), end);
        if (type == 89) v.insert(v.begin(), pl.cur_);
        pl.Poly(v, type == 86);
        if (type == 89 && !v.empty()) pl.cur_ = v.back();
        break;
      }
      case 7:
      case 8:
      case 90:
      case 91: {  // polypolyline, polypolygon (32- and 16-bit)
        if (size < 32) break;
        uint32_t polys = b.U32(r + 24), total = b.U32(r + 28);
        const bool small = type >= 90;
        // The table of counts must lie inside the record. Dividing the room left avoids the
        // overflow that 4 * polys could have in 32 bits.
        if (polys > (size - 32) / 4) break;
        size_t p = r + 32 + 4 * size_t(polys);
        std::vector<GdiPoint> all = small ? pts16(p, total, end) : pts32(p, total, end);
        size_t k = 0;
        for (uint32_t i = 0; i < polys; ++i) {
          uint32_t c = b.U32(r + 32 + 4 * i);
          // k never exceeds all.size(), so the subtraction cannot wrap. A count beyond the points
          // left ends the record, while the polygons before it are already drawn.
          if (c > all.size() - k) break;
          std::vector<GdiPoint> one(all.begin() + long(k), all.begin() + long(k + c));
          pl.Poly(one, type == 8 || type == 91);
          k += c;
        }
        break;
      }
      case 9: m.wex = b.I32(r + 8), m.wey = b.I32(r + 12); break;
      case 10: m.wox = b.I32(r + 8), m.woy = b.I32(r + 12); break;
      case 11: m.vex = b.I32(r + 8), m.vey = b.I32(r + 12); break;
      case 12: m.vox = b.I32(r + 8), m.voy = b.I32(r + 12); break;
      case 17: m.mapMode = int(b.U32(r + 8)); break;
      case 18: pl.dc_->SetBkMode(int(b.U32(r + 8))); break;
      case 19: pl.dc_->SetPolyFillMode(int(b.U32(r + 8))); break;
      case 22: pl.dc_->SetTextAlign(b.U32(r + 8)); break;
      case 24: pl.dc_->SetTextColor(b.U32(r + 8) & 0xFFFFFF); break;
      case 25: pl.dc_->SetBkColor(b.U32(r + 8) & 0xFFFFFF); break;
      case 27: pl.cur_ = m.Target(b.I32(r + 8), b.I32(r + 12)); break;
      case 54: {
        GdiPoint p = m.Target(b.I32(r + 8), b.I32(r + 12));
        // Moves only update cur_, not the device, so the device has to be placed before each line.
        pl.dc_->MoveTo(pl.cur_.x, pl.cur_.y);
        pl.dc_->LineTo(p.x, p.y);
        pl.cur_ = p;
        break;
      }
      case 33: pl.SaveDC(); break;
      case 34: pl.RestoreDC(b.I32(r + 8)); break;
      case 37: pl.SelectIndex(b.U32(r + 8)); break;
      case 40: pl.Delete(b.U32(r + 8)); break;
      case 38: {  // CREATEPEN: index, style, width (x, y), colour
        if (size < 28) break;
        Object o;
        o.kind = OBJ_PEN;
        o.pen = pl.MakePen(b.U32(r + 12), b.I32(r + 16), b.U32(r + 24));
        pl.Put(b.U32(r + 8), o);
        break;
      }
      // Inside the pen description the style is at 28, the width at 32 and the colour at 40.
      case 95: {  // EXTCREATEPEN: index, offsets, then the LOGPEN_EX at 28
        if (size < 52) break;
        Object o;
        o.kind = OBJ_PEN;
        o.pen = pl.MakePen(b.U32(r + 28), b.U32(r + 32), b.U32(r + 40));
        pl.Put(b.U32(r + 8), o);
        break;
      }
      case 39: {  // CREATEBRUSHINDIRECT: index, style, colour, hatch
        if (size < 24) break;
        Object o;
        o.kind = OBJ_BRUSH;
        uint32_t style = b.U32(r + 12);
        // Styles other than 1 and 2, patterns for instance, are painted as a solid brush in the
        // record's colour.
        o.brush = GdiBrush{style == 1 ? GDI_BS_NULL : style == 2 ? GDI_BS_HATCHED : GDI_BS_SOLID,
                           b.U32(r + 16) & 0xFFFFFF, int32_t(b.U32(r + 20))};
        pl.Put(b.U32(r + 8), o);
        break;
      }
      case 82: {  // EXTCREATEFONTINDIRECTW: index, LOGFONTW at 12
        // 12 bytes of header and index, 28 of numeric fields and 64 for the face name make 104.
        // This check also covers the single bytes read directly through b.p.
        if (size < 104) break;
        Object o;
        o.kind = OBJ_FONT;
        o.font = pl.MakeFont(b.I32(r + 12), b.I32(r + 28), b.p[r + 32], b.p[r + 33], b.p[r + 34],
                             b.I32(r + 20), Utf16At(b, r + 40, 32));
        pl.Put(b.U32(r + 8), o);
        break;
      }
      case 42:
      case 43:
        if (size >= 24) pl.Box(type == 43 ? 0 : 1, b.I32(r + 8), b.I32(r + 12), b.I32(r + 16), b.I32(r + 20));
        break;
      case 44:
        if (size >= 32)
          pl.Box(2, b.I32(r + 8), b.I32(r + 12), b.I32(r + 16), b.I32(r + 20), b.I32(r + 24), b.I32(r + 28));
        break;
      case 84: {  // EXTTEXTOUTW: the EMRTEXT at 36
        if (size < 76) break;
        int32_t x = b.I32(r + 36), y = b.I32(r + 40);
        uint32_t chars = b.U32(r + 44), off = b.U32(r + 48);
        // The string offset counts from the start of the record. The limit on chars comes first so
        // that chars * 2 cannot overflow in 32 bits.
        if (chars > 65535 || off > size || !b.Has(r + off, size_t(chars) * 2) || r + off + chars * 2 > end) break;
        pl.Text(x, y, Utf16At(b, r + off, chars));
        break;
      }
      case 81: {  // STRETCHDIBITS
        if (size < 80) break;
        int32_t x = b.I32(r + 24), y = b.I32(r + 28);
        uint32_t offBmi = b.U32(r + 48), offBits = b.U32(r + 56), cbBits = b.U32(r + 60);
        int32_t cx = b.I32(r + 72), cy = b.I32(r + 76);
        // Both offsets count from the start of the record. off > size is tested before the
        // subtraction, which would otherwise wrap.
        if (offBmi > size || offBits > size || cbBits > size - offBits) break;
        if (GdiBitmapPtr bmp = DibAt(b, r + offBmi, r + offBits, cbBits)) pl.Bitmap(x, y, cx, cy, bmp);
        break;
      }
      default: break;  // not drawn here
    }
  }
}

// ---- Windows metafiles --------------------------------------------------------------

// Offset of the first record and the picture's frame in its logical units.
bool WmfHeader(const Bytes& b, size_t* first, Mapping* m, bool* placeable, int* inch) {
  // The outputs depend on the kind: inch and the frame are written just for a placeable file, so
  // callers must look at placeable before using them.
  size_t at = 0;
  *placeable = false;
  if (b.U32(0) == 0x9AC6CDD7u) {
    if (!b.Has(0, 22)) return false;
    *placeable = true;
    int16_t l = b.I16(6), t = b.I16(8), r = b.I16(10), bt = b.I16(12);
    *inch = b.U16(14);
    m->fx0 = l, m->fy0 = t, m->fx1 = r, m->fy1 = bt;
    // The ordinary header follows the 22 byte placeable one and is checked the same way in both
    // cases.
    at = 22;
  }
  // The metafile header: type 1 or 2, header size 9 words.
  if (!b.Has(at, 18) || (b.U16(at) != 1 && b.U16(at) != 2) || b.U16(at + 2) != 9) return false;
  *first = at + 18;
  return true;
}

// The window a plain metafile sets, for its frame.
bool WmfWindow(const Bytes& b, size_t at, Mapping* m) {
  // Scans the records without drawing. If the window is set several times, the last origin and the
  // last extent count.
  bool org = false, ext = false;
  while (b.Has(at, 6)) {
    uint32_t words = b.U32(at);
    uint16_t fn = b.U16(at + 4);
    if (words < 3 || !b.Has(at, size_t(words) * 2)) break;
    // Parameters are stored last first, so y comes before x.
    if (fn == 0x020B) m->fy0 = b.I16(at + 6), m->fx0 = b.I16(at + 8), org = true;
    if (fn == 0x020C) m->fy1 = b.I16(at + 6), m->fx1 = b.I16(at + 8), ext = true;
    if (fn == 0) break;
    at += size_t(words) * 2;
  }
  if (!ext) return false;
  if (!org) m->fx0 = m->fy0 = 0;
  // The extent turns into the far edge only after the scan, since the origin record may come after
  // it. Origin 100 and extent 800 give a frame from 100 to 900.
  m->fx1 += m->fx0;
  m->fy1 += m->fy0;
  return m->fx1 != m->fx0 && m->fy1 != m->fy0;
}

void PlayWmf(const Bytes& b, size_t at, Player& pl) {
  Mapping& m = pl.map_;
  // Coordinates stay in the picture's logical units (the frame is given in
  // them): the window records set no mapping of their own.
  m.mapMode = 1;
  // As in PlayEmf, the record's end limits the points; a negative count gives none.
  auto pts = [&](size_t from, int count, size_t end) {
    std::vector<GdiPoint> v;
    for (int i = 0; i < count && from + 4 * size_t(i + 1) <= end; ++i)
      v.push_back(m.Target(b.I16(from + 4 * size_t(i)), b.I16(from + 4 * size_t(i) + 2)));
    return v;
  };
  while (b.Has(at, 6)) {
    const uint32_t words = b.U32(at);
    const uint16_t fn = b.U16(at + 4);
    // Sizes are in 16-bit words and include the three words of size and function number, so less
    // than 3 could not advance.
    if (words < 3 || !b.Has(at, size_t(words) * 2)) return;
    const size_t r = at + 6, end = at + size_t(words) * 2;
    at = end;
    // arg(k) is the k-th parameter word in file order, the reverse of the order in the GDI call.
    // has(k) tells whether the record holds at least k words; it must be asked first, as arg
    // checks the buffer but not the record.
    auto arg = [&](int k) { return b.I16(r + 2 * size_t(k)); };
    auto has = [&](int k) { return r + 2 * size_t(k) <= end; };
    switch (fn) {
      case 0x0000: return;
      case 0x0324:  // POLYGON
      case 0x0325:  // POLYLINE
        if (has(1)) pl.Poly(pts(r + 2, arg(0), end), fn == 0x0324);
        break;
      case 0x0538: {  // POLYPOLYGON
        if (!has(1)) break;
        int polys = arg(0);
        if (polys < 0 || !has(1 + polys)) break;
        // The counts of all polygons come first, then all points in one run.
        size_t p = r + 2 + 2 * size_t(polys);
        for (int i = 0; i < polys; ++i) {
          int c = arg(1 + i);
          auto v = pts(p, c, end);
          pl.Poly(v, true);
          // Moves on by the announced count, so each polygon starts where the file puts it. A
          // negative count moves nothing.
          p += 4 * size_t(std::max(c, 0));
        }
        break;
      }
      case 0x0213:  // LINETO y, x
        if (has(2)) {
          GdiPoint q = m.Target(arg(1), arg(0));
          pl.dc_->MoveTo(pl.cur_.x, pl.cur_.y);
          pl.dc_->LineTo(q.x, q.y);
          pl.cur_ = q;
        }
        break;
      case 0x0214:  // MOVETO y, x
        if (has(2)) pl.cur_ = m.Target(arg(1), arg(0));
        break;
      case 0x041B:  // RECTANGLE bottom, right, top, left
      case 0x0418:  // ELLIPSE
        if (has(4)) pl.Box(fn == 0x041B ? 0 : 1, arg(3), arg(2), arg(1), arg(0));
        break;
      case 0x061C:  // ROUNDRECT h, w, bottom, right, top, left
        if (has(6)) pl.Box(2, arg(5), arg(4), arg(3), arg(2), arg(1), arg(0));
        break;
      case 0x02FA: {  // CREATEPENINDIRECT style, width x, width y, colour
        // Style, two widths and a colour of two words make five; the colour therefore starts at
        // byte 6.
        if (!has(5)) break;
        Object o;
        o.kind = OBJ_PEN;
        o.pen = pl.MakePen(b.U16(r), arg(1), b.U32(r + 6));
        pl.PutFree(o);
        break;
      }
      case 0x02FC: {  // CREATEBRUSHINDIRECT style, colour, hatch
        if (!has(4)) break;
        Object o;
        o.kind = OBJ_BRUSH;
        uint16_t style = b.U16(r);
        o.brush = GdiBrush{style == 1 ? GDI_BS_NULL : style == 2 ? GDI_BS_HATCHED : GDI_BS_SOLID,
                           b.U32(r + 2) & 0xFFFFFF, b.I16(r + 6)};
        pl.PutFree(o);
        break;
      }
      case 0x02FB: {  // CREATEFONTINDIRECT
        if (!has(9)) break;
        Object o;
        o.kind = OBJ_FONT;
        std::string face;
        // The name ends at a zero byte, after 32 bytes or with the record, since writers may store
        // it shortened.
        for (size_t i = r + 18; i < end && i < r + 50 && b.p[i]; ++i) face.push_back(char(b.p[i]));
        o.font = pl.MakeFont(arg(0), arg(4), b.p[r + 10], b.p[r + 11], b.p[r + 12], arg(2),
                             QString::fromLatin1(face.c_str()).toStdString());
        pl.PutFree(o);
        break;
      }
      case 0x00F7:  // palettes, pattern brushes and regions take a slot too
      case 0x0142:
      case 0x01F9:
      case 0x06FF:
        // A null brush stands in for them. Without it every later object would land in a lower
        // slot than the picture's select records name.
        pl.PutFree(Object{OBJ_BRUSH, GdiPen{}, GdiBrush{GDI_BS_NULL, 0, 0}, GdiFont{}});
        break;
      case 0x012D:  // SELECTOBJECT
        if (has(1)) pl.SelectIndex(b.U16(r));
        break;
      case 0x01F0:  // DELETEOBJECT
        if (has(1)) pl.Delete(b.U16(r));
        break;
      case 0x0209:  // SETTEXTCOLOR
        if (has(2)) pl.dc_->SetTextColor(b.U32(r) & 0xFFFFFF);
        break;
      case 0x0201:  // SETBKCOLOR
        if (has(2)) pl.dc_->SetBkColor(b.U32(r) & 0xFFFFFF);
        break;
      case 0x0102:  // SETBKMODE
        if (has(1)) pl.dc_->SetBkMode(arg(0));
        break;
      case 0x0106:  // SETPOLYFILLMODE
        if (has(1)) pl.dc_->SetPolyFillMode(arg(0));
        break;
      case 0x012E:  // SETTEXTALIGN
        if (has(1)) pl.dc_->SetTextAlign(b.U16(r));
        break;
      case 0x001E: pl.SaveDC(); break;
      case 0x0127:
        if (has(1)) pl.RestoreDC(arg(0));
        break;
      case 0x0521: {  // TEXTOUT count, string (padded), y, x
        if (!has(1)) break;
        int n = arg(0);
        // The string is padded to an even length and y and x follow it: 5 characters take 6 bytes,
        // 4 take 4.
        size_t padded = (size_t(std::max(n, 0)) + 1) & ~size_t(1);
        if (n <= 0 || r + 2 + padded + 4 > end) break;
        std::string s(reinterpret_cast<const char*>(b.p + r + 2), size_t(n));
        int y = b.I16(r + 2 + padded), x = b.I16(r + 4 + padded);
        pl.Text(x, y, QString::fromLatin1(s.data(), qsizetype(s.size())).toStdString());
        break;
      }
      case 0x0A32: {  // EXTTEXTOUT y, x, count, options, [rect], string
        if (!has(4)) break;
        int y = arg(0), x = arg(1), n = arg(2);
        uint16_t opt = b.U16(r + 6);
        // With either option bit set, a rectangle of four words precedes the string. It is stepped
        // over, not applied.
        size_t s = r + 8 + ((opt & 6) ? 8 : 0);
        if (n <= 0 || s + size_t(n) > end) break;
        std::string t(reinterpret_cast<const char*>(b.p + s), size_t(n));
        pl.Text(x, y, QString::fromLatin1(t.data(), qsizetype(t.size())).toStdString());
        break;
      }
      case 0x0F43: {  // STRETCHDIB rop(2 words), usage, srcH, srcW, srcY, srcX, dstH, dstW, dstY, dstX, DIB
        if (!has(11)) break;
        int dh = arg(7), dw = arg(8), dy = arg(9), dx = arg(10);
        size_t dib = r + 22;
        if (!b.Has(dib, 40) || dib > end) break;
        uint32_t hs = b.U32(dib);
        uint16_t bits = b.U16(dib + 14);
        uint32_t clr = b.U32(dib + 32);
        // Up to 8 bits a colour table of 4 byte entries lies between header and pixels. A count of
        // 0 means the full table, so 256 entries for 8 bits.
        size_t colors = bits <= 8 ? (clr ? clr : (1u << bits)) : 0;
        size_t px = dib + hs + 4 * colors;
        if (hs < 40 || px > end) break;
        if (GdiBitmapPtr bmp = DibAt(b, dib, px, end - px)) pl.Bitmap(dx, dy, dw, dh, bmp);
        break;
      }
      default: break;
    }
  }
}

// ---- writing a Windows metafile ------------------------------------------------------

struct WmfWriter {
  std::string out;
  uint32_t maxWords = 0;
  // Mirrors the slot table a player builds. Its size never shrinks, so at the end it is the
  // largest number of slots in use at once.
  std::vector<bool> used;
  // The slot now selected for each kind, or -1 before the first one.
  int pen = -1, brush = -1, font = -1;

  // args are written as words and tail as raw bytes, with a zero byte added if it is odd. One
  // argument and a tail of 5 bytes give 6 + 2 + 5 = 13, padded to 14, so 7 words.
  void Rec(uint16_t fn, const std::vector<int16_t>& args, const std::string& tail = {}) {
    size_t bytes = 6 + 2 * args.size() + tail.size();
    bytes += bytes & 1;
    uint32_t words = uint32_t(bytes / 2);
    maxWords = std::max(maxWords, words);
    Put32(words);
    Put16(fn);
    for (int16_t a : args) Put16(uint16_t(a));
    out += tail;
    if (tail.size() & 1) out.push_back('\0');
  }
  void Put16(uint16_t v) { out.append({char(v), char(v >> 8)}); }
  void Put32(uint32_t v) {
    Put16(uint16_t(v));
    Put16(uint16_t(v >> 16));
  }
  static std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
  static std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }
  // Creates an object in the lowest free slot, selects it and deletes the
  // one of its kind it replaces.
  void Make(int* current, uint16_t fn, const std::vector<int16_t>& args, const std::string& tail) {
    // The new object is created and selected before the old one is deleted, because a selected
    // object must not be deleted. With a pen in slot 0 and a brush in 1, a second pen goes to slot
    // 2 and frees 0, which the next object then takes.
    Rec(fn, args, tail);
    size_t k = 0;
    while (k < used.size() && used[k]) ++k;
    if (k == used.size()) used.push_back(false);
    used[k] = true;
    Rec(0x012D, {int16_t(k)});
    if (*current >= 0) {
      Rec(0x01F0, {int16_t(*current)});
      used[size_t(*current)] = false;
    }
    *current = int(k);
  }
};

// Clamps instead of wrapping: 40000 becomes 32767, whereas a plain cast would put the point on the
// opposite side.
int16_t S16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

}  // namespace

// Translates the recorded calls one by one into a plain metafile without the placeable header.
// Operations without a case below are left out.
bool RecordingToWmf(const GdiRecordDC& rec, std::string* result) {
  WmfWriter w;
  for (const GdiRecord& r : rec.Records()) {
    const auto& a = r.args;
    auto pts = [&](size_t from) {
      std::string t;
      // Takes the arguments from index from on as x, y pairs; an odd one left over is ignored.
      for (size_t i = from; i + 1 < a.size(); i += 2) t += WmfWriter::Le16(uint16_t(S16(a[i]))) + WmfWriter::Le16(uint16_t(S16(a[i + 1])));
      return t;
    };
    switch (r.op) {
      case GdiOp::SetMapMode: w.Rec(0x0103, {S16(a[0])}); break;
      // The recording holds x, y and the file wants the last parameter first, hence the swapped
      // arguments here and below.
      case GdiOp::SetWindowOrg: w.Rec(0x020B, {S16(a[1]), S16(a[0])}); break;
      case GdiOp::SetWindowExt: w.Rec(0x020C, {S16(a[1]), S16(a[0])}); break;
      case GdiOp::SetViewportOrg: w.Rec(0x020D, {S16(a[1]), S16(a[0])}); break;
      case GdiOp::SetViewportExt: w.Rec(0x020E, {S16(a[1]), S16(a[0])}); break;
      case GdiOp::SaveDC: w.Rec(0x001E, {}); break;
      case GdiOp::RestoreDC: w.Rec(0x0127, {S16(a[0])}); break;
      case GdiOp::SelectPen:
        w.Make(&w.pen, 0x02FA, {S16(a[0] & 0xFFFF), S16(a[1]), 0}, WmfWriter::Le32(uint32_t(a[2])));
        break;
      case GdiOp::SelectBrush:
        w.Make(&w.brush, 0x02FC, {S16(a[0])}, WmfWriter::Le32(uint32_t(a[1])) + WmfWriter::Le16(uint16_t(a[2])));
        break;
      case GdiOp::SelectFont: {
        std::string t;
        // Eight arguments that are single bytes in the file, so they go into the tail rather than
        // being widened to words.
        for (int k = 5; k <= 12; ++k) t.push_back(char(a[size_t(k)]));
        // Cut to 31 bytes and then filled to 32, which guarantees a closing zero.
        std::string face = r.text.substr(0, 31);
        face.resize(32, '\0');
        w.Make(&w.font, 0x02FB, {S16(a[0]), S16(a[1]), S16(a[2]), S16(a[3]), S16(a[4])}, t + face);
        break;
      }
      case GdiOp::SetTextColor: w.Rec(0x0209, {}, WmfWriter::Le32(uint32_t(a[0]))); break;
      case GdiOp::SetBkColor: w.Rec(0x0201, {}, WmfWriter::Le32(uint32_t(a[0]))); break;
      case GdiOp::SetBkMode: w.Rec(0x0102, {S16(a[0])}); break;
      case GdiOp::SetTextAlign: w.Rec(0x012E, {S16(a[0])}); break;
      case GdiOp::SetPolyFillMode: w.Rec(0x0106, {S16(a[0])}); break;
      case GdiOp::SetROP2: w.Rec(0x0104, {S16(a[0])}); break;
      case GdiOp::IntersectClipRect: w.Rec(0x0416, {S16(a[3]), S16(a[2]), S16(a[1]), S16(a[0])}); break;
      case GdiOp::MoveTo: w.Rec(0x0214, {S16(a[1]), S16(a[0])}); break;
      case GdiOp::LineTo: w.Rec(0x0213, {S16(a[1]), S16(a[0])}); break;
      case GdiOp::Polyline:
      case GdiOp::Polygon:
        w.Rec(r.op == GdiOp::Polygon ? 0x0324 : 0x0325, {S16(int32_t(a.size() / 2))}, pts(0));
        break;
      case GdiOp::PolyPolygon: {
        // Arguments: the count of polygons, their counts, then the points.
        if (a.empty()) break;
        int32_t polys = a[0];
        // The counts must all be present before the loop reads them.
        if (polys < 0 || size_t(polys) + 1 > a.size()) break;
        std::vector<int16_t> head{S16(polys)};
        for (int32_t i = 0; i < polys; ++i) head.push_back(S16(a[size_t(1 + i)]));
        w.Rec(0x0538, head, pts(size_t(1 + polys)));
        break;
      }
      case GdiOp::Rectangle: w.Rec(0x041B, {S16(a[3]), S16(a[2]), S16(a[1]), S16(a[0])}); break;
      case GdiOp::Ellipse: w.Rec(0x0418, {S16(a[3]), S16(a[2]), S16(a[1]), S16(a[0])}); break;
      case GdiOp::RoundRect:
        w.Rec(0x061C, {S16(a[5]), S16(a[4]), S16(a[3]), S16(a[2]), S16(a[1]), S16(a[0])});
        break;
      case GdiOp::ExtTextOut: {
        QByteArray l1 = QString::fromUtf8(r.text.data(), qsizetype(r.text.size())).toLatin1();
        std::string t(l1.constData(), size_t(l1.size()));
        if (t.empty()) break;
        // The simpler text record is used, in Latin-1. Its count is the length without the padding
        // byte, and y and x come after the padding so that they stay on a word boundary.
        std::string tail = t;
        if (tail.size() & 1) tail.push_back('\0');
        tail += WmfWriter::Le16(uint16_t(S16(a[1]))) + WmfWriter::Le16(uint16_t(S16(a[0])));
        w.Rec(0x0521, {S16(int32_t(t.size()))}, tail);
        break;
      }
      case GdiOp::StretchBitmap: {
        if (!r.bitmap) break;
        const GdiBitmap& b = *r.bitmap;
        // 24-bit rows padded to 4 bytes: 5 pixels are 15 bytes, stored as 16.
        const size_t line = (size_t(b.width) * 3 + 3) / 4 * 4;
        // A 40 byte header, one plane, 24 bits, uncompressed. The positive height announces
        // bottom-up rows. The resolution of 3780 pixels per metre is 96 per inch.
        std::string dib = WmfWriter::Le32(40) + WmfWriter::Le32(uint32_t(b.width)) + WmfWriter::Le32(uint32_t(b.height)) +
                          WmfWriter::Le16(1) + WmfWriter::Le16(24) + WmfWriter::Le32(0) +
                          WmfWriter::Le32(uint32_t(line * size_t(b.height))) + WmfWriter::Le32(3780) +
                          WmfWriter::Le32(3780) + WmfWriter::Le32(0) + WmfWriter::Le32(0);
        // Rows go out last first to match that height, while the image in memory is top down.
        // Alpha is dropped.
        for (int32_t y = b.height - 1; y >= 0; --y) {
          std::string row(line, '\0');
          for (int32_t x = 0; x < b.width; ++x) {
            uint32_t c = b.pixels[size_t(y) * size_t(b.width) + size_t(x)];
            row[size_t(x) * 3] = char(c);
            row[size_t(x) * 3 + 1] = char(c >> 8);
            row[size_t(x) * 3 + 2] = char(c >> 16);
          }
          dib += row;
        }
        // SRCCOPY, usage 0, the source and destination rectangles.
        w.Rec(0x0F43, {int16_t(0x0020), int16_t(0x00CC), 0, S16(b.height), S16(b.width), 0, 0, S16(a[3]), S16(a[2]),
                       S16(a[1]), S16(a[0])},
              dib);
        break;
      }
      default: break;
    }
  }
  // The closing record has to be written before the header is built, because it counts in the
  // total size.
  w.Rec(0x0000, {});
  std::string h;
  // The size in words covers the 18 byte header too. Rec pads every record, so the division leaves
  // no remainder; an empty recording gives (18 + 6) / 2 = 12.
  const uint32_t words = uint32_t((18 + w.out.size()) / 2);
  h += WmfWriter::Le16(1) + WmfWriter::Le16(9) + WmfWriter::Le16(0x0300) + WmfWriter::Le32(words) +
       WmfWriter::Le16(uint16_t(w.used.size())) + WmfWriter::Le32(w.maxWords) + WmfWriter::Le16(0);
  *result = h + w.out;
  return true;
}

// Looks at the headers alone. A plain metafile without a window is still reported as Wmf here,
// although PlayMetafile turns it down.
MetafileKind MetafileKindOf(const std::string& s) {
  Bytes b{reinterpret_cast<const uint8_t*>(s.data()), s.size()};
  Mapping m;
  if (EmfHeader(b, &m)) return MetafileKind::Emf;
  size_t first;
  bool placeable;
  int inch;
  if (WmfHeader(b, &first, &m, &placeable, &inch)) return placeable ? MetafileKind::Placeable : MetafileKind::Wmf;
  return MetafileKind::None;
}

// The size is in 0.01 mm, thus 2540 to the inch. An enhanced metafile states its frame in that
// unit; the other kinds are converted.
bool MetafileSize(const std::string& s, int32_t* w, int32_t* h) {
  Bytes b{reinterpret_cast<const uint8_t*>(s.data()), s.size()};
  if (b.Has(0, 40) && b.U32(0) == 1 && b.U32(40) == 0x464D4520) {
    // The frame comes from the file: its corners may lie anywhere in the
    // 32-bit range, so its size is taken in 64 bits and must fit again.
    const int64_t fw = int64_t(b.I32(32)) - b.I32(24);
    const int64_t fh = int64_t(b.I32(36)) - b.I32(28);
    if (fw <= 0 || fh <= 0 || fw > INT32_MAX || fh > INT32_MAX) return false;
    *w = int32_t(fw);
    *h = int32_t(fh);
    return true;
  }
  Mapping m;
  size_t first;
  bool placeable;
  int inch = 0;
  if (!WmfHeader(b, &first, &m, &placeable, &inch)) return false;
  if (placeable) {
    // The box is in units of 1/inch: 2880 units at 1440 per inch are 2 inches, so 5080. Zero would
    // divide by zero.
    if (inch <= 0) return false;
    *w = int32_t(std::lround(std::abs(m.fx1 - m.fx0) * 2540.0 / inch));
    *h = int32_t(std::lround(std::abs(m.fy1 - m.fy0) * 2540.0 / inch));
    return *w > 0 && *h > 0;
  }
  // A plain metafile has no physical scale, so its window is taken at 96 units per inch: 960 units
  // give 25400.
  if (!WmfWindow(b, first, &m)) return false;
  *w = int32_t(std::lround(std::abs(m.fx1 - m.fx0) * 2540.0 / 96));
  *h = int32_t(std::lround(std::abs(m.fy1 - m.fy0) * 2540.0 / 96));
  return *w > 0 && *h > 0;
}

bool PlayMetafile(const std::string& s, GdiDC* dc, int x0, int y0, int x1, int y1) {
  if (!dc) return false;
  Bytes b{reinterpret_cast<const uint8_t*>(s.data()), s.size()};
  Mapping m;
  // The corners are used as given; swapped ones mirror the picture.
  m.tx0 = x0, m.ty0 = y0, m.tx1 = x1, m.ty1 = y1;
  size_t first = 0;
  bool placeable = false, emf = false;
  int inch = 0;
  if (EmfHeader(b, &m)) {
    emf = true;
  } else if (!WmfHeader(b, &first, &m, &placeable, &inch)) {
    // Up to here and in the next branch the device is untouched, so the caller can draw something
    // else after a false.
    return false;
  } else if (!WmfWindow(b, first, &m) && !placeable) {
    // A placeable picture without a window keeps its box as the frame.
    return false;
  }
  // Saved after the last check and restored at the end, so the caller's pen, brush, colours and
  // modes survive those the picture selects.
  const int depth = dc->SaveDC();
  // The picture starts with the device's defaults.
  dc->SelectPen(GdiPen{GDI_PS_SOLID, 0, 0});
  dc->SelectBrush(GdiBrush{GDI_BS_SOLID, 0xFFFFFF, 0});
  dc->SetTextColor(0);
  dc->SetBkMode(GDI_OPAQUE);
  dc->SetTextAlign(GDI_TA_LEFT | GDI_TA_TOP);
  // The player gets its own copy of the mapping, which the records then change.
  Player pl(dc, m);
  if (emf)
    PlayEmf(b, pl);
  else
    PlayWmf(b, first, pl);
  dc->RestoreDC(depth);
  // True means that the headers were accepted; a record loop that broke off early is not reported.
  return true;
}
