// The shared stored form of datasets: the three texts in one string, and
// the data blob of record 140.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagram/dataset_common.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"

namespace {

TEST(DataSetTexts, SplitTable) {
  struct {
    const char* stored;
    const char* name;
    const char* legend;
    const char* info;
  } cases[] = {
      {"Data1*!&Pressure*!&run 4", "Data1", "Pressure", "run 4"},
      {"Data1*!&Pressure", "Data1", "Pressure", "old info"},  // info left as it was
      {"Data1*@$Pressure*@$run 4", "Data1", "Pressure", "*@$run 4"},
      {"Data1*@$Pressure", "Data1", "Pressure", "old info"},
      {"Data1", "Data1", "old legend", "old info"},
      {"*!&*!&", "", "", ""},
      {"a*!&b*!&c*!&d", "a", "b", "c*!&d"},
  };
  for (const auto& c : cases) {
    std::string name = "old name", legend = "old legend", info = "old info";
    SplitDataSetTexts(c.stored, &name, &legend, &info);
    EXPECT_EQ(name, c.name) << c.stored;
    EXPECT_EQ(legend, c.legend) << c.stored;
    EXPECT_EQ(info, c.info) << c.stored;
  }
  EXPECT_EQ(JoinDataSetTexts("Data1", "", ""), "Data1*!&*!&");
  EXPECT_FALSE(IsStorableDataSetText("a*!&b"));
  EXPECT_TRUE(IsStorableDataSetText("a*@$b"));
}

std::vector<uint8_t> Written(CSerData& d) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store);
  d.NewSerialize(ar);
  ar.Close();
  return f.Data();
}

void Read(CSerData& d, const std::vector<uint8_t>& bytes) {
  fc::CMemFile f(bytes.data(), bytes.size());
  fc::CArchive ar(&f, fc::CArchive::load);
  d.NewSerialize(ar);
}

TEST(SerData, Record140RoundTripAndRefusals) {
  CSerData d;
  d.SetData({1, 2, 3});
  std::vector<uint8_t> bytes = Written(d);
  // Tag 140, size 4, the count 3, then the bytes the size does not cover.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{140, 4, 3, 0, 0, 0, 1, 2, 3}));
  CSerData back;
  Read(back, bytes);
  EXPECT_EQ(back.Data(), d.Data());
  // Another size field is read all the same; another tag is refused.
  bytes[1] = 9;
  Read(back, bytes);
  EXPECT_EQ(back.Data(), d.Data());
  bytes[0] = 141;
  try {
    Read(back, bytes);
    FAIL() << "no exception";
  } catch (const fc::CArchiveException& e) {
    EXPECT_EQ(e.m_cause, fc::CArchiveException::badSchema);
  }
  // A count beyond the bytes there ends in end-of-file, before memory for
  // it is taken.
  std::vector<uint8_t> huge = {140, 4, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2};
  try {
    Read(back, huge);
    FAIL() << "no exception";
  } catch (const fc::CArchiveException& e) {
    EXPECT_EQ(e.m_cause, fc::CArchiveException::endOfFile);
  }
  // An empty blob is not written.
  CSerData empty;
  EXPECT_THROW(Written(empty), fc::CArchiveException);
}

}  // namespace
