// Layout of a language library's resource block, and the reader of it that
// the program and the resource compiler share. A language library exports
// one function, `lm_res_blob`, that returns the block; every resource is
// found through the block's index.
//
//   offset  size    field (all numbers little-endian)
//        0     4    magic "KVRS"
//        4     4    format version (KVRES_FORMAT_VERSION)
//        8     4    number of index entries n
//       12  20*n    index entries, sorted by type, then id, then name:
//                     +0  type   (KVRES_*)
//                     +4  id     (0 for a resource known by name)
//                     +8  offset of the name (a NUL-terminated text), 0 for none
//                    +12  offset of the data
//                    +16  size of the data (a NUL follows it in the block)
//        ...            names and data
//
// Strings are UTF-8. A cursor's data starts with its hot spot (x, y as
// 16-bit numbers), then the PNG file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kvres {

constexpr uint32_t KVRES_FORMAT_VERSION = 1;

enum Type : uint32_t {
  CURSOR = 1,
  BITMAP = 2,
  ICON = 3,
  MENU = 4,
  DIALOG = 5,
  STRING = 6,
  ACCELERATOR = 9,
  TEXT_DOMAIN = 240,  // German texts of a x_get_text domain, as a .po file
};

inline uint32_t read_u32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A block checked once; lookups then never read outside it.
class Block {
 public:
  Block() = default;
  // False when the block is too short, has a wrong magic or version, or an
  // entry points outside it.
  bool open(const unsigned char* data, size_t size) {
    data_ = nullptr;
    if (!data || size < 12 || std::memcmp(data, "KVRS", 4) != 0) return false;
    if (read_u32(data + 4) != KVRES_FORMAT_VERSION) return false;
    uint32_t n = read_u32(data + 8);
    if (n > (size - 12) / 20) return false;
    for (uint32_t i = 0; i < n; ++i) {
      const unsigned char* e = data + 12 + 20 * size_t(i);
      uint32_t name = read_u32(e + 8), off = read_u32(e + 12), len = read_u32(e + 16);
      if (off >= size || len > size - off - 1) return false;  // the data and its NUL lie inside
      if (data[off + len] != 0) return false;
      if (name && (name >= size || !std::memchr(data + name, 0, size - name))) return false;
    }
    data_ = data;
    size_ = size;
    count_ = n;
    return true;
  }
  bool valid() const { return data_ != nullptr; }
  size_t count() const { return count_; }

  // The data of a resource by type and id (name null) or by name; null when absent.
  const unsigned char* find(uint32_t type, uint32_t id, const char* name, size_t* size) const {
    for (size_t i = 0; i < count_; ++i) {
      const unsigned char* e = data_ + 12 + 20 * i;
      if (read_u32(e) != type) continue;
      uint32_t n = read_u32(e + 8);
      if (name ? (!n || std::strcmp(reinterpret_cast<const char*>(data_ + n), name) != 0)
               : (n || read_u32(e + 4) != id))
        continue;
      if (size) *size = read_u32(e + 16);
      return data_ + read_u32(e + 12);
    }
    return nullptr;
  }
  // Entry i: its type, id and name ("" for none).
  void entry(size_t i, uint32_t* type, uint32_t* id, std::string_view* name) const {
    const unsigned char* e = data_ + 12 + 20 * i;
    *type = read_u32(e);
    *id = read_u32(e + 4);
    uint32_t n = read_u32(e + 8);
    *name = n ? std::string_view(reinterpret_cast<const char*>(data_ + n)) : std::string_view();
  }

 private:
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
  size_t count_ = 0;
};

}  // namespace kvres
