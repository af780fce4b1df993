// Tagged-field records: every stored object is a sequence of records, each a
// header (what the record is, how many payload bytes follow) and a payload.
//
// Header, current form (2 to 10 bytes):
//   tag   0..254: one byte; 255..65535: 0xFF, then the tag as 16 bits
//   size  0..254: one byte; 255..65534: 0xFF, then 16 bits;
//         65535 and up: 0xFF, 0xFFFF, then the size as 32 bits
// Header, old form (read for the oldest documents): the tag always as 16
// bits, then the size as above.
//
// A record's size counts only its own payload. Strings are records of their
// own (tag 114): the framework's string length prefix and the characters.
// Readers that meet another tag or size than they expect raise the archive's
// bad-schema exception (CArchiveException::badSchema).
#pragma once
#include <cstdint>
#include <string>

#include "fc/fc_archive.h"
#include "storage/cfb.h"
#include "fc/fc_export.h"

namespace fc {

// Tags of the records defined at this level.
enum : uint16_t {
  REC_ENDMARK = 26,
  REC_STRING = 114,
  REC_INTARRAY = 298
};

FC_API void WriteRecordHeader(CArchive& ar, uint16_t tag, uint32_t size);
FC_API void ReadRecordHeader(CArchive& ar, uint16_t* tag, uint32_t* size);
FC_API void WriteRecordHeader16(CArchive& ar, uint16_t tag, uint32_t size);
FC_API void ReadRecordHeader16(CArchive& ar, uint16_t* tag, uint32_t* size);
// Reads a header and raises the bad-schema exception unless it is exactly
// (tag, size).
FC_API void ExpectRecordHeader(CArchive& ar, uint16_t tag, uint32_t size);
FC_API void ExpectRecordHeader16(CArchive& ar, uint16_t tag, uint32_t size);
// Writes the header (tag, size), or reads it and expects exactly that, so
// that one record body serves for storing and loading.
FC_API void SerializeRecordHeader(CArchive& ar, uint16_t tag, uint32_t size);
// Reads or writes one plain value by the archive's direction.
template <typename T>
void SerializeField(CArchive& ar, T& v) {
  if (ar.IsStoring())
    ar << v;
  else
    ar >> v;
}
// A loading reader's check of a count it read: `count` items of `each`
// bytes plus `fixed` bytes must fill the record's `size` exactly, and the
// items must fit in what the archive can still deliver, before anything is
// allocated for them. A count that disagrees with the size is the
// bad-schema exception; items that agree with it but run past the end of
// the archive are the end-of-file exception, as every cut block is.
FC_API void CheckRecordCount(CArchive& ar, uint64_t count, uint64_t each, uint32_t size, uint64_t fixed);
// The same for `count` items of `each` bytes that span several records:
// more than the archive can deliver is the end-of-file exception.
FC_API void CheckItemsLeft(CArchive& ar, uint64_t count, uint64_t each);
// The number of bytes a header of the current form takes (2 to 10).
FC_API int RecordHeaderLength(uint16_t tag, uint32_t size);

// The same header on a compound-file stream. Writing returns the number of
// header bytes written (2 to 10), or 0 when the stream refused them; reading
// returns 1, or 0 (with tag and size 0) when the stream ended or failed
// before a whole header arrived.
FC_API int WriteStreamRecordHeader(stg::Stream& stream, uint16_t tag, uint32_t size);
FC_API int ReadStreamRecordHeader(stg::Stream& stream, uint16_t* tag, uint32_t* size);

// Record 114: a string. Reading checks only the tag; a string that ends
// early raises the end-of-file exception.
FC_API void NewSerializeString(CArchive& ar, std::string* s);
// Record 26: the end of an object's records.
FC_API void NewSerializeEndMark(CArchive& ar);
// Record 298: `count` 32-bit values; the count is not stored, the reader
// passes the count it expects.
FC_API void NewSerializeIntArray(CArchive& ar, int count, int32_t* values);
// The framework's string length prefix alone.
FC_API uint64_t ReadStringLength(CArchive& ar);

}  // namespace fc
