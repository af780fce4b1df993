// Damage done to a saved good document, as files meet it: a stream
// overwritten with zeros (held whole, but its records no longer read), and
// a stream whose directory entry claims more bytes than its chain holds
// (the file no longer holds it whole).
#pragma once
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/cfb.h"

// Overwrites every stream of the root storage whose name starts with
// `prefix` with zeros of its own length; the names overwritten.
inline std::vector<std::string> ZeroStreams(const std::string& path, const std::string& prefix) {
  std::vector<std::string> names;
  stg::StoragePtr root;
  if (!stg::succeeded(stg::open_file(path, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &root))) return names;
  std::vector<stg::StatStg> elements;
  root->enum_elements(&elements);
  for (const stg::StatStg& e : elements) {
    if (e.type != stg::STGTY_STREAM || e.name.rfind(prefix, 0) != 0) continue;
    stg::StreamPtr s;
    if (!stg::succeeded(root->open_stream(e.name, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s))) continue;
    const std::vector<uint8_t> zeros(size_t(e.size), 0);
    uint32_t written = 0;
    if (stg::succeeded(s->write(zeros.data(), uint32_t(zeros.size()), &written))) names.push_back(e.name);
  }
  if (!stg::succeeded(root->commit())) names.clear();
  return names;
}

// Makes the directory entry of the root's stream `name` (at most 31
// characters) claim more than its chain holds: a small stream 4095 bytes
// (its chain of 64-byte pieces ends early), a large one 64 KiB more. False
// when the file holds no entry of that name.
inline bool ClaimMoreThanHeld(const std::string& path, const std::string& name) {
  std::vector<uint8_t> b;
  {
    std::ifstream in(path, std::ios::binary);
    b.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<uint8_t> utf16;
  for (char c : name) utf16.insert(utf16.end(), {uint8_t(c), 0});
  // Directory entries are 128 bytes and lie in sectors, which are whole
  // multiples of 512 bytes from the start of the file.
  for (size_t at = 512; at + 128 <= b.size(); at += 128) {
    const size_t len = size_t(b[at + 64]) | size_t(b[at + 65]) << 8;
    if (b[at + 66] != 2 || len != utf16.size() + 2 || !std::equal(utf16.begin(), utf16.end(), b.begin() + long(at)))
      continue;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= uint32_t(b[at + 120 + size_t(i)]) << (8 * i);
    size = size < 4096 ? 4095 : size + 65536;
    for (int i = 0; i < 4; ++i) b[at + 120 + size_t(i)] = uint8_t(size >> (8 * i));
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    return true;
  }
  return false;
}
