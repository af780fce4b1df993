// MDF 2.00 files assembled byte by byte for the tests, independently of the
// library's writer: every block laid out from the published field offsets.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mdftest {

struct Chan {
  std::string name;
  uint16_t first_bit = 0, bits = 8, data_type = 0;
  uint16_t type = 0;          // 0 data, 1 time
  int conv = -1;              // -1: no conversion block
  std::vector<double> params;  // tables: raw, physical pairs
  uint16_t count = 0;          // size information of the conversion block
  std::string unit, comment, description;
};

struct Group {
  uint16_t record_id = 0, record_size = 0;
  uint32_t records = 0;
  std::vector<Chan> chans;
  std::string comment;
};

struct DataGroup {
  std::vector<Group> groups;
  uint16_t record_ids = 0;
  std::vector<uint8_t> data;     // the records as stored (ids included)
  std::vector<double> triggers;  // 3 doubles per event
  bool has_trigger = false;
  std::string trigger_comment;
};

class Bytes {
 public:
  std::vector<uint8_t> b;
  uint32_t at() const { return uint32_t(b.size()); }
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint16_t v) { u8(uint8_t(v)), u8(uint8_t(v >> 8)); }
  void u32(uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); }
  void f64(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    u32(uint32_t(u)), u32(uint32_t(u >> 32));
  }
  void text(const std::string& s, size_t width) {
    for (size_t k = 0; k < width; ++k) u8(k < s.size() ? uint8_t(s[k]) : 0);
  }
  void id(const char* two, uint16_t size) { u8(uint8_t(two[0])), u8(uint8_t(two[1])), u16(size); }
  void put32(uint32_t off, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[off + k] = uint8_t(v >> (8 * k));
  }
  void put16(uint32_t off, uint16_t v) { b[off] = uint8_t(v), b[off + 1] = uint8_t(v >> 8); }
};

inline uint32_t put_tx(Bytes& o, const std::string& s) {
  if (s.empty()) return 0;
  uint32_t off = o.at();
  o.id("TX", uint16_t(4 + s.size() + 1));
  o.text(s, s.size() + 1);
  return off;
}

// A VAX G_float as its four stored 16-bit words (each little-endian).
inline void vax_g_bytes(Bytes& o, double v) {
  if (v == 0) {
    o.u32(0), o.u32(0);
    return;
  }
  uint64_t u;
  std::memcpy(&u, &v, 8);
  // IEEE exponent + 2 is the VAX G exponent; the word order is reversed.
  uint64_t vax = u + (uint64_t(2) << 52);
  o.u16(uint16_t(vax >> 48)), o.u16(uint16_t(vax >> 32)), o.u16(uint16_t(vax >> 16)), o.u16(uint16_t(vax));
}

// The whole file: identification block, header, then per data group its
// records and its blocks (chains written last element first so that each
// block knows its successor's offset).
inline std::vector<uint8_t> build(const std::vector<DataGroup>& dgs, uint16_t float_format = 0,
                                  const std::string& file_comment = "") {
  Bytes o;
  o.text("MDF     ", 8);
  o.text("2.00    ", 8);
  o.text("TESTGEN ", 8);
  o.u16(0);
  o.u16(float_format);
  o.u16(200);
  o.text("", 34);
  o.id("HD", 164);
  o.u32(0), o.u32(0), o.u32(0);
  o.u16(uint16_t(dgs.size()));
  o.text("05:03:2024", 10);
  o.text("12:34:56", 8);
  o.text("Tester", 32);
  o.text("Lab", 32);
  o.text("Proj", 32);
  o.text("Subj", 32);
  uint32_t comment = put_tx(o, file_comment);
  uint32_t next_dg = 0;
  for (size_t d = dgs.size(); d-- > 0;) {
    const DataGroup& dg = dgs[d];
    uint32_t data = o.at();
    o.b.insert(o.b.end(), dg.data.begin(), dg.data.end());
    uint32_t tr = 0;
    if (dg.has_trigger) {
      uint32_t tc = put_tx(o, dg.trigger_comment);
      tr = o.at();
      uint16_t n = uint16_t(dg.triggers.size() / 3);
      o.id("TR", uint16_t(10 + 24 * n));
      o.u32(tc);
      o.u16(n);
      for (double v : dg.triggers) float_format ? vax_g_bytes(o, v) : o.f64(v);
    }
    uint32_t next_cg = 0;
    for (size_t g = dg.groups.size(); g-- > 0;) {
      const Group& gr = dg.groups[g];
      uint32_t next_cn = 0;
      for (size_t c = gr.chans.size(); c-- > 0;) {
        const Chan& ch = gr.chans[c];
        uint32_t cc = 0;
        if (ch.conv >= 0) {
          cc = o.at();
          o.id("CC", uint16_t(46 + 8 * ch.params.size()));
          o.u16(0), o.f64(0), o.f64(0);
          o.text(ch.unit, 20);
          o.u16(uint16_t(ch.conv));
          o.u16(ch.count ? ch.count : uint16_t(ch.params.size()));
          for (double v : ch.params) float_format ? vax_g_bytes(o, v) : o.f64(v);
        }
        uint32_t cm = put_tx(o, ch.comment);
        uint32_t cn = o.at();
        o.id("CN", 218);
        o.u32(next_cn), o.u32(cc), o.u32(0), o.u32(0), o.u32(cm);
        o.u16(ch.type);
        o.text(ch.name, 32);
        o.text(ch.description, 128);
        o.u16(ch.first_bit), o.u16(ch.bits), o.u16(ch.data_type), o.u16(0);
        o.f64(0), o.f64(0), o.f64(0);
        next_cn = cn;
      }
      uint32_t gc = put_tx(o, gr.comment);
      uint32_t cg = o.at();
      o.id("CG", 26);
      o.u32(next_cg), o.u32(next_cn), o.u32(gc);
      o.u16(gr.record_id), o.u16(uint16_t(gr.chans.size())), o.u16(gr.record_size), o.u32(gr.records);
      next_cg = cg;
    }
    uint32_t off = o.at();
    o.id("DG", 24);
    o.u32(next_dg), o.u32(next_cg), o.u32(tr), o.u32(data);
    o.u16(uint16_t(dg.groups.size())), o.u16(dg.record_ids);
    next_dg = off;
  }
  o.put32(64 + 4, next_dg);
  o.put32(64 + 8, comment);
  return o.b;
}

// Little-endian bytes of a value, for records.
template <class T>
void le(std::vector<uint8_t>& out, T v) {
  uint8_t buf[sizeof(T)];
  std::memcpy(buf, &v, sizeof(T));
  out.insert(out.end(), buf, buf + sizeof(T));
}

}  // namespace mdftest
