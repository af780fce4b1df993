// Text-to-matrix import through its script functions: separators, blanks,
// quotes, decimal commas, line ends, results and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <atomic>
#include <random>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib_functions.h"
#include "lib_import.h"
#include "lm_sl/ql_extension.h"
#include "lmlib_harness.h"
#include "xlib/x_interrupt.h"

namespace {

using lmtest::Args;

struct Out {
  int32_t error = 0;
  int n = 0;
  Datum* r = nullptr;
  ~Out() {
    if (!r) return;
    for (int k = 1; k <= n; ++k) vn_FreeMatrix(&r[k]);
    x_free(r);
  }
  const MatrixDesc& m(int k) const { return r[k].u.m; }
  std::string s(int k, int e) const { return r[k].u.m.str[e] ? r[k].u.m.str[e] : "<null>"; }
};

// Calls an import function with `results` results and checks that the
// arguments are unchanged.
void run(lmtest::Fn fn, Args& a, int results, Out* o) {
  std::vector<lmtest::Snapshot> before;
  for (int k = 1; k <= a.count(); ++k) before.push_back(lmtest::snap(a[k]));
  CallInfo ci{0, a.count(), results, nullptr};
  o->r = fn(a.data(), &ci);
  o->n = results;
  o->error = ci.error;
  for (int k = 1; k <= a.count(); ++k) EXPECT_TRUE(lmtest::snap(a[k]) == before[size_t(k - 1)]);
}

std::vector<double> values(const Out& o) {
  return std::vector<double>(o.m(1).re + 1, o.m(1).re + 1 + o.m(1).count);
}

TEST(Import, NumbersBlanksAndShapes) {
  struct Case {
    const char* text;
    const char* seps;
    int rows, cols;
    std::vector<double> want;  // column-major
  } cases[] = {
      {"1 2\n3 4", " ", 2, 2, {1, 3, 2, 4}},
      {"1 2\n3 4\n", " ", 2, 2, {1, 3, 2, 4}},
      {"  1 \t\t 2  \r\n3   4\r\n\r\n", " ", 2, 2, {1, 3, 2, 4}},
      {"1 2\r3 4", " ", 2, 2, {1, 3, 2, 4}},                   // a lone CR ends a record
      {"1,,2", ",", 1, 3, {1, 0, 2}},                          // a blank between
      {"1,2,", ",", 1, 3, {1, 2, 0}},                          // a trailing blank
      {",1", ",", 1, 2, {0, 1}},                               // a leading blank
      {"1, 2", " ,", 1, 3, {1, 0, 2}},                         // the blank is a second separator
      {"1 2 3\n4\n\n5 6", " ", 4, 3, {1, 4, 0, 5, 2, 0, 0, 6, 3, 0, 0, 0}},  // short and empty rows
      {"1e3;-2.5E-1;+.5;inf", ";", 1, 4, {1000, -0.25, 0.5, INFINITY}},
      {"7\x1a" "8", " ", 1, 1, {7}},                           // the end-of-file mark ends the text
      {"\xEF\xBB\xBF" "1 2\n3 4", " ", 2, 2, {1, 3, 2, 4}},      // a UTF-8 byte-order mark is skipped
      {"\xEF\xBB\xBF" "x 1", " ", 1, 2, {0, 1}},                 // nor part of a first text field
      {"0x1A;-0X10;0x1.8p1;0x", ";", 1, 4, {26, -16, 3, 0}},    // hexadecimal as strtod reads it; "0x" is text
  };
  for (const Case& c : cases) {
    Args a;
    a.text(c.text).text(c.seps);
    Out o;
    run(StringToField_, a, 1, &o);
    ASSERT_EQ(o.error, 0) << c.text;
    EXPECT_EQ(o.m(1).rows, c.rows) << c.text;
    EXPECT_EQ(o.m(1).cols, c.cols) << c.text;
    if (o.m(1).count == int(c.want.size())) {
      EXPECT_EQ(values(o), c.want) << c.text;
    }
  }
}

TEST(Import, TextsTypesAndQuotes) {
  {
    Args a;
    a.text("a;1,5;x\n\nb;2,5 kg").text(";").text(",");
    Out o;
    run(StringToField2_, a, 2, &o);
    ASSERT_EQ(o.error, 0);
    ASSERT_EQ(o.m(1).rows, 3);
    ASSERT_EQ(o.m(1).cols, 3);
    EXPECT_EQ(o.s(1, 4), "1.5");     // the number's text with the point
    EXPECT_EQ(o.s(1, 6), "2,5 kg");  // a text keeps its comma
    EXPECT_EQ(o.s(1, 2), "<null>");  // the empty line: blanks
    const double types[] = {2, 3, 2, 0, 3, 2, 2, 3, 3};
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(o.m(2).re[k], types[k - 1]) << k;
  }
  {
    Args a;
    a.text("x 1\n2").text(" ");
    Out o;
    run(FileToField_, a, 3, &o);  // no such file: the failure results
    EXPECT_EQ(o.m(1).re[1], 0);
    EXPECT_EQ(o.s(2, 1), "<null>");
    EXPECT_EQ(o.s(3, 1), "Error");
  }
  {
    Args a;
    a.text("x 1\n2 y").text(" ");
    Out o;
    run(StringToField_, a, 3, &o);
    EXPECT_EQ(values(o), (std::vector<double>{0, 2, 1, 0}));
    EXPECT_EQ(o.s(2, 1), "x");
    EXPECT_EQ(o.s(2, 2), "<null>");  // numbers have no text here
    EXPECT_EQ(o.s(3, 1), "S");
    EXPECT_EQ(o.s(3, 2), "<null>");
  }
  for (double quotes : {1.0, 0.0}) {
    Args a;
    a.text("\"a\"\"b\" \"\"").text(" ").text(".").text("\n").num(0).num(quotes);
    Out o;
    run(StringToField2_, a, 3, &o);
    EXPECT_EQ(o.s(2, 1), quotes ? "a\"b" : "a\"\"b");
    EXPECT_EQ(o.m(3).re[2], 3);  // "" holds nothing: a blank, quoted or not
  }
  {
    std::string longer(300, 'x');
    Args a;
    a.text(longer.c_str());
    Out o;
    run(StringToField2_, a, 3, &o);
    EXPECT_EQ(o.s(2, 1), longer);  // kept whole
  }
  {
    Args a;
    a.text("1|2;3|4").text("|").text(".").text(";");  // another record separator
    Out o;
    run(StringToField_, a, 1, &o);
    EXPECT_EQ(o.m(1).rows, 2);
    EXPECT_EQ(values(o), (std::vector<double>{1, 3, 2, 4}));
  }
}

// A mark between groups of thousands after the decimal mark: numbers written
// with it read whole; a mark where no group ends, or a point in a number of
// decimal commas grouped by blanks, leaves the field a text as written.
TEST(Import, ThousandsGroupedAfterTheDecimalMark) {
  struct Case {
    const char* marks;
    const char* field;
    double value;  // NAN: a text field, kept as written
  } cases[] = {
      {",.", "1.013,25", 1013.25},   {",.", "-1.234.567,5", -1234567.5}, {",.", "1.234", 1234},
      {",.", "999,5", 999.5},        {",.", "-1,5E-3", -1.5e-3},         {",.", " 12.345 ", 12345},
      {",.", "2.5", NAN},            {",.", "12.34", NAN},               {",.", "1234.567", NAN},
      {",.", ".5", NAN},             {",.", "1.234,5.6", NAN},           {",.", "1.234,567.8", NAN},
      {".,", "1,234.5", 1234.5},     {".,", "12,345,678", 12345678},     {".,", "1.5", 1.5},
      {".,", "1,5", NAN},            {".,", "1,2345", NAN},              {".,", "1.234,5", NAN},
      {", ", "1 234,5", 1234.5},     {", ", "-12 345 678", -12345678},   {", ", "1,5", 1.5},
      {", ", "1 23", NAN},           {", ", "1.5", NAN},                 {", ", "1  234", NAN},
      {",.", "nan", NAN},            {",.", "Zeit", NAN},
  };
  for (const Case& c : cases) {
    Args a;
    a.text(c.field).text(";").text(c.marks);
    Out o;
    run(StringToField2_, a, 3, &o);
    ASSERT_EQ(o.error, 0) << c.field;
    const bool number = !std::isnan(c.value) || std::string(c.field) == "nan";
    EXPECT_EQ(o.m(3).re[1], number ? 0 : 2) << c.marks << " " << c.field;
    if (!std::isnan(c.value)) {
      EXPECT_EQ(o.m(1).re[1], c.value) << c.marks << " " << c.field;
    }
    if (!number) {
      EXPECT_EQ(o.s(2, 1), c.field) << c.marks;
    }
  }
  // Marks that group nothing are refused as a decimal mark other than "."
  // and "," is.
  for (const char* marks : {",,", ",;", ".,.", ",x"}) {
    Args a;
    a.text("1").text(";").text(marks);
    Out o;
    run(StringToField2_, a, 3, &o);
    EXPECT_EQ(o.m(3).re[1], 999) << marks;
  }
}

TEST(Import, FailuresAndArguments) {
  struct Case {
    const char* text;
    const char* decimal;
  } cases[] = {{"", "."}, {"\n\n", "."}, {"1", ";"}};
  for (const Case& c : cases) {
    Args a;
    a.text(c.text).text(" ").text(c.decimal);
    Out one;
    run(StringToField_, a, 1, &one);
    EXPECT_EQ(one.r[1].type == DT_REAL_SCALAR ? one.r[1].u.num : one.m(1).re[1], 0);
    Out three;
    run(StringToField2_, a, 3, &three);
    EXPECT_EQ(three.m(3).re[1], 999);
  }
  Args nul;
  nul.strs(1, 1, {nullptr});
  Out o;
  run(StringToField2_, nul, 2, &o);
  EXPECT_EQ(o.error, 0);
  Args ok;
  ok.text("1");
  Out four;
  run(StringToField_, ok, 4, &four);
  EXPECT_EQ(uint32_t(four.error), 0xE0000007u);
  Args bad;
  bad.text("1").num(1);
  Out b;
  run(StringToField_, bad, 1, &b);
  EXPECT_EQ(uint32_t(b.error), 0xE0000008u);
}

TEST(Import, NumbersAreTheCLibrarysBitForBit) {
  // Plain decimals take a fast path; every form must give strtod's double.
  std::mt19937_64 rng(5);
  std::string text;
  std::vector<std::string> fields;
  char buf[64];
  for (int i = 0; i < 20000; ++i) {
    double mant = std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
    int form = int(rng() % 6);
    int digits = int(rng() % 20);
    switch (form) {
      case 0: std::snprintf(buf, sizeof buf, "%.*f", digits, mant); break;
      case 1: std::snprintf(buf, sizeof buf, "%.*e", digits, mant * 1e-300); break;
      case 2: std::snprintf(buf, sizeof buf, "%.17g", mant * 1e300); break;
      case 3: std::snprintf(buf, sizeof buf, "+%.*E", digits, std::fabs(mant) * 1e-310); break;
      case 4: std::snprintf(buf, sizeof buf, "%lld", (long long)(rng() >> 1)); break;
      default: std::snprintf(buf, sizeof buf, ".%u", unsigned(rng() % 100000000)); break;
    }
    fields.push_back(buf);
    text += buf;
    text += i % 10 == 9 ? "\n" : " ";
  }
  Args a;
  a.text(text.c_str());
  Out o;
  run(StringToField_, a, 1, &o);
  ASSERT_EQ(o.m(1).count, 20000);
  for (int i = 0; i < 20000; ++i) {
    int row = i / 10, col = i % 10;
    double got = o.m(1).re[1 + row + col * o.m(1).rows];
    double want = std::strtod(fields[size_t(i)].c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&got, &want, 8), 0) << fields[size_t(i)];
  }
}

// Lines of plain decimals skip the lexer (blank or one-character separators
// only); a separator that never occurs (";") turns that off and so gives the
// lexer's results for the same text: both must agree in every value, text
// and type, for small mixed texts and for long ones whose runs of plain lines
// start late, end early, grow beyond their first estimate or fall short of it.
TEST(Import, PlainLinesAsTheLexerReadsThem) {
  std::mt19937_64 rng(11);
  auto pick = [&](std::initializer_list<const char*> l) { return *(l.begin() + rng() % l.size()); };
  auto plain = [&]() {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", int(rng() % 7), double(int64_t(rng() % 2000001) - 1000000) / 3.0);
    return std::string(b);
  };
  // Mostly plain decimals; now and then a form only strtod reads, or text.
  auto number = [&]() -> std::string {
    switch (rng() % 4) {
      case 0: return pick({"0x1A", "+5", "inf", "-nan", "1e", "1.5e+", ".", "-", "1-2", "\"3\"", "x", "\"\""});
      case 1: return pick({"1e400", "-1e-400", "4.9e-324", ".5", "5.", "-.25", "007", "1E5", "2e-3", "-0"});
      default: return plain();
    }
  };
  // `lines` lines of `width` fields; with `mixed_every` > 0 about one line in
  // that many has another width, about one field in four times that many is
  // any number form, and line ends vary (CR LF, lone CR, empty lines).
  auto text_of = [&](bool blanks, int lines, int width, int mixed_every) {
    std::string t;
    for (int i = 0; i < lines; ++i) {
      int n = mixed_every && rng() % mixed_every == 0 ? int(rng() % (width + 2)) : width;
      for (int k = 0; k < n; ++k) {
        if (k) t += blanks ? pick({" ", "\t", "  ", " \t "}) : pick({",", ", ", " ,", ","});
        else if (blanks && rng() % 8 == 0) t += " ";
        t += mixed_every && rng() % (4 * mixed_every) == 0 ? number() : plain();
      }
      if (rng() % 16 == 0) t += " ";
      t += mixed_every ? pick({"\n", "\n", "\r\n", "\r", "\n\n", "\r\r"}) : "\n";
    }
    return t;
  };
  struct Case {
    std::string text;
    bool blanks;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 150; ++i) {
    bool blanks = i % 2 == 0;
    cases.push_back({text_of(blanks, 1 + int(rng() % 12), 1 + int(rng() % 5), 1 + int(rng() % 4)), blanks});
  }
  for (bool blanks : {true, false}) {
    std::string head = blanks ? "time volts\n" : "time,volts\n";
    std::string narrow = text_of(blanks, 3000, 2, 0), wide = text_of(blanks, 3000, 3, 0);
    std::string shorter, longer;
    for (int i = 0; i < 4000; ++i) shorter += blanks ? "1 2\n" : "1,2\n";
    for (int i = 0; i < 4000; ++i) longer += blanks ? "-1234.5678901 2.75e-12\n" : "-1234.5678901,2.75e-12\n";
    cases.push_back({narrow, blanks});
    cases.push_back({head + narrow + "end\n\n", blanks});                // text before and after the run
    cases.push_back({narrow + wide, blanks});                            // wider rows after the run
    cases.push_back({wide + narrow + "1\r\n", blanks});                  // narrower rows after it
    cases.push_back({"\xEF\xBB\xBF" + shorter + longer, blanks});          // fewer rows than estimated
    cases.push_back({longer + shorter + "\n\n\n", blanks});              // more rows than estimated
    cases.push_back({narrow + "\n" + narrow, blanks});                   // an empty line ends the run
    cases.push_back({narrow.substr(0, narrow.size() - 1), blanks});      // no line end at the end
    cases.push_back({std::string(200000, '7') + "\n" + narrow, blanks});  // a line longer than the buffer
  }
  for (const Case& c : cases) {
    Out res[2];
    for (int way = 0; way < 2; ++way) {
      Args a;
      a.text(c.text.c_str()).text(c.blanks ? (way ? " ;" : " ") : (way ? ",;" : ","));
      run(StringToField2_, a, 3, &res[way]);
      ASSERT_EQ(res[way].error, 0);
    }
    const Out &fast = res[0], &lexer = res[1];
    ASSERT_EQ(fast.m(1).rows, lexer.m(1).rows) << c.text.substr(0, 200);
    ASSERT_EQ(fast.m(1).cols, lexer.m(1).cols) << c.text.substr(0, 200);
    int count = lexer.m(1).count;
    ASSERT_EQ(std::memcmp(fast.m(1).re + 1, lexer.m(1).re + 1, size_t(count) * 8), 0) << c.text.substr(0, 200);
    ASSERT_EQ(std::memcmp(fast.m(3).re + 1, lexer.m(3).re + 1, size_t(count) * 8), 0) << c.text.substr(0, 200);
    for (int k = 1; k <= count; ++k) ASSERT_EQ(fast.s(2, k), lexer.s(2, k)) << k;
  }
}

// Lines of plain decimals only (they skip the lexer): short mantissas and
// powers of ten near the limits of the one-rounding path, long mantissas,
// zeros and signs, each strtod's double.
TEST(Import, PlainDecimalsAreTheCLibrarysBitForBit) {
  std::mt19937_64 rng(7);
  std::string text;
  std::vector<std::string> fields;
  for (int i = 0; i < 30000; ++i) {
    std::string digits;
    int len = 1 + int(rng() % 22);
    for (int k = 0; k < len; ++k) digits += char('0' + rng() % 10);
    if (rng() % 4 == 0) digits = std::to_string((uint64_t(1) << 53) + rng() % 3 - 1);  // around 2^53
    int point = int(rng() % (digits.size() + 1));
    std::string f = rng() % 2 ? "-" : "";
    f += digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
    if (f == "." || f == "-.") f += "0";
    if (rng() % 3 == 0) f += (rng() % 2 ? "e" : "E-") + std::to_string(rng() % 30);
    fields.push_back(f);
    text += f;
    text += i % 6 == 5 ? "\n" : "\t";
  }
  Args a;
  a.text(text.c_str());
  Out o;
  run(StringToField_, a, 1, &o);
  ASSERT_EQ(o.m(1).count, 30000);
  for (int i = 0; i < 30000; ++i) {
    double got = o.m(1).re[1 + i / 6 + (i % 6) * o.m(1).rows];
    double want = std::strtod(fields[size_t(i)].c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&got, &want, 8), 0) << fields[size_t(i)];
  }
}

TEST(Import, FileWithProgressFreeLines) {
  char path[] = "/tmp/lmlib_import_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 5000; ++i) out << i << "\t" << i * 0.5 << "\r\n";
  }
  Args a;
  a.text(path);
  Out o;
  run(FileToField_, a, 1, &o);
  ASSERT_EQ(o.m(1).rows, 5000);
  ASSERT_EQ(o.m(1).cols, 2);
  EXPECT_EQ(o.m(1).re[5000], 4999);
  EXPECT_EQ(o.m(1).re[10000], 2499.5);
  unlink(path);
}

// A file that begins with a byte-order mark: its first row is data, for the
// values, the types and _FindFirstDataRow2.
TEST(Import, FileWithByteOrderMark) {
  char path[] = "/tmp/lmlib_bom_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream out(path, std::ios::binary);
    out << "\xEF\xBB\xBF" "1,2\n3,4\n";
  }
  Args a;
  a.text(path).text(",");
  Out o;
  run(FileToField2_, a, 2, &o);
  ASSERT_EQ(o.error, 0);
  ASSERT_EQ(o.m(1).rows, 2);
  EXPECT_EQ(o.s(1, 1), "1");
  lmtest::Args fd2;
  fd2.real(2, 2, std::vector<double>(o.m(2).re + 1, o.m(2).re + 5)).num(1);
  EXPECT_EQ(lmtest::call(_FindFirstDataRow2_, fd2).num(), 1);
  unlink(path);
}

// A request to stop (a signal's) ends an import between two chunks of a
// source that never pauses, and nothing read is built into results; one
// that comes after the reading stops the building. Each kind of line takes
// its own way: plain decimals the dense block, the others the lexer.
class EndlessRows : public lmlib::ImportSource {
 public:
  EndlessRows(std::string line, int stop_at) : line_(std::move(line)), stop_at_(stop_at) {}
  size_t Read(char* buf, size_t n) override {
    if (chunks_ == stop_at_) x_interrupt_request();
    if (chunks_ > stop_at_) ++after_;
    // A bound, so that an import that does not stop fails the test instead
    // of running for ever.
    if (++chunks_ > 4000) return 0;
    for (size_t k = 0; k < n; ++k, at_ = (at_ + 1) % line_.size()) buf[k] = line_[at_];
    return n;
  }
  int after() const { return after_; }

 private:
  std::string line_;
  int stop_at_;
  int chunks_ = 0, after_ = 0;
  size_t at_ = 0;
};

class Rows : public lmlib::ImportSource {
 public:
  explicit Rows(std::string text) : text_(std::move(text)) {}
  size_t Read(char* buf, size_t n) override {
    const size_t k = std::min(n, text_.size() - at_);
    std::memcpy(buf, text_.data() + at_, k);
    at_ += k;
    return k;
  }
  uint64_t Size() const override { return text_.size(); }

 private:
  std::string text_;
  size_t at_ = 0;
};

struct StopCase {
  const char* line;
  const char* separators;
  char decimal;
  bool texts;  // the two-result form: number texts and types kept
};
const StopCase kStopCases[] = {
    {"1 2 3\n", " ", '.', false},        // plain decimals: the dense block
    {"1;2.5;7\n", ";", '.', false},      // plain, one separator
    {"a;1;\"q\"\n", ";", '.', true},     // texts and quotes: the lexer
    {"1,5 2,25\n", " ", ',', false},     // a decimal comma: the lexer
    {"1 2 3\n", " ", '.', true},         // number texts kept: the lexer
};

lmlib::ImportOptions options_of(const StopCase& c) {
  lmlib::ImportOptions o;
  o.separators = c.separators;
  o.decimal = c.decimal;
  o.keep_number_text = c.texts;
  return o;
}

TEST(Import, ARequestToStopEndsTheReading) {
  for (const StopCase& c : kStopCases) {
    for (int stop_at : {0, 1, 37}) {
      EndlessRows src(c.line, stop_at);
      lmlib::Import imp(options_of(c));
      EXPECT_FALSE(imp.Run(&src, nullptr, nullptr)) << c.line << " " << stop_at;
      EXPECT_TRUE(imp.stopped()) << c.line << " " << stop_at;
      // Heard before the next chunk is asked for, or at the latest with it.
      EXPECT_LE(src.after(), 1) << c.line << " " << stop_at;
      x_interrupt_clear();
    }
  }
}

TEST(Import, ARequestToStopEndsTheBuilding) {
  for (const StopCase& c : kStopCases) {
    std::string text;
    // Several blocks of the stream (2 MiB each) and a long plain run.
    while (text.size() < (size_t(5) << 20)) text += c.line;
    Rows src(text);
    lmlib::Import imp(options_of(c));
    ASSERT_TRUE(imp.Run(&src, nullptr, nullptr)) << c.line;
    ASSERT_FALSE(imp.stopped());
    x_interrupt_request();
    Datum values{}, texts{}, types{};
    values.type = DT_REAL_MATRIX;
    texts.type = DT_STRING_MATRIX;
    types.type = DT_REAL_MATRIX;
    ASSERT_TRUE(imp.AllocValues(&values.u.m));
    ASSERT_TRUE(vn_AllocStringMatrix(&texts.u.m, int32_t(imp.rows()), int32_t(imp.cols())));
    ASSERT_TRUE(vn_AllocRealMatrix(&types.u.m, int32_t(imp.rows()), int32_t(imp.cols())));
    EXPECT_FALSE(imp.Build(&values.u.m, &texts.u.m, c.texts, &types.u.m, true)) << c.line;
    EXPECT_TRUE(imp.stopped()) << c.line;
    x_interrupt_clear();
    vn_FreeMatrix(&values);
    vn_FreeMatrix(&texts);
    vn_FreeMatrix(&types);
  }
}

// Through the script functions: a request marked before the call, a file or
// a text, interrupts the call with no results; a FIFO whose writer streams
// without a pause is interrupted when the request comes amid the stream.
TEST(Import, ARequestToStopInterruptsTheCall) {
  char dir[] = "/tmp/lmlib_stop_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string file = std::string(dir) + "/d.txt", fifo = std::string(dir) + "/d.fifo";
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 1000; ++i) out << i << " " << i << "\n";
  }
  struct Fn {
    lmtest::Fn fn;
    bool file;
    int results;
  } fns[] = {{FileToField_, true, 1}, {FileToField2_, true, 1}, {FileToField2_, true, 3},
             {StringToField2_, false, 2}, {StringToField_, false, 1}};
  for (const Fn& f : fns) {
    x_interrupt_request();
    Args a;
    a.text(f.file ? file.c_str() : "1 2\n3 4\n").text(" ");
    Out o;
    run(f.fn, a, f.results, &o);
    EXPECT_EQ(uint32_t(o.error), QL_E_INTERRUPT);
    EXPECT_EQ(o.r, nullptr);
    x_interrupt_clear();
  }
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (lmtest::Fn fn : {FileToField_, FileToField2_}) {
    // Held open for reading and writing, so that the FIFO has a writer when
    // the call opens it and the writer never meets a FIFO without a reader.
    const int out = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(out, 0);
    std::atomic<bool> done{false}, finished{false};
    std::thread writer([out, &done, &finished] {
      std::string chunk;
      while (chunk.size() < 65536) chunk += "1.5 2.5 3.5\n";
      size_t sent = 0;
      // The request comes after 4 MiB; the stream goes on until the call
      // has returned (256 MiB at most: a bound against a fault).
      while (!done && sent < (size_t(256) << 20)) {
        const ssize_t n = write(out, chunk.data(), chunk.size());
        if (n <= 0) break;
        sent += size_t(n);
        if (sent >= (size_t(4) << 20) && !x_interrupt_pending()) x_interrupt_request();
      }
      finished = true;
    });
    Args a;
    a.text(fifo.c_str()).text(" ");
    Out o;
    run(fn, a, 1, &o);
    EXPECT_EQ(uint32_t(o.error), QL_E_INTERRUPT);
    EXPECT_EQ(o.r, nullptr);
    // The writer's last write waits for room: the FIFO is emptied until it
    // has seen that the call is over.
    done = true;
    char buf[65536];
    const int flags = fcntl(out, F_GETFL);
    fcntl(out, F_SETFL, flags | O_NONBLOCK);
    while (!finished) (void)!read(out, buf, sizeof buf);
    writer.join();
    close(out);
    x_interrupt_clear();
  }
  unlink(fifo.c_str());
  unlink(file.c_str());
  rmdir(dir);
}

TEST(Import, Companions) {
  lmtest::Args f;
  f.real(5, 2, {0, 3, 0, 3, 2, 0, 3, 2, 3, 3});
  EXPECT_EQ(lmtest::call(_FilterBlankLines2_, f).v().u.m.count, 3);
  lmtest::Args all;
  all.real(2, 1, {3, 3});
  EXPECT_EQ(lmtest::call(_FilterBlankLines2_, all).num(), 0);
  lmtest::Args fd;
  fd.real(4, 2, {2, 2, 0, 0, 3, 0, 0, 0}).real(1, 3, {1, 2, 9});  // column 9 is skipped
  EXPECT_EQ(lmtest::call(_FindFirstDataRow2_, fd).num(), 3);
  lmtest::Args plain;
  plain.strs(3, 1, {"B", nullptr, nullptr}).num(1);  // the plain variant as the "2" one
  EXPECT_EQ(lmtest::call(_FindFirstDataRow_, plain).num(), 2);
  lmtest::Args pb;
  pb.strs(2, 2, {"B", "S", "B", nullptr});
  auto r = lmtest::call(_FilterBlankLines_, pb);
  EXPECT_EQ(r.v().u.m.count, 1);
  EXPECT_EQ(r.num(1), 2);
  lmtest::Args wrong;
  wrong.real(1, 1, {3});
  EXPECT_EQ(lmtest::call(_FilterBlankLines_, wrong).code(), 0xE0000008u);
}

}  // namespace
