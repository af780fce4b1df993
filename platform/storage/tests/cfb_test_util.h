// Helpers shared by the compound-file tests: a scratch folder, byte patterns
// and whole-stream reads and writes.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/cfb.h"

namespace cfbtest {

constexpr uint32_t kNew = stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kRead = stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kRW = stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;

// A fresh folder under the test's working folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::current_path() / "cfbXXXXXX").string();
    std::vector<char> b(tmpl.begin(), tmpl.end());
    // mkdtemp writes the final folder name over the six X's, so it needs a writable buffer, and
    // the string's range was copied without its terminating zero.
    b.push_back(0);
    path_ = mkdtemp(b.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Bytes that differ by seed and position, so that misplaced sectors show.
inline std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes on every run: seed 0
  // starts x at 12345, and the first byte is 220.
  uint32_t x = seed * 2654435761u + 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345;
    // The low eight bits of x repeat every 256 steps, which would make all 512-byte sectors alike;
    // bits 16 to 23 repeat only after 2^24 bytes.
    v[i] = uint8_t(x >> 16);
  }
  return v;
}

// A failed ASSERT returns from this helper only; the calling test runs on, with the failure
// recorded.
inline void write_stream(stg::Storage& s, const std::string& name, const std::vector<uint8_t>& data) {
  stg::StreamPtr st;
  ASSERT_EQ(s.create_stream(name, kNew, &st), stg::S_OK) << name;
  uint32_t put = 0;
  ASSERT_EQ(st->write(data.data(), uint32_t(data.size()), &put), stg::S_OK);
  ASSERT_EQ(put, data.size());
}

// ASSERT needs a void function, so failures are recorded with EXPECT. A stream that won't open
// gives an empty vector.
inline std::vector<uint8_t> read_stream(stg::Storage& s, const std::string& name) {
  stg::StreamPtr st;
  std::vector<uint8_t> out;
  stg::Result r = s.open_stream(name, kRead, &st);
  EXPECT_EQ(r, stg::S_OK) << name;
  if (r != stg::S_OK) return out;
  stg::StatStg info;
  st->stat(&info);
  out.resize(size_t(info.size));
  uint32_t got = 0;
  EXPECT_EQ(st->read(out.data(), uint32_t(out.size()), &got), stg::S_OK);
  EXPECT_EQ(got, out.size());
  return out;
}

inline std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that can't be opened also yields an empty vector.
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void put_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs a shell command; returns its exit status and standard output.
inline int run(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  // Output has been drained to its end by now, so the command can't block on a full pipe while
  // pclose waits. Death by a signal gives -1, as a failed popen does.
  int st = pclose(p);
  if (out) *out = text;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace cfbtest

namespace cfbtest {

// Walks every storage and reads every stream; returns the first failure.
inline stg::Result walk_all(stg::Storage& s, size_t* streams = nullptr, int depth = 0) {
  // The recursion adds to the same counter and never resets it, so the caller sets it to zero
  // first.
  std::vector<stg::StatStg> elems;
  if (stg::Result r = s.enum_elements(&elems); r != stg::S_OK) return r;
  for (auto& e : elems) {
    if (e.type == stg::STGTY_STORAGE) {
      stg::StoragePtr sub;
      if (stg::Result r = s.open_storage(e.name, kRead, &sub); r != stg::S_OK) return r;
      // Bounds the recursion if storages nest endlessly. A storage found at depth 100 is still
      // opened, but its contents are skipped without an error.
      if (depth < 100)
        if (stg::Result r = walk_all(*sub, streams, depth + 1); r != stg::S_OK) return r;
      continue;
    }
    stg::StreamPtr st;
    if (stg::Result r = s.open_stream(e.name, kRead, &st); r != stg::S_OK) return r;
    std::vector<uint8_t> buf(8192);
    uint32_t got = 0;
    // A read that succeeds with zero bytes marks the end; the size in the element's entry is not
    // consulted.
    do {
      if (stg::Result r = st->read(buf.data(), uint32_t(buf.size()), &got); r != stg::S_OK) return r;
    } while (got > 0);
    if (streams) ++*streams;
  }
  return stg::S_OK;
}

}  // namespace cfbtest
