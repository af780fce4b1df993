// The bytes of one stream of a compound file, for tests that compare stored
// forms: empty when the file or the stream cannot be opened.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/cfb.h"

inline std::vector<uint8_t> StreamBytes(const std::string& path, const std::string& name) {
  stg::StoragePtr root;
  std::vector<uint8_t> out;
  if (!stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_PRIORITY, &root))) return out;
  stg::StreamPtr s;
  if (!stg::succeeded(root->open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s))) return out;
  stg::StatStg st;
  s->stat(&st);
  out.resize(size_t(st.size));
  uint32_t got = 0;
  s->read(out.data(), uint32_t(out.size()), &got);
  return out;
}
