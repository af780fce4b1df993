// The streams a page's stored form names, found without loading the page
// (zd_doc/stored_stream_names.h says which fields name them).
#include "zd_doc/stored_stream_names.h"

#include <cstring>

namespace {

constexpr uint16_t kTagXY = 311, kTagXY310 = 310, kTagPicture = 295, kTagLong = 281;
// The older picture record of an embedded item (a one-byte tag), whose page
// is never read here: its 28 bytes are laid out as those of record 295.
constexpr uint8_t kTagEmbeddedItem = 141, kPictureRecordSize = 28;
// Older XY records, whose item ids follow handle lists of their own length.
constexpr uint16_t kOlderXYTags[] = {304, 270, 264};
// The image of a point set: 536 bytes (record 311), 496 (record 310); both
// begin with the x and the y item id. Two u32 words come before the images.
constexpr size_t kImage311 = 536, kImage310 = 496, kBeforeImages = 8;
// The picture record: kind (u16), extent x and y (i32), mode (u16), the
// inline flag (i32), then the stream number (i32).
constexpr size_t kPictureStreamAt = 16;

uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

const char* const kPrefixes[] = {"Data ", "Img ", "Map "};

}  // namespace

bool IsObjectStreamName(const std::string& name) {
  for (const char* prefix : kPrefixes) {
    const size_t n = std::strlen(prefix);
    if (name.size() <= n || name.compare(0, n, prefix) != 0) continue;
    for (size_t i = n; i < name.size(); ++i)
      if (name[i] < '0' || name[i] > '9') return false;
    return true;
  }
  return false;
}

bool ListStoredStreamNames(const uint8_t* b, size_t size, std::set<std::string>* names) {
  bool readable = true;
  // A record header of a tag of 255 and more: 0xFF, the tag (u16), then the
  // size: one byte under 255, else 0xFF and a u16 under 0xFFFF, else 0xFF
  // 0xFFFF and a u32. `at` is the 0xFF; the body's offset comes back.
  auto body = [&](size_t at, uint32_t* recordSize) -> size_t {
    size_t j = at + 3;
    if (j >= size) return 0;
    if (b[j] != 0xFF) return *recordSize = b[j], j + 1;
    if (j + 3 > size) return 0;
    const uint32_t s16 = uint32_t(b[j + 1]) | uint32_t(b[j + 2]) << 8;
    if (s16 != 0xFFFF) return *recordSize = s16, j + 3;
    if (j + 7 > size) return 0;
    return *recordSize = LE32(b + j + 3), j + 7;
  };
  auto data = [&](uint32_t id) {
    if (id) names->insert("Data " + std::to_string(id));
  };
  auto picture = [&](size_t p) {
    if (p + kPictureStreamAt + 4 > size) return;
    const int32_t number = int32_t(LE32(b + p + kPictureStreamAt));
    if (number >= 0) names->insert("Img " + std::to_string(number));
  };
  for (size_t at = 0; at + 3 <= size; ++at) {
    // A header that is really the inside of another record names a stream
    // too many at worst.
    if (b[at] == kTagEmbeddedItem && b[at + 1] == kPictureRecordSize) picture(at + 2);
    if (b[at] != 0xFF) continue;
    const uint16_t tag = uint16_t(b[at + 1] | b[at + 2] << 8);
    uint32_t recordSize = 0;
    if (tag == kTagXY || tag == kTagXY310) {
      const size_t image = tag == kTagXY ? kImage311 : kImage310;
      const size_t p = body(at, &recordSize);
      if (!p || p + kBeforeImages + image + 8 > size) continue;
      const uint8_t* first = b + p + kBeforeImages;
      data(LE32(first));
      data(LE32(first + 4));
      data(LE32(first + image));
      data(LE32(first + image + 4));
      // The scan never jumps past what looks like a record: a double of
      // another record (an XYZ dataset's values, an axis range) can hold
      // these very bytes and a size, and the jump would then pass over the
      // real records behind it and miss their streams. The images' own
      // doubles are scanned too, at worst naming a stream too many.
    } else if (tag == kTagPicture) {
      if (const size_t p = body(at, &recordSize)) picture(p);
    } else if (tag == kTagLong) {
      const size_t p = body(at, &recordSize);
      if (!p || recordSize != 4 || p + 4 > size) continue;
      const int32_t number = int32_t(LE32(b + p));
      if (number > 0) names->insert("Map " + std::to_string(number));
    } else {
      for (uint16_t older : kOlderXYTags)
        if (tag == older) readable = false;
    }
  }
  return readable;
}

bool StoredRecordsEndWhole(const uint8_t* b, size_t size) {
  constexpr uint16_t kEndMark = 26;
  size_t at = 0;
  uint16_t last = 0;
  while (at < size) {
    uint16_t tag = b[at++];
    if (tag == 0xFF) {
      if (at + 2 > size) return false;
      tag = uint16_t(b[at] | b[at + 1] << 8);
      at += 2;
    }
    if (at >= size) return false;
    uint64_t length = b[at++];
    if (length == 0xFF) {
      if (at + 2 > size) return false;
      length = uint64_t(b[at]) | uint64_t(b[at + 1]) << 8;
      at += 2;
      if (length == 0xFFFF) {
        if (at + 4 > size) return false;
        length = LE32(b + at);
        at += 4;
      }
    }
    if (length > size - at) return false;
    at += size_t(length);
    last = tag;
  }
  return size > 0 && last == kEndMark;
}
