// What picture blocks exchange with files and with the document's compound
// file: recognising picture files by their first bytes, inflating gzip files
// in memory, finding a picture file beside its document or in the search
// folders, the picture stream ("Img %0d": record 303 with the magic, the
// stream format and the picture bytes, then the end record), and the bitmap
// and placeable-metafile export formats. No page-model types here: the
// block (picture_block.h) calls these.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "storage/cfb.h"
#include "blocks/blocks_export.h"

// The kinds a picture file's first two bytes (little-endian u16) name.
enum class PictureFormat { Unknown, Gzip, Metafile, Gif, Bmp, Png, Jpeg };
BLOCKS_API PictureFormat SniffPicture(const void* data, size_t n);

// Stream formats of a picture stream.
enum : int32_t { PICTURE_STREAM_METAFILE = 0, PICTURE_STREAM_JPEG = 1, PICTURE_STREAM_PNG = 2 };

// The largest picture this program inflates or keeps (256 MB).
constexpr size_t kPictureLimit = size_t(256) << 20;

// Inflates gzip data in memory, up to kPictureLimit bytes; false for bad
// or truncated data or a larger result (out untouched then).
BLOCKS_API bool GunzipPicture(const std::string& in, std::string* out);

// Reads a whole file of at most kPictureLimit bytes; false when it cannot.
bool ReadPictureFile(const std::string& path, std::string* out);

// The name of a block's stream: "Img " and the number in decimal.
std::string PictureStreamName(int32_t number);

// Writes the picture stream (created anew, replacing one of that name)
// from bytes encoded beforehand, so that a failure leaves no half stream.
// True when it was written and committed.
BLOCKS_API bool WritePictureStream(stg::Storage& root, int32_t number, int32_t format, const std::string& bytes);
// Reads a picture stream: the header, the magic 0x1234, the format and the
// byte count, checked against the bytes the stream holds. On success fills
// format and bytes; *format is filled as soon as it was read (also when the
// picture bytes then fail).
BLOCKS_API bool ReadPictureStream(stg::Storage& root, int32_t number, int32_t* format, std::string* bytes);
// The same from the content of such a stream held in memory.
BLOCKS_API bool ParsePictureStream(const std::string& content, int32_t* format, std::string* bytes);
// The whole content of a stream, headers included (the inline copy), and
// a stream made anew from such content. False when it cannot.
BLOCKS_API bool ReadWholeStream(stg::Storage& root, const std::string& name, std::string* out);
BLOCKS_API bool WriteWholeStream(stg::Storage& root, const std::string& name, const std::string& content);

// The search settings of picture files ("ImageSettings" of the machine-wide
// scope): the directory prefixes to try, at most 16 ("SearchDirCount" read
// without sign, default 32; 0 none).
BLOCKS_API std::vector<std::string> PictureSearchDirs();
// Finds an existing picture file for a name from a document (documents
// from other systems write "\" as the separator; a drive prefix is dropped
// where the name is tried in another folder). docPath is the document's
// path (empty for none). True with the path in *out.
bool FindPictureFile(std::string* out, const std::string& name, const std::string& docPath);
// The same with the search directories given (for tests).
BLOCKS_API bool FindPictureFileIn(std::string* out, const std::string& name, const std::string& docPath,
                       const std::vector<std::string>& searchDirs);

// ---- exports --------------------------------------------------------------------------

// A bitmap information header with its colour table, as AllocBitmapInfo
// makes it for a bitmap of width x height and a requested bit count.
struct BitmapInfo {
  int32_t biSize = 40, biWidth = 0, biHeight = 0;
  uint16_t biPlanes = 1, biBitCount = 24;
  uint32_t biCompression = 0, biSizeImage = 0;
  int32_t biXPelsPerMeter = 3780, biYPelsPerMeter = 3780;
  uint32_t biClrUsed = 0, biClrImportant = 0;
  std::vector<uint32_t> colors;  // biClrUsed entries, zero
  // Bytes of the block (header and colour table).
  size_t BlockSize() const { return 40 + 4 * colors.size(); }
};
// False for an empty bitmap or a size that does not fit.
BLOCKS_API bool AllocBitmapInfo(const GdiBitmap& bitmap, int bitCount, BitmapInfo* info);
// Writes a .bmp file (file header, information header, colour table, bits
// from the bottom row up) through a temporary file. 24- and 32-bit bits;
// lower bit counts are written with a grey palette. True on success.
BLOCKS_API bool WriteDIBFile(const std::string& fileName, const BitmapInfo& info, const GdiBitmap& bitmap);
// The 22-byte header of a placeable metafile for the rectangle (0.1 mm
// page units, each times 10, low 16 bits), with its checksum.
BLOCKS_API std::string PlaceableHeader(int left, int top, int right, int bottom);
// Fills the checksum word (offset 20) of a 22-byte header: the exclusive or
// of the ten 16-bit words before it.
BLOCKS_API void ComputePlaceableMetafileChecksum(uint8_t header[22]);
