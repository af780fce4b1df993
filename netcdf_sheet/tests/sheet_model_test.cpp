// The worksheet's data model without widgets, over small ncgen files: the
// text and look of cells, the delete marker, scaling, C formats, dates, and
// what an edited cell writes (or refuses to write) to the file.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QPersistentModelIndex>

#include "nc/lm_nc.h"
#include "ncdf_grid.h"
#include "ncdf_sheet_model.h"

namespace fs = std::filesystem;
using ncdf::CellStyle;
using ncdf::CNCSheetModel;

namespace {

// Each variable sets up one rule the tests read back: limits, scaling, dates, formats, a deleted
// column, a formula. The value of time equals its record number, so a cell of that column tells
// which record it shows. Record 4 (grid row 5) is the one marked deleted and record 5 (grid row 6)
// the one the filter drops. Changing a value or the order of the variables changes what the tables
// below expect.
const char* kSheetCdl = R"(netcdf sheet {
dimensions:
  time = 6 ; len = 8 ; wide = 300 ; pair = 2 ;
variables:
  double time(time) ;
  float temp(time) ;
    temp:valid_range = 0.f, 100.f ;
  short counts(time) ;
    counts:scale_factor = 0.1 ;
  short raw(time) ;
  byte flags(time) ;
  char label(time, len) ;
  char letter(time) ;
  char note(time, wide) ;
  double when(time) ;
    when:datatype = "DATE" ;
  double stamp(time) ;
    stamp:datatype = "datetime" ;
  double pct(time) ;
    pct:valid_range = 0., 100. ;
  float calc(time) ;
    calc:_channel_type = "Formula" ;
  float gone(time) ;
    gone:___Delete___ = 1b ;
  double fmt(time) ;
    fmt:C_format = "%6.2f V" ;
  double fmtbad(time) ;
    fmtbad:C_format = "%d" ;
  byte ___Delete_time___(time) ;
  byte __Filter__(time) ;
  float map(time, pair) ;
  :missing_value = -999.f ;
data:
  time = 0, 1, 2, 3, 4, 5 ;
  temp = 1.5, -999, NaN, 150, 20, 30 ;
  counts = 123, -5, 0, 0, 0, 0 ;
  raw = 123, 0, 0, 0, 0, 0 ;
  flags = -56, 0, 0, 0, 0, 0 ;
  label = "hello", "", "", "", "", "" ;
  letter = "xyzuvw" ;
  when = 36526, 0, 0, 0, 0, 0 ;
  stamp = 36526.5, 0, 0, 0, 0, 0 ;
  pct = 150, 50, 0, 0, 0, 0 ;
  calc = 1, 2, 3, 4, 5, 6 ;
  gone = 1, 2, 3, 4, 5, 6 ;
  fmt = 3.14159, 0, 0, 0, 0, 0 ;
  fmtbad = 3.14159, 0, 0, 0, 0, 0 ;
  ___Delete_time___ = 0, 0, 0, 0, 1, 0 ;
  __Filter__ = 1, 1, 1, 1, 1, 0 ;
}
)";

// The colors expected from the model, compared exactly. White is the background of deleted and
// filtered-out cells, light yellow that of ordinary ones.
const QColor kBlack(0, 0, 0), kRed(255, 0, 0), kYellow(255, 255, 230), kWhite(255, 255, 255),
    kLightGray(240, 240, 240), kDarkGray(64, 64, 64), kCyan(215, 255, 255), kFrozen(212, 208, 200);
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter, kLeft = Qt::AlignLeft | Qt::AlignVCenter,
                        kCenter = Qt::AlignCenter;

// Gives each test its own directory, a file built there by ncgen and a model showing it. Grid rows
// and columns count from 1, with 0 for the headers, while Stored, CharRow and IsRowMarked take
// records from 0, so grid row r is record r - 1.
class SheetModelTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs that go on at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("ncdf_sheet_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Cdl("sheet", kSheetCdl);
    Open("sheet");
  }
  // The file is closed before its directory is deleted. The id is tested against 0 because 0 can
  // be a real id; -1 means none is open.
  void TearDown() override {
    if (ncid_ >= 0) lm_nc::ncclose(ncid_);
    fs::remove_all(dir_);
  }
  void Cdl(const std::string& name, const char* cdl) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // text before ncgen reads it.
    std::ofstream((dir_ / (name + ".cdl")).string()) << cdl;
    std::string cmd = "ncgen -o " + (dir_ / (name + ".nc")).string() + " " + (dir_ / (name + ".cdl")).string();
    // A failed assertion here leaves only this helper. The test goes on to Open, whose own
    // assertion then reports the file that was not built.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // Opens the file for writing and shows the dimension of its first variable.
  void Open(const std::string& name) {
    // A test may open several files in turn; the previous one is closed first, so TearDown has one
    // id at most to close.
    if (ncid_ >= 0) lm_nc::ncclose(ncid_);
    ncid_ = lm_nc::ncopen((dir_ / (name + ".nc")).c_str(), 1);
    ASSERT_GE(ncid_, 0);
    int nvars = 0, dims[lm_nc::kMaxVarDims], ndims = 0;
    lm_nc::ncinquire(ncid_, nullptr, &nvars, nullptr, nullptr);
    // The column order is simply that of the variable ids, 0 to nvars - 1.
    std::vector<int> order;
    for (int v = 0; v < nvars; ++v) order.push_back(v);
    // Variable 0 must have a dimension, since dims[0] decides which dimension is shown and how
    // many records there are.
    lm_nc::ncvarinq(ncid_, 0, nullptr, nullptr, &ndims, dims, nullptr);
    long records = 0;
    lm_nc::ncdiminq(ncid_, dims[0], nullptr, &records);
    std::vector<int> table;
    int marker = -1;
    // Fills the table of column variables and the id of the delete marker, which the model takes
    // over below. SetFile comes before ShowColumns because the ids passed there belong to this
    // file.
    count_ = ncdf::CNCBrowserGrid::ColumnsOfDimension(ncid_, dims[0], &table, order, &marker);
    model_.SetFile(ncid_);
    model_.ShowColumns(dims[0], table, marker, records);
  }
  // Finds the grid column by comparing variable ids, not header texts. The result counts from 1,
  // so the Qt model's column is Col() - 1; a variable that is not shown gives -1.
  int Col(const char* name) const {
    int v = lm_nc::ncvarid(ncid_, name);
    for (int c = 1; c <= model_.column_count(); ++c)
      if (model_.ColumnVar(c) == v) return c;
    return -1;
  }
  // A failed load is reported with the variable and row, but the test goes on with a default
  // style.
  CellStyle Style(const char* var, int row) {
    CellStyle s;
    EXPECT_TRUE(model_.LoadCellStyle(row, Col(var), &s)) << var << " " << row;
    return s;
  }
  // Reads one value straight from the file, past the model and its cache, so it proves what was
  // really written. The index is a record counted from 0.
  double Stored(const char* var, long index) {
    double x = 0;
    long one = 1;
    EXPECT_EQ(lm_nc::ncvarget_double(ncid_, lm_nc::ncvarid(ncid_, var), &index, &one, &x), 0);
    return x;
  }
  // Returns exactly n bytes, NULs included, so that padding can be compared too. The variable must
  // have two dimensions: the record and the character position.
  std::string CharRow(const char* var, long row, int n) {
    std::vector<char> buf(size_t(n) + 1, 0);
    long s[2] = {row, 0}, c[2] = {1, n};
    lm_nc::ncvarget(ncid_, lm_nc::ncvarid(ncid_, var), s, c, buf.data());
    return std::string(buf.data(), size_t(n));
  }

  fs::path dir_;
  int ncid_ = -1;
  int count_ = 0;
  CNCSheetModel model_;
};

// One cell, the three switches set before it is loaded, and the look expected. The row is a grid
// row counted from 1.
struct CellCase {
  const char* var;
  int row;
  bool scale, mark_formula, filter;
  const char* text;
  QColor fg, bg;
  Qt::Alignment align;
};

// The count of 17 includes the delete marker and the filter variable, since they run along time as
// well.
TEST_F(SheetModelTest, CellsShowTheirTextAndLook) {
  // 2D float "map" is no column; every other variable runs along "time".
  EXPECT_EQ(count_, 17);
  // Some values traced: the byte -56 shows as 256 - 56 = 200, and counts 123 times 0.1 as
  // 12.30000, while raw has no scale_factor and stays 123. The format of fmtbad is refused, so the
  // default five decimals appear. The calc rows fix the precedence: a deleted row or a
  // filtered-out one wins over the cyan of a formula column.
  const CellCase cases[] = {
      {"temp", 1, false, false, false, "1.50000", kBlack, kYellow, kRight},
      {"temp", 2, false, false, false, "Missing", kRed, kYellow, kCenter},   // the file's missing value
      {"temp", 3, false, false, false, "Missing", kRed, kYellow, kCenter},   // NaN
      {"temp", 4, false, false, false, "150.00000", kRed, kYellow, kRight},  // outside valid_range
      {"pct", 1, false, false, false, "150.00000", kRed, kYellow, kRight},
      {"pct", 2, false, false, false, "50.00000", kBlack, kYellow, kRight},
      {"counts", 1, false, false, false, "123", kBlack, kYellow, kRight},
      {"counts", 1, true, false, false, "12.30000", kBlack, kYellow, kRight},
      {"counts", 2, true, false, false, "-0.50000", kBlack, kYellow, kRight},
      {"raw", 1, true, false, false, "123", kBlack, kYellow, kRight},
      {"flags", 1, false, false, false, "200", kBlack, kYellow, kRight},  // bytes unsigned
      {"label", 1, false, false, false, "hello", kBlack, kYellow, kLeft},
      {"letter", 2, false, false, false, "y", kBlack, kYellow, kLeft},
      {"when", 1, false, false, false, "01/01/00", kBlack, kYellow, kRight},
      {"stamp", 1, false, false, false, "01/01/00 12:00", kBlack, kYellow, kRight},
      {"fmt", 1, false, false, false, "  3.14 V", kBlack, kYellow, kRight},
      {"fmtbad", 1, false, false, false, "3.14159", kBlack, kYellow, kRight},
      {"calc", 1, false, false, false, "1.00000", kBlack, kYellow, kRight},
      {"calc", 1, false, true, false, "1.00000", kBlack, kCyan, kRight},
      {"gone", 1, false, false, false, "1.00000", kRed, kWhite, kRight},      // deleted column
      {"calc", 5, false, true, false, "5.00000", kRed, kWhite, kRight},       // row 5 marked deleted
      {"calc", 6, false, true, true, "6.00000", kDarkGray, kWhite, kRight},   // filtered out
      {"calc", 6, false, true, false, "6.00000", kBlack, kCyan, kRight},      // filter off
  };
  for (const CellCase& c : cases) {
    model_.options().scale_offset = c.scale;
    model_.options().mark_formula = c.mark_formula;
    bool filter = c.filter;
    // The flag is captured by value, so the callback stays valid after this pass of the loop has
    // ended.
    model_.filter_on = [filter] { return filter; };
    // The switches differ from case to case; dropping the cache keeps a case from resting on what
    // an earlier one loaded.
    model_.DropCache();
    CellStyle s = Style(c.var, c.row);
    SCOPED_TRACE(std::string(c.var) + " row " + std::to_string(c.row));
    EXPECT_EQ(s.text.toStdString(), c.text);
    EXPECT_EQ(s.text_color, c.fg);
    EXPECT_EQ(s.background, c.bg);
    EXPECT_EQ(s.alignment, c.align);
  }
}

// Row 0 holds the column names and column 0 the row numbers; the corner belongs to neither and
// loads nothing. Deletion turns a header red, whereas filtering leaves the header black and
// changes only the data cells.
TEST_F(SheetModelTest, HeadersMarkersAndFrozenColumns) {
  CellStyle s;
  EXPECT_FALSE(model_.LoadCellStyle(0, 0, &s));  // the corner
  ASSERT_TRUE(model_.LoadCellStyle(0, Col("gone"), &s));
  EXPECT_EQ(s.text, "gone");
  EXPECT_EQ(s.text_color, kRed);
  EXPECT_EQ(s.background, kLightGray);
  ASSERT_TRUE(model_.LoadCellStyle(5, 0, &s));  // the marked row
  EXPECT_EQ(s.text, "5");
  EXPECT_EQ(s.text_color, kRed);
  EXPECT_EQ(s.background, kLightGray);
  model_.filter_on = [] { return true; };
  ASSERT_TRUE(model_.LoadCellStyle(6, 0, &s));  // filtered out
  EXPECT_EQ(s.text_color, kBlack);
  EXPECT_EQ(s.background, kLightGray);
  // A frozen column is gray.
  model_.filter_on = nullptr;
  // The count passed is temp's own grid column, so temp falls within the frozen columns and its
  // yellow gives way to gray.
  model_.SetFrozenCount(Col("temp"));
  EXPECT_EQ(Style("temp", 1).background, kFrozen);
  // The Qt model shows the same cells one place up and left.
  EXPECT_EQ(model_.index(0, Col("label") - 1).data().toString(), "hello");
  EXPECT_EQ(model_.headerData(Col("label") - 1, Qt::Horizontal, Qt::DisplayRole).toString(), "label");
  EXPECT_EQ(model_.headerData(4, Qt::Vertical, Qt::DisplayRole).toString(), "5");
}

// A window of rows: the Qt model shows `rows` records from a base that
// moves; grid counting, header labels, edits and the indexes views hold
// follow the records.
TEST_F(SheetModelTest, RowWindowShowsRecordsFromItsBase) {
  // A Qt column, one less than the grid column. The text of this column is the record number,
  // which shows where the window stands.
  const int time = Col("time") - 1;
  model_.SetRowWindow(4);
  Open("sheet");  // new rows start the window at 0
  EXPECT_EQ(model_.rowCount(), 4);
  EXPECT_EQ(model_.record_count(), 6);
  // This index stands for record 3, so its row is 3 minus the base: 2 at base 1, 1 at base 2 and 3
  // again at base 0.
  QPersistentModelIndex held(model_.index(3, time));
  struct Case {
    long base;
    long shown;  // the base after clamping
    const char* first_text;
    const char* first_label;
    int held_row;  // -1: invalid
  };
  // With 6 records and 4 rows the highest base is 6 - 4 = 2, so 9 is clamped to 2 and -3 to 0. The
  // label is the base plus 1.
  const Case cases[] = {
      {1, 1, "1.00000", "2", 2}, {2, 2, "2.00000", "3", 1}, {9, 2, "2.00000", "3", 1},
      {-3, 0, "0.00000", "1", 3}, {1, 1, "1.00000", "2", 2}, {0, 0, "0.00000", "1", 3},
  };
  for (const Case& c : cases) {
    model_.SetWindowBase(c.base);
    EXPECT_EQ(model_.window_base(), c.shown) << c.base;
    EXPECT_EQ(model_.index(0, time).data().toString(), c.first_text) << c.base;
    EXPECT_EQ(model_.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), c.first_label) << c.base;
    EXPECT_EQ(held.isValid() ? held.row() : -1, c.held_row) << c.base;
  }
  // An index the window leaves becomes invalid and stays so.
  model_.SetWindowBase(2);
  model_.SetWindowBase(0);
  // Record 0 is row 0 here. At base 2 the window starts at record 2 and no row is left for this
  // index.
  QPersistentModelIndex first(model_.index(0, time));
  model_.SetWindowBase(2);
  EXPECT_FALSE(first.isValid());
  // An edit of a window row writes its record.
  EXPECT_TRUE(model_.setData(model_.index(1, Col("temp") - 1), "42", Qt::EditRole));
  // Window row 1 at base 2 is record 3, which is grid row 1 + 2 + 1 = 4; GridRow and ModelRow
  // convert between the two.
  EXPECT_EQ(Stored("temp", 3), 42.0);
  EXPECT_EQ(model_.GridRow(1), 4);
  EXPECT_EQ(model_.ModelRow(4), 1);
  // Without a window every record is a row.
  model_.SetRowWindow(0);
  // The file is opened again so that the columns and rows are set up anew without a window.
  Open("sheet");
  EXPECT_EQ(model_.rowCount(), 6);
}

TEST_F(SheetModelTest, MarkerOfADimensionWithItsOwnVariable) {
  // "time" has a variable of its own: the marker's unique name is
  // ___Delete_time0___; a file marked with the plain name keeps its marks.
  Cdl("m0", R"(netcdf m0 { dimensions: time = 3 ; variables: double time(time) ; byte ___Delete_time0___(time) ;
    data: time = 1, 2, 3 ; ___Delete_time0___ = 0, 1, 0 ; })");
  Open("m0");
  EXPECT_EQ(model_.marker(), lm_nc::ncvarid(ncid_, "___Delete_time0___"));
  // IsRowMarked takes a record counted from 0: the marks are 0, 1, 0, so only record 1 is marked.
  EXPECT_TRUE(model_.IsRowMarked(1));
  EXPECT_FALSE(model_.IsRowMarked(0));
  Open("sheet");
  EXPECT_EQ(model_.marker(), lm_nc::ncvarid(ncid_, "___Delete_time___"));
  // No marker variable at all.
  Cdl("m1", R"(netcdf m1 { dimensions: n = 2 ; variables: float a(n) ; })");
  Open("m1");
  EXPECT_EQ(model_.marker(), -1);
}

// One edit and its outcome: result 1 means accepted, 0 refused, and stored is the value in the
// file after the edit either way.
struct StoreCase {
  const char* var;
  int row;
  bool scale;
  const char* typed;
  int result;
  double stored;  // what the file holds afterwards
};

TEST_F(SheetModelTest, StoringWritesByTypeAndRefusesWhatDoesNotFit) {
  // The cases run in order on one file, so a refused edit must leave what the case before it
  // wrote: "abc" finds the -7 from "-7.9". With scaling, 12.34 / 0.1 = 123.4 is cut to 123. An
  // empty text stores 0 in the short raw but -999 in the float temp. The date 02/01/00 is 36526 +
  // 31 = 36557.
  const StoreCase cases[] = {
      {"raw", 1, false, "12.9", 1, 12},        // truncated toward zero
      {"raw", 1, false, "-7.9", 1, -7},
      {"raw", 1, false, "abc", 0, -7},         // no number: refused, file unchanged
      {"raw", 1, false, "70000", 0, -7},       // beyond a short
      {"raw", 1, false, "", 1, 0},             // cleared
      {"flags", 1, false, "300", 0, -56},      // beyond a byte
      {"flags", 1, false, "255", 1, -1},       // shown unsigned, stored as the bits
      {"counts", 1, true, "12.34", 1, 123},    // through scale_factor
      {"counts", 1, false, "12.34", 1, 12},
      {"temp", 1, false, "42.5", 1, 42.5},
      {"temp", 1, false, "Missing", 1, -999},  // the file's missing value
      {"temp", 5, false, "", 1, -999},
      {"temp", 6, false, "x1", 0, 30},
      {"temp", 6, false, "1e39", 0, 30},       // no float holds it
      {"pct", 2, false, "7.25 kg", 1, 7.25},   // the leading number
      {"when", 2, false, "02/01/00", 1, 36557},
      {"when", 3, false, "12345", 1, 12345},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(std::string(c.var) + " <- " + c.typed);
    model_.options().scale_offset = c.scale;
    EXPECT_EQ(model_.StoreCellValue(c.row, Col(c.var), QString::fromLatin1(c.typed)), c.result);
    EXPECT_DOUBLE_EQ(Stored(c.var, c.row - 1), c.stored);
  }
  // Scaling both ways: 123 shows as 12.30000 and 12.34 goes back to 123.
  model_.options().scale_offset = true;
  // The unscaled case above left 12 in counts, so finding 123 afterwards proves that this edit was
  // written.
  EXPECT_EQ(model_.StoreCellValue(1, Col("counts"), "12.34"), 1);
  EXPECT_DOUBLE_EQ(Stored("counts", 0), 123);
  EXPECT_EQ(Style("counts", 1).text, "12.30000");
}

// The label is 8 characters wide, so "far too long" keeps its first 8, the last a blank. The
// shorter "ab" must then overwrite the whole row with NULs, or the tail of the longer text would
// remain.
TEST_F(SheetModelTest, CharColumnsAreCutAndPadded) {
  EXPECT_EQ(model_.StoreCellValue(1, Col("label"), "far too long"), 1);
  EXPECT_EQ(CharRow("label", 0, 8), "far too ");
  EXPECT_EQ(model_.StoreCellValue(1, Col("label"), "ab"), 1);
  // The length is given because a string built from the literal alone would end at the first NUL.
  EXPECT_EQ(CharRow("label", 0, 8), std::string("ab\0\0\0\0\0\0", 8));
  EXPECT_EQ(Style("label", 1).text, "ab");
  // A 300-character row: only the first 255 are written.
  EXPECT_EQ(model_.StoreCellValue(1, Col("note"), QString(300, 'q')), 1);
  std::string row = CharRow("note", 0, 300);
  EXPECT_EQ(row.substr(0, 255), std::string(255, 'q'));
  EXPECT_EQ(row.substr(255), std::string(45, '\0'));
  // A one-dimensional char column takes the first character.
  EXPECT_EQ(model_.StoreCellValue(3, Col("letter"), "QR"), 1);
  // Six letters and a final NUL, which the string comparison needs. Grid row 3 is index 2, so the
  // z becomes Q.
  char letters[7] = "";
  long start = 0, count = 6;
  lm_nc::ncvarget(ncid_, lm_nc::ncvarid(ncid_, "letter"), &start, &count, letters);
  EXPECT_STREQ(letters, "xyQuvw");
}

// In read-only mode an edit still returns 1, for numbers and text alike, so a result of 1 alone
// does not prove a write. The file is read back for that reason.
TEST_F(SheetModelTest, ReadOnlyWritesNothing) {
  model_.read_only = [] { return true; };
  EXPECT_EQ(model_.StoreCellValue(1, Col("raw"), "99"), 1);
  EXPECT_EQ(model_.StoreCellValue(1, Col("label"), "zzz"), 1);
  EXPECT_DOUBLE_EQ(Stored("raw", 0), 123);
  EXPECT_EQ(CharRow("label", 0, 5), "hello");
}

// A snapshot holds the stored bytes of one cell, here the 8 of a double. Restoring them avoids the
// way through the cell's text, which can carry fewer digits than the value.
TEST_F(SheetModelTest, SnapshotsPutBackTheExactBytes) {
  int c = Col("fmtbad");
  QByteArray before = model_.Snapshot(1, c);
  ASSERT_EQ(before.size(), 8);
  EXPECT_EQ(model_.StoreCellValue(1, c, "2"), 1);
  EXPECT_DOUBLE_EQ(Stored("fmtbad", 0), 2);
  EXPECT_TRUE(model_.Restore(1, c, before));
  EXPECT_DOUBLE_EQ(Stored("fmtbad", 0), 3.14159);  // not the shown 3.14159 rounded
}

// A format is used only if it holds exactly one floating-point conversion, because one double is
// all that is passed to it. "%d" or "%s" would read that argument as another type, "%f %f" and
// "%*f" would need further arguments, and "%n" would write through a pointer. "%%" is plain text
// and does not count as a conversion. The text is compared only where the format is used.
TEST(CFormat, OnlyOneConversionOfADouble) {
  struct Case {
    const char* format;
    bool used;
    const char* text;
  };
  const Case cases[] = {
      {"%6.2f V", true, "  3.14 V"}, {"%.3le", true, "3.142e+00"}, {"%-8.2G|", true, "3.1     |"},
      {"100%% %5.1f", true, "100%   3.1"}, {"%d", false, ""}, {"%f %f", false, ""}, {"%*f", false, ""},
      {"%n", false, ""}, {"%99999f", false, ""}, {"%.999f", false, ""}, {"%s", false, ""}, {"plain", false, ""},
      {"%", false, ""}, {"%50.30f", false, ""},  // longer than 40 characters
      {"%lf%%", true, "3.141590%"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(ncdf::ApplyCFormat(c.format, 3.14159, &out), c.used) << c.format;
    if (c.used) {
      EXPECT_EQ(out, c.text) << c.format;
    }
  }
}

// The whole part counts days, with 2 for 1 January 1900 and 36526 for 1 January 2000; the fraction
// is the time of day, so .75 is 18:00 and 06:00 gives .25. The two-digit year shows both of those
// days as 01/01/00. A day or an hour that does not exist is refused, not carried over.
TEST(Dates, ThreeFormatsFromDayNumbers) {
  using ncdf::DateKind;
  EXPECT_EQ(ncdf::FormatDayNumber(36526, DateKind::kDate), "01/01/00");
  EXPECT_EQ(ncdf::FormatDayNumber(36526.75, DateKind::kTime), "18:00:00");
  EXPECT_EQ(ncdf::FormatDayNumber(2, DateKind::kDateTime), "01/01/00 00:00");  // 1 January 1900
  double d = 0;
  EXPECT_TRUE(ncdf::ParseDayNumber("12/31/1999 06:00", DateKind::kDateTime, &d));
  EXPECT_DOUBLE_EQ(d, 36525.25);
  EXPECT_FALSE(ncdf::ParseDayNumber("02/30/00", DateKind::kDate, &d));
  EXPECT_FALSE(ncdf::ParseDayNumber("25:00", DateKind::kTime, &d));
}

TEST(SheetBlocks, ValuesEqualReadsOfOneValue) {
  // Columns longer than a block, read through the cache and one by one.
  fs::path path = fs::temp_directory_path() / ("ncdf_blocks_" + std::to_string(::getpid()) + ".nc");
  int id = lm_nc::nccreate(path.c_str(), 0);
  ASSERT_GE(id, 0);
  int dim = lm_nc::ncdimdef(id, "n", 9000);
  int f = lm_nc::ncvardef(id, "f", lm_nc::kFloat, 1, &dim);
  int s = lm_nc::ncvardef(id, "s", lm_nc::kShort, 1, &dim);
  // Data can be written only after define mode has ended.
  lm_nc::ncendef(id);
  std::vector<float> fv(9000);
  std::vector<short> sv(9000);
  // The shorts pass 32767 from k = 8967 on and wrap around. That does no harm, since the expected
  // values are read back from the file, not computed again.
  for (int k = 0; k < 9000; ++k) fv[size_t(k)] = float(std::sin(k) * 1000), sv[size_t(k)] = short(k * 7 - 30000);
  long start = 0, count = 9000;
  lm_nc::ncvarput(id, f, &start, &count, fv.data());
  lm_nc::ncvarput(id, s, &start, &count, sv.data());
  CNCSheetModel model;
  model.SetFile(id);
  // The columns are f and s in this order, so f is grid column 1; -1 says there is no delete
  // marker.
  model.ShowColumns(dim, {f, s}, -1, 9000);
  // The first and last records and those on either side of 4096 and 8192, where an error of one at
  // a block edge would show.
  for (long k : {0L, 1L, 4095L, 4096L, 4097L, 8191L, 8192L, 8999L}) {
    float one_f = 0;
    short one_s = 0;
    lm_nc::ncvarget1(id, f, &k, &one_f);
    lm_nc::ncvarget1(id, s, &k, &one_s);
    double x = 0;
    ASSERT_TRUE(model.ReadNumber(f, k, &x));
    // Exact comparison is right here: every float and short converts to double without loss.
    EXPECT_EQ(x, double(one_f)) << k;
    ASSERT_TRUE(model.ReadNumber(s, k, &x));
    EXPECT_EQ(x, double(one_s)) << k;
  }
  // A write drops the cache: the next read sees the file.
  EXPECT_EQ(model.StoreCellValue(4097, 1, "0.25"), 1);
  double x = 0;
  ASSERT_TRUE(model.ReadNumber(f, 4096, &x));
  EXPECT_EQ(x, 0.25);
  // Records run from 0 to 8999, so 9000 is the first one past the end and the read fails.
  EXPECT_FALSE(model.ReadNumber(f, 9000, &x));
  lm_nc::ncclose(id);
  fs::remove(path);
}

}  // namespace
