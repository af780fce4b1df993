// The MDF library over hand-assembled files: values of every data type and
// conversion, record walking in sorted and unsorted groups, the error
// scheme, damaged files, the writer and the sort.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "event/event_log.h"
#include "mdf/mdf.h"
#include "mdf_bytes.h"

using namespace mdftest;

namespace {

// Fixture for the tests below: each one starts with an initialised library, an empty event log and
// a temporary directory of its own. Negative library statuses stay in force until the next
// MDF_Init, so tests that provoke one call it again before they go on.
class Mdf : public ::testing::Test {
 protected:
  void SetUp() override {
    event_log_set_echo(0);
    event_log_clear();
    MDF_Init("gtest");
    // mkdtemp replaces the XXXXXX in place, so the template has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/mdf_testXXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    // The library is shut down before the directory goes. A test may have called MDF_Exit itself
    // already, as StickyStatusUntilInit does.
    MDF_Exit();
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string path(const char* name) { return dir_ + "/" + name; }
  std::string write(const char* name, const std::vector<uint8_t>& bytes) {
    std::string p = path(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement; the
    // returned path can be opened by the library at once.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return p;
  }
  static std::vector<uint8_t> read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    // istreambuf_iterator copies raw bytes without skipping white space. A file that cannot be
    // opened gives an empty vector, which then fails the comparison in the caller.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

// One record holding a channel of every kind the reader distinguishes.
struct ValueCase {
  Chan chan;
  double expected;  // NaN: expect NaN
};

// The list is used twice: value_file turns it into the channels of the file, and
// EveryDataTypeAndConversion checks entry k against channel k + 1. The first_bit of each entry
// must agree with the bytes value_record fills, for example bit 411 is byte 51, bit 3.
std::vector<ValueCase> value_cases() {
  auto ch = [](const char* name, uint16_t fb, uint16_t bits, uint16_t dt, int conv = -1,
               std::vector<double> p = {}, uint16_t count = 0) {
    Chan c;
    c.name = name, c.first_bit = fb, c.bits = bits, c.data_type = dt, c.conv = conv, c.params = p;
    // The count is the number of parameters unless given. The tables give it, because they count
    // pairs: the six doubles of table are 3 pairs.
    c.count = count ? count : uint16_t(p.size());
    return c;
  };
  // Pairs of raw and physical value: (0, 0), (10, 100), (20, 400). Raw 15 interpolates to 100 +
  // 5/10 * 300 = 250; without interpolation it lies equally far from 10 and 20.
  std::vector<double> table{0, 0, 10, 100, 20, 400};
  // With these parameters the formulas reduce to the plain logarithm and exponential, so raw 20
  // gives ln 20 and raw 2 gives e squared.
  std::vector<double> unit_params{1, 1, 0, 0, 0, 1, 0};
  // Worked through for two entries: lin is 1 + 2 * 10 = 21, and poly is (10 - 2 * 3) / (0 * 3 + 1)
  // = 4 with 3 as the shifted raw value.
  return {
      {ch("lin", 0, 8, 0, 0, {1, 2}), 21},                          // raw 10
      {ch("i16", 8, 16, 1), -300},                                  // no conversion block
      {ch("f32", 24, 32, 2, 11), 1.5},                              // identity conversion
      {ch("f64", 56, 64, 3, 65535), 2.25},                          // IEEE double type
      {ch("bits", 123, 4, 0), 11},                                  // (0xD8 >> 3) & 15
      {ch("tab1", 128, 8, 0, 1, table, 3), 250},                    // raw 15, interpolated
      {ch("tab2", 136, 8, 0, 2, table, 3), 100},                    // raw 15: the tie takes the lower pair
      {ch("poly", 144, 8, 0, 6, {-1, 10, 0, 2, 1, 1}), 4},          // raw 5, x - P5 - P6 = 3
      {ch("exp", 152, 8, 0, 7, unit_params), std::log(20.0)},       // raw 20
      {ch("log", 160, 8, 0, 8, unit_params), std::exp(2.0)},        // raw 2
      {ch("vaxf", 168, 32, 4), 1.5},                                //
      {ch("vaxf_tiny", 200, 32, 4), std::ldexp(1.0, -128)},         // exponent 1: tiny, not infinite
      {ch("vaxg", 232, 64, 5), -3.75},                              //
      {ch("u64", 296, 64, 0), 1099511627777.0},                     // 2^40 + 1
      {ch("text_formula", 360, 8, 0, 10, {}), NAN},                 // undefined here: NaN
      {ch("rational", 400, 8, 0, 9, {0, 1, 0, 0, 0, 1}), 7},        // raw 7
      {ch("bits12", 411, 12, 0), 0xABC},                            // across two bytes
      {ch("signed12", 424, 12, 1), -1},                             // 0xFFF
      {ch("exp_both", 440, 8, 0, 7, {1, 1, 0, 1, 1, 1, 0}), NAN},   // P1 and P4 both set
  };
}

// Builds one 56-byte record in the layout of value_cases; a byte offset here is first_bit / 8
// there. Only the first byte differs between records, which is enough to tell them apart. The
// multi-byte fields sit at odd offsets, so they are copied with memcpy, in the host's byte order,
// which has to be little-endian like the file.
std::vector<uint8_t> value_record(uint8_t lin) {
  std::vector<uint8_t> r(56, 0);
  r[0] = lin;
  int16_t i16 = -300;
  std::memcpy(&r[1], &i16, 2);
  float f = 1.5f;
  std::memcpy(&r[3], &f, 4);
  double d = 2.25;
  std::memcpy(&r[7], &d, 8);
  // 0xD8 is 11011000 in binary. The field starts at bit 3 and is 4 bits wide, so the set top bit
  // must be masked off to get 11.
  r[15] = 0xD8;
  r[16] = 15, r[17] = 15, r[18] = 5, r[19] = 20, r[20] = 2;
  // The word 0x40C0 has exponent 129 and a fraction of 0.11 in binary, hidden bit included: 0.75 *
  // 2^(129 - 128) = 1.5.
  r[21] = 0xC0, r[22] = 0x40, r[23] = 0, r[24] = 0;  // VAX F 1.5: words 0x40C0, 0x0000
  r[25] = 0x80, r[26] = 0x00, r[27] = 0, r[28] = 0;  // exponent 1
  Bytes g;
  vax_g_bytes(g, -3.75);
  std::copy(g.b.begin(), g.b.end(), r.begin() + 29);
  uint64_t u = (uint64_t(1) << 40) + 1;
  std::memcpy(&r[37], &u, 8);
  r[45] = 3;
  r[50] = 7;
  // Shifted by 3 to match first bit 411. The result 0x55E0 spreads the value over bytes 51 and 52,
  // so the reader has to join two bytes before it shifts.
  uint16_t b12 = uint16_t(0xABC << 3);
  std::memcpy(&r[51], &b12, 2);
  // The low 12 bits of these two bytes are all ones, which is -1 once the sign is extended from
  // bit 11. The top four bits stay clear, so reading 16 bits would give 4095.
  r[53] = 0xFF, r[54] = 0x0F;
  r[55] = 4;
  return r;
}

std::vector<uint8_t> value_file() {
  DataGroup dg;
  Group g;
  // Must equal the size of the vector value_record returns, and the record count below the number
  // of records appended to the data.
  g.record_size = 56;
  g.records = 2;
  for (auto& c : value_cases()) g.chans.push_back(c.chan);
  dg.groups.push_back(g);
  auto r1 = value_record(10), r2 = value_record(11);
  dg.data.insert(dg.data.end(), r1.begin(), r1.end());
  dg.data.insert(dg.data.end(), r2.begin(), r2.end());
  return build({dg});
}

// Two data groups: a sorted one with a trigger, and an unsorted one whose two
// channel groups interleave with record ids (1 or 2 id bytes).
std::vector<uint8_t> unsorted_file(uint16_t ids) {
  DataGroup a;
  Group ga;
  ga.record_size = 2, ga.records = 3, ga.comment = "sorted group";
  Chan t;
  // The factor 0.5 turns the raw values 0, 2, 4 stored below into 0, 1, 2.
  t.name = "t", t.type = 1, t.bits = 16, t.conv = 0, t.params = {0, 0.5}, t.unit = "s";
  ga.chans.push_back(t);
  a.groups.push_back(ga);
  for (uint16_t k = 0; k < 3; ++k) le(a.data, uint16_t(k * 2));
  // Two events of three numbers each: time, pre and post. HeaderTriggerAndDescriptions reads the
  // second one at indices 3 to 5.
  a.has_trigger = true, a.triggers = {1.0, 0.25, 0.5, 2.0, 0.125, 0.75}, a.trigger_comment = "edge";

  DataGroup b;
  b.record_ids = ids;
  Group g1, g2;
  g1.record_id = 1, g1.record_size = 1, g1.records = 4;
  g2.record_id = 2, g2.record_size = 2, g2.records = 3;
  Chan x;
  x.name = "x";
  g1.chans.push_back(x);
  Chan y;
  y.name = "y", y.bits = 16;
  g2.chans.push_back(y);
  b.groups = {g1, g2};
  // Records in time order: x0 y0 x1 x2 y1 x3 y2.
  auto rec = [&](uint8_t id, std::vector<uint8_t> bytes) {
    b.data.push_back(id);
    b.data.insert(b.data.end(), bytes.begin(), bytes.end());
    // With two record ids the id is repeated after the record, so a reader has to step over the
    // record size plus two bytes; with one id the trailing byte is absent.
    if (ids == 2) b.data.push_back(id);
  };
  rec(1, {10});
  // The bytes are the low and high half of 0x2710, which is 10000; the later y records count up to
  // 10002.
  rec(2, {0x10, 0x27});  // 10000
  rec(1, {11});
  rec(1, {12});
  rec(2, {0x11, 0x27});
  rec(1, {13});
  rec(2, {0x12, 0x27});
  return build({a, b}, 0, "file comment");
}

// Collects a channel from the first record on. Reading the same channel again moves the group to
// the next record, so the loop walks the records until the status is no longer 0. The checks are
// EXPECT because ASSERT cannot be used in a function that returns a value. The file stays open for
// the caller.
std::vector<double> read_channel(MdfFile* f, int group, int channel) {
  MdfGroup* g = nullptr;
  EXPECT_EQ(MDF_OpenGroup(&g, f, group, MDF_READ), 0);
  MdfChannel* c = nullptr;
  EXPECT_EQ(MDF_OpenChannel(&c, g, channel), 0);
  std::vector<double> out;
  double v;
  while (MDF_ReadValue(c, &v) == 0) out.push_back(v);
  MDF_CloseGroup(g);
  return out;
}

}  // namespace

TEST_F(Mdf, EveryDataTypeAndConversion) {
  auto bytes = value_file();
  MdfFile* f = nullptr;
  ASSERT_EQ(MDF_OpenMemory(&f, bytes.data(), bytes.size()), 0);
  MdfGroup* g = nullptr;
  ASSERT_EQ(MDF_OpenGroup(&g, f, 1, MDF_READ), 0);
  auto cases = value_cases();
  // Each channel is read exactly once, so the group stays on record 0 and the values of the second
  // record never show up.
  for (size_t k = 0; k < cases.size(); ++k) {
    MdfChannel* c = nullptr;
    ASSERT_EQ(MDF_OpenChannel(&c, g, int(k + 1)), 0);
    double v = 0;
    ASSERT_EQ(MDF_ReadValue(c, &v), 0) << cases[k].chan.name;
    // NaN compares unequal to itself, so it needs its own check. Other values get a tolerance
    // relative to their size, but not below 1e-12.
    if (std::isnan(cases[k].expected)) EXPECT_TRUE(std::isnan(v)) << cases[k].chan.name << " " << v;
    else EXPECT_NEAR(v, cases[k].expected, 1e-12 * std::max(1.0, std::fabs(v))) << cases[k].chan.name;
  }
  MDF_CloseFile(f);
}

TEST_F(Mdf, ReadingAgainMovesToTheNextRecord) {
  auto bytes = value_file();
  MdfFile* f = nullptr;
  ASSERT_EQ(MDF_OpenMemory(&f, bytes.data(), bytes.size()), 0);
  MdfGroup* g = nullptr;
  ASSERT_EQ(MDF_OpenGroup(&g, f, 1, MDF_READ), 0);
  MdfChannel *lin = nullptr, *i16 = nullptr;
  ASSERT_EQ(MDF_OpenChannel(&lin, g, 1), 0);
  ASSERT_EQ(MDF_OpenChannel(&i16, g, 2), 0);
  double v = 0, w = 0;
  // Every channel once: record 0; again: record 1; then past the end.
  EXPECT_EQ(MDF_ReadValue(lin, &v), 0);
  // i16 has not been read in this record yet, so this read stays on record 0 and does not move on.
  EXPECT_EQ(MDF_ReadValue(i16, &w), 0);
  EXPECT_EQ(v, 21);
  EXPECT_EQ(MDF_ReadValue(lin, &v), 0);
  // The second read of lin moved the group to record 1, whose raw byte is 11: 1 + 2 * 11 = 23.
  EXPECT_EQ(v, 23);
  EXPECT_EQ(MDF_ReadValue(lin, &v), 1);  // one channel twice also moves on: none left
  // Running past the end gives the positive status 1, which does not stick: a seek makes the group
  // readable again without MDF_Init.
  EXPECT_EQ(MDF_SeekRecord(g, 0, MDF_SEEK_SET), 0);
  EXPECT_EQ(MDF_ReadValue(lin, &v), 0);
  EXPECT_EQ(v, 21);
  // Records count from 0, so with two records index 2 is already past the end. The next line steps
  // back from record 0 and is refused with the same status.
  EXPECT_EQ(MDF_SeekRecord(g, 2, MDF_SEEK_SET), 1);
  EXPECT_EQ(MDF_SeekRecord(g, -1, MDF_SEEK_REL), 1);
  EXPECT_EQ(MDF_SeekRecord(g, 1, 3), -1005);
  MDF_CloseFile(f);
}

TEST_F(Mdf, UnsortedGroupsWithOneAndTwoRecordIds) {
  for (uint16_t ids : {1, 2}) {
    MDF_Init("gtest");
    auto bytes = unsorted_file(ids);
    MdfFile* f = nullptr;
    ASSERT_EQ(MDF_OpenMemory(&f, bytes.data(), bytes.size()), 0);
    uint16_t n = 0;
    ASSERT_EQ(MDF_GroupCount(f, &n), 0);
    // Groups are numbered across the data groups: the sorted one is 1, the two interleaved ones
    // are 2 and 3.
    EXPECT_EQ(n, 3);
    int32_t total = 0;
    MDF_ChannelTotal(f, &total);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(read_channel(f, 1, 1), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(read_channel(f, 2, 1), (std::vector<double>{10, 11, 12, 13})) << ids;
    EXPECT_EQ(read_channel(f, 3, 1), (std::vector<double>{10000, 10001, 10002})) << ids;
    // Seeking backwards restarts the scan; forwards skips the other group.
    MdfGroup* g = nullptr;
    ASSERT_EQ(MDF_OpenGroup(&g, f, 2, MDF_READ), 0);
    MdfChannel* c = nullptr;
    ASSERT_EQ(MDF_OpenChannel(&c, g, 1), 0);
    double v;
    // The order covers both directions: 3 to 1 and 2 to 0 go back, 1 to 2 goes forward. The value
    // read after each seek is 10 plus the record index.
    for (int target : {3, 1, 2, 0}) {
      ASSERT_EQ(MDF_SeekRecord(g, target, MDF_SEEK_SET), 0);
      ASSERT_EQ(MDF_ReadValue(c, &v), 0);
      EXPECT_EQ(v, 10 + target);
    }
    MDF_CloseFile(f);
  }
}

TEST_F(Mdf, HeaderTriggerAndDescriptions) {
  auto bytes = unsorted_file(1);
  MdfFile* f = nullptr;
  ASSERT_EQ(MDF_OpenMemory(&f, bytes.data(), bytes.size()), 0);
  const char *date, *time, *comment, *author, *org, *project, *subject;
  ASSERT_EQ(MDF_HeaderInfo(f, &date, &time, &comment, &author, &org, &project, &subject), 0);
  EXPECT_STREQ(date, "05:03:2024");
  EXPECT_STREQ(time, "12:34:56");
  EXPECT_STREQ(comment, "file comment");
  EXPECT_STREQ(author, "Tester");
  EXPECT_STREQ(subject, "Subj");
  MdfGroup* g = nullptr;
  ASSERT_EQ(MDF_OpenGroup(&g, f, 1, MDF_READ), 0);
  const char* tc = nullptr;
  uint16_t tn = 0;
  const double* ev = nullptr;
  ASSERT_EQ(MDF_TriggerInfo(g, &tc, &tn, &ev), 0);
  EXPECT_STREQ(tc, "edge");
  ASSERT_EQ(tn, 2);
  EXPECT_EQ(ev[3], 2.0);
  EXPECT_EQ(ev[5], 0.75);
  const char* gc;
  MDF_GroupComment(g, &gc);
  EXPECT_STREQ(gc, "sorted group");
  MdfChannel* c = nullptr;
  ASSERT_EQ(MDF_OpenChannel(&c, g, 1), 0);
  uint16_t type, bits, dt, conv;
  const char *name, *desc, *cm, *unit;
  ASSERT_EQ(MDF_ChannelInfo(c, &type, &bits, &dt, &name, &desc, &cm), 0);
  EXPECT_EQ(type, 1);
  EXPECT_STREQ(name, "t");
  EXPECT_STREQ(cm, "");
  const double* p;
  ASSERT_EQ(MDF_ChannelConversion(c, &conv, &unit, &p), 0);
  EXPECT_STREQ(unit, "s");
  EXPECT_EQ(p[1], 0.5);
  // Channel numbers start at 1 and this group has one channel, so 0 and 2 both miss. The status is
  // positive, so the calls after it still work.
  EXPECT_EQ(MDF_OpenChannel(&c, g, 0), 1002);
  EXPECT_EQ(MDF_OpenChannel(&c, g, 2), 1002);
  MdfGroup* g2 = nullptr;
  ASSERT_EQ(MDF_OpenGroup(&g2, f, 2, MDF_READ), 0);
  // Marks the log position so that the checks below can tell which statuses are logged: a missing
  // trigger or conversion adds no entry, a missing group adds one.
  size_t logged = event_log_count();
  EXPECT_EQ(MDF_TriggerInfo(g2, &tc, &tn, &ev), 1006);  // no trigger block: not logged
  ASSERT_EQ(MDF_OpenChannel(&c, g2, 1), 0);
  EXPECT_EQ(MDF_ChannelConversion(c, &conv, &unit, &p), 1004);
  EXPECT_EQ(event_log_count(), logged);
  // The file has three groups, so 4 is the first number out of range; it reappears in the logged
  // text.
  EXPECT_EQ(MDF_OpenGroup(&g2, f, 4, MDF_READ), 1001);
  ASSERT_EQ(event_log_count(), logged + 1);
  EXPECT_STREQ(event_log_at(logged)->text, "group not found 4");
  EXPECT_STREQ(event_log_at(logged)->source, "MDF-ERROR MESSAGE");
  EXPECT_EQ(event_log_at(logged)->category, EVENT_ERROR);
  MDF_CloseFile(f);
}

TEST_F(Mdf, GroupWithoutRecordsGivesTheZeroValue) {
  DataGroup dg;
  Group g;
  // The record count is left unset and no data is added. The raw value is then taken as zero, and
  // the linear conversion gives 5 + 2 * 0 = 5, although seeking to record 0 reports the end.
  g.record_size = 1;
  Chan c;
  c.name = "c", c.conv = 0, c.params = {5, 2};
  g.chans.push_back(c);
  dg.groups.push_back(g);
  auto bytes = build({dg});
  MdfFile* f = nullptr;
  ASSERT_EQ(MDF_OpenMemory(&f, bytes.data(), bytes.size()), 0);
  MdfGroup* gr = nullptr;
  ASSERT_EQ(MDF_OpenGroup(&gr, f, 1, MDF_READ), 0);
  EXPECT_EQ(MDF_SeekRecord(gr, 0, MDF_SEEK_SET), 1);
  MdfChannel* ch = nullptr;
  ASSERT_EQ(MDF_OpenChannel(&ch, gr, 1), 0);
  double v = 0;
  ASSERT_EQ(MDF_ReadValue(ch, &v), 0);
  EXPECT_EQ(v, 5);
  MDF_CloseFile(f);
}

// Versions the reader does not know are refused with the version named; 2.x
// files are read.
TEST_F(Mdf, VersionsAndByteOrder) {
  // The labels are padded to the eight bytes the field holds, because the whole field is
  // overwritten; the error text shows them without the padding.
  struct {
    const char* label;
    uint16_t byte_order;
    int16_t status;
    const char* text;
  } cases[] = {
      {"2.00    ", 0, 0, nullptr},
      {"2.10    ", 0, 0, nullptr},
      {"3.00    ", 0, -2004, "file format (memory): version \"3.00\" is not supported (2.x is read)"},
      {"4.10    ", 0, -2004, "file format (memory): version \"4.10\" is not supported (2.x is read)"},
      {"2.00    ", 1, -2004, "file format (memory): big-endian byte order is not supported"},
  };
  for (const auto& c : cases) {
    // A refused open leaves its status in force, so without this the next case would get the
    // result of the one before.
    MDF_Init("gtest");
    auto bytes = value_file();
    std::memcpy(&bytes[8], c.label, 8);
    bytes[24] = uint8_t(c.byte_order);
    MdfFile* f = nullptr;
    EXPECT_EQ(MDF_OpenMemory(&f, bytes.data(), bytes.size()), c.status) << c.label << c.byte_order;
    if (c.text) {
      EXPECT_STREQ(MDF_ErrorText(), c.text) << c.label;
    }
    if (f) MDF_CloseFile(f);
  }
  MDF_Init("gtest");
}

TEST_F(Mdf, StickyStatusUntilInit) {
  auto bytes = value_file();
  bytes[32] = 1;  // "MDF" but a reserved byte set
  MdfFile* f = nullptr;
  EXPECT_EQ(MDF_OpenMemory(&f, bytes.data(), bytes.size()), -2004);
  EXPECT_STREQ(MDF_ErrorText(), "file format (memory)");
  // The bytes are valid again, so the refusal that follows can only come from the status that was
  // kept.
  bytes[32] = 0;
  // Every further operation returns the same status ...
  EXPECT_EQ(MDF_OpenMemory(&f, bytes.data(), bytes.size()), -2004);
  MDF_Init("gtest");
  ASSERT_EQ(MDF_OpenMemory(&f, bytes.data(), bytes.size()), 0);
  MdfGroup* g = nullptr;
  // The null file sets -1001, and the next call fails with the same status although f is a good
  // handle.
  EXPECT_EQ(MDF_OpenGroup(&g, nullptr, 1, MDF_READ), -1001);
  uint16_t n;
  EXPECT_EQ(MDF_GroupCount(f, &n), -1001);
  // ... while closing still closes.
  EXPECT_EQ(MDF_CloseFile(f), 0);
  EXPECT_EQ(MDF_CloseFile(f), -1001);
  MDF_Init("gtest");
  // The address of a local variable stands in for a group, to show that a foreign pointer is
  // refused by status. MDF_Init before each of these calls keeps the earlier status from hiding
  // the new one.
  EXPECT_EQ(MDF_GroupChannelCount(reinterpret_cast<MdfGroup*>(&n), &n), -1002);
  MDF_Init("gtest");
  EXPECT_EQ(MDF_ReadValue(nullptr, nullptr), -1003);
  MDF_Init("gtest");
  MDF_Exit();
  EXPECT_EQ(MDF_OpenFile(&f, "x", MDF_READ), -1000);
}

TEST_F(Mdf, VaxDescriptionDoublesAndNoUpdate) {
  DataGroup dg;
  Group g;
  g.record_size = 1, g.records = 1;
  Chan c;
  c.name = "c", c.conv = 0, c.params = {0.5, -2.5};
  g.chans.push_back(c);
  dg.groups.push_back(g);
  dg.data = {4};
  dg.has_trigger = true, dg.triggers = {1.25, 0, 3};
  std::string p = write("vax.dat", build({dg}, 1));
  MdfFile* f = nullptr;
  ASSERT_EQ(MDF_OpenFile(&f, p.c_str(), MDF_READ), 0);
  // Raw 4 gives 0.5 - 2.5 * 4 = -9.5, which comes out right only if the conversion parameters were
  // read as VAX doubles.
  EXPECT_EQ(read_channel(f, 1, 1), std::vector<double>{-9.5});
  MdfGroup* gr;
  ASSERT_EQ(MDF_OpenGroup(&gr, f, 1, MDF_READ), 0);
  const double* ev;
  uint16_t tn;
  const char* tc;
  ASSERT_EQ(MDF_TriggerInfo(gr, &tc, &tn, &ev), 0);
  EXPECT_EQ(ev[0], 1.25);
  EXPECT_EQ(ev[2], 3.0);
  MDF_CloseFile(f);
  EXPECT_EQ(MDF_OpenFile(&f, p.c_str(), MDF_UPDATE), -2012);
}

// Damaged files give a status, never a crash: every cut of a file, links
// to the wrong block, a chain that loops, a block too small for its kind.
TEST_F(Mdf, DamagedFiles) {
  // Opens the bytes and reads up to ten rounds over the channels of each group. It returns the
  // last status seen, which includes the 1 for running past the last record. A group that fails to
  // open is skipped, but a negative status sticks and so is still returned.
  auto read_all = [](const std::vector<uint8_t>& bytes) {
    MDF_Init("gtest");
    MdfFile* f = nullptr;
    // An empty vector may return any pointer from data(), so a null one is passed explicitly for a
    // cut at 0.
    int16_t st = MDF_OpenMemory(&f, bytes.empty() ? nullptr : bytes.data(), bytes.size());
    if (st != 0) return st;
    uint16_t n = 0;
    MDF_GroupCount(f, &n);
    for (int g = 1; g <= n; ++g) {
      MdfGroup* gr;
      if ((st = MDF_OpenGroup(&gr, f, g, MDF_READ)) != 0) continue;
      uint16_t nc = 0;
      MDF_GroupChannelCount(gr, &nc);
      std::vector<MdfChannel*> cs;
      for (int c = 1; c <= nc; ++c) {
        MdfChannel* ch;
        if (MDF_OpenChannel(&ch, gr, c) == 0) cs.push_back(ch);
      }
      // The break below leaves only the channel loop; the test of st in this condition ends the
      // rounds as well.
      for (int r = 0; r < 10 && st == 0; ++r)
        for (MdfChannel* ch : cs) {
          double v;
          if ((st = MDF_ReadValue(ch, &v)) != 0) break;
        }
    }
    MDF_CloseFile(f);
    return st;
  };
  for (auto bytes : {value_file(), unsorted_file(2)}) {
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
      EXPECT_NE(read_all(part), 0) << cut;
    }
  }
  auto bytes = unsorted_file(1);
  // The link to the first data group stands at byte 68. Two of its bytes are enough, as the file
  // is far smaller than 64 KiB. In the block, offset 2 holds the size, 4 the next data group and 8
  // the first channel group.
  uint32_t dg = bytes[68] | bytes[69] << 8;
  auto looped = bytes;
  std::memcpy(&looped[dg + 4], &dg, 4);  // the first DG names itself as next
  EXPECT_EQ(read_all(looped), -2004);
  auto wrong = bytes;
  std::memcpy(&wrong[dg + 8], &dg, 4);  // first CG is a DG
  EXPECT_EQ(read_all(wrong), -2004);
  auto small = bytes;
  small[dg + 2] = 10;  // a DG of 10 bytes
  EXPECT_EQ(read_all(small), -2004);
  auto far = bytes;
  // Far beyond the end of the file, yet still positive when read as a signed 32-bit link.
  uint32_t beyond = 0x7FFFFFF0;
  std::memcpy(&far[dg + 8], &beyond, 4);
  EXPECT_EQ(read_all(far), -2004);
  // A record count far beyond the data of a group without ids.
  auto counted = value_file();
  // The unchanged file opens, so the status expected at the end comes from the altered record
  // count.
  MDF_Init("gtest");
  MdfFile* f;
  ASSERT_EQ(MDF_OpenMemory(&f, counted.data(), counted.size()), 0);
  MDF_CloseFile(f);
  // Finds the channel group by its two-letter mark and raises the record count at offset 22 from 2
  // to 0x7F0000FF. The bound keeps the last byte written, k + 25, inside the buffer.
  for (size_t k = 0; k + 26 <= counted.size(); ++k)
    if (counted[k] == 'C' && counted[k + 1] == 'G') counted[k + 22] = 0xFF, counted[k + 25] = 0x7F;
  EXPECT_EQ(read_all(counted), -2004);
}

TEST_F(Mdf, CreateAppendAndReadBack) {
  std::string p = path("new.dat");
  MDF_Init("WRITER");
  MdfFile* f = nullptr;
  ASSERT_EQ(MDF_OpenFile(&f, p.c_str(), MDF_CREATE), 0);
  ASSERT_EQ(MDF_SetFileComment(f, "made here"), 0);
  // Group A (written first, so it ends up second) and group B.
  for (int which = 0; which < 2; ++which) {
    MdfGroup* g = nullptr;
    ASSERT_EQ(MDF_OpenGroup(&g, f, 0, MDF_CREATE), 0);
    MDF_SetGroupComment(g, which == 0 ? "A" : "B");
    MdfChannel *t = nullptr, *v = nullptr, *b = nullptr;
    ASSERT_EQ(MDF_AddChannel(&t, g, 1, "time", "seconds", 64, 3), 0);
    ASSERT_EQ(MDF_AddChannel(&v, g, 0, "volt", "", 16, 1), 0);
    ASSERT_EQ(MDF_AddChannel(&b, g, 0, "flag", "", 3, 0), 0);
    double lin[2] = {0, 0.01};
    ASSERT_EQ(MDF_SetConversion(v, 0, "V", 2, lin), 0);
    for (int r = 0; r < 5; ++r) {
      // Adding the group index makes the times of group B start at 1, so the groups can be told
      // apart when they are read back.
      ASSERT_EQ(MDF_WriteValue(t, r * 0.001 + which), 0);
      // WriteValue takes the raw value: -100 is stored as it is, and the factor 0.01 turns it into
      // -1 on reading.
      ASSERT_EQ(MDF_WriteValue(v, -100 * r), 0);
      // The channel is 3 bits wide and unsigned, so 4 as the largest value still fits.
      ASSERT_EQ(MDF_WriteValue(b, r), 0);
      if (r < 4) {
        ASSERT_EQ(MDF_AppendRecord(g), 0);
      }
    }
    ASSERT_EQ(MDF_CloseGroup(g), 0);  // the last record goes out as the channels close
  }
  ASSERT_EQ(MDF_CloseFile(f), 0);

  auto bytes = read(p);
  ASSERT_GE(bytes.size(), 228u);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "2.00    ");
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 24), "WRITER  ");
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  char date[40];
  std::snprintf(date, sizeof date, "%02d:%02d:%04d", lt.tm_mday, lt.tm_mon + 1, lt.tm_year + 1900);
  // The header block starts at byte 64 and holds the date as day:month:year at offset 18, ten
  // characters long.
  EXPECT_EQ(std::string(bytes.begin() + 64 + 18, bytes.begin() + 64 + 28), date);

  ASSERT_EQ(MDF_OpenFile(&f, p.c_str(), MDF_READ), 0);
  uint16_t n = 0;
  MDF_GroupCount(f, &n);
  ASSERT_EQ(n, 2);
  MdfGroup* g;
  ASSERT_EQ(MDF_OpenGroup(&g, f, 1, MDF_READ), 0);
  const char* gc;
  MDF_GroupComment(g, &gc);
  EXPECT_STREQ(gc, "B");  // the group appended last comes first
  MDF_CloseGroup(g);
  const char* fc;
  // Outputs that are not wanted may be passed as null.
  MDF_HeaderInfo(f, nullptr, nullptr, &fc, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(fc, "made here");
  auto t = read_channel(f, 2, 1);
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[3], 0.003);
  EXPECT_EQ(read_channel(f, 1, 1)[4], 1.004);
  EXPECT_EQ(read_channel(f, 1, 2), (std::vector<double>{0, -1, -2, -3, -4}));
  EXPECT_EQ(read_channel(f, 1, 3), (std::vector<double>{0, 1, 2, 3, 4}));
  MDF_CloseFile(f);
}

TEST_F(Mdf, OneNewGroupAtATime) {
  MdfFile* f = nullptr;
  ASSERT_EQ(MDF_OpenFile(&f, path("one.dat").c_str(), MDF_CREATE), 0);
  MdfGroup *g = nullptr, *h = nullptr;
  ASSERT_EQ(MDF_OpenGroup(&g, f, 0, MDF_CREATE), 0);
  // The first new group is still open, so a second one is refused. The failed status also makes
  // the close below drop the output, which is why no file exists afterwards.
  EXPECT_EQ(MDF_OpenGroup(&h, f, 0, MDF_CREATE), -1009);
  EXPECT_EQ(MDF_OpenGroup(&h, f, 1, MDF_UPDATE), -1009);  // sticky
  MDF_CloseFile(f);
  EXPECT_NE(access(path("one.dat").c_str(), F_OK), 0);
}

TEST_F(Mdf, FailedCreateKeepsTheOldFile) {
  std::string p = write("old.dat", value_file());
  MdfFile* f = nullptr;
  ASSERT_EQ(MDF_OpenFile(&f, p.c_str(), MDF_CREATE), 0);
  MdfGroup* g;
  ASSERT_EQ(MDF_OpenGroup(&g, f, 0, MDF_CREATE), 0);
  MdfChannel* c;
  // A channel of zero bits is refused, and this puts the file being created into the failed state.
  EXPECT_EQ(MDF_AddChannel(&c, g, 0, "bad", "", 0, 0), -1007);
  // Closing returns 0 even though nothing is committed, so the result of the close alone does not
  // tell a caller that the file was written.
  EXPECT_EQ(MDF_CloseFile(f), 0);
  EXPECT_EQ(read(p), value_file());
  // No temporary file is left beside it.
  std::string cmd = "test $(ls '" + dir_ + "' | wc -l) -eq 1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(Mdf, UpdateRewritesARecord) {
  std::string p = write("upd.dat", value_file());
  MdfFile* f = nullptr;
  ASSERT_EQ(MDF_OpenFile(&f, p.c_str(), MDF_UPDATE), 0);
  MdfGroup* g;
  ASSERT_EQ(MDF_OpenGroup(&g, f, 1, MDF_UPDATE), 0);
  MdfChannel* c;
  ASSERT_EQ(MDF_OpenChannel(&c, g, 1), 0);
  ASSERT_EQ(MDF_SeekRecord(g, 1, MDF_SEEK_SET), 0);
  // The raw value 99 reads back as 1 + 2 * 99 = 199, while record 0 keeps its 21. WriteRecord puts
  // the changed record back in place.
  ASSERT_EQ(MDF_WriteValue(c, 99), 0);
  ASSERT_EQ(MDF_WriteRecord(g), 0);
  MDF_CloseFile(f);
  ASSERT_EQ(MDF_OpenFile(&f, p.c_str(), MDF_READ), 0);
  EXPECT_EQ(read_channel(f, 1, 1), (std::vector<double>{21, 199}));
  MdfGroup* rg;
  ASSERT_EQ(MDF_OpenGroup(&rg, f, 1, MDF_READ), 0);
  // The group was opened for reading only, so writing its record is refused.
  EXPECT_EQ(MDF_WriteRecord(rg), -1004);
  MDF_CloseFile(f);
}

TEST_F(Mdf, SortGivesEveryGroupItsOwnDataGroup) {
  for (uint16_t ids : {1, 2}) {
    // The attempt to sort a file onto itself leaves a negative status at the end of each pass,
    // which has to be cleared before the next.
    MDF_Init("gtest");
    DataGroup a, b;
    auto src = unsorted_file(ids);
    // A second unsorted data group: two DGs of two CGs each in the end.
    std::string in = write("unsorted.dat", src);
    std::string out = path("sorted.dat");
    EXPECT_EQ(MDF_SortState(in.c_str()), 1010);
    ASSERT_EQ(MDF_SortFile(in.c_str(), out.c_str()), 0);
    EXPECT_EQ(MDF_SortState(out.c_str()), 0);
    MdfFile* f;
    ASSERT_EQ(MDF_OpenFile(&f, out.c_str(), MDF_READ), 0);
    uint16_t n = 0;
    MDF_GroupCount(f, &n);
    ASSERT_EQ(n, 3);
    // The new chain runs in reverse: the last group comes first.
    EXPECT_EQ(read_channel(f, 1, 1), (std::vector<double>{10000, 10001, 10002})) << ids;
    EXPECT_EQ(read_channel(f, 2, 1), (std::vector<double>{10, 11, 12, 13})) << ids;
    EXPECT_EQ(read_channel(f, 3, 1), (std::vector<double>{0, 1, 2}));
    const char* fc;
    MDF_HeaderInfo(f, nullptr, nullptr, &fc, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(fc, "file comment");
    MDF_CloseFile(f);
    // Already sorted: 5, nothing written.
    std::string again = path("again.dat");
    // A positive status: the source is fine and there is nothing to do, so the calls after it
    // still run.
    EXPECT_EQ(MDF_SortFile(out.c_str(), again.c_str()), 5);
    EXPECT_NE(access(again.c_str(), F_OK), 0);
    // The destination may not be the source.
    EXPECT_EQ(MDF_SortFile(in.c_str(), in.c_str()), -2000);
    EXPECT_EQ(read(in), src);
    unlink(out.c_str());
  }
}

TEST_F(Mdf, InterruptedSortWritesNothing) {
  std::string in = write("unsorted.dat", unsorted_file(1));
  std::string out = path("sorted.dat");
  MDF_SetInterruptPoll([]() { return 1; });
  EXPECT_EQ(MDF_SortFile(in.c_str(), out.c_str()), -2013);
  // The poll is removed again so that it does not outlive this test.
  MDF_SetInterruptPoll(nullptr);
  EXPECT_STREQ(MDF_ErrorText(), "interrupted");
  EXPECT_NE(access(out.c_str(), F_OK), 0);
  std::string cmd = "test $(ls '" + dir_ + "' | wc -l) -eq 1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(Mdf, SortTwoUnsortedDataGroups) {
  auto make = [](uint8_t base) {
    DataGroup d;
    d.record_ids = 1;
    Group g1, g2;
    g1.record_id = 1, g1.record_size = 1, g1.records = 2;
    g2.record_id = 2, g2.record_size = 1, g2.records = 2;
    Chan c;
    c.name = "v";
    g1.chans.push_back(c), g2.chans.push_back(c);
    d.groups = {g1, g2};
    // Pairs of record id and value, interleaved: group 1 gets base and base + 1, group 2 gets base
    // + 10 and base + 11. With bases 0 and 100 the four groups have no value in common.
    d.data = {2, uint8_t(base + 10), 1, base, 1, uint8_t(base + 1), 2, uint8_t(base + 11)};
    return d;
  };
  std::string in = write("two.dat", build({make(0), make(100)}));
  std::string out = path("two_sorted.dat");
  ASSERT_EQ(MDF_SortFile(in.c_str(), out.c_str()), 0);
  MdfFile* f;
  ASSERT_EQ(MDF_OpenFile(&f, out.c_str(), MDF_READ), 0);
  uint16_t n = 0;
  MDF_GroupCount(f, &n);
  ASSERT_EQ(n, 4);
  // The order is reversed across both data groups: group 2 of the second one comes first, group 1
  // of the first one last.
  EXPECT_EQ(read_channel(f, 1, 1), (std::vector<double>{110, 111}));
  EXPECT_EQ(read_channel(f, 2, 1), (std::vector<double>{100, 101}));
  EXPECT_EQ(read_channel(f, 3, 1), (std::vector<double>{10, 11}));
  EXPECT_EQ(read_channel(f, 4, 1), (std::vector<double>{0, 1}));
  MDF_CloseFile(f);
}

TEST_F(Mdf, PopLevelClosesTheFilesOfItsLevel) {
  auto bytes = value_file();
  MdfFile *outer = nullptr, *inner = nullptr;
  ASSERT_EQ(MDF_OpenMemory(&outer, bytes.data(), bytes.size()), 0);
  MDF_PushLevel();
  ASSERT_EQ(MDF_OpenMemory(&inner, bytes.data(), bytes.size()), 0);
  MDF_PopLevel();
  uint16_t n;
  // The outer file was opened before the level was pushed, so it survives the pop.
  EXPECT_EQ(MDF_GroupCount(outer, &n), 0);
  MDF_Init("gtest");
  ASSERT_EQ(MDF_OpenMemory(&outer, bytes.data(), bytes.size()), 0);
  MDF_PushLevel();
  ASSERT_EQ(MDF_OpenMemory(&inner, bytes.data(), bytes.size()), 0);
  MDF_PopLevel();
  // The handle of the inner file is no longer accepted. This check comes last because its negative
  // status sticks.
  EXPECT_EQ(MDF_GroupCount(inner, &n), -1001);
}
