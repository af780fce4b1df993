// Tagged-field record headers, strings, the end mark and integer arrays.
#include "fc/fc_tagged.h"
#include "xlib/x_le.h"

namespace fc {

namespace {

// 254 is stored as FE, 255 as FF FF 00 and 65535 as FF FF FF FF FF 00 00. A value equal to an
// escape mark has to move up to the next wider form, or read_size would take it for the mark.
void write_size(CArchive& ar, uint32_t size) {
  if (size < 255) {
    ar << uint8_t(size);
  } else if (size < 0xFFFF) {
    ar << uint8_t(0xFF) << uint16_t(size);
  } else {
    ar << uint8_t(0xFF) << uint16_t(0xFFFF) << size;
  }
}

// Mirrors write_size, but does not insist on the shortest form: FF 05 00 also reads as 5.
uint32_t read_size(CArchive& ar) {
  uint8_t b;
  ar >> b;
  if (b != 0xFF) return b;
  uint16_t w;
  ar >> w;
  if (w != 0xFFFF) return w;
  uint32_t d;
  ar >> d;
  return d;
}

// The header bytes of the current form.
int encode_header(uint16_t tag, uint32_t size, uint8_t* out) {
  int n = 0;
  // Tag 300 with size 10 gives FF 2C 01 0A. Tags have no 32-bit form, so tag 0xFFFF needs no
  // further escape.
  if (tag < 255) {
    out[n++] = uint8_t(tag);
  } else {
    out[n++] = 0xFF;
    x_put_le16(out + n, tag);
    n += 2;
  }
  if (size < 255) {
    out[n++] = uint8_t(size);
  } else if (size < 0xFFFF) {
    out[n++] = 0xFF;
    x_put_le16(out + n, uint16_t(size));
    n += 2;
  } else {
    // The first FF announces 16 bits, and the next two are the 16-bit value 0xFFFF that announces
    // 32.
    out[n++] = 0xFF;
    out[n++] = 0xFF;
    out[n++] = 0xFF;
    x_put_le32(out + n, size);
    n += 4;
  }
  return n;
}

// A short read is a failure even when the stream returns S_OK, so no caller uses bytes that never
// arrived.
bool read_bytes(stg::Stream& s, void* buf, uint32_t n) {
  uint32_t got = 0;
  return s.read(buf, n, &got) == stg::S_OK && got == n;
}

// An archive without a file gives an empty name, and the message then has no prefix.
[[noreturn]] void bad_schema(CArchive& ar) {
  AfxThrowArchiveException(CArchiveException::badSchema, ar.GetFile() ? ar.GetFile()->GetFilePath() : "");
}

}  // namespace

void WriteRecordHeader(CArchive& ar, uint16_t tag, uint32_t size) {
  // The longest header is 3 bytes of tag and 7 of size. The other buffers given to encode_header
  // have the same length for that reason.
  uint8_t b[10];
  ar.Write(b, size_t(encode_header(tag, size, b)));
}

void ReadRecordHeader(CArchive& ar, uint16_t* tag, uint32_t* size) {
  uint8_t b;
  ar >> b;
  if (b == 0xFF) {
    uint16_t t;
    ar >> t;
    *tag = t;
  } else {
    *tag = b;
  }
  *size = read_size(ar);
}

// Here the tag takes two bytes whatever its value, and only the size is variable. Tag 5 with size
// 3 is 05 00 03 in this form and 05 03 in the other, so the reader must know which one was
// written.
void WriteRecordHeader16(CArchive& ar, uint16_t tag, uint32_t size) {
  ar << tag;
  write_size(ar, size);
}

void ReadRecordHeader16(CArchive& ar, uint16_t* tag, uint32_t* size) {
  ar >> *tag;
  *size = read_size(ar);
}

// Both tag and size have to match exactly. The header is consumed before the test, so the archive
// cannot be used to try another tag after a mismatch.
void ExpectRecordHeader(CArchive& ar, uint16_t tag, uint32_t size) {
  uint16_t t;
  uint32_t s;
  ReadRecordHeader(ar, &t, &s);
  if (t != tag || s != size) bad_schema(ar);
}

void ExpectRecordHeader16(CArchive& ar, uint16_t tag, uint32_t size) {
  uint16_t t;
  uint32_t s;
  ReadRecordHeader16(ar, &t, &s);
  if (t != tag || s != size) bad_schema(ar);
}

void SerializeRecordHeader(CArchive& ar, uint16_t tag, uint32_t size) {
  if (ar.IsStoring())
    WriteRecordHeader(ar, tag, size);
  else
    ExpectRecordHeader(ar, tag, size);
}

void CheckItemsLeft(CArchive& ar, uint64_t count, uint64_t each) {
  // Divided, not multiplied: a count from a damaged file may be near 2^64.
  // Items the archive cannot deliver: the file ends before them, as in
  // every cut block, and says so in the same words.
  if (each && count > ar.BytesLeft() / each)
    AfxThrowArchiveException(CArchiveException::endOfFile, ar.GetFile() ? ar.GetFile()->GetFilePath() : "");
}

// With size 44, fixed 4 and each 8, 40 bytes remain and only count 5 passes; size 45 leaves a
// remainder and is refused. fixed > size is tested first so that the subtraction cannot wrap. If
// each is 0, size must equal fixed and count is not examined.
void CheckRecordCount(CArchive& ar, uint64_t count, uint64_t each, uint32_t size, uint64_t fixed) {
  if (fixed > size || (each ? count != (size - fixed) / each || (size - fixed) % each : size != fixed)) bad_schema(ar);
  // A record can agree with itself and still promise more than the file holds, hence this second
  // test.
  CheckItemsLeft(ar, count, each);
}

// Encodes into a scratch buffer instead of repeating the limits, so the length cannot drift from
// what WriteRecordHeader writes. The result lies between 2 and 10.
int RecordHeaderLength(uint16_t tag, uint32_t size) {
  uint8_t b[10];
  return encode_header(tag, size, b);
}

// Reports failure by 0 instead of throwing. A header has at least 2 bytes, so 0 cannot be a real
// length.
int WriteStreamRecordHeader(stg::Stream& stream, uint16_t tag, uint32_t size) {
  uint8_t b[10];
  int n = encode_header(tag, size, b);
  uint32_t put = 0;
  if (stream.write(b, uint32_t(n), &put) != stg::S_OK || put != uint32_t(n)) return 0;
  return n;
}

// Returns 1 for a complete header and 0 otherwise, the end of the stream included. The results
// stay 0 until all parts are read, but after a failure the stream may stand in the middle of a
// header.
int ReadStreamRecordHeader(stg::Stream& stream, uint16_t* tag, uint32_t* size) {
  *tag = 0;
  *size = 0;
  uint8_t b[4];
  if (!read_bytes(stream, b, 1)) return 0;
  uint16_t t = b[0];
  if (b[0] == 0xFF) {
    if (!read_bytes(stream, b, 2)) return 0;
    // The value is taken out of b at once, because the next read_bytes reuses the buffer.
    t = x_le16(b);
  }
  if (!read_bytes(stream, b, 1)) return 0;
  uint32_t s = b[0];
  if (b[0] == 0xFF) {
    if (!read_bytes(stream, b, 2)) return 0;
    s = x_le16(b);
    if (s == 0xFFFF) {
      if (!read_bytes(stream, b, 4)) return 0;
      s = x_le32(b);
    }
  }
  *tag = t;
  *size = s;
  return 1;
}

uint64_t ReadStringLength(CArchive& ar) { return ar.ReadStringLength(); }

void NewSerializeString(CArchive& ar, std::string* s) {
  if (ar.IsStoring()) {
    // Lengths of 2^32 - 8 and more do not fit the size field; such a string
    // cannot be stored as one record.
    uint64_t n = s->size();
    if (n > 0xFFFFFFFFull - 7) AfxThrowArchiveException(CArchiveException::genericException);
    // The record's size covers the string's own length prefix as well as its characters: 300
    // characters give 303. The limits must agree with what WriteStringLength writes, where the
    // 7-byte form begins at 0xFFFE.
    uint32_t prefix = n < 255 ? 1 : n < 0xFFFE ? 3 : 7;
    WriteRecordHeader(ar, REC_STRING, uint32_t(n) + prefix);
    ar.WriteStringLength(n);
    ar.Write(s->data(), s->size());
    return;
  }
  uint16_t tag;
  uint32_t size;
  ReadRecordHeader(ar, &tag, &size);
  if (tag != REC_STRING) bad_schema(ar);
  bool wide = false;
  uint64_t n = ar.ReadStringLength(&wide);
  *s = ar.ReadStringChars(n, wide);
}

// The mark is a header of size 0 with no data behind it. On loading, any other header raises
// badSchema.
void NewSerializeEndMark(CArchive& ar) {
  if (ar.IsStoring()) WriteRecordHeader(ar, REC_ENDMARK, 0);
  else ExpectRecordHeader(ar, REC_ENDMARK, 0);
}

// count comes from the caller in both directions, and values must have room for that many. Loading
// does not adapt to the file: an array stored with another count has another size and is refused.
void NewSerializeIntArray(CArchive& ar, int count, int32_t* values) {
  // The product is formed in 64 bits, as a count near the limit of int would overflow 32. The
  // largest count that passes is 1,073,741,823.
  if (count < 0 || uint64_t(count) * 4 > 0xFFFFFFFFull)
    AfxThrowArchiveException(CArchiveException::genericException);
  const uint32_t size = uint32_t(count) * 4;
  if (ar.IsStoring()) {
    WriteRecordHeader(ar, REC_INTARRAY, size);
    for (int i = 0; i < count; ++i) ar << values[i];
    return;
  }
  ExpectRecordHeader(ar, REC_INTARRAY, size);
  for (int i = 0; i < count; ++i) ar >> values[i];
}

}  // namespace fc
