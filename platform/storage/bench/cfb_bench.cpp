// Speed of compound files: write a 200 MB file of 1000 streams, read it back,
// and compare with copying a plain file of the same size (cp).
//   cfb_bench [FOLDER]    (default: the current folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "storage/cfb.h"

using namespace stg;
using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : ".";
  const std::string file = dir + "/cfb_bench.cfb";
  const std::string plain = dir + "/cfb_bench.raw";
  const int streams = 1000;
  // 200,000,000 bytes over 1000 streams gives 200,000 bytes for each.
  const size_t each = 200u * 1000 * 1000 / streams;
  std::vector<uint8_t> data(each);
  // The byte wraps at 256 (7, 38, ... 255, 30), and since 31 is odd all 256 values come up before
  // the pattern repeats.
  for (size_t i = 0; i < each; ++i) data[i] = uint8_t(i * 31 + 7);
  const uint32_t kNew = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

  auto t0 = Clock::now();
  double fill_s = 0;
  {
    // The block ends the life of root before write_s is taken, so the commit made when the last
    // object goes is timed too, and the lock is gone before the file is opened again.
    StoragePtr root;
    if (create_file(file, kNew, 4096, &root) != S_OK) return 1;
    for (int i = 0; i < streams; ++i) {
      StreamPtr s;
      if (root->create_stream("Data " + std::to_string(i), kNew, &s) != S_OK) return 1;
      if (s->write(data.data(), uint32_t(each), nullptr) != S_OK) return 1;
    }
    // Taken before the commit, so it covers only creating and filling the streams; write_s
    // includes this time.
    fill_s = seconds_since(t0);
    if (root->commit() != S_OK) return 1;
  }
  double write_s = seconds_since(t0);

  t0 = Clock::now();
  {
    StoragePtr root;
    if (open_file(file, STGM_READ | STGM_SHARE_EXCLUSIVE, &root) != S_OK) return 1;
    for (int i = 0; i < streams; ++i) {
      StreamPtr s;
      if (root->open_stream("Data " + std::to_string(i), STGM_READ | STGM_SHARE_EXCLUSIVE, &s) != S_OK) return 1;
      uint32_t got = 0;
      // A read that meets the end of the stream early can still return S_OK, so the count is
      // checked as well.
      if (s->read(data.data(), uint32_t(each), &got) != S_OK || got != each) return 1;
    }
  }
  double read_s = seconds_since(t0);

  // The plain-file peer: write the same bytes, then cp them.
  if (std::system(("head -c 200000000 '" + file + "' > '" + plain + "'").c_str()) != 0) return 1;
  // Restarted here so that making the plain file is not counted.
  t0 = Clock::now();
  if (std::system(("cp '" + plain + "' '" + plain + ".copy' && sync '" + plain + ".copy'").c_str()) != 0) return 1;
  double cp_s = seconds_since(t0);
  std::remove(file.c_str());
  std::remove(plain.c_str());
  std::remove((plain + ".copy").c_str());
  std::printf("streams written before the commit %.3f s; ", fill_s);
  // Above 1 means slower than cp: 0.6 s written and 0.2 s read against 0.4 s gives 2.00.
  std::printf("write+commit %.3f s, read %.3f s, together %.3f s; cp of 200 MB %.3f s; ratio %.2f\n", write_s,
              read_s, write_s + read_s, cp_s, (write_s + read_s) / cp_s);
  return 0;
}
