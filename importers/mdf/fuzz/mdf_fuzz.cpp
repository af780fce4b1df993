// Any bytes as an MDF file: open, every group and channel, every value of
// the first records, the trigger and header queries; a file that opens is
// also sorted (through scratch files) and the sorted copy read the same way.
// Values read one at a time and a block of records at a time must agree.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "event/event_log.h"
#include "mdf/mdf.h"

namespace {

void read_all(MdfFile* f) {
  const char *d, *t, *c, *a, *o, *p, *s;
  MDF_HeaderInfo(f, &d, &t, &c, &a, &o, &p, &s);
  uint16_t groups = 0;
  int32_t total = 0;
  MDF_GroupCount(f, &groups);
  MDF_ChannelTotal(f, &total);
  for (int g = 1; g <= groups && g <= 64; ++g) {
    MdfGroup* gr = nullptr;
    if (MDF_OpenGroup(&gr, f, g, MDF_READ) != 0) continue;
    const char* tc;
    uint16_t tn;
    const double* ev;
    MDF_TriggerInfo(gr, &tc, &tn, &ev);
    uint16_t nch = 0;
    MDF_GroupChannelCount(gr, &nch);
    MdfChannel* chans[32];
    int open = 0;
    // The first 256 channels at most: opening channel k walks k links.
    for (int k = 1; k <= nch && k <= 256 && open < 32; ++k)
      if (MDF_OpenChannel(&chans[open], gr, k) == 0) ++open;
    // Value by value, then the same records a block at a time: the two
    // must agree to the bit.
    std::vector<std::vector<double>> seen(static_cast<size_t>(open));
    int whole = 0;  // records every channel read
    for (int r = 0; r < 200; ++r) {
      bool more = open > 0;
      for (int k = 0; k < open; ++k) {
        double v;
        if (MDF_ReadValue(chans[k], &v) != 0) more = false;
        else seen[size_t(k)].push_back(v);
      }
      if (!more) break;
      ++whole;
    }
    // (A group without records still gives each channel one value, read
    // from the empty record; blocks are of records that are there.)
    uint32_t records = 0;
    MDF_GroupRecordCount(gr, &records);
    if (uint32_t(whole) > records) whole = int(records);
    if (whole > 0) {
      std::vector<std::vector<double>> got(static_cast<size_t>(open), std::vector<double>(static_cast<size_t>(whole)));
      std::vector<double*> to;
      for (auto& v : got) to.push_back(v.data());
      if (MDF_ReadBlock(gr, 0, whole, open, chans, to.data()) != 0) std::abort();
      for (int k = 0; k < open; ++k)
        if (std::memcmp(got[size_t(k)].data(), seen[size_t(k)].data(), sizeof(double) * size_t(whole)) != 0)
          std::abort();
      // The same with the odd channels as floats: the doubles narrowed.
      std::vector<std::vector<float>> narrow(static_cast<size_t>(open), std::vector<float>(static_cast<size_t>(whole)));
      std::vector<void*> mixed;
      std::vector<uint8_t> as_float;
      for (int k = 0; k < open; ++k) {
        as_float.push_back(uint8_t(k % 2));
        mixed.push_back(k % 2 ? static_cast<void*>(narrow[size_t(k)].data()) : static_cast<void*>(got[size_t(k)].data()));
      }
      if (MDF_ReadBlockAs(gr, 0, whole, open, chans, mixed.data(), as_float.data()) != 0) std::abort();
      for (int k = 0; k < open; ++k)
        for (int r = 0; r < whole; ++r) {
          double x = seen[size_t(k)][size_t(r)];
          float e = x > 3.4028234663852886e38 ? HUGE_VALF : x < -3.4028234663852886e38 ? -HUGE_VALF : float(x);
          bool same = k % 2 ? std::memcmp(&narrow[size_t(k)][size_t(r)], &e, sizeof e) == 0
                            : std::memcmp(&got[size_t(k)][size_t(r)], &x, sizeof x) == 0;
          if (!same) std::abort();
        }
    }
    MDF_SeekRecord(gr, 3, MDF_SEEK_SET);
    MDF_SeekRecord(gr, 1, MDF_SEEK_SET);
    MDF_CloseGroup(gr);
  }
}

void sort_and_read(const uint8_t* data, size_t size) {
  const char* tmp = std::getenv("TMPDIR");
  std::string in = std::string(tmp && *tmp ? tmp : "/tmp") + "/mdf_fuzz_XXXXXX";
  int fd = mkstemp(in.data());
  if (fd < 0) return;
  bool written = write(fd, data, size) == ssize_t(size);
  close(fd);
  std::string out = in + ".sorted";
  MDF_Init("fuzz");
  if (written && MDF_SortFile(in.c_str(), out.c_str()) == 0) {
    MDF_Init("fuzz");
    MdfFile* f = nullptr;
    if (MDF_OpenFile(&f, out.c_str(), MDF_READ) == 0) {
      read_all(f);
      MDF_CloseFile(f);
    }
  }
  unlink(out.c_str());
  unlink(in.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  event_log_set_echo(0);
  MDF_Init("fuzz");
  MdfFile* f = nullptr;
  bool opened = MDF_OpenMemory(&f, data, size) == 0;
  if (opened) {
    read_all(f);
    MDF_CloseFile(f);
  }
  MDF_Exit();
  if (opened) sort_and_read(data, size);
  MDF_Exit();
  event_log_clear();
  return 0;
}
