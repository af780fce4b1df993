// BIFF workbooks: the reader of Excel's binary record format (plain BIFF2,
// BIFF3 and BIFF4 files; BIFF5 and BIFF8 workbook streams in compound
// files) and the writer of single BIFF2 worksheets.
//
// A Workbook is one reader over the bytes of one file or memory block; it
// has no state outside itself, so reads never disturb each other. Texts it
// returns are Windows-1252 ('?' for characters that code page lacks):
// 16-bit texts are decoded as UTF-16LE, 8-bit texts of BIFF8 as Latin-1 and
// of older files by their CODEPAGE record (1252 when there is none).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#define BIFF_API __attribute__((visibility("default")))

namespace biff {

// Cell kinds as the reader delivers them.
enum CellKind {
  kBlank = 1,
  kInteger = 2,   // value: the 16-bit value
  kNumber = 4,    // NUMBER, RK, MULRK and numeric formula results
  kLabel = 8,     // LABEL and shared-string texts
  kBoolErr = 16,  // value: value byte + 256 x error flag (cells and formula results)
  kFormulaText = 32  // a formula whose result is text: the result is not read (no value, no text)
};

struct Cell {
  int kind = 0;
  uint32_t row = 0, col = 0;  // from 0
  double value = 0;           // kInteger, kNumber, kBoolErr
  std::string text;           // kLabel
};

// Returns false to stop reading.
using CellCallback = std::function<bool(const Cell&)>;

class BIFF_API Workbook {
 public:
  // 21, 30, 40 for plain BIFF2, 3, 4 files; 50 or 80 for BIFF5 or BIFF8
  // workbooks; 0 for anything else or a file that cannot be read.
  static int FileVersion(const std::string& path);
  static int Version(const uint8_t* data, size_t size);

  // Opens a file or a copy of memory; with_strings reads BIFF8's shared
  // strings. False when it is no BIFF file, the workbook stream is missing or
  // the string table is damaged; a folder, FIFO or device is refused without
  // being opened, and *refused (when given) then says what it is.
  bool OpenFile(const std::string& path, bool with_strings, const char** refused = nullptr);
  bool OpenMemory(const uint8_t* data, size_t size, bool with_strings);

  bool InStream() const { return in_stream_; }
  bool Biff8() const { return biff8_; }

  // Visible worksheets: by name (the first 32 characters, without case; ""
  // the first), by position from 1. A plain file is its one sheet. False for
  // an encrypted workbook (FILEPASS) or no match.
  // Names are compared as the workbook holds them (as Unicode characters),
  // before any conversion: a name in Windows-1252 (a script's) or in UTF-8
  // (the command line's) is decoded first, so that a '?' standing for a
  // character Windows-1252 lacks never matches a sheet named with another.
  bool SelectSheetByName(const std::string& cp1252_name);
  bool SelectSheetByUtf8Name(const std::string& utf8_name);
  bool SelectSheetByIndex(int k);
  // The names of the visible worksheets, each cut to 32 characters, at most
  // max: in Windows-1252 ('?' for what it lacks) and in UTF-8.
  std::vector<std::string> SheetNames(size_t max) const;
  std::vector<std::string> SheetNamesUtf8(size_t max) const;
  // The selected sheet's DIMENSIONS: first row, last row + 1, first column,
  // last column + 1. False when there is none, or when the rows or columns
  // reach beyond the format (65,536 x 256 in BIFF8, 16,384 x 256 before).
  bool Dimensions(uint32_t* row0, uint32_t* row1, uint32_t* col0, uint32_t* col1) const;
  // Reads the selected sheet's cells of the kinds in `options`; true when its
  // EOF record was reached.
  bool ReadCells(int options, const CellCallback& callback) const;

 private:
  bool Open(bool with_strings);
  int FirstRecordVersion() const;
  bool ReadSharedStrings();
  bool FindSheet(const std::u32string* name, int index);
  std::vector<std::u32string> SheetNameList(size_t max) const;
  // The name of the BOUNDSHEET record whose body of len bytes starts at body.
  bool BoundsheetName(size_t body, size_t len, std::u32string* name) const;
  std::u32string Text8CodePoints(const uint8_t* p, size_t n) const;
  bool BofAt(size_t pos, bool* biff3_layout) const;
  std::string Text8(const uint8_t* p, size_t n) const;

  std::vector<uint8_t> data_;
  bool in_stream_ = false;
  bool biff8_ = false;
  size_t sheet_offset_ = 0;
  bool selected_ = false;
  int codepage_ = 1252;
  std::vector<std::string> sst_;
};

// RK numbers: a 30-bit integer or the top 30 bits of a double, optionally
// divided by 100 (multiplied by 0.01).
BIFF_API double DecodeRk(uint32_t rk);

// A BIFF2 worksheet in memory, written to its file in one piece.
class BIFF_API Biff2Writer {
 public:
  Biff2Writer();
  void Dimensions(uint16_t row0, uint16_t row_last, uint16_t col0, uint16_t col_last);
  void Blank(uint16_t row, uint16_t col);
  void Integer(uint16_t row, uint16_t col, int32_t value);  // its low 16 bits
  // NaN is written as the error cell #N/A and the infinities as #NUM!: a
  // spreadsheet has no number for them.
  void Number(uint16_t row, uint16_t col, double value);
  void Label(uint16_t row, uint16_t col, const char* text);  // at most 255 characters
  // Appends EOF and writes the file beside the target, renaming it over the
  // target when complete: a failure leaves an existing file as it was and
  // errno saying why; `why`, when given, gets the file and the reason in
  // words (a read-only target, a FIFO or device, which are never replaced).
  bool Save(const std::string& path, std::string* why = nullptr);
  const std::vector<uint8_t>& Bytes() const { return out_; }

 private:
  void Record(uint16_t id, const uint8_t* body, uint16_t n);
  void CellRecord(uint16_t id, const uint8_t* body, uint16_t n);
  std::vector<uint8_t> out_;
  bool codepage_written_ = false;
};

}  // namespace biff
