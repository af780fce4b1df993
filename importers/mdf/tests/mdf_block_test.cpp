// Channel groups read a block of records at a time give, bit for bit, what
// reading value by value gives: every data type, width and bit offset, each
// conversion, sorted groups with 0, 1 and 2 record ids and unsorted ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "event/event_log.h"
#include "mdf/mdf.h"
#include "mdf_bytes.h"

using namespace mdftest;

namespace {

// Checks that block reads and single-value reads agree. The fixture starts the library with a
// cleared, silent event log for each test. The first test packs many channel layouts into records
// of random bytes, wraps them in four file forms with `build`, and takes the single-value results
// as the reference for block reads in several step sizes and for mixed double and float output.
// The second test covers argument ranges and failing channels. Files live in memory, so the byte
// vector has to outlive the open file.
class MdfBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    event_log_set_echo(0);
    event_log_clear();
    MDF_Init("gtest");
  }
  void TearDown() override { MDF_Exit(); }
};

// Channels of every layout the reader tells apart, packed into a record of
// `size` bytes at shifting bit offsets, each with one of the conversions.
std::vector<Chan> layout_channels(size_t size) {
  struct Kind {
    uint16_t data_type, bits;
  };
  const Kind kinds[] = {{0, 1},  {0, 3},  {0, 8},  {0, 12}, {0, 16}, {0, 24}, {0, 32}, {0, 48}, {0, 64},
                        {1, 1},  {1, 7},  {1, 8},  {1, 13}, {1, 16}, {1, 32}, {1, 40}, {1, 64}, {2, 32},
                        {3, 64}, {2, 16}, {3, 32}, {4, 32}, {5, 64}, {0, 80}, {7, 8},  {0, 0},  {1, 0}};
  const std::vector<std::pair<int, std::vector<double>>> convs = {
      {-1, {}},
      {0, {-10, 0.01}},
      {0, {3.5, -2.25}},
      {1, {0, 0, 100, 50, 1e5, 60}},
      {2, {0, 1, 50, 2, 200, 3}},
      {6, {1, 2, 3, 4, 5, 6}},
      {7, {0, 1, 2, 3, 4, 5, 6}},
      {8, {1, 2, 3, 0, 5, 6, 7}},
      {9, {1, 2, 3, 4, 5, 6}},
      {11, {}},
      {65535, {}}};
  std::vector<Chan> out;
  size_t bit = 0, n = 0;
  for (int shift = 0; shift < 8; ++shift)
    for (const Kind& k : kinds) {
      // The 80-bit kind moves the position on by only 64 bits, so its declared field overlaps the
      // channels after it. Overlap is fine here because the channels only read random bytes.
      size_t bits = k.bits == 80 ? 64 : k.bits;
      // Rounds up to a whole byte, then adds the shift of this pass. With `bit` at 11 and shift 3
      // the channel starts at 16 + 3 = 19. Each kind thus meets each of the 8 offsets within a
      // byte, provided the record is long enough.
      size_t at = (bit + 7) / 8 * 8 + size_t(shift);
      if ((at + bits + 7) / 8 > size) return out;
      Chan c;
      c.name = "c" + std::to_string(n);
      c.first_bit = uint16_t(at), c.bits = k.bits, c.data_type = k.data_type;
      // There are 27 kinds and 11 conversions, with no common factor, so a kind gets a different
      // conversion in each of the 8 passes. Adding entries until the counts share a factor would
      // lose pairings.
      c.conv = convs[n % convs.size()].first;
      c.params = convs[n % convs.size()].second;
      // The tables state their size in pairs, so six parameters give 3. For the other conversions
      // `count` stays 0 and `build` writes the number of parameters.
      if (c.conv == 1 || c.conv == 2) c.count = uint16_t(c.params.size() / 2);
      out.push_back(c);
      bit = at + bits;
      ++n;
    }
  return out;
}

// Every value of every channel of a group, value by value.
std::vector<std::vector<double>> by_value(MdfGroup* g, const std::vector<MdfChannel*>& cs, uint32_t records) {
  std::vector<std::vector<double>> out(cs.size(), std::vector<double>(records));
  // The group is positioned only here. The loop below never seeks, so it leaves moving on to
  // MDF_ReadValue and has to read all channels of one record before the next.
  EXPECT_EQ(MDF_SeekRecord(g, 0, MDF_SEEK_SET), 0);
  for (uint32_t r = 0; r < records; ++r)
    for (size_t k = 0; k < cs.size(); ++k) EXPECT_EQ(MDF_ReadValue(cs[k], &out[k][r]), 0);
  return out;
}

// Reads the same table as `by_value`, in blocks of `step` records. Both return one vector per
// channel, indexed by record, so the results can be compared directly.
std::vector<std::vector<double>> by_block(MdfGroup* g, std::vector<MdfChannel*> cs, uint32_t records,
                                          int32_t step) {
  std::vector<std::vector<double>> out(cs.size(), std::vector<double>(records));
  for (uint32_t first = 0; first < records; first += uint32_t(step)) {
    // The last block is cut to what is left: 37 records in steps of 5 give seven blocks of 5 and
    // one of 2. Asking for more would go past the last record, which is an error.
    int32_t n = std::min<int32_t>(step, int32_t(records - first));
    std::vector<double*> to;
    // Each block is written at its own place in the channel's vector, so no block overwrites an
    // earlier one.
    for (auto& v : out) to.push_back(v.data() + first);
    EXPECT_EQ(MDF_ReadBlock(g, int32_t(first), n, int(cs.size()), cs.data(), to.data()), 0);
  }
  return out;
}

// Compares memory rather than numbers, because random bytes produce NaNs, which never equal
// themselves, and because 0.0 and -0.0 have to count as different.
bool same_bits(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].size() != b[k].size() || std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(double)) != 0)
      return false;
  return true;
}

}  // namespace

TEST_F(MdfBlock, EveryLayoutAndConversionAsValueByValue) {
  const uint16_t size = 1200;
  const uint32_t records = 37;
  // The fixed seed makes a failure repeatable. The generator is shared by the four forms, so each
  // form gets different record bytes.
  std::mt19937 rnd(7);
  auto chans = layout_channels(size);
  // Guards against `layout_channels` stopping early. 1200 bytes hold all 8 * 27 = 216 channels; a
  // much smaller record would quietly test fewer.
  ASSERT_GT(chans.size(), 150u);
  // Sorted groups with no, one and two record ids; then an unsorted data
  // group whose second channel group interleaves with the first.
  for (int form = 0; form < 4; ++form) {
    MDF_Init("gtest");
    DataGroup dg;
    // Forms 0, 1 and 2 are the number of record ids themselves; form 3 is the unsorted file, with
    // one id before each record.
    dg.record_ids = uint16_t(form == 3 ? 1 : form);
    Group gr;
    gr.record_id = 1, gr.record_size = size, gr.records = records, gr.chans = chans;
    Group other;
    // 37 / 2 = 18 has to match the records stored below, which follow the odd values of `r` from 1
    // to 35.
    other.record_id = 2, other.record_size = 3, other.records = records / 2;
    Chan x;
    x.name = "x";
    other.chans.push_back(x);
    dg.groups.push_back(gr);
    if (form == 3) dg.groups.push_back(other);
    for (uint32_t r = 0; r < records; ++r) {
      if (dg.record_ids) dg.data.push_back(1);
      for (int b = 0; b < size; ++b) dg.data.push_back(uint8_t(rnd()));
      // With two ids the second one repeats the id after the record's bytes.
      if (dg.record_ids == 2) dg.data.push_back(1);
      if (form == 3 && r % 2) {
        dg.data.push_back(2);
        for (int b = 0; b < 3; ++b) dg.data.push_back(uint8_t(rnd()));
      }
    }
    auto bytes = build({dg});
    MdfFile* f = nullptr;
    ASSERT_EQ(MDF_OpenMemory(&f, bytes.data(), bytes.size()), 0);
    MdfGroup* g = nullptr;
    ASSERT_EQ(MDF_OpenGroup(&g, f, 1, MDF_READ), 0);
    std::vector<MdfChannel*> cs(chans.size());
    for (size_t k = 0; k < cs.size(); ++k) ASSERT_EQ(MDF_OpenChannel(&cs[k], g, int(k + 1)), 0);
    auto want = by_value(g, cs, records);
    // One block for the whole group, blocks of a single record, and a step that does not divide
    // 37.
    for (int32_t step : {int32_t(records), 1, 5})
      EXPECT_TRUE(same_bits(by_block(g, cs, records, step), want)) << form << " " << step;
    // Every other channel as floats: the doubles narrowed, those beyond
    // float's range as infinities (the random bytes give such values, and
    // NaNs).
    {
      std::vector<std::vector<double>> d(cs.size(), std::vector<double>(records));
      std::vector<std::vector<float>> fl(cs.size(), std::vector<float>(records));
      std::vector<void*> to;
      std::vector<uint8_t> as_float;
      for (size_t k = 0; k < cs.size(); ++k) {
        as_float.push_back(k % 2);
        // The target type has to agree with the flag for the same index: odd channels point to
        // floats, even ones to doubles.
        to.push_back(k % 2 ? static_cast<void*>(fl[k].data()) : static_cast<void*>(d[k].data()));
      }
      ASSERT_EQ(MDF_ReadBlockAs(g, 0, int32_t(records), int(cs.size()), cs.data(), to.data(), as_float.data()), 0);
      for (size_t k = 0; k < cs.size(); ++k)
        for (uint32_t r = 0; r < records; ++r) {
          double x = want[k][r];
          if (k % 2 == 0) {
            EXPECT_EQ(std::memcmp(&d[k][r], &x, sizeof x), 0) << k << " " << r;
            continue;
          }
          // The bound is the largest finite float. The range is tested before the cast because
          // casting a double beyond it to float is undefined in C++. So 1e39 is expected as
          // infinity, while a NaN fails both comparisons and goes through the cast.
          float e = x > 3.4028234663852886e38 ? HUGE_VALF : x < -3.4028234663852886e38 ? -HUGE_VALF : float(x);
          EXPECT_EQ(std::memcmp(&fl[k][r], &e, sizeof e), 0) << k << " " << r << " " << x;
        }
    }
    // Channels opened again in any order are the same channels.
    for (size_t k = cs.size(); k-- > 0;) {
      if (k % 7 != 0) continue;
      MdfChannel* again = nullptr;
      ASSERT_EQ(MDF_OpenChannel(&again, g, int(k + 1)), 0);
      uint16_t b1 = 0, b2 = 0;
      const char *n1 = "", *n2 = "";
      MDF_ChannelBitOffset(again, &b1);
      MDF_ChannelBitOffset(cs[k], &b2);
      MDF_ChannelInfo(again, nullptr, nullptr, nullptr, &n1, nullptr, nullptr);
      MDF_ChannelInfo(cs[k], nullptr, nullptr, nullptr, &n2, nullptr, nullptr);
      EXPECT_EQ(b1, b2);
      EXPECT_STREQ(n1, n2);
      MDF_CloseChannel(again);
    }
    // After a block the group stands on its last record.
    std::vector<double> v(3);
    std::vector<double*> to{v.data()};
    // Records 4, 5 and 6 are read, so `v[2]` holds record 6, and the single read that follows has
    // to return that same value.
    ASSERT_EQ(MDF_ReadBlock(g, 4, 3, 1, cs.data(), to.data()), 0);
    double again = 0;
    ASSERT_EQ(MDF_ReadValue(cs[0], &again), 0);
    EXPECT_EQ(std::memcmp(&again, &v[2], sizeof again), 0);
    MDF_CloseFile(f);
  }
}

TEST_F(MdfBlock, ArgumentsAndFailuresAsValueByValue) {
  DataGroup dg;
  Group gr;
  gr.record_size = 4, gr.records = 6;
  Chan a, past, wide;
  a.name = "a", a.bits = 16;
  past.name = "past", past.first_bit = 24, past.bits = 16;  // runs past the 4-byte record
  wide.name = "wide", wide.bits = 65;
  gr.chans = {a, past, wide};
  dg.groups.push_back(gr);
  // The bytes count up from 0, so record `r` starts with the value 4 * r and an expected value can
  // be worked out by hand.
  for (int b = 0; b < 4 * 6; ++b) dg.data.push_back(uint8_t(b));
  auto bytes = build({dg});
  MdfFile* f = nullptr;
  ASSERT_EQ(MDF_OpenMemory(&f, bytes.data(), bytes.size()), 0);
  MdfGroup *g = nullptr, *g2 = nullptr;
  ASSERT_EQ(MDF_OpenGroup(&g, f, 1, MDF_READ), 0);
  MdfChannel *ca, *cp, *cw;
  ASSERT_EQ(MDF_OpenChannel(&ca, g, 1), 0);
  ASSERT_EQ(MDF_OpenChannel(&cp, g, 2), 0);
  ASSERT_EQ(MDF_OpenChannel(&cw, g, 3), 0);
  std::vector<double> v(8);
  double* to[1] = {v.data()};
  EXPECT_EQ(MDF_ReadBlock(g, 0, 6, 1, &ca, to), 0);
  // Record 5 starts at byte 20, so its low byte is 20 and its high byte 21, giving 5396 with no
  // conversion.
  EXPECT_EQ(v[5], double(20 + 21 * 256));
  // 3 + 4 = 7 exceeds the 6 records. Bad ranges give the positive status 1, unlike the negative
  // statuses of failing channels below; an empty range is no error.
  EXPECT_EQ(MDF_ReadBlock(g, 3, 4, 1, &ca, to), 1);  // past the last record
  EXPECT_EQ(MDF_ReadBlock(g, -1, 2, 1, &ca, to), 1);
  EXPECT_EQ(MDF_ReadBlock(g, 2, 0, 1, &ca, to), 0);
  // Each failure has the status reading the value gives.
  double one;
  for (MdfChannel* c : {cp, cw}) {
    MDF_Init("gtest");
    ASSERT_EQ(MDF_OpenMemory(&f, bytes.data(), bytes.size()), 0);
    ASSERT_EQ(MDF_OpenGroup(&g, f, 1, MDF_READ), 0);
    MdfChannel* k = nullptr;
    ASSERT_EQ(MDF_OpenChannel(&k, g, c == cp ? 2 : 3), 0);
    int16_t by_value = MDF_ReadValue(k, &one);
    // The library is started and the file opened afresh, so the block read meets the failure in
    // the same state as the single read did. `cp` and `cw` are only compared as pointers, to pick
    // the channel number.
    MDF_Init("gtest");
    ASSERT_EQ(MDF_OpenMemory(&f, bytes.data(), bytes.size()), 0);
    ASSERT_EQ(MDF_OpenGroup(&g, f, 1, MDF_READ), 0);
    ASSERT_EQ(MDF_OpenChannel(&k, g, c == cp ? 2 : 3), 0);
    // Without this check the comparison below would also pass if both reads wrongly succeeded.
    EXPECT_LT(by_value, 0);
    EXPECT_EQ(MDF_ReadBlock(g, 0, 2, 1, &k, to), by_value);
  }
  // A channel of another group is refused.
  MDF_Init("gtest");
  ASSERT_EQ(MDF_OpenMemory(&f, bytes.data(), bytes.size()), 0);
  ASSERT_EQ(MDF_OpenGroup(&g, f, 1, MDF_READ), 0);
  ASSERT_EQ(MDF_OpenGroup(&g2, f, 1, MDF_READ), 0);
  ASSERT_EQ(MDF_OpenChannel(&ca, g, 1), 0);
  // Both handles were opened on group 1, so a channel belongs to the handle it was opened from,
  // not to the group number.
  EXPECT_EQ(MDF_ReadBlock(g2, 0, 2, 1, &ca, to), -1003);
  MDF_CloseFile(f);
}
