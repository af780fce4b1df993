// Little-endian packing of undo snapshots, field by field; the unpacker
// never reads past its bytes (ok turns false instead).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace snapshot {

// Fields are written without tags or lengths, so Unpacker must make the same calls in the same
// order as Packer did.
struct Packer {
  std::string out;
  void u8(uint8_t v) { out.push_back(char(v)); }
  void u16(uint16_t v) {
    u8(uint8_t(v));
    u8(uint8_t(v >> 8));
  }
  void u32(uint32_t v) {
    u16(uint16_t(v));
    u16(uint16_t(v >> 16));
  }
  void f64(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    u32(uint32_t(b));
    u32(uint32_t(b >> 32));
  }
  // The terminating zero is stored too; Unpacker::str finds the end by it.
  void str(const std::string& s) { out.append(s.c_str(), s.size() + 1); }
};

struct Unpacker {
  const uint8_t* p;
  size_t n, at = 0;
  bool ok = true;
  uint8_t u8() {
    // A failed read gives 0 and leaves ok false for good, so one check after the last field is
    // enough.
    if (at + 1 > n) return ok = false, 0;
    return p[at++];
  }
  uint16_t u16() {
    // A statement of its own, because the operands of | have no fixed order and the low byte must
    // be read first.
    uint16_t lo = u8();
    return uint16_t(lo | uint16_t(u8()) << 8);
  }
  uint32_t u32() {
    uint32_t lo = u16();
    return lo | uint32_t(u16()) << 16;
  }
  double f64() {
    uint64_t lo = u32();
    uint64_t b = lo | uint64_t(u32()) << 32;
    double v;
    std::memcpy(&v, &b, 8);
    return v;
  }
  std::string str() {
    size_t end = at;
    while (end < n && p[end]) ++end;
    // Without a terminator the position stays at the string's start.
    if (end >= n) return ok = false, std::string();
    std::string s(reinterpret_cast<const char*>(p + at), end - at);
    at = end + 1;
    return s;
  }
};

}  // namespace snapshot
