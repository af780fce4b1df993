// Fuzz target of picture bytes from outside: sniffing, gzip inflating,
// raster decoding and the metafile player, all from memory. The first byte
// picks the path; nothing may crash or read beyond the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "blocks/metafile_player.h"
#include "blocks/picture_block.h"
#include "blocks/picture_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      SniffPicture(bytes.data(), bytes.size());
      std::string plain;
      if (GunzipPicture(bytes, &plain)) SniffPicture(plain.data(), plain.size());
      break;
    }
    case 1: {
      CMetaBlock b;
      b.m_kind = PICTURE_RASTER;
      b.DecodeBytes(bytes, data[0] & 4 ? PICTURE_STREAM_JPEG : PICTURE_STREAM_PNG);
      break;
    }
    default: {
      int32_t w, h;
      MetafileKindOf(bytes);
      MetafileSize(bytes, &w, &h);
      GdiImageDC img(64, 64);
      PlayMetafile(bytes, &img, 0, 0, 64, 64);
      GdiRecordDC rec;
      PlayMetafile(bytes, &rec, 0, 0, 640, 640);
      break;
    }
  }
  return 0;
}
