// Helpers of the archive tests: write through a storing archive into memory,
// read bytes back through a loading archive.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fc/fc_archive.h"

namespace fctest {

using Bytes = std::vector<uint8_t>;

inline Bytes stored(const std::function<void(fc::CArchive&)>& fn, size_t buffer = 4096) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store, buffer);
  fn(ar);
  ar.Close();
  return f.Data();
}

inline void loaded(const Bytes& bytes, const std::function<void(fc::CArchive&)>& fn, size_t buffer = 4096) {
  fc::CMemFile f(bytes.data(), bytes.size());
  fc::CArchive ar(&f, fc::CArchive::load, buffer);
  fn(ar);
}

// The cause of the archive exception `fn` raises, or -1 when it raises none.
inline int archive_cause(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const fc::CArchiveException& e) {
    return e.m_cause;
  }
  return -1;
}

}  // namespace fctest
