// Fuzz target of the record readers: the bytes are read as a sequence of
// tagged-field records, each reader chosen by the header that comes next.
// Any input must end in an archive exception or a clean end, never a crash
// or another kind of exception.
#include <cstddef>
#include <cstdint>

#include "records/records.h"
#include "xlib/x_mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AXISRANGE range{};
  LINEGEOMETRY line{};
  TABLECELL cell{};
  REC102 r102{};
  REC279 r279{};
  G_LINESTYLE pen{};
  BLOCKSTYLE style;
  TEXTFORMAT format{};
  AXISCONFIG config;
  double d, anchors[2];
  uint16_t w;
  int32_t l, values[64];
  std::string s;
  fc::CMemFile file(data, size);
  size_t at = 0;
  for (int i = 0; i < 64 && at < size; ++i) {
    uint16_t tag = 0;
    uint32_t sz = 0;
    try {
      // Peek at the header to choose the reader; the reader reads it again.
      file.Seek(int64_t(at), fc::CFile::begin);
      {
        CArchive peek(&file, CArchive::load, 16);
        ReadRecordHeader(peek, &tag, &sz);
      }
      file.Seek(int64_t(at), fc::CFile::begin);
      CArchive ar(&file, CArchive::load, 16);
      switch (tag) {
        case 26: NewSerializeEndMark(ar); break;
        case 100: NewSerializeRec100(ar, &pen); break;
        case 101: NewSerializeBlockStyle(ar, &style); break;
        case 102: NewSerializeRec102(ar, &r102); break;
        case 103:
        case 269: NewSerializeRec269(ar, &line, &pen, anchors); break;
        case 104: NewSerializeRec104(ar, &format); break;
        case 106: NewSerializeRec106(ar, &config); break;
        case 107: NewSerializeRec107(ar, &config); break;
        case 108: NewSerializeRec108(ar, &config); break;
        case 109: NewSerializeRec109(ar, &config); break;
        case 111: NewSerializeAxisConfig(ar, &config); break;
        case 105:
        case 287: NewSerializeAxisRange(ar, &range); break;
        case 114: NewSerializeString(ar, &s); break;
        case 136: NewSerializeRec136(ar, &d); break;
        case 149: NewSerializeRec149(ar, &w); break;
        case 279: NewSerializeRec279(ar, &r279); break;
        case 281: NewSerializeRec281(ar, &l); break;
        case 297: NewSerializeRec297(ar, &cell); break;
        case 298: NewSerializeIntArray(ar, int(sz / 4 > 64 ? 64 : sz / 4), values); break;
        case 0: SerializeAxisConfig(ar, &config); break;
        default: SerializeAxisRange(ar, &range); break;
      }
    } catch (const fc::CArchiveException&) {
    }
    // On to the next record by the size its header claims.
    at += size_t(fc::RecordHeaderLength(tag, sz)) + (sz < size ? sz : size);
  }
  x_free(cell.text);
  x_free(cell.text2);
  return 0;
}
