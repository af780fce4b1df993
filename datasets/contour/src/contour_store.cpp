// The stored form of contour sets in the tagged-field encoding: levels with
// their isolines, pieces and labels, the hull with its settings, and the
// records of ISOLEVEL, fonts, HULLCONFIG and ISOCONFIG that the dataset's
// configuration records share.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "contour_private.h"
#include "records/records.h"

namespace {

using fc::CArchive;
using fc::CArchiveException;

// Saves and loads a contour set, with most routines serving both directions, so the order of the
// calls is itself the stored layout and must stay the same for both. CContour::NewSerialize
// handles the levels, then the hull, then the settings. Each level passes on to its isolines
// through NewSerializeBody, and each isoline handles its polygon, pieces and labels. The level,
// font, HULLCONFIG and ISOCONFIG routines can also be called from outside. Damaged counts, indices
// or tags that are detected end the load through an exception.
enum : uint16_t {
  REC_POLYGON = 6,
  REC_CONTOUR = 142,
  REC_LEVEL = 143,
  REC_PIECES = 144,
  REC_LABELS = 145,
  REC_ISOLEVEL = 150,
  REC_LABEL = 151,
  REC_PIECE = 152,
  REC_FONT = 153,
  REC_LABELSIZES = 154,
  REC_HULLCONFIG = 155,
  REC_SETTINGS = 156,
  REC_HULLARRAYS = 157,
  REC_ISOCONFIG_OLD = 289,
  REC_ISOCONFIG = 307
};

[[noreturn]] void BadSchema() { throw CArchiveException(CArchiveException::badSchema); }

// Returns the count the caller must loop over, which may be smaller than the container: of 70000
// items, 65535 are counted and stored. On loading, the stored count replaces n.
uint16_t Count16(CArchive& ar, uint16_t tag, size_t n) {
  uint16_t v = uint16_t(std::min<size_t>(n, 65535));
  fc::SerializeRecordHeader(ar, tag, 2);
  fc::SerializeField(ar, v);
  return v;
}

// Record 6: a polygon of np points.
void NewSerializePolygon(CArchive& ar, CPolygon* poly) {
  if (ar.IsStoring()) {
    const int32_t np = poly->count();
    // Two coordinates of 8 bytes per point plus the two leading integers: 3 points give 56.
    fc::WriteRecordHeader(ar, REC_POLYGON, uint32_t(16 * np + 8));
    // The second integer is written as 1, and its value is ignored on loading.
    ar << np << int32_t(1);
    for (int32_t i = 1; i <= np; ++i) ar << (*poly)[i].x << (*poly)[i].y;
    return;
  }
  uint16_t tag;
  uint32_t size;
  fc::ReadRecordHeader(ar, &tag, &size);
  int32_t np = 0, one = 0;
  ar >> np >> one;
  // A negative count must be refused before the cast below turns it into a huge unsigned one.
  if (np < 0) BadSchema();
  fc::CheckRecordCount(ar, uint64_t(np), 16, size, 8);
  // One extra slot, because points are numbered from 1.
  std::vector<G_DPOINT> pts(size_t(np) + 1);
  for (int32_t i = 1; i <= np; ++i) ar >> pts[size_t(i)].x >> pts[size_t(i)].y;
  *poly = CPolygon(pts.data(), np);
}

}  // namespace

// ---- shared records ---------------------------------------------------------------------

void NewSerializeIsoLevel(CArchive& ar, ISOLEVEL* l) {
  // The header covers the four plain fields; the line style follows them separately.
  fc::SerializeRecordHeader(ar, REC_ISOLEVEL, 24);
  fc::SerializeField(ar, l->value);
  fc::SerializeField(ar, l->reservedValue);
  fc::SerializeField(ar, l->fillColor);
  fc::SerializeField(ar, l->reservedWord);
  NewSerializeRec100(ar, &l->line);
}

void NewSerializeFont(CArchive& ar, G_TEXTSTYLE* f) {
  fc::SerializeRecordHeader(ar, REC_FONT, 66);
  if (ar.IsStoring()) {
    // Tenths of a degree, truncated towards zero.
    const double tenths = std::trunc(f->angle * 10);
    // An angle of 12.37 is stored as 123 and comes back as 12.3. Angles whose tenths do not fit 16
    // bits, and NaN, are stored as 0.
    ar << int16_t(std::fabs(tenths) < 32768 ? tenths : 0) << f->color;
    ar << f->height << f->width << f->escapement << f->orientation << f->weight;
    ar << f->italic << f->underline << f->strikeOut << f->charSet << f->outPrecision
       << f->clipPrecision << f->quality << f->pitchAndFamily;
    // The zeroed buffer keeps bytes behind the end of the name out of the archive, and a name
    // without a terminator is cut at 32 bytes.
    char face[32] = {};
    std::memcpy(face, f->faceName, strnlen(f->faceName, sizeof face));
    ar.Write(face, sizeof face);
    return;
  }
  int16_t tenths = 0;
  ar >> tenths >> f->color;
  f->angle = tenths / 10.0;
  ar >> f->height >> f->width >> f->escapement >> f->orientation >> f->weight;
  ar >> f->italic >> f->underline >> f->strikeOut >> f->charSet >> f->outPrecision >>
      f->clipPrecision >> f->quality >> f->pitchAndFamily;
  char face[33] = {};
  ar.ReadExact(face, 32);
  std::memcpy(f->faceName, face, sizeof f->faceName);
  // A stored name may fill its 32 bytes without a terminator, so one is forced here.
  f->faceName[sizeof f->faceName - 1] = 0;
}

void NewSerialize_HULLCONFIG(CArchive& ar, HULLCONFIG* c) {
  // Covers the six plain fields only; both line styles and the font follow in this order.
  fc::SerializeRecordHeader(ar, REC_HULLCONFIG, 20);
  fc::SerializeField(ar, c->labelDistance);
  fc::SerializeField(ar, c->labelDigits);
  fc::SerializeField(ar, c->hullType);
  fc::SerializeField(ar, c->storedFlag);
  fc::SerializeField(ar, c->horizontalLabels);
  fc::SerializeField(ar, c->labelsOn);
  NewSerializeRec100(ar, &c->hullLine);
  NewSerializeRec100(ar, &c->labelLine);
  NewSerializeFont(ar, &c->labelFont);
}

void NewSerializeIsoConfig(CArchive& ar, ISOCONFIG* c) {
  int32_t n = c->n;
  if (ar.IsStoring()) {
    // Only the local count is corrected: a table with a count out of range is stored with no
    // levels, and c->n keeps its value.
    if (n < 0 || n > ISO_MAX_LEVELS) n = 0;
    fc::WriteRecordHeader(ar, REC_ISOCONFIG, 8);
    ar << n << c->showIsolines;
  } else {
    uint16_t tag;
    uint32_t size;
    fc::ReadRecordHeader(ar, &tag, &size);
    // Tag and size must match together. The 8-byte form holds the count and the isoline switch;
    // the older 4-byte form holds the count alone, and the switch is then set to 1.
    if (tag == REC_ISOCONFIG && size == 8) {
      ar >> n >> c->showIsolines;
    } else if (tag == REC_ISOCONFIG_OLD && size == 4) {
      ar >> n;
      c->showIsolines = 1;
    } else {
      BadSchema();
    }
    // The table holds 101 levels: a count outside it is damage.
    if (n < 0 || n > ISO_MAX_LEVELS) BadSchema();
    c->n = n;
  }
  NewSerializeIsoLevel(ar, &c->header);
  for (int32_t i = 0; i < n; ++i) NewSerializeIsoLevel(ar, &c->levels[i]);
  if (ar.IsLoading())
    for (int32_t i = n; i < ISO_MAX_LEVELS; ++i) {
      // Entries past the loaded count get defaults, so nothing from the previous contents of c
      // remains.
      c->levels[i] = ISOLEVEL{};
      c->levels[i].line = G_LINESTYLE{0, 2, 0};
      c->levels[i].fillColor = 255;
    }
}

// ---- the contour set -----------------------------------------------------------------------

void CContour::NewSerialize(CArchive& ar, const HULLCONFIG* hullSettings) {
  const bool store = ar.IsStoring();
  // Levels.
  const uint16_t nl = Count16(ar, REC_CONTOUR, levels_.size());
  if (!store) {
    levels_.clear();
    // Checked before the loop, so that a damaged count is caught before levels are built for it.
    fc::CheckItemsLeft(ar, nl, 40);
  }
  for (uint16_t k = 0; k < nl; ++k) {
    ISOLEVEL rec{};
    if (store) rec = levels_[k]->GetLevelRecord();
    NewSerializeIsoLevel(ar, &rec);
    CContourValue* lv;
    if (store) {
      lv = levels_[k].get();
    } else {
      // The level is created from its record first, then reads its own isolines and label.
      levels_.push_back(std::make_unique<CContourValue>(rec));
      lv = levels_.back().get();
    }
    lv->NewSerializeBody(ar);
  }
  // The hull.
  if (store) {
    // The hull part is not optional in the layout, so a set without a hull gets an empty one,
    // which it keeps after the save.
    if (!hull_) hull_ = std::make_unique<CHull>(nullptr, nullptr, nullptr, nullptr, 0, HULLCONFIG{});
    CHull& h = *hull_;
    CPolygon poly = h.polygon() ? *h.polygon() : CPolygon();
    NewSerializePolygon(ar, &poly);
    const int32_t n = h.n();
    // Each point takes 28 bytes, a 4-byte code and three doubles, and the count takes 4: 10 points
    // give 284. The arrays are stored one after the other, not point by point.
    fc::WriteRecordHeader(ar, REC_HULLARRAYS, uint32_t(28 * n + 4));
    ar << n;
    for (int32_t i = 1; i <= n; ++i) ar << h.codes()[size_t(i)];
    for (int32_t i = 1; i <= n; ++i) ar << h.x()[size_t(i)];
    for (int32_t i = 1; i <= n; ++i) ar << h.y()[size_t(i)];
    for (int32_t i = 1; i <= n; ++i) ar << h.z()[size_t(i)];
    // Settings passed by the caller are stored in place of the hull's own. On loading the argument
    // is not used.
    HULLCONFIG hc = hullSettings ? *hullSettings : h.config();
    NewSerialize_HULLCONFIG(ar, &hc);
  } else {
    // Read only to move the archive past it.
    CPolygon poly;
    NewSerializePolygon(ar, &poly);
    uint16_t tag;
    uint32_t size;
    fc::ReadRecordHeader(ar, &tag, &size);
    int32_t n = 0;
    ar >> n;
    if (n < 0) BadSchema();
    fc::CheckRecordCount(ar, uint64_t(n), 28, size, 4);
    // The hull arrays are 1-based, so slot 0 stays unused.
    std::vector<int32_t> codes(size_t(n) + 1);
    std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1), z(size_t(n) + 1);
    for (int32_t i = 1; i <= n; ++i) ar >> codes[size_t(i)];
    for (int32_t i = 1; i <= n; ++i) ar >> x[size_t(i)];
    for (int32_t i = 1; i <= n; ++i) ar >> y[size_t(i)];
    for (int32_t i = 1; i <= n; ++i) ar >> z[size_t(i)];
    HULLCONFIG hc{};
    NewSerialize_HULLCONFIG(ar, &hc);
    hull_ = std::make_unique<CHull>(codes.data(), x.data(), y.data(), z.data(), n, hc);
    // The stored polygon is the hull's own (it was built from these points).
    (void)poly;
  }
  // Settings.
  if (store) {
    fc::WriteRecordHeader(ar, REC_SETTINGS, 48);
  } else {
    uint16_t tag;
    uint32_t size;
    fc::ReadRecordHeader(ar, &tag, &size);
    if (tag != REC_SETTINGS) BadSchema();
  }
  // The fields from here to colorFilling_ make up the 48 bytes announced above; the parts after
  // them are not counted in that size.
  fc::SerializeField(ar, connection_);
  fc::SerializeField(ar, label_.boxWidth);
  fc::SerializeField(ar, label_.boxHeight);
  fc::SerializeField(ar, label_.textWidth);
  fc::SerializeField(ar, label_.textHeight);
  fc::SerializeField(ar, label_.flags);
  fc::SerializeField(ar, digits_);
  fc::SerializeField(ar, colorFilling_);
  NewSerializeIsoLevel(ar, &header_);
  NewSerializeRec100(ar, &storedLine_);
  fc::NewSerializeString(ar, &label_.text);
  NewSerializeFont(ar, &label_.font);
  // Set last, so a load that ends in an exception does not set it.
  if (!store) haveLevelList_ = true;
}

void CContourValue::NewSerializeBody(CArchive& ar) {
  const bool store = ar.IsStoring();
  const uint16_t ni = Count16(ar, REC_LEVEL, lines_.size());
  // Loaded isolines replace the present ones instead of being added to them.
  if (!store) lines_.clear();
  for (uint16_t k = 0; k < ni; ++k) {
    if (store) {
      lines_[k]->NewSerialize(ar);
    } else {
      // Starts empty and joins the level only once it has been read completely.
      auto line = std::make_unique<CIsoline>(nullptr, 0);
      line->NewSerialize(ar);
      lines_.push_back(std::move(line));
    }
  }
  if (store) {
    fc::WriteRecordHeader(ar, REC_LABELSIZES, 36);
  } else {
    uint16_t tag;
    uint32_t size;
    fc::ReadRecordHeader(ar, &tag, &size);
  }
  fc::SerializeField(ar, label_.boxWidth);
  fc::SerializeField(ar, label_.boxHeight);
  fc::SerializeField(ar, label_.textWidth);
  fc::SerializeField(ar, label_.textHeight);
  fc::SerializeField(ar, label_.flags);
  fc::NewSerializeString(ar, &label_.text);
  NewSerializeFont(ar, &label_.font);
}

void CIsoline::NewSerialize(CArchive& ar) {
  const bool store = ar.IsStoring();
  // A polygon is always stored, even an empty one, because loading expects it.
  if (!poly_) poly_ = std::make_unique<CPolygon>();
  // Must come before the pieces, whose indices are checked against its point count.
  NewSerializePolygon(ar, poly_.get());
  const uint16_t np = Count16(ar, REC_PIECES, pieces_.size());
  if (!store) {
    fc::CheckItemsLeft(ar, np, 40);
    pieces_.assign(np, CLineIndex{});
  }
  // On loading, with a polygon of 5 points, a piece from 2 to 5 passes, while 0 to 3, 4 to 3 and 2
  // to 6 are refused. An empty polygon therefore admits no pieces.
  for (uint16_t k = 0; k < np; ++k) {
    CLineIndex& p = pieces_[k];
    fc::SerializeRecordHeader(ar, REC_PIECE, 40);
    fc::SerializeField(ar, p.start.x);
    fc::SerializeField(ar, p.start.y);
    fc::SerializeField(ar, p.end.x);
    fc::SerializeField(ar, p.end.y);
    fc::SerializeField(ar, p.first);
    fc::SerializeField(ar, p.last);
    // A piece must index its own polygon.
    if (!store && (p.first < 1 || p.last < p.first || p.last > poly_->count())) BadSchema();
  }
  const uint16_t nb = Count16(ar, REC_LABELS, labels_.size());
  if (!store) {
    fc::CheckItemsLeft(ar, nb, 28);
    // Creates all labels at once, so the loop below can fill or store them through the same
    // reference.
    labels_.assign(nb, CLabel{});
  }
  for (uint16_t k = 0; k < nb; ++k) {
    CLabel& l = labels_[k];
    fc::SerializeRecordHeader(ar, REC_LABEL, 28);
    fc::SerializeField(ar, l.pos.x);
    fc::SerializeField(ar, l.pos.y);
    fc::SerializeField(ar, l.angle);
    fc::SerializeField(ar, l.visible);
  }
}
