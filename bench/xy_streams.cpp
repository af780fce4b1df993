// Speed of XY data streams: 1e7 float32 values appended in 1024-point
// blocks to a stream-backed set of a compound file, then read back one by
// one through the dataset library's buffered reader.
//   xy_streams [--points N] [--dir DIR]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "xy_dataset.h"

namespace {

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  long n = 10000000;
  std::string dir = "/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--points")) n = std::atol(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }
  const std::string path = dir + "/xy_streams.zdx";
  double bestAdd = 1e300, bestRead = 1e300, bestCommit = 1e300;
  double sum = 0;
  // The values, 1-based, made before the clock starts.
  std::vector<double> y(size_t(n) + 1);
  for (long i = 1; i <= n; ++i) y[size_t(i)] = std::sin(double(i) * 1e-3);
  for (int run = 0; run < 3; ++run) {
    stg::StoragePtr root;
    if (stg::create_file(path, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, 512, &root) !=
        stg::S_OK)
      return 1;
    const double none[1] = {0};
    DATASETHANDLE h = XY_CreateLink(nullptr, none, 0, root.get(), 0, 1, DS_FLOAT32, 0);
    double t0 = NowMs();
    for (long k = 0; k < n; k += 1024) {
      const int m = int(std::min<long>(1024, n - k));
      if (!XY_AddData(h, nullptr, y.data() + k, m, 0)) return 1;
    }
    double t1 = NowMs();
    CXYDataSet* ds = xy_resolve(h);
    {
      XYReader r(root.get(), ds->m_set);
      r.seek(0);
      sum = 0;
      for (long i = 0; i < n; ++i) sum += r.next_y();
      if (r.failed()) return 1;
    }
    double t2 = NowMs();
    root->commit();
    double t3 = NowMs();
    XY_Destroy(h, 0);
    bestAdd = std::min(bestAdd, t1 - t0);
    bestRead = std::min(bestRead, t2 - t1);
    bestCommit = std::min(bestCommit, t3 - t2);
  }
  std::remove(path.c_str());
  std::printf("lm_data  append %8.1f ms   read %8.1f ms   (commit to disk %7.1f ms)  %ld float32 values, sum %.3f\n",
              bestAdd, bestRead, bestCommit, n, sum);
  return 0;
}
