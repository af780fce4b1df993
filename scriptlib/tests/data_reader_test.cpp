// The data-file reader step by step: the numbers of a cell (and that they
// are the text import's numbers), the sample, the decision of the reading,
// the header's names and the pass, each on the rows that concern it; then
// whole files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data_reader_steps.h"
#include "lib_functions.h"
#include "lmlib_harness.h"
#include "xlib/x_interrupt.h"

namespace {

using namespace lmlib::datafile;

// A text as a regular file, `chunk` bytes a read (so that records, UTF-16
// pairs and the look past a stop cross reads).
class Text : public Source {
 public:
  explicit Text(std::string t, size_t chunk = 5) : t_(std::move(t)), chunk_(chunk) {}
  size_t Read(char* buf, size_t n) override {
    size_t k = std::min({n, chunk_, t_.size() - pos_});
    std::memcpy(buf, t_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  uint64_t Size() const override { return t_.size(); }

 private:
  std::string t_;
  size_t chunk_, pos_ = 0;
};

Outcome read_text(const std::string& t, bool german = false) {
  Text src(t);
  return read(src, german);
}

// The first steps over a text, kept alive for the views of the sample.
struct Steps {
  explicit Steps(std::string t) : src(std::move(t)), dec(src), recs(dec) {
    sampled = take_sample(recs, dec, Words{}, &s, &reason);
    decided = sampled && decide(s, Words{}, &d, &reason);
  }
  Text src;
  Decoder dec;
  Records recs;
  Sample s;
  Decision d;
  std::string reason;
  bool sampled = false, decided = false;
};

const double kInf = HUGE_VAL;

TEST(DataReader, CellNumbers) {
  struct Case {
    const char* text;
    char decimal, group;
    bool ok;
    double want;
  } cases[] = {
      {"5,", ',', 0, true, 5},  // a decimal comma with no digits after it, as "5."
      {"5.", '.', 0, true, 5},
      {",5", ',', 0, true, 0.5},
      {",", ',', 0, false, 0},
      {"1e400", '.', 0, true, kInf},
      {"-1e400", '.', 0, true, -kInf},
      {"1,5e400", ',', 0, true, kInf},
      {"1e-400", '.', 0, true, 0},
      {"0x10", '.', 0, true, 16},
      {"-0x1A", '.', 0, true, -26},
      {"0x1.8p3", '.', 0, true, 12},
      {"0x1,8p3", ',', 0, true, 12},
      {"0X10", ',', '.', true, 16},
      {"0x", '.', 0, false, 0},
      {"0x-1", '.', 0, false, 0},
      {"0xG", '.', 0, false, 0},
      {"inf", '.', 0, true, kInf},
      {"-Infinity", ',', 0, true, -kInf},
      {"1.013,25", ',', '.', true, 1013.25},
      {"1,5", '.', 0, false, 0},
  };
  for (const Case& c : cases) {
    double v = -1;
    const bool ok = parse_number(c.text, c.text + std::strlen(c.text), c.decimal, c.group, &v);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok && c.ok) {
      EXPECT_EQ(v, c.want) << c.text;
    }
  }
}

// A data file reads a number as the text import (FileToField2,
// StringToField2) reads it: one rule for every function that reads text
// into numbers.
TEST(DataReader, NumbersAsTheTextImportReadsThem) {
  const char* cells[] = {"0x10", "-0x1A", "0x1.8p3", "1e400", "-1e400", "1e-400", "5.", "inf", "-Infinity",
                         "+2.5", "1E5", ".5", "0x1p-2000"};
  for (const char* cell : cells) {
    lmtest::Args a;
    a.text((std::string("1 ") + cell).c_str());
    CallInfo ci{0, 1, 1, nullptr};
    Datum* r = StringToField2_(a.data(), &ci);
    ASSERT_NE(r, nullptr) << cell;
    ASSERT_EQ(r[1].u.m.count, 2) << cell;
    const double want = r[1].u.m.re[2];
    vn_FreeMatrix(&r[1]);
    x_free(r);
    const Outcome o = read_text(std::string("x y\n1 ") + cell + "\n2 3\n");
    ASSERT_TRUE(o.ok) << cell << ": " << o.reason;
    EXPECT_EQ(o.columns[1][0], want) << cell;
  }
}

TEST(DataReader, Sample) {
  // UTF-16 without a byte-order mark reads as with one.
  for (bool big : {false, true}) {
    std::string t;
    for (char c : std::string("Zeit;Wert\n1,5;2\n3;4\n")) t += big ? std::string{'\0', c} : std::string{c, '\0'};
    Steps st(t);
    ASSERT_TRUE(st.sampled) << st.reason;
    ASSERT_EQ(st.s.lines.size(), 3u);
    EXPECT_EQ(st.s.lines[1], "1,5;2");
    EXPECT_TRUE(st.dec.utf16());
  }
  // Lines of text alone, or nothing: refused before any decision.
  struct Case {
    const char* text;
    size_t n;
    const char* reason;
  } cases[] = {
      {"", 0, "the file is empty."},
      {"\n", 1, "the file is empty."},
      {"a;b\nc;d\n", 8, "no line holds two numbers, a value of x and one of y."},
  };
  for (const Case& c : cases) {
    Steps st(std::string(c.text, c.n));
    EXPECT_FALSE(st.sampled);
    EXPECT_EQ(st.reason, c.reason) << c.text;
  }
  // Zero bytes alone say so, not that the file is empty.
  {
    Steps st(std::string(10, '\0'));
    EXPECT_FALSE(st.sampled);
    EXPECT_EQ(st.reason, "the file holds 10 bytes, every one a zero byte: no text.");
  }
}

// A large file of zero bytes (2 GB) is told by its first megabyte, not
// read to its end.
class Zeros : public Source {
 public:
  size_t Read(char* buf, size_t n) override {
    n = size_t(std::min<uint64_t>(n, kSize - pos));
    std::memset(buf, 0, n);
    pos += n;
    return n;
  }
  uint64_t Size() const override { return kSize; }
  static constexpr uint64_t kSize = uint64_t(2) << 30;
  uint64_t pos = 0;
};

TEST(DataReader, ZeroBytesNotReadWhole) {
  Zeros src;
  const Outcome o = read(src, false);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.reason.rfind("the file holds no text: it starts with ", 0), 0u) << o.reason;
  EXPECT_NE(o.reason.find(" zero bytes, and what follows them is not read."), std::string::npos) << o.reason;
  EXPECT_LT(src.pos, uint64_t(4) << 20);
  Zeros de;
  EXPECT_EQ(read(de, true).reason.rfind("Die Datei enthält keinen Text: sie beginnt mit ", 0), 0u);
}

// Each row: a file, and the reading decided for it (separator, decimal
// mark, grouping, cells a line) or the start of the reason it is refused.
TEST(DataReader, Decision) {
  struct Case {
    std::string text;
    char sep, decimal, group;
    size_t cells;
    const char* reason;
  } cases[] = {
      // Two columns of whole numbers, as the commonest file writes them.
      {"x,y\n0,1\n1,2\n", ',', '.', 0, 2, nullptr},
      {"x,y\r\n0,1\r\n1,2\r\n", ',', '.', 0, 2, nullptr},
      {"x,y\r0,1\r1,2\r", ',', '.', 0, 2, nullptr},
      {"0,1\n1,2\n", ',', '.', 0, 2, nullptr},
      {"100,200\n300,400\n", ',', '.', 0, 2, nullptr},
      {"x,y\n1,2\n,3\n3,4\n", ',', '.', 0, 2, nullptr},
      // A header that splits at the same commas: two columns, leading
      // zeros or not.
      {"x,y\n0,05\n1,10\n", ',', '.', 0, 2, nullptr},
      // One column of decimal commas is no file to plot, and the reason
      // says so: a line does hold two numbers read another way.
      {"1,5\n2,25\n-0,5E-3\n", 0, 0, 0, 0,
       "every line of numbers reads as one number with decimal commas: a file of one column, no value of y beside x."},
      {"1,2960E+305\n2,5\n", 0, 0, 0, 0, "every line of numbers reads as one number with decimal commas"},
      {"1,05\n2,10\n3\n", 0, 0, 0, 0, "every line of numbers reads as one number with decimal commas"},
      // A line with two numbers and text, and no column of text: that line
      // is why, not that no line holds two numbers.
      {"a 1 2\n3\n4\n5\n", 0, 0, 0, 0,
       "line 1 holds text beside its numbers (\"a 1 2\"), as every line with two numbers does"},
      // Decimal commas, a gap in y written without its separator.
      {"1,5;2,5\n3,5\n4,5;5,5\n", ';', ',', 0, 2, nullptr},
      {"1,5;2,5\n5,;3,5\n", ';', ',', 0, 2, nullptr},
      {"Zeit;Druck\n0;1.013,25\n", ';', ',', '.', 2, nullptr},
      {"x\ty\n1.5\t-665 481.41\n2.5\t3.5\n", '\t', '.', ' ', 2, nullptr},
      // A line of more cells than the others does not widen the file.
      {"1 2,5\n2 1 013,25\n3 4,5\n", ' ', ',', 0, 2, nullptr},
      {"x,y\n1,2\n1,000,3\n4,5\n", ',', '.', 0, 2, nullptr},
      // Unless the header names as many columns.
      {"x y z\n1 2 3\n4 5\n6 7\n", ' ', '.', 0, 3, nullptr},
      {"0x10 1\n0x20 2\n", ' ', '.', 0, 2, nullptr},
      // Lines of only x among decimal commas, however many: no reading but
      // semicolons with decimal commas reads the lines of two.
      {"a;b\n1,5;2,5\n2,5;3,5\n3,4\n4,5\n", ';', ',', 0, 2, nullptr},
      {"1,5;3,25\n2,5;6,25\n3,5;9,25\n4,5\n5,5;15,25\n6,5\n7,5;21,25\n", ';', ',', 0, 2, nullptr},
      {"1,5\t3,25\n2,5\t6,25\n4,5\n5,5\t15,25\n6,5\n", '\t', ',', 0, 2, nullptr},
      {"1,5 3,25\n2,5 6,25\n4,5\n5,5 15,25\n6,5\n", ' ', ',', 0, 2, nullptr},
      // Lines written two ways: no one reading reads them.
      {"1.5;2.5\n3.5;4.5\n5,5;6,5\n", 0, 0, 0, 0,
       "line 1 reads as numbers with semicolons between them and decimal points, line 3 only with semicolons "
       "between them and decimal commas; read either way, values would be wrong."},
      // A last line without its line end votes as every line does.
      {"1;2\n3;4\n5,5;6,5", ';', ',', 0, 2, nullptr},
      {"823;722\n39,357;-91,459", ';', ',', 0, 2, nullptr},
      // A mark is never both separator and decimal mark: one column.
      {"33.809,458\n+120.188.940,53\n-2.065,6\n819.281,67\n", 0, 0, 0, 0,
       "every line of numbers reads as one number with decimal commas and points between thousands: a file of one "
       "column"},
      // A reading that plots a line as gaps (more cells than its table) does
      // not read it: one column of commas between thousands.
      {"# a note\n3,135.0\n17.25\n5,967,944.39\n0.42\n", 0, 0, 0, 0,
       "every line of numbers reads as one number with decimal points and commas between thousands"},
      {"1 5\n0.5\n-2\n", ' ', '.', 0, 2, nullptr},
      // Names at commas decide two columns, lines of only x among them.
      {"Torque,Kraft\n4725,4616\n141,2338\n670\n2901,385\n3543,4940\n4815\n1992,3233\n", ',', '.', 0, 2,
       nullptr},
      // One name over one column of decimal commas says one column; no
      // name, and the two columns of whole numbers are read (and said).
      {"Wert\n1,5\n2,5\n3,5\n", 0, 0, 0, 0,
       "line 1 names one column (\"Wert\"), and every line below it reads as one number with decimal commas: a file "
       "of one column"},
      {"Wert\r\n\r\n1,5\r\n2,5\r\n", 0, 0, 0, 0, "line 1 names one column (\"Wert\")"},
      {"1,5\n2,5\n3,5\n4,5\n", ',', '.', 0, 2, nullptr},
      {"x,y\n1,5\n2,5\n", ',', '.', 0, 2, nullptr},
      // A line of only x is a gap in y, the last one cut short too; a row
      // with a cell of text below the names is no header.
      {"x,y\n10,20\n30\n40,50\n", ',', '.', 0, 2, nullptr},
      {"10,20\n30,40\n50", ',', '.', 0, 2, nullptr},
      // Without a header too, in the middle or at the end with a line end.
      {"10,20\n30\n40,50\n", ',', '.', 0, 2, nullptr},
      {"10,20\r\n30\r\n40,50\r\n", ',', '.', 0, 2, nullptr},
      {"1,3\n2,6\n3,9\n1000\n", ',', '.', 0, 2, nullptr},
      {"1,3\n2,6\n3,9\n1000", ',', '.', 0, 2, nullptr},
      {"10 20\n30\n40 50\n", ' ', '.', 0, 2, nullptr},
      {"100 200\n300\n400 500\n", ' ', '.', 0, 2, nullptr},
      // Lines of whole numbers alone read as well either way: without a
      // name above them, two columns.
      {"1,5\n2\n3\n4,5\n", ',', '.', 0, 2, nullptr},
      {std::string("x,y\n1,2\n2,5\n3\0,3\n4,6\n", 21), ',', '.', 0, 2, nullptr},
      {"x,y\n1,#DIV/0!\n2,3\n3,4\n", ',', '.', 0, 2, nullptr},
      // A column of text on every line says which and what.
      {"t;U\n1;5 V\n2;6 V\n", 0, 0, 0, 0, "column 2 holds text on every line with numbers (the first: line 2, \"5 V\")"},
      {"t;p\n1;50%\n2;60%\n", 0, 0, 0, 0, "column 2 holds text on every line with numbers (the first: line 2, \"50%\")"},
      {"t;y\n12:00:01;5\n12:00:02;6\n", 0, 0, 0, 0,
       "column 1 holds text on every line with numbers (the first: line 2, \"12:00:01\")"},
      {"date,y\n2024-01-01,5\n2024-01-02,6\n", 0, 0, 0, 0,
       "column 1 holds text on every line with numbers (the first: line 2, \"2024-01-01\")"},
      {"Zeit [s] 1 2 3\nDruck [C] 4 5 6\n", 0, 0, 0, 0,
       "column 1 holds text on every line with numbers (the first: line 1, \"Zeit\")"},
      // A line that cannot be a column's name above comma pairs of whole
      // numbers does not make them one column of decimal commas.
      {"# logger KV-43\n269,4910\n1613,1093\n3400,117\n", ',', '.', 0, 2, nullptr},
      {"Title: test bench 649\n269,4910\n1613,1093\n3400,117\n", ',', '.', 0, 2, nullptr},
      {"[Header]\n269,4910\n1613,1093\n3400,117\n", ',', '.', 0, 2, nullptr},
      {"Channels\t428\tactive\n269,4910\n1613,1093\n3400,117\n", ',', '.', 0, 2, nullptr},
      {"Sample rate = 100 Hz\n269,4910\n1613,1093\n3400,117\n", ',', '.', 0, 2, nullptr},
      {"2024-05-01 12:00:00\n269,4910\n1613,1093\n3400,117\n", ',', '.', 0, 2, nullptr},
      {"\"Generated by logger, version 2,5\"\n269,4910\n1613,1093\n3400,117\n", ',', '.', 0, 2, nullptr},
      // Nor does a comment name columns however a reading splits it:
      // tabs, not the blanks that split "# logger KV-43" into three.
      {"# logger KV-43\n\"1,5\"\t\"-2 000,5\"\t\"3\"\nN/A\t \t\"4,25\"\n\"5\"\t\"6\"\t\"7\"\n", '\t', ',', ' ', 3,
       nullptr},
      // A last line of only x in decimal commas, cut short: the lines above
      // decide, whatever the separator.
      {"x;y\n1,5;2,5\n3,5;4,5\n75,25", ';', ',', 0, 2, nullptr},
      {"x;y\n1,5;2,5\n3,5;4,5\n75,25\n", ';', ',', 0, 2, nullptr},
      {"x\ty\r\n1,5\t2,5\r\n3,5\t4,5\r\n75,25", '\t', ',', 0, 2, nullptr},
      {"1,5 2,5\n3,5 4,5\n75,25", ' ', ',', 0, 2, nullptr},
      // A file of one line with no line end is that line.
      {"100,200", ',', '.', 0, 2, nullptr},
      {"x;y\n1,5;2,5", ';', ',', 0, 2, nullptr},
      {"x;y\n1,5;2,5\n3,5", ';', ',', 0, 2, nullptr},
      // The order of the lines does not decide.
      {"2\n3\n1,5\n4,5\n", ',', '.', 0, 2, nullptr},
      {"1,5\n2\n4,5\n3\n", ',', '.', 0, 2, nullptr},
      {"a;b\n3,4\n1,5;2,5\n4,5\n2,5;3,5\n", ';', ',', 0, 2, nullptr},
      {"1,5;2,5\n3,5\n4,5\n5,5;6,5\n", ';', ',', 0, 2, nullptr},
      // One such line among many is a gap in y wherever it stands.
      {"1,5;2,5\n3,5\n5,5;6,5\n", ';', ',', 0, 2, nullptr},
      {"3,5\n1,5;2,5\n5,5;6,5\n", ';', ',', 0, 2, nullptr},
      // Text in x of the first row below the names keeps the names.
      {"x,y\n#DIV/0!,1\n2,3\n", ',', '.', 0, 2, nullptr},
      // Two readings into columns that read as many lines: the names at one
      // reading's separator decide, then the signs of the numbers; a
      // comma right after a number grouped by blanks is a decimal comma.
      {"t T\n0,5 293,15\n1,5 293,25\n2,5 294,05\n3,5 294,85\n", ' ', ',', 0, 2, nullptr},
      {"0,5 293,15\n1,5 293,25\n2,5 294,05\n3,5 294,85\n", ' ', ',', 0, 2, nullptr},
      // Whole x beside y of three digits at blanks reads as well as one
      // number grouped by blanks ("1 293,15" as 1293.15); no number shows
      // the blank a thousands mark (none under 1,000 without it, none
      // holding it twice): columns, and the note names the other reading.
      {"1 293,15\n2 293,25\n3 294,05\n", ' ', ',', 0, 2, nullptr},
      {"1 293.15\n2 293.25\n3 294.05\n", ' ', '.', 0, 2, nullptr},
      // A whole number under 1,000 among them reads as well as a line of
      // only x: it shows nothing, wherever it stands and under words at
      // blanks; one with a decimal part shows the blank a thousands mark.
      {"1 293.15\n2 293.25\n3 294.05\n4\n", ' ', '.', 0, 2, nullptr},
      {"1 293,15\n2 293,25\n3\n4 294,05\n", ' ', ',', 0, 2, nullptr},
      {"x y\n1 293.15\n2 293.25\n3 294.05\n4\n", ' ', '.', 0, 2, nullptr},
      {"1 293.15\n2 293.25\n3 294.05\n4.5\n", 0, 0, 0, 0,
       "every line of numbers reads as one number with decimal points and blanks between thousands: a file of one "
       "column, no value of y beside x."},
      // ... a leading zero before other digits ("000,2") no writer writes.
      {"x,y\n1 000,2 000\n3 000,4 000\n", ',', '.', ' ', 2, nullptr},
      {"1 000,2 000\n3 000,4 000\n", ',', '.', ' ', 2, nullptr},
      // Commas only where thousands marks stand, before the decimal point:
      // one column.
      {"7.1\n0.10\n1,262.282\n104.5\n3,011.00\n", 0, 0, 0, 0,
       "every line of numbers reads as one number with decimal points and commas between thousands: a file of one "
       "column, no value of y beside x."},
      {"1 234,5\n52,25\n3 456 789,25\n4 567,5\n", 0, 0, 0, 0,
       "every line of numbers reads as one number with decimal commas and blanks between thousands: a file of one "
       "column, no value of y beside x."},
      {"# Messung\n10\u00a0938,59\nNaN\n4\u00a0740\u00a0672,14\n-638\u00a0845\u00a0330,34\n22\u00a0604\n", 0, 0, 0, 0,
       "every line of numbers reads as one number with decimal commas and blanks between thousands"},
      {"5'890'387,559\n-110'333'881,028\n", 0, 0, 0, 0,
       "every line of numbers reads as one number with decimal commas and apostrophes between thousands"},
      // A quoted name above a quoted unit alone names one column.
      {"\"Weg\"\n\"[Hz]\"\n1,5\n2,5\n3,5\n", 0, 0, 0, 0,
       "line 1 names one column (\"Weg [Hz]\"), and every line below it reads as one number with decimal commas: a "
       "file of one column, no value of y beside x. A first line \"sep=,\" reads the lines as two columns of whole "
       "numbers."},
      {"Weg\n[Hz]\n1,5\n2,5\n3,5\n", 0, 0, 0, 0, "line 1 names one column (\"Weg [Hz]\")"},
      // Words at blanks that are one name as well ("T °C" above a unit)
      // decide nothing; the group of thousands does.
      {"T \u00b0C\n[s]\n-20,25\n-5,17e-113\n2 483,0\n0,25\n", 0, 0, 0, 0,
       "every line of numbers reads as one number with decimal commas and blanks between thousands"},
      // A comma before digits with an exponent is a decimal comma: no
      // reading separates at it, one that reads quoted numbers neither.
      {"5,25\n+18,25\n\"-2 455 274,71\"\n2,87E+229\n-691,0\n", 0, 0, 0, 0,
       "every line of numbers reads as one number with decimal commas and blanks between thousands"},
      // A comma between two numbers grouped alike by blanks separates as
      // readily as it marks decimals: the order decides, for commas.
      {"1 500,2 500\n3 500,4 500\n", ',', '.', ' ', 2, nullptr},
      {"1 500,2 500\n3 500,4 500\n5 200,950\n", ',', '.', ' ', 2, nullptr},
      {"12 345,67 890\n23 456,78 901\n", ',', '.', ' ', 2, nullptr},
      // Where every cell at blanks holds a comma, the reading at blanks
      // with decimal commas makes the comma between grouped numbers by
      // itself: the comma after a grouped number keeps its word.
      {"399,17 626,5 788,752\n188,37 994,3 253,854\n456,88 488,1 759,758\n", ' ', ',', 0, 3, nullptr},
      // A mark that is the other reading's separator standing twice in
      // every line is what three cells look like; numbers holding it a
      // different number of times show it a thousands mark.
      {"i T p\n1 293 101.3\n2 294 101.2\n", ' ', '.', 0, 3, nullptr},
      {"1,293,101.3\n2,294,101.2\n", ',', '.', 0, 3, nullptr},
      {"1 293 101,5\n2 294 101,25\n", ' ', ',', 0, 3, nullptr},
      {"1 234,5\n3 456 789,25\n4 567,5\n", 0, 0, 0, 0,
       "every line of numbers reads as one number with decimal commas and blanks between thousands"},
      {"1,234.5\n3,456,789.25\n4,567.5\n", 0, 0, 0, 0,
       "every line of numbers reads as one number with decimal points and commas between thousands"},
      // The marks of a line of text open no reading.
      {"1.000 2.500\n2.000 3.125\nnote = 7, 8\n", ' ', '.', 0, 2, nullptr},
      // A line of units stands right below the names it joins, not below
      // a line of one name below names at commas.
      {"Zeit,Druck\n[s],\n1,2\n3,4\n", ',', '.', 0, 2, nullptr},
      {"Messung vom 3. Mai, Anlage 7\nTemperatur\n[bar]\n1 234,5\n52,25\n-0,5\n", 0, 0, 0, 0,
       "line 2 names one column (\"Temperatur [bar]\")"},
      // Separators of their own and runs of blanks that lose only the empty
      // cells read alike: no tie.
      {"1\t\t3\n4\t5\t6\n7\t8\t9\n", '\t', '.', 0, 3, nullptr},
      // One column, each line ending in the separator: the true reason.
      {"Wert;\n1,5;\n2,5;\n", 0, 0, 0, 0, "no line holds two numbers, a value of x and one of y."},
      {"8,82E-103;\n0,25;\n", 0, 0, 0, 0, "no line holds two numbers, a value of x and one of y."},
  };
  for (const Case& c : cases) {
    Steps st(c.text);
    ASSERT_TRUE(st.sampled) << c.text;
    if (c.reason) {
      EXPECT_FALSE(st.decided) << c.text;
      EXPECT_EQ(st.reason.substr(0, std::strlen(c.reason)), c.reason) << c.text;
      continue;
    }
    ASSERT_TRUE(st.decided) << c.text << ": " << st.reason;
    EXPECT_EQ(st.d.reading.sep, c.sep) << c.text;
    EXPECT_EQ(st.d.reading.decimal, c.decimal) << c.text;
    EXPECT_EQ(st.d.reading.group, c.group) << c.text;
    EXPECT_EQ(st.d.cells, c.cells) << c.text;
  }
}

// Which lines can name one column: a word, words with a unit or a number
// at the end, words around a number or a date, a quoted name; not a
// comment, "Key: value", "Key = value", "[Section]", decoration, a date or
// time alone, several cells, or a quoted line that is one of these.
TEST(DataReader, OneName) {
  for (const char* name : {"Wert", "Sample rate", "Voltage (V)", "Channel 1", "\"Wert\"", "x", "U [mV]",
                           "Channel 1 [V]", "Temp 1 [\u00b0C]", "Druck 2 bar", "Load 5 kN", "Sensor 12 Werte",
                           "Voltage at 10 kHz", "Run 7 of 9", "Messung vom 12.03.2024", "Channels 428 active",
                           "Created 01.02.2024 12:30"})
    EXPECT_TRUE(one_name(name)) << name;
  for (const char* line :
       {"# logger KV-43", "Title: test bench 649", "[Header]", "Sample rate = 100 Hz", "Rate=100", "=== DATA ===",
        "*** logger ***", "2024-05-01 12:00:00", "12:30", "01.02.2024", "Channels\t428\tactive", "x;y",
        "\"Generated by logger, version 2,5\"", "\"Rate = 100\"", "\"2024-05-01\"", ""})
    EXPECT_FALSE(one_name(line)) << line;
}

TEST(DataReader, HeaderNames) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"Zeit in s  Temp in C  Druck\n1 2 3\n4 5 6\n", {"Zeit in s", "Temp in C", "Druck"}},
      {"t [s]  T [°C]\n1 2\n", {"t [s]", "T [°C]"}},
      {"t [s] T [°C] p (bar)\n1 2 3\n", {"t [s]", "T [°C]", "p (bar)"}},
      {"ch 1 [V] ch 2 [V]\n1 2\n", {"ch 1 [V]", "ch 2 [V]"}},
      {"Zeit;Druck\n[s];[bar]\n1;2\n", {"Zeit [s]", "Druck [bar]"}},
      {"a b c d e\n1 2\n", {"column 1", "column 2"}},
      {"x,y\n0,1\n1,2\n", {"x", "y"}},
      // A last column that is always empty keeps the names in place.
      {"x,y,comment\n1,2,\n3,4,\n", {"x", "y"}},
      {"x;y;comment\n1;2;\n3;4;\n", {"x", "y"}},
      {"x\ty\tcomment\n1\t2\t\n3\t4\t\n", {"x", "y"}},
      {"x y comment\n1 2 \n3 4 \n", {"x", "y"}},
      {"x y comment\r\n1 2\t\r\n3 4 \r\n", {"x", "y"}},
      // Without the blank after the last cell the header does not line up.
      {"x y comment\n1 2\n3 4\n", {"column 1", "column 2"}},
      {"x y comment\n1 2 \n3 4\n", {"column 1", "column 2"}},
      // A row with a cell of text below the names is the first of the data.
      {"x,y\n1,#DIV/0!\n2,3\n3,4\n", {"x", "y"}},
      {"x;y\n1;ERR\n2;3\n", {"x", "y"}},
      // Text in x of that row too.
      {"x;y;z\n#DIV/0!;1;2\n2;3;4\n", {"x", "y", "z"}},
      {"x,y\n#DIV/0!,1\n2,3\n", {"x", "y"}},
      // A first line of numbers and text with no header is data.
      {"1;ERR;5\n2;3;6\n3;4;7\n", {"column 1", "column 2", "column 3"}},
      {"0.5,#DIV/0!\n1.5,3\n2.5,4\n", {"column 1", "column 2"}},
      // A line that cannot be a column's name names none.
      {"# logger KV-43\n1;2\n3;4\n", {"column 1", "column 2"}},
      {"Title: test bench 649\n1;2\n3;4\n", {"column 1", "column 2"}},
      {"x;y\n# units: s, V\n1;2\n3;4\n", {"x", "y"}},
      // A line of units joins the names above it, whatever cells it leaves
      // empty.
      {"Zeit;Druck\n[s];\n1;2\n3;4\n", {"Zeit [s]", "Druck"}},
      {"a;b;c\n[s];;\n1;2;3\n", {"a [s]", "b", "c"}},
      {"Zeit,Druck\n(s),\n1.5,2\n", {"Zeit (s)", "Druck"}},
      {"Zeit;Druck\n(s)\n1;2\n3;4\n", {"Zeit (s)", "Druck"}},
      {"Zeit;Druck;T\n;[bar];\n1;2;3\n", {"Zeit", "Druck [bar]", "T"}},
      {"Zeit,Druck\n[s],\n1,2\n3,4\n", {"Zeit [s]", "Druck"}},
      {"Zeit\tDruck\n\t[bar]\n1\t2\n", {"Zeit", "Druck [bar]"}},
      // Blank lines between the names and their units change nothing.
      {"Zeit;Druck\n\n[s];[bar]\n1;2\n", {"Zeit [s]", "Druck [bar]"}},
      {"Zeit;Druck\n\r\n \n[s];\n1;2\n", {"Zeit [s]", "Druck"}},
      // A line of one cell below the names is a row, not the names.
      {"x;y\nlogger restart\n1;2\n3;4\n", {"x", "y"}},
      {"Zeit;Druck\n[s];[bar]\nlogger restart\n1;2\n3;4\n", {"Zeit [s]", "Druck [bar]"}},
      {"Zeit;Druck\n\n[s];\n\nlogger restart\n1;2\n3;4\n", {"Zeit [s]", "Druck"}},
      {"Zeit,Druck\n[s],\nlogger restart\n1,2\n3,4\n", {"Zeit [s]", "Druck"}},
      {"x,y\nWert\n1,5\n2,5\n", {"x", "y"}},
      // A quote inside a quoted name is written twice.
      {"\"x\",\"Druck \"\"abs\"\"\"\n1,2\n3,4\n", {"x", "Druck \"abs\""}},
      {"\"x\";\"a \"\"b\"\" c\"\n1;2\n", {"x", "a \"b\" c"}},
  };
  for (const Case& c : cases) {
    Steps st(c.text);
    ASSERT_TRUE(st.decided) << c.text << ": " << st.reason;
    const Header h = header_of(st.s, st.d);
    std::vector<size_t> used;
    for (size_t k = 0; k < c.names.size(); ++k) used.push_back(k);
    EXPECT_EQ(names_of(h, used, used.size()), c.names) << c.text;
  }
}

// The pass over the lines a decision was made for: rows, gaps and what the
// note says of odd lines.
TEST(DataReader, Pass) {
  Decision d;
  d.reading = Reading{' ', ',', 0};
  d.cells = 2;
  Pass p(d, true, 0);
  for (const char* line : {"1 2,5", "2 1 013,25", "3 4,5", "4 x", ""}) p.Take(line, line + std::strlen(line), 7);
  p.End();
  ASSERT_EQ(p.cols.size(), 2u);
  ASSERT_EQ(p.cols[0].size(), 4u);
  EXPECT_EQ(p.cols[0][0], 1);
  EXPECT_TRUE(std::isnan(p.cols[0][1]) && std::isnan(p.cols[1][1]));
  EXPECT_EQ(p.cols[1][2], 4.5);
  EXPECT_EQ(p.cols[0][3], 4);
  EXPECT_TRUE(std::isnan(p.cols[1][3]));
  EXPECT_EQ(note_of(p, Words{}),
            "1 line below the header holds text where numbers belong, plotted as gaps (the first: line 7, \"4 x\"). "
            "1 line holds more cells than the others, plotted as gaps (line 7, \"2 1 013,25\").");
}

struct Want {
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows;  // NaN a gap
  std::string note;
};

void expect_read(const std::string& text, const Want& want) {
  const Outcome o = read_text(text);
  ASSERT_TRUE(o.ok) << text << ": " << o.reason;
  EXPECT_EQ(o.names, want.names) << text;
  ASSERT_EQ(o.columns.size(), want.names.size()) << text;
  ASSERT_EQ(o.columns[0].size(), want.rows.size()) << text;
  for (size_t i = 0; i < want.rows.size(); ++i)
    for (size_t k = 0; k < want.names.size(); ++k) {
      const double w = want.rows[i][k], g = o.columns[k][i];
      EXPECT_TRUE(std::isnan(w) ? std::isnan(g) : g == w) << text << ": row " << i << ", column " << k;
    }
  EXPECT_EQ(o.note, want.note) << text;
}

const double kGap = NAN;

// Whole files: the rows of files once refused, misread or cut short.
TEST(DataReader, Files) {
  expect_read("x,y\n0,1\n1,2\n", {{"x", "y"}, {{0, 1}, {1, 2}}, ""});
  expect_read("x,y\n1,2\n,3\n3,4\n", {{"x", "y"}, {{1, 2}, {kGap, 3}, {3, 4}}, ""});
  expect_read("1,5;2,5\n3,5\n4,5;5,5\n", {{"column 1", "column 2"}, {{1.5, 2.5}, {3.5, kGap}, {4.5, 5.5}}, ""});
  expect_read("x;y\n1,5;2,5\n5,;3,5\n", {{"x", "y"}, {{1.5, 2.5}, {5, 3.5}}, ""});
  expect_read("x y\n1 1e400\n2 -1e400\n", {{"x", "y"}, {{1, kInf}, {2, -kInf}}, ""});
  expect_read("x y\n0x10 1\n0x20 2\n", {{"x", "y"}, {{16, 1}, {32, 2}}, ""});
  expect_read("x,y\n1,2\n1,000,3\n4,5\n",
              {{"x", "y"},
               {{1, 2}, {kGap, kGap}, {4, 5}},
               "1 line holds more cells than the others, plotted as gaps (line 3, \"1,000,3\")."});
  // A zero byte or the end-of-file mark with rows after it: the note says
  // where reading stopped; zeros that only pad the end say nothing.
  expect_read(std::string("x;y\n1;2\n2;3\n\0\n3;4\n4;5\n", 23),
              {{"x", "y"},
               {{1, 2}, {2, 3}},
               "reading stopped at line 4, which holds a zero byte, the end of a text; the lines after it are not "
               "read."});
  expect_read("x;y\n1;2\n2;3\x1a" "3;4\n",
              {{"x", "y"},
               {{1, 2}, {2, 3}},
               "reading stopped at line 3, which holds the end-of-file mark (byte 26); the lines after it are not "
               "read."});
  expect_read("x;y\n1;2\n2;3\n" + std::string(100000, '\0'), {{"x", "y"}, {{1, 2}, {2, 3}}, ""});
  expect_read("x;y\n1;2\n2;3" + std::string(100000, '\0'), {{"x", "y"}, {{1, 2}, {2, 3}}, ""});
  expect_read("x;y\n1;2\n2;3\n\x1a\r\n", {{"x", "y"}, {{1, 2}, {2, 3}}, ""});
  // Two columns of whole numbers that read as well as one of decimal
  // commas: said.
  const std::string said =
      "read as two columns of whole numbers with commas between them; every line reads as well as one number with "
      "decimal commas, a file of one column.";
  expect_read("1,5\n2,5\n3,5\n4,5\n", {{"column 1", "column 2"}, {{1, 5}, {2, 5}, {3, 5}, {4, 5}}, said});
  expect_read("1,5\n2,#DIV/0!\n3,5\n",
              {{"column 1", "column 2"},
               {{1, 5}, {2, kGap}, {3, 5}},
               said + " 1 line holds text where numbers belong, plotted as gaps (the first: line 2, \"2,#DIV/0!\")."});
  // A line of only x, in the middle or cut short at the end (also by a
  // zero byte within it): a gap in y.
  expect_read("x,y\n10,20\n30\n40,50\n", {{"x", "y"}, {{10, 20}, {30, kGap}, {40, 50}}, ""});
  expect_read("10,20\n30\n40,50\n", {{"column 1", "column 2"}, {{10, 20}, {30, kGap}, {40, 50}}, said});
  for (const char* end : {"", "\n", "\r\n"})
    expect_read(std::string("1,3\n2,6\n3,9\n1000") + end,
                {{"column 1", "column 2"}, {{1, 3}, {2, 6}, {3, 9}, {1000, kGap}}, said});
  {
    std::string t = "x,y\n";
    Want want{{"x", "y"}, {}, ""};
    for (int i = 1; i < 1000; ++i) {
      t += std::to_string(i) + "," + std::to_string(3 * i) + "\n";
      want.rows.push_back({double(i), double(3 * i)});
    }
    t += "1000";
    want.rows.push_back({1000, kGap});
    expect_read(t, want);
  }
  // The last line cut at any byte, with no line end: the rows above stay
  // as the whole file reads them, a cut within a group of thousands too.
  for (const std::string& whole :
       {std::string("x\ty\n1 000\t2 500\n3 000\t4 500\n5 000\t6 500\n"),
        std::string("x;y\n1.000,5;2.500,25\n3.000,5;4.500,75\n5.000,5;6.500,25\n"),
        std::string("x y\n1 000.5 2\n3 000.5 4\n5 000.5 6\n"), std::string("x\ty\n1,5\t2,5\n3,5\t4,5\n5,5\t6,5\n"),
        std::string("x,y\n\"1,000\",\"2,500\"\n\"3,000\",\"4,500\"\n\"5,000\",\"6,500\"\n")}) {
    const Outcome all = read_text(whole);
    ASSERT_TRUE(all.ok) << whole << ": " << all.reason;
    const size_t last = whole.rfind('\n', whole.size() - 2) + 1;
    for (size_t cut = last; cut < whole.size() - 1; ++cut) {
      const std::string t = whole.substr(0, cut);
      const Outcome o = read_text(t);
      ASSERT_TRUE(o.ok) << t << ": " << o.reason;
      EXPECT_EQ(o.names, all.names) << t;
      ASSERT_EQ(o.columns.size(), all.columns.size()) << t;
      for (size_t k = 0; k < o.columns.size(); ++k)
        for (size_t i = 0; i + 1 < all.columns[k].size(); ++i)
          EXPECT_EQ(o.columns[k][i], all.columns[k][i]) << t << ": row " << i << ", column " << k;
    }
  }
  // A zero byte within a line of the data: the rows before it, nothing of
  // its line.
  for (const std::string& t :
       {std::string("x,y\n1,2\n2,5\n3\0,3\n4,6\n", 21), std::string("x;y\n1;2\n2;5\n3\0;3\n4;6\n", 21),
        std::string("x,y\r\n1,2\r\n2,5\r\n3,\0 3\r\n4,6\r\n", 27),
        std::string("x\ty\r1\t2\r2\t5\r3\t\0" "3\r4\t6\r", 21),
        std::string("x y\n1 2\n2 5\n3 3\0\n4 6\n", 21)})
    expect_read(t, {{"x", "y"},
                    {{1, 2}, {2, 5}},
                    "reading stopped at line 4, which holds a zero byte, the end of a text; the lines after it are "
                    "not read."});
  // A cell of text in the first row of the data: the names stay, the cell
  // is a gap, the note quotes the line as the file holds it.
  for (const char* t : {"x,y\n1,#DIV/0!\n2,3\n3,4\n", "x;y\n1;#DIV/0!\n2;3\n3;4\n", "x\ty\n1\t#DIV/0!\n2\t3\n3\t4\n"}) {
    std::string line(t + 4, std::strchr(t + 4, '\n'));
    expect_read(t, {{"x", "y"},
                    {{1, kGap}, {2, 3}, {3, 4}},
                    "1 line below the header holds text where numbers belong, plotted as gaps (the first: line 2, \"" +
                        line + "\")."});
  }
  expect_read("x;y\n1;\u22122\n2;3\n",
              {{"x", "y"},
               {{1, kGap}, {2, 3}},
               "1 line below the header holds text where numbers belong, plotted as gaps (the first: line 2, "
               "\"1;\u22122\")."});
  expect_read("x,y,comment\n1,2,\n3,4,\n", {{"x", "y"}, {{1, 2}, {3, 4}}, ""});
  // A UTF-8 file with one byte of Windows-1252: each line by itself.
  expect_read("Temp [\u00b0C];L\u00e4nge\n1;2\n# \xD6l\n3;4\n",
              {{"Temp [\u00b0C]", "L\u00e4nge"},
               {{1, 2}, {kGap, kGap}, {3, 4}},
               "1 line below the header holds text where numbers belong, plotted as gaps (the first: line 3, "
               "\"# \u00d6l\")."});
  // A name a script's text cannot hold: said, the first such.
  expect_read("Zeit_\u00e4;Druck_\u03a9;T_\u2126\n1;2;3\n3;4;5\n",
              {{"Zeit_\u00e4", "Druck_\u03a9", "T_\u2126"},
               {{1, 2, 3}, {3, 4, 5}},
               "the name of column 2, \"Druck_\u03a9\": '\u03a9' (U+03A9) cannot be held in a script's text; it is "
               "read as '?'."});
  expect_read("x;\u03bc\n1;2\n2;x\n",
              {{"x", "\u03bc"},
               {{1, 2}, {2, kGap}},
               "1 line below the header holds text where numbers belong, plotted as gaps (the first: line 3, "
               "\"2;x\"). The name of column 2, \"\u03bc\": '\u03bc' (U+03BC) cannot be held in a script's text; "
               "it is read as '?'."});
  EXPECT_EQ(read_text("Zeit_\u00e4;Druck_\u03a9\n1;2\n3;4\n", true).note,
            "der Name der Spalte 2, \"Druck_\u03a9\": '\u03a9' (U+03A9) kann ein Skripttext nicht halten; es wird "
            "als '?' gelesen.");
  // The same in German.
  EXPECT_EQ(read_text("1,5\n2,5\n", true).note,
            "als zwei Spalten ganzer Zahlen mit Kommas dazwischen gelesen; jede Zeile liest sich ebenso als eine Zahl "
            "mit Dezimalkommas, eine Datei aus einer Spalte.");
  EXPECT_EQ(read_text("Wert\n1,5\n2,5\n", true).reason,
            "Zeile 1 nennt eine Spalte (\"Wert\"), und jede Zeile darunter liest sich als eine Zahl mit Dezimalkommas: "
            "eine Datei aus einer Spalte, kein Wert von y neben x. Eine erste Zeile \"sep=,\" liest die Zeilen als "
            "zwei Spalten ganzer Zahlen.");
  EXPECT_EQ(read_text("x,y\n1,2\n1,000,3\n4,5\n", true).note,
            "1 Zeile enthält mehr Zellen als die anderen, als Lücke dargestellt (Zeile 3, \"1,000,3\").");
  EXPECT_EQ(read_text("x;y\n1;2\nText\n2;3\x1a" "3;4\n", true).note,
            "1 Zeile unter der Überschrift enthält Text, wo Zahlen stehen sollten, als Lücke dargestellt (Zeile 3, "
            "\"Text\"). Das Lesen endete in Zeile 4, die das Dateiende-Zeichen (Byte 26) enthält; die Zeilen danach "
            "sind nicht gelesen.");
  // Files once refused or misread. A line that cannot be a column's name above
  // comma pairs of whole numbers: read as without it, and said.
  for (const char* pre : {"# logger KV-43", "Title: test bench 649", "[Header]", "Instrument: DAQ-594 serial 594594",
                          "Channels\t428\tactive", "Key: value", "[Section]", "Sample rate = 100 Hz", "Rate=100",
                          "=== DATA ===", "*** logger ***", "2024-05-01 12:00:00", "\"Generated by logger, version 2,5\""})
    expect_read(std::string(pre) + "\n269,4910\n1613,1093\n3400,117\n",
                {{"column 1", "column 2"}, {{269, 4910}, {1613, 1093}, {3400, 117}}, said});
  // One name holding a number over one column of decimal commas names that
  // column, as "Wert" does: refused, and the reason says how else to read.
  for (const char* name : {"Channel 1 [V]", "Temp 1 [\u00b0C]", "Druck 2 bar", "Load 5 kN", "Sensor 12 Werte",
                           "Voltage at 10 kHz", "Channels 428 active", "Messung vom 12.03.2024"}) {
    const Outcome o = read_text(std::string(name) + "\n1,5\n2,5\n3,5\n4,25\n");
    EXPECT_FALSE(o.ok) << name;
    EXPECT_EQ(o.reason, std::string("line 1 names one column (\"") + name +
                            "\"), and every line below it reads as one number with decimal commas: a file of one "
                            "column, no value of y beside x. A first line \"sep=,\" reads the lines as two columns of "
                            "whole numbers.");
  }
  // ... which that first line does.
  expect_read("sep=,\nWert\n1,5\n2,5\n", {{"Wert", "column 2"}, {{1, 5}, {2, 5}}, ""});
  // Whole-number pairs with lines of only x: names at the same commas
  // decide two columns; without them the note names the other reading.
  {
    const std::string lines = "4725,4616\n141,2338\n670\n2901,385\n3543,4940\n4815\n1992,3233\n";
    const std::vector<std::vector<double>> rows = {{4725, 4616}, {141, 2338}, {670, kGap}, {2901, 385},
                                                   {3543, 4940}, {4815, kGap}, {1992, 3233}};
    expect_read("Torque,Kraft\n" + lines, {{"Torque", "Kraft"}, rows, ""});
    expect_read(lines, {{"column 1", "column 2"}, rows, said});
  }
  // Two readings into columns that read as many lines: names at one
  // reading's separator, or a comma right after a number grouped by blanks,
  // decide; where only the order decides, the note names the other.
  {
    const std::string lines = "0,5 293,15\n1,5 293,25\n2,5 294,05\n3,5 294,85\n";
    const std::vector<std::vector<double>> rows = {{0.5, 293.15}, {1.5, 293.25}, {2.5, 294.05}, {3.5, 294.85}};
    expect_read("t T\n" + lines, {{"t", "T"}, rows, ""});
    expect_read(lines, {{"column 1", "column 2"}, rows, ""});
    expect_read("x,y\n1 000,2 000\n3 000,4 000\n", {{"x", "y"}, {{1000, 2000}, {3000, 4000}}, ""});
    expect_read("1 000,2 000\n3 000,4 000\n", {{"column 1", "column 2"}, {{1000, 2000}, {3000, 4000}}, ""});
    expect_read("12,345 678\n23,456 789\n",
                {{"column 1", "column 2"},
                 {{12, 345678}, {23, 456789}},
                 "read as two columns of numbers with commas between them and decimal points and blanks between "
                 "thousands; every line reads as well as two columns of numbers with blanks between them and decimal "
                 "commas."});
    EXPECT_EQ(read_text("12,345 678\n23,456 789\n", true).note,
              "als zwei Spalten von Zahlen mit Kommas dazwischen und Dezimalpunkten und Leerzeichen zwischen Tausendern "
              "gelesen; jede Zeile liest sich ebenso als zwei Spalten von Zahlen mit Leerzeichen dazwischen und "
              "Dezimalkommas.");
    expect_read("1 293,15\n2 293,25\n",
                {{"column 1", "column 2"},
                 {{1, 293.15}, {2, 293.25}},
                 "read as two columns of numbers with blanks between them; every line reads as well as one number "
                 "with decimal commas and blanks between thousands, a file of one column."});
    EXPECT_EQ(read_text("1 293,15\n2 293,25\n", true).note,
              "als zwei Spalten von Zahlen mit Leerzeichen dazwischen gelesen; jede Zeile liest sich ebenso als eine "
              "Zahl mit Dezimalkommas und Leerzeichen zwischen Tausendern, eine Datei aus einer Spalte.");
  }
  // Commas between whole numbers grouped by blanks: the comma after a
  // grouped number is a separator as readily as a decimal comma, so the
  // order decides and the note names the reading at blanks.
  {
    const std::string said_blanks =
        "read as two columns of numbers with commas between them and decimal points and blanks between thousands; "
        "every line reads as well as 3 columns of numbers with blanks between them and decimal commas.";
    struct Row {
      std::string text;
      std::vector<std::vector<double>> rows;
    } rows[] = {
        {"1 500,2 500\n3 500,4 500\n", {{1500, 2500}, {3500, 4500}}},
        {"12 345,67 890\n23 456,78 901\n", {{12345, 67890}, {23456, 78901}}},
        {"1 500,2 500\n3 500,4 500\n5 200,950\n", {{1500, 2500}, {3500, 4500}, {5200, 950}}},
    };
    for (const Row& r : rows) {
      expect_read(r.text, {{"column 1", "column 2"}, r.rows, said_blanks});
      expect_read("x,y\n" + r.text, {{"x", "y"}, r.rows, ""});
    }
  }
  // Three cells at blanks or commas, the middle one of three digits: not a
  // number grouped twice, whatever the names.
  {
    const std::vector<std::vector<double>> rows = {{1, 293, 101.3}, {2, 294, 101.2}};
    const std::string said_blanks =
        "read as 3 columns of numbers with blanks between them; every line reads as well as one number with "
        "decimal points and blanks between thousands, a file of one column.";
    expect_read("i T p\n1 293 101.3\n2 294 101.2\n", {{"i", "T", "p"}, rows, said_blanks});
    expect_read("1 293 101.3\n2 294 101.2\n", {{"column 1", "column 2", "column 3"}, rows, said_blanks});
    expect_read("1,293,101.3\n2,294,101.2\n",
                {{"column 1", "column 2", "column 3"},
                 rows,
                 "read as 3 columns of numbers with commas between them; every line reads as well as one number "
                 "with decimal points and commas between thousands, a file of one column."});
    expect_read("i,T,p\n1,293,101.3\n2,294,101.2\n", {{"i", "T", "p"}, rows, ""});
    expect_read("1 293 101,5\n2 294 101,25\n",
                {{"column 1", "column 2", "column 3"},
                 {{1, 293, 101.5}, {2, 294, 101.25}},
                 "read as 3 columns of numbers with blanks between them; every line reads as well as one number "
                 "with decimal commas and blanks between thousands, a file of one column."});
  }
  // The marks of a line of text open no reading: the same lines of numbers
  // are read and said alike with it or without it.
  expect_read("1.000 2.500\n2.000 3.125\n", {{"column 1", "column 2"}, {{1, 2.5}, {2, 3.125}}, ""});
  for (const char* text : {"note = 7, 8", "a; b"})
    expect_read("1.000 2.500\n2.000 3.125\n" + std::string(text) + "\n",
                {{"column 1", "column 2"},
                 {{1, 2.5}, {2, 3.125}, {kGap, kGap}},
                 "1 line holds text where numbers belong, plotted as gaps (the first: line 3, \"" + std::string(text) +
                     "\")."});
  // A line of units joins the names, whatever cells it leaves empty,
  // whatever the separator, blank lines between them or not.
  expect_read("Zeit;Druck\n[s];\n1;2\n3;4\n", {{"Zeit [s]", "Druck"}, {{1, 2}, {3, 4}}, ""});
  expect_read("Zeit,Druck\n[s],\n1,2\n3,4\n", {{"Zeit [s]", "Druck"}, {{1, 2}, {3, 4}}, ""});
  expect_read("Zeit,Druck\n(s),\n1.5,2\n", {{"Zeit (s)", "Druck"}, {{1.5, 2}}, ""});
  expect_read("Zeit;Druck\n\n[s];[bar]\n1;2\n", {{"Zeit [s]", "Druck [bar]"}, {{1, 2}}, ""});
  // A line of text right below the names, or below their units, is a row
  // of gaps.
  for (const char* head : {"x;y\n", "Zeit;Druck\n[s];[bar]\n"})
    expect_read(std::string(head) + "logger restart\n1;2\n3;4\n",
                {{head[0] == 'x' ? "x" : "Zeit [s]", head[0] == 'x' ? "y" : "Druck [bar]"},
                 {{kGap, kGap}, {1, 2}, {3, 4}},
                 "1 line below the header holds text where numbers belong, plotted as gaps (the first: line " +
                     std::string(head[0] == 'x' ? "2" : "3") + ", \"logger restart\")."});
  // A last line without its line end is read as every line is.
  expect_read("1;2\n3;4\n5,5;6,5", {{"column 1", "column 2"}, {{1, 2}, {3, 4}, {5.5, 6.5}}, ""});
  // Lines of only x at every density and place, at every separator, in
  // decimal commas and points: every file read, x right, y a gap.
  {
    uint32_t seed = 12345;
    auto next = [&](uint32_t m) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % m;
    };
    for (int full : {5, 10, 20, 50, 200})
      for (int only_x : {1, 2, 3, 5, 10})
        for (const char* sep : {";", "\t", " "})
          for (char decimal : {',', '.'}) {
            std::vector<char> lone(size_t(full + only_x), 0);
            for (int k = 0; k < only_x;) {
              const uint32_t at = next(uint32_t(lone.size()));
              if (!lone[at]) lone[at] = 1, ++k;
            }
            std::string t;
            Want want{{"column 1", "column 2"}, {}, ""};
            for (size_t i = 0; i < lone.size(); ++i) {
              const std::string x = std::to_string(i) + decimal + "5";
              const std::string y = std::to_string(3 * i) + decimal + "25";
              t += lone[i] ? x + "\n" : x + sep + y + "\n";
              want.rows.push_back({i + 0.5, lone[i] ? kGap : 3 * i + 0.25});
            }
            expect_read(t, want);
          }
  }
  // A last line of only x in decimal commas, cut (with its line end or
  // without): x in the file's number form, y a gap, every row kept.
  for (const char* end : {"", "\n", "\r\n"})
    for (const char* sep : {";", "\t", " "})
      for (bool headed : {true, false}) {
        std::string t = headed ? std::string("x") + sep + "y" + end : "";
        if (headed && !*end) t += "\n";
        const std::string eol = *end ? end : "\n";
        t += std::string("1,5") + sep + "2,5" + eol + "3,5" + sep + "4,5" + eol + "75,25" + end;
        expect_read(t, {headed ? std::vector<std::string>{"x", "y"} : std::vector<std::string>{"column 1", "column 2"},
                        {{1.5, 2.5}, {3.5, 4.5}, {75.25, kGap}},
                        ""});
      }
  {
    std::string t = "t;a;b\n";
    Want want{{"t", "a", "b"}, {}, ""};
    for (int i = 0; i < 3000; ++i) {
      t += std::to_string(i) + ",25;" + std::to_string(i % 7) + ",5;-" + std::to_string(i % 11) + ",75\n";
      want.rows.push_back({i + 0.25, i % 7 + 0.5, -(i % 11 + 0.75)});
    }
    t += "3,00";
    want.rows.push_back({3, kGap, kGap});
    expect_read(t, want);
  }
  // No header, a text cell in the first line: that line is data, the
  // note quotes it.
  expect_read("1;ERR;5\n2;3;6\n3;4;7\n",
              {{"column 1", "column 2", "column 3"},
               {{1, kGap, 5}, {2, 3, 6}, {3, 4, 7}},
               "1 line holds text where numbers belong, plotted as gaps (the first: line 1, \"1;ERR;5\")."});
  expect_read("0.5,#DIV/0!\n1.5,3\n2.5,4\n",
              {{"column 1", "column 2"},
               {{0.5, kGap}, {1.5, 3}, {2.5, 4}},
               "1 line holds text where numbers belong, plotted as gaps (the first: line 1, \"0.5,#DIV/0!\")."});
  // ... with more cells than the lines below it too, at every separator:
  // a row as such a line is among the others, never names or a preamble
  // dropped without a word.
  for (const char* sep : {" ", ";", ",", "\t"})
    for (bool headed : {false, true}) {
      const std::string first = std::string("1") + sep + "0" + sep + "A";
      const std::string t = (headed ? std::string("x") + sep + "y\n" : std::string()) + first + "\n1" + sep + "2\n2" +
                            sep + "3\n3" + sep + "4\n";
      std::string note = std::string(headed ? "1 line below the header holds" : "1 line holds") +
                         " text where numbers belong, plotted as gaps (the first: line " + (headed ? "2" : "1") +
                         ", \"" + first + "\").";
      if (*sep == ',' && !headed)  // "x,y" says the commas separate
        note = "read as two columns of whole numbers with commas between them; every line reads as well as one "
               "number with decimal commas, a file of one column. " +
               note;
      expect_read(t, {headed ? std::vector<std::string>{"x", "y"} : std::vector<std::string>{"column 1", "column 2"},
                      {{1, 0}, {1, 2}, {2, 3}, {3, 4}},
                      note});
    }
  expect_read("1 0 0 1 A\n1 0 2 E\n0.5 1 3 V\n0.5 0.4 1\n0.3 0.2 1 0\n",
              {{"column 1", "column 2", "column 3", "column 4"},
               {{1, 0, 0, 1}, {1, 0, 2, kGap}, {0.5, 1, 3, kGap}, {0.5, 0.4, 1, kGap}, {0.3, 0.2, 1, 0}},
               "3 lines hold text where numbers belong, plotted as gaps (the first: line 1, \"1 0 0 1 A\")."});
  // Text in x of the first row: the names stay, the row has no x.
  expect_read("x;y;z\n#DIV/0!;1;2\n2;3;4\n",
              {{"x", "y", "z"},
               {{kGap, 1, 2}, {2, 3, 4}},
               "1 line below the header holds text where numbers belong, plotted as gaps (the first: line 2, "
               "\"#DIV/0!;1;2\")."});
  expect_read("x,y\n#DIV/0!,1\n2,3\n",
              {{"x", "y"},
               {{kGap, 1}, {2, 3}},
               "1 line below the header holds text where numbers belong, plotted as gaps (the first: line 2, "
               "\"#DIV/0!,1\")."});
  // A line of numbers taken as the names says so.
  expect_read("#DIV/0!;1;2\n2;3;4\n3;5;6\n",
              {{"#DIV/0!", "column 2", "column 3"},
               {{2, 3, 4}, {3, 5, 6}},
               "line 1 holds numbers and is read as the names of the columns (\"#DIV/0!;1;2\"); its numbers are not "
               "plotted."});
  EXPECT_EQ(read_text("#DIV/0!;1;2\n2;3;4\n", true).note,
            "Zeile 1 enthält Zahlen und wird als Namen der Spalten gelesen (\"#DIV/0!;1;2\"); ihre Zahlen werden "
            "nicht dargestellt.");
  EXPECT_EQ(read_text("1;ERR;5\n2;3;6\n", true).note,
            "1 Zeile enthält Text, wo Zahlen stehen sollten, als Lücke dargestellt (Zeile 1, \"1;ERR;5\").");
  EXPECT_EQ(read_text(std::string(3, '\0'), true).reason, "Die Datei enthält 3 Bytes, jedes ein Nullbyte: keinen Text.");
  EXPECT_EQ(read_text(std::string(3, '\0')).reason, "the file holds 3 bytes, every one a zero byte: no text.");
  // Refused where nothing comes before the stop, saying so.
  const Outcome o = read_text(std::string("\0x;y\n1;2\n", 9));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.reason, "reading stopped at line 1, which holds a zero byte, the end of a text; the lines after it are "
                      "not read.");
}

// Records are the same however the text comes: a byte a read, a few, or
// whole; a record that waits for more text goes on where its scan stopped
// (a line end cut between reads, a quoted cell over lines, a line of
// megabytes over many chunks).
TEST(DataReader, RecordsAlikeHoweverTheTextComes) {
  const std::string mega(3 << 20, 'x');
  const std::string texts[] = {
      "a;b\r\n1;2\r\n3;4\r\n",
      "a;b\r1;2\r3;4",
      "\"Zeit\n(s)\";\"Wert\"\n1;2\n\"3\r\n\";4\n",
      "\"open\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n",
      "x;y\n" + mega + "\n1;2\n" + mega,
  };
  for (const std::string& t : texts) {
    std::vector<std::pair<std::string, int64_t>> want;
    // The long text in reads of 64 KiB and a few bytes: dozens of reads a
    // line.
    const bool longer = t.size() > 4096;
    for (size_t chunk : {t.size() + 1, longer ? size_t(65543) : size_t(1), longer ? size_t(65536) : size_t(3)}) {
      Text src(t, chunk);
      Decoder dec(src);
      Records recs(dec);
      std::vector<std::pair<std::string, int64_t>> got;
      Rec r;
      while (recs.Next(&r, chunk % 2 == 1)) got.emplace_back(recs.buf.substr(r.off, r.len), r.line);
      if (chunk == t.size() + 1) want = got;
      else EXPECT_EQ(got, want) << "chunk " << chunk << ": " << t.substr(0, 40);
    }
    EXPECT_FALSE(want.empty());
  }
}

// A request to stop (a signal) ends the reading of one very long line in
// its midst, in each step that takes it whole: the sample, the decision,
// the pass. Without a request the same text reads to its end.
TEST(DataReader, StopRequestEndsALongLine) {
  std::string line;
  for (int k = 0; k < 20000; ++k) line += "1.5,";
  for (const std::string& t : {line, "x,y\n1,2\n" + line + "\n3,4\n"}) {
    x_interrupt_request();
    EXPECT_THROW(read_text(t), Interrupted);
    x_interrupt_reset();
    EXPECT_NO_THROW(read_text(t));
  }
}

}  // namespace

namespace {

// Every reading the reader tries: each separator with each pair of marks
// that leaves the separator no mark of a number.
std::vector<Reading> every_reading() {
  std::vector<Reading> all;
  for (char sep : {';', '\t', '|', ',', ' '})
    for (const auto& m : std::vector<std::pair<char, char>>{
             {'.', 0}, {',', 0}, {'.', ','}, {',', '.'}, {',', ' '}, {'.', ' '}, {'.', '\''}, {',', '\''}})
      if (m.first != sep && (m.second != sep || sep == ' ')) all.push_back(Reading{sep, m.first, m.second});
  return all;
}

// The numbers of a line by a reading (empty cells left out), or nothing
// where the line holds text by it or no number.
std::vector<double> numbers_by(const std::string& line, const Reading& r, int32_t* cells) {
  std::vector<double> out;
  bool text = false;
  *cells = 0;
  split(line.data(), line.data() + line.size(), r.sep, [&](const Cell& c) {
    double v;
    ++*cells;
    const Kind k = classify(c, r, &v);
    if (k == kNumber) out.push_back(v);
    else if (k == kText) text = true;
    else if (k == kMissing) out.push_back(NAN);
  });
  if (text || std::none_of(out.begin(), out.end(), [](double v) { return !std::isnan(v); })) out.clear();
  return out;
}

// A number cell of a line by a reading with a leading zero before other
// digits in its whole part ("05", "-012.5").
bool leading_zero_by(const std::string& line, const Reading& r) {
  bool found = false;
  split(line.data(), line.data() + line.size(), r.sep, [&](const Cell& c) {
    double v;
    if (classify(c, r, &v) != kNumber) return;
    const char* b = c.b;
    while (b < c.e && (*b == ' ' || *b == '-' || *b == '+')) ++b;
    found = found || (c.e - b >= 2 && b[0] == '0' && b[1] >= '0' && b[1] <= '9');
  });
  return found;
}

struct TieFile {
  std::string text, what;
  std::vector<std::string> data;           // the lines of numbers
  std::vector<std::vector<double>> rows;   // empty: a file of one column, refused
  std::vector<std::string> names;
  bool decided;                            // a name or a sign of the numbers decides every tie it has
  // The same lines of numbers without its lines of text, where it has
  // some: read and said alike.
  std::string plain;
  // A decimal comma right after a number grouped by blanks ("1 293,15"):
  // no reading that separates at commas or reads no decimal comma.
  bool comma_decimal = false;
};

// A number with `frac` digits after the mark, its whole part grouped by
// `group` ("" none).
std::string written(double v, int frac, char decimal, const std::string& group) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", frac, std::fabs(v));
  std::string t = buf, whole = t.substr(0, t.find('.')), rest = frac ? t.substr(t.find('.') + 1) : "";
  if (!group.empty())
    for (size_t k = whole.size(); k > 3; k -= 3) whole.insert(k - 3, group);
  return (v < 0 ? "-" : "") + whole + (frac ? std::string(1, decimal) + rest : "");
}

std::vector<TieFile> tie_files() {
  std::vector<TieFile> files;
  // Pairs of decimal commas at blanks and at tabs: y with one to four
  // digits before the comma, x with one to three after it.
  for (const char* sep : {" ", "\t"})
    for (int ydigits = 1; ydigits <= 4; ++ydigits)
      for (int xfrac = 1; xfrac <= 3; ++xfrac)
        for (bool named : {false, true})
          for (const char* end : {"\n", "\r\n"}) {
            TieFile f;
            f.what = std::string("pairs at ") + (*sep == ' ' ? "blanks" : "tabs") + ", y of " +
                     std::to_string(ydigits) + " digits, x of " + std::to_string(xfrac) + " after the comma" +
                     (named ? ", named" : "") + (end[1] ? ", CRLF" : "");
            if (named) f.text = std::string("t") + sep + "T" + end;
            f.names = named ? std::vector<std::string>{"t", "T"} : std::vector<std::string>{"column 1", "column 2"};
            const double base = std::pow(10.0, ydigits - 1);
            for (int i = 0; i < 6; ++i) {
              const std::string x = written(i + 0.5 + (xfrac > 1 ? 0.25 : 0) + (xfrac > 2 ? 0.125 : 0), xfrac, ',', "");
              const std::string y = written(base * (1 + i % 9) + 0.15 * (i + 1), 2, ',', "");
              const std::string line = x + sep + y;
              f.data.push_back(line);
              f.text += line + end;
              f.rows.push_back({std::stod(x.substr(0, x.find(',')) + "." + x.substr(x.find(',') + 1)),
                                std::stod(y.substr(0, y.find(',')) + "." + y.substr(y.find(',') + 1))});
            }
            // y of three digits before the comma reads as well at commas
            // with blanks between thousands ("0,5 293,15" as 0, 5293, 15):
            // the comma after "5 293" is a decimal comma; names decide too.
            // Other files have no tie, and any found must be said.
            f.decided = named;
            f.comma_decimal = ydigits == 3;
            files.push_back(f);
          }
  // One column grouped by blanks, no-break spaces, apostrophes, points and
  // commas, with and without a name, comment lines, NaN lines and numbers
  // under 1,000 among them: refused as one column.
  const std::vector<std::pair<std::string, char>> groups = {
      {" ", ','}, {"\u00a0", ','}, {"\u202f", ','}, {"'", ','}, {".", ','}, {",", '.'}};
  const double values[] = {1234.5, 3456789.25, 4567.5, -638845330.34, 10938.59, 2604.125};
  const double small[] = {52.25, 7.1, -104.5};
  for (const auto& [group, decimal] : groups)
    for (int shape = 0; shape < 16; ++shape) {
      const bool named = shape & 1, comment = shape & 2, nan = shape & 4, under = shape & 8;
      TieFile f;
      f.what = "one column grouped by \"" + group + "\"" + (named ? ", named" : "") + (comment ? ", comment" : "") +
               (nan ? ", NaN lines" : "") + (under ? ", numbers under 1,000" : "");
      if (comment) f.text += "# logger KV-43, channel 2\n";
      if (named) f.text += "Wert\n";
      for (size_t i = 0; i < std::size(values); ++i) {
        const std::string line = written(values[i], i % 3 + 1, decimal, group);
        f.data.push_back(line);
        f.text += line + "\n";
        if (nan && i % 2) f.text += "NaN\n";
        if (under && i < std::size(small)) {
          const std::string lone = written(small[i], 2, decimal, group);
          f.data.push_back(lone);
          f.text += lone + "\n";
        }
      }
      // Its groups of three digits before the decimal mark are groups of
      // thousands.
      f.decided = true;
      files.push_back(f);
    }
  // Whole seconds and whole kelvin at blanks read as well as one number
  // grouped by blanks ("1 293"); no sign in the numbers: the note names
  // the other reading, names at blanks or none.
  for (bool named : {false, true}) {
    TieFile f;
    f.what = std::string("whole x and y of three digits at blanks") + (named ? ", named" : "");
    f.names = named ? std::vector<std::string>{"t", "T"} : std::vector<std::string>{"column 1", "column 2"};
    if (named) f.text = "t T\n";
    for (int i = 1; i <= 5; ++i) {
      const std::string line = std::to_string(i) + " " + std::to_string(290 + i);
      f.data.push_back(line);
      f.text += line + "\n";
      f.rows.push_back({double(i), double(290 + i)});
    }
    f.decided = false;
    files.push_back(f);
  }
  // Commas between whole numbers grouped by blanks ("1 500,2 500"): two to
  // five digits each, two to four columns, with names at commas and
  // without, the last line as the others, its last number under 1,000
  // ("5 200,950") or one cell short. No digit is a zero: no leading zero
  // decides.
  for (int cols = 2; cols <= 4; ++cols)
    for (int shift = 0; shift < 4; ++shift)
      for (bool named : {false, true})
        for (int last : {0, 1, 2}) {
          TieFile f;
          f.what = "commas between numbers grouped by blanks, " + std::to_string(cols) + " columns, shift " +
                   std::to_string(shift) + (named ? ", named" : "") +
                   (last == 1 ? ", last number under 1,000" : last == 2 ? ", last line a cell short" : "");
          for (int c = 0; c < cols; ++c) {
            f.names.push_back(named ? std::string(1, char('a' + c)) : "column " + std::to_string(c + 1));
            if (named) f.text += (c ? "," : "") + f.names.back() + (c + 1 == cols ? "\n" : "");
          }
          for (int i = 0; i < 6; ++i) {
            std::string line;
            std::vector<double> row;
            for (int c = 0; c < cols; ++c) {
              const int digits = i == 5 && last == 1 && c + 1 == cols ? 3 : 2 + (i + c + shift) % 4;
              double v = 0;
              for (int j = 0; j < digits; ++j) v = v * 10 + 1 + (i * 7 + c * 3 + j) % 9;
              if (i == 5 && last == 2 && c + 1 == cols) {
                row.push_back(NAN);
                continue;
              }
              line += (c ? "," : "") + written(v, 0, '.', " ");
              row.push_back(v);
            }
            f.data.push_back(line);
            f.text += line + "\n";
            f.rows.push_back(row);
          }
          f.decided = named;
          files.push_back(f);
        }
  // Three cells at blanks or at commas, the middle one of three digits:
  // three columns, not one number grouped twice ("1 293 101.3"); names at
  // blanks are as well one name, and decide nothing.
  for (char sep : {' ', ','})
    for (char decimal : {'.', ',', char(0)})
      for (int xdigits = 1; xdigits <= 3; ++xdigits)
        for (bool named : {false, true}) {
          if (sep == ',' && decimal == ',') continue;
          TieFile f;
          f.what = std::string("three columns at ") + (sep == ' ' ? "blanks" : "commas") +
                   (decimal ? std::string(", decimal ") + decimal : ", whole") + ", x of " +
                   std::to_string(xdigits) + " digits" + (named ? ", named" : "");
          f.names = named ? std::vector<std::string>{"i", "T", "p"}
                          : std::vector<std::string>{"column 1", "column 2", "column 3"};
          if (named) f.text = std::string("i") + sep + "T" + sep + "p\n";
          for (int i = 0; i < 5; ++i) {
            const double x = std::pow(10.0, xdigits - 1) + i, y = 293 + i, z = 101 + i + (decimal ? 0.25 * (i % 3 + 1) : 0);
            const std::string line = written(x, 0, '.', "") + sep + written(y, 0, '.', "") + sep +
                                     written(z, decimal ? 2 : 0, decimal, "");
            f.data.push_back(line);
            f.text += line + "\n";
            f.rows.push_back({x, y, z});
          }
          f.decided = named && sep == ',';
          f.comma_decimal = sep == ' ' && decimal == ',';
          files.push_back(f);
        }
  // Pairs of decimal points at blanks ("1.000 2.500"), with lines of text
  // that hold commas or semicolons among them, amid the data or at its
  // end: read and said as without them.
  for (int xfrac = 1; xfrac <= 3; ++xfrac)
    for (const char* note : {"note = 7, 8", "a; b", "7, 8 V", "Kanal 1; Kanal 2"})
      for (int at : {1, 3, 6}) {
        TieFile f;
        f.what = "pairs of decimal points at blanks, x of " + std::to_string(xfrac) + " decimals, text \"" + note +
                 "\" at line " + std::to_string(at);
        f.names = {"column 1", "column 2"};
        for (int i = 0; i < 6; ++i) {
          if (i == at) f.text += std::string(note) + "\n";
          const double x = i + 1 + (xfrac > 1 ? 0.25 : 0), y = 2.5 + 0.625 * i;
          const std::string line = written(x, xfrac, '.', "") + " " + written(y, 3, '.', "");
          f.data.push_back(line);
          f.text += line + "\n";
          f.plain += line + "\n";
          f.rows.push_back({x, y});
        }
        if (at == 6) f.text += std::string(note) + "\n";
        f.decided = false;
        files.push_back(f);
      }
  return files;
}

}  // namespace

// Files that two readings read as well: each read right or refused as one
// column, and no other reading that reads as many of its lines as the one
// taken goes unsaid where no name or sign of its numbers decided.
TEST(DataReader, TiesBetweenReadings) {
  const std::vector<Reading> all = every_reading();
  size_t rivals_seen = 0;
  for (const TieFile& f : tie_files()) {
    const Outcome o = read_text(f.text);
    if (f.rows.empty()) {
      EXPECT_FALSE(o.ok) << f.what << "\n" << f.text;
      EXPECT_TRUE(o.reason.rfind("every line of numbers reads as one number with ", 0) == 0 ||
                  o.reason.rfind("line 2 names one column (\"Wert\")", 0) == 0 ||
                  o.reason.rfind("line 1 names one column (\"Wert\")", 0) == 0)
          << f.what << ": " << o.reason;
      continue;
    }
    ASSERT_TRUE(o.ok) << f.what << ": " << o.reason << "\n" << f.text;
    EXPECT_EQ(o.names, f.names) << f.what;
    ASSERT_EQ(o.columns.size(), f.rows[0].size()) << f.what;
    // Lines of text among the numbers are rows of gaps.
    std::vector<size_t> at;
    for (size_t i = 0, k = 0; i < f.data.size(); ++i, ++k) {
      while (k < o.columns[0].size() && std::isnan(o.columns[0][k])) ++k;
      at.push_back(k);
    }
    // Below the data, lines of text only (x a gap).
    ASSERT_GE(o.columns[0].size(), at.back() + 1) << f.what;
    for (size_t i = at.back() + 1; i < o.columns[0].size(); ++i)
      EXPECT_TRUE(std::isnan(o.columns[0][i])) << f.what << " row " << i;
    for (size_t i = 0; i < f.rows.size(); ++i)
      for (size_t k = 0; k < f.rows[i].size(); ++k) {
        const double want = f.rows[i][k], got = o.columns[k][at[i]];
        EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : got == want) << f.what << " row " << i << ", column " << k;
      }
    if (!f.plain.empty()) {
      Steps with(f.text), without(f.plain);
      ASSERT_TRUE(with.decided && without.decided) << f.what;
      EXPECT_EQ(with.d.reading.sep, without.d.reading.sep) << f.what;
      EXPECT_EQ(with.d.reading.decimal, without.d.reading.decimal) << f.what;
      EXPECT_EQ(with.d.reading.group, without.d.reading.group) << f.what;
      EXPECT_EQ(with.d.said, without.d.said) << f.what;
    }
    // The other readings that read every line of numbers (none of them
    // plotted as gaps) and read them otherwise, by how they read them: of
    // each such kind, the note names one where no name or sign decided.
    std::map<std::vector<std::vector<double>>, std::vector<std::string>> kinds;
    // A mark that no line of numbers holds opens no reading.
    std::string data_marks;
    for (const std::string& line : f.data) data_marks += line;
    auto holds = [&](char c) { return data_marks.find(c) != std::string::npos; };
    for (const Reading& r : all) {
      if ((r.decimal == ',' && !holds(',')) || (r.group && r.group != ' ' && !holds(r.group))) continue;
      std::vector<int32_t> cells;
      std::vector<std::vector<double>> read;
      bool every = true, otherwise = false;
      for (size_t i = 0; i < f.data.size() && every; ++i) {
        int32_t c = 0;
        read.push_back(numbers_by(f.data[i], r, &c));
        every = !read.back().empty();
        cells.push_back(c);
        std::vector<double> row;
        for (size_t k = 0; k < o.columns.size(); ++k)
          if (!std::isnan(o.columns[k][at[i]])) row.push_back(o.columns[k][at[i]]);
        otherwise = otherwise || read.back() != row;
      }
      if (!every || !otherwise) continue;
      // A number with a leading zero before other digits by that reading
      // ("000,2"), which no writer writes, decides against it.
      if (std::any_of(f.data.begin(), f.data.end(), [&](const std::string& line) { return leading_zero_by(line, r); }))
        continue;
      if (f.comma_decimal && (r.sep == ',' || r.decimal != ',')) continue;
      std::vector<int32_t> sorted = cells;
      std::sort(sorted.begin(), sorted.end(), std::greater<>());
      const int32_t table = sorted.size() < 3 ? sorted[0] : sorted[1];
      if (sorted[0] > table) continue;
      const std::string how = with_words(r, Words{});
      const std::string marks = how.substr(how.find(" between them and ") + 18);
      kinds[read].push_back(table >= 2 ? how : "one number with " + marks);
    }
    rivals_seen += kinds.size();
    if (f.decided) continue;
    for (const auto& [read, said] : kinds) {
      EXPECT_NE(o.note.find("reads as well as"), std::string::npos) << f.what << ": " << said[0] << " unsaid";
      EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                              [&](const std::string& t) { return o.note.find(t) != std::string::npos; }))
          << f.what << ": the note \"" << o.note << "\" does not name the reading " << said[0];
    }
  }
  // The grid holds ties: the check is not idle.
  EXPECT_GE(rivals_seen, 14u);
}

namespace {

// A request to stop is heard at once in the steps that each take a
// megabyte or more of one line, where the count of cells does not come
// round (a line of one long cell): each chunk of its record, each megabyte
// of the decision's scans.
TEST(DataReader, StopRequestHeardAtEachMegabyteOfALine) {
  const std::string t(size_t(8) << 20, '7');
  x_interrupt_request();
  {
    Text src(t, size_t(1) << 20);
    Decoder dec(src);
    Records recs(dec);
    Rec r;
    EXPECT_THROW(recs.Next(&r, true), Interrupted);
    EXPECT_LE(recs.buf.size(), size_t(2) << 20) << "the whole line was read before the request was heard";
  }
  {
    Sample s;
    s.lines = {t};
    s.numbers = {1};
    Decision d;
    std::string reason;
    EXPECT_THROW(decide(s, Words{}, &d, &reason), Interrupted);
  }
  x_interrupt_reset();
}

}  // namespace
