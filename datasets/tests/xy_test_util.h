// Helpers of the XY dataset tests: a compound file in a private temporary
// folder, byte builders and archive round trips.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fc/fc_file.h"
#include "lm_data/xy.h"
#include "storage/cfb.h"
#include "xlib/x_mem.h"

namespace xytest {

using Bytes = std::vector<uint8_t>;

// A fresh compound file, removed with its folder at the end of the test.
struct TempFile {
  std::string dir, path;
  stg::StoragePtr root;
  TempFile() {
    char tmpl[] = "/tmp/kvdata-test-XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/doc.zdx";
    EXPECT_EQ(stg::create_file(path, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE,
                               512, &root),
              stg::S_OK);
  }
  ~TempFile() {
    root.reset();
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
  }
  stg::Storage* st() { return root.get(); }
  Bytes stream(const std::string& name) {
    stg::StreamPtr s;
    EXPECT_EQ(root->open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s), stg::S_OK);
    if (!s) return {};
    stg::StatStg stat;
    s->stat(&stat);
    Bytes b(stat.size);
    uint32_t got = 0;
    s->read(b.data(), uint32_t(b.size()), &got);
    return b;
  }
};

// Little-endian byte builder.
struct B {
  Bytes b;
  B& u8(uint8_t v) { b.push_back(v); return *this; }
  B& i16(int v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  B& i32(int64_t v) { for (int i = 0; i < 4; ++i) u8(uint8_t(v >> (8 * i))); return *this; }
  B& f32(float f) { uint32_t v; std::memcpy(&v, &f, 4); return i32(v); }
  B& d(double x) { uint64_t v; std::memcpy(&v, &x, 8); for (int i = 0; i < 8; ++i) u8(uint8_t(v >> (8 * i))); return *this; }
  // A record header of the current form.
  B& head(unsigned tag, unsigned size) {
    if (tag <= 254) u8(uint8_t(tag)); else u8(0xFF).i16(int(tag));
    if (size <= 254) u8(uint8_t(size)); else u8(0xFF).i16(int(size));
    return *this;
  }
  B& raw(const Bytes& o) { b.insert(b.end(), o.begin(), o.end()); return *this; }
};

inline Bytes stored(const std::function<void(fc::CArchive&)>& fn) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store);
  fn(ar);
  ar.Close();
  return f.Data();
}

inline void loaded(const Bytes& bytes, const std::function<void(fc::CArchive&)>& fn) {
  fc::CMemFile f(bytes.data(), bytes.size());
  fc::CArchive ar(&f, fc::CArchive::load);
  fn(ar);
}

// The cause of the archive exception fn raises, or -1.
inline int archive_cause(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const fc::CArchiveException& e) {
    return e.m_cause;
  }
  return -1;
}

// 1-based copies of values.
inline std::vector<double> one_based(std::initializer_list<double> v) {
  std::vector<double> out{0.0};
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

}  // namespace xytest
