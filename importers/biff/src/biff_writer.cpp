// The BIFF2 worksheet writer. Layout of the file (little-endian):
//   BOF        0x0009  4   version u16 = 2, sheet type u16 = 0x0010
//   DIMENSIONS 0x0000  8   first row, last row + 1, first column, last column + 1 (u16)
//   CODEPAGE   0x0042  2   1252: texts are Windows-1252, as the system holds them; it follows
//                          DIMENSIONS (or BOF) and precedes the first cell, so readers that
//                          decode labels as they meet them know the code page
//   BOOLERR    0x0005  9   row, column, attributes, value u8, 1 = error code
//   BLANK      0x0001  7   row u16, column u16, three attribute bytes (0)
//   INTEGER    0x0002  9   row, column, attributes, value u16
//   NUMBER     0x0003  15  row, column, attributes, IEEE double
//   LABEL      0x0004  n+8 row, column, attributes, n u8, n characters
//   EOF        0x000A  0
#include <cerrno>
#include <cmath>
#include <cstring>

#include "biff/biff.h"
#include "fc/fc_file.h"
#include "xlib/x_reason.h"

namespace biff {
namespace {

void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

Biff2Writer::Biff2Writer() {
  uint8_t bof[4];
  put16(bof, 2);
  put16(bof + 2, 0x0010);
  Record(0x0009, bof, 4);
}

void Biff2Writer::Record(uint16_t id, const uint8_t* body, uint16_t n) {
  uint8_t head[4];
  put16(head, id);
  put16(head + 2, n);
  out_.insert(out_.end(), head, head + 4);
  out_.insert(out_.end(), body, body + n);
}

void Biff2Writer::Dimensions(uint16_t row0, uint16_t row_last, uint16_t col0, uint16_t col_last) {
  uint8_t b[8];
  put16(b, row0);
  put16(b + 2, uint32_t(row_last) + 1);
  put16(b + 4, col0);
  put16(b + 6, uint32_t(col_last) + 1);
  Record(0x0000, b, 8);
  CellRecord(0, nullptr, 0);
}

void Biff2Writer::CellRecord(uint16_t id, const uint8_t* body, uint16_t n) {
  if (!codepage_written_) {
    uint8_t cp[2];
    put16(cp, 1252);
    Record(0x0042, cp, 2);
    codepage_written_ = true;
  }
  if (body) Record(id, body, n);
}

void Biff2Writer::Blank(uint16_t row, uint16_t col) {
  uint8_t b[7] = {};
  put16(b, row);
  put16(b + 2, col);
  CellRecord(0x0001, b, 7);
}

void Biff2Writer::Integer(uint16_t row, uint16_t col, int32_t value) {
  uint8_t b[9] = {};
  put16(b, row);
  put16(b + 2, col);
  put16(b + 7, uint32_t(value) & 0xFFFF);
  CellRecord(0x0002, b, 9);
}

void Biff2Writer::Number(uint16_t row, uint16_t col, double value) {
  uint8_t b[15] = {};
  put16(b, row);
  put16(b + 2, col);
  if (!std::isfinite(value)) {
    b[7] = std::isnan(value) ? 0x2A : 0x24;  // #N/A, #NUM!
    b[8] = 1;
    CellRecord(0x0005, b, 9);
    return;
  }
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  for (int k = 0; k < 8; ++k) b[7 + k] = uint8_t(bits >> (8 * k));
  CellRecord(0x0003, b, 15);
}

void Biff2Writer::Label(uint16_t row, uint16_t col, const char* text) {
  uint8_t b[8 + 255] = {};
  size_t n = text ? std::min<size_t>(std::strlen(text), 255) : 0;
  put16(b, row);
  put16(b + 2, col);
  b[7] = uint8_t(n);
  if (n) std::memcpy(b + 8, text, n);
  CellRecord(0x0004, b, uint16_t(8 + n));
}

bool Biff2Writer::Save(const std::string& path, std::string* why) {
  std::vector<uint8_t> bytes = out_;
  const uint8_t eof[4] = {0x0A, 0, 0, 0};
  bytes.insert(bytes.end(), eof, eof + 4);
  // A failure leaves errno saying why, for the callers' messages; the
  // temporary file is dropped and the target is untouched.
  fc::CFileException failed;
  try {
    fc::CFile f;
    if (!f.Open(path, fc::CFile::modeCreate | fc::CFile::modeWrite | fc::CFile::typeBinary, &failed)) {
      if (why) *why = failed.what();
      errno = failed.m_lOsError > 0 ? int(failed.m_lOsError) : EIO;
      return false;
    }
    f.Write(bytes.data(), bytes.size());
    f.Close();
    return true;
  } catch (const fc::CFileException& e) {
    errno = e.m_lOsError > 0 ? int(e.m_lOsError) : EIO;
    if (why) *why = path + ": " + x_reason(errno);
  } catch (...) {
    errno = ENOMEM;  // the only other thing a write throws
  }
  return false;
}

}  // namespace biff
