// Picture files, picture streams and the bitmap and placeable-metafile
// export formats.
#include "picture_files.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "fc/fc_tagged.h"
#include "gdi/gdi_file_error.h"
#include "util/util_profile.h"
#include "xlib/x_atomic.h"
#include "xlib/x_error.h"

namespace {

// Recognises picture data by its first two bytes, unpacks gzip, finds and reads picture files,
// moves picture bytes in and out of numbered storage streams, and builds bitmap files and
// placeable metafile headers. Numbers are assembled and split low byte first, whatever the byte
// order of the machine. Reading a picture stream takes its whole content into memory under a size
// limit and only then parses it, so the parser's bounds checks work on a plain string. For a
// bitmap export, AllocBitmapInfo fixes depth, size and palette length before WriteDIBFile encodes
// the pixels.
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void Put16(std::string& s, uint16_t v) { s.append({char(v), char(v >> 8)}); }
void Put32(std::string& s, uint32_t v) {
  Put16(s, uint16_t(v));
  Put16(s, uint16_t(v >> 16));
}

// Tests by opening for reading, so a file that cannot be opened counts as absent.
bool Exists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Documents from other systems separate folders with "\".
std::string Slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// File name and extension: after the last separator, without a drive.
std::string BaseName(const std::string& name) {
  // "C:\pics\a.bmp" gives "a.bmp" through the separator; "C:a.bmp" has none, so its two drive
  // characters are cut instead.
  std::string s = Slashes(name);
  size_t k = s.find_last_of('/');
  if (k != std::string::npos) return s.substr(k + 1);
  if (s.size() >= 2 && s[1] == ':') return s.substr(2);
  return s;
}

std::string FolderOf(const std::string& path) {
  if (path.empty()) return {};
  std::string s = Slashes(path);
  size_t k = s.find_last_of('/');
  // The trailing separator stays, so a name can be appended directly. A path without a folder
  // gives "", which the search takes as having no document folder.
  return k == std::string::npos ? std::string() : s.substr(0, k + 1);
}

// Measures by seeking to the end and back, so the caller's read position is unchanged on success.
bool StreamSize(stg::Stream& s, uint64_t* size) {
  uint64_t here = s.position(), end = 0;
  if (!stg::succeeded(s.seek(0, stg::STREAM_SEEK_END, &end))) return false;
  if (!stg::succeeded(s.seek(int64_t(here), stg::STREAM_SEEK_SET, nullptr))) return false;
  *size = end;
  return true;
}

bool ReadExact(stg::Stream& s, void* buf, uint32_t n) {
  uint32_t got = 0;
  return stg::succeeded(s.read(buf, n, &got)) && got == n;
}


}  // namespace

PictureFormat SniffPicture(const void* data, size_t n) {
  if (!data || n < 2) return PictureFormat::Unknown;
  // Low byte first makes the constants look swapped: "BM" is the bytes 42 4D and compares as
  // 0x4D42.
  switch (LE16(static_cast<const uint8_t*>(data))) {
    case 0x8B1F: return PictureFormat::Gzip;
    case 0x0001:
    // The low half of the placeable key 0x9AC6CDD7, which PlaceableHeader writes.
    case 0xCDD7: return PictureFormat::Metafile;
    case 0x4947: return PictureFormat::Gif;
    case 0x4D42: return PictureFormat::Bmp;
    case 0x5089: return PictureFormat::Png;
    case 0xD8FF: return PictureFormat::Jpeg;
    default: return PictureFormat::Unknown;
  }
}

bool GunzipPicture(const std::string& in, std::string* out) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  // 16 + window bits: gzip framing only.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  std::string result;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = uInt(in.size());
  char piece[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(piece);
    z.avail_out = sizeof piece;
    rc = inflate(&z, Z_NO_FLUSH);
    // Corrupt data ends the loop here, and so does empty input, for which inflate can make no
    // progress.
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    result.append(piece, sizeof piece - z.avail_out);
    // Tested after each piece, so a small input that expands enormously is stopped at most 16384
    // bytes past the limit.
    if (result.size() > kPictureLimit) break;
    // No progress and no end: the data is cut short.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;
  }
  inflateEnd(&z);
  // The early exits leave rc at something other than Z_STREAM_END, except when the last piece both
  // ends the data and passes the limit; the second test catches that one.
  if (rc != Z_STREAM_END || result.size() > kPictureLimit) return false;
  *out = std::move(result);
  return true;
}

bool ReadPictureFile(const std::string& path, std::string* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // The size first, so that the bytes are read in one piece.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // A failed seek leaves size at -1 and a failed ftell returns -1, so one test covers both.
  if (size < 0 || size_t(size) > kPictureLimit || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return false;
  }
  std::string s(size_t(size), '\0');
  // An empty file skips the read and succeeds with an empty string. A file that shrank after it
  // was measured gives a short count and fails.
  size_t got = size ? std::fread(s.data(), 1, s.size(), f) : 0;
  // A file that grew meanwhile keeps what was there at the start.
  bool ok = got == s.size() && !std::ferror(f);
  std::fclose(f);
  if (ok) *out = std::move(s);
  return ok;
}

std::string PictureStreamName(int32_t number) { return "Img " + std::to_string(number); }

bool WritePictureStream(stg::Storage& root, int32_t number, int32_t format, const std::string& bytes) {
  if (bytes.size() > kPictureLimit) return false;
  // Everything is encoded before the old stream is replaced.
  const uint32_t n = uint32_t(bytes.size());
  stg::StreamPtr s;
  if (!stg::succeeded(root.create_stream(PictureStreamName(number),
                                         stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s)))
    return false;
  std::string head;
  Put32(head, 0x1234);
  Put32(head, uint32_t(format));
  Put32(head, n);
  uint32_t w = 0;
  // The record size counts the three 4-byte words of the head as well as the picture: 100 picture
  // bytes give 112.
  bool ok = fc::WriteStreamRecordHeader(*s, 303, n + 12) != 0;
  ok = ok && stg::succeeded(s->write(head.data(), uint32_t(head.size()), &w)) && w == head.size();
  ok = ok && (n == 0 || (stg::succeeded(s->write(bytes.data(), n, &w)) && w == n));
  // An empty record closes the stream. The && chain stops at the first failure, so commit is
  // reached only after every write succeeded.
  ok = ok && fc::WriteStreamRecordHeader(*s, 26, 0) != 0;
  ok = ok && stg::succeeded(s->commit());
  return ok;
}

bool ParsePictureStream(const std::string& c, int32_t* format, std::string* bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(c.data());
  size_t at = 0;
  // Subtracting from the size cannot wrap, because at never passes the end: each read below must
  // be preceded by a check for its bytes.
  auto need = [&](size_t n) { return n <= c.size() - at; };
  auto u16 = [&] {
    uint16_t v = LE16(p + at);
    at += 2;
    return v;
  };
  auto i32 = [&] {
    uint32_t v = uint32_t(LE16(p + at)) | uint32_t(LE16(p + at + 2)) << 16;
    at += 4;
    return int32_t(v);
  };
  // The record header (tag 303 and its size), not checked further.
  if (!need(1)) return false;
  // A tag is one byte, or 0xFF followed by 16 bits; 303 does not fit a byte and is stored as FF 2F
  // 01.
  if (p[at++] == 0xFF) {
    if (!need(2)) return false;
    u16();
  }
  if (!need(1)) return false;
  // The size widens in steps: one byte, after 0xFF 16 bits, after 0xFFFF 32 bits. So 112 takes one
  // byte and 70000 takes seven.
  if (p[at++] == 0xFF) {
    if (!need(2)) return false;
    if (u16() == 0xFFFF) {
      if (!need(4)) return false;
      i32();
    }
  }
  if (!need(12)) return false;
  if (i32() != 0x1234) return false;
  *format = i32();
  // Read as signed, so a count with its top bit set is refused as negative before it is converted
  // to size_t. The format has already been handed out by then, even if the count is refused.
  int32_t n = i32();
  // The count must fit into what the stream holds.
  if (n < 0 || !need(size_t(n)) || size_t(n) > kPictureLimit) return false;
  // Copies exactly the counted bytes; whatever follows, such as the closing record, is ignored.
  bytes->assign(c, at, size_t(n));
  return true;
}

bool ReadPictureStream(stg::Storage& root, int32_t number, int32_t* format, std::string* bytes) {
  std::string content;
  if (!ReadWholeStream(root, PictureStreamName(number), &content)) return false;
  return ParsePictureStream(content, format, bytes);
}

bool ReadWholeStream(stg::Storage& root, const std::string& name, std::string* out) {
  stg::StreamPtr s;
  if (!stg::succeeded(root.open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s))) return false;
  uint64_t total = 0;
  // The extra 64 bytes leave room for the record headers and the 12-byte head around a picture of
  // the largest size.
  if (!StreamSize(*s, &total) || total > kPictureLimit + 64) return false;
  std::string b(size_t(total), '\0');
  if (total && !ReadExact(*s, b.data(), uint32_t(total))) return false;
  *out = std::move(b);
  return true;
}

// Empty content skips the write but still creates and commits the stream.
bool WriteWholeStream(stg::Storage& root, const std::string& name, const std::string& content) {
  stg::StreamPtr s;
  if (!stg::succeeded(root.create_stream(name, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s)))
    return false;
  uint32_t w = 0;
  if (!content.empty() &&
      !(stg::succeeded(s->write(content.data(), uint32_t(content.size()), &w)) && w == content.size()))
    return false;
  return stg::succeeded(s->commit());
}

std::vector<std::string> PictureSearchDirs() {
  // Compared without sign: negative counts are large counts.
  uint32_t count = uint32_t(util_get_policy_int("ImageSettings", "SearchDirCount", 32));
  if (count > 16) count = 16;
  std::vector<std::string> dirs;
  // Keys count from 1, and their order here is the order in which the folders are searched.
  for (uint32_t i = 1; i <= count; ++i) {
    char key[32], buf[1024];
    std::snprintf(key, sizeof key, "SearchDir%u", i);
    util_get_policy_string("ImageSettings", key, "", buf, int(sizeof buf));
    dirs.push_back(buf);
  }
  return dirs;
}

bool FindPictureFileIn(std::string* out, const std::string& name, const std::string& docPath,
                       const std::vector<std::string>& dirs) {
  if (name.empty()) return false;
  // For "pics\a.bmp" in a document under "/docs/", the tries are "pics/a.bmp", "/docs/a.bmp", then
  // each search prefix with "a.bmp". A prefix must bring its own separator: "/pics" would give
  // "/picsa.bmp".
  const std::string path = Slashes(name), base = BaseName(name), folder = FolderOf(docPath);
  auto hit = [&](const std::string& p) {
    if (!Exists(p)) return false;
    *out = p;
    return true;
  };
  // A name with a leading dot keeps its subfolders when joined to the document's folder, while
  // other names are reduced to their base name there.
  if (path[0] == '.') {
    // Relative to the document only, never to the current folder.
    if (!folder.empty() && hit(folder + path)) return true;
  } else {
    if (hit(path)) return true;
    if (!folder.empty() && hit(folder + base)) return true;
  }
  // The prefix is taken as it is: no separator is added.
  for (const std::string& d : dirs)
    if (hit(Slashes(d) + base)) return true;
  return false;
}

bool FindPictureFile(std::string* out, const std::string& name, const std::string& docPath) {
  return FindPictureFileIn(out, name, docPath, PictureSearchDirs());
}

// ---- exports --------------------------------------------------------------------------

bool AllocBitmapInfo(const GdiBitmap& b, int bitCount, BitmapInfo* info) {
  if (b.width <= 0 || b.height <= 0) return false;
  BitmapInfo i;
  int bits, colors;
  // Depths are rounded up to one written here: 2 becomes 4, and 16 becomes 24 without a palette.
  if (bitCount == 1) bits = 1, colors = 2;
  else if (bitCount <= 4) bits = 4, colors = 16;
  else if (bitCount <= 8) bits = 8, colors = 256;
  else if (bitCount <= 24) bits = 24, colors = 0;
  else bits = 32, colors = 0;
  // Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, giving 8 words or 32
  // bytes.
  const uint64_t line = (uint64_t(bits) * uint64_t(b.width) + 31) / 32 * 4;
  const uint64_t image = line * uint64_t(b.height);
  if (image > 0x7FFFFFFF) return false;
  i.biWidth = b.width;
  i.biHeight = b.height;
  i.biBitCount = uint16_t(bits);
  i.biSizeImage = uint32_t(image);
  i.biClrUsed = uint32_t(colors);
  // Only the number of entries matters to WriteDIBFile, which computes the greys itself.
  i.colors.assign(size_t(colors), 0);
  *info = std::move(i);
  return true;
}

bool WriteDIBFile(const std::string& fileName, const BitmapInfo& info, const GdiBitmap& b) {
  // The info must describe this very bitmap, since the loops below index pixels by its width and
  // height without further checks.
  if (info.biWidth != b.width || info.biHeight != b.height ||
      b.pixels.size() != size_t(b.width) * size_t(b.height))
    return false;
  const int bits = info.biBitCount;
  const size_t line = (size_t(bits) * size_t(b.width) + 31) / 32 * 4;
  std::string out;
  out.reserve(14 + info.BlockSize() + info.biSizeImage);
  // File header: "BM", size, two reserved words, offset of the bits.
  const uint32_t offset = uint32_t(14 + info.BlockSize());
  Put16(out, 0x4D42);
  Put32(out, offset + info.biSizeImage);
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, offset);
  Put32(out, uint32_t(info.biSize));
  Put32(out, uint32_t(info.biWidth));
  Put32(out, uint32_t(info.biHeight));
  Put16(out, info.biPlanes);
  Put16(out, info.biBitCount);
  Put32(out, info.biCompression);
  Put32(out, info.biSizeImage);
  Put32(out, uint32_t(info.biXPelsPerMeter));
  Put32(out, uint32_t(info.biYPelsPerMeter));
  Put32(out, info.biClrUsed);
  Put32(out, info.biClrImportant);
  // Palettes of the lower bit counts: evenly spaced greys.
  const size_t ncol = info.colors.size();
  for (size_t k = 0; k < ncol; ++k) {
    // The steps run from black to white: with 16 entries, entry 1 is 17 and entry 15 is 255.
    uint32_t g = ncol > 1 ? uint32_t(k * 255 / (ncol - 1)) : 0;
    Put32(out, g | g << 8 | g << 16);
  }
  std::string row(line, '\0');
  // A positive height in a bitmap file means the bottom row comes first, so the rows are written
  // in reverse.
  for (int32_t y = b.height - 1; y >= 0; --y) {
    // The packed depths OR their bits into the row, so bits left from the previous row would mix
    // in.
    std::fill(row.begin(), row.end(), '\0');
    for (int32_t x = 0; x < b.width; ++x) {
      uint32_t c = b.pixels[size_t(y) * size_t(b.width) + size_t(x)];
      uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), bl = uint8_t(c);
      if (bits == 24 || bits == 32) {
        size_t at = size_t(x) * size_t(bits / 8);
        row[at] = char(bl);
        row[at + 1] = char(g);
        row[at + 2] = char(r);
        if (bits == 32) row[at + 3] = char(c >> 24);
        continue;
      }
      // The weights add up to 100, so grey stays within 255 and idx within the palette: grey 128
      // with 16 entries gives 1920 / 255 = 7.
      unsigned grey = (r * 30u + g * 59u + bl * 11u) / 100u;
      unsigned idx = grey * unsigned(ncol - 1) / 255u;
      size_t bit = size_t(x) * size_t(bits);
      // The leftmost pixel takes the highest bits. At 4 bits, pixel 2 is shifted by 4 into the
      // upper half of byte 1, and pixel 3 by 0 into the lower half.
      row[bit / 8] = char(uint8_t(row[bit / 8]) | uint8_t(idx << (8 - bits - int(bit % 8))));
    }
    out += row;
  }
  x_error* err = nullptr;
  if (!x_file_write_atomic(fileName.c_str(), out.data(), out.size(), &err)) {
    // Kept as the device layer keeps its writers' reasons, for the caller's
    // message.
    GdiSetFileError(err ? x_error_get_message(err) : "out of memory");
    x_error_free(err);
    return false;
  }
  return true;
}

void ComputePlaceableMetafileChecksum(uint8_t h[22]) {
  uint16_t sum = 0;
  // Covers the ten words before the checksum, so those fields must be final when this runs.
  for (int i = 0; i < 10; ++i) sum ^= LE16(h + 2 * i);
  h[20] = uint8_t(sum);
  h[21] = uint8_t(sum >> 8);
}

std::string PlaceableHeader(int left, int top, int right, int bottom) {
  std::string h;
  Put32(h, 0x9AC6CDD7u);
  Put16(h, 0);
  // With 2540 units per inch below, one unit is 0.01 mm, so the arguments are in 0.1 mm: 100
  // becomes 1000, or 10 mm. Arguments must stay within -3276 to 3276 to fit the signed 16-bit
  // fields.
  Put16(h, uint16_t(left * 10));
  Put16(h, uint16_t(top * 10));
  Put16(h, uint16_t(right * 10));
  Put16(h, uint16_t(bottom * 10));
  Put16(h, 2540);
  Put32(h, 0);
  // Holds the checksum's place; without these two bytes the string would be shorter than the 22
  // that the next call writes into.
  Put16(h, 0);
  ComputePlaceableMetafileChecksum(reinterpret_cast<uint8_t*>(h.data()));
  return h;
}
