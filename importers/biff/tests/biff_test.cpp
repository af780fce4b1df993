// The BIFF reader and writer: RK numbers, hand-built BIFF2-4 files and BIFF8
// streams (strings across CONTINUE records), a workbook written by xlwt read
// cell for cell as xlrd reads it, and the BIFF2 writer's bytes.
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "biff/biff.h"
#include "storage/cfb.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

void rec(Bytes& b, uint16_t id, const Bytes& body) {
  b.push_back(uint8_t(id));
  b.push_back(uint8_t(id >> 8));
  b.push_back(uint8_t(body.size()));
  b.push_back(uint8_t(body.size() >> 8));
  b.insert(b.end(), body.begin(), body.end());
}
Bytes le16(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}
Bytes f64(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  Bytes r;
  for (int k = 0; k < 8; ++k) r.push_back(uint8_t(bits >> (8 * k)));
  return r;
}
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

std::map<std::pair<uint32_t, uint32_t>, biff::Cell> cells_of(const biff::Workbook& wb, int options = 31) {
  std::map<std::pair<uint32_t, uint32_t>, biff::Cell> m;
  EXPECT_TRUE(wb.ReadCells(options, [&](const biff::Cell& c) {
    m[{c.row, c.col}] = c;
    return true;
  }));
  return m;
}

// A compound file holding one stream, in memory.
Bytes compound(const char* stream_name, const Bytes& stream) {
  std::string path = (fs::temp_directory_path() / ("biff_test_" + std::to_string(getpid()) + ".xls")).string();
  fs::remove(path);
  {
    stg::StoragePtr root;
    EXPECT_EQ(stg::create_file(path, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE, 512, &root),
              stg::S_OK);
    stg::StreamPtr s;
    EXPECT_EQ(root->create_stream(stream_name, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s), stg::S_OK);
    uint32_t n = 0;
    s->write(stream.data(), uint32_t(stream.size()), &n);
    s.reset();
    root->commit();
  }
  std::ifstream in(path, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(path);
  return b;
}

}  // namespace

TEST(Biff, RkNumbers) {
  struct {
    uint32_t rk;
    double value;
  } cases[] = {{0x186, 97}, {0x187, 0.97}, {0xFFFFFFFE, -1}, {0x3FF00000, 1.0}, {0x3FF00001, 0.01},
               {0x2, 0}, {0xC0000002, -268435456},
               // the x100 form means a decimal: -5187 / 100 is -51.87, not -51.870000000000005
               {uint32_t(-5187 * 4 + 3), -51.87}, {uint32_t(123456 * 4 + 3), 1234.56}, {uint32_t(7 * 4 + 3), 0.07}};
  for (const auto& c : cases) EXPECT_EQ(biff::DecodeRk(c.rk), c.value) << std::hex << c.rk;
}

TEST(Biff, WriterBytes) {
  biff::Biff2Writer w;
  w.Dimensions(0, 1, 0, 2);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 2; ++r) w.Number(uint16_t(r), uint16_t(c), r * 3 + c + 1);
  std::string path = (fs::temp_directory_path() / ("biff_w_" + std::to_string(getpid()) + ".xls")).string();
  ASSERT_TRUE(w.Save(path));
  std::ifstream in(path, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(b.size(), 144u);  // 138 and the CODEPAGE record after DIMENSIONS
  const Bytes head = {0x09, 0, 4, 0, 2, 0, 0x10, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0x42, 0, 2, 0, 0xE4, 0x04};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), b.begin()));
  EXPECT_EQ(Bytes(b.end() - 4, b.end()), (Bytes{0x0A, 0, 0, 0}));
  // Read back: numbers where they were written.
  biff::Workbook wb;
  ASSERT_TRUE(wb.OpenFile(path, true));
  EXPECT_EQ(biff::Workbook::FileVersion(path), 21);
  ASSERT_TRUE(wb.SelectSheetByIndex(1));
  auto cells = cells_of(wb);
  EXPECT_EQ(cells.size(), 6u);
  EXPECT_EQ((cells[{1, 2}].value), 6);
  fs::remove(path);
  // Other records: an empty label is 8 bytes long; integers keep 16 bits;
  // a failed save leaves the target alone.
  biff::Biff2Writer v;
  v.Label(0, 0, "");
  v.Integer(0, 1, 70000);
  v.Blank(0, 2);
  const Bytes& vb = v.Bytes();
  // Without DIMENSIONS the code page follows BOF.
  EXPECT_EQ((Bytes(vb.begin() + 8, vb.begin() + 14)), (Bytes{0x42, 0, 2, 0, 0xE4, 0x04}));
  EXPECT_EQ((Bytes(vb.begin() + 14, vb.begin() + 18)), (Bytes{4, 0, 8, 0}));
  EXPECT_EQ(vb[14 + 4 + 7], 0);
  EXPECT_EQ(vb[14 + 12 + 4 + 7] | vb[14 + 12 + 4 + 8] << 8, 4464);
  // Numbers a spreadsheet cannot show become error cells: BOOLERR with
  // the error flag, #N/A for NaN and #NUM! for the infinities.
  struct {
    double value;
    uint8_t code;
  } errs[] = {{std::nan(""), 0x2A}, {HUGE_VAL, 0x24}, {-HUGE_VAL, 0x24}};
  for (const auto& e : errs) {
    biff::Biff2Writer x;
    x.Number(3, 4, e.value);
    const Bytes& xb = x.Bytes();
    ASSERT_EQ(xb.size(), 8u + 6 + 13) << e.value;
    EXPECT_EQ((Bytes(xb.begin() + 14, xb.end())), (Bytes{5, 0, 9, 0, 3, 0, 4, 0, 0, 0, 0, e.code, 1})) << e.value;
  }
  EXPECT_FALSE(v.Save("/nonexistent-dir/x.xls"));
}

TEST(Biff, PlainFiles) {
  // BIFF2: every cell kind, formula results, a label of 255 characters.
  Bytes b;
  rec(b, 0x0009, cat({le16(2), le16(0x10)}));
  rec(b, 0x0000, cat({le16(2), le16(5), le16(1), le16(3)}));
  rec(b, 0x0001, cat({le16(2), le16(1), {0, 0, 0}}));
  rec(b, 0x0002, cat({le16(2), le16(2), {0, 0, 0}, le16(65535)}));
  rec(b, 0x0003, cat({le16(3), le16(1), {0, 0, 0}, f64(1.5)}));
  rec(b, 0x0004, cat({le16(3), le16(2), {0, 0, 0}, {5}, text("h\xE9llo")}));
  rec(b, 0x0005, cat({le16(4), le16(1), {0, 0, 0}, {7, 1}}));
  rec(b, 0x0006, cat({le16(4), le16(2), {0, 0, 0}, {1, 0, 1, 0, 0, 0, 0xFF, 0xFF}, {0, 0}}));   // TRUE
  rec(b, 0x0006, cat({le16(5), le16(1), {0, 0, 0}, {2, 0, 42, 0, 0, 0, 0xFF, 0xFF}, {0, 0}}));  // error 42
  rec(b, 0x0006, cat({le16(5), le16(2), {0, 0, 0}, f64(-2.5), {0, 0}}));
  rec(b, 0x0004, cat({le16(9), le16(9), {0, 0, 0}, {255}, Bytes(255, 'x')}));  // outside: still delivered
  rec(b, 0x000A, {});
  EXPECT_EQ(biff::Workbook::Version(b.data(), b.size()), 21);
  biff::Workbook wb;
  ASSERT_TRUE(wb.OpenMemory(b.data(), b.size(), true));
  EXPECT_FALSE(wb.InStream());
  EXPECT_TRUE(wb.SelectSheetByName("anything"));
  EXPECT_TRUE(wb.SheetNames(10).empty());
  uint32_t r0, r1, c0, c1;
  ASSERT_TRUE(wb.Dimensions(&r0, &r1, &c0, &c1));
  EXPECT_EQ((std::vector<uint32_t>{r0, r1, c0, c1}), (std::vector<uint32_t>{2, 5, 1, 3}));
  auto cells = cells_of(wb);
  EXPECT_EQ((cells[{2, 1}].kind), biff::kBlank);
  EXPECT_EQ((cells[{2, 2}].value), 65535);
  EXPECT_EQ((cells[{3, 1}].value), 1.5);
  EXPECT_EQ((cells[{3, 2}].text), "h\xE9llo");
  EXPECT_EQ((cells[{4, 1}].value), 7 + 256);
  EXPECT_EQ((cells[{4, 2}].kind), biff::kBoolErr);
  EXPECT_EQ((cells[{4, 2}].value), 1);  // the value byte, not the type byte
  EXPECT_EQ((cells[{5, 1}].value), 42 + 256);
  EXPECT_EQ((cells[{5, 2}].value), -2.5);
  EXPECT_EQ((cells[{9, 9}].text.size()), 255u);
  // BIFF3 and BIFF4 identify themselves; a file that is no BIFF does not open.
  Bytes b3, b4;
  rec(b3, 0x0209, cat({le16(0), le16(0x10)}));
  rec(b4, 0x0409, cat({le16(0), le16(0x10)}));
  EXPECT_EQ(biff::Workbook::Version(b3.data(), b3.size()), 30);
  EXPECT_EQ(biff::Workbook::Version(b4.data(), b4.size()), 40);
  // BIFF4 cells: the value after a 16-bit format index, labels with a 16-bit length.
  rec(b4, 0x0000, cat({le16(0), le16(1), le16(0), le16(3)}));
  rec(b4, 0x0203, cat({le16(0), le16(0), le16(15), f64(0.5)}));
  rec(b4, 0x0204, cat({le16(0), le16(1), le16(15), le16(2), text("ok")}));
  rec(b4, 0x027E, cat({le16(0), le16(2), le16(15), le32(0x187)}));
  rec(b4, 0x000A, {});
  ASSERT_TRUE(wb.OpenMemory(b4.data(), b4.size(), true));
  ASSERT_TRUE(wb.SelectSheetByIndex(1));
  auto c4 = cells_of(wb);
  EXPECT_EQ((c4[{0, 0}].value), 0.5);
  EXPECT_EQ((c4[{0, 1}].text), "ok");
  EXPECT_EQ((c4[{0, 2}].value), 97 * 0.01);
  Bytes junk = text("not a workbook");
  EXPECT_EQ(biff::Workbook::Version(junk.data(), junk.size()), 0);
  EXPECT_FALSE(wb.OpenMemory(junk.data(), junk.size(), true));
  // Dimensions beyond the format are refused.
  Bytes big;
  rec(big, 0x0009, cat({le16(2), le16(0x10)}));
  rec(big, 0x0000, cat({le16(0), le16(16385), le16(0), le16(1)}));
  rec(big, 0x000A, {});
  ASSERT_TRUE(wb.OpenMemory(big.data(), big.size(), true));
  ASSERT_TRUE(wb.SelectSheetByIndex(1));
  EXPECT_FALSE(wb.Dimensions(&r0, &r1, &c0, &c1));
}

// A BIFF8 stream built by hand: sheets (one hidden), shared strings split
// across CONTINUE records in 8 and 16 bits, rich and extended strings, MULRK
// and LABELSST outside the table.
TEST(Biff, Biff8Streams) {
  Bytes g;
  rec(g, 0x0809, cat({le16(0x0600), le16(0x0005), Bytes(12, 0)}));
  // Sheets: their BOF offsets are patched below.
  size_t bs1 = g.size();
  rec(g, 0x0085, cat({le32(0), le16(0), {5, 0}, text("First")}));
  rec(g, 0x0085, cat({le32(0), le16(1), {6, 0}, text("Hidden")}));
  size_t bs3 = g.size();
  rec(g, 0x0085, cat({le32(0), le16(0), {3, 1}, {0x9A, 0x03, 0xA9, 0x03, 0x22, 0x21}}));  // "ΚΩ™" in UTF-16
  // SST: 5 strings.
  Bytes sst = cat({le32(6), le32(6)});
  sst = cat({sst, le16(3), {0}, text("abc")});                                     // plain
  sst = cat({sst, le16(2), {8}, le16(1), text("rt"), le32(0)});                     // rich: runs skipped
  sst = cat({sst, le16(3), {4}, le32(2), text("ext"), {9, 9}});                     // extension data
  sst = cat({sst, le16(6), {0}, text("spl")});                                      // split: 3 here...
  rec(g, 0x00FC, sst);
  rec(g, 0x003C, cat({{1}, {'i', 0, 0x20, 0x20, 't', 0}, le16(2), {1}, {0xE4, 0, 0x3A, 0x26},
                       le16(4), {0x09}, le16(1), {0xAC, 0x20, 'x', 0}}));  // ...3 as UTF-16; a rich 16-bit string...
  rec(g, 0x003C, cat({{0}, text("yz"), {1, 0}}));                            // ...goes on in 8 bits, its run split
  rec(g, 0x003C, cat({{0, 0, 0}}));
  rec(g, 0x000A, {});
  auto sheet_bof = [&](size_t at) {
    Bytes off = le32(uint32_t(g.size()));
    std::copy(off.begin(), off.end(), g.begin() + long(at) + 4);
  };
  sheet_bof(bs1);
  rec(g, 0x0809, cat({le16(0x0600), le16(0x0010), Bytes(12, 0)}));
  rec(g, 0x0200, cat({le32(0), le32(4), le16(0), le16(4)}));
  for (uint32_t k = 0; k < 6; ++k) rec(g, 0x00FD, cat({le16(k / 2), le16(k % 2), le16(15), le32(k)}));
  rec(g, 0x00FD, cat({le16(0), le16(3), le16(15), le32(99)}));
  rec(g, 0x00BD, cat({le16(3), le16(0), le16(15), le32(0x186), le16(15), le32(0x3FF00001), le16(1)}));
  rec(g, 0x0204, cat({le16(2), le16(3), le16(15), le16(2), {1}, {0x3A, 0x03, 'x', 0}}));
  rec(g, 0x000A, {});
  sheet_bof(bs3);
  rec(g, 0x0809, cat({le16(0x0600), le16(0x0010), Bytes(12, 0)}));
  rec(g, 0x0200, cat({le32(0), le32(0), le16(0), le16(0)}));
  rec(g, 0x000A, {});

  Bytes file = compound("Workbook", g);
  EXPECT_EQ(biff::Workbook::Version(file.data(), file.size()), 80);
  biff::Workbook wb;
  ASSERT_TRUE(wb.OpenMemory(file.data(), file.size(), true));
  EXPECT_TRUE(wb.Biff8());
  EXPECT_EQ(wb.SheetNames(10), (std::vector<std::string>{"First", "\x1A\x1A\x99"}));
  EXPECT_FALSE(wb.SelectSheetByName("Hidden"));
  EXPECT_TRUE(wb.SelectSheetByIndex(2));
  EXPECT_TRUE(wb.SelectSheetByName("first"));
  uint32_t r0, r1, c0, c1;
  ASSERT_TRUE(wb.Dimensions(&r0, &r1, &c0, &c1));
  EXPECT_EQ(r1, 4u);
  EXPECT_EQ(c1, 4u);
  auto cells = cells_of(wb);
  EXPECT_EQ((cells[{0, 0}].text), "abc");
  EXPECT_EQ((cells[{0, 1}].text), "rt");
  EXPECT_EQ((cells[{1, 0}].text), "ext");
  EXPECT_EQ((cells[{1, 1}].text), "spli\x86t");  // the continuation in 16 bits: "i†t", † is 0x86
  EXPECT_EQ((cells[{2, 0}].text), "\xE4\x1A");   // the string after the split (a lost character)
  EXPECT_EQ((cells[{2, 1}].text), "\x80xyz");    // 16 bits, then 8 bits after the CONTINUE
  EXPECT_EQ((cells[{0, 3}].text), "");           // LABELSST outside the table
  EXPECT_EQ((cells[{0, 3}].kind), biff::kLabel);
  EXPECT_EQ((cells[{3, 0}].value), 97);            // MULRK
  EXPECT_EQ((cells[{3, 1}].value), 0.01);
  EXPECT_EQ((cells[{2, 3}].text), "\x1Ax");      // BIFF8 LABEL: option byte, 16-bit text
  // An encrypted workbook has no sheets.
  Bytes enc;
  rec(enc, 0x0809, cat({le16(0x0600), le16(0x0005), Bytes(12, 0)}));
  rec(enc, 0x002F, Bytes(54, 0));
  rec(enc, 0x0085, cat({le32(0), le16(0), {1, 0}, text("S")}));
  rec(enc, 0x000A, {});
  Bytes encf = compound("Workbook", enc);
  ASSERT_TRUE(wb.OpenMemory(encf.data(), encf.size(), false));
  EXPECT_TRUE(wb.SheetNames(10).empty());
  EXPECT_FALSE(wb.SelectSheetByIndex(1));
}

// Sheet names Windows-1252 lacks (Ω, 中) are compared as the workbook holds
// them: the '?' they become in a script's text never names them, a name the
// workbook lacks is no sheet, and case is ignored beyond ASCII. A formula
// whose result is text carries no value of an earlier cell.
TEST(Biff, SheetNamesByTheirCharactersAndFormulaTexts) {
  Bytes g;
  rec(g, 0x0809, cat({le16(0x0600), le16(0x0005), Bytes(12, 0)}));
  size_t bs1 = g.size();
  rec(g, 0x0085, cat({le32(0), le16(0), {1, 1}, {0xA9, 0x03}}));  // "Ω"
  size_t bs2 = g.size();
  rec(g, 0x0085, cat({le32(0), le16(0), {1, 1}, {0x2D, 0x4E}}));  // "中"
  rec(g, 0x000A, {});
  auto sheet = [&](size_t bs, double value) {
    Bytes off = le32(uint32_t(g.size()));
    std::copy(off.begin(), off.end(), g.begin() + long(bs) + 4);
    rec(g, 0x0809, cat({le16(0x0600), le16(0x0010), Bytes(12, 0)}));
    rec(g, 0x0200, cat({le32(0), le32(1), le16(0), le16(2)}));
    rec(g, 0x0203, cat({le16(0), le16(0), le16(15), f64(value)}));
    // FORMULA with a text result (type 0, bytes 6 and 7 0xFF), then its STRING.
    rec(g, 0x0006, cat({le16(0), le16(1), le16(15), {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, le16(0), le32(0), le16(0)}));
    rec(g, 0x0207, cat({le16(3), {0}, text("abc")}));
    rec(g, 0x000A, {});
  };
  sheet(bs1, 39058);
  sheet(bs2, 7);
  Bytes file = compound("Workbook", g);
  biff::Workbook wb;
  ASSERT_TRUE(wb.OpenMemory(file.data(), file.size(), true));
  EXPECT_EQ(wb.SheetNamesUtf8(10), (std::vector<std::string>{"\u03A9", "\u4E2D"}));
  EXPECT_EQ(wb.SheetNames(10), (std::vector<std::string>{"\x1A", "\x1A"}));
  struct {
    const char* name;
    bool utf8;
    double first_cell;  // 0: no such sheet
  } cases[] = {{"\u4E2D", true, 7},     {"\u03A9", true, 39058}, {"\u03C9", true, 39058},  // ω: Ω without case
               {"\u0416", true, 0},     {"?", true, 0},          {"?", false, 0},
               {"\xD8", false, 0},      {"", false, 39058}};
  for (const auto& c : cases) {
    bool found = c.utf8 ? wb.SelectSheetByUtf8Name(c.name) : wb.SelectSheetByName(c.name);
    EXPECT_EQ(found, c.first_cell != 0) << c.name;
    if (!found) continue;
    auto cells = cells_of(wb);
    EXPECT_EQ((cells[{0, 0}].value), c.first_cell) << c.name;
    EXPECT_EQ((cells[{0, 1}].kind), biff::kFormulaText) << c.name;
    EXPECT_EQ((cells[{0, 1}].value), 0) << c.name;
    EXPECT_EQ((cells[{0, 1}].text), "") << c.name;
  }
}

// Workbooks written by xlwt (BIFF8) and gnumeric (BIFF5, BIFF8), cell for
// cell as xlrd reads them.
TEST(Biff, WorkbooksAsXlrdReadsThem) {
  std::string dir = std::string(SOURCE_DIR) + "/tests/data/";
  struct {
    const char* name;
    int version;
    int min_cells;
  } books[] = {{"book8", 80, 200}, {"gnumeric5", 50, 12}, {"gnumeric8", 80, 12}};
  for (const auto& book : books) {
    std::string path = dir + book.name + ".xls";
    biff::Workbook wb;
    ASSERT_TRUE(wb.OpenFile(path, true)) << book.name;
    EXPECT_EQ(biff::Workbook::FileVersion(path), book.version) << book.name;
    auto names = wb.SheetNames(100);
    if (std::string(book.name) == "book8") {
      EXPECT_EQ(names, (std::vector<std::string>{"Sheet1", "Zahlen", "Leer"}));
    }
    std::map<std::string, std::map<std::pair<uint32_t, uint32_t>, biff::Cell>> ours;
    for (const std::string& n : names) {
      ASSERT_TRUE(wb.SelectSheetByName(n)) << n;
      ours[n] = cells_of(wb);
    }
    std::ifstream in(dir + book.name + ".cells");
    std::string line;
    int compared = 0;
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string sheet, kind, value;
      uint32_t r, c;
      std::getline(f, sheet, '\t');
      f >> r >> c;
      f.ignore();
      std::getline(f, kind, '\t');
      std::getline(f, value);
      auto& cells = ours[sheet];
      auto it = cells.find({r, c});
      if (kind == "S" && value.empty()) {  // formulas without a cached text
        EXPECT_TRUE(it == cells.end() || it->second.kind == biff::kFormulaText || it->second.text.empty());
        continue;
      }
      ASSERT_NE(it, cells.end()) << book.name << " " << sheet << " " << r << " " << c;
      if (kind == "S") {
        // The listing shows a lost character as '?', as scripts show it.
        std::string shown = it->second.text;
        std::replace(shown.begin(), shown.end(), '\x1A', '?');
        EXPECT_EQ(shown, value) << book.name << " " << r << " " << c;
      } else if (kind == "N") {
        EXPECT_EQ(it->second.value, std::strtod(value.c_str(), nullptr)) << book.name << " " << r << " " << c;
      } else if (kind == "B") {
        EXPECT_EQ(it->second.value, std::stod(value));
      }
      ++compared;
    }
    EXPECT_GE(compared, book.min_cells) << book.name;
  }
}

// A BIFF5 workbook ("Book" stream): sheet names and labels are 8-bit texts
// in the workbook's code page.
TEST(Biff, Biff5CodePage) {
  Bytes g;
  rec(g, 0x0809, cat({le16(0x0500), le16(0x0005), le32(0)}));
  rec(g, 0x0042, le16(1251));  // Cyrillic
  size_t bs = g.size();
  rec(g, 0x0085, cat({le32(0), le16(0), {4}, {0xC4, 0xE0, 0xED, 0xED}}));  // "Данн"
  rec(g, 0x000A, {});
  Bytes off = le32(uint32_t(g.size()));
  std::copy(off.begin(), off.end(), g.begin() + long(bs) + 4);
  rec(g, 0x0809, cat({le16(0x0500), le16(0x0010), le32(0)}));
  rec(g, 0x0000, cat({le16(0), le16(1), le16(0), le16(2)}));
  rec(g, 0x0204, cat({le16(0), le16(0), le16(15), le16(3), {'a', 0xE9, 'z'}}));  // "aщz"
  rec(g, 0x0203, cat({le16(0), le16(1), le16(15), f64(2.5)}));
  rec(g, 0x000A, {});
  Bytes file = compound("Book", g);
  EXPECT_EQ(biff::Workbook::Version(file.data(), file.size()), 50);
  biff::Workbook wb;
  ASSERT_TRUE(wb.OpenMemory(file.data(), file.size(), true));
  EXPECT_FALSE(wb.Biff8());
  EXPECT_EQ(wb.SheetNames(4), (std::vector<std::string>{"\x1A\x1A\x1A\x1A"}));  // Cyrillic has no Windows-1252 letters
  EXPECT_EQ(wb.SheetNamesUtf8(4), (std::vector<std::string>{"\u0414\u0430\u043D\u043D"}));
  EXPECT_TRUE(wb.SelectSheetByUtf8Name("\u0434\u0430\u043D\u043D"));  // by its letters, without case
  EXPECT_FALSE(wb.SelectSheetByName("????"));
  EXPECT_FALSE(wb.SelectSheetByName("\x1A\x1A\x1A\x1A"));
  ASSERT_TRUE(wb.SelectSheetByIndex(1));
  auto cells = cells_of(wb);
  EXPECT_EQ((cells[{0, 0}].text), "a\x1Az");
  EXPECT_EQ((cells[{0, 1}].value), 2.5);
}

// Damaged files: every truncation and a run of flipped bytes give failures,
// never a crash or a read past the data (the sanitizers watch).
TEST(Biff, DamageGivesFailures) {
  std::string dir = std::string(SOURCE_DIR) + "/tests/data/";
  for (const char* name : {"book8.xls", "dims.xls"}) {
    std::ifstream in(dir + name, std::ios::binary);
    Bytes good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto exercise = [](const Bytes& b) {
      biff::Workbook wb;
      biff::Workbook::Version(b.data(), b.size());
      if (!wb.OpenMemory(b.data(), b.size(), true)) return;
      for (int k = 1; k <= 4; ++k) {
        if (!wb.SelectSheetByIndex(k)) continue;
        uint32_t r0, r1, c0, c1;
        wb.Dimensions(&r0, &r1, &c0, &c1);
        wb.ReadCells(31, [](const biff::Cell&) { return true; });
      }
    };
    for (size_t n = 0; n < good.size(); n += good.size() > 4000 ? 97 : 1) exercise(Bytes(good.begin(), good.begin() + long(n)));
    for (size_t at = 0; at + 8 < good.size(); at += 61) {
      Bytes bad = good;
      for (size_t k = at; k < at + 8; ++k) bad[k] ^= 0xA5;
      exercise(bad);
    }
  }
}
