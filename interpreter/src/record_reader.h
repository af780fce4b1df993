// Little-endian fields and record headers of the library and binary map
// files, over any source that can hand out a number of bytes: `Source`
// supplies `bool get(void* out, size_t n)`.
#pragma once
#include <cstddef>
#include <cstdint>

#include "xlib/x_le.h"

template <typename Source>
struct RecordReader {
  bool u8(uint8_t& v) { return self().get(&v, 1); }
  bool u16(uint16_t& v) {
    uint8_t b[2];
    if (!self().get(b, 2)) return false;
    v = x_le16(b);
    return true;
  }
  bool u32(uint32_t& v) {
    uint8_t b[4];
    if (!self().get(b, 4)) return false;
    v = x_le32(b);
    return true;
  }
  // A tag and a 16-bit length; 0xFFFF announces a 32-bit length after it.
  bool header(uint16_t& tag, uint32_t& len) {
    uint16_t l16;
    if (!u16(tag) || !u16(l16)) return false;
    if (l16 != 0xFFFF) {
      len = l16;
      return true;
    }
    return u32(len);
  }

 private:
  Source& self() { return static_cast<Source&>(*this); }
};
