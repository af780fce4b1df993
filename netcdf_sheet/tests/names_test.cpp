// The valid-name rule: mapping, the fallbacks, uniqueness in a file and
// the limit of a name buffer.
#include <gtest/gtest.h>

#include <string>

#include "nc/lm_nc.h"
#include "ncdf/ncdf_names.h"

using ncdf::MakeValidAttName;
using ncdf::MakeValidVarName;

TEST(ValidNames, WithoutFile) {
  struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"3 \xD6ls\xE4ule/2", "_3_Olsaule_2"}, {"", "Chan1"}, {nullptr, "Chan1"},
      {"Temp_1", "Temp_1"}, {"\xC4\xD6\xDC\xE4\xF6\xFC\xDF", "AOUaous"}, {"a-b c.d", "a_b_c_d"},
      {"\xE9t\xE9", "_t_"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeValidVarName(-1, c.text), c.name) << (c.text ? c.text : "(null)");
  // 125 characters at most, and the leading underscore comes after the cut.
  EXPECT_EQ(MakeValidVarName(-1, std::string(200, 'a').c_str()), std::string(125, 'a'));
  EXPECT_EQ(MakeValidVarName(-1, ("9" + std::string(200, 'a')).c_str()), "_9" + std::string(124, 'a'));
  EXPECT_EQ(MakeValidAttName(-1, -1, nullptr, true), "Attrib1");
}

TEST(ValidNames, UniqueInFile) {
  int id = lm_nc::nccreate_diskless("names.nc");
  ASSERT_GE(id, 0);
  int dim = lm_nc::ncdimdef(id, "n", 1);
  lm_nc::ncvardef(id, "T", lm_nc::kDouble, 1, &dim);
  lm_nc::ncvardef(id, "T0", lm_nc::kDouble, 1, &dim);
  EXPECT_EQ(MakeValidVarName(id, "T"), "T1");
  EXPECT_EQ(MakeValidVarName(id, "U"), "U");
  // Error options are quiet while probing and restored afterwards.
  lm_nc::ncseterroptions(2);
  EXPECT_EQ(MakeValidVarName(id, "T"), "T1");
  EXPECT_EQ(lm_nc::ncseterroptions(0), 2);

  // 1000 collisions: base and base0 .. base998 are taken.
  lm_nc::ncvardef(id, "X", lm_nc::kDouble, 1, &dim);
  for (int k = 0; k < 998; ++k)
    ASSERT_GE(lm_nc::ncvardef(id, ("X" + std::to_string(k)).c_str(), lm_nc::kDouble, 1, &dim), 0);
  EXPECT_EQ(MakeValidVarName(id, "X"), "X998");
  lm_nc::ncvardef(id, "X998", lm_nc::kDouble, 1, &dim);
  EXPECT_EQ(MakeValidVarName(id, "X"), "");

  // A long base is cut so that base + "998" fits 127 characters.
  std::string base(125, 'L');
  std::string v = MakeValidVarName(id, base.c_str());
  EXPECT_EQ(v, std::string(124, 'L'));
  ASSERT_GE(lm_nc::ncvardef(id, v.c_str(), lm_nc::kDouble, 1, &dim), 0);
  std::string next = MakeValidVarName(id, base.c_str());
  EXPECT_EQ(next, std::string(124, 'L') + "0");
  EXPECT_GE(lm_nc::ncvardef(id, next.c_str(), lm_nc::kDouble, 1, &dim), 0);

  // Attributes: base, base_2, base_3 ...; with overwrite the base itself.
  const char abc[] = "abc";
  lm_nc::ncattput(id, -1, "Title", lm_nc::kChar, 4, abc);
  EXPECT_EQ(MakeValidAttName(id, -1, "Title", false), "Title_2");
  EXPECT_EQ(MakeValidAttName(id, -1, "Title", true), "Title");
  lm_nc::ncattput(id, -1, "Title_2", lm_nc::kChar, 4, abc);
  EXPECT_EQ(MakeValidAttName(id, -1, "Title", false), "Title_3");
  EXPECT_EQ(MakeValidAttName(id, 0, "Title", false), "Title");
  // A variable that does not exist: the base as it is.
  EXPECT_EQ(MakeValidAttName(id, 4711, "Title", false), "Title");
  std::string att = MakeValidAttName(id, -1, std::string(125, 'A').c_str(), false);
  EXPECT_EQ(att.size(), 123u);
  lm_nc::ncabort(id);
}
