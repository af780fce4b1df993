// The typed value-list parser: tokens written as "type:text" joined by "|"
// (a record end as "6"), with the record count and the widest record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ncdf/ncdf_value_list.h"

namespace {

struct Parsed {
  std::string tokens;
  int records = -1, most = -1;
};

Parsed parse(const char* text, int sep = ',', char decimal = '.', char record_end = 0) {
  Parsed p;
  ncdf::ValueToken* head = ncdf::ParseValueList(text, sep, decimal, record_end, &p.records, &p.most);
  for (ncdf::ValueToken* t = head; t; t = t->next) {
    if (!p.tokens.empty()) p.tokens += "|";
    p.tokens += t->type == ncdf::kValueRecordEnd ? std::string("6") : std::to_string(t->type) + ":" + t->text;
  }
  ncdf::FreeValueList(head);
  return p;
}

struct Case {
  const char* text;
  int sep;
  char decimal;
  char record_end;
  const char* tokens;
  int records, most;
};

const Case kCases[] = {
    // kinds of fields
    {"1,2.5,abc", ',', '.', 0, "2:1|3:2.5|4:abc|6", 1, 3},
    {",,7", ',', '.', 0, "1:|1:|2:7|6", 1, 3},
    {"1,", ',', '.', 0, "2:1|1:|6", 1, 2},
    {"1,,2", ',', '.', 0, "2:1|1:|2:2|6", 1, 3},
    {",", ',', '.', 0, "1:|1:|6", 1, 2},
    {"", ',', '.', 0, "6", 1, 0},
    {"0.1235", ',', '.', 0, "3:0.1235|6", 1, 1},
    // blanks after a comma stay in the field; the field is still a number
    {"1, 2, 70000", ',', '.', 0, "2:1|2: 2|2: 70000|6", 1, 3},
    {" 3.5 ", ',', '.', 0, "3: 3.5 |6", 1, 1},
    // integers are values equal to their 32-bit truncation
    {"1e3,2147483647,2147483648,-2147483648,1.0", ',', '.', 0,
     "2:1e3|2:2147483647|3:2147483648|2:-2147483648|2:1.0|6", 1, 5},
    {"3.4028234663852885981e+38", ',', '.', 0, "3:3.4028234663852885981e+38|6", 1, 1},
    // not decimal numbers: hexadecimal, inf, nan, a lone sign or point, trailing junk, overflow
    {"0x10,inf,nan,-,.,1e,2x,1e999", ',', '.', 0, "4:0x10|4:inf|4:nan|4:-|4:.|4:1e|4:2x|4:1e999|6", 1, 8},
    // quotes keep separators; doubled quotes give one
    {"\"a,b\",c", ',', '.', 0, "4:a,b|4:c|6", 1, 2},
    {"\"say \"\"hi\"\"\",1", ',', '.', 0, "4:say \"hi\"|2:1|6", 1, 2},
    {"\"12\"", ',', '.', 0, "2:12|6", 1, 1},
    // a quote inside an unquoted field is a plain character; the comma still ends the field
    {"ab\"c,d", ',', '.', 0, "4:ab\"c|4:d|6", 1, 2},
    // after the closing quote the field goes on up to the separator
    {"\"a\"b,c", ',', '.', 0, "4:ab|4:c|6", 1, 2},
    // an unclosed quote runs to the end of the text
    {"\"a,b", ',', '.', 0, "4:a,b|6", 1, 1},
    // blank-separated records
    {"1  2\n3 4 5", ncdf::kSepBlanks, '.', '\n', "2:1|2:2|6|2:3|2:4|2:5|6", 2, 3},
    {"\t1\t 2", ncdf::kSepBlanks, '.', 0, "2:1|2:2|6", 1, 2},
    {"1  2", ncdf::kSepBlank, '.', 0, "2:1|1:|2:2|6", 1, 3},
    // a decimal comma
    {"1,5;2", ';', ',', 0, "3:1.5|2:2|6", 1, 2},
    {"a,b;1,5,5", ';', ',', 0, "4:a,b|4:1,5,5|6", 1, 2},
    // line ends: CR LF is one; CR alone is one; Ctrl-Z ends the text
    {"1\r\n2", ',', '.', '\n', "2:1|6|2:2|6", 2, 1},
    {"1\r2", ',', '.', '\n', "2:1|6|2:2|6", 2, 1},
    {"1,2\x1a,3", ',', '.', 0, "2:1|2:2|6", 1, 2},
    // without a record-end character a line end is part of a field
    {"a\nb,1", ',', '.', 0, "4:a\nb|2:1|6", 1, 2},
    // empty records
    {"\n\n1", ',', '.', '\n', "6|6|2:1|6", 3, 1},
    {",\n", ',', '.', '\n', "1:|1:|6|6", 2, 2},
};

TEST(ValueList, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Parsed p = parse(c.text, c.sep, c.decimal, c.record_end);
    EXPECT_EQ(p.tokens, c.tokens);
    EXPECT_EQ(p.records, c.records);
    EXPECT_EQ(p.most, c.most);
  }
}

TEST(ValueList, CallerTextAndNullAreSafe) {
  char text[] = "1\n2";
  ncdf::ValueToken* head = ncdf::ParseValueList(text, ',', '.', '\n', nullptr, nullptr);
  EXPECT_STREQ(text, "1\n2");  // read from a copy
  ncdf::FreeValueList(head);
  EXPECT_EQ(parse(nullptr).tokens, "6");
  ncdf::FreeValueList(nullptr);
}

TEST(ValueList, LongListsDoNotOverflowTheParser) {
  std::string text;
  for (int k = 0; k < 50000; ++k) text += std::to_string(k) + ",";
  Parsed p = parse(text.c_str());
  EXPECT_EQ(p.most, 50001);
  EXPECT_EQ(p.records, 1);
}

TEST(ValueList, TraceLinesCarryThePrefix) {
  setenv("YYDEBUG", "1", 1);
  testing::internal::CaptureStderr();
  parse("1");
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("YYDEBUG");
  ASSERT_FALSE(err.empty());
  size_t start = 0;
  while (start < err.size()) {
    EXPECT_EQ(err.compare(start, 3, "STF"), 0) << err.substr(start, 40);
    size_t nl = err.find('\n', start);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  testing::internal::CaptureStderr();
  parse("1");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
